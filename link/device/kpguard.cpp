#include "link/device/kpguard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/splpubv.h"
#include "link/device/dev_globals.h"
#include "link/device/kpchange.h"
#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;

namespace KPGuard {
namespace {

Command*& Innermost() {
  static Command* top = nullptr;
  return top;
}

// The meter keeps its coefficients as single-precision numbers: a double beyond their range would go out as an
// infinity (or, through a text, not at all).
bool BeyondSingle(double v) { return std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max(); }

std::string Beyond(double v, std::string_view name) {
  const std::string shown = std::isfinite(v) ? " (" + stx::CStr(stx::Variant(v)) + ")" : std::string();
  return "Коэффициент " + std::string(name) + shown + " вне пределов, которые может хранить прибор.";
}

std::string NoNumber(std::string_view name) { return "Коэффициент " + std::string(name) + " должен быть числом."; }

void Refuse(const std::string& text) { ui::MsgBox(text, ui::vbExclamation | ui::vbSystemModal, Title()); }

}  // namespace

Command::Command(std::string title) : title_(std::move(title)), outer_(Innermost()) { Innermost() = this; }

Command::~Command() {
  // Commands end in the order they began; one ended out of order takes its inner ones with it.
  if (Innermost() == this) Innermost() = outer_;
  // Whatever door the command wrote through, its driver read the pair back into the row: the device table shows
  // what the meter holds from now on, not the pair it held before the write until something else redraws the row.
  if (!outer_) ShowDeviceRows();
}

void ShowDeviceRows() {
  const auto& rows = DevRows();
  for (int32_t i = 1; i <= DevRowCount() && i < static_cast<int32_t>(rows.size()); ++i) {
    // Held for the call: redrawing a row lets nothing free it, but the list may be resized under a later row.
    const std::shared_ptr<OvSensor> row = rows[static_cast<size_t>(i)];
    if (!row) continue;
    DevCoreCall::TableUpdateRow(*row, i);
    // A row the view leaves out has no grid row; 0 and below would name the grid's current one.
    if (row->TabRow() > 0) DevCoreCall::TabWinUpdateRow(row->TabRow());
  }
}

Command* Command::Current() { return Innermost(); }

bool Command::Agreed(float k, float p, float d) const {
  // A command run inside another (the results window's write through the range window) is covered by what was let
  // in the outer one, for that pair only. A K judged alone carries no P (NaN), and matches only a K judged alone.
  const auto same = [&](const Pair& a) {
    return a.k == k && (a.p == p || (std::isnan(a.p) && std::isnan(p))) &&
           (a.d == d || (std::isnan(a.d) && std::isnan(d)));
  };
  for (const Command* c = this; c; c = c->outer_)
    if (std::any_of(c->agreed_.begin(), c->agreed_.end(), same)) return true;
  return false;
}

const PairContext& Command::ContextInCourse() const {
  for (const Command* c = this; c; c = c->outer_)
    if (!c->context_.Empty()) return c->context_;
  return context_;
}

const std::string& Title() {
  static const std::string none = kDefaultTitle;
  return Innermost() ? Innermost()->Name() : none;
}

std::string Refusal(double k, std::string_view name) {
  if (std::isnan(k)) return NoNumber(name);
  if (BeyondSingle(k) || k == std::numeric_limits<double>::infinity()) return Beyond(k, name);
  // Judged as the meter will hold it: a K too small for a single becomes 0 there.
  if (!(static_cast<float>(k) > 0)) return "Коэффициент " + std::string(name) + " должен быть больше 0.";
  return {};
}

double ShownValue(std::string_view text) {
  const std::string t = stx::Trim(text);
  if (t.empty()) return std::numeric_limits<double>::quiet_NaN();
  return stx::CDbl(stx::Variant(t)).value_or(std::numeric_limits<double>::quiet_NaN());
}

bool Far(double held, double k) {
  if (!(held > 0) || !std::isfinite(held)) return false;
  const double ratio = k / held;
  return ratio > kFarRatio || ratio < 1 / kFarRatio;
}

std::string FarQuestion(double held, double k, std::string_view name) {
  return "Новый коэффициент " + std::string(name) + " (" + SplPubV::FormatSignif(k, 7) +
         ") отличается от коэффициента прибора (" + SplPubV::FormatSignif(held, 7) + ") более чем в полтора раза." +
         stx::vbCrLf + stx::vbCrLf + "Все равно записать в прибор?";
}

namespace {
// Asks the question about a single value once in a command: a value the command has agreed to already goes without
// it. "Нет" is the default: a stray Enter must not write the value.
bool AskOnce(double k, const std::string& question) {
  const auto kf = static_cast<float>(k);
  const float nop = std::numeric_limits<float>::quiet_NaN();
  Command* cmd = Innermost();
  if (cmd && cmd->Agreed(kf, nop)) return true;
  const bool yes =
      ui::MsgBox(question, ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal, Title()) == ui::vbYes;
  // The box let the window system run: the command may have ended meanwhile.
  if (yes && Innermost() == cmd && cmd) cmd->Agree(kf, nop);
  return yes;
}
}  // namespace

bool Let(double held, double k, std::string_view name, const std::string& refusal) {
  if (const std::string why = Refusal(k, name); !why.empty()) {
    Refuse(refusal.empty() ? why : refusal);
    return false;
  }
  if (!Far(held, k)) return true;
  return AskOnce(k, FarQuestion(held, k, name));
}

std::string ScaleQuestion(double held, double k, std::string_view name) {
  std::string text;
  if (Far(held, k))
    text += "Новый коэффициент " + std::string(name) + " (" + SplPubV::FormatSignif(k, 7) +
            ") отличается от коэффициента прибора (" + SplPubV::FormatSignif(held, 7) + ") более чем в полтора раза." +
            stx::vbCrLf;
  if (std::isfinite(held) && held > 0)
    text += "Новый коэффициент " + std::string(name) + " (" + SplPubV::FormatSignif(k, 7) +
            ") изменит показания прибора на " + stx::Format((k / held - 1) * 100, "0.00") +
            " % при любом расходе против коэффициента прибора (" + SplPubV::FormatSignif(held, 7) + ")." + stx::vbCrLf;
  return text + stx::vbCrLf + "Все равно записать в прибор?";
}

bool LetScale(double held, double k, std::string_view name) {
  if (const std::string why = Refusal(k, name); !why.empty()) {
    Refuse(why);
    return false;
  }
  const bool known = std::isfinite(held) && held > 0;
  if (!Far(held, k) && !(known && std::fabs(k / held - 1) > kPairChange)) return true;
  return AskOnce(k, ScaleQuestion(held, k, name));
}

bool LetText(double held, std::string_view shown, std::string_view name) { return Let(held, ShownValue(shown), name); }

bool LetCell(const stx::Variant& shown, double held, bool isK, std::string_view name) {
  const double v = stx::CDbl(shown).value_or(std::numeric_limits<double>::quiet_NaN());
  return isK ? Let(held, v, name) : LetP(v, name);
}

bool LetP(double p, std::string_view name) {
  if (std::isnan(p)) {
    Refuse(NoNumber(name));
    return false;
  }
  if (BeyondSingle(p) || std::isinf(p)) {
    Refuse(Beyond(p, name));
    return false;
  }
  return true;
}

bool PairChange(const OvSensor& dev, double heldK, double heldP, double k, double p, const PairContext& ctx,
                double& flow, double& change, bool* everyFlow, double newDiameter) {
  if (!std::isfinite(heldK) || !(heldK > 0) || !std::isfinite(heldP)) return false;
  double lo = 0, hi = 0;
  bool known = KPChange::MeterRange(dev, lo, hi);
  // The meter's own runs widen the range where they reach beyond it.
  if (ctx.journalHi > 0 && ctx.journalLo > 0) {
    lo = known ? std::min(lo, ctx.journalLo) : ctx.journalLo;
    hi = known ? std::max(hi, ctx.journalHi) : ctx.journalHi;
    known = true;
  }
  // A range's pair: its range's flows alone.
  if (ctx.onlyHi > 0 && ctx.onlyLo > 0 && ctx.onlyHi >= ctx.onlyLo) {
    lo = ctx.onlyLo;
    hi = ctx.onlyHi;
    known = true;
  }
  if (!known) return false;
  const int32_t type = ctx.calcType >= 0 ? ctx.calcType : dev.CalcMode();
  // The meter's own diameter, not one the same write may be changing.
  const double D = ctx.heldDiameter > 0 ? ctx.heldDiameter : KPChange::HeldDiameter(dev);
  const auto c = KPChange::Largest(type, D, KPChange::RowFactor(type, D), heldK, heldP, k, p, lo, hi, ctx.skipLo,
                                   ctx.skipHi, newDiameter);
  if (!c) return false;
  flow = c->Flow;
  change = c->Amount;
  if (everyFlow) {
    // The change follows the flow monotonically under every rule here: the same at both ends of the range, as the
    // question shows it, it is the same at every flow between.
    const auto shown = [&](double q) {
      const auto at =
          KPChange::ReadingChange(type, D, KPChange::RowFactor(type, D), heldK, heldP, k, p, q, newDiameter);
      return at ? stx::Format(*at * 100, "0.00") : std::string();
    };
    const std::string largest = stx::Format(change * 100, "0.00");
    *everyFlow = shown(lo) == largest && shown(hi) == largest;
  }
  return true;
}

std::string PairQuestion(double heldK, double heldP, double k, double p, double flow, double change,
                         std::string_view kName, std::string_view pName, const std::string& lead, bool everyFlow,
                         double heldD, double newD) {
  std::string text = lead.empty() ? std::string() : lead + stx::vbCrLf;
  const std::string far = "Новый коэффициент " + std::string(kName) + " (" + SplPubV::FormatSignif(k, 7) +
                          ") отличается от коэффициента прибора (" + SplPubV::FormatSignif(heldK, 7) +
                          ") более чем в полтора раза.";
  if (Far(heldK, k)) text += far + stx::vbCrLf;
  const bool withD = newD > 0;
  const auto dn = [](double d) {
    // A diameter in millimetres as the row shows it: 50, not the coefficients' "50.".
    std::string t = SplPubV::FormatSignif(d, 7);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return std::string(kDiameterName) + " " + t;
  };
  if (flow > 0) {
    // Against the pair the meter holds: a record's "Усл." is against the record's own pair, and the two differ.
    const auto pair = [&](double dv, double kv, double pv) {
      return (withD ? dn(dv) + ", " : std::string()) + std::string(kName) + " " + SplPubV::FormatSignif(kv, 7) + ", " +
             std::string(pName) + " " + SplPubV::FormatSignif(pv, 7);
    };
    // A diameter is no coefficient: with one the values are named so.
    const std::string what = withD ? "значения (" : "коэффициенты (";
    // A change the same at every flow names none: the flow would read as if it mattered.
    const std::string at =
        everyFlow ? "Новые " + what
                  : "При расходе " + KPChange::FlowText(flow) + " " + KPChange::FlowUnitName() + " новые " + what;
    text += at + pair(newD, k, p) + ") изменят показания прибора на " + stx::Format(change * 100, "0.00") + " %" +
            (everyFlow ? " при любом расходе" : "") +
            (withD ? " против значений прибора (" : " против коэффициентов прибора (") + pair(heldD, heldK, heldP) +
            ")." + stx::vbCrLf;
  } else if (withD) {
    text += "Новый диаметр (" + dn(newD) + ") отличается от диаметра прибора (" + dn(heldD) + ")." + stx::vbCrLf;
  }
  return text + stx::vbCrLf + "Все равно записать в прибор?";
}

namespace {

// LetPair and LetWrite: newD NaN when the write sends no new diameter.
bool LetValues(const OvSensor* dev, double heldK, double heldP, double k, double p, double newD, std::string_view kName,
               std::string_view pName, const PairContext& ctx, const std::string& kRefusal) {
  // A coefficient the meter already holds is not written anew: it is not refused again (a reverse K of 0 the
  // meter keeps for a range it does not use).
  const bool newK = !(static_cast<float>(k) == static_cast<float>(heldK));
  const bool newP = !(static_cast<float>(p) == static_cast<float>(heldP));
  const bool withD = !std::isnan(newD);
  if (newK) {
    if (const std::string why = Refusal(k, kName); !why.empty()) {
      Refuse(kRefusal.empty() ? why : kRefusal);
      return false;
    }
  }
  if (newP && !LetP(p, pName)) return false;
  if (!newK && !newP && !withD) return true;
  const auto kf = static_cast<float>(k), pf = static_cast<float>(p), df = static_cast<float>(newD);
  Command* cmd = Innermost();
  if (cmd && cmd->Agreed(kf, pf, df)) return true;
  // A write without a context of its own judges with the one of the window it runs under.
  const PairContext& judgedCtx = ctx.Empty() && cmd ? cmd->ContextInCourse() : ctx;
  // A pair the meter reads no flow by moves no reading: nothing to ask about, once it is one the meter can hold.
  if (judgedCtx.noFlow && !withD) return true;
  double flow = 0, change = 0;
  bool everyFlow = false;
  const bool judged =
      dev && PairChange(*dev, heldK, heldP, k, p, judgedCtx, flow, change, &everyFlow, withD ? newD : 0);
  const bool large = judged && std::fabs(change) > kPairChange;
  bool yes = true;
  // A new diameter whose change is not known is asked about all the same: it changes the reading as much as K.
  if (large || Far(heldK, k) || (withD && !judged)) {
    const double heldD = !withD || !dev               ? 0
                         : judgedCtx.heldDiameter > 0 ? judgedCtx.heldDiameter
                                                      : KPChange::HeldDiameter(*dev);
    // "Нет" is the default: a stray Enter must not write the pair.
    yes = ui::MsgBox(PairQuestion(heldK, heldP, k, p, large ? flow : 0, change, kName, pName, judgedCtx.lead, everyFlow,
                                  heldD, withD ? newD : 0),
                     ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal, Title()) == ui::vbYes;
  }
  // The box let the window system run: the command may have ended meanwhile.
  if (yes && cmd && Innermost() == cmd) cmd->Agree(kf, pf, df);
  return yes;
}

}  // namespace

bool LetPair(const OvSensor* dev, double heldK, double heldP, double k, double p, std::string_view kName,
             std::string_view pName, const PairContext& ctx, const std::string& kRefusal) {
  return LetValues(dev, heldK, heldP, k, p, std::numeric_limits<double>::quiet_NaN(), kName, pName, ctx, kRefusal);
}

std::string BoundsQuestion(double flow, double change, bool reverse, const std::string& bounds,
                           const std::string& held) {
  return "При расходе " + KPChange::FlowText(flow) + " " + KPChange::FlowUnitName() +
         (reverse ? " обратного потока" : "") + " новые границы диапазонов (" + bounds +
         ") изменят показания прибора на " + stx::Format(change * 100, "0.00") + " % против границ прибора (" + held +
         ")." + stx::vbCrLf + stx::vbCrLf + "Все равно записать в прибор?";
}

bool LetBounds(double flow, double change, bool reverse, const std::string& bounds, const std::string& held) {
  if (!(flow > 0) || !(std::fabs(change) > kPairChange)) return true;
  // "Нет" is the default: a stray Enter must not move the ranges.
  return ui::MsgBox(BoundsQuestion(flow, change, reverse, bounds, held),
                    ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal, Title()) == ui::vbYes;
}

std::string DiameterRefusal(double d) {
  const std::string what = "Значение \"" + std::string(kDiameterName) + "\"";
  if (std::isnan(d)) return what + " должно быть числом.";
  // Judged as the meter will hold it: as a single, or as a whole number of millimetres.
  if (!(static_cast<float>(d) >= 0.5f) || !std::isfinite(static_cast<float>(d))) return what + " должно быть больше 0.";
  return {};
}

namespace {

bool LetWriteAgainst(const OvSensor* dev, double heldK, double heldP, double k, double p, std::optional<double> newD,
                     std::string_view kName, std::string_view pName, const PairContext& ctx) {
  double d = std::numeric_limits<double>::quiet_NaN();
  const double heldD = !dev ? 0 : ctx.heldDiameter > 0 ? ctx.heldDiameter : KPChange::HeldDiameter(*dev);
  // Only a diameter the meter does not hold yet is written anew, and judged.
  if (newD && dev && !(static_cast<float>(*newD) == static_cast<float>(heldD))) {
    if (const std::string why = DiameterRefusal(*newD); !why.empty()) {
      Refuse(why);
      return false;
    }
    d = *newD;
  }
  return LetValues(dev, heldK, heldP, k, p, d, kName, pName, ctx, {});
}

}  // namespace

bool LetWrite(const OvSensor* dev, double heldK, double heldP, double k, double p, std::optional<double> newD,
              std::string_view kName, std::string_view pName) {
  return LetWriteAgainst(dev, heldK, heldP, k, p, newD, kName, pName, {});
}

bool LetDiameter(const OvSensor* dev, double newD, double held, double heldK, double heldP) {
  if (!dev) return true;
  // As at the row's write: a meter that told no diameter, or holds none (a pipe not set up), leaves nothing to judge
  // a new one against; the window's own editor has refused what no meter can hold.
  if (held > 0) {
    if (!std::isfinite(held)) return true;
  } else if (dev->MeterD().val.IsEmpty() || !(KPChange::HeldDiameter(*dev) > 0)) {
    return true;
  }
  // A pair not known is not written by this write: 0 for it judges nothing of it, and asks about the diameter. The
  // pair the window has just read is the meter's, whatever the row last read.
  const OvLbMod::PrmValue rowK = dev->MeterK(), rowP = dev->MeterP();
  const double k = std::isfinite(heldK) ? heldK : rowK.val.IsEmpty() ? 0 : stx::CDbl(rowK.val).value_or(0);
  const double p = std::isfinite(heldP) ? heldP : rowP.val.IsEmpty() ? 0 : stx::CDbl(rowP.val).value_or(0);
  PairContext ctx;
  ctx.heldDiameter = held > 0 ? held : 0;
  return LetWriteAgainst(dev, k, p, k, p, newD, "K", "P", ctx);
}

std::string BoreRefusal(double bore) {
  if (static_cast<float>(bore) > 0) return {};
  std::string t = std::isfinite(bore) ? SplPubV::FormatSignif(bore, 7) : std::string("?");
  if (!t.empty() && t.back() == '.') t.pop_back();
  return "Диаметр внутренний (" + t + " мм: наружный без двух толщин стенки и покрытия) должен быть больше 0.";
}

bool LetBore(const OvSensor* dev, double bore, double held, double heldK, double heldP) {
  // Refused whatever the meter holds: a bore of 0 or less is no pipe, and the meter would read nothing or the
  // flow turned round.
  if (const std::string why = BoreRefusal(bore); !why.empty()) {
    Refuse(why);
    return false;
  }
  if (static_cast<float>(bore) == static_cast<float>(held) || !(held > 0)) return true;
  return LetDiameter(dev, bore, held, heldK, heldP);
}

bool SayWhatTheMeterHolds(const OvSensor& dev, float sentK, float sentP, const std::string& title) {
  if (dev.KVal() != sentK || dev.PVal() != sentP) return TakenAsSent(dev, sentK, sentP, title);
  ui::MsgBox(std::string("Ответ прибора на запись не получен, но прибор принял записанные коэффициенты.") +
                 stx::vbCrLf + "В приборе: K=" + stx::CStr(dev.KVal()) + ", P=" + stx::CStr(dev.PVal()),
             ui::vbInformation | ui::vbSystemModal, title);
  return true;
}

bool TakenAsSent(const OvSensor& dev, float sentK, float sentP, const std::string& title) {
  if (dev.KVal() == sentK && dev.PVal() == sentP) return true;
  ui::MsgBox(std::string("Прибор не принял записанные коэффициенты.") + stx::vbCrLf +
                 "Записано: K=" + stx::CStr(sentK) + ", P=" + stx::CStr(sentP) + stx::vbCrLf +
                 "В приборе: K=" + stx::CStr(dev.KVal()) + ", P=" + stx::CStr(dev.PVal()),
             ui::vbExclamation | ui::vbSystemModal, title);
  return false;
}

bool LetCells(const OvSensor* dev, double heldK, double heldP, const stx::Variant& k, const stx::Variant& p,
              std::string_view kName, std::string_view pName, const PairContext& ctx) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return LetPair(dev, heldK, heldP, stx::CDbl(k).value_or(nan), stx::CDbl(p).value_or(nan), kName, pName, ctx);
}

}  // namespace KPGuard
