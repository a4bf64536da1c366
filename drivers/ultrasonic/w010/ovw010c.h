#pragma once
// The driver of the older single-channel ultrasonic meter W010 (device type code 5). It only reads the meter: its
// identification (function 17) and singles of holding registers (function 3); it never writes (the meter reports as
// write-protected) and has no time-outs of its own, so binding keeps the line's. Instead of a service window it
// shows a read-only passport of the meter's geometry and calibration values in the extra-parameter window.
// Members: ovw010c.cpp (the driver's operations), ovw010c_passport.cpp (the passport list and its window).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/common/modbus.h"
#include "link/device/devicedriver.h"

class EditPrmF;
namespace RowPad {
class EditCtl;
}

class OvW010C : public DeviceDriver {
 public:
  static constexpr int32_t kTypeCode = 5;
  static constexpr int32_t kPassportSlot = 21;
  OvW010C();
  ~OvW010C() override;

  drv::Link LinkNow() const;

  int32_t DevVer(std::string& dname) override;
  // The identification read now followed by the serial number of the row served must be dis: 0; another text 1;
  // -1 when the identification cannot be read or the row has no serial number.
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;
  // No exchange: the serial number of the selected row (0 and "" without one); the length of its text.
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // The meter keeps no serial number the program can read: the row's is the operator's.
  bool SerialFromRow() const override { return true; }
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // With FlagAll the pulse weight (and with FlagDmr the diameter), then K and P of the calculation mode the sensor
  // type gives (and K3 in mode 2). False at the first failed read; K and P are taken only when all were read.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  bool WriteStd(OvSensor& snr) override;
  // Opens (or refills) the passport window, modeless: it stays after the operation has closed the line.
  void ViewDev(OvSensor& snr) override;
  // Write-protected, always.
  int32_t WrtSts() override;
  // The model has no row write.
  double PulseWeightScale() const override { return 0; }
  bool WritesDiameter() const override { return false; }

  // ---- the passport ----
  // Fills the passport list into ed (held for its commands), after reading the passport.
  void MakeEditPrm(RowPad::EditCtl* ed);
  // The passport window while it is open.
  EditPrmF* PassportWindow() const { return passportWin_.get(); }
  // The calculation mode of the last coefficient read (1, or 2 for the U-bend sensor).
  int32_t CalcMode() const { return calcMode_; }

  // The identification text (function 17) into text; its length, or -1.
  int32_t ReadIdent(std::string& text);
  // Reads count singles from register reg on into out; the number read, or -1.
  int32_t ReadSingles(int32_t reg, int32_t count, std::vector<float>& out);

 private:
  std::optional<float> ReadSingle(int32_t reg);
  std::optional<double> ReadPulseWeight();
  std::optional<float> ReadDiameter();
  struct Coeffs {
    int32_t mode = 1;
    float k = 0, p = 0, k3 = 0;
  };
  std::optional<Coeffs> ReadCoeffs();
  bool ReadPassport();
  // "Читать" of the passport: the read inside the row's channel and line, which were closed when the passport
  // opened; a failure is told and leaves the passport as it was.
  void RereadPassport();
  void ShowPassport();
  void OnCommand(int16_t index);
  void ClosePassport();

  int32_t calcMode_ = 1;
  bool fb110_ = false;
  // The passport: the identification text, the serial number, the measuring-section text and the registers read.
  std::string passIdent_;
  int32_t passSerial_ = 0;
  std::string passSection_;
  std::map<int32_t, float> passRegs_;
  int32_t passSensor_ = 0;
  int32_t passShift_ = 0;
  float passAxial_ = 0;
  std::map<std::string, int16_t> rows_;
  std::weak_ptr<OvSensor> passRow_;  // the row the passport shows
  std::unique_ptr<EditPrmF> passportWin_;
  RowPad::EditCtl* mEdPrm = nullptr;
};
