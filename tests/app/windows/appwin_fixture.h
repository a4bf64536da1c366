#pragma once
// The program state of tests/app/core (fresh temporary folder, "." as decimal separator, no printer, the start through
// the login and the ambient conditions) with the channel window, the settings dialog and the device commands
// registered as the program registers them. Two clocks: the driven one for the windows alone, the real one for
// tests on the simulated rig (pseudo-terminals).
#include "app/windows/channelf.h"
#include "app/windows/devcmdm.h"
#include "config/dialog/splprmf.h"
#include "link/counter/rs232c.h"
#include "link/rs232qrn.h"
#include "base/splmainm.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "tests/app/core/app_fixture.h"
#include "tests/rig/held_unit_clock.h"

namespace appwin {

namespace ui = stx::ui;

template <ui::HeadlessBackend::Clock kClock>
class ProgramFixture : public apptest::ProgramStateTest<kClock> {
 protected:
  void SetUp() override {
    apptest::ProgramStateTest<kClock>::SetUp();
    if (this->HasFatalFailure()) return;
    // The lines and the counter unit outlive a program run; each test starts with fresh ones.
    ResetCounterLine();
    ResetDevLine();
    ResetCounterUnit();
    OpenChannel() = -1;
    ChannelF::Register();
    SplPrmF::Register();
    DevCmdM::Register();
  }

  OvTabF& Tab() { return *this->Main().FrmDevTab(); }
};

using ProgramTest = ProgramFixture<ui::HeadlessBackend::Clock::Driven>;
using RealTimeProgramTest = ProgramFixture<ui::HeadlessBackend::Clock::RealTime>;

using Bytes = std::vector<uint8_t>;

// The counter unit's commands that open channel ch in a mode and close it.
inline Bytes Open(int ch, int mode) { return {0x60, static_cast<uint8_t>(ch), static_cast<uint8_t>(mode)}; }
inline Bytes Close(int ch) { return {0x50, static_cast<uint8_t>(ch)}; }

// The program started on the simulated counter unit (pseudo-terminals as COM<counterCom> and COM<devCom>), the
// lines set to those ports. Each test file takes its own port numbers, so that tests run in parallel do not meet.
class SimulatedRigTest : public RealTimeProgramTest {
 protected:
  SimulatedRigTest(int counterCom, int devCom) : sim{counterCom, devCom}, counterCom_(counterCom), devCom_(devCom) {}
  void SetUp() override {
    RealTimeProgramTest::SetUp();
    if (HasFatalFailure()) return;
    sim.SetDriven();
    WriteSettings({"WINSTATE=0"});
    ASSERT_TRUE(Start());
    RefreshComPortNames();
    CounterLine().NumPort(static_cast<int16_t>(counterCom_));
    DevLine().NumPort(static_cast<int16_t>(devCom_));
  }

  stx::sim::CounterUnitSim sim;
  // A starved simulated unit misses neither the acknowledgement windows nor the device line's time-outs.
  rigtest::HeldRig held{sim};

 private:
  int counterCom_;
  int devCom_;
};

}  // namespace appwin
