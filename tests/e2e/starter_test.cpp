// The starter settings that scripts/run.sh gives a newcomer's first run on the simulated rig
// (scripts/simrig-settings.cfg, turned into code page 1251 with CR LF line ends as run.sh does): they are what the
// program's own writer writes for them, and with them alone the built-in rig's meters connect, a flow runs and K
// and P are fitted and written, without configuring anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/cfgsavem.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 197;
constexpr int kDevCom = 198;

std::vector<std::string> StarterLines() {
  const std::optional<std::string> text =
      stx::files::ReadFileBytes(stx::files::JoinPath(STX_SOURCE_DIR, "scripts/simrig-settings.cfg"));
  if (!text) return {};
  std::vector<std::string> lines = stx::Split(*text, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

class Starter : public RigProgram {
 protected:
  Starter() : RigProgram(kCounterCom, kDevCom) {}
  void WriteStartSettings() override {
    starter = StarterLines();
    ASSERT_FALSE(starter.empty()) << "no starter settings";
    ASSERT_TRUE(stx::files::WriteFileAtomic(Path("DevTab.cfg"), stx::files::JoinLinesCrLf1251(starter)));
  }
  // The lines of the device rows of a settings file, from the one after the section's title.
  static std::vector<std::string> Rows(const std::vector<std::string>& lines) {
    auto it = std::find(lines.begin(), lines.end(), "[SNRSETTINGS]");
    return it == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, lines.end());
  }

  std::vector<std::string> starter;
};

TEST_F(Starter, TheFileIsWhatTheProgramsWriterWritesForIt) {
  ASSERT_TRUE(CfgSaveM::SaveConfig());
  const std::optional<std::string> text = stx::files::ReadText1251(Path("DevTab.cfg"));
  ASSERT_TRUE(text);
  const std::vector<std::string> saved = stx::files::SplitLines(*text);
  for (const std::string& line : starter) {
    if (line.empty() || line == "[SNRSETTINGS]") break;
    EXPECT_NE(std::find(saved.begin(), saved.end(), line), saved.end()) << line;
  }
  const std::vector<std::string> rows = Rows(starter), savedRows = Rows(saved);
  ASSERT_GE(savedRows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(savedRows[i], rows[i]) << "row " << i + 1;
}

TEST_F(Starter, ANewcomersFirstRunConnectsRunsAndFitsWithoutConfiguring) {
  EXPECT_EQ(Row(1).EntryName(), "GT10");
  EXPECT_EQ(Row(8).TmlNum(), 1) << "the reference meter";
  Cfg().MainInterval = 60;
  Cfg().RunCount = 1;
  SelectDevice(1);
  Tool(DevCmdM::kConnect);
  ASSERT_NE(Row(1).Connected(), 0);
  rig->Pump()->SetRunning(true);
  OpenPumpPanel();
  if (HasFatalFailure()) return;
  for (double hz : {20.0, 45.0}) {
    TypeFrequency(hz);
    if (HasFatalFailure()) return;
    Command(SplMngF::kRun);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    EXPECT_NEAR(Row(1).ErrCur(), InjectedErrorPercent(1, rig->Loop().Flow()), 0.05) << hz << " Hz";
    Command(SplMngF::kSetup);
  }
  Menu(3);
  SelectDevice(1);
  auto* results = dynamic_cast<SplListF*>(AppWindows::Results().get());
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(input::Click(results->lblTtl[SplListF::kWrite]));
  EXPECT_NEAR(rig->EmMeter(1)->HoldingFloat(0xC002), 1 / 1.018, 1e-3) << "K written into the GT10";
}

}  // namespace
}  // namespace e2e
