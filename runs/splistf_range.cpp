// The flows a fitted pair was determined at, and what the window tells the coefficient rule of a pair it writes: the
// journal's flows of meters of the size and the flows the runs proved the pair at.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/lists.h"
#include "base/splpubv.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "link/device/kpchange.h"
#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/ui/services.h"
#include "runs/splistf.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kWriteTitle = "Запись в прибор";

const char* UnitName() { return KPChange::FlowUnitName(); }
std::string Flow(double lps) { return KPChange::FlowText(lps); }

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

bool SplListF::WorkingRange(const OvSensor& /*dev*/, double& lo, double& hi) const {
  bool any = false;
  const auto take = [&](const ProtValues& rec) {
    if (!(rec.WorkTime > 0) || !(rec.TmlVolume > 0)) return;
    const double q = rec.TmlVolume / rec.WorkTime;
    if (!std::isfinite(q)) return;
    lo = any ? std::min(lo, q) : q;
    hi = any ? std::max(hi, q) : q;
    any = true;
  };
  // The runs of meters of its size belong to the meter's range for every door (KPChange::MeterRange).
  for (const ProtRecord* rec : RangeRecords()) take(*rec);
  return any;
}

KPGuard::PairContext SplListF::PairContextOf(const OvSensor& dev) const {
  KPGuard::PairContext ctx;
  ctx.calcType = SplPubV::Lists().CalcType;
  WorkingRange(dev, ctx.journalLo, ctx.journalHi);
  if (calcFlag_ == 1 && calc_.Result >= 0 && calc_.FlowHi > 0) {
    ctx.skipLo = calc_.FlowLo;
    ctx.skipHi = calc_.FlowHi;
    ctx.lead = "Расчетные коэффициенты определены " + AtFlows(calc_.FlowLo, calc_.FlowHi) + ".";
  }
  return ctx;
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
