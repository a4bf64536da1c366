#pragma once
// The program started headless (login, ambient conditions) with the run manager registered as the program
// registers it, the counter line on the simulated counter unit, and the device rows a test describes. The window
// clock is driven, and so is the simulated unit's: a run of minutes passes at once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/appwindows.h"
#include "base/water.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/registration.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "runs/inpdatf.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "sim/counter/counter_unit.h"
#include "tests/app/core/app_fixture.h"
#include "tests/rig/held_unit_clock.h"

namespace runstest {

namespace ui = stx::ui;
namespace input = stx::ui::input;

// One device row as a test describes it.
// The model of a row under test that the test gives none.
inline constexpr const char* kTestModel = "ТЕСТ";

struct RowSpec {
  int row = 0;
  std::string name;
  int entry = 0;   // counter channel
  int signal = 0;  // 0 pulses, 1 current, 2 scales, 3 by hand, 4 pulses / density, 5 current / density
  int grNum = 0;
  int tmlNum = 0;
  double impulse = 0;  // pulses per litre (" имп/л ")
  std::string devName = {};
};

class RunTest : public apptest::ProgramStateTest<ui::HeadlessBackend::Clock::Driven> {
 protected:
  static constexpr int kCounterCom = 233;
  static constexpr int kDevCom = 234;

  void SetUp() override {
    ProgramStateTest::SetUp();
    if (HasFatalFailure()) return;
    ResetCounterLine();
    ResetDevLine();
    ResetCounterUnit();
    OpenChannel() = -1;
    sim.SetDriven();
    AppWindows::SetRunManagerFactory([] { return std::make_shared<SplMngF>(); });
    InpDatF::Register([]() -> std::shared_ptr<ui::Form>& { return AppWindows::InpDat(); });
    SplMngF::SetShell({.MainEnabled = [this](bool on) { shellLog.push_back(on ? "enabled" : "disabled"); },
                       .MainColor = [this](int32_t c) { shellLog.push_back("color " + std::to_string(c)); },
                       .MainBarEnabled = [this](bool on) { shellLog.push_back(on ? "bar on" : "bar off"); },
                       .MainBarVisible = [this](bool on) { shellLog.push_back(on ? "bar shown" : "bar hidden"); },
                       .WaterEditing = {},
                       .WaterUpdate = {}});
    WriteSettings({"WINSTATE=0"});
    ASSERT_TRUE(Start());
    RefreshComPortNames();
    CounterLine().NumPort(static_cast<int16_t>(kCounterCom));
    DevLine().NumPort(static_cast<int16_t>(kDevCom));
    for (auto& r : DevRows())
      if (r) {
        r->GrNum(0);
        r->TmlNum(0);
      }
  }
  void TearDown() override {
    SplMngF::SetShell({});
    InpDatF::Register(nullptr);
    ProgramStateTest::TearDown();
  }

  void SetRows(const std::vector<RowSpec>& specs) {
    for (const RowSpec& s : specs) {
      ASSERT_LT(s.row, static_cast<int>(DevRows().size()));
      OvSensor& r = *DevRows()[static_cast<size_t>(s.row)];
      r.EntryName(s.name);
      r.EntryNum(s.entry);
      r.SignalMode(s.signal);
      r.GrNum(s.grNum);
      r.TmlNum(s.tmlNum);
      r.ImpulseWOutVal(static_cast<float>(s.impulse));
      // A row under test names its meter, as a connected one does: a run records no row that names none.
    r.DevName(s.devName.empty() && s.grNum > 0 && s.tmlNum == 0 ? kTestModel : s.devName);
      if (auto& t = DevTablePtr()) t->UpdateRow(s.row);
    }
  }
  OvSensor& Row(int i) { return *DevRows()[static_cast<size_t>(i)]; }

  // The flow-run entry of the main menu.
  void OpenRunManager() {
    ASSERT_TRUE(input::Click(Main().lblMenu[2]));
    ASSERT_NE(AppWindows::SpillMng(), nullptr) << "the run manager did not open";
  }
  SplMngF& Mng() { return *dynamic_cast<SplMngF*>(AppWindows::SpillMng().get()); }

  // The operator types text into panel row `row` and presses Enter.
  void Type(int16_t row, const std::string& text) {
    OvEditPr::EditPrm& p = Mng().SplParam;
    ASSERT_TRUE(input::Click(p.lblValue[row]));
    p.EditVal.SelStart(0);
    p.EditVal.SelLength(static_cast<int>(ui::CharCount(p.EditVal.Text())));
    input::TypeOn(p.EditVal, text);
    input::KeyOn(p.EditVal, ui::vbKeyReturn);
  }
  // The operator chooses entry `entry` of the list in panel row `row`.
  void Choose(int16_t row, int entry) {
    OvEditPr::EditPrm& p = Mng().SplParam;
    ASSERT_TRUE(input::Click(p.lblValue[row]));
    ASSERT_EQ(p.Editor(), &p.ListVal);
    p.ListVal.ListIndex(entry);
    input::KeyOn(p.ListVal, ui::vbKeyReturn);
  }
  // A command label of the run manager.
  void Command(int index) { ASSERT_TRUE(input::Click(Mng().SplCommand[index])); }

  // Lets the event loop take what the unit has sent: pred is polled with the window clock standing still.
  bool PumpUntil(const std::function<bool()>& pred, int realMs = 5000) { return stx::uitest::PumpUntil(pred, realMs); }

  stx::sim::CounterUnitSim sim{kCounterCom, kDevCom};
  // A starved simulated unit misses neither the acknowledgement windows nor the device line's time-outs.
  rigtest::HeldRig held{sim};
  std::vector<std::string> shellLog;
};

// A pump converter that only keeps its link state as the run manager sets it, and the states it was given.
class LinkDrive : public SplPubV::DriveObject {
 public:
  using SplPubV::DriveObject::COMportSts;
  void DrvIndex(int32_t) override {}
  void DrvName(const std::string&) override {}
  void DetachTable() override {}
  int32_t SetConnection() override { return 0; }
  void ObjStr(std::string_view, std::string_view) override {}
  int32_t COMportSts() const override { return link; }
  void COMportSts(int32_t s) override {
    link = s;
    links.push_back(s);
  }
  int32_t link = 0;
  std::vector<int32_t> links;
};

}  // namespace runstest
