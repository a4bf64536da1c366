#pragma once
// The LIM meter's service window on a device line whose other end is the simulated LIM meter on a pseudo-terminal,
// on the headless window model. The driver's clock and the window's sleeps are the test's: the device clock is set
// against a fixed "now", and the calibration's countdowns record what the command showed instead of sleeping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/common/modbus.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/datetime.h"
#include "platform/basic/variant.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/peer.h"

namespace limview {

namespace ui = stx::ui;
using Bytes = std::vector<uint8_t>;
using stx::Variant;

// The window with its procedures reachable, and the calibration's progress texts recorded as they are shown.
class Window : public ViewFLIM {
 public:
  using ViewFLIM::AcceptTemplate;
  using ViewFLIM::ArrangeLists;
  using ViewFLIM::Calibrate;
  using ViewFLIM::EditTemplate;
  using ViewFLIM::EnableCommands;
  using ViewFLIM::ReadDevice;
  using ViewFLIM::SetDefaults;
  using ViewFLIM::ShowErrBits;
  using ViewFLIM::ShowGeometry;
  using ViewFLIM::ViewFLIM;
  using ViewFLIM::WriteDevice;
  std::vector<std::string> progress;

 protected:
  void CalProgress(const std::string& text) override {
    progress.push_back(text);
    ViewFLIM::CalProgress(text);
  }
};

// Function code and start address of each request.
inline std::vector<std::pair<int, int>> Reqs(const std::vector<Bytes>& frames) {
  std::vector<std::pair<int, int>> r;
  for (const auto& f : frames)
    if (f.size() >= 4) r.emplace_back(f[1], f[2] << 8 | f[3]);
  return r;
}

class LimViewTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 236;
  // 14.12.2026 12:00 local time.
  static double Now() { return *stx::DateSerial(2026, 12, 14) + 0.5; }
  static int32_t NowSeconds() { return static_cast<int32_t>(std::lround((Now() - 25569.0) * 86400.0)); }

  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    SplPubV::SensorModelList() = {"Д-614", "Д-619", "Д-605", "Д-614Ex", "Д-619Ex", "Д-605Ex"};
    SplPubV::Inputs().UseTempInput = 0;
    SplPubV::Water().WaterTempSet = 22;
    Cfg() = CfgGlobals{};
    Crc16List().clear();
    WinPos()[ViewFLIM::kSlot] = WinPosRec{};
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    lim.CommDev(line);
    lim.RepeatCount(1);
    OvLIMC::SetClock([] { return Now(); });
    meter.SetHoldingLong(5, NowSeconds());
    snr->Link(1);
    snr->DevName("ЛИМ-1");
    snr->Feature(0);
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    OvLIMC::SetClock(nullptr);
    lim.CommDev(nullptr);
    line->DevStop();
    DevCore() = DevCoreHooks{};
    Cfg() = CfgGlobals{};
    Crc16List().clear();
  }

  std::unique_ptr<Window> Open() {
    auto w = std::make_unique<Window>(lim);
    w->CreateView(*snr);
    return w;
  }
  // The calibration's sleeps and the command's caption at each.
  void RecordSleeps(Window& w) {
    drv::WaitSleeper([this, p = &w](uint32_t ms) {
      sleeps.push_back(ms);
      captions.push_back(p->mCmdCal >= 0 ? p->ParamGmc.CmdCaption(p->mCmdCal) : "");
    });
  }
  std::vector<std::pair<int, int>> Asked() const { return Reqs(meter.Requests()); }
  bool Sent(int fn, int address) const {
    for (const auto& r : Asked())
      if (r == std::pair{fn, address}) return true;
    return false;
  }
  // A row's value as the operator would enter it: the Change handler first, then the row.
  static void Enter(QRNEdit& t, int16_t row, Variant v) {
    std::string s = stx::CStr(v);
    bool ok = true;
    if (t.OnChange) t.OnChange(row, v, s, ok);
    if (ok) t.Value(row, v);
  }
  static double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }

  stx::sim::LimSim meter{kCom, 1};
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvLIMC lim;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
  std::vector<uint32_t> sleeps;
  std::vector<std::string> captions;
};

}  // namespace limview
