// The calibration of the single-channel meter through its service window, against the simulated meter's comparator,
// half-wave lengths, tuning, delay and zero commands, on a sleeper that records every wait instead of sleeping.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "us311_view_fixture.h"

namespace us311 {
namespace {

constexpr const char* kForced = "Калибровка завершена принудительно!";

// Each test fills the simulated meter, opens the window through Ready, scripts the answers to the
// expected message boxes, and then runs Calibrate to its end. The checks read what the run left
// behind: the request frames from Sent(function, address), the captions, the waits and the
// window's own values.
class Cal311Test : public View311Test {
 protected:
  // A meter ready for a calibration in setup mode, with every result still 0.
  Window& Ready(int variant) {
    Start(variant);
    meter->SetInput(102, 2);
    meter->SetSignal(30, 30, 1.0);
    meter->SetZeroCalibration(0, 0.001f);
    meter->SetDelayResult(2.0f);
    // The frequency by the correcting coefficient: 1 MHz, the signal's.
    meter->SetInputFloat(0xC0DE, static_cast<float>(1 / 1.106));
    // The meter is filled before the window opens. A test that changes holding register 0xC0D4
    // after this point calls ReadDevice, so that the window works from the new value.
    Window& w = Open();
    w.ParamExt.Value(w.mRowTabSpeed, Variant(1480.0f));
    // Opening the window and setting its speed leave their own traces. Clearing the records last
    // means that the checks count only what the calibration itself does.
    waits.clear();
    captions.clear();
    meter->ClearRequests();
    return w;
  }
  // The thresholds written to holding 14, in order.
  std::vector<int> Thresholds() const {
    std::vector<int> r;
    for (const auto& q : Sent(16, 14)) r.push_back(q[7] << 8 | q[8]);
    return r;
  }
  bool Has(const std::string& caption) const {
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
  }
};

TEST_F(Cal311Test, AMeterErrorStopsTheCalibration) {
  struct Case {
    uint16_t bits;
    const char* text;
  };
  // Each set bit with a text of its own adds a line with its number: 0x05 has bits 0 and 2 set and
  // lists №0 and №2. Bit 6 (0x40) adds no line, yet it still stops the calibration.
  const Case cases[] = {
      {0x40, "НЕШТАТНАЯ СИТУАЦИЯ!\r\n\r\nКалибровка невозможна!"},
      {0x05, "НЕШТАТНАЯ СИТУАЦИЯ!\r\n№0 - аппаратная неисправность прибора.\r\n№2 - нет УЗС.\r\n\r\n"
             "Калибровка невозможна!"},
  };
  Window& w = Ready(0);
  for (const Case& c : cases) {
    meter->SetInput(103, c.bits);
    std::string shown;
    ui->ExpectMsgBox(ui::Exactly(c.text), ui::vbOK);
    w.Calibrate();
    EXPECT_EQ(ui->Boxes().back().buttons & ui::vbCritical, ui::vbCritical);
    EXPECT_TRUE(Thresholds().empty());
    EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
    // The loop goes on with the same window, so a refused calibration must leave it enabled and
    // with its old caption.
    EXPECT_TRUE(w.Enabled());
  }
}

TEST_F(Cal311Test, FlowingWaterAsks) {
  Window& w = Ready(3);
  meter->SetTuningPolls(0);
  meter->SetInputFloat(0xC0D4, 0.1f);
  w.Calibrate();
  EXPECT_FALSE(Sent(5, 201).empty()) << "0.1 m/s counts as standing";
  // The sign is the flow's direction, so the limit applies to the magnitude: -0.11 asks although
  // it is below 0.1. The requests are cleared because the first run has already written coil 201.
  meter->SetInputFloat(0xC0D4, -0.11f);
  meter->ClearRequests();
  ui->ExpectMsgBox(ui::Exactly("ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ\r\nКалибровку следует проводить на стоячей воде!\r\n\r\n"
                               "Убедитесь, действительно ли поток остановлен?\r\nЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО "
                               "НУЖНО ОТВЕЧАТЬ \"Нет\"!\r\n\r\nПродолжить калибровку?"),
                   ui::vbNo);
  w.Calibrate();
  EXPECT_TRUE(Sent(5, 201).empty());
}

TEST_F(Cal311Test, TheTuningStartsAtTheSettingOfThePowerType) {
  Window& w = Ready(0);
  w.ParamExt.Value(w.mRowPower, Variant::FromLong(1));
  meter->SetSignal(24, 24, 1.0);  // D = 12: 140 is accepted at once
  w.Calibrate();
  // The accepted threshold is 128 + D, where D is a quarter of the sum of both signal values: (24
  // + 24) / 4 = 12 gives 140. The start for this power type is already there, so a single write is
  // enough.
  EXPECT_EQ(Thresholds(), (std::vector<int>{140}));
  EXPECT_TRUE(Has("Подстройка порога компаратора (шаг 1)"));
  EXPECT_FALSE(Has("Подстройка порога компаратора (шаг 2)"));
  EXPECT_NEAR(w.Amp1(), 240, 1e-3);
  EXPECT_NEAR(w.CalcFreq(), 1.0, 1e-6) << "the first step keeps the starting frequency";
  // Fixed: the reference half-wave is in the meter and the final read shows the results.
  EXPECT_FALSE(Sent(5, 201).empty());
  EXPECT_NE(meter->HoldingFloat(0xC0E4), 0.0f);
  EXPECT_NEAR(Num(w.ParamExt, w.mRowAmp1), 240, 1e-3);
  EXPECT_EQ(w.ParamExt.ItemColorTtl(w.mRowAmp1), w.ParamExt.ColorTitle());
}

TEST_F(Cal311Test, AThresholdOffHalfTheAmplitudeTakesAnotherStep) {
  Window& w = Ready(0);
  // a + b = 60: D = 15, so 143 is the target.
  w.ParamExt.Value(w.mRowMinLevel, Variant(int16_t{150}));
  w.Calibrate();
  EXPECT_EQ(Thresholds(), (std::vector<int>{150, 143}));
  EXPECT_TRUE(Has("Подстройка порога компаратора (шаг 2)"));
  EXPECT_NEAR(w.CalcFreq(), 1.0, 1e-6);
  EXPECT_NEAR(w.Amp1() + w.Amp2(), 600, 1e-3);

  ui->ClearBoxes();
  meter->ClearRequests();
  // The second run starts without the reference half-wave fixed by the first one, and ReadDevice
  // brings the cleared value into the window. Starting on the target 143 then takes one step where
  // 150 took two.
  meter->SetHoldingFloat(0xC0E4, 0);
  w.ReadDevice();
  w.ParamExt.Value(w.mRowMinLevel, Variant(int16_t{143}));
  w.Calibrate();
  EXPECT_EQ(Thresholds(), (std::vector<int>{143}));
}

TEST_F(Cal311Test, ASignalBeyondTheComparatorEndsAfterFiveSteps) {
  Window& w = Ready(0);
  // Half its amplitude lies beyond every threshold the comparator takes: no step reaches it.
  meter->SetSignal(1e6, 1e6, 1.0);
  ui->ExpectMsgBox(ui::Exactly("ApproxiCos(...)=6\r\n\r\nНЕ УДАЛОСЬ ПОДСТРОИТЬ КОМПАРАТОР"), ui::vbOK);
  w.Calibrate();
  // D would be 2000000 / 4 = 500000, far above the largest signed 16-bit value. After the start at
  // 145, each further step is therefore held at 32767, and the fifth one ends the tuning with code
  // 6.
  EXPECT_EQ(Thresholds(), (std::vector<int>{145, 32767, 32767, 32767, 32767}));
  EXPECT_TRUE(Has("Подстройка порога компаратора (шаг 5)"));
  EXPECT_TRUE(Sent(5, 201).empty()) << "nothing fixed";
  EXPECT_TRUE(Sent(5, 200).empty());
}

TEST_F(Cal311Test, AWeakOrMissingSignalEndsTheTuning) {
  struct Case {
    double amp;
    int16_t level;
    const char* box;
  };
  const Case cases[] = {
      {2, 129, "ApproxiCos(...)=1\r\n\r\nНЕ УДАЛОСЬ ПОДСТРОИТЬ КОМПАРАТОР"},   // D = 1: no threshold can be raised
      {0, 145, "ApproxiCos(...)=-2\r\n\r\nНЕ УДАЛОСЬ ПОДСТРОИТЬ КОМПАРАТОР"},  // no half-waves at all
  };
  Window& w = Ready(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amp);
    meter->SetSignal(c.amp, c.amp, 1.0);
    w.ParamExt.Value(w.mRowMinLevel, Variant(c.level));
    // Without this the second case would also find the threshold written in the first.
    meter->ClearRequests();
    ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK);
    w.Calibrate();
    EXPECT_EQ(Thresholds(), (std::vector<int>{c.level}));
    EXPECT_TRUE(Sent(5, 201).empty());
    EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
  }
}

TEST_F(Cal311Test, AMovedWindowMeansAWrongSignalShape) {
  Window& w = Ready(0);
  // 150 is off the target of 143, so a second step is certain, and the window position can differ
  // between the two.
  w.ParamExt.Value(w.mRowMinLevel, Variant(int16_t{150}));
  meter->SetHolding(0x4064, 20);
  // The register changes during a wait, once the second threshold has been written. The first step
  // thus sees 20 and the second 23, and the calibration stops there instead of trying a third.
  onSleep = [&] {
    if (Thresholds().size() == 2) meter->SetHolding(0x4064, 23);
  };
  ui->ExpectMsgBox(ui::Exactly("Неправильная форма сигнала."), ui::vbOK);
  w.Calibrate();
  EXPECT_EQ(Thresholds().size(), 2u);
  EXPECT_TRUE(Sent(5, 201).empty()) << "no fixing of a wrong shape";
  EXPECT_TRUE(Sent(16, 0xC0D2).empty());
}

TEST_F(Cal311Test, HalfWavesTooFarApartAsk) {
  Window& w = Ready(0);
  meter->SetSignal(30, 40, 1.0);
  // The sum of 70 gives D = 17.5 and a target of 145.5, so 146 starts the tuning next to it. The
  // question then comes from the unequal lengths, 30 against 40. It asks whether to stop, so Yes
  // ends the calibration here, while in the flowing water question No does.
  w.ParamExt.Value(w.mRowMinLevel, Variant(int16_t{146}));
  ui->ExpectMsgBox(ui::Exactly("Слишком большая разница длин полуволн 1-го и 2-го каналов.\r\nСледует проверить с "
                               "помощью осциллографа качество сигнала.\r\n\r\nПрекратить калибровку?"),
                   ui::vbYes);
  w.Calibrate();
  EXPECT_TRUE(Sent(5, 201).empty());
}

TEST_F(Cal311Test, TheDelayStepRepeatsASpeedTheMeterHasAlready) {
  Window& w = Ready(3);
  meter->SetTuningPolls(1);
  w.ParamDev.Value(w.mRowRefSpeed, Variant(1480.0f));
  w.Calibrate();
  const auto q = Sent(16, 0xC0D2);
  // The same speed is written twice, first lowered by a thousandth (about 1478.52) and then as
  // entered, so the meter sees a change even when it already holds 1480.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(FloatOf(q[0]), 1480.0f * 0.999f);
  EXPECT_EQ(FloatOf(q[1]), 1480.0f);
  const auto at = std::find(waits.begin(), waits.end(), 1200u);
  ASSERT_NE(at, waits.end());
  EXPECT_EQ(*(at + 1), 3200u);
  // This is the holding register with the delay. The input register of the same number, set in the
  // flowing water test, is a separate Modbus table.
  EXPECT_EQ(meter->HoldingFloat(0xC0D4), 2.0f);
}

TEST_F(Cal311Test, ADelayOutOfLimitsAsks) {
  Window& w = Ready(3);
  meter->SetDelayResult(10.5f);
  ui->ExpectMsgBox(ui::Exactly("Измеренное значение дополнительной задержки выходит за допустимые пределы.\r\n"
                               "Возможно, введено плохое значение базы прибора!\r\n\r\nПрекратить калибровку?"),
                   ui::vbYes);
  w.Calibrate();
  // Coil 200 starts the zero calibration, which must not follow once the delay is refused.
  EXPECT_TRUE(Sent(5, 200).empty());
}

TEST_F(Cal311Test, TheLateTuningCountsDown) {
  Window& w = Ready(3);
  // With -1 the tuning never reports its end, so the countdown runs out: 12 down to 0 makes 13
  // captions.
  meter->SetTuningPolls(-1);
  ui->ExpectMsgBox(ui::Exactly("Прибор слишком долго не выходит из режима подстройки компаратора\r\n"
                               "Прекратить калибровку?"),
                   ui::vbYes);
  w.Calibrate();
  ASSERT_EQ(captions.size(), 13u);
  EXPECT_EQ(captions.front(), "Подстройка порога компаратора  12");
  EXPECT_EQ(captions.back(), "Подстройка порога компаратора  0");
  EXPECT_TRUE(Sent(16, 0xC0D2).empty());

  // Answered No: the tuning is switched off and the delay step follows.
  meter->ClearRequests();
  ui->ExpectMsgBox(ui::Containing("Прибор слишком долго"), ui::vbNo);
  w.Calibrate();
  const auto off = Sent(5, 201);
  ASSERT_EQ(off.size(), 2u);
  // Byte 4 of a Modbus coil write is the high byte of the value: 0xFF switches on, 0x00 off. The
  // first frame started the tuning and the second ends it.
  EXPECT_EQ(off[1][4], 0x00);
  EXPECT_FALSE(Sent(16, 0xC0D2).empty());
}

TEST_F(Cal311Test, TheZeroCountdownPollsOnlyAtItsEnd) {
  Window& w = Ready(3);
  meter->SetHoldingFloat(0xC0D4, 1.0f);  // no delay step
  // The meter is done at the first poll, yet the captions still run from 70 down to 11, which
  // makes 60. The offset 0.008 lies within the limits, and the next test takes -0.0081 as just
  // outside.
  meter->SetZeroCalibration(0, 0.008f);
  w.ReadDevice();
  captions.clear();
  w.Calibrate();
  EXPECT_TRUE(Has("Калибровка нуля - осталось 70 секунд"));
  EXPECT_EQ(captions.back(), "Калибровка нуля - осталось 11 секунд");
  EXPECT_EQ(std::count_if(captions.begin(), captions.end(),
                          [](const std::string& c) { return c.starts_with("Калибровка нуля"); }),
            60);
  EXPECT_EQ(meter->HoldingFloat(0xC0C8), 0.008f);
}

TEST_F(Cal311Test, TheZeroOffsetLimits) {
  Window& w = Ready(3);
  meter->SetHoldingFloat(0xC0D4, 1.0f);
  meter->SetZeroCalibration(3, -0.0081f);
  w.ReadDevice();
  ui->ExpectMsgBox(ui::Exactly("Калибровка завершена, но что-то не так!\r\nИзмеренное значение смещения нуля dT0 "
                               "выходит за допустимые пределы.\r\nВозможно, введено плохое значение базы прибора!"),
                   ui::vbOK);
  w.Calibrate();
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowDt0), ViewFALPO311::kRed);
}

TEST_F(Cal311Test, AZeroCalibrationThatNeverEnds) {
  Window& w = Ready(3);
  meter->SetHoldingFloat(0xC0D4, 1.0f);
  // The zero calibration never reports its end, so the countdown goes past 11, where polling
  // begins, down to 1. The coil must be off afterwards, or the meter would stay in its
  // calibration.
  meter->SetZeroCalibration(-1, 0);
  w.ReadDevice();
  ui->ExpectMsgBox(ui::Exactly(std::string("Что-то не так!\r\nИстекло время ожидания завершения калибровки.\r\n") +
                               kForced),
                   ui::vbOK);
  w.Calibrate();
  EXPECT_EQ(captions.back(), "Калибровка нуля - осталось 1 секунд");
  EXPECT_FALSE(meter->Coil(200));
}

TEST_F(Cal311Test, ALostLinkEndsWithItsBox) {
  Window& w = Ready(3);
  meter->SetTuningPolls(-1);
  // Set after Ready, so the window opens on a working link and the meter falls silent only at the
  // first wait inside the calibration.
  onSleep = [&] { meter->SetDeaf(true); };
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи с прибором."), ui::vbOK);
  w.Calibrate();
  EXPECT_FALSE(w.lblInit.Enabled());
  EXPECT_FALSE(w.ParamDev.CmdEnabled(w.mCmdWrite));
  EXPECT_FALSE(w.ParamDev.CmdEnabled(w.mCmdSet));
  EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
  EXPECT_TRUE(w.Enabled());
}

}  // namespace
}  // namespace us311
