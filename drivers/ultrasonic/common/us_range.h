#pragma once
// The range table both ultrasonic drivers build in a row editor: transition velocity and flow, K1, P1, K2, P2 (and
// the two-channel meter's common Kл), the device's range mode and the write mode. The rows and the rules of the
// operator's edits that the two models share live here; each driver moves the values between table and meter.
#include <cstdint>
#include <optional>

#include "link/device/kpguard.h"
#include "platform/basic/variant.h"

class OvSensor;
class QRNEdit;

namespace us {

// The editor rows of one table; -1 while a row is absent.
struct RangeRows {
  int16_t velocity = -1, flow = -1, k1 = -1, p1 = -1, k2 = -1, p2 = -1, kl = -1, devMode = -1, writeMode = -1;
};

// Clears ed and builds the table, caption "Настройки диапазонов": the transition rows editable when
// transitionsEditable, the Kл row when withKl, the write-mode list with "Отключено" unless flg.
RangeRows BuildRangeTable(QRNEdit& ed, bool flg, bool withKl, bool transitionsEditable);
// A row's value as a single (0 when it holds none).
float RowSingle(const QRNEdit& ed, int16_t row);
// The value of a row in red, as an operator's change shows.
void MarkRed(QRNEdit& ed, int16_t row);
// The write-mode row took v: the current row's UseRangePrj follows (the entry "Отключено" -1); "Один диапазон"
// copies K1 and P1 into K2 and P2 in the table, both in red.
void WriteModeChanged(QRNEdit& ed, const RangeRows& r, const stx::Variant& v);
// K (k 0) or P (k 1) of range Index (1 or 2) as the table shows it; 0 without a current row or for another Index.
float Coefficient(const QRNEdit& ed, const RangeRows& r, int32_t Index, int32_t k);
// A new K (k 0) or P (k 1) into range 1, and range 2 while the current row does not use several ranges.
void ChgCoeff(QRNEdit& ed, const RangeRows& r, float NewValue, int32_t k);
// What a range's pair of dev is judged over: the meter reads by range 1's pair below its transition and by range 2's
// from it on, so a pair changes the readings of its own range's flows alone. range 1 or 2; transition the reading
// (m3/h) at which the meter changes over, under the pair the range holds. The context of a window the write runs
// under (the results window's) judges instead where there is one; where the range leaves none of the meter's flows
// (no transition, or one beyond the meter's range) the whole range is judged.
KPGuard::PairContext RangeContext(const OvSensor& dev, int32_t range, double transition);
// The device-mode row: "Один диапазон" for 1, "Много диапазонов" for 2, "ОШИБКА" otherwise.
void ShowDMode(QRNEdit& ed, const RangeRows& r, int32_t rdm);

}  // namespace us
