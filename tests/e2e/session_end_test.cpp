// The end of the session while a run counts (a termination or hang-up signal, the window system's shutdown): the
// program closes as a confirmed "Выход" does, with nobody there to answer. The pump is stopped, the settings file
// and the journal are written, and no box or countdown is left waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/splmain_app.h"
#include "base/appstate.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 253;
constexpr int kDevCom = 254;
constexpr int kRefRow = 8;
constexpr int kMeterRow = 1;  // the GT10

class SessionEnd : public RigProgram {
 protected:
  SessionEnd() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    PrepareTimedRun(kRefRow, {kMeterRow}, drive);
  }

  std::string SettingsText() { return stx::files::ReadText1251(Path("DevTab.cfg")).value_or(""); }

  void ExpectEndedAsAConfirmedExit() {
    EXPECT_TRUE(ui->VerifyScript()) << "no box was shown";
    EXPECT_EQ(MainWin(), nullptr);
    EXPECT_TRUE(ui::Forms().empty());
    EXPECT_TRUE(PumpUntil([&] { return !rig->Pump()->Running(); })) << "the pump was stopped";
    const std::string text = SettingsText();
    EXPECT_NE(text.find("DRIVEM=0,"), std::string::npos) << "the settings file was written";
    EXPECT_NE(text.find("EXECUTOR="), std::string::npos);
  }

  DriveC* drive = nullptr;
};

// A signal in the middle of a run.
TEST_F(SessionEnd, ASignalInARunStopsThePumpAndWritesTheSettingsWithNoBoxWaiting) {
  Command(SplMngF::kRun);
  ASSERT_TRUE(Counting());
  for (int s = 0; s < 5; ++s) Marker();
  ASSERT_TRUE(rig->Pump()->Running());
  std::filesystem::remove(Path("DevTab.cfg"));
  SplMainM::EndSession();
  ExpectEndedAsAConfirmedExit();
}

}  // namespace
}  // namespace e2e
