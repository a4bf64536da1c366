// The calibration of the two-channel meter on the recording sleeper against the simulated meter: the full run and
// what the meter holds after it, the step choice, the countdown and its polls, the messages and how each ends the
// run, the rounding at the limits, and what a run that ends early gives back to the meter.
#include <algorithm>

#include "rig/rulm.h"
#include "viewfalpo222_fixture.h"

namespace us222test {
namespace {

using stx::Variant;

// Presets the simulated meter so that a calibration started from a freshly opened window can run
// to its end, and reads the run back from two sides. The requests the meter logged tell what was
// sent, and the recorded waits with the captions of lblInit tell what the operator saw meanwhile.
// No wait really passes, since the fixture's sleeper returns at once. Registers that the opening
// read must see are set before Open, while faults meant for the run itself are set after it. Open
// clears the request log and the recordings, so what a test finds there belongs to the run.
class Cal222Test : public View222Test {
 protected:
  // The base set-up goes first: it opens the line, puts the meter in the mode where calibration is
  // offered and installs the recording sleeper. The values below are then defaults that a test may
  // override before it calls Open.
  void SetUp() override {
    View222Test::SetUp();
    // A search over two list entries of channel 1: (44 - 42 + 2) * 10 = 40 seconds, done at the first poll.
    meter.SetHolding(296, 42);
    meter.SetHolding(298, 44);
    meter.SetHolding(259, 1);
    meter.SetHolding(260, 1);
    // The two channels start with different delays, so a value given back to the wrong channel
    // would show.
    meter.SetHoldingFloat(215, 1.25f);
    meter.SetHoldingFloat(217, 1.5f);
    meter.SetSearchPolls(0);
    // Channel 1's results have more digits than the run keeps: 2.1234567 is written back with five
    // decimals as 2.12346, and 0.0012345678 with six as 0.001235. Channel 2's results are already
    // short enough to stay as they are.
    meter.SetCalibrationResults(0, 2.1234567f, 0.0012345678f);
    meter.SetCalibrationResults(1, 2.5f, -0.002f);
  }
  // The captions of lblInit at each wait of one length.
  std::vector<std::string> CaptionsAt(uint32_t ms) const {
    std::vector<std::string> r;
    // The sleeper appends to slept and captions in the same call, so one index names the same wait
    // in both.
    for (size_t i = 0; i < slept.size(); ++i)
      if (slept[i] == ms) r.push_back(captions[i]);
    return r;
  }
  size_t Count(uint32_t ms) const { return static_cast<size_t>(std::count(slept.begin(), slept.end(), ms)); }
};

// Opened on channel 2, so the read that ends the run must show channel 2's delay, 2.5, although
// channel 1 was calibrated first.
TEST_F(Cal222Test, AFullRunMeasuresBothChannelsWritesBackRoundedAndReadsAgain) {
  auto& v = Open(2);
  v.lblInit.OnClick();
  // The delays cleared, channel 1 alone, its search, channel 2 alone, its search, both on, the water, the delay
  // and the zero offset.
  const std::vector<Req> want{{3, 215, 4},  {3, 259, 2},  {16, 215, 4}, {4, 40, 2},  {16, 259, 2}, {16, 416, 1},
                              {3, 416, 1},  {16, 259, 2}, {16, 417, 1}, {3, 417, 1}, {16, 259, 2}, {4, 36, 4},
                              {16, 219, 4}, {16, 422, 2}, {16, 422, 2}, {3, 215, 4}, {16, 215, 4}, {16, 420, 2},
                              {16, 420, 2}, {3, 211, 4},  {16, 211, 4}};
  const std::vector<Req> got = Reqs();
  // The log is longer than the list because the window reads its lists again after the run.
  // Checking the size first keeps the range compared below inside the log.
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(std::vector<Req>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(meter.HoldingFloat(215), 2.12346f);
  EXPECT_EQ(meter.HoldingFloat(217), 2.5f);
  EXPECT_EQ(meter.HoldingFloat(211), 0.001235f);
  EXPECT_EQ(meter.HoldingFloat(213), -0.002f);
  EXPECT_EQ(meter.Holding(259), 1);
  EXPECT_EQ(meter.Holding(260), 1);
  // The table speed of the window's 20 °C, written as the reference of both channels.
  EXPECT_FLOAT_EQ(meter.HoldingFloat(219), static_cast<float>(RulM::WaterSoundSpeed(20)));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(221), static_cast<float>(RulM::WaterSoundSpeed(20)));
  // The final read shows the results of the channel shown.
  EXPECT_TRUE(v.ReadOk());
  EXPECT_NEAR(Num(v.ParamExt, v.mRowDelay), 2.5, 1e-6);
  EXPECT_EQ(v.lblInit.Caption(), "Калибровка");
  EXPECT_EQ(v.lblInit.BackColor(), ui::RGB(0, 0, 0));
  EXPECT_TRUE(v.Enabled());
  // The waits in their order, with the captions they were shown under.
  const std::vector<std::string> counts = CaptionsAt(1000);
  // The search takes 40 seconds by its bounds and is first polled 17 seconds before that, after 40
  // - 17 = 23 waits. The poll finds it done, which ends the countdown: 23 waits for each channel.
  ASSERT_EQ(counts.size(), 2 * 23u);
  // The caption counts to ten seconds before the full time, so wait i shows 30 - i: 30 at the
  // first, 21 at index 9, 12 at index 18. The three endings of the Russian word for seconds are
  // covered on the way.
  EXPECT_EQ(counts[0], "Kанал 1: осталось 30 секунд");
  EXPECT_EQ(counts[9], "Kанал 1: осталось 21 секунда");
  EXPECT_EQ(counts[8], "Kанал 1: осталось 22 секунды");
  EXPECT_EQ(counts[18], "Kанал 1: осталось 12 секунд");
  EXPECT_EQ(counts[23], "Kанал 2: осталось 30 секунд");
  EXPECT_EQ(CaptionsAt(1200), std::vector<std::string>{"Обнуление дополнительной задержки"});
  EXPECT_EQ(CaptionsAt(8000), std::vector<std::string>{"Определение дополнительной задержки"});
  EXPECT_EQ(CaptionsAt(5000), (std::vector<std::string>{"Определение дополнительной задержки",
                                                        "Определение дополнительной задержки", "Смещение нуля dT0"}));
  EXPECT_EQ(Count(200), 2u);
  EXPECT_EQ(shown.back(), "Калибровка");
  // The closing message is a caption of lblInit that is replaced by the normal one as the run
  // ends, so it stands last but one.
  EXPECT_EQ(shown[shown.size() - 2], "Калибровка завершена.");
}

// Each case opens a new window, which starts with all three steps on, so the labels clicked in one
// case do not carry over to the next. Calibrate is called directly for choices of the search, the
// labels are clicked for the others.
TEST_F(Cal222Test, TheStepsChosen) {
  struct Case {
    const char* name;
    std::function<void(ViewFALPO222&)> start;
    bool cleared, searched, delay, dt0;
  };
  const Case cases[] = {
      {"only the search asked: all three", [](ViewFALPO222& v) { v.Calibrate(1); }, true, true, true, true},
      {"none: the checks only", [](ViewFALPO222& v) { v.Calibrate(0); }, false, false, false, false},
      {"dT0 alone by the labels",
       [](ViewFALPO222& v) {
         v.lblCalibr[1].OnClick();
         v.lblInit.OnClick();
       },
       false, false, false, true},
      {"ДЗ and dT0 by the labels",
       [](ViewFALPO222& v) {
         v.lblCalibr[0].OnClick();
         v.lblInit.OnClick();
       },
       true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& v = Open();
    c.start(v);
    // The wait of 1200 ms belongs to clearing the delays, so its presence shows whether they were
    // cleared.
    EXPECT_EQ(Count(1200) == 1, c.cleared);
    EXPECT_EQ(Wrote(416), c.searched);
    EXPECT_EQ(Wrote(422), c.delay);
    EXPECT_EQ(Wrote(420), c.dt0);
    // The error and water checks run whatever is chosen.
    EXPECT_TRUE(std::find(Reqs().begin(), Reqs().end(), Req{4, 40, 2}) != Reqs().end());
    EXPECT_TRUE(std::find(Reqs().begin(), Reqs().end(), Req{4, 36, 4}) != Reqs().end());
    // The closing caption depends on the zero offset step: a run of the checks alone ends without
    // it.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Калибровка завершена."), c.dt0 ? 1 : 0);
    EXPECT_EQ(v.lblInit.Caption(), "Калибровка");
    w->Unload();
  }
}

// Clicking a step that is on switches it off with the steps before it; clicking one that is off
// switches it on with the steps after it. From 1,1,1 a click on the middle label gives 0,0,1, and
// from 0,0,0 it gives 0,1,1. The steps chosen therefore always run through to the last, or there
// are none.
TEST_F(Cal222Test, TheStepLabelsAlwaysChooseATail) {
  auto& v = Open();
  using Steps = std::array<int32_t, 3>;
  EXPECT_EQ(v.CalibrSteps(), (Steps{1, 1, 1}));
  v.lblCalibr[1].OnClick();
  EXPECT_EQ(v.CalibrSteps(), (Steps{0, 0, 1}));
  EXPECT_EQ(v.lblCalibr[1].ForeColor(), ui::RGB(128, 128, 128));
  EXPECT_EQ(v.lblCalibr[2].ForeColor(), ui::RGB(160, 64, 0));
  v.lblCalibr[2].OnClick();
  EXPECT_EQ(v.CalibrSteps(), (Steps{0, 0, 0}));
  v.lblCalibr[1].OnClick();
  EXPECT_EQ(v.CalibrSteps(), (Steps{0, 1, 1}));
  v.lblCalibr[0].OnClick();
  EXPECT_EQ(v.CalibrSteps(), (Steps{1, 1, 1}));
  EXPECT_EQ(v.lblCalibr[0].BackStyle(), ui::vbOpaque);
}

// Bounds 10 and 14 give (14 - 10 + 2) * 10 = 60 seconds, and a meter that needs 1000 polls never
// reports the search done, so both countdowns run their full length.
TEST_F(Cal222Test, TheCountdownPollsTwiceInItsLastSecondsAndReportsASearchNotDone) {
  meter.SetHolding(296, 10);
  meter.SetHolding(298, 14);
  meter.SetSearchPolls(1000);
  std::vector<size_t> polls;
  // The hook notes how many polls had been sent when each one-second wait began, so a poll made
  // after wait i is first seen at index i + 1. It holds the local vector by reference; TearDown
  // removes the sleeper before it touches the window, so the hook is not called once the vector is
  // gone.
  onSleep = [&](uint32_t ms) {
    if (ms == 1000) polls.push_back(Reads(416));
  };
  auto& v = Open();
  ui->ExpectMsgBox(ui::Exactly("Канал 1: ПОЧЕМУ-ТО НЕ УСПЕЛА!"), ui::vbOK);
  ui->ExpectMsgBox(ui::Exactly("Канал 2: ПОЧЕМУ-ТО НЕ УСПЕЛА!"), ui::vbOK);
  v.Calibrate(1);
  EXPECT_TRUE(ui->VerifyScript());
  const std::vector<std::string> counts = CaptionsAt(1000);
  ASSERT_EQ(counts.size(), 120u);
  EXPECT_EQ(counts[0], "Kанал 1: осталось 50 секунд");
  // The caption starts at 60 - 10 = 50 and stops at 0, where it stays for the last ten waits.
  for (size_t i = 50; i < 60; ++i) EXPECT_EQ(counts[i], "Kанал 1: осталось 0 секунд") << i;
  EXPECT_EQ(counts[60], "Kанал 2: осталось 50 секунд");
  // The 43rd and 53rd second of channel 1 end with a poll.
  ASSERT_GE(polls.size(), 60u);
  // The polls fall 17 and 7 seconds before the end, 60 - 17 = 43 and 60 - 7 = 53, and the count
  // does not rise again before channel 1 is finished.
  EXPECT_EQ(polls[42], 0u);
  EXPECT_EQ(polls[43], 1u);
  EXPECT_EQ(polls[52], 1u);
  EXPECT_EQ(polls[53], 2u);
  EXPECT_EQ(polls[59], 2u);
  // Channel 2 counts with channel 1's bounds whatever its own are.
  EXPECT_EQ(meter.Holding(259), 1);
  EXPECT_EQ(meter.Holding(260), 1);
}

// (18 - 20 + 2) * 10 = 0 seconds: no wait and so no poll. The search is reported as not done even
// though this meter would have said it was done at the first poll.
TEST_F(Cal222Test, BoundsTheWrongWayRoundGiveNoCountdown) {
  meter.SetHolding(296, 20);
  meter.SetHolding(298, 18);
  auto& v = Open();
  ui->ExpectMsgBox(ui::Exactly("Канал 1: ПОЧЕМУ-ТО НЕ УСПЕЛА!"), ui::vbOK);
  ui->ExpectMsgBox(ui::Exactly("Канал 2: ПОЧЕМУ-ТО НЕ УСПЕЛА!"), ui::vbOK);
  v.Calibrate(1);
  EXPECT_EQ(Count(1000), 0u);
  EXPECT_EQ(Reads(416) + Reads(417), 0u);
}

// Runs one calibration per case and checks the box it raises, whether the answer ends it, and
// which values channel 1 is left with. Limits are tried on both sides, and the comparison is made
// after rounding: 5.000001 becomes 5 and passes, 5.00001 keeps its last decimal and is asked
// about.
TEST_F(Cal222Test, MessagesAndHowTheyEndTheRun) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // Empty when the run must go through without a box; the answer beside it is then not used.
    std::string box;
    int answer;
    bool forced;  // the caption of a forced end was shown
    // What registers 215 and 211 must hold after the run. A stop at the error or water check
    // leaves the old 1.25 and 0, while a stop at the delay question keeps the measured delay and
    // leaves dT0 at 0.
    float delay1, dt01;
  };
  // This question asks whether to go on, so No ends the run.
  const std::string moving =
      "ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ\r\nКалибровку следует проводить на стоячей воде!\r\n\r\nУбедитесь, действительно "
      "ли поток остановлен?\r\nЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО НУЖНО ОТВЕЧАТЬ \"Нет\"!\r\n\r\nПродолжить "
      "калибровку?";
  // This one asks whether to stop, so here Yes ends the run: the opposite sense to the water
  // question.
  const std::string delayOut =
      "Измеренное значение дополнительной задержки выходит за допустимые пределы.\r\nВозможно, введено плохое "
      "значение базы прибора!\r\n\r\nПрекратить калибровку?";
  // A report with OK alone. The offset is already in the meter and the run still counts as
  // completed, not as forced.
  const std::string dt0Out =
      "Калибровка завершена, но что-то не так!\r\nИзмеренное значение смещения нуля dT0 выходит за допустимые "
      "пределы.\r\nВозможно, введено плохое значение базы прибора!";
  const Case cases[] = {
      {"error of channel 2", [&] { meter.SetInput(41, 1); },
       "НЕШТАТНАЯ СИТУАЦИЯ!\r\nКанал №2: Нет УЗС\r\n\r\nКалибровка невозможна!", ui::vbOK, true, 1.25f, 0},
      {"errors of both", [&] { meter.SetInput(40, 1 << 4 | 1 << 7), meter.SetInput(41, 1 << 10); },
       "НЕШТАТНАЯ СИТУАЦИЯ!\r\nКанал №1: Превышение максимальной частоты\r\nКанал №1: Принижение нижнего "
       "порога\r\nКанал №2: Кратковременная потеря УЗС\r\n\r\nКалибровка невозможна!",
       ui::vbOK, true, 1.25f, 0},
      {"standing at 0.05", [&] { meter.SetInputFloat(36, 0.05f), meter.SetInputFloat(38, -0.05f); }, "", 0, false,
       2.12346f, 0.001235f},
      {"0.051 in channel 2, go on", [&] { meter.SetInputFloat(38, 0.051f); }, moving, ui::vbYes, false, 2.12346f,
       0.001235f},
      {"-0.051 in channel 1, stop", [&] { meter.SetInputFloat(36, -0.051f); }, moving, ui::vbNo, true, 1.25f, 0},
      {"delay 5.000001 is 5", [&] { meter.SetCalibrationResults(0, 5.000001f, 0.001f); }, "", 0, false, 5.0f, 0.001f},
      {"delay 5.00001 asks, go on", [&] { meter.SetCalibrationResults(0, 5.00001f, 0.001f); }, delayOut, ui::vbNo,
       false, 5.00001f, 0.001f},
      {"delay below 0 asks, stop", [&] { meter.SetCalibrationResults(0, -0.1f, 0.001f); }, delayOut, ui::vbYes, true,
       -0.1f, 0},
      {"dT0 0.009", [&] { meter.SetCalibrationResults(0, 1, 0.009f); }, "", 0, false, 1, 0.009f},
      {"dT0 0.0090001 is 0.009", [&] { meter.SetCalibrationResults(0, 1, 0.0090001f); }, "", 0, false, 1, 0.009f},
      {"dT0 -0.00901 reported", [&] { meter.SetCalibrationResults(0, 1, -0.00901f); }, dt0Out, ui::vbOK, false, 1,
       -0.00901f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The meter outlives the window of a case, so the errors, flows and results set by the last
    // case and the values written by its run are put back before the next window opens.
    meter.SetInput(40, 0);
    meter.SetInput(41, 0);
    meter.SetInputFloat(36, 0);
    meter.SetInputFloat(38, 0);
    meter.SetHoldingFloat(215, 1.25f);
    meter.SetHoldingFloat(211, 0);
    meter.SetCalibrationResults(0, 2.1234567f, 0.0012345678f);
    auto& v = Open();
    // Arranged after Open, so it is the run's own reading of the meter that meets the fault, not
    // the read that filled the window.
    c.arrange();
    if (!c.box.empty()) ui->ExpectMsgBox(ui::Exactly(c.box), c.answer);
    v.lblInit.OnClick();
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(meter.HoldingFloat(215), c.delay1);
    EXPECT_EQ(meter.HoldingFloat(211), c.dt01);
    // Guards the index of the last caption but one used below.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], c.forced ? "Калибровка завершена принудительно!" : "Калибровка завершена.");
    EXPECT_TRUE(v.ReadOk());
    EXPECT_EQ(meter.Holding(259), 1);
    EXPECT_EQ(meter.Holding(260), 1);
    w->Unload();
  }
}

// A refused command ends the run with the link box. What is given back depends on how far the run
// came: the delays until a new one has been measured, the measuring switches while the searches
// are still going on.
TEST_F(Cal222Test, ARunThatLosesTheLinkGivesBackWhatItChanged) {
  struct Case {
    const char* name;
    uint16_t failReg;  // the first write to it is refused
    bool delaysBack, switchesBack;
  };
  const Case cases[] = {
      {"search command refused", 416, true, true},
      {"second search refused", 417, true, true},
      {"delay command refused", 422, true, false},
      {"zero offset command refused", 420, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetHolding(259, 1);
    // Channel 2 starts switched off, so the old switches (1, 0) differ from the 1, 1 that the run
    // sets after its searches.
    meter.SetHolding(260, 0);
    meter.SetHoldingFloat(215, 1.25f);
    meter.SetHoldingFloat(217, 1.5f);
    auto& v = Open();
    const uint16_t reg = c.failReg;
    meter.SetRawHook([reg](const Bytes& q) -> std::optional<Bytes> {
      // Refuses a write by its first register with a Modbus exception: 0x90 is function 16 with
      // the top bit set, and 4 is the exception code. Other requests get no answer from the hook
      // and go on to the meter, among them the writes to 215 and 259 that give the old values
      // back.
      if (q[1] == 16 && (q[2] << 8 | q[3]) == reg) return Bytes{q[0], 0x90, 4};
      return std::nullopt;
    });
    ui->ExpectMsgBox(ui::Exactly("Ошибка связи с прибором."), ui::vbOK);
    v.lblInit.OnClick();
    meter.SetRawHook(nullptr);
    EXPECT_TRUE(ui->VerifyScript());
    if (c.delaysBack) {
      EXPECT_EQ(meter.HoldingFloat(215), 1.25f);
      EXPECT_EQ(meter.HoldingFloat(217), 1.5f);
    } else {
      // The zero offset step comes after the delay has been measured and rounded, so channel 1
      // keeps the new delay.
      EXPECT_EQ(meter.HoldingFloat(215), 2.12346f);
    }
    // The measuring switches as they were before the run, or as the run left them after its search.
    EXPECT_EQ(meter.Holding(259), 1);
    EXPECT_EQ(meter.Holding(260), c.switchesBack ? 0 : 1);
    // The lists are read again.
    EXPECT_TRUE(v.ReadOk());
    EXPECT_EQ(v.lblInit.Caption(), "Калибровка");
    w->Unload();
  }
}

// Unlike a refused command, silence also defeats the reading, so the read's own box comes before
// the link box. The meter is heard again only after the click has returned, which leaves the
// window in its unread state: calibration and writing closed, the window itself usable.
TEST_F(Cal222Test, ASilentMeterEndsTheRunWithTheLinkBox) {
  auto& v = Open();
  meter.SetDeaf(true);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK);
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи с прибором."), ui::vbOK);
  v.lblInit.OnClick();
  meter.SetDeaf(false);
  EXPECT_FALSE(v.ReadOk());
  EXPECT_FALSE(v.lblInit.Enabled());
  EXPECT_FALSE(v.ParamDev.CmdEnabled(v.mCmdWrite));
  EXPECT_TRUE(v.Enabled());
}

}  // namespace
}  // namespace us222test
