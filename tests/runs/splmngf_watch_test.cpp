// The pulse test on the simulated counter unit with both clocks driven: the channels of the run table listed once
// each, the totals and the counts of the last tick in the table, the test file's header block and its lines written
// and read back, logging switched on during a test, the unit's own end, and a test file that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/appstate.h"
#include "config/settings.h"
#include "platform/basic/datetime.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "tests/runs/runs_fixture.h"

namespace {

using runstest::RunTest;
namespace ui = stx::ui;
namespace input = stx::ui::input;

constexpr int kMarkerTicks = 1000;

class PulseTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    SplMainM::TestMode() = true;
    Cfg().MainInterval = 30;
    sim.SetMarkerTicks(kMarkerTicks);
  }
  void TearDown() override {
    SplMainM::TestMode() = false;
    RunTest::TearDown();
  }
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  // The test started from its command; the unit's start byte is the first marker, whose tick is taken.
  void Start() {
    Command(SplMngF::kTest);
    ASSERT_EQ(Mng().CurCmdType(), SplMngF::kTest);
    ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
    ui->RunFor(SplMngF::kTickMs);
  }
  // The counts a marker of the unit brings, and the tick after it.
  void Marker(const std::vector<std::pair<int, uint32_t>>& pulses = {}) {
    for (auto [ch, n] : pulses) sim.AddPulses(ch, n);
    sim.AdvanceTicks(kMarkerTicks);
    ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
    ui->RunFor(SplMngF::kTickMs);
  }
  std::vector<std::string> FileLines() {
    const std::optional<std::string> text = stx::files::ReadText1251(Cfg().TestFile);
    if (!text) return {};
    EXPECT_EQ(text->substr(text->size() - 2), "\r\n");
    std::vector<std::string> lines = stx::Split(*text, "\r\n");
    lines.pop_back();
    return lines;
  }
  void Serials(const std::vector<std::pair<int, std::string>>& rows) {
    for (const auto& [row, num] : rows) Row(row).DevNumTxt(num);
  }
};

TEST_F(PulseTest, EachChannelIsOneColumnWithItsTotalAndTheCountsOfTheLastTick) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100},
           {2, "Прибор", 2, 0, 1, 0, 50},
           {3, "Двойник", 2, 0, 1, 0, 50},  // the same channel as the row above
           {4, "Вне", 57, 0, 1, 0, 10}});   // no counter channel
  Serials({{1, "0000001"}, {2, "0000002"}, {3, "0000003"}, {4, "0000004"}});
  OpenRunManager();
  SplMngF& m = Mng();
  ASSERT_TRUE(m.SplCommand[SplMngF::kTest].Visible());
  Row(3).Volume(7);
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  Start();
  EXPECT_EQ(Cfg().CurTabView, 5);
  EXPECT_EQ(m.SplCommand[SplMngF::kTest].Caption(), " Стоп");
  EXPECT_EQ(m.SplCommand[SplMngF::kTest].BackColor(), SplMngF::kCmdCounting);
  EXPECT_DOUBLE_EQ(m.MeasTime(), 30);
  Marker({{1, 10000}, {2, 400}});
  Marker({{1, 2500}, {2, 100}});
  EXPECT_EQ(m.TestTicks(), 3);
  EXPECT_EQ(m.lblTimer.Caption(), "N=3");
  EXPECT_DOUBLE_EQ(Row(1).Volume(), 12.5);
  EXPECT_DOUBLE_EQ(Row(1).Spend(), 2.5);
  EXPECT_DOUBLE_EQ(Row(2).Volume(), 0.5);
  EXPECT_DOUBLE_EQ(Row(2).Spend(), 0.1);
  EXPECT_DOUBLE_EQ(Row(3).Volume(), 7) << "a channel already read keeps the second row's cells";

  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(stx::IsDate(lines[1])) << lines[1];
  EXPECT_EQ(lines[2], "имп/л," + Row(1).ImpulseWOutTxt() + "," + Row(2).ImpulseWOutTxt());
  EXPECT_EQ(lines[3], "Коэф. К," + Row(1).KTxt() + "," + Row(2).KTxt());
  EXPECT_EQ(lines[4], "Коэф. Р," + Row(1).PTxt() + "," + Row(2).PTxt());
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "N,№0000001,№0000002");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()),
            (std::vector<std::string>{"1,0,0", "2,10000,400", "3,2500,100"}));
}

// A row on a current input reads the channel's second bank: a pulse row and a current row on one channel are two
// columns. The unit counts current inputs in its second bank, which its own markers do not announce; the test sends
// the bytes of one marker of each bank itself.
TEST_F(PulseTest, ACurrentRowReadsTheChannelsSecondBank) {
  SetRows({{1, "Эталон", 3, 0, 0, 1, 100}, {2, "Ток", 3, 1, 1, 0, 0}});
  Serials({{1, "0000001"}, {2, "0000002"}});
  OpenRunManager();
  SplMngF& m = Mng();
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  Command(SplMngF::kTest);
  ASSERT_EQ(m.CurCmdType(), SplMngF::kTest);
  ASSERT_TRUE(PumpUntil([&] { return sim.Running(); }));
  auto packet = [](uint8_t ch, uint32_t n) {
    const uint8_t l = n & 0x7F, h = (n >> 7) & 0x7F;
    return std::vector<uint8_t>{ch, l, h, static_cast<uint8_t>(ch ^ l ^ h)};
  };
  std::vector<uint8_t> bytes{0x82};
  for (uint8_t b : packet(3, 700)) bytes.push_back(b);
  bytes.push_back(0x81);
  for (uint8_t b : packet(3, 300)) bytes.push_back(b);
  sim.SendRaw(bytes);
  ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
  ui->RunFor(SplMngF::kTickMs);
  EXPECT_DOUBLE_EQ(Row(1).Volume(), 0.3);
  EXPECT_DOUBLE_EQ(Row(2).Volume(), 0.7);
  const std::vector<std::string> lines = FileLines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[6], "N,№0000001,№0000002");
  EXPECT_EQ(lines.back(), "1,300,700");
}

TEST_F(PulseTest, LoggingSwitchedOnDuringATestWritesTheHeaderBeforeTheNextLine) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
  Serials({{1, "0000001"}, {2, "0000002"}});
  OpenRunManager();
  SplMngF& m = Mng();
  Start();
  Marker({{1, 10}});
  EXPECT_FALSE(stx::files::FileExists(Cfg().TestFile));
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  Marker({{1, 20}, {2, 5}});
  std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[6], "N,№0000001,№0000002");
  EXPECT_EQ(lines[7], "3,20,5");
  // Off again: the file is closed and nothing more is written; on once more, a new header.
  ASSERT_TRUE(input::Click(m.ImMon[1]));
  EXPECT_FALSE(m.TestFileOpen());
  Marker({{1, 1}});
  EXPECT_EQ(FileLines().size(), 8u);
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  Marker({{2, 2}});
  lines = FileLines();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[14], "N,№0000001,№0000002");
  EXPECT_EQ(lines[15], "5,0,2");
}

TEST_F(PulseTest, TheUnitEndsTheTestAfterTheMainIntervalAndTheModeStays) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
  Cfg().MainInterval = 5;
  OpenRunManager();
  SplMngF& m = Mng();
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  Start();
  EXPECT_TRUE(m.TestFileOpen());
  for (int i = 0; i < 4; ++i) Marker({{1, 100}});
  sim.AdvanceTicks(sim.MeasuringTicks());
  ASSERT_TRUE(PumpUntil([&] { return m.Counter()->Status() <= 1; }));
  ui->RunFor(SplMngF::kTickMs);
  EXPECT_EQ(m.CurCmdType(), SplMngF::kTest);
  EXPECT_EQ(m.SplCommand[SplMngF::kTest].Caption(), " Тест");
  EXPECT_EQ(m.SplCommand[SplMngF::kTest].BackColor(), SplMngF::kCmdIdle);
  EXPECT_FALSE(m.TestFileOpen());
  // The command starts a new test, with a header of its own before its first line.
  const size_t before = FileLines().size();
  Start();
  EXPECT_EQ(m.TestTicks(), 1);
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), before + 8);
  EXPECT_EQ(lines[before], "");
  EXPECT_EQ(lines.back(), "1,0,0");
}

TEST_F(PulseTest, ATestFileThatCannotBeOpenedIsReportedOnceAndTheTicksGoOn) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
  Cfg().TestFile = Path("нет такой папки/Watch.txt");
  OpenRunManager();
  SplMngF& m = Mng();
  ASSERT_TRUE(input::Click(m.ImMon[0]));
  ui->ExpectMsgBox(ui::Exactly("Не удалось открыть файл <" + Cfg().TestFile + ">."), ui::vbOK);
  Start();
  for (int i = 0; i < 3; ++i) Marker({{1, 1000}});
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(m.TestTicks(), 4);
  EXPECT_DOUBLE_EQ(Row(1).Volume(), 3);
  EXPECT_EQ(m.CurCmdType(), SplMngF::kTest);
}

TEST_F(PulseTest, WithoutACounterStartTheModeFallsBack) {
  SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
  OpenRunManager();
  SplMngF& m = Mng();
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  Command(SplMngF::kTest);
  EXPECT_EQ(m.CurCmdType(), SplMngF::kSetup);
  EXPECT_EQ(m.SplCommand[SplMngF::kTest].Caption(), " Тест");
  EXPECT_FALSE(stx::files::FileExists(Cfg().TestFile));
}

}  // namespace
