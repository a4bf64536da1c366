#pragma once
// The driver of the later electromagnetic meter (device type codes 10 and 11), whose firmware comes in seven
// variants with different register sets. The variant is told from the identification text and kept by the device
// row, never by the driver: one driver object serves rows of every variant, each member taking the variant from the
// row it is given (CalibrDEP2/3 and the serial-number text from the current row).
// Members: ovgt77c.cpp (identity, reads and writes of the row, range mode), ovgt77c_view.cpp (the service-window
// groups, standard settings, commands), ovgt77c_range.cpp (the range table's firmware rules, WriteAllKP).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/common/range_mode.h"
#include "drivers/electromagnetic/common/range_table.h"

class OvSensor;

class OvGT77C : public em::RangeDriver, public em::RegisterImage {
 public:
  static constexpr int32_t kTypeCode = 10;
  OvGT77C();
  ~OvGT77C() override;

  // The register image's banks (em::RegisterImage) by this model's map.
  static constexpr em::ImageSizes kImage{.WByte = 20, .WChr = 59, .WInt = 45, .WLng = 7, .WSng = 53,
                                         .RByte = 10, .RChr = 22, .RInt = 17, .RLng = 32, .RSng = 26};
  // K forward, P forward, K reverse, P reverse as last read or written (index 1..4; 0 outside).
  float KPSet(int32_t i) const { return i >= 1 && i <= 4 ? mKPSet[static_cast<size_t>(i - 1)] : 0.0f; }

  // ---- the contract ----
  // The variant of an identification text (0 when the text names none).
  int32_t DevVer(std::string& dname) override;
  // ur: 0 (the ranges are to be read) for a current row of variant 3 or more, else -1.
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // Re-reads direction (and with FlagAll the pulse weight, with FlagDmr the diameter), the range bounds and the
  // coefficients of every range; False at the first failed read, with what was set before it kept. Bounds that
  // are not a complete table are reported in a box but do not fail the read.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // Writes (pulse weight and diameter,) K and P of the row's direction into range I, and into ranges II and III
  // while the row uses one range. Any write or read without a positive answer fails it.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  // The standard settings. False without a box when an exchange fails; a meter in working mode gets nothing and a
  // box, one in service mode the first part and a box.
  bool WriteStd(OvSensor& snr) override;
  std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) override;
  std::string SerialText(int32_t sn) const override;

  // ---- the service window's members ----
  // Reads the window's groups into the image, for the variant of snr (0 without a row); False at the first
  // failed read.
  bool ReadForView(OvSensor* snr);
  // The computer's time (drv::Now) when the meter's clock came in the last ReadForView (variant 7): the window
  // compares the clock with that instant, not with the end of a read that may have taken seconds.
  double ClockReadAt() const { return clockReadAt_; }
  // Writes the groups whose bits are set in flagw from the image; stops at the first write without a positive
  // answer. True also when flagw selects nothing.
  bool WriteFromView(OvSensor* snr, int32_t flagw);
  // Makes the meter store its references and waits until it has (at most the poll limit).
  bool PutRef();
  // Detector calibration of variant 2 (by coil) and of variants 3, 6, 7 (by register, on the image the last
  // ReadForView left); other variants answer True and send nothing.
  bool CalibrDEP2();
  bool CalibrDEP3();

  // ---- range mode ----
  // The range mode of the bounds and coefficients in the image for a direction; with snr given and Direction its
  // own, its UseRangeDev becomes mode - 1. Mode 0 shows the warning box.
  int32_t RangeDMode(OvSensor* snr, int32_t Direction) override;
  bool RangeBadSet() const override;

  // ---- the range window's coefficients of the results window ----
  // Puts K and P into the forward pair and cK / cDiv (cK when cDiv is not above 0) and 0 into the reverse pair of
  // every range, one request per range that differs. False without a current row, or with the "WriteAllKP" box
  // at the first failed write; the image then keeps only what the meter answered.
  std::optional<bool> WriteAllKP(double& cK, double& cP, double& cDiv) override;

  // ---- public primitives (absolute addresses, into the image element of the start address) ----
  int32_t ReadWByte(int32_t regStart, int32_t regCount);
  int32_t ReadRByte(int32_t regStart, int32_t regCount);
  int32_t WriteWByte(int32_t ACell, int32_t val);
  int32_t ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int32_t WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> run);

 protected:
  drv::RegImage<int32_t>& LngImage() override { return WLng; }
  // ---- the range table in the image and the firmwares' rules ----
  em::RangeMap Map() const override;
  drv::RegImage<int16_t>& BoundImage() override { return WInt; }
  drv::RegImage<float>& CoeffImage() override { return WSng; }
  drv::RegImage<float>& InputSngImage() override { return RSng; }
  bool TwoBounds(const OvSensor* snr) const override;
  double DefaultBoundary(const OvSensor& snr) const override;
  int32_t RangeCalcMode(const OvSensor& snr, bool several) const override;
  bool ReadBounds(const OvSensor& snr) override;
  void KeepRangeRead(const OvSensor& snr) override;
  std::string RangeKPText(const OvSensor& snr) const override { return KPText(&snr); }
  bool ReadRangeTail(OvSensor& snr) override;

 private:
  // The meter's variant as its row holds it (0 without a row), and that of the current device.
  static int32_t VariantOf(const OvSensor* snr);
  static int32_t CurVariant();
  std::string KPText(const OvSensor* snr) const;
  em::RangeBoundSet Bounds() const;
  // One run of the register map into or out of the image elements its address mirrors.
  int32_t ReadRun(int bank, uint16_t addr, int16_t count);
  int32_t WriteRun(int bank, uint16_t addr, int16_t count);
  // Polls holding register reg (into its image element) every stepMs while it reads `busy` (any non-zero value
  // when busy is 0): True once it reads otherwise; False for a failed read or when the poll limit passes first.
  bool PollCommand(int32_t reg, int16_t busy, int32_t stepMs, bool doEvents);

  std::array<float, 4> mKPSet{};
  double clockReadAt_ = 0;
};
