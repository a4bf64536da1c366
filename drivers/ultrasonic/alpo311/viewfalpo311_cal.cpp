// The calibration of the single-channel meter on standing water: the comparator (the meter's own tuning on the late
// firmware; a stepwise tuning by a cosine fit of measured half-wave lengths on the early one, ending with the
// meter fixing its reference half-wave), the additional delay and the zero offset dT0. Each step runs only while
// its result is 0 in the meter.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/splpubv_cos.h"
#include "config/settings.h"
#include "drivers/common/modbus.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kForced311 = "Калибровка завершена принудительно!";
constexpr const char* kDone = "Калибровка завершена";

// Ends the run early: after a failed exchange (the link flag false) or on the operator's or the meter's stop.
struct Stop {};

}  // namespace

// Runs the steps in order, each relying on the one before. A stop anywhere is thrown as Stop and
// lands in the single catch at the end, so the window is freed and the label restored on that path
// too. The link flag tells a failed exchange, after which reading makes no sense, from a stop by
// the operator or the meter, after which the settings are read again.
void ViewFALPO311::Calibrate() {
  OvALPO311C& d = drv_;
  const ui::Color fore = lblInit.ForeColor(), back = lblInit.BackColor();
  lblInit.ForeColor(back);
  lblInit.BackColor(fore);
  Busy();
  if (mSnr) mSnr->StandartSet(-1);
  // Selects the configured limits by supply: 0 for battery, 1 for external.
  const size_t p = stx::CLng(ParamExt.Value(mRowPower)).value_or(0) == 1 ? 1 : 0;
  bool link = true;
  // The driver calls report failure by a result of 0 or less.
  auto need = [&](int32_t got) {
    if (got <= 0) {
      link = false;
      throw Stop{};
    }
  };
  auto forced = [this] {
    lblInit.Caption(kForced311);
    throw Stop{};
  };
  auto yes = [](const std::string& text) { return ui::MsgBox(text, ui::vbYesNo | ui::vbSystemModal) == ui::vbYes; };
  // The bits are stored under their own coil address, so 202 elements are needed to reach coil
  // 201.
  std::array<uint8_t, 202> coils{};
  auto coilOn = [&](int32_t coil) {
    need(d.ReadWByte(coil, 1, coils));
    return coils[static_cast<size_t>(coil)] != 0;
  };
  auto single = [](float v) { return std::array<float, 1>{v}; };
  try {
    // ---- no error, no flow ----
    int16_t err[1] = {0};
    need(d.ReadRInt(103, 1, std::span<int16_t>(err)));
    // Any of bits 0 to 6 blocks the run. A value of 10 has bits 1 and 3 set and lists the low
    // battery and the excessive flow.
    if ((err[0] & 0x7F) != 0) {
      static const char* const kBits[] = {
          "№0 - аппаратная неисправность прибора.",
          "№1 - напряжение батареи ниже заданного порога супервизора питания.",
          "№2 - нет УЗС.",
          "№3 - расход больше максимального.",
          "№4 - превышение верхнего порога по расходу, заданного для УВ №1.",
          "№5 - принижение нижнего порога по расходу, заданного для УВ №1."};
      std::string text = std::string("НЕШТАТНАЯ СИТУАЦИЯ!") + stx::vbCrLf;
      for (int b = 0; b < 6; ++b)
        if ((err[0] & (1 << b)) != 0) text += std::string(kBits[b]) + stx::vbCrLf;
      text += std::string(stx::vbCrLf) + "Калибровка невозможна!";
      ui::MsgBox(text, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
      forced();
    }
    float vel[1] = {0};
    // Speeds up to 0.1 either way pass as standing water; above that the operator decides.
    need(d.ReadRSng(0xC0D4, 1, vel));
    if (std::fabs(vel[0]) > 0.1f &&
        !yes(std::string("ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ") + stx::vbCrLf + "Калибровку следует проводить на стоячей воде!" +
             stx::vbCrLf + stx::vbCrLf + "Убедитесь, действительно ли поток остановлен?" + stx::vbCrLf +
             "ЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО НУЖНО ОТВЕЧАТЬ \"Нет\"!" + stx::vbCrLf + stx::vbCrLf +
             "Продолжить калибровку?"))
      forced();

    // ---- the comparator ----
    if (Late()) {
      // The coil starts the meter's own tuning and drops when it is done. It is polled up to 13
      // times, a second apart; if it is still set, the operator may stop, or the coil is cleared
      // and the run goes on.
      need(d.WriteWByte(201, 1));
      bool on = true;
      for (int n = 12; n >= 0; --n) {
        lblInit.Caption("Подстройка порога компаратора  " + std::to_string(n));
        on = coilOn(201);
        if (!on) break;
        drv::Wait(1000, false);
      }
      if (on) {
        if (yes(std::string("Прибор слишком долго не выходит из режима подстройки компаратора") + stx::vbCrLf +
                "Прекратить калибровку?"))
          forced();
        need(d.WriteWByte(201, 0));
      }
    } else if (d.MRegWSng(114) == 0) {
      // A blank or zero cell falls back to the configured starting level.
      int32_t t = stx::CLng(ParamExt.Value(mRowMinLevel)).value_or(0);
      if (t == 0) t = Cfg().MinLevelCmp[p];
      int16_t w0 = 0;
      double f = stx::CDbl(ParamExt.Value(mRowFreqKK)).value_or(0), a = 0, b = 0;
      std::vector<double> x, y1, y2;
      size_t i = 0;
      auto failed = [](int64_t n) {
        ui::MsgBox(
            "ApproxiCos(...)=" + std::to_string(n) + stx::vbCrLf + stx::vbCrLf + "НЕ УДАЛОСЬ ПОДСТРОИТЬ КОМПАРАТОР",
            ui::vbOKOnly | ui::vbSystemModal);
        throw Stop{};
      };
      for (;;) {
        // Five samples belong to each step: i = 20 gives step 5, i = 25 gives step 6 and ends the
        // tuning, so at most five thresholds are tried.
        const auto step = static_cast<int64_t>(i / 5 + 1);
        if (step > 5) failed(step);
        lblInit.Caption("Подстройка порога компаратора (шаг " + std::to_string(step) + ")");
        // The arrays grow and keep the earlier samples, so each fit rests on all thresholds tried
        // so far.
        x.resize(i + 5);
        y1.resize(i + 5);
        y2.resize(i + 5);
        const int16_t level[1] = {static_cast<int16_t>(t)};
        need(d.WriteWInt(14, 1, level));
        for (int k = 0; k < 5; ++k) {
          drv::Wait(1100, false);
          float half[2] = {0, 0};
          need(d.ReadRSng(0xC0D8, 2, half));
          // Thresholds count from a middle of 128: a level of 140 enters the fit as 12.
          x[i] = t - 128;
          y1[i] = half[0];
          y2[i] = half[1];
          ++i;
        }
        int16_t w[1] = {0};
        need(d.ReadWInt(0x4064, 1, w));
        if (w0 == 0) w0 = w[0];
        // The meter moved its measuring window: the half-waves no longer belong to one signal shape.
        if (std::abs(w[0] - w0) >= 3) {
          ui::MsgBox("Неправильная форма сигнала.", ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
          forced();
        }
        const int32_t k = SplPubV::ApproxiCos(x, y1, y2, a, b, f, i > 5);
        if (k < 0 || k >= 1000) failed(k);
        // Half the mean of both amplitudes: 40 and 48 give 22, so the wanted threshold is 150.
        const double D = (a + b) / 4;
        // Too weak (or no) signal: no threshold can reach half its amplitude, and raising it would never end.
        if (!std::isfinite(D) || D < 1.5) failed(step);
        // Within 5 percent is good enough: for D = 22 a threshold of 149 is off by 1/22 and
        // accepted, 148 is not.
        if (std::fabs(D - t + 128) / D <= 0.05) break;
        // Rounds to the nearest level and caps it at what the 16-bit register holds.
        const double next = std::floor(D + 128.5);
        t = next > 32767 ? 32767 : static_cast<int32_t>(next);
        // D is at least 1.5 here, which rounds to 2, so the raise is at least 1 and the loop up to
        // 140 ends. For D = 8 the level goes from 136 to 140.
        const auto raise = static_cast<int32_t>(std::nearbyint(D)) / 2;
        while (t < 140) t += raise;
      }
      // These results stay in the window. The amplitudes are in threshold units of 10 mV, so 48
      // becomes 480 mV.
      mCalcFreq = f;
      mAmp1 = a * 10;
      mAmp2 = b * 10;
      if (std::fabs(y1[i - 1] - y2[i - 1]) > Cfg().MaxDeltaHalfLenCh[p] &&
          yes(std::string("Слишком большая разница длин полуволн 1-го и 2-го каналов.") + stx::vbCrLf +
              "Следует проверить с помощью осциллографа качество сигнала." + stx::vbCrLf + stx::vbCrLf +
              "Прекратить калибровку?"))
        forced();
      lblInit.Caption("Фиксация эталонной длины полуволны");
      // On the early firmware this coil makes the meter fix its reference half-wave; the run waits
      // without polling.
      need(d.WriteWByte(201, 1));
      drv::Wait(3200, false);
    }

    // ---- the additional delay ----
    if (d.MRegWSng(106) == 0) {
      lblInit.Caption("Определение дополнительной задержки");
      const auto row = [](int16_t r, const QRNEdit& t) {
        return static_cast<float>(stx::CDbl(t.Value(r)).value_or(0));
      };
      float s = row(mRowTabSpeed, ParamExt);
      if (row(mRowRefSpeed, ParamDev) == s) {
        // The meter measures on a change of the speed: the same speed again would start nothing.
        need(d.WriteWSng(0xC0D2, 1, single(s * 0.999f)));
        drv::Wait(1200, false);
        s = row(mRowTabSpeed, ParamExt);
      }
      need(d.WriteWSng(0xC0D2, 1, single(s)));
      drv::Wait(3200, false);
      float delay[1] = {0};
      need(d.ReadWSng(0xC0D4, 1, delay));
      // Answering no keeps the measured delay and goes on to the zero offset.
      if ((delay[0] < 0 || delay[0] > mDelayLimit) &&
          yes(std::string("Измеренное значение дополнительной задержки выходит за допустимые пределы.") + stx::vbCrLf +
              "Возможно, введено плохое значение базы прибора!" + stx::vbCrLf + stx::vbCrLf + "Прекратить калибровку?"))
        forced();
    }

    // ---- the zero offset ----
    if (d.MRegWSng(100) == 0) {
      need(d.WriteWByte(200, 1));
      bool on = true;
      for (int n = 70; n >= 1 && on; --n) {
        lblInit.Caption("Калибровка нуля - осталось " + std::to_string(n) + " секунд");
        drv::Wait(1000, true);
        // The coil is polled only in the last 11 of the 70 seconds, and the loop ends as soon as
        // it reads 0.
        if (n < 12) on = coilOn(200);
      }
      if (on) {
        // The result is stored instead of passed to need, so the timeout message appears even if
        // this write fails.
        link = d.WriteWByte(200, 0) > 0;
        ui::MsgBox(std::string("Что-то не так!") + stx::vbCrLf + "Истекло время ожидания завершения калибровки." +
                       stx::vbCrLf + kForced311,
                   ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
        lblInit.Caption(kForced311);
      } else {
        float z[1] = {0};
        need(d.ReadWSng(0xC0C8, 1, z));
        // Written as a negated range so that a value that is not a number is reported too; every
        // comparison with it is false.
        if (!(z[0] >= -0.008f && z[0] <= 0.008f))
          ui::MsgBox(std::string("Калибровка завершена, но что-то не так!") + stx::vbCrLf +
                         "Измеренное значение смещения нуля dT0 выходит за допустимые пределы." + stx::vbCrLf +
                         "Возможно, введено плохое значение базы прибора!",
                     ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
        lblInit.Caption(kDone);
      }
    } else {
      lblInit.Caption(kDone);
    }
  } catch (const Stop&) {}
  Free();
  if (link) {
    ReadDevice();
  } else {
    ui::MsgBox("Ошибка связи с прибором.", ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
    // After a lost link the write commands and the calibration are disabled, as the window cannot
    // vouch for the meter's state.
    EnableCommands(false);
  }
  lblInit.Caption("Калибровка");
  lblInit.ForeColor(fore);
  lblInit.BackColor(back);
}
