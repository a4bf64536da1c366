// The simulated rig as the program meets it: stx-simrig started as its own process, its two pseudo-terminals given
// to the program's counter and device lines, and the rig's instruments reached through the counter unit's channel
// switch on the channels the seeded settings name (scales 5, relay module 7, analogue inputs of the unit itself).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "base/splmainm.h"
#include "base/water.h"
#include "config/settings.h"
#include "rig/channel_switch.h"
#include "rig/ctrlrelmodm.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/weightc.h"
#include "runs/run_globals.h"
#include "tests/rig/counter_fixture.h"

extern char** environ;

namespace {

using countertest::kCounterCom;
using countertest::kDevCom;

// Starts stx-simrig and reads the paths it prints up to "READY"; stops it when it goes.
class SimRigProcess {
 public:
  // On any failure the constructor returns or falls through with paths empty or incomplete; it
  // reports nothing itself, and SimRig::SetUp finds out by looking for COM1 and COM2.
  SimRigProcess() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(STX_SIMRIG_PATH), nullptr};
    // After a failed spawn the content of pid_ is unspecified, so it is set back to -1, which the
    // read loop and the destructor both take as "no child".
    if (posix_spawn(&pid_, STX_SIMRIG_PATH, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end: while it stayed open, a child that died
    // before READY would give no end of file, and the loop would sit out the whole poll time.
    close(fds[1]);
    std::string text;
    char buf[256];
    // Generous: a loaded machine may take its time to start a process.
    while (pid_ > 0 && text.find("READY\n") == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      // The 20 s bound each wait for more output, not the whole start.
      if (poll(&p, 1, 20000) <= 0) break;
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    size_t at = 0;
    // Keeps the text on either side of the first '=' of each line: "COM1=/dev/pts/4" gives
    // paths["COM1"] = "/dev/pts/4", while "READY" has no '=' and is passed over.
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (const size_t eq = line.find('='); eq != std::string::npos) paths[line.substr(0, eq)] = line.substr(eq + 1);
      at = end == std::string::npos ? text.size() : end + 1;
    }
  }
  ~SimRigProcess() {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits until the child is gone, so no zombie is left and the next test starts its own rig
    // after this one has ended.
    waitpid(pid_, &status, 0);
  }
  SimRigProcess(const SimRigProcess&) = delete;
  SimRigProcess& operator=(const SimRigProcess&) = delete;

  std::map<std::string, std::string> paths;

 private:
  pid_t pid_ = -1;
};

class SimRig : public countertest::CounterTest {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_EQ(rig.paths.count("COM1"), 1u);
    ASSERT_EQ(rig.paths.count("COM2"), 1u);
    setenv(("STX_COM" + std::to_string(kCounterCom)).c_str(), rig.paths["COM1"].c_str(), 1);
    setenv(("STX_COM" + std::to_string(kDevCom)).c_str(), rig.paths["COM2"].c_str(), 1);
    CounterTest::SetUp();
    DevLine().NumPort(kDevCom);
  }
  // The rig is a member, so its process outlives this function and is still running while
  // CounterTest::TearDown works.
  void TearDown() override {
    CounterTest::TearDown();
    unsetenv(("STX_COM" + std::to_string(kCounterCom)).c_str());
    unsetenv(("STX_COM" + std::to_string(kDevCom)).c_str());
  }
  SimRigProcess rig;
};

TEST_F(SimRig, TheAnalogueInputsReadTheRigsWaterAtTheDefaultScaling) {
  SplPubV::Water() = SplPubV::WaterState{};
  SplPubV::Inputs() = SplPubV::InputsState{};
  RulM::Register();
  SplPubV::InputsState& in = SplPubV::Inputs();
  in.TempInput() = 1;
  in.PressInput() = 2;
  for (SplPubV::ScaleRec* rec : {&in.TempInScale, &in.PressInScale}) {
    // Input counts from 1 and InputRanges from 0: input 2 takes entry 1.
    rec->Zero = in.InputRanges[rec->Input - 1].Zero;
    rec->Span = in.InputRanges[rec->Input - 1].Span;
    SplMainM::CalcLineCoeff(*rec);
  }
  EXPECT_TRUE(unit->GetFRTrmr());
  EXPECT_NEAR(SplPubV::Water().WaterTemp, 20, 1e-9);
  EXPECT_NEAR(SplPubV::Water().WaterPressure, 0.13, 1e-12);
  SplPubV::SetWaterFormulas({});
  SplPubV::Inputs() = SplPubV::InputsState{};
}

TEST_F(SimRig, TheRelayModuleAnswersOnChannelSeven) {
  Cfg().RelModChannel = 7;
  CtrlRelModM::InitDefaults();
  CtrlRelModM::SetRelState(0x05);
  EXPECT_EQ(CtrlRelModM::RelCommand(2), 0);
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05) << CtrlRelModM::ErrMsg();
  EXPECT_EQ(CtrlRelModM::ErrMsg(), "");
  // The settings and relay state are shared by the whole program, so they are put back for the
  // tests that follow.
  Cfg().RelModChannel = -1;
  CtrlRelModM::InitDefaults();
  CtrlRelModM::SetRelState(0);
}

TEST_F(SimRig, ThePolledScalesAnswerOnChannelFive) {
  auto scales = std::make_shared<WeightC>();
  scales->RS232(DevLinePtr());
  scales->WghtType(1);
  scales->BdRate(4800);
  unit->ChOpen(5, ChannelSwitch::kModeRS232);
  // The mode sits above the low byte and the channel in it, hence the factor 256.
  ASSERT_EQ(OpenChannel(), ChannelSwitch::kModeRS232 * 256 + 5);
  // Starts at -1 so that a reading of 0 shows Value stored it.
  double val = -1;
  EXPECT_TRUE(scales->Value(val));
  EXPECT_DOUBLE_EQ(val, 0);
  unit->ChOpen(5, 0);
  scales.reset();
  ReleaseWeighScale();
}

}  // namespace
