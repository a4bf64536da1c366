// The calibration of the multi-channel windows on the fake sleeper against the simulated meters: the full run and
// what the meter holds after it, the countdown on the command, the messages and how each ends the run, the delays
// given back when the run ends before it measures them, the poll budget from clamped limits, and the 1xx polls.
#include <memory>
#include <string>
#include <vector>

#include "drivers/common/modbus.h"
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "mc_fixture.h"
#include "platform/basic/variant.h"

namespace mctest {
namespace {

// Every wait of the run, with the caption the frequency command had when it began.
struct Sleeps {
  std::vector<uint32_t> ms;
  std::vector<std::string> opt;
};

class Cal5Test : public McLineTest {
 protected:
  Cal5Test() : McLineTest(Series::S5xx, 4, 0) {}
  void SetUp() override {
    McLineTest::SetUp();
    meter.SetInput(31, 2);
    meter.SetSearch(2, 20);
    meter.SetCalibrationResults(0, 11.5f, 0.001f);
    meter.SetHoldingFloat(meter.DelayReg(0), 12.25f);
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    McLineTest::TearDown();
  }
  std::unique_ptr<ViewFDK5xx> Open() {
    snr->Link(1);
    dk5.DecodeConfig(-1);
    auto w = std::make_unique<ViewFDK5xx>(dk5);
    w->CreateView(*snr);
    drv::WaitSleeper([this, p = w.get()](uint32_t ms) {
      sleeps.ms.push_back(ms);
      sleeps.opt.push_back(p->mCmdOpt >= 0 ? p->ParamGmc.CmdCaption(p->mCmdOpt) : "");
    });
    return w;
  }
  Sleeps sleeps;
};

TEST_F(Cal5Test, AFullRunMeasuresWritesBackAndReadsAgain) {
  auto w = Open();
  ASSERT_GE(w->mCmdOpt, 0);
  w->ParamGmc.OnCmdPress(w->mCmdOpt);
  EXPECT_TRUE(w->DevRead());
  // The countdown of channel 1 from its budget ((0 - 0 + 1) * 1 + 1) * 10 = 20, then the outcome on the command.
  const std::vector<uint32_t> want{1200, 200, 1000, 1000, 1000, 8000, 5000, 5000, 5000};
  EXPECT_EQ(sleeps.ms, want);
  EXPECT_EQ(sleeps.opt[2], "К1:  10");
  EXPECT_EQ(sleeps.opt[3], "К1:  9");
  EXPECT_EQ(sleeps.opt[5], "УСПЕХ");
  EXPECT_EQ(meter.HoldingFloat(meter.DelayReg(0)), 11.5f);
  EXPECT_EQ(meter.HoldingFloat(meter.Dt0Reg(0)), 0.001f);
  EXPECT_EQ(meter.Holding(119), 20);
  // The switches of the unused channels back as they were, the row's P from the run, the rows read anew.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(meter.Holding(meter.SwitchReg(i)), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(snr->PVal()), 0.001f);
  EXPECT_NEAR(stx::CDbl(w->ParamDev.Value(w->mRowDelay)).value_or(0), 11.5, 1e-6);
  EXPECT_EQ(w->ParamGmc.CmdCaption(w->mCmdOpt), "Опт. частота");
}

TEST_F(Cal5Test, MessagesAndHowTheyEndTheRun) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string box;
    int answer;
    float delay, dt0;  // what the meter holds afterwards
    bool read;
  };
  const std::string lost = "Ошибка связи с прибором.";
  const Case cases[] = {
      {"error bit of a lamp", [&] { meter.SetInput(16492, 1 << 4); },
       "НЕШТАТНАЯ СИТУАЦИЯ!\r\nКанал №1: Нет УЗС в канале\r\n\r\nКалибровка невозможна!", ui::vbOK, 12.25f, 0, true},
      {"bits beyond the lamps", [&] { meter.SetInput(16492, static_cast<uint16_t>(1 << 15)); }, "", 0, 11.5f, 0.001f,
       true},
      {"standing at 0.05", [&] { meter.SetInputFloat(49552, 0.05f); }, "", 0, 11.5f, 0.001f, true},
      {"moving water, No", [&] { meter.SetInputFloat(49552, -0.06f); },
       "ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ\r\nКалибровку следует проводить на стоячей воде!\r\n\r\nУбедитесь, действительно ли "
       "поток остановлен?\r\nЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО НУЖНО ОТВЕЧАТЬ \"Нет\"!\r\n\r\nПродолжить "
       "калибровку?",
       ui::vbNo, 12.25f, 0, true},
      {"delay out of range, stop", [&] { meter.SetCalibrationResults(0, 9.123456f, 0.001f); },
       "Измеренное значение дополнительной задержки выходит за допустимые пределы.\r\nВозможно, введено плохое "
       "значение базы прибора!\r\n\r\nПрекратить калибровку?",
       ui::vbYes, 9.12346f, 0, true},
      {"delay of 20 is in range", [&] { meter.SetCalibrationResults(0, 20.0f, 0.009f); }, "", 0, 20.0f, 0.009f, true},
      {"dT0 beyond its limit", [&] { meter.SetCalibrationResults(0, 11.5f, -0.0095f); },
       "Калибровка завершена, но что-то не так!\r\nИзмеренное значение смещения нуля dT0 выходит за допустимые "
       "пределы.\r\nВозможно, введено плохое значение базы прибора!",
       ui::vbOK, 11.5f, -0.0095f, true},
      // Requests: switches read and written, delays read and zeroed, then the error words fail.
      {"link lost after zeroing", [&] { meter.FailRequest(5); }, lost, ui::vbOK, 12.25f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetInput(16492, 0);
    meter.SetInputFloat(49552, 0);
    meter.SetCalibrationResults(0, 11.5f, 0.001f);
    meter.SetHoldingFloat(meter.DelayReg(0), 12.25f);
    meter.SetHoldingFloat(meter.Dt0Reg(0), 0);
    auto w = Open();
    c.arrange();
    if (!c.box.empty()) ui->ExpectMsgBox(ui::Exactly(c.box), c.answer);
    w->ParamGmc.OnCmdPress(w->mCmdCal);
    EXPECT_EQ(meter.HoldingFloat(meter.DelayReg(0)), c.delay);
    EXPECT_EQ(meter.HoldingFloat(meter.Dt0Reg(0)), c.dt0);
    EXPECT_EQ(w->DevRead(), c.read);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(meter.Holding(meter.SwitchReg(i)), 0);
    drv::WaitSleeper(nullptr);
  }
}

TEST_F(Cal5Test, SearchBudgetFromClampedLimits) {
  struct Case {
    int16_t lo, hi;
    const char* first;  // the caption of the first poll, "" when there is none
    const char* outcome;
  };
  const Case cases[] = {
      {-5, 300, "К1:  460", "УСПЕХ"},  // clamped to 0..45: (46 + 1) * 10
      {10, 8, "", "НЕУДАЧА"},          // upper two below lower: no budget
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo);
    meter.SetHolding16(346, c.lo);
    meter.SetHolding16(350, c.hi);
    auto w = Open();
    if (std::string(c.first).empty()) ui->ExpectMsgBox(ui::Exactly("ПОЧЕМУ-ТО НЕ УСПЕЛА!"), ui::vbOK);
    w->ParamGmc.OnCmdPress(w->mCmdOpt);
    ASSERT_GE(sleeps.opt.size(), 3u);
    if (std::string(c.first).empty()) {
      EXPECT_EQ(sleeps.ms[2], 8000u);
      EXPECT_EQ(sleeps.opt[2], c.outcome);
    } else {
      EXPECT_EQ(sleeps.opt[2], c.first);
      EXPECT_EQ(sleeps.opt[5], c.outcome);
    }
    sleeps = {};
    drv::WaitSleeper(nullptr);
  }
}

class Cal1Test : public Mc1xxLineTest {
 protected:
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    Mc1xxLineTest::TearDown();
  }
};

TEST_F(Cal1Test, PolledOnlyAtFifteenTenAndFive) {
  meter.SetInput(210, 2);
  meter.SetSearch(1000, 0);
  snr->Link(1);
  dk1.DecodeConfig(-1);
  auto w = std::make_unique<ViewFDK1xx>(dk1);
  w->CreateView(*snr);
  std::vector<std::string> captions;
  int seconds = 0;
  drv::WaitSleeper([&](uint32_t ms) {
    if (ms == 1000) {
      ++seconds;
      captions.push_back(w->ParamGmc.CmdCaption(w->mCmdOpt));
    }
  });
  ui->ExpectMsgBox(ui::Exactly("ПОЧЕМУ-ТО НЕ УСПЕЛА!"), ui::vbOK);
  w->ParamGmc.OnCmdPress(w->mCmdOpt);
  const int k = dk1.ChEnd() - dk1.ChBeg() + 1;
  EXPECT_EQ(seconds, (k + 1) * 10);
  EXPECT_EQ(captions.front(), std::to_string((k + 1) * 10 - 10));
  EXPECT_EQ(meter.SearchReads(dk1.ChBeg()), 3);
  EXPECT_TRUE(w->DevRead());
}

}  // namespace
}  // namespace mctest
