#pragma once
// The single-channel meter's service window on a device line to the simulated meter of a chosen firmware variant,
// with a sleeper that records every wait (and the calibration label's caption at it) instead of sleeping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/common/clock.h"
#include "drivers/common/modbus.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/peer.h"

namespace us311 {

namespace ui = stx::ui;
using stx::Variant;

// The window with its operations open to the tests.
class Window : public ViewFALPO311 {
 public:
  using ViewFALPO311::ViewFALPO311;
  using ViewFALPO311::EnableCommands;
  using ViewFALPO311::MarkOutOfRange;
};

class View311Test : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 249;
  static constexpr uint16_t kCrcReg = 7;

  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplPubV::Inputs().UseTempInput = 0;
    Cfg() = CfgGlobals{};
    WinPos()[ViewFALPO311::kSlot] = WinPosRec{};
    Crc16List().clear();
    drv::WaitSleeper([this](uint32_t ms) {
      waits.push_back(ms);
      captions.push_back(win ? win->lblInit.Caption() : std::string());
      if (onSleep) onSleep();
    });
  }
  void TearDown() override {
    win.reset();
    drv::WaitSleeper(nullptr);
    drv::SetClock(nullptr);
    CurDev().reset();
    Crc16List().clear();
    d311.CommDev(nullptr);
    line->DevStop();
  }

  // The meter of a variant on the line, the device row bound to it; with crc a checksum-list row for it.
  void Start(int variant, bool crc = false) {
    meter = std::make_unique<stx::sim::Alpo311Sim>(variant, kCom, 1);
    // The meter's clock and the computer's as the window compares them stand still at one whole second: a loaded
    // machine may take seconds to read the window, which would read as the clock's drift.
    const auto local = static_cast<int64_t>(std::floor((drv::Now() - drv::kEpochDate) * 86400.0));
    meter->HoldLocalTime(local);
    drv::SetClock([local] { return drv::kEpochDate + static_cast<double>(local) / 86400.0; });
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    d311.CommDev(line);
    d311.RepeatCount(1);
    snr->DevVer(variant);
    snr->DevName(stx::sim::Alpo311Sim::TextOf(variant));
    snr->Link(1);
    Crc16List().clear();
    snr->CRC16LSTnr(-1);
    if (crc) {
      Crc16List().push_back({"Ультразвук", 0x1A2B, kCrcReg});
      meter->AllowInput(kCrcReg, 0x1A2B);
      snr->CRC16LSTnr(0);
    }
    CurDev() = snr;
  }
  Window& Open() {
    win = std::make_unique<Window>(d311);
    win->CreateView(*snr);
    return *win;
  }
  // An operator's entry into a row: the change event, then the value it leaves.
  static void Enter(QRNEdit& t, int16_t row, const Variant& value) {
    Variant v = value;
    std::string s = stx::CStr(v);
    bool ok = true;
    if (t.OnChange) t.OnChange(row, v, s, ok);
    // A refused entry never reaches the row, as in the editor.
    if (ok) t.Value(row, v);
  }
  static double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }
  // The requests of a function to a first register.
  std::vector<stx::sim::Bytes> Sent(uint8_t fn, uint16_t reg) const {
    std::vector<stx::sim::Bytes> r;
    for (const auto& q : meter->Requests())
      if (q.size() > 4 && q[1] == fn && (q[2] << 8 | q[3]) == reg) r.push_back(q);
    return r;
  }
  // The float a function-16 request carries first.
  static float FloatOf(const stx::sim::Bytes& q) {
    return std::bit_cast<float>(uint32_t{q[7]} << 24 | uint32_t{q[8]} << 16 | uint32_t{q[9]} << 8 | q[10]);
  }

  std::unique_ptr<stx::sim::Alpo311Sim> meter;
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvALPO311C d311;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
  std::unique_ptr<Window> win;
  std::vector<uint32_t> waits;
  std::vector<std::string> captions;
  std::function<void()> onSleep;
};

}  // namespace us311
