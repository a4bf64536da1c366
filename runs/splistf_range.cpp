// The flows a fitted pair was determined at, and the question before a write that would change the meter's readings
// by more than a meter may be off at flows no run of the fit shows.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/lists.h"
#include "base/splpubv.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/ui/services.h"
#include "runs/splistf.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kWriteTitle = "Запись в прибор";

// The flow units of the settings, by FlowUnit.
const char* UnitName() {
  static const char* const units[] = {"л/мин", "м3/час", "м3/с", "л/с"};
  const int16_t u = Cfg().FlowUnit;
  return u >= 0 && u < 4 ? units[u] : units[0];
}

// A flow in l/s as the list shows flows: in the settings' unit, "0.000".
std::string Flow(double lps) {
  const CfgGlobals& cfg = Cfg();
  return stx::Format(lps * cfg.FlowTimeMul / cfg.FlowVolDiv, "0.000");
}

// "при расходе A л/мин" or "при расходах A - B л/мин": the flows as the list shows them.
std::string AtFlows(double lo, double hi) {
  const std::string a = Flow(lo), b = Flow(hi);
  if (a == b) return "при расходе " + a + " " + UnitName();
  return "при расходах " + a + " - " + b + " " + UnitName();
}

}  // namespace

std::string SplListF::DeterminedText() const {
  if (calc_.Result < 0 || !(calc_.FlowHi > 0)) return {};
  std::string text = "Расчетные определены " + AtFlows(calc_.FlowLo, calc_.FlowHi);
  if (calc_.KeptK) text += ", K сохранен";
  return text;
}

bool SplListF::WorkingRange(const OvSensor& dev, double& lo, double& hi) const {
  bool any = false;
  const auto take = [&](const ProtValues& rec) {
    if (!(rec.WorkTime > 0) || !(rec.TmlVolume > 0)) return;
    const double q = rec.TmlVolume / rec.WorkTime;
    if (!std::isfinite(q)) return;
    lo = any ? std::min(lo, q) : q;
    hi = any ? std::max(hi, q) : q;
    any = true;
  };
  for (const ProtRecord* rec : RangeRecords()) take(*rec);
  // The rig runs the meters of one size over one set of flows: a meter run at a few of them is used at all.
  const double D = dev.DiameterVal();
  if (D > 0) {
    for (const ProtRecord& rec : PrtclFun::ProtRecords())
      if (rec.Diameter == D) take(rec);
  }
  return any;
}

bool SplListF::RangeChangeAccepted(const OvSensor& dev, double k, double p) {
  if (calcFlag_ != 1 || calc_.Result < 0 || !(calc_.FlowHi > 0)) return true;
  const double heldK = dev.RunK(), heldP = dev.RunP();
  if (!(heldK > 0) || !std::isfinite(heldK) || !std::isfinite(heldP)) return true;
  double lo = 0, hi = 0;
  if (!WorkingRange(dev, lo, hi)) return true;
  std::vector<const ProtValues*> records;
  const FitInput in = MakeFitInput(records);
  const auto change = calc_.LargestChangeOutside(in.Row, heldK, heldP, k, p, lo, hi, calc_.FlowLo, calc_.FlowHi);
  if (!change || !(std::fabs(change->Amount) > CalcKPC::kRangeChange)) return true;
  const std::string text = "Расчетные коэффициенты определены " + AtFlows(calc_.FlowLo, calc_.FlowHi) + "." +
                           stx::vbCrLf + "При расходе " + Flow(change->Flow) + " " + UnitName() +
                           " они изменят показания прибора на " + stx::Format(change->Amount * 100, "0.00") + " %." +
                           stx::vbCrLf + stx::vbCrLf + "Все равно записать в прибор?";
  return ui::MsgBox(text, ui::vbYesNo | ui::vbDefaultButton2 | ui::vbSystemModal, kWriteTitle) == ui::vbYes;
}

void SplListF::SayNoPair() const {
  if (calcFlag_ != 1) return;
  std::string text;
  if (result_ == -2) {
    text = "Расчетных коэффициентов нет: среди отмеченных точек нет ни одной, снятой с коэффициентом K прибора.";
  } else if (result_ == -1) {
    text = "Для этого типа расчета коэффициенты не рассчитываются.";
  } else {
    return;
  }
  ui::MsgBox(text, ui::vbExclamation | ui::vbSystemModal, kWriteTitle);
}
