#pragma once
// The driver of the two-channel ultrasonic meter (device type code 15): one meter, two measuring channels, each the
// device row of its own (Link 1 or 2) at the same network address. Per-channel registers come in pairs, channel 1
// first; a row's channel is its Link - 1, any other Link counting as channel 1.
// Members: ovalpo222c.cpp (identity, the row's reads and writes, standard settings), ovalpo222c_view.cpp (the
// service window's reads and writes), ovalpo222c_range.cpp (the range table).
#include <cstdint>
#include <optional>
#include <string>

#include "drivers/ultrasonic/common/us_driver.h"
#include "drivers/ultrasonic/common/us_range.h"

class OvSensor;
class QRNEdit;

class OvALPO222C : public us::UsDriver {
 public:
  static constexpr int32_t kTypeCode = 15;
  OvALPO222C();
  ~OvALPO222C() override;

  // Attempts per exchange: 0 or less is ignored, more than 3 stored as 3.
  using DeviceDriver::RepeatCount;
  void RepeatCount(int16_t NewValue);

  // ---- the contract ----
  int32_t DevVer(std::string& dname) override;
  // lv 3, rv False, rw True, ur 0, cm "ЕХ-222".
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // (With FlagAll the pulse constant, with FlagDmr the inner diameter,) the coefficients of the row's channel.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // The row's K and P into its channel (both channels in configuration 1); refused with a box, answering True,
  // when the meter's change journal is full. Any write not answered positively fails it.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  // The bench settings; False at the first failure, and at once after the reads when the diameter of channel 1
  // gives no cross-section.
  bool WriteStd(OvSensor& snr) override;
  int32_t WrtSts() override;

  using us::UsDriver::ReadRInt;

  // ---- the service window ----
  bool ReadForView(OvSensor* snr);
  // The groups of flagw from the image; a failed configuration write fails the call (the address group still
  // runs); an address outside 1..246 is not sent and fails its group.
  bool WriteFromView(OvSensor* snr, int32_t flagw);

  // ---- the range table (on the current row; nc -1: the current row's channel) ----
  bool MakeRangePrm(QRNEdit& ed, bool flg) override;
  bool RangePrmChange(QRNEdit& ed, int16_t& Index, stx::Variant& v, std::string& s, bool& Ok) override;
  std::optional<float> CoefficientK(QRNEdit& ed, int32_t& Index) override;
  std::optional<float> CoefficientP(QRNEdit& ed, int32_t& Index) override;
  bool ChgCoeffK(QRNEdit& ed, float& NewValue) override;
  bool ChgCoeffP(QRNEdit& ed, float& NewValue) override;
  std::optional<bool> ReadRange(QRNEdit& ed, bool flg) override { return ReadRange(ed, flg, true, -1); }
  std::optional<bool> WriteRange(QRNEdit& ed, bool flg) override { return WriteRange(ed, flg, -1); }
  bool ReadRange(QRNEdit& ed, bool flg, bool flagRead, int32_t nc);
  bool WriteRange(QRNEdit& ed, bool flg, int32_t nc);
  bool RangeDModeUpdate(QRNEdit& ed, int32_t& rdm) override;
  // 1 when K1 = K2 and P1 = P2 of channel nc in the image, else 2; the row's UseRangeDev follows only when nc is
  // the row's own channel.
  int16_t RangeDMode(OvSensor* snr, int32_t nc = -1);

  // "КАЛКО=" K1|P1|K2|P2 of channel ch from the image.
  std::string KPText(int32_t ch) const;

  // The pulse constants (weight) and inner diameters (diameter) go into both channels at once: every other device
  // row of this meter (its address and serial number, connected) takes its own channel's from the image as the
  // meter's, so that no run counts a channel with what the meter no longer holds.
  void ShowOtherChannels(const OvSensor* snr, bool weight, bool diameter);

 private:
  us::RangeRows rows_;
};
