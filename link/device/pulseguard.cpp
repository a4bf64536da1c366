/*
 * Decides whether a pulse constant may be written to a meter, and shows the operator a box when it
 * may not or when it looks doubtful. Goes first drops a constant the register already holds, then
 * LetInCourse picks the path: the refusal test alone while a StandardSetUp object lives, otherwise
 * that test plus the comparison with the row's pulse weight. Refusal does the judging for every
 * path and shows nothing itself.
 */
#include "link/device/pulseguard.h"

#include <cmath>
#include <limits>

#include "base/splpubv.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;

namespace PulseGuard {

std::string Refusal(double w, std::string_view name, double scale, std::string_view shown) {
  const std::string what = "Значение \"" + std::string(name) + "\"";
  if (std::isnan(w)) return what + " должно быть числом.";
  const double held = w * scale;
  // The range is tested before the cast to float below, since converting a finite double beyond
  // float's range is undefined. Only positive infinity is caught here; negative infinity falls
  // through to the "больше 0" refusal.
  if (held == std::numeric_limits<double>::infinity() ||
      (std::isfinite(held) && std::fabs(held) > std::numeric_limits<float>::max())) {
    const std::string text = !std::isfinite(w) ? std::string()
                             : shown.empty()   ? " (" + stx::CStr(stx::Variant(w)) + ")"
                                               : " (" + std::string(shown) + ")";
    return what + text + " вне пределов, которые может хранить прибор.";
  }
  // Judged as the register will hold it: a constant too small for a single becomes 0 there, and gives no pulses.
  if (!(static_cast<float>(held) > 0)) return what + " должно быть больше 0.";
  return {};
}

double RunWeight(const OvSensor* dev) {
  if (!dev) return 0;
  const double w = dev->ImpulseWOutVal();
  return std::isfinite(w) && w > 0 ? w : 0;
}

std::string FarQuestion(double weight, double w, std::string_view name) {
  return "Новое значение \"" + std::string(name) + "\" (" + SplPubV::FormatSignif(w, 7) +
         ") отличается более чем в полтора раза от веса импульса, с которым испытания считают импульсы прибора (" +
         SplPubV::FormatSignif(weight, 7) + " имп/л)." + stx::vbCrLf + stx::vbCrLf + "Все равно записать в прибор?";
}

bool Let(double weight, double w, std::string_view name, double scale) {
  if (!Admit(w, name, scale)) return false;
  if (!KPGuard::Far(weight, w)) return true;
  // "Нет" is the default: a stray Enter must not write the constant.
  return ui::MsgBox(FarQuestion(weight, w, name), ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal,
                    KPGuard::Title()) == ui::vbYes;
}

void SayRefused(std::string_view text, std::string_view name, double scale) {
  if (const std::string why = Refusal(KPGuard::ShownValue(text), name, scale); !why.empty())
    ui::MsgBox(why, ui::vbExclamation | ui::vbSystemModal, KPGuard::Title());
}

bool RefusedEntry(const stx::Variant& v, std::string_view name, double scale) {
  // A value that does not convert becomes NaN, so Refusal answers that it must be a number.
  const std::string why =
      Refusal(stx::CDbl(v).value_or(std::numeric_limits<double>::quiet_NaN()), name, scale, stx::CStr(v));
  if (why.empty()) return false;
  ui::MsgBox(why, ui::vbExclamation | ui::vbSystemModal, KPGuard::Title());
  return true;
}

bool Holds(double shown, float held, double scale) {
  // Compared as the register would take it.
  const double reg = shown * scale;
  // Both sides are compared as floats: a shown 0.1 matches a held 0.1f, though as doubles they
  // differ. A NaN in held matches nothing, so the constant then goes on to be judged.
  return std::isfinite(reg) && std::fabs(reg) <= std::numeric_limits<float>::max() && static_cast<float>(reg) == held;
}

bool Admit(double w, std::string_view name, double scale) {
  if (const std::string why = Refusal(w, name, scale); !why.empty()) {
    ui::MsgBox(why, ui::vbExclamation | ui::vbSystemModal, KPGuard::Title());
    return false;
  }
  return true;
}

namespace {
bool& SetUpInCourse() {
  static bool on = false;
  return on;
}
}  // namespace

// outer_ takes the flag's old state before the body sets it, so an inner object gets false and its
// destructor leaves the flag on for the outer one.
StandardSetUp::StandardSetUp() : outer_(!SetUpInCourse()) { SetUpInCourse() = true; }
StandardSetUp::~StandardSetUp() {
  if (outer_) SetUpInCourse() = false;
}
bool StandardSetUp::InCourse() { return SetUpInCourse(); }

bool LetInCourse(const OvSensor* dev, double w, std::string_view name, double scale) {
  // RunWeight is read at the time of the call, so the comparison uses the row's current weight.
  return StandardSetUp::InCourse() ? Admit(w, name, scale) : Let(RunWeight(dev), w, name, scale);
}

bool Goes(const OvSensor* dev, double shown, float held, std::string_view name, double scale) {
  // A constant the register holds already is not written anew, nor judged again.
  if (Holds(shown, held, scale)) return false;
  return LetInCourse(dev, shown, name, scale);
}

}  // namespace PulseGuard
