#pragma once
// The driver of the LIM ultrasonic meter (device type code 16): a ModBus meter of up to ten measuring channels, each
// a device row, chosen by the channel selector (holding register 127) before every operation. Registers are
// addressed by their plain numbers; the image keeps the service window's values by slot (WInt n, WSng n, ...).
// Members: ovlimc.cpp (the driver's operations and block memory), ovlimc_view.cpp (ReadForView, WriteFromView).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/common/hooks.h"
#include "drivers/common/image_driver.h"
#include "link/device/devicedriver.h"

class OvSensor;

class OvLIMC : public drv::ImageDriver {
 public:
  static constexpr int32_t kTypeCode = 16;
  static constexpr drv::ImageSizes kImage{.WInt = 94, .WLng = 48, .WSng = 67, .RInt = 34, .RLng = 10, .RSng = 91};
  // Registers of the driver's own operations.
  static constexpr int32_t kRegSerial = 14;
  static constexpr int32_t kRegChannel = 127;
  static constexpr int32_t kRegVariant = 139;
  static constexpr int32_t kRegPhase0 = 140;  // + 6 x variant
  static constexpr int32_t kRegScheme = 162;
  static constexpr int32_t kRegWall = 169;
  static constexpr int32_t kRegOuter = 177;
  static constexpr int32_t kRegInner = 181;
  static constexpr int32_t kRegDelay = 203;
  static constexpr int32_t kRegCounter = 2998;
  static constexpr int32_t kRegConst = 3102;

  OvLIMC();
  ~OvLIMC() override;


  // ---- the contract ----
  int32_t DevVer(std::string& dname) override;
  // 500 ms total, 60 ms between characters.
  std::optional<bool> InterDelay(OvSensor& snr) override;
  // Registers 14-15: 1 with the number and its text, -1.
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // Channels 1 to 10 (lv 1023), forward only, pulse weight readable, cm "ЛИМ".
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  // The row's channel; with FlagAll the pulse weight (and with FlagDmr the inner diameter); then P (203), the
  // frequency variant and K (the phase velocity of that variant). False at the first failed exchange; K, P and the
  // calculation mode are taken only when all three were read.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // The row's channel, the geometry when the diameter changed, the pulse weight, then K into the phase velocity of
  // the variant read; the K write's result. P is never written.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  bool WriteStd(OvSensor& snr) override;
  // The service window for the row's channel, with the main window's menu bar disabled; afterwards the row is read
  // again. Nothing opens when the channel cannot be selected.
  void ViewDev(OvSensor& snr) override;
  int32_t WrtSts() override;
  // The row write sends the pulse weight as pulses per m3.
  double PulseWeightScale() const override { return 1000; }
  using drv::ImageDriver::ReadRInt;
  std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) override;


  // ---- block memory ----
  // Reads B.size() bytes from word address regStart: the reply's length, the exchange's status (0, -1, -2), or -1
  // after the box "Неправильный ответ при запросе на чтение блока памяти." for a reply of the wrong form.
  int32_t ReadBlkMem(int32_t regStart, std::span<uint8_t> B);
  // Writes the bytes of B at word address regStart and advances the write counter (2998-2999) after a successful
  // write: the block write's status, or 0 when the counter could not be read (nothing written).
  int32_t WriteBlkMem(int32_t regStart, std::span<const uint8_t> B);

  // ---- the service window's bulk operations ----
  // The 28 groups of the window into the image; False at the first group not read (those after it not asked).
  bool ReadForView(OvSensor* snr);
  // The groups selected by the bits of flagw from the image, then the re-reads they call for; the row (if any)
  // takes the network address, serial number, pulse weight and diameter written.
  bool WriteFromView(OvSensor* snr, int32_t flagw);
  // The local time as a date (days since 30.12.1899) for the device clock; the computer's clock unless replaced.
  static void SetClock(std::function<double()> clock);
  // The local time as that clock gives it, for the window's shift of the device clock.
  static double ClockNow();
  // ClockNow when the meter's clock came in the last ReadForView: the window compares the clock with that instant,
  // not with the end of a read that may have taken seconds.
  double ClockReadAt() const { return clockReadAt_; }

 private:
  // Reads register 127 and writes the row's channel there when it differs; false when either fails.
  bool SelectChannel(const OvSensor& snr);

  std::unique_ptr<drv::ViewWindow> view_;
  double clockReadAt_ = 0;
};
