#pragma once
// The driver of the series-5xx multi-channel meter (device type codes 7 and 9, stored as 9): one to four measuring
// channels grouped into 2-, 3- and 4-beam sections, nine universal outputs on the base board and two extension
// slots. The configuration the meter reports decides which channels form the section of the current row and which
// universal outputs serve them.
#include <cstdint>
#include <optional>
#include <string>

#include "drivers/multichannel/common/mc_config.h"
#include "drivers/multichannel/common/mc_driver.h"

class OvSensor;

class OvDK5xxC : public mc::McDriver {
 public:
  static constexpr int32_t kTypeCode = 9;
  // The window slot of the passport.
  static constexpr int32_t kPassportSlot = 28;
  static const mc::Series kSeries;
  OvDK5xxC();
  ~OvDK5xxC() override;

  // ---- configuration (the meter served last) ----
  int32_t ChBeg() const { return cfg_.chBeg; }
  int32_t ChEnd() const { return cfg_.chEnd; }
  int32_t UnOutBeg() const { return cfg_.unOutBeg; }
  int32_t UnOutCnt() const { return cfg_.unOutCnt; }
  int32_t UnOutMode() const { return cfg_.unOutMode; }
  // The universal output serving channel nc (from 0), or -1 (outside the section, or no decoded configuration).
  int32_t SelUnOut(int32_t nc) const;
  // A negative a resets the decoded configuration; 0 or more decodes it from the image (channel count, code, slots)
  // for the current row's channel. An undecodable configuration shows its box and resets; a current row whose
  // channel the meter cannot have resets without a box. True when decoded.
  bool DecodeConfig(int32_t a);
  // The model name of configuration code md with cnt channels for firmware ver (76.02.00.42 as 76020042), with the
  // description when flag is set; empty for an unknown code.
  static std::string DevModification(int32_t md, int32_t cnt, int64_t ver, bool flag);
  // Reads the settings of cnt universal outputs from begN into the image; false at the first failed read.
  bool ReadUnOut(int32_t begN, int32_t cnt);

  // ---- the contract ----
  int32_t DevVer(std::string& dname) override;
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // The series has no standard values: the step never applies and the write is done at once.
  bool StandartSet(OvSensor&, bool) override { return false; }
  bool WriteStd(OvSensor&) override { return true; }
  void ViewDev(OvSensor& snr) override;

  // ---- the service window ----
  // Reads everything the window shows into the image; snr may be null (no model limit). False at the first
  // failed read or an undecodable configuration.
  bool ReadForView(OvSensor* snr);
  // Sends the groups selected by flagw from the image, takes the written values over into snr (may be null).
  bool WriteFromView(OvSensor* snr, int32_t flagw);

 private:
  mc::ConfigState cfg_;
};
