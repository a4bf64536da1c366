#pragma once
// The driver of the older two-channel ultrasonic meter W020 (device type code 6): each measuring channel is a row,
// its registers chosen by the row's channel (1 or 2). It reads and writes the channel's K and P and diameter, reads
// its pulse weight and the meter's serial number; it has no service window and no time-outs of its own (binding
// keeps the line's).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "drivers/common/modbus.h"
#include "link/device/devicedriver.h"

class OvW020C : public DeviceDriver {
 public:
  static constexpr int32_t kTypeCode = 6;
  OvW020C();
  ~OvW020C() override;

  drv::Link LinkNow() const;

  int32_t DevVer(std::string& dname) override;
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;
  // Registers 8-9: 1 with the number and its text, -1.
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // K and P of the row's channel (and with FlagAll its pulse weight, with FlagDmr its diameter). False at the first
  // failed read, and for a pulse output that gives no weight.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // Reads the channel's mode and coefficient block again, then (with FlagAll and FlagDmr) the diameter and the
  // block with the row's K and P; the block write's result.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  bool WriteStd(OvSensor& snr) override;
  // No window of its own: says so.
  void ViewDev(OvSensor& snr) override;
  int32_t WrtSts() override;
  // The row write sends the diameter, K and P; the meter's pulse weight is only read.
  double PulseWeightScale() const override { return 0; }

  int32_t CalcMode() const { return calcMode_; }
  const std::array<float, 3>& Block() const { return block_; }

 private:
  // The registers of channel c (1 or 2).
  static int32_t KReg(int32_t c) { return c == 1 ? 48 : 131; }
  static int32_t DmrReg(int32_t c, int32_t mode) { return mode == 2 ? (c == 1 ? 70 : 153) : (c == 1 ? 40 : 123); }
  bool ReadCoeffs(int32_t c);
  std::optional<float> ReadDiameter(int32_t c);
  std::optional<double> ReadPulseWeight(int32_t c);
  std::optional<int16_t> ReadInt(int32_t reg);
  std::optional<float> ReadSingle(int32_t reg);

  int32_t calcMode_ = 1;
  std::array<float, 3> block_{};
};
