// The zero-flow calibration of the LIM window against the simulated meter, with the countdowns on the test's
// sleeper: what it refuses, asks and reports, which measurements it runs, what it sends, and how it ends.
#include <string>
#include <utility>
#include <vector>

#include "lim_view_fixture.h"
#include "rig/rulm.h"

namespace limview {
namespace {

// The boxes are matched with ui::Exactly, so line breaks and punctuation in these texts count too.
constexpr const char* kMoving =
    "ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ\r\nКалибровку следует проводить на стоячей воде!\r\n\r\n"
    "Убедитесь, действительно ли поток остановлен?\r\nЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО НУЖНО ОТВЕЧАТЬ \"Нет\"!"
    "\r\n\r\nПродолжить калибровку?";
constexpr const char* kBadDelay =
    "Измеренное значение дополнительной задержки выходит за допустимые пределы.\r\nВозможно, введено плохое "
    "значение базы прибора!\r\n\r\nПрекратить калибровку?";
constexpr const char* kBadDt0 =
    "Калибровка завершена, но что-то не так!\r\nИзмеренное значение смещения нуля dT0 выходит за допустимые "
    "пределы.\r\nВозможно, введено плохое значение базы прибора!";
constexpr const char* kFast = "Слишком высокая скорость потока.\r\nВероятно требуется повторная калибровка!";
constexpr const char* kDone = "Калибровка завершена";
constexpr const char* kForced = "Калибровка завершена принудительно!";

class LimCalTest : public LimViewTest {
 protected:
  // The countdown captions of a step of n seconds.
  static std::vector<std::string> Countdown(const std::string& stem, int n) {
    // One caption for each second, counting down and stopping at 1: a step of 4 gives 4, 3, 2, 1
    // and no caption for 0.
    std::vector<std::string> r;
    for (int i = n; i >= 1; --i) r.push_back(stem + " (осталось " + std::to_string(i) + " сек.)");
    return r;
  }
  static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  }
  // Counts the logged requests with function 16 at this address. A refused write is logged as
  // well, so this tells what was sent, not what was accepted.
  int Writes(int address) const {
    int n = 0;
    for (const auto& r : Asked()) n += r == std::pair{16, address} ? 1 : 0;
    return n;
  }
};

TEST_F(LimCalTest, TheCourseByStatusVelocityAndResults) {
  const auto delay = Countdown("Калибровка доп. задержки", 30), dt0 = Countdown("Калибровка смещ. нуля", 30),
             settle = Countdown("Ожидаем стабилизации расхода", 4);
  // Each row sets the meter's state before the run, then gives the boxes with their answers in the
  // order they appear, the captions seen during the waits and the last progress text.
  struct Case {
    const char* name;
    // Bits 0, 3, 5 and 6 each stop the run, the last also when bit 7 is set beside it; 0x80 alone
    // lets it go on. Bits 0 and 3 add a line of their own to the box, bits 5 and 6 do not.
    uint16_t status;
    // At -0.15 the run asks before it starts; at 0.1 it does not ask, but the speed box still
    // comes after the settling wait.
    float velocity;
    // A held zero is what makes a measurement run. With 0 in 203 and 0.5 in 201 only the delay
    // countdown appears; with both nonzero only the settling wait is left.
    float delayHeld, dt0Held;  // what the meter holds in 203 and 201 when the window reads it
    // Delays of 10 and 20 pass without a question, 9.9 and 20.5 bring one. A dT0 of 0.018 passes
    // and -0.02 is reported, but that run still ends as completed.
    float delayFound, dt0Found;
    std::vector<std::pair<std::string, int>> boxes;
    std::vector<std::string> sleepCaptions;
    std::string last;
    // Whether 224, 205 and 189 are each written once. It is true even for the delay of 20.5 that
    // is stopped after the first countdown, so the water data go out ahead of the measurements.
    bool liquidData;
  } cases[] = {
      {"bit 5 alone",
       0x20,
       0,
       0,
       0,
       12,
       0.001f,
       {{"НЕШТАТНАЯ СИТУАЦИЯ!\r\n\r\nКалибровка невозможна!", ui::vbOK}},
       {},
       kForced,
       false},
      {"bit 6 alone",
       0x40,
       0,
       0,
       0,
       12,
       0.001f,
       {{"НЕШТАТНАЯ СИТУАЦИЯ!\r\n\r\nКалибровка невозможна!", ui::vbOK}},
       {},
       kForced,
       false},
      {"bit 6 beside bit 7",
       0xC0,
       0,
       0,
       0,
       12,
       0.001f,
       {{"НЕШТАТНАЯ СИТУАЦИЯ!\r\n\r\nКалибровка невозможна!", ui::vbOK}},
       {},
       kForced,
       false},
      {"bits 0 and 3",
       0x09,
       0,
       0,
       0,
       12,
       0.001f,
       {{"НЕШТАТНАЯ СИТУАЦИЯ!\r\n№0 - F>Fмакс.\r\n№3 - Q > Qмакс\r\n\r\nКалибровка невозможна!", ui::vbOK}},
       {},
       kForced,
       false},
      {"bit 7 goes on, both measured", 0x80, 0, 0, 0, 10.0f, 0.018f, {}, Join({delay, dt0, settle}), kDone, true},
      {"only the delay", 0, 0, 0, 0.5f, 20.0f, 0, {}, Join({delay, settle}), kDone, true},
      {"neither", 0, 0, 1.5f, 0.5f, 0, 0, {}, settle, kDone, true},
      {"still water at 0.1", 0, 0.1f, 1.5f, 0.5f, 0, 0, {{kFast, ui::vbOK}}, settle, kDone, true},
      {"moving water, go on",
       0,
       -0.15f,
       0,
       0.5f,
       12,
       0,
       {{kMoving, ui::vbYes}, {kFast, ui::vbOK}},
       Join({delay, settle}),
       kDone,
       false},
      {"moving water, stop", 0, -0.15f, 0, 0, 12, 0, {{kMoving, ui::vbNo}}, {}, kForced, false},
      {"a delay of 9.9, go on",
       0,
       0,
       0,
       0,
       9.9f,
       0.001f,
       {{kBadDelay, ui::vbNo}},
       Join({delay, dt0, settle}),
       kDone,
       true},
      {"a delay of 20.5, stop", 0, 0, 0, 0, 20.5f, 0.001f, {{kBadDelay, ui::vbYes}}, delay, kForced, true},
      {"a dT0 of -0.02", 0, 0, 1.5f, 0, 0, -0.02f, {{kBadDt0, ui::vbOK}}, Join({dt0, settle}), kDone, true},
  };
  // The meter is loaded before Open, so the window already shows the held values of this case when
  // the command is pressed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetChannelInput(0, 304, c.status);
    meter.SetChannelInputFloat(0, 721, c.velocity);
    meter.SetChannelFloat(0, 203, c.delayHeld);
    meter.SetChannelFloat(0, 201, c.dt0Held);
    meter.SetCalibrationResults(0, c.delayFound, c.dt0Found);
    auto w = Open();
    // A negative index means that the list has no such command; stopping here avoids pressing it.
    ASSERT_GE(w->mCmdCal, 0);
    // Both logs belong to the fixture and still hold the waits of the previous case.
    sleeps.clear();
    captions.clear();
    RecordSleeps(*w);
    // The answers must be queued first, because the boxes come up inside OnCmdPress.
    for (const auto& [text, answer] : c.boxes) ui->ExpectMsgBox(ui::Exactly(text), answer);
    meter.ClearRequests();
    w->ParamGmc.OnCmdPress(w->mCmdCal);
    EXPECT_EQ(captions, c.sleepCaptions);
    // One sleep of 1000 goes with each caption: 30 + 30 + 4 = 64 sleeps when both measurements
    // run.
    EXPECT_EQ(sleeps, std::vector<uint32_t>(c.sleepCaptions.size(), 1000));
    ASSERT_FALSE(w->progress.empty());
    EXPECT_EQ(w->progress.back(), c.last);
    // The water data only on still water; 224 with the hand-set temperature.
    EXPECT_EQ(Writes(224) == 1 && Writes(205) == 1 && Writes(189) == 1, c.liquidData);
    if (c.liquidData) {
      EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 224), 22.0f);
      EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 205), static_cast<float>(RulM::WaterSoundSpeed(22)));
    }
    // A run that was stopped is left out: with 20.5 the countdown takes place, but the checks on
    // the stored delay apply only to runs that reach the normal end. The 9.9 that was let through
    // must be stored and shown like a good value.
    const bool delayRun = c.delayHeld == 0 && c.last == kDone;
    if (delayRun) {
      EXPECT_EQ(Writes(3250), 3);
      EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 203), c.delayFound);
      EXPECT_NEAR(Num(w->ParamDev, w->mRowDelay), c.delayFound, 1e-6);
    }
    // This holds for stopped runs too: a dT0 the meter already has must never be measured again.
    if (c.dt0Held != 0) {
      EXPECT_EQ(Writes(3251), 0);
    }
    if (c.dt0Held == 0 && c.last == kDone) {
      EXPECT_NEAR(Num(w->ParamDev, w->mRowDt0), c.dt0Found, 1e-6);
    }
    // Every run ends with water as the liquid, read again, the command as it was.
    EXPECT_EQ(Writes(223), 1);
    EXPECT_TRUE(w->ReadOk());
    EXPECT_EQ(w->ParamGmc.CmdCaption(w->mCmdCal), "Калибровка");
    EXPECT_TRUE(w->Enabled());
    EXPECT_EQ(w->ParamGmc.ColorBack(), w->BackColor());
  }
}

// Nonzero values in 203 and 201 skip both measurements, which leaves the four settling seconds and
// makes the fourth caption the last one before the velocity is read.
TEST_F(LimCalTest, AFailedVelocityReadAfterTheWaitEndsWithoutItsVerdict) {
  meter.SetChannelFloat(0, 203, 1.5f);
  meter.SetChannelFloat(0, 201, 0.5f);
  meter.SetChannelInputFloat(0, 721, 0.5f);  // would be too fast
  auto w = Open();
  // The meter falls silent for the one request after the last second of the wait.
  drv::WaitSleeper([this, p = w.get()](uint32_t) {
    captions.push_back(p->ParamGmc.CmdCaption(p->mCmdCal));
    if (captions.size() == 4) meter.SetSilent(1);
  });
  // Still water again before the run starts, so that no question about moving water comes up.
  meter.SetChannelInputFloat(0, 721, 0);
  w->Calibrate();
  EXPECT_EQ(captions.size(), 4u);
  EXPECT_NE(w->progress.back(), kDone);
  // Only one request goes unanswered, so the reading that closes the run succeeds.
  EXPECT_TRUE(w->ReadOk());
}

// The refused register is the liquid type, written at the end of a run. Its failure brings the box
// and leaves that write as the last request, with no reading after it.
TEST_F(LimCalTest, ALinkThatFailsTheLiquidWriteDisablesTheCommands) {
  meter.SetChannelFloat(0, 203, 1.5f);
  meter.SetChannelFloat(0, 201, 0.5f);
  auto w = Open();
  RecordSleeps(*w);
  meter.SetRefused({223});
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи с прибором."), ui::vbOK);
  meter.ClearRequests();
  w->ParamGmc.OnCmdPress(w->mCmdCal);
  // Lifting the refusal changes nothing by itself: ReadOk stays false because the window does not
  // read again on its own.
  meter.SetRefused({});
  EXPECT_FALSE(w->ReadOk());
  // The lists from the image, without a read; the commands off until one succeeds.
  EXPECT_EQ(Asked().back(), (std::pair{16, 223}));
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdSet));
  EXPECT_FALSE(w->ParamGmc.CmdEnabled(w->mCmdCal));
  EXPECT_EQ(w->ParamGmc.CmdCaption(w->mCmdCal), "Калибровка");
  EXPECT_TRUE(w->Enabled());
}

// No box is expected here: the refusal of 224 passes silently, and the other two water values are
// still written.
TEST_F(LimCalTest, ARefusedWaterTemperatureDoesNotStopTheRun) {
  meter.SetChannelFloat(0, 203, 1.5f);
  meter.SetChannelFloat(0, 201, 0.5f);
  auto w = Open();
  RecordSleeps(*w);
  meter.SetRefused({224});
  meter.ClearRequests();
  w->Calibrate();
  meter.SetRefused({});
  EXPECT_EQ(Writes(205), 1);
  EXPECT_EQ(Writes(189), 1);
  EXPECT_EQ(w->progress.back(), kDone);
  EXPECT_TRUE(w->ReadOk());
}

// The single unanswered request is the first one of the run, the status. No wait and no progress
// text follow, yet the closing reading gets its answers.
TEST_F(LimCalTest, AFailedStatusReadGoesStraightToTheEnd) {
  auto w = Open();
  RecordSleeps(*w);
  meter.SetSilent(1);
  w->Calibrate();
  EXPECT_TRUE(captions.empty());
  EXPECT_TRUE(w->progress.empty());
  EXPECT_TRUE(w->ReadOk());
}

// With the input in use the temperature comes from the ReadWaterInputs hook, so 18.5 replaces the
// hand-set value both in the row and in what is sent to the meter.
TEST_F(LimCalTest, WithATemperatureInputTheMeasurementGivesTheWaterRows) {
  SplPubV::Inputs().UseTempInput = 1;
  meter.SetChannelFloat(0, 203, 1.5f);
  meter.SetChannelFloat(0, 201, 0.5f);
  int readings = 0;
  bool works = true;
  // The hook returns works by reference, so the test can make the second run's measurement fail
  // without installing another hook.
  DevCore().ReadWaterInputs = [&] {
    ++readings;
    SplPubV::Water().WaterTemp = 18.5;
    return works;
  };
  auto w = Open();
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTemp), 18.5, 1e-4);
  RecordSleeps(*w);
  meter.ClearRequests();
  w->Calibrate();
  EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 224), 18.5f);
  EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 189), static_cast<float>(RulM::WaterKinVisc(18.5)));
  // A failed measurement ends the run before anything is written but the liquid.
  works = false;
  captions.clear();
  meter.ClearRequests();
  w->Calibrate();
  EXPECT_TRUE(captions.empty());
  EXPECT_EQ(Writes(224), 0);
  EXPECT_EQ(Writes(223), 1);
  SplPubV::Inputs().UseTempInput = 0;
  // Three covers one measurement for the opening and one for each of the two runs.
  EXPECT_GE(readings, 3);
}

}  // namespace
}  // namespace limview
