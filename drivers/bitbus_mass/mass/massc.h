#pragma once
// MassC: the driver of the Coriolis mass transmitter (device type code 17), a meter of an outside make spoken to
// over ModBus RTU. Besides the common operations of a device driver it keeps an image of the transmitter's
// registers (the caches) that its service window, the parameter save and restore and the temperature and density
// test read and write, and typed primitives for 16-bit integers, 32-bit integers and floats, the floats in the
// byte order the transmitter's register 520 chooses (FloatOrder).
//
// The cache slots are fixed per register, not the register addresses: MRegWInt 4 holding 11, 6 holding 13, 8
// holding 16, 26..29 holding 38..41, 48 holding 312, 51 holding 520, 52 holding 521; MRegWLng 0 holding 126;
// MRegWSng 103, 104 holding 1100, 1102; MRegRInt 0 input 0; MRegRLng 0 input 47; MRegRSng 16..19 input 246..253.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/common/register_image.h"
#include "link/device/devicedriver.h"
#include "platform/office/office.h"

namespace drv {
class ViewWindow;
}

class MassC : public DeviceDriver, public drv::RegisterImage {
 public:
  static constexpr int32_t kTypeCode = 17;
  static constexpr drv::ImageSizes kImage{.WInt = 223, .WLng = 5, .WSng = 125, .RInt = 47, .RLng = 6, .RSng = 114};
  static constexpr int32_t kStrLast = 10;

  // Cache slots the window, the restore and the test use.
  enum Slot : int32_t {
    kProcess2 = 4,
    kProcess = 6,
    kDirection = 8,
    kMassUnit = 26,
    kDensUnit = 27,
    kTempUnit = 28,
    kVolUnit = 29,
    kAddress = 48,
    kByteOrder = 51,
    kDelay = 52,
    kK = 103,
    kPulse = 104,
    kStatus = 0,
    kSerial = 0,
    kReadings = 16
  };
  // Groups of WriteFromView.
  enum Group : int32_t {
    kGrpProcess = 1,
    kGrpDirection = 2,
    kGrpUnits = 4,
    kGrpAddress = 8,
    kGrpOrder = 16,
    kGrpK = 32
  };
  // The network addresses the transmitter takes: 0 is the broadcast, and the line's address byte ends at 246.
  static constexpr int32_t kAddrMin = 1, kAddrMax = 246;

  MassC();
  ~MassC() override;

  int16_t FloatOrder() const { return mFloatOrder; }
  void FloatOrder(int16_t v) { mFloatOrder = v; }
  // The text cache: no operation fills it; "" outside 0..10.
  std::string MRegWStr(int32_t i) const;
  void MRegWStr(int32_t i, std::string v);

  // ---- the contract ----
  int32_t DevVer(std::string& dname) override;
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // Writes 20 into the answer delay (521); lv 1, rv and rw True, ur -1, cm empty whatever it gave. True when the
  // write was answered.
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // Sensor serial, model text (diameter, default maximum flow), byte order, recorded process (modification text,
  // signal mode), the flow unit and K into the row's pulse weight. False at the first read that fails; what was
  // set before stays.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // K from the row's pulse weight by the unit of the recorded process; a combination without a factor shows its
  // box, writes nothing and answers True.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // The mass meter's row write sends its K alone.
  bool WritesDiameter() const override { return false; }
  bool StandartSet(OvSensor& snr, bool vStdSet) override;  // False: no standard settings for this model
  bool WriteStd(OvSensor& snr) override;                   // True, nothing sent
  void ViewDev(OvSensor& snr) override;
  // kWrittenInView without an exchange: the tables' writes stop and send the operator to the service window, where
  // this model's conversion constant is written.
  int32_t WrtSts() override;
  std::optional<bool> InterDelay(OvSensor& snr) override;
  std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) override;

  // ---- typed primitives: run is the first of regCount values (a cache run or the caller's); a run shorter than
  //      regCount sends nothing. Reads answer the values stored or -1 (nothing stored); writes the exchange's
  //      result (above 0 answered, 0 none, -1 failure, -2 exception) ----
  int16_t ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int16_t ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int16_t ReadRSng(int32_t regStart, int32_t regCount, std::span<float> run);
  int16_t ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int16_t ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int16_t ReadWSng(int32_t regStart, int32_t regCount, std::span<float> run);
  int16_t WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> run);
  int16_t WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> run);
  int16_t WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> run);

  // ---- the service window's register set ----
  // Status, process registers, direction, units, address, byte order and delay, serial; then (all read) the
  // readings and K with the pulse weight. FloatOrder follows slot 51 whatever happened. True when all ten read.
  bool ReadForView(OvSensor* snr);
  // The groups of flagw from the staged slots, in the order process, direction, units, address, byte order, K.
  // A group that fails stops the groups after it but the address, which is still written (it takes the current
  // row and Node along when answered); the result is then False whatever the address gave.
  bool WriteFromView(OvSensor* snr, int32_t flagw);
  // Writes a saved parameter set (rows of key, value, title; see the restore) where it differs from the caches:
  // 0 all in, 1 all but the address (declined), 2 all with the address, -1 a write or the read-back of register
  // 13 failed, -2 the table's structure (a key, a value that is no number or does not fit its register, an
  // address outside 1..246).
  int32_t PrmRestory(OvSensor* snr, const stx::office::Block& v);

 private:
  template <typename T>
  int16_t Read(uint8_t fn, int32_t regStart, int32_t regCount, std::span<T> run);

  int16_t mFloatOrder = 0;
  std::array<std::string, kStrLast + 1> mWStr;
  std::unique_ptr<drv::ViewWindow> mView;
};
