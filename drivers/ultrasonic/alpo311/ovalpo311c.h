#pragma once
// The driver of the single-channel ultrasonic meter (device type code 13), whose firmware comes in six variants with
// an early and a late register layout. The variant is told from the identification text and kept by the device
// row; one driver object serves rows of every variant, each member taking the variant from the row it is given (the
// members without a row from the current row).
// Members: ovalpo311c.cpp (identity, the row's reads and writes, standard settings), ovalpo311c_view.cpp (the
// service window's reads and writes, the bit primitives), ovalpo311c_range.cpp (the range table).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "drivers/ultrasonic/common/us_driver.h"
#include "drivers/ultrasonic/common/us_range.h"

class OvSensor;
class QRNEdit;

class OvALPO311C : public us::UsDriver {
 public:
  static constexpr int32_t kTypeCode = 13;
  // Told where the range window's write finds the transition typed: the meter reports it and takes no write of it.
  static constexpr const char* kTransitionNotWrittenText =
      "Переходная скорость и переходный расход в прибор не записываются: прибор определяет их сам.";
  OvALPO311C();
  ~OvALPO311C() override;

  // ---- the contract ----
  int32_t DevVer(std::string& dname) override;
  // The current row's power supply type (input 104, variants above 0) into its Feature; lv 1, rv and rw True,
  // ur 0, cm the model text of the current row's variant.
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // Writes the serial number; the write's result.
  int32_t PutDevNum(int32_t sn);
  // Direction, (with FlagAll the pulse weight, with FlagDmr the diameter,) clock offset, coefficients, dT0 and the
  // additional delay into the row; False at the first failed read, what was set before it kept.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // (Pulse weight, diameter,) K and P: two values while the row uses ranges, all four while it does not. The
  // result tells whether the coefficients were written.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  // The family's standard settings, each read and written only when it differs; False at the first failure.
  bool WriteStd(OvSensor& snr) override;
  // -1 no answer, 0 writable (operating mode above 0), 1 write-protected.
  int32_t WrtSts() override;

  // ---- public primitives by the address rule ----
  using us::UsDriver::ReadRInt;
  // Coils (function 1) and discrete inputs (function 2): regCount bits from regStart into bits[regStart + i], only
  // the bits the reply carries and only within bits; the reply's byte count, or -1.
  int32_t ReadWByte(int32_t regStart, int32_t regCount, std::span<uint8_t> bits);
  int32_t ReadRByte(int32_t regStart, int32_t regCount, std::span<uint8_t> bits);
  // Function 5: the coil on (val non-zero) or off; the exchange's result.
  int32_t WriteWByte(int32_t ACell, int32_t val);
  // A run of the map read into (or written from) the image place its address gives it; holding or input.
  int32_t ReadAt(bool holding, int32_t address, int32_t count);
  int32_t WriteAt(int32_t address, int32_t count);

  // ---- the service window ----
  // Reads every group the window shows into the image (variant 0 and no row touched without snr); False at the
  // first request not answered.
  bool ReadForView(OvSensor* snr);
  // The computer's time (drv::Now) when the meter's clock came in the last ReadForView: the window compares the
  // clock with that instant, not with the end of a read that may have taken seconds.
  double ClockReadAt() const { return clockReadAt_; }
  // Writes the groups whose bits are set in flagw from the image in their fixed order; False at the first failure,
  // later groups not sent. An address outside 1..246 is not sent and fails its group.
  bool WriteFromView(OvSensor* snr, int32_t flagw);

  // ---- the range table (on the current row) ----
  bool MakeRangePrm(QRNEdit& ed, bool flg) override;
  bool RangePrmChange(QRNEdit& ed, int16_t& Index, stx::Variant& v, std::string& s, bool& Ok) override;
  std::optional<float> CoefficientK(QRNEdit& ed, int32_t& Index) override;
  std::optional<float> CoefficientP(QRNEdit& ed, int32_t& Index) override;
  bool ChgCoeffK(QRNEdit& ed, float& NewValue) override;
  bool ChgCoeffP(QRNEdit& ed, float& NewValue) override;
  std::optional<bool> ReadRange(QRNEdit& ed, bool flg) override;
  std::optional<bool> WriteRange(QRNEdit& ed, bool flg) override;
  bool RangeDModeUpdate(QRNEdit& ed, int32_t& rdm) override;
  // 1 when K1 = K2 and P1 = P2 in the image, else 2; with snr its UseRangeDev becomes the mode - 1.
  int16_t RangeDMode(OvSensor* snr);

  // The coefficient text of the image.
  std::string KPText() const;

 private:
  // The clock offset of the image's clock (WLng 5) into the row.
  void TakeTimeShift(OvSensor& snr) const;
  us::RangeRows rows_;
  double clockReadAt_ = 0;
};
