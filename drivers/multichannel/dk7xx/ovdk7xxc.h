#pragma once
// The driver of the series-7xx multi-channel meter (device type codes 18 and 19, stored as 19): one section of
// three or four beams and two universal outputs, each linked by its own settings to a quantity of one beam. It
// keeps no decoded configuration: the beam count comes from the configuration check and lives in the row's Feature.
#include <cstdint>
#include <optional>
#include <string>

#include "drivers/multichannel/common/mc_driver.h"

class OvSensor;

class OvDK7xxC : public mc::McDriver {
 public:
  static constexpr int32_t kTypeCode = 19;
  static const mc::Series kSeries;
  // The service window's read mask: every group and the preliminary scheme step.
  static constexpr int32_t kReadAll = 0x7FFFFFFF;
  OvDK7xxC();
  ~OvDK7xxC() override;

  int32_t ChBeg() const { return 0; }
  int32_t UnOutBeg() const { return 0; }
  int32_t UnOutCnt() const { return 2; }
  // nc mod 2 with the sign of nc.
  static int32_t SelUnOut(int32_t nc) { return nc % 2; }
  // The output (0 or 1) linked to beam nch by the settings ReadOutCfg read last, or -1.
  int32_t FindUnOut(int32_t nch) const;
  // Types, links and pulse weights of the two outputs; false at the first failed read.
  bool ReadOutCfg();
  // The beam count (3 or 4), or 0: a failed read (no box) or an invalid configuration (the system-modal box).
  int32_t CheckConfig();

  int32_t DevVer(std::string& dname) override;
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor&, bool) override { return false; }
  bool WriteStd(OvSensor&) override { return true; }
  // Opens the window only for a beam count of 3 or more, taken from the configuration check when the row has none.
  void ViewDev(OvSensor& snr) override;

  bool ReadForView(OvSensor& snr, int32_t flagr) { return ReadForViewStd(snr, flagr); }
  // flagr selects the groups of the settings; exactly kReadAll also the preliminary scheme step and the channel
  // blocks. The timer resolution is 1 ms for the read and restored on every exit. False at the first failure or
  // for a beam count outside 1..4.
  bool ReadForViewStd(OvSensor& snr, int32_t flagr);
  bool WriteFromView(OvSensor* snr, int32_t flagw);

 private:
  // The beam count of the row, from the configuration check when it holds less than 3; nullopt when none is valid.
  std::optional<int32_t> Beams(OvSensor& snr);
};
