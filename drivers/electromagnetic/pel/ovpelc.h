#pragma once
// The driver of the electromagnetic meter with the conductivity test and the empty-pipe diagnostics (device type
// code 12). It addresses registers by their absolute address, keeps no coefficient set of its own (its coefficient
// text is read from the image) and has no firmware variants.
// Members: ovpelc.cpp (image, contract, row reads and writes, standard settings), ovpelc_view.cpp (the service
// window's groups and the network address), ovpelc_range.cpp (where the range table sits in the image).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/common/range_mode.h"
#include "drivers/electromagnetic/common/range_table.h"

class OvSensor;

class OvPELC : public em::RangeDriver, public em::RegisterImage {
 public:
  static constexpr int32_t kTypeCode = 12;
  OvPELC();
  ~OvPELC() override;

  // The register image's banks (em::RegisterImage) by this model's map.
  static constexpr em::ImageSizes kImage{.WChr = 184, .WInt = 40, .WLng = 5, .WSng = 139,
                                         .RChr = 48, .RInt = 13, .RLng = 23, .RSng = 38};
  // A holding Chr register kept in tenths (the cut-offs 134 and 135): get divides by 10; let rounds v x 10 half up
  // and stores it only when it lies in 0..255.
  double HystE(int32_t numreg) const { return MRegWChr(numreg) / 10.0; }
  void HystE(int32_t numreg, double v);

  // ---- the contract ----
  int32_t DevVer(std::string& dname) override;
  // Direction from input 48, with FlagAll the pulse weight (and with FlagDmr the diameter), the range bounds and
  // the coefficients of all ranges. False at the first failed read; bounds that are not a complete table are
  // reported in a box without failing the read.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // Writes (pulse weight and diameter,) K and P of the row's direction into range I, and into ranges II and III
  // while the row uses one range. A write without a positive answer fails it; after a failed range I the other
  // ranges are not written and the row's range use becomes undefined.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  // The standard settings. False without a box when an exchange fails; a meter in working mode gets nothing and a
  // box, one in service mode the first fifteen writes and a box.
  bool WriteStd(OvSensor& snr) override;
  std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) override;

  // ---- range mode of the image (no exchange) ----
  // 0 bounds not valid (with the warning box), 1 one range or several alike, 2 several that differ; sets the row's
  // UseRangeDev when Direction is the row's own.
  int32_t RangeDMode(OvSensor* snr, int32_t Direction) override;
  bool RangeBadSet() const override;

  // ---- the service window's members ----
  // Reads the window's groups into the image; False at the first failed read.
  bool ReadForView(OvSensor* snr);
  // Writes the groups whose bits are set in flagw from the image; stops at the first write without a positive
  // answer. True also when flagw selects nothing.
  bool WriteFromView(OvSensor* snr, int32_t flagw);
  // Changes the meter's network address; True when nothing had to be written or the meter took it.
  bool WriteNode(int16_t NewValue);

  // ---- public primitives (absolute addresses; Chr registers are those below 0x4000) ----
  int32_t ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
    return ReadIn(regStart, regCount, run);
  }
  int32_t ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
    return ReadIn(regStart, regCount, run);
  }
  int32_t WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> run) {
    return WriteHold(regStart, regCount, run);
  }

 protected:
  drv::RegImage<int32_t>& LngImage() override { return WLng; }
  // ---- the range table in the image ----
  em::RangeMap Map() const override;
  drv::RegImage<int16_t>& BoundImage() override { return WInt; }
  drv::RegImage<float>& CoeffImage() override { return WSng; }
  drv::RegImage<float>& InputSngImage() override { return RSng; }
  double DefaultBoundary(const OvSensor& snr) const override;
  std::string RangeKPText(const OvSensor& snr) const override { return KPText(snr); }

 private:
  std::string KPText(const OvSensor& snr) const;
  // The holding 16-bit registers from address on take values: the image first, then the meter.
  int32_t Put16(int32_t address, std::initializer_list<int16_t> values);
  int32_t PutSng(int32_t address, std::initializer_list<float> values);
  std::span<int16_t> Hold16(int32_t address);
};
