// The indicator on the simulated counter unit with both clocks driven: the board made with the run manager and shown
// with the reference's name and the flow unit, the flow of each tick smoothed by the moving average, the main menu
// bar hidden while the board shows, the board's keys, double click and close that end it, and a unit that does not
// start.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/lists.h"
#include "base/splpubv.h"
#include "config/settings.h"
#include "runs/tablof.h"
#include "tests/runs/runs_fixture.h"

namespace {

using runstest::RunTest;
namespace ui = stx::ui;
namespace input = stx::ui::input;

constexpr int kMarkerTicks = 1000;

class Indicator : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure()) return;
    sim.SetMarkerTicks(kMarkerTicks);
    SetRows({{1, "Эталон", 1, 0, 0, 1, 100}, {2, "Прибор", 2, 0, 1, 0, 100}});
    sim.SetPulseRate(1, 200);
    sim.SetPulseRate(2, 202);
  }
  void TearDown() override {
    SplPubV::Lists().IndicatorFilter = 3;
    RunTest::TearDown();
  }
  bool Armed() { return Mng().mTimer && Mng().mTimer->Enabled(); }
  TabloF& Board() { return *Mng().Board(); }
  // The indicator started from its command; its start byte counts as the first marker, whose tick is taken.
  void Start() {
    OpenRunManager();
    ASSERT_NE(Mng().Board(), nullptr) << "the board is made with the window";
    EXPECT_FALSE(Board().IsLoaded());
    Command(SplMngF::kIndicator);
    ASSERT_EQ(Mng().CurCmdType(), SplMngF::kIndicator);
    ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
    ui->RunFor(SplMngF::kTickMs);
  }
  // One marker of the unit and the tick after it.
  void Marker() {
    sim.AdvanceTicks(kMarkerTicks);
    ASSERT_TRUE(PumpUntil([&] { return Armed(); }));
    ui->RunFor(SplMngF::kTickMs);
  }
  // The last step of the menu bar's visibility.
  std::string LastBar() {
    for (auto it = shellLog.rbegin(); it != shellLog.rend(); ++it)
      if (*it == "bar hidden" || *it == "bar shown") return *it;
    return {};
  }
  // The text last printed on the board.
  std::string Shown() {
    const auto& ops = Board().DrawOps();
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
      if (it->kind == ui::DrawOp::kText) return it->text;
    return {};
  }
  // The indicator has ended: mode 0, the board gone, the menu bar back, the unit closed.
  void ExpectEnded() {
    SplMngF& m = Mng();
    EXPECT_EQ(m.CurCmdType(), SplMngF::kSetup);
    EXPECT_FALSE(Board().IsLoaded());
    ASSERT_FALSE(shellLog.empty());
    EXPECT_EQ(std::count(shellLog.begin(), shellLog.end(), "bar hidden"),
              std::count(shellLog.begin(), shellLog.end(), "bar shown"));
    EXPECT_EQ(m.Counter()->Status(), 0);
    EXPECT_EQ(m.SplCommand[SplMngF::kSetup].BackStyle(), 1);
    EXPECT_EQ(m.SplCommand[SplMngF::kIndicator].BackStyle(), 0);
  }
};

TEST_F(Indicator, TheBoardShowsTheFirstRowsFlowAveragedOverTheFilter) {
  SplPubV::Lists().IndicatorFilter = 3;
  Start();
  SplMngF& m = Mng();
  EXPECT_TRUE(Board().Visible());
  EXPECT_EQ(Board().UnitCaption(), "Эталон:  л/мин ");
  EXPECT_EQ(LastBar(), "bar hidden");
  EXPECT_EQ(m.Counter()->TimeLng(), ImpCntC::MaxTimeLng()) << "the unit's longest time";
  std::deque<double> last{m.Flows()[1]};
  EXPECT_EQ(Shown(), SplPubV::FormatSignif(last.back(), 3)) << "the first value as it is";
  // The flow steps up each second; what shows is the mean of the last three.
  for (double rate : {400, 800, 800, 200}) {
    SCOPED_TRACE(rate);
    sim.SetPulseRate(1, rate);
    Marker();
    last.push_back(m.Flows()[1]);
    if (last.size() > 3) last.pop_front();
    EXPECT_NEAR(last.back(), rate * 0.3, 1) << "the counts of the last second";
    double mean = 0;
    for (double f : last) mean += f / double(last.size());
    EXPECT_EQ(Shown(), SplPubV::FormatSignif(mean, 3));
  }
}

// Each way the operator ends it from the board gives mode 0 with the board gone and the menu bar back.
TEST_F(Indicator, EnterEscDoubleClickAndCloseOnTheBoardEndIt) {
  struct Case {
    const char* name;
    std::function<void(TabloF&)> act;
  };
  const Case cases[] = {
      {"Enter", [](TabloF& b) { input::Key(b, ui::vbKeyReturn); }},
      {"Esc", [](TabloF& b) { input::Key(b, ui::vbKeyEscape); }},
      {"double click", [](TabloF& b) { input::DblClick(b); }},
      {"close", [](TabloF& b) { EXPECT_TRUE(input::Close(b)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Marker();
    ASSERT_TRUE(Board().IsLoaded());
    c.act(Board());
    ExpectEnded();
    // The next indicator shows the same board again.
    Command(SplMngF::kIndicator);
    EXPECT_TRUE(Board().IsLoaded());
    EXPECT_EQ(LastBar(), "bar hidden");
    Command(SplMngF::kSetup);
    ExpectEnded();
    ASSERT_TRUE(Mng().Unload());
    AppWindows::Drop(AppWindows::SpillMng());
  }
}

TEST_F(Indicator, AnotherCommandOrTheUnitsOwnEndTakeTheBoardAway) {
  Start();
  SplMngF& m = Mng();
  Marker();
  Command(SplMngF::kMonitor);
  EXPECT_EQ(m.CurCmdType(), SplMngF::kMonitor);
  EXPECT_FALSE(Board().IsLoaded());
  EXPECT_EQ(LastBar(), "bar shown");

  // The unit ends the indicator by itself once its 16200 s have run out (no markers meanwhile, so that the hours
  // pass in one step).
  sim.SetMarkerTicks(int64_t{1} << 40);
  Command(SplMngF::kIndicator);
  ASSERT_TRUE(Board().IsLoaded());
  ASSERT_TRUE(PumpUntil([&] { return sim.Running(); }));
  EXPECT_NEAR(double(sim.MeasuringTicks()) * sim.TickSec(), ImpCntC::MaxTimeLng(), 1);
  sim.AdvanceTicks(sim.MeasuringTicks() + 10);
  ASSERT_TRUE(PumpUntil([&] { return m.CurCmdType() == SplMngF::kSetup; }));
  ExpectEnded();

  // Closing the run manager during the indicator unloads the board and gives the bar back.
  Command(SplMngF::kIndicator);
  ASSERT_TRUE(Board().IsLoaded());
  ASSERT_TRUE(PumpUntil([&] { return sim.Running(); }));
  ASSERT_TRUE(m.Unload());
  EXPECT_EQ(m.Board(), nullptr) << "released with the window";
  EXPECT_EQ(LastBar(), "bar shown");
}

TEST_F(Indicator, ACounterAlarmTakesTheBoardAwayWithTheMode) {
  Start();
  SplMngF& m = Mng();
  Marker();
  // A tank alarm ends the cycle as failed: the mode falls back to 0 without the indicator's own end.
  ui->ExpectMsgBox(ui::Containing("Ошибка счетчика импульсов\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("Сбой оборудования"));
  sim.SendAlarm(stx::sim::CounterUnitSim::kTankOverflow);
  ASSERT_TRUE(PumpUntil([&] { return m.CurCmdType() == SplMngF::kSetup; }));
  ExpectEnded();
}

TEST_F(Indicator, AUnitThatDoesNotStartUnloadsTheBoard) {
  OpenRunManager();
  SplMngF& m = Mng();
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Exactly("Счетчик не отвечает"), ui::vbOK).WithTitle(ui::Exactly("Старт счетчика"));
  Command(SplMngF::kIndicator);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(std::vector<std::string>(shellLog.end() - 2, shellLog.end()),
            (std::vector<std::string>{"bar hidden", "bar shown"}));
  ExpectEnded();
  EXPECT_EQ(m.SplParam.BackColor(), SplMngF::kPanelOn);
}

}  // namespace
