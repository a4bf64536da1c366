// The current-input calibration window against the simulated counter unit on a driven clock: which inputs it
// offers, measurements that give a point or none (the end of the cycle, "Стоп" against the auxiliary interval,
// the reference question, a failed end, an error of the unit), the fit and what it writes, the commands' boxes,
// and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/water.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "rig/windows/calibrf.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "tests/rig/counter_fixture.h"
#include "tests/rig/held_unit_clock.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using countertest::Clock;
using countertest::MsSince;
using stx::sim::CounterUnitSim;

constexpr double kOffset = 1600, kScale = 10560;
const std::string kNoData = "Нет калибровочных данных!";
const std::string kClearQuestion = "Все полученные данные будут уничтожены!\r\n              Продолжить?";
const std::string kCloseRefused = "Перед закрытием диалога собранные данные\r\nнужно обработать или очистить!";
const std::string kRestored = "Восстановлены исходные значения токовых коэффициентов!";

// The reference the operator enters for one measurement: voltage (mV) and resistance (ohm); accept False cancels.
struct Reference {
  double bu = 0, br = 0;
  bool accept = true;
};

class CalibrTest : public countertest::CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    sim.SetDriven();
    Cfg().AuxInterval = 2;
    InpDefaultA() = 100;
    InpDefaultB() = 10;
    WinPos()[CalibrF::kSlot] = {};
    SplPubV::InputsState& in = SplPubV::Inputs();
    in.CurInLow = 1;
    in.CurInOffset.assign(56, kOffset);
    in.CurInScale.assign(56, kScale);
    in.CurInOffsetSaved = in.CurInOffset;
    in.CurInScaleSaved = in.CurInScale;
    SetRows({{"Ввод 1", 2}, {"Ввод 2", 3}, {"Прибор", 60}, {"Ввод 3", 5}});
    InpDatF::SetGetCalibr([this](double& br, double& bu) {
      asked.push_back({bu, br});
      if (next >= references.size()) {
        ADD_FAILURE() << "an unexpected reference question";
        return false;
      }
      const Reference r = references[next++];
      if (!r.accept) return false;
      bu = r.bu;
      br = r.br;
      return true;
    });
    CalibrF::SetSaveConfig([this] { ++saves; });
    w = std::make_unique<CalibrF>();
  }
  void TearDown() override {
    if (w->IsLoaded()) w->UnloadSilently();
    w.reset();
    InpDatF::SetGetCalibr(nullptr);
    CalibrF::SetSaveConfig(nullptr);
    DevRows().clear();
    WinPos()[CalibrF::kSlot] = {};
    CounterTest::TearDown();
  }
  static void SetRows(const std::vector<std::pair<std::string, int>>& rows) {
    DevRows().assign(1, nullptr);
    for (const auto& [name, input] : rows) {
      auto row = std::make_shared<OvSensor>();
      row->EntryName(name);
      row->EntryNum(input);
      DevRows().push_back(row);
    }
  }
  // The button of an input.
  int ButtonOf(int input) {
    for (int i = 0; i < w->pbChName.Count(); ++i)
      if (w->pbChName[i].Tag() == std::to_string(input)) return i;
    ADD_FAILURE() << "no button for input " << input;
    return 0;
  }
  void Select(std::initializer_list<int> inputs) {
    for (int input : inputs) ASSERT_TRUE(input::Click(w->pbChName[ButtonOf(input)]));
  }
  // "Старт": the click returns when the measurement has ended. Once the cycle runs, `during` acts as the unit or
  // the operator would; a measurement still running 10 s after that is a window measuring for ever, and the
  // window is then taken away so that the test ends.
  void Measure(const std::function<void()>& during) {
    bool acted = false;
    Clock::time_point actedAt{};
    bool stuck = false;
    const ui::TimerId id = ui::StartTimer(5, [&] {
      if (!acted && unit->Status() == ImpCntC::StsWork) {
        acted = true;
        actedAt = Clock::now();
        during();
      } else if (acted && !stuck && w->Measuring() && MsSince(actedAt) > 10000) {
        stuck = true;
        w->UnloadSilently();
      }
    });
    ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kStart]));
    ui::StopTimer(id);
    EXPECT_TRUE(acted) << "the cycle never ran";
    EXPECT_FALSE(stuck) << "the window went on measuring after the cycle had ended";
    EXPECT_FALSE(w->Measuring());
    if (w->IsLoaded()) {
      EXPECT_EQ(w->cmdButton[CalibrF::kStart].Caption(), "Старт");
    }
    EXPECT_EQ(CurInputRowCount(), 0);
  }
  // A whole cycle of the measuring time.
  void FullCycle() {
    Measure([this] { sim.AdvanceTicks(40000); });
  }

  CounterUnitSim sim{countertest::kCounterCom};
  // The acknowledgement windows are not what these tests check.
  rigtest::HeldRig held{sim};
  std::unique_ptr<CalibrF> w;
  std::vector<Reference> references;
  std::size_t next = 0;
  std::vector<Reference> asked;
  int saves = 0;
};

TEST_F(CalibrTest, WithoutAnInputInTheCounterRangeThereIsNoWindow) {
  WinPos()[CalibrF::kSlot] = {700, 500, 5000, 2000};
  int unloads = 0;
  w->FrmUnload = [&] { ++unloads; };
  for (auto rows : {std::vector<std::pair<std::string, int>>{}, {{"Прибор", 0}, {"Прибор", 57}}}) {
    SetRows(rows);
    ui->ExpectMsgBox(ui::Exactly("Нет токовых входов!"), ui::vbOK);
    EXPECT_FALSE(w->CreateTab());
    EXPECT_FALSE(w->Visible());
    // Its opener unloads it again; the place the operator gave the window stays.
    EXPECT_TRUE(w->Unload());
    EXPECT_EQ(WinPos()[CalibrF::kSlot].Left, 700);
    EXPECT_EQ(WinPos()[CalibrF::kSlot].Width, 5000);
    ASSERT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbExclamation | ui::vbSystemModal);
    ui->ClearBoxes();
  }
  EXPECT_EQ(unloads, 2);
}

TEST_F(CalibrTest, OneButtonPerInputInRowOrderAndCommandsByState) {
  ASSERT_TRUE(w->CreateTab());
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Caption(), "Калибровка токовых входов");
  EXPECT_EQ(w->ChannelLo(), 2);
  EXPECT_EQ(w->ChannelHi(), 5);
  ASSERT_EQ(w->pbChName.Count(), 3);
  const char* captions[] = {"Ввод 1 ( 2 )", "Ввод 2 ( 3 )", "Ввод 3 ( 5 )"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->pbChName[i].Caption(), captions[i]);
  // Three buttons in five columns: one row of buttons.
  EXPECT_EQ(w->pbChName[1].Top(), w->pbChName[0].Top());
  EXPECT_GT(w->pbChName[1].Left(), w->pbChName[0].Left());
  const char* commands[] = {"Старт", "Вычислить", "Очистить", "Восстановить"};
  ASSERT_EQ(w->cmdButton.Count(), 4);
  double right = w->cmdButton[0].Left();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w->cmdButton[i].Caption(), commands[i]);
    EXPECT_EQ(w->cmdButton[i].Left(), right) << "one row, side by side";
    EXPECT_EQ(w->cmdButton[i].Top(), w->cmdButton[0].Top());
    EXPECT_GT(w->cmdButton[i].Top(), w->pbChName[0].Top() + w->pbChName[0].Height());
    right += w->cmdButton[i].Width();
  }
  EXPECT_DOUBLE_EQ(right, w->pbChName[2].Left() + w->pbChName[2].Width()) << "the last takes what remains";
  EXPECT_GT(w->cmdButton[3].Width(), w->cmdButton[2].Width()) << "by the widths of the captions";
  EXPECT_TRUE(w->cmdButton[CalibrF::kStart].Enabled());
  EXPECT_FALSE(w->cmdButton[CalibrF::kCompute].Enabled());
  EXPECT_FALSE(w->cmdButton[CalibrF::kClear].Enabled());
  EXPECT_FALSE(w->cmdButton[CalibrF::kRestore].Enabled());
  EXPECT_FALSE(w->shpScroll.Visible());

  // A selection is shown by the button's mark.
  Select({3, 5});
  EXPECT_FALSE(w->pbChName[0].Mark());
  EXPECT_TRUE(w->pbChName[1].Mark());
  EXPECT_TRUE(w->pbChName[2].Mark());
  EXPECT_TRUE(w->Selected(3));
  EXPECT_FALSE(w->Selected(4)) << "no row, no selection";
  Select({3});
  EXPECT_FALSE(w->pbChName[1].Mark());
  EXPECT_FALSE(w->Selected(3));

  // Coefficients that differ from the last load offer "Восстановить".
  w->UnloadSilently();
  SplPubV::Inputs().CurInScale[4] = 10000;
  ASSERT_TRUE(w->CreateTab());
  EXPECT_TRUE(w->cmdButton[CalibrF::kRestore].Enabled());
}

// The window is a child of the main window and shows the main window's icon.
TEST_F(CalibrTest, TheWindowTakesTheMainWindowsIcon) {
  class MainF : public ui::MDIForm {
   public:
    MainF() : MDIForm("MainF") {}

   protected:
    void Design() override { Move(0, 0, 15000, 9000); }
  } main;
  const ui::Picture icon{2, 1, {0xFF102030, 0xFF405060}, ""};
  main.Icon(icon);
  main.Show();
  ASSERT_TRUE(w->CreateTab());
  EXPECT_EQ(w->Icon(), icon);
  w->UnloadSilently();
  main.Unload();
}

TEST_F(CalibrTest, ThreePointsOffALineGiveTheFittedCoefficients) {
  ASSERT_TRUE(w->CreateTab());
  // Input 2 is selected for every point, input 3 for the first two only, input 5 never.
  const double rates2[] = {2100, 6350, 12050};
  const double rates3[] = {1700, 5000, 3000};
  references = {{40, 10}, {1200, 100}, {2000, 100}};
  std::vector<double> work;
  std::vector<uint64_t> counts2, counts3;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    if (i == 0) Select({2, 3});
    if (i == 2) Select({3});
    sim.SetPulseRate(2, rates2[i]);
    sim.SetPulseRate(3, rates3[i]);
    sim.SetPulseRate(5, 900);
    FullCycle();
    work.push_back(unit->GetWorkTime());
    counts2.push_back(sim.Reported(2));
    counts3.push_back(sim.Reported(3));
    EXPECT_EQ(RunWorkTime(), work.back());
    EXPECT_EQ(w->PointCount(), i + 1);
    EXPECT_TRUE(w->cmdButton[CalibrF::kCompute].Enabled());
    EXPECT_TRUE(w->cmdButton[CalibrF::kClear].Enabled());
  }
  // The dialog is offered what was entered the last time.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].bu, 10);
  EXPECT_EQ(asked[0].br, 100);
  EXPECT_EQ(asked[1].bu, 40);
  EXPECT_EQ(asked[1].br, 10);
  EXPECT_EQ(InpDefaultB(), 2000);
  EXPECT_EQ(InpDefaultA(), 100);
  EXPECT_NEAR(work[0], 30.35, 0.01) << "30 s and the unit's 350 ticks";

  const double currents[] = {4, 12, 20};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w->PointOf(2, i).current, currents[i]);
    EXPECT_EQ(w->PointOf(3, i).current, i < 2 ? currents[i] : 0) << "an unselected point enters with 0 mA";
    EXPECT_EQ(w->PointOf(5, i).current, 0);
    EXPECT_DOUBLE_EQ(w->PointOf(2, i).frequency, double(counts2[size_t(i)]) / work[size_t(i)]);
    EXPECT_DOUBLE_EQ(w->PointOf(3, i).frequency, double(counts3[size_t(i)]) / work[size_t(i)]);
    EXPECT_GT(w->PointOf(5, i).frequency, 0);
  }

  // The line current = k x frequency + b by least squares, worked out here on its own.
  auto fit = [&](int ch, double& k, double& b) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 3; ++i) {
      const double x = w->PointOf(ch, i).frequency, y = w->PointOf(ch, i).current;
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    k = (3 * sxy - sx * sy) / (3 * sxx - sx * sx);
    b = (sy - k * sx) / 3;
  };
  double k2, b2, k3, b3;
  fit(2, k2, b2);
  fit(3, k3, b3);
  ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kCompute]));
  const SplPubV::InputsState& in = SplPubV::Inputs();
  EXPECT_NEAR(in.CurInScale[1], 20 / k2, 1e-6 * std::abs(20 / k2));
  EXPECT_NEAR(in.CurInOffset[1], -b2 / k2, 1e-6 * std::abs(b2 / k2) + 1e-9);
  EXPECT_NEAR(in.CurInScale[2], 20 / k3, 1e-6 * std::abs(20 / k3));
  EXPECT_NEAR(in.CurInOffset[2], -b3 / k3, 1e-6 * std::abs(b3 / k3) + 1e-9);
  // Never selected: no current, no line, the coefficients kept; so for the inputs without a row.
  EXPECT_EQ(in.CurInScale[4], kScale);
  EXPECT_EQ(in.CurInOffset[4], kOffset);
  EXPECT_EQ(in.CurInScale[3], kScale);
  // Written into the settings file, and the points are gone.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(w->PointCount(), 0);
  EXPECT_FALSE(w->cmdButton[CalibrF::kCompute].Enabled());
  EXPECT_FALSE(w->cmdButton[CalibrF::kClear].Enabled());
  EXPECT_TRUE(w->cmdButton[CalibrF::kRestore].Enabled());
  EXPECT_FALSE(w->cmdButton[CalibrF::kCompute].Mark());

  // "Восстановить" goes back to the last load, even after the file was written.
  ui->ExpectMsgBox(ui::Exactly(kRestored), ui::vbOK);
  ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kRestore]));
  EXPECT_EQ(in.CurInScale[1], kScale);
  EXPECT_EQ(in.CurInOffset[2], kOffset);
  EXPECT_FALSE(w->cmdButton[CalibrF::kRestore].Enabled());
  EXPECT_EQ(saves, 1);
}

// A fit with no residual keeps the coefficients: three points at one frequency (no spread, no line), and three
// points at distinct frequencies lying exactly on a line. For the second the operator's reference is made from the
// frequency the cycle measured, current = frequency / 1024 (br 1024 ohm, bu the frequency in mV), which a binary
// fraction keeps exact through the whole fit.
TEST_F(CalibrTest, PointsExactlyOnALineKeepTheCoefficients) {
  struct Case {
    const char* what;
    double rates[3];
    bool onLine;  // the reference follows the measured frequency
  };
  const Case cases[] = {{"one frequency three times", {5000, 5000, 5000}, false},
                        {"distinct frequencies on a line", {2100, 6350, 12050}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplPubV::Inputs().CurInScale[1] = kScale;
    SplPubV::Inputs().CurInOffset[1] = kOffset;
    saves = 0;
    next = 0;
    references = {{40, 10}, {120, 10}, {200, 10}};
    if (c.onLine) {
      InpDatF::SetGetCalibr([this](double& br, double& bu) {
        bu = double(sim.Reported(2)) / unit->GetWorkTime();
        br = 1024;
        return true;
      });
    }
    ASSERT_TRUE(w->CreateTab());
    Select({2});
    for (double rate : c.rates) {
      sim.SetPulseRate(2, rate);
      FullCycle();
    }
    ASSERT_EQ(w->PointCount(), 3);
    if (c.onLine) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(w->PointOf(2, i).current, w->PointOf(2, i).frequency / 1024) << i;
      EXPECT_LT(w->PointOf(2, 0).frequency, w->PointOf(2, 1).frequency);
      EXPECT_LT(w->PointOf(2, 1).frequency, w->PointOf(2, 2).frequency);
    }
    ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kCompute]));
    EXPECT_EQ(SplPubV::Inputs().CurInScale[1], kScale);
    EXPECT_EQ(SplPubV::Inputs().CurInOffset[1], kOffset);
    EXPECT_EQ(w->PointCount(), 0) << "erased all the same";
    EXPECT_EQ(saves, 1);
    w->UnloadSilently();
  }
}

TEST_F(CalibrTest, StopGivesAPointOnlyFromAlmostTheAuxiliaryInterval) {
  Cfg().AuxInterval = 20;
  ASSERT_TRUE(w->CreateTab());
  Select({2});
  sim.SetPulseRate(2, 4000);
  struct Case {
    int64_t ticks;
    bool point;
  };
  // 0.95 of 20 s is 19 s: 18976 ticks.
  const Case cases[] = {{19500, true}, {18500, false}, {19200, true}};
  int points = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    if (c.point) references.push_back({50, 10});
    Measure([&] {
      sim.AdvanceTicks(c.ticks);
      // The operator's "Стоп" while the window measures.
      EXPECT_EQ(w->cmdButton[CalibrF::kStart].Caption(), "Стоп");
      EXPECT_TRUE(w->shpScroll.Visible());
      input::Click(w->cmdButton[CalibrF::kStart]);
    });
    points += c.point;
    EXPECT_EQ(w->PointCount(), points);
    EXPECT_NEAR(RunWorkTime(), double(c.ticks) * countertest::kTick, 0.2);
  }
  EXPECT_EQ(next, references.size());
}

TEST_F(CalibrTest, ACancelledReferenceGivesNoPoint) {
  ASSERT_TRUE(w->CreateTab());
  Select({2});
  sim.SetPulseRate(2, 4000);
  // The operator cancels; then no dialog is registered at all, which cancels too.
  references = {{0, 0, false}};
  FullCycle();
  EXPECT_EQ(asked.size(), 1u);
  InpDatF::SetGetCalibr(nullptr);
  FullCycle();
  EXPECT_EQ(w->PointCount(), 0);
  EXPECT_EQ(InpDefaultA(), 100) << "the presets stay";
  EXPECT_EQ(InpDefaultB(), 10);
  EXPECT_FALSE(w->cmdButton[CalibrF::kCompute].Enabled());
}

TEST_F(CalibrTest, AFailedEndOrACounterErrorEndsTheMeasurementWithoutAPoint) {
  const std::string kErrorTitle = "Сбой оборудования";
  struct Case {
    const char* what;
    std::function<void(CounterUnitSim&)> fault;
    std::string error;  // "" no error box
  };
  const Case cases[] = {
      {"an end with a spoilt check byte",
       [](CounterUnitSim& s) {
         s.SetBadEndCheck(true);
         s.AdvanceTicks(40000);
       },
       ""},
      {"a tank alarm", [](CounterUnitSim& s) { s.SendAlarm(CounterUnitSim::kTankOverflow); },
       "Переполнение мерного бака"},
      {"a diverter alarm", [](CounterUnitSim& s) { s.SendAlarm(CounterUnitSim::kDiverter); },
       "Неправильное положение перекидного устройства"},
  };
  ASSERT_TRUE(w->CreateTab());
  Select({2});
  sim.SetPulseRate(2, 4000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.error.empty())
      ui->ExpectMsgBox(
            ui::Exactly("Ошибка счетчика импульсов\r\n" + c.error + "\r\nВыключите и снова включите счетчик!"),
            ui::vbOK)
          .WithTitle(ui::Exactly(kErrorTitle));
    Measure([&] { c.fault(sim); });
    EXPECT_EQ(w->PointCount(), 0);
    EXPECT_TRUE(asked.empty()) << "no reference asked";
    if (!c.error.empty()) {
      ASSERT_FALSE(ui->Boxes().empty());
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
    }
    ui->ClearBoxes();
    sim.SetBadEndCheck(false);
  }
  // The window measures again afterwards.
  references = {{50, 10}};
  FullCycle();
  EXPECT_EQ(w->PointCount(), 1);
}

TEST_F(CalibrTest, ACounterUnitThatDoesNotStartLeavesTheWindowIdle) {
  ASSERT_TRUE(w->CreateTab());
  Select({2});
  CounterLine().NumPort(countertest::kAbsentCom);
  // The unit's own messages: its line, then its start.
  ui->ExpectMsgBox(ui::Containing("На компьютере не найден СОМ250"), ui::vbOK);
  ui->ExpectMsgBox(ui::Containing("Счетчик не отвечает"), ui::vbOK);
  ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kStart]));
  EXPECT_FALSE(w->Measuring());
  EXPECT_EQ(w->cmdButton[CalibrF::kStart].Caption(), "Старт");
  EXPECT_FALSE(w->shpScroll.Visible());
  EXPECT_EQ(CurInputRowCount(), 0);
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  EXPECT_EQ(w->PointCount(), 0);
  EXPECT_TRUE(asked.empty());
}

TEST_F(CalibrTest, BoxesOfTheCommandsAndClosing) {
  WinPos()[CalibrF::kSlot] = {900, 600, 5000, 2000};
  ASSERT_TRUE(w->CreateTab());
  EXPECT_EQ(w->Left(), 900);
  EXPECT_EQ(w->Top(), 600);
  int unloads = 0;
  w->FrmUnload = [&] { ++unloads; };
  // "Вычислить" without points.
  w->cmdButton[CalibrF::kCompute].Enabled(true);
  ui->ExpectMsgBox(ui::Exactly(kNoData), ui::vbOK);
  ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kCompute]));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(saves, 1) << "the settings are written all the same";

  Select({2});
  sim.SetPulseRate(2, 4000);
  references = {{50, 10}};
  FullCycle();
  ASSERT_EQ(w->PointCount(), 1);
  // Closing with points is refused.
  ui->ExpectMsgBox(ui::Exactly(kCloseRefused), ui::vbOK);
  EXPECT_FALSE(input::Close(*w));
  EXPECT_TRUE(w->IsLoaded());
  EXPECT_EQ(unloads, 0);
  // "Очистить" asks; No keeps the points, Yes erases them.
  ui->ExpectMsgBox(ui::Exactly(kClearQuestion), ui::vbNo);
  ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kClear]));
  EXPECT_EQ(w->PointCount(), 1);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbSystemModal);
  ui->ExpectMsgBox(ui::Exactly(kClearQuestion), ui::vbYes);
  ASSERT_TRUE(input::Click(w->cmdButton[CalibrF::kClear]));
  EXPECT_EQ(w->PointCount(), 0);
  EXPECT_FALSE(w->cmdButton[CalibrF::kClear].Enabled());
  EXPECT_EQ(saves, 1);
  // Now it closes, keeps its place and tells its opener.
  w->Move(1200, 700);
  EXPECT_TRUE(input::Close(*w));
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(WinPos()[CalibrF::kSlot].Left, 1200);
  EXPECT_EQ(WinPos()[CalibrF::kSlot].Top, 700);
  EXPECT_GT(WinPos()[CalibrF::kSlot].Width, 100);
}

}  // namespace
