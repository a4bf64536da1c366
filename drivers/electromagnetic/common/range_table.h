#pragma once
// The three-range table of the later meters (GT77 and PEL): the rows a range editor shows, the rules by which the
// operator edits them, and the moves of the bounds and coefficients between the table and the meter. Both models
// keep the same table and differ only in where the values sit and in a few rules of the GT77 firmwares, which
// the model answers through the hooks below; so the table lives here once, as the base of both drivers.
//
// The rows a driver must find again are kept per table: the range window and a service window may both hold a
// table, each with the coefficient rows of its own directions, and an edit in one must not be applied with the
// rows of the other.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "drivers/common/view_read.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "link/device/kpguard.h"

class OvSensor;
class QRNEdit;

namespace em {

// The box of bounds read from a meter that no range table allows.
void ShowBadBounds();

// Where a model keeps its range settings: the first of the six bound registers (lower bound of range I) and its
// holding Int element, K+ of range I and its float element (the twelve floats K+, P+, K-, P- of ranges I, II, III
// follow), and the input float of the maximum flow.
struct RangeMap {
  int32_t boundReg, boundElem;
  int32_t coeffReg, coeffElem;
  int32_t qmaxReg, qmaxElem;
};

// The rows of one table: -1 while a row is absent (the coefficients of a direction the table leaves out).
struct RangeRows {
  std::array<int16_t, 6> bound;   // lower and upper bound of ranges I, II, III
  std::array<int16_t, 12> coeff;  // 4 r + 0 K+, 1 P+, 2 K-, 3 P- of range r (0..2)
  int16_t devMode;
  int16_t writeMode;
  int32_t rowCount;  // rows of the table as built; another count means the table was refilled by someone else
};

class RangeDriver : public EmDriver {
 public:
  using EmDriver::EmDriver;
  ~RangeDriver() override;

  // ---- the range members of the contract; ed holds the table ----
  // Builds the table with the coefficient rows of the row's direction (flg True, the range window) or of both
  // directions (flg False, the service window); every value 0 or empty.
  bool MakeRangePrm(QRNEdit& ed, bool flg) override;
  // The Change event of the table: a bound is rounded to hundredths and clamped (v and s replaced), its neighbour
  // pulled along where the ranges would leave a gap; a new write mode copies the coefficients and may set the
  // boundary and the calculation mode. Never refuses the edit.
  bool RangePrmChange(QRNEdit& ed, int16_t& Index, stx::Variant& v, std::string& s, bool& Ok) override;
  // K or P of range Index (1..3) in the row's direction; 0 without a row, a range or the table row.
  std::optional<float> CoefficientK(QRNEdit& ed, int32_t& Index) override;
  std::optional<float> CoefficientP(QRNEdit& ed, int32_t& Index) override;
  // The new K or P into range I, and into ranges II and III while the row does not use several ranges.
  bool ChgCoeffK(QRNEdit& ed, float& NewValue) override;
  bool ChgCoeffP(QRNEdit& ed, float& NewValue) override;
  // Reads bounds, coefficients (and the maximum flow while unknown) into the image and the table, as every window's
  // read of its meter goes (drivers/common/view_read.h): False with the "ReadRange" box when a read fails, the
  // table's values then drawn as values without information until a read of it gets through.
  std::optional<bool> ReadRange(QRNEdit& ed, bool flg) override;
  // Writes what differs between table and image, bounds in an order the meter accepts after every single write,
  // and reads back. A table whose bounds leave a gap or do not span 0..100 is refused before anything is sent.
  // A failed write shows the "WriteRange" box; the image keeps only what the meter answered, so the next write
  // sends the rest again.
  std::optional<bool> WriteRange(QRNEdit& ed, bool flg) override;
  bool RangeDModeUpdate(QRNEdit& ed, int32_t& rdm) override;
  void RangeUnread(QRNEdit& ed) override;

  // ---- range mode of the image (no exchange), answered by each model ----
  virtual int32_t RangeDMode(OvSensor* snr, int32_t Direction) = 0;
  virtual bool RangeBadSet() const = 0;

 protected:
  virtual RangeMap Map() const = 0;
  virtual drv::RegImage<int16_t>& BoundImage() = 0;
  virtual drv::RegImage<float>& CoeffImage() = 0;
  virtual drv::RegImage<float>& InputSngImage() = 0;
  // The meter keeps only the two boundaries m1 and m3 (GT77 firmware 5): a bound drags its neighbour always, and
  // only the boundaries are written.
  virtual bool TwoBounds(const OvSensor* /*snr*/) const { return false; }
  // The first boundary, in per cent, given to a table that turns to several ranges while range I covers it all.
  virtual double DefaultBoundary(const OvSensor& snr) const = 0;
  // The calculation mode of a row entering (several) or leaving several ranges.
  virtual int32_t RangeCalcMode(const OvSensor& /*snr*/, bool several) const { return several ? 4 : 0; }
  // Reads the six bounds into the image; True when every read made succeeded.
  virtual bool ReadBounds(const OvSensor& snr);
  // After a good read: what the model keeps besides the table (the GT77 coefficient set).
  virtual void KeepRangeRead(const OvSensor& /*snr*/) {}
  virtual std::string RangeKPText(const OvSensor& snr) const = 0;
  // After a good read, the reads a model adds (the GT77 clock); their result is the read's.
  virtual bool ReadRangeTail(OvSensor& /*snr*/) { return true; }

  // The failure boxes of the range writes, with the line's reason (a failed read takes the course of every read).
  void ShowWriteError(const char* title) const;

 private:
  // The rows of the table ed, all -1 for a table this driver did not build (or one refilled since).
  RangeRows Rows(const QRNEdit& ed) const;
  static void ClearRangeRows(RangeRows& r);
  static void ResetRangeColors(QRNEdit& ed, const RangeRows& r);
  // k: 0 the K rows, 1 the P rows.
  float Coefficient(const QRNEdit& ed, int32_t Index, int32_t k) const;
  void ChgCoeff(QRNEdit& ed, float NewValue, int32_t k) const;
  // The bounds and coefficients of the image into the table's rows: what the meter holds as last read.
  void ShowHeld(QRNEdit& ed, const RangeRows& r);
  // The six bounds of the image, in hundredths.
  std::array<int32_t, 6> HeldBounds();
  // What the pair of range rg (0..2), heldK and heldP as the meter holds it, is judged over: the flows the meter
  // reads by that range at, as its bounds choose the range from the raw flow's share of its maximum flow, where they
  // meet the meter's range (else the range's own). The meter's range where the pair applies at every flow (one
  // range in use, bounds not valid); no flow (KPGuard::PairContext::noFlow) where the meter reads none by it.
  KPGuard::PairContext RangeFlows(const OvSensor& dev, int32_t rg, float heldK, float heldP);
  // The table's bounds t (hundredths) against the image's: the flows they move from one range's pair to another's
  // read differently where the two pairs differ, the pairs being the ones the write leaves the meter (the table's);
  // the largest change over those flows, in either direction (the bounds are both directions'), where they meet the
  // meter's range (over their own where none does), asked about beyond the coefficient rule's bound
  // (KPGuard::LetBounds). False when declined.
  bool LetBounds(const OvSensor& dev, const std::array<int32_t, 6>& t, const QRNEdit& ed, const RangeRows& r);
  // The bound passes; false at the first failed write (its element put back). wrote tells whether one was sent.
  bool WriteBounds(const std::array<int32_t, 6>& t, bool twoBounds, bool& wrote);

  std::map<const QRNEdit*, RangeRows> tables_;
  drv::TableLooks looks_;
};

}  // namespace em
