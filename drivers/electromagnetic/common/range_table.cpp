#include "drivers/electromagnetic/common/range_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "base/lists.h"
#include "base/splpubv.h"
#include "controls/rowedit/qrnedit.h"
#include "drivers/common/view_read.h"
#include "drivers/electromagnetic/common/view_values.h"
#include "link/device/dev_globals.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"

namespace em {

namespace {

namespace ui = stx::ui;
using stx::Variant;

constexpr ui::Color kRed = 0x0000FF;
constexpr ui::Color kHeaderColor = 0xFFFFC0;  // RGB(192, 255, 255)
constexpr int32_t kText = 8;
constexpr int32_t kSingle = 4;

// A percentage as the meters keep it: whole hundredths, halves up.
int32_t Hundredths(double percent) { return static_cast<int32_t>(std::floor(percent * 100 + 0.5)); }
double RowNumber(const QRNEdit& ed, int16_t row) { return stx::CDbl(ed.Value(row)).value_or(0); }
float RowSingle(const QRNEdit& ed, int16_t row) { return stx::CSng(ed.Value(row)).value_or(0.0f); }

// The transition flow follows the first boundary; the results window recomputes with it.
void SetTransition(OvSensor& dev, double share) {
  dev.TrFlowQ(share * dev.MaxQ());
  if (DevCoreCall::WorkType() == 3 && DevCoreCall::ResultsWinExists()) DevCoreCall::ResultsCalcFlagTrue();
}

}  // namespace

void ShowBadBounds() {
  ui::MsgBox(std::string("Из прибора прочитаны недопустимые") + ui::vbCrLf + "значения границ диапазонов!",
             ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal, "Чтение настроек диапазонов");
}

RangeDriver::~RangeDriver() = default;

// ---------------------------------------------------------------------------------------------------- rows
RangeRows RangeDriver::Rows(const QRNEdit& ed) const {
  auto it = tables_.find(&ed);
  if (it != tables_.end() && it->second.rowCount == ed.ItemCount()) return it->second;
  RangeRows none{};
  ClearRangeRows(none);
  return none;
}

void RangeDriver::ClearRangeRows(RangeRows& r) {
  r.bound.fill(-1);
  r.coeff.fill(-1);
  r.devMode = r.writeMode = -1;
  r.rowCount = -1;
}

void RangeDriver::ResetRangeColors(QRNEdit& ed, const RangeRows& r) {
  for (int16_t row : r.bound) ed.ItemColorVal(row, ed.ColorValue());
  for (int16_t row : r.coeff) ed.ItemColorVal(row, ed.ColorValue());
}

// ---------------------------------------------------------------------------------------------------- building
bool RangeDriver::MakeRangePrm(QRNEdit& ed, bool flg) {
  looks_.Drop(ed);
  const std::shared_ptr<OvSensor> dev = CurDev();
  int32_t d = 0;
  if (flg) {
    d = dev ? dev->Direction() : 0;
    if (d == 0) d = 1;
  }
  ed.Clear();
  ed.Caption("Настройки диапазонов");
  RangeRows r{};
  ClearRangeRows(r);
  const auto text = [&ed](const char* title) {
    return static_cast<int16_t>(ed.AddItem(title, Variant(std::string()), Variant::FromLong(kText)));
  };
  const auto single = [&ed](const std::string& title, int32_t digits) {
    const auto row = static_cast<int16_t>(ed.AddItem(title, Variant(0.0f), Variant::FromLong(kSingle)));
    ed.FloatFormat(row, digits);
    return row;
  };
  static const char* const kHeaders[3] = {"Диапазон I", "Диапазон II", "Диапазон III"};
  std::array<int16_t, 3> headers{};
  for (int32_t rg = 0; rg < 3; ++rg) {
    headers[static_cast<size_t>(rg)] = text(kHeaders[rg]);
    // The rows of ranges II and III have always carried two blanks before the letter.
    const std::string k = rg == 0 ? "Коэффициент " : "Коэффициент  ";
    const auto at = static_cast<size_t>(4 * rg);
    r.bound[static_cast<size_t>(2 * rg)] = single("Нижняя граница, %Qmax", 4);
    r.bound[static_cast<size_t>(2 * rg + 1)] = single("Верхняя граница, %Qmax", 4);
    if (d >= 0) {
      r.coeff[at] = single(k + "К+", 7);
      r.coeff[at + 1] = single(k + "Р+", 7);
    }
    if (d <= 0) {
      r.coeff[at + 2] = single(k + "К-", 7);
      r.coeff[at + 3] = single(k + "Р-", 7);
    }
  }
  const int16_t separator = text("");
  r.devMode = text("Режим прибора");
  Variant::Array modes{Variant("Один диапазон"), Variant("Много диапазонов")};
  if (!flg) modes.emplace_back("Отключено");
  const int32_t prj = dev ? dev->UseRangePrj() : -1;
  r.writeMode = static_cast<int16_t>(
      ed.AddItem("Режим записи", Variant::FromLong(prj == -1 ? 2 : prj), Variant(std::move(modes))));
  for (int16_t h : headers) {
    ed.ItemColorTtl(h, kHeaderColor);
    ed.CanEdit(h, false);
  }
  ed.CanEdit(separator, false);
  ed.CanEdit(r.devMode, false);
  r.rowCount = ed.ItemCount();
  tables_[&ed] = r;
  // A text a coefficient row cannot take (no number, or one beyond what the meter holds) is refused with the
  // coefficient rule's reason while the operator still sees it, not only kept in the editor without a word.
  ed.OnRefused = [coeff = r.coeff](int16_t row, const std::string& text) {
    static const char* const kNames[4] = {"К+", "Р+", "К-", "Р-"};
    for (size_t i = 0; i < coeff.size(); ++i)
      if (row >= 0 && coeff[i] == row) KPGuard::LetCell(Variant(text), 0, i % 2 == 0, kNames[i % 4]);
  };
  return true;
}

// ---------------------------------------------------------------------------------------------------- editing
bool RangeDriver::RangePrmChange(QRNEdit& ed, int16_t& Index, stx::Variant& v, std::string& s, bool& /*Ok*/) {
  const RangeRows r = Rows(ed);
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (Index < 0) return true;
  double a = -1;  // the first boundary as a share of Qmax, when the edit moved it
  const auto* bound = std::find(r.bound.begin(), r.bound.end(), Index);
  if (bound != r.bound.end()) {
    const auto k = static_cast<size_t>(bound - r.bound.begin());
    double x = stx::CDbl(v).value_or(0);
    // Range I always starts at nothing and range III always ends at the full flow.
    if (k == 0) x = 0;
    if (k == 5) x = 100;
    x = std::clamp(x, 0.0, 100.0);
    const int32_t n = Hundredths(x);
    x = n / 100.0;
    v = Variant(x);
    s = stx::CStr(v);
    const bool linked = TwoBounds(dev.get());
    // Compared in hundredths: a Single row holding 12.35 is not "above" the 12.35 just typed.
    const auto held = [&](size_t j) { return Hundredths(RowNumber(ed, r.bound[j])); };
    const auto pull = [&](size_t j) {
      ed.Value(r.bound[j], Variant(x));
      ed.ItemColorVal(r.bound[j], kRed);
    };
    // Neighbouring ranges may overlap but never leave a gap between them.
    switch (k) {
      case 1:
        if (held(2) > n || linked) pull(2);
        a = n / 10000.0;
        break;
      case 2:
        if (held(1) < n || linked) {
          pull(1);
          a = n / 10000.0;
        }
        break;
      case 3:
        if (held(4) > n || linked) pull(4);
        break;
      case 4:
        if (held(3) < n || linked) pull(3);
        break;
      default:
        break;
    }
  } else if (Index == r.writeMode) {
    const int32_t old = stx::CLng(ed.Value(r.writeMode)).value_or(-1);
    const int32_t nv = stx::CLng(v).value_or(old);
    if (dev && nv != old) {
      dev->UseRangePrj(nv > 1 ? -1 : nv);
      const size_t pair = dev->Direction() < 0 ? 2 : 0;
      // Leaving several ranges keeps the coefficients of range II, the one the runs used; otherwise those of I.
      const size_t from = old == 1 ? 1 : 0;
      for (size_t j = 0; j < 2; ++j) {
        const float c = RowSingle(ed, r.coeff[4 * from + pair + j]);
        for (size_t rg = 0; rg < 3; ++rg) {
          if (rg == from) continue;
          const int16_t row = r.coeff[4 * rg + pair + j];
          ed.Value(row, Variant(c));
          ed.ItemColorVal(row, kRed);
        }
      }
      if (old != 1 && nv == 1 && Hundredths(RowNumber(ed, r.bound[1])) == 10000) {
        const double boundary = DefaultBoundary(*dev);
        for (size_t j : {size_t{1}, size_t{2}}) {
          ed.Value(r.bound[j], Variant(boundary));
          ed.ItemColorVal(r.bound[j], kRed);
        }
        a = boundary / 100;
      }
      if (nv == 1 || old == 1) {
        // The calculation mode's own reaction must not rebuild the range window under this edit.
        SplPubV::Lists().RangeEditing = true;
        dev->CalcMode(RangeCalcMode(*dev, nv == 1));
        SplPubV::Lists().RangeEditing = false;
      }
    }
  }
  if (Index != r.writeMode && stx::CSng(v).value_or(0.0f) != RowSingle(ed, Index)) ed.ItemColorVal(Index, kRed);
  if (dev && a >= 0) SetTransition(*dev, a);
  return true;
}

float RangeDriver::Coefficient(const QRNEdit& ed, int32_t Index, int32_t k) const {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev || Index < 1 || Index > 3) return 0;
  const RangeRows r = Rows(ed);
  const size_t pair = dev->Direction() < 0 ? 2 : 0;
  return RowSingle(ed, r.coeff[static_cast<size_t>(4 * (Index - 1) + k) + pair]);
}

std::optional<float> RangeDriver::CoefficientK(QRNEdit& ed, int32_t& Index) { return Coefficient(ed, Index, 0); }
std::optional<float> RangeDriver::CoefficientP(QRNEdit& ed, int32_t& Index) { return Coefficient(ed, Index, 1); }

void RangeDriver::ChgCoeff(QRNEdit& ed, float NewValue, int32_t k) const {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return;
  const RangeRows r = Rows(ed);
  const size_t at = static_cast<size_t>(k) + (dev->Direction() < 0 ? 2 : 0);
  // A row that uses several ranges keeps the coefficients of ranges II and III its own.
  const size_t ranges = dev->UseRangePrj() <= 0 ? 3 : 1;
  for (size_t rg = 0; rg < ranges; ++rg) ed.Value(r.coeff[4 * rg + at], Variant(NewValue));
}

bool RangeDriver::ChgCoeffK(QRNEdit& ed, float& NewValue) {
  ChgCoeff(ed, NewValue, 0);
  return true;
}
bool RangeDriver::ChgCoeffP(QRNEdit& ed, float& NewValue) {
  ChgCoeff(ed, NewValue, 1);
  return true;
}

bool RangeDriver::RangeDModeUpdate(QRNEdit& ed, int32_t& rdm) {
  const RangeRows r = Rows(ed);
  ed.Value(r.devMode, Variant(SplPubV::RangeText(rdm, true)));
  return true;
}

// ---------------------------------------------------------------------------------------------------- reading
void RangeDriver::ShowWriteError(const char* title) const {
  std::string text = "Ошибка при записи в прибор.";
  text += ui::vbCrLf;
  text += ui::vbCrLf;
  if (CommDev()) text += CommDev()->ErrMsg();
  ui::MsgBox(text, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, title);
}

bool RangeDriver::ReadBounds(const OvSensor& /*snr*/) {
  const RangeMap mp = Map();
  return ReadHold(mp.boundReg, 6, BoundImage().From(mp.boundElem)) > 0;
}

std::optional<bool> RangeDriver::ReadRange(QRNEdit& ed, bool flg) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return false;
  const RangeRows r = Rows(ed);
  const RangeMap mp = Map();
  drv::RegImage<int16_t>& m = BoundImage();
  drv::RegImage<float>& c = CoeffImage();
  const int32_t d = flg ? (dev->Direction() == 0 ? 1 : dev->Direction()) : 0;

  // The table is filled only from a read that got through to its end (the GT77's clock included); one that failed
  // anywhere goes the course of every failed read: told, the table's values drawn as values without information.
  const auto read = [&] {
    bool ok = ReadBounds(*dev);
    if (ok) {
      if (RangeBadSet()) ShowBadBounds();
      ok = ReadHold(mp.coeffReg, 12, c.From(mp.coeffElem)) > 0;
    }
    if (ok && dev->MaxQ() == 0) {
      ok = ReadIn(mp.qmaxReg, 1, InputSngImage().From(mp.qmaxElem)) > 0;
      // The meter reports m3/h; the row keeps litres per minute.
      if (ok) dev->MaxQ(SplPubV::SingleReading(InputSngImage()(mp.qmaxElem) * kM3hToLmin));
    }
    if (ok) SetTransition(*dev, m(mp.boundElem + 1) / 10000.0);
    dev->UseRangeDev(-1);
    ed.Value(r.writeMode, Variant::FromLong(dev->UseRangePrj() < 0 ? 2 : dev->UseRangePrj()));
    if (!ok) return false;
    for (size_t k = 0; k < 6; ++k) ed.Value(r.bound[k], Variant(m(mp.boundElem + static_cast<int32_t>(k)) / 100.0));
    for (size_t i = 0; i < 12; ++i) {
      const bool forward = i % 4 < 2;
      if ((forward && d >= 0) || (!forward && d <= 0))
        ed.Value(r.coeff[i], Variant(c(mp.coeffElem + static_cast<int32_t>(i))));
    }
    if (flg) {
      ed.Value(r.devMode, Variant(SplPubV::RangeText(RangeDMode(dev.get(), d), true)));
    } else {
      // The forward mode is decided first: its box, if any, comes first.
      const int32_t forward = RangeDMode(dev.get(), 1);
      const int32_t reverse = RangeDMode(dev.get(), -1);
      ed.Value(r.devMode, Variant(std::string("+")
                                      .append(SplPubV::RangeText(forward, false))
                                      .append(", -")
                                      .append(SplPubV::RangeText(reverse, false))));
    }
    const int32_t e = mp.coeffElem + (dev->Direction() >= 0 ? 0 : 2);
    if (dev->Kprm()) SetDevValue(*dev->Kprm(), Variant(c(e)), KPFormat(c(e)));
    if (dev->Pprm()) SetDevValue(*dev->Pprm(), Variant(c(e + 1)), KPFormat(c(e + 1)));
    KeepRangeRead(*dev);
    dev->OverPrm(RangeKPText(*dev));
    const int32_t main = dev->UseRangeDev() >= 1 ? e + 4 : e;
    dev->MainK(KPFormat(c(main)));
    dev->MainP(KPFormat(c(main + 1)));
    ResetRangeColors(ed, r);
    return ReadRangeTail(*dev);
  };
  return drv::ViewRead(CommDev(), read, {}, &looks_.Of(ed), drv::ReasonPlace::After, "ReadRange");
}

void RangeDriver::RangeUnread(QRNEdit& ed) { looks_.Of(ed).Show(); }

// ---------------------------------------------------------------------------------------------------- writing
bool RangeDriver::WriteBounds(const std::array<int32_t, 6>& t, bool twoBounds, bool& wrote) {
  const RangeMap mp = Map();
  drv::RegImage<int16_t>& img = BoundImage();
  const auto m = [&](int32_t k) { return static_cast<int32_t>(img(mp.boundElem + k)); };
  // A meter judges each bound against those it holds: a bound that would cross one of them now waits for the
  // pass after its neighbour moved.
  const auto waits = [&](int32_t k) {
    if (twoBounds) return k == 1 && t[1] > m(3);
    switch (k) {
      case 0:
        return t[0] > m(1);
      case 1:
        return t[1] < m(2) || t[1] < m(0);
      case 2:
        return t[2] > m(3) || t[2] > m(1);
      case 3:
        return t[3] < m(4) || t[3] < m(2);
      case 4:
        return t[4] > m(5) || t[4] > m(3);
      default:
        return t[5] < m(4);
    }
  };
  const int passes = twoBounds ? 2 : 5;
  for (int pass = 0; pass < passes; ++pass) {
    bool postponed = false;
    for (int32_t k = 0; k < 6; ++k) {
      if (twoBounds && k != 1 && k != 3) continue;
      if (t[static_cast<size_t>(k)] == m(k)) continue;
      if (waits(k)) {
        postponed = true;
        continue;
      }
      const int32_t e = mp.boundElem + k;
      const int16_t before = img(e);
      img.Set(e, static_cast<int16_t>(t[static_cast<size_t>(k)]));
      wrote = true;
      if (WriteHold(mp.boundReg + k, 1, std::span<const int16_t>(img.From(e))) <= 0) {
        // The image keeps what the meter is known to hold, so the next write sends this bound again.
        img.Set(e, before);
        return false;
      }
    }
    if (!postponed) break;
  }
  return true;
}

void RangeDriver::ShowHeld(QRNEdit& ed, const RangeRows& r) {
  const RangeMap mp = Map();
  drv::RegImage<int16_t>& m = BoundImage();
  drv::RegImage<float>& c = CoeffImage();
  for (size_t k = 0; k < 6; ++k)
    if (r.bound[k] >= 0) ed.Value(r.bound[k], Variant(m(mp.boundElem + static_cast<int32_t>(k)) / 100.0));
  for (size_t i = 0; i < 12; ++i)
    if (r.coeff[i] >= 0) ed.Value(r.coeff[i], Variant(c(mp.coeffElem + static_cast<int32_t>(i))));
  // The transition flow follows the first boundary the meter holds, not one typed and not sent.
  if (const std::shared_ptr<OvSensor> dev = CurDev(); dev && r.bound[1] >= 0)
    SetTransition(*dev, m(mp.boundElem + 1) / 10000.0);
}

namespace {

// What six bounds (hundredths of a per cent of the maximum flow) make of a meter's raw flow. The meter takes, in the
// order I, II, III, the first range in use (its lower bound below its upper) whose bounds hold the share of its
// maximum flow that the raw flow is; the first one in use below them all, the last one above. Without a valid table,
// or with no range in use, range I at every flow. A meter that keeps only the two switching points (twoBounds) has
// range I from 0 and range III up to the end.
struct Ranges {
  std::array<int32_t, 6> m{};
  bool valid = false;
  std::vector<int32_t> used;

  // The range (0..2) the meter reads a share s (hundredths of a per cent) by.
  int32_t At(double s) const {
    if (!valid || used.empty()) return 0;
    for (const int32_t k : used)
      if (s >= m[static_cast<size_t>(2 * k)] && s <= m[static_cast<size_t>(2 * k + 1)]) return k;
    return s < m[static_cast<size_t>(2 * used.front())] ? used.front() : used.back();
  }
};

Ranges RangesOf(std::array<int32_t, 6> m, bool twoBounds) {
  Ranges r;
  if (twoBounds) {
    m[0] = 0;
    m[2] = m[1];
    m[4] = m[3];
    m[5] = 10000;
  }
  r.m = m;
  r.valid = m[0] >= 0 && m[1] >= m[0] && m[1] >= m[2] && m[3] >= m[2] && m[3] >= m[4] && m[5] >= m[4] &&
            m[5] <= 10000 && (!twoBounds || m[1] > 0);
  for (int32_t k = 0; k < 3; ++k)
    if (m[static_cast<size_t>(2 * k)] < m[static_cast<size_t>(2 * k + 1)]) r.used.push_back(k);
  return r;
}

constexpr double kEndless = std::numeric_limits<double>::infinity();

// The stretches of share (hundredths of a per cent) between the bounds of a and b, the last one without end: within
// each, both tables read by one range each.
std::vector<std::pair<double, double>> Stretches(const Ranges& a, const Ranges& b) {
  std::vector<double> at = {0, 10000};
  at.insert(at.end(), a.m.begin(), a.m.end());
  at.insert(at.end(), b.m.begin(), b.m.end());
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  std::vector<std::pair<double, double>> out;
  for (size_t i = 0; i < at.size(); ++i) {
    if (at[i] < 0) continue;
    out.emplace_back(at[i], i + 1 < at.size() ? at[i + 1] : kEndless);
  }
  return out;
}

// A share within a stretch, where its range is the stretch's own.
double Inside(const std::pair<double, double>& s) {
  return std::isinf(s.second) ? s.first + 1 : (s.first + s.second) / 2;
}

// Bounds as the question names them: "0…2.86, 2.86…100, 100…100 %Qmax".
std::string BoundsText(const Ranges& r) {
  const auto v = [](int32_t h) {
    std::string t = SplPubV::FormatSignif(h / 100.0, 6);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  };
  std::string out;
  for (size_t k = 0; k < 3; ++k) {
    if (k > 0) out += ", ";
    out += v(r.m[2 * k]) + "…" + v(r.m[2 * k + 1]);
  }
  return out + " %Qmax";
}

}  // namespace

std::array<int32_t, 6> RangeDriver::HeldBounds() {
  const RangeMap mp = Map();
  drv::RegImage<int16_t>& img = BoundImage();
  std::array<int32_t, 6> m{};
  for (int32_t k = 0; k < 6; ++k) m[static_cast<size_t>(k)] = img(mp.boundElem + k);
  return m;
}

KPGuard::PairContext RangeDriver::RangeFlows(const OvSensor& dev, int32_t rg, float heldK, float heldP) {
  KPGuard::PairContext ctx;
  const Ranges held = RangesOf(HeldBounds(), TwoBounds(&dev));
  // The stretches of share the meter reads by range rg: none, all, or from the first to the last of them.
  double from = kEndless, to = -1;
  bool everywhere = true;
  for (const auto& s : Stretches(held, held)) {
    if (held.At(Inside(s)) != rg) {
      everywhere = false;
      continue;
    }
    from = std::min(from, s.first);
    to = std::max(to, s.second);
  }
  // A range the meter reads no flow by (switched off, or covered by the ranges before it): its pair changes no reading.
  if (to < 0) {
    ctx.noFlow = true;
    return ctx;
  }
  // A window the write runs under that knows the pair's flows judges by them.
  if (const KPGuard::Command* cmd = KPGuard::Command::Current(); cmd && !cmd->ContextInCourse().Empty()) return ctx;
  // The pair applies at every flow (one range in use, bounds not valid): the meter's range.
  if (everywhere) return ctx;
  const double qmax = dev.MaxQ();  // l/min
  if (!(qmax > 0) || !(heldK > 0)) return ctx;
  // The flow (l/s) the meter reads at a share (hundredths of a per cent) of its maximum raw flow, under the pair the
  // range holds.
  const auto flow = [&](double share) {
    return (static_cast<double>(heldK) * share / 10000.0 * qmax + static_cast<double>(heldP)) / 60;
  };
  // The range's flows: from its lower bound, the first one's from no flow; up to its upper bound, the last one's
  // without end. Judged where they meet the meter's range; a range wholly beside it (the first one's slow flows,
  // which the rig does not run) over its own, the first one's from a tenth of its top.
  const double ownLo = from > 0 ? flow(from) : 0, ownHi = std::isinf(to) ? kEndless : flow(to);
  double lo = 0, hi = 0;
  const bool known = KPChange::MeterRange(dev, lo, hi);
  double bottom = std::max(ownLo, lo), top = std::min(ownHi, hi);
  if (!known || !(top > bottom) || !(bottom > 0)) {
    bottom = ownLo > 0 ? ownLo : ownHi / 10;
    top = ownHi;
  }
  if (!(bottom > 0) || !(top > bottom) || std::isinf(top)) return ctx;
  ctx.onlyLo = bottom;
  ctx.onlyHi = top;
  return ctx;
}

bool RangeDriver::LetBounds(const OvSensor& dev, const std::array<int32_t, 6>& t, const QRNEdit& ed,
                            const RangeRows& r) {
  const bool two = TwoBounds(&dev);
  const Ranges held = RangesOf(HeldBounds(), two), now = RangesOf(t, two);
  if (held.m == now.m) return true;
  const double qmax = dev.MaxQ();  // l/min
  if (!(qmax > 0)) return true;
  const RangeMap mp = Map();
  drv::RegImage<float>& c = CoeffImage();
  // The flows (l/min, as the meter reads them now) the judgement looks at where the moved ones meet them.
  double lo = 0, hi = 0;
  const bool known = KPChange::MeterRange(dev, lo, hi);
  lo *= 60;
  hi *= 60;
  struct Largest {
    double flow = 0, change = 0;  // flow l/min
    bool reverse = false;
  };
  Largest largest;
  // Both directions, whichever the table shows: the bounds are the same for both.
  for (const size_t pair : {size_t{0}, size_t{2}}) {
    // The pairs the meter holds (naming the flows as it reads them now) and the pairs it will hold after the write
    // (the table's, where it has the row): the bounds are judged with the latter, the table's pairs being judged on
    // their own.
    std::array<double, 3> hk{}, hp{}, nk{}, np{};
    for (size_t rg = 0; rg < 3; ++rg) {
      const size_t i = 4 * rg + pair;
      hk[rg] = c(mp.coeffElem + static_cast<int32_t>(i));
      hp[rg] = c(mp.coeffElem + static_cast<int32_t>(i + 1));
      nk[rg] = r.coeff[i] >= 0 ? RowSingle(ed, r.coeff[i]) : hk[rg];
      np[rg] = r.coeff[i + 1] >= 0 ? RowSingle(ed, r.coeff[i + 1]) : hp[rg];
    }
    // The stretches of raw flow (l/min) whose pair the new bounds change, with the range read by before and after.
    struct Moved {
      double from, to;
      size_t was, is;
    };
    std::vector<Moved> moved;
    for (const auto& s : Stretches(held, now)) {
      const auto was = static_cast<size_t>(held.At(Inside(s))), is = static_cast<size_t>(now.At(Inside(s)));
      if (static_cast<float>(nk[was]) == static_cast<float>(nk[is]) &&
          static_cast<float>(np[was]) == static_cast<float>(np[is]))
        continue;
      moved.push_back({s.first / 10000 * qmax, std::isinf(s.second) ? kEndless : s.second / 10000 * qmax, was, is});
    }
    // The flow the meter reads a raw flow as now, and back.
    const auto reads = [&](const Moved& m, double raw) { return hk[m.was] > 0 ? hk[m.was] * raw + hp[m.was] : raw; };
    const auto raw = [&](const Moved& m, double q) { return hk[m.was] > 0 ? (q - hp[m.was]) / hk[m.was] : q; };
    const auto look = [&](const Moved& m, double from, double to) {
      if (!(to >= from) || std::isinf(to)) return;
      // Points a little inside the stretch: its ends are where the meter changes from one range to the next.
      constexpr int kSteps = 32;
      for (int i = 0; i <= kSteps; ++i) {
        const double x = from + (to - from) * (0.02 + 0.96 * i / kSteps);
        const double before = nk[m.was] * x + np[m.was], after = nk[m.is] * x + np[m.is];
        const double q = reads(m, x);
        if (!(before > 0) || !(q > 0)) continue;
        const double change = std::max(after / before - 1, -1.0);
        if (std::fabs(change) > std::fabs(largest.change)) largest = {q, change, pair != 0};
      }
    };
    // Judged where the moved flows meet the meter's range; where none does, over the moved flows themselves (from a
    // tenth of the top of a stretch from no flow, up to the maximum flow of one without end).
    bool met = false;
    if (known)
      for (const Moved& m : moved) {
        const double from = std::max(m.from, raw(m, lo)), to = std::min(m.to, raw(m, hi));
        if (to > from) {
          met = true;
          look(m, from, to);
        }
      }
    if (!met)
      for (const Moved& m : moved) {
        const double to = std::isinf(m.to) ? std::max(m.from, qmax) : m.to;
        look(m, m.from > 0 ? m.from : to / 10, to);
      }
  }
  return KPGuard::LetBounds(largest.flow / 60, largest.change, largest.reverse, BoundsText(now), BoundsText(held));
}

std::optional<bool> RangeDriver::WriteRange(QRNEdit& ed, bool flg) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return false;
  const RangeRows r = Rows(ed);
  std::array<int32_t, 6> t{};
  for (size_t k = 0; k < 6; ++k) t[k] = Hundredths(RowNumber(ed, r.bound[k]));
  // A meter that keeps only the two switching points holds no table with the first at 0: its next read would find
  // no valid ranges in it.
  const bool switchAtZero = TwoBounds(dev.get()) && t[1] <= 0;
  if (!(t[0] == 0 && t[1] >= t[0] && t[1] >= t[2] && t[3] >= t[2] && t[3] >= t[4] && t[5] >= t[4] && t[5] == 10000) ||
      switchAtZero) {
    ui::MsgBox("Неверно заданы границы диапазонов", ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
    return false;
  }
  const int32_t d = flg ? (dev->Direction() == 0 ? 1 : dev->Direction()) : 0;
  const RangeMap mp = Map();
  drv::RegImage<float>& c = CoeffImage();
  std::vector<size_t> order;
  for (size_t pair : {size_t{0}, size_t{2}}) {
    if (pair == 0 ? d < 0 : d > 0) continue;
    for (size_t rg = 0; rg < 3; ++rg) {
      order.push_back(4 * rg + pair);
      order.push_back(4 * rg + pair + 1);
    }
  }
  // Every pair the write would change, K and P of a range in one direction, passes the coefficient rule against
  // the pair of that range and direction the meter holds before anything is sent: a refused or declined one leaves
  // the meter as it was, bounds included. A coefficient the table lacks or leaves as the meter holds it stays so.
  static const char* const kNames[4] = {"К+", "Р+", "К-", "Р-"};
  for (size_t i : order) {
    if (i % 2 != 0) continue;  // each pair once, by its K
    const size_t j = i + 1;
    const float heldK = c(mp.coeffElem + static_cast<int32_t>(i)), heldP = c(mp.coeffElem + static_cast<int32_t>(j));
    const bool newK = r.coeff[i] >= 0 && RowSingle(ed, r.coeff[i]) != heldK;
    const bool newP = r.coeff[j] >= 0 && RowSingle(ed, r.coeff[j]) != heldP;
    if (!newK && !newP) continue;
    const stx::Variant k = newK ? ed.Value(r.coeff[i]) : stx::Variant(heldK);
    const stx::Variant p = newP ? ed.Value(r.coeff[j]) : stx::Variant(heldP);
    if (!KPGuard::LetCells(dev.get(), heldK, heldP, k, p, kNames[i % 4], kNames[j % 4],
                           RangeFlows(*dev, static_cast<int32_t>(i / 4), heldK, heldP))) {
      // Nothing went: the table shows what the meter holds, not the values it was refused or declined.
      ShowHeld(ed, r);
      return false;
    }
  }
  // The bounds decide which pair reads each flow: moved, they are judged by the pairs on either side.
  if (!LetBounds(*dev, t, ed, r)) {
    ShowHeld(ed, r);
    return false;
  }
  bool wrote = false;
  bool ok = WriteBounds(t, TwoBounds(dev.get()), wrote);
  if (ok) {
    for (size_t i : order) {
      // A row the table lacks is no value to give the meter.
      if (r.coeff[i] < 0) continue;
      const float value = RowSingle(ed, r.coeff[i]);
      const int32_t e = mp.coeffElem + static_cast<int32_t>(i);
      const float before = c(e);
      if (value == before) continue;
      c.Set(e, value);
      wrote = true;
      if (WriteHold(mp.coeffReg + 2 * static_cast<int32_t>(i), 1, std::span<const float>(c.From(e))) <= 0) {
        c.Set(e, before);
        ok = false;
        break;
      }
    }
  }
  bool result = false;
  if (ok) {
    result = wrote ? ReadRange(ed, flg).value_or(false) : true;
  } else {
    ShowWriteError("WriteRange");
  }
  // Whatever reached the meter changed it: the row asks for its standard settings again.
  if (wrote) dev->StandartSet(-1);
  return result;
}

}  // namespace em
