#pragma once
// The driver of the series-1xx multi-channel meter (device type code 14): one channel or one 2-beam pair, a
// universal output per channel, and the only series with standard values of its own. Its registers lie between 0
// and 541 and do not tell their type: every one is placed by the register map alone.
#include <cstdint>
#include <optional>
#include <string>

#include "drivers/multichannel/common/mc_config.h"
#include "drivers/multichannel/common/mc_driver.h"

class OvSensor;

class OvDK1xxC : public mc::McDriver {
 public:
  static constexpr int32_t kTypeCode = 14;
  // The window slot of the passport.
  static constexpr int32_t kPassportSlot = 41;
  static const mc::Series kSeries;
  OvDK1xxC();
  ~OvDK1xxC() override;

  int32_t ChBeg() const { return cfg_.chBeg; }
  int32_t ChEnd() const { return cfg_.chEnd; }
  int32_t UnOutBeg() const { return cfg_.unOutBeg; }
  int32_t UnOutCnt() const { return cfg_.unOutCnt; }
  // nc itself when it lies in the section, else -1.
  int32_t SelUnOut(int32_t nc) const;
  // As the 5xx: a negative a resets; 0 or more decodes from input registers 273 and 274 (elements 15, 16).
  bool DecodeConfig(int32_t a);
  static std::string DevModification(int32_t md, int32_t cnt, bool flag);

  int32_t DevVer(std::string&) override { return 0; }
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // True also when the meter's change journal is full (nothing written, the box shown).
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // False for a row whose modification ends with "*"; otherwise vStdSet.
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  // The standard values of the row's channel, each written only when the meter's differs, then today's date.
  // False at a failed exchange, for a channel outside the series, and for a cross-section that is 0 or not finite.
  bool WriteStd(OvSensor& snr) override;
  // The menu bar is disabled while the window is shown.
  void ViewDev(OvSensor& snr) override;

  bool ReadForView(OvSensor* snr);
  bool WriteFromView(OvSensor* snr, int32_t flagw);

 private:
  mc::ConfigState cfg_;
};

namespace mc {
// The pulse constant of a maximum frequency over a volume flow (per cubic metre): at most 999999, then cut down
// to hundreds above 10000, to tens above 1000, to units above 10, otherwise to tenths.
double StandardPulseConstant(double freq, double v);
}  // namespace mc
