#pragma once
// The driver of the first-generation electromagnetic meter (device type code 3, stored for 3 and 8). It addresses
// the registers by bank and index: the primitives add the bank's base address themselves, and every member of the
// register map is public, as the meter's service window drives the device through them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "drivers/electromagnetic/common/em_common.h"

class OvSensor;

class OvGT10C : public em::EmDriver, public em::RegisterImage {
 public:
  static constexpr int32_t kTypeCode = 3;
  OvGT10C();
  ~OvGT10C() override;

  // The register image's banks (em::RegisterImage) by this model's map.
  static constexpr em::ImageSizes kImage{.WByte = 20, .WChr = 10, .WInt = 0, .WLng = 2, .WSng = 11,
                                         .RChr = 2, .RLng = 2, .RSng = 8};
  // A holding Chr register kept in tenths: get divides by 10; let rounds v x 10 half up and stores it only when it
  // lies in 0..255, which is all the register holds.
  double HystE(int32_t numreg) const { return MRegWChr(numreg) / 10.0; }
  void HystE(int32_t numreg, double v);
  // K forward, P forward, K reverse, P reverse as last read or written (index 1..4; 0 outside).
  float KPSet(int32_t i) const { return i >= 1 && i <= 4 ? mKPSet[static_cast<size_t>(i - 1)] : 0.0f; }

  // ---- the contract ----
  // No variants: 0.
  int32_t DevVer(std::string& dname) override;
  // Direction from the status byte, with FlagAll the pulse weight (and with FlagDmr the diameter), then K and P
  // of the row's direction. False at the first failed read; what was set before it stays.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // Writes (pulse weight and diameter,) K and P of the row's direction. A write without a positive answer fails
  // it; when the coefficients are not written, the kept set and the row's coefficient text stay as they were.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // vStdSet for a row whose modification code ends with "*", else False.
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  // The standard settings; stops at the first exchange without a positive answer (the registers written before
  // keep their new values) and answers False.
  bool WriteStd(OvSensor& snr) override;
  // Makes the meter store its reference values (coil 0); True only when the meter answered.
  bool PutRef();

  // ---- primitives, index style: regStart is an index into the bank; run starts at the image element (or local)
  //      that takes or gives the first value. Reads answer the values stored or -1 (a negative regStart sends
  //      nothing); writes answer the exchange's result ----
  int32_t ReadWChr(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int32_t ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int32_t ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int32_t ReadWSng(int32_t regStart, int32_t regCount, std::span<float> run);
  int32_t ReadRChr(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int32_t ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int32_t ReadRSng(int32_t regStart, int32_t regCount, std::span<float> run);
  int32_t WriteWChr(int32_t regStart, int32_t regCount, std::span<const int16_t> run);
  int32_t WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> run);
  int32_t WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> run);
  int32_t WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> run);
  // Coils from regStart (one byte) into bits[regStart + k]; the reply's byte count, or -1.
  int32_t ReadWByte(int32_t regStart, int32_t regCount, std::span<uint8_t> bits);
  int32_t WriteWByte(int32_t ACell, int32_t val);
  // The settings block, holding 0..7, and the fixed runs of the service window.
  int32_t Get_RegWChr();
  int32_t Get_RegRChr();
  int32_t Get_RegRSng();
  int32_t gtPutChr();

 protected:
  drv::RegImage<int32_t>& LngImage() override { return WLng; }

 private:
  // The coefficient text stored with the row: the four kept values.
  std::string KPText() const;
  int32_t WriteDmr(int16_t dmr);

  std::array<float, 4> mKPSet{};
};
