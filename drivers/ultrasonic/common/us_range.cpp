/*
 * Builds the range settings table in a row editor and keeps its two coefficient pairs in step with
 * the write mode. BuildRangeTable runs first, and the RangeRows it returns tells the other
 * functions where each cell is. The mode is kept on the current device, where ChgCoeff looks it up
 * to decide whether a new value goes to one pair or both. RangeContext stands apart from the table
 * and limits which flows a coefficient check covers.
 */
#include "drivers/ultrasonic/common/us_range.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "base/splpubv.h"
#include "controls/rowedit/qrnedit.h"
#include "link/device/dev_globals.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "platform/basic/numeric.h"

namespace us {

using stx::Variant;

namespace {
constexpr int32_t kText = 8;
constexpr int32_t kSingle = 4;
constexpr int32_t kRed = 0x0000FF;
}  // namespace

RangeRows BuildRangeTable(QRNEdit& ed, bool flg, bool withKl, bool transitionsEditable) {
  ed.Clear();
  ed.Caption("Настройки диапазонов");
  RangeRows r;
  const auto single = [&ed](const char* title, int32_t digits) {
    const auto row = static_cast<int16_t>(ed.AddItem(title, Variant(0.0f), Variant::FromLong(kSingle)));
    ed.FloatFormat(row, digits);
    return row;
  };
  const auto text = [&ed](const char* title) {
    return static_cast<int16_t>(ed.AddItem(title, Variant(std::string()), Variant::FromLong(kText)));
  };
  r.velocity = single("Переходная ск. потока, м/с", 4);
  r.flow = single("Переходный расход, м3/ч", 5);
  r.k1 = single("Коэффициент К1", 7);
  r.p1 = single("Коэффициент Р1", 7);
  r.k2 = single("Коэффициент К2", 7);
  r.p2 = single("Коэффициент Р2", 7);
  if (withKl) r.kl = single("Коэффициент Кл", 7);
  const int16_t separator = text("");
  r.devMode = text("Режим прибора");
  Variant::Array modes{Variant("Один диапазон"), Variant("Много диапазонов")};
  // The third entry has index 2, which WriteModeChanged stores as -1.
  if (!flg) modes.emplace_back("Отключено");
  r.writeMode = static_cast<int16_t>(ed.AddItem("Режим записи", Variant::FromLong(0), Variant(std::move(modes))));
  ed.CanEdit(r.velocity, transitionsEditable);
  ed.CanEdit(r.flow, transitionsEditable);
  ed.CanEdit(separator, false);
  ed.CanEdit(r.devMode, false);
  // A text a coefficient row cannot take (no number, or one beyond what the meter holds) is refused with the
  // coefficient rule's reason while the operator still sees it, not only kept in the editor without a word.
  ed.OnRefused = [r](int16_t row, const std::string& text) {
    // The handler outlives this function, so it holds its own copy of the row numbers. The test
    // for a negative row keeps an absent row from matching.
    const std::pair<int16_t, const char*> rows[] = {
        {r.k1, "К1"}, {r.p1, "Р1"}, {r.k2, "К2"}, {r.p2, "Р2"}, {r.kl, "Кл"}};
    for (const auto& [at, name] : rows)
      if (row >= 0 && at == row) KPGuard::LetCell(Variant(text), 0, at != r.p1 && at != r.p2, name);
  };
  return r;
}

float RowSingle(const QRNEdit& ed, int16_t row) { return stx::CSng(ed.Value(row)).value_or(0.0f); }

void MarkRed(QRNEdit& ed, int16_t row) { ed.ItemColorVal(row, kRed); }

void WriteModeChanged(QRNEdit& ed, const RangeRows& r, const Variant& v) {
  const int32_t mode = static_cast<int32_t>(stx::CLng(v).value_or(-1));
  // Entry 2 and a value that is no number both reach the device as -1.
  if (const std::shared_ptr<OvSensor> dev = CurDev()) dev->UseRangePrj(mode == 2 ? -1 : mode);
  if (mode != 0) return;
  // Mode 0 uses one range, so the second pair copies the first and is marked red as changed.
  ed.Value(r.k2, Variant(RowSingle(ed, r.k1)));
  ed.Value(r.p2, Variant(RowSingle(ed, r.p1)));
  MarkRed(ed, r.k2);
  MarkRed(ed, r.p2);
}

float Coefficient(const QRNEdit& ed, const RangeRows& r, int32_t Index, int32_t k) {
  if (!CurDev() || (Index != 1 && Index != 2)) return 0;
  if (Index == 1) return RowSingle(ed, k == 0 ? r.k1 : r.p1);
  return RowSingle(ed, k == 0 ? r.k2 : r.p2);
}

void ChgCoeff(QRNEdit& ed, const RangeRows& r, float NewValue, int32_t k) {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return;
  ed.Value(k == 0 ? r.k1 : r.p1, Variant(NewValue));
  // Zero and negative modes have no separate second range, so both pairs take the value.
  if (dev->UseRangePrj() <= 0) ed.Value(k == 0 ? r.k2 : r.p2, Variant(NewValue));
}

KPGuard::PairContext RangeContext(const OvSensor& dev, int32_t range, double transition) {
  KPGuard::PairContext ctx;
  // A command that already carries a context keeps it; the empty one returned here adds nothing.
  if (const KPGuard::Command* cmd = KPGuard::Command::Current(); cmd && !cmd->ContextInCourse().Empty()) return ctx;
  // Converts m3/h to litres per second: 36 becomes 10. Range 1 then skips flows from 10 up, and
  // range 2 those below 10.
  const double lps = transition / 3.6;
  double lo = 0, hi = 0;
  if (!(lps > 0) || !std::isfinite(lps) || !KPChange::MeterRange(dev, lo, hi)) return ctx;
  // A transition at or beyond the meter's limit on the judged side would leave that range no
  // flows, so nothing is skipped.
  if (range == 1 ? !(lps > lo) : !(lps < hi)) return ctx;
  // The stretch not judged: the other range's flows.
  if (range == 1) {
    ctx.skipLo = lps;
    ctx.skipHi = std::numeric_limits<double>::infinity();
  } else {
    // For a double, min() is the smallest positive normal value, so the stretch starts just above
    // zero.
    ctx.skipLo = std::numeric_limits<double>::min();
    ctx.skipHi = lps;
  }
  return ctx;
}

void ShowDMode(QRNEdit& ed, const RangeRows& r, int32_t rdm) {
  ed.Value(r.devMode, Variant(SplPubV::RangeText(rdm, true)));
}

}  // namespace us
