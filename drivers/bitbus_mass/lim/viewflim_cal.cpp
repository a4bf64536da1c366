// The zero-flow calibration of the LIM meter on still water: the meter's status and the flow velocity checked, the
// water data handed over, the additional delay and the zero offset measured by the meter (each only where it holds
// none), the results checked, and the liquid type set back to water.
#include <cmath>
#include <span>
#include <string>

#include "base/water.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/common/modbus.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

// Each limit is compared strictly, so a value equal to it still passes: a delay of 20.0 goes on
// without a question, 20.5 asks. kStillWater is tested before the measurements, kSettled after
// them and 50 times tighter.
constexpr float kStillWater = 0.1f, kDelayLo = 10.0f, kDelayHi = 20.0f, kDt0Max = 0.018f, kSettled = 0.002f;
constexpr int kMeasureSeconds = 30, kSettleSeconds = 4;

// How the run ends before its last step: a failed exchange, or the operator's (or the meter's) refusal.
enum class End { Link, Forced };
// Thrown and caught within Calibrate only, so an early end still reaches the write of the liquid
// type, the refresh of the rows and Free.
struct Stop {
  End why;
};

}  // namespace

void ViewFLIM::CalProgress(const std::string& text) {
  if (mCmdCal >= 0) ParamGmc.CmdCaption(mCmdCal, text);
}

void ViewFLIM::Calibrate() {
  Busy();
  auto caption = [this](const std::string& text) { CalProgress(text); };
  // The driver's calls report success by a positive result; zero or less ends the run as a link
  // failure.
  auto need = [](int32_t got) {
    if (got <= 0) throw Stop{End::Link};
  };
  // DoEvents lets the window handle its events between the waits, while Busy keeps the editors
  // disabled.
  auto countdown = [&](const std::string& stem, int seconds) {
    for (int n = seconds; n >= 1; --n) {
      caption(stem + " (осталось " + std::to_string(n) + " сек.)");
      ui::DoEvents();
      drv::Wait(1000, false);
    }
  };
  // Runs one of the meter's own measurements: 1 starts it, 0 ends it, 2 takes its result into reg.
  auto measure = [&](int32_t run, int32_t reg, const std::string& stem) {
    // The order matters: reg is read only after the run has been started, given its 30 seconds,
    // ended and its result taken.
    caption(stem);
    const int16_t one[1] = {1}, zero[1] = {0}, two[1] = {2};
    need(drv_.WriteWInt(run, 1, one));
    countdown(stem, kMeasureSeconds);
    need(drv_.WriteWInt(run, 1, zero));
    need(drv_.WriteWInt(run, 1, two));
    float r[1] = {0};
    need(drv_.ReadWSng(reg, 1, r));
    return r[0];
  };
  try {
    int16_t status[1] = {0};
    need(drv_.ReadRInt(kRegStatus, 1, std::span<int16_t>(status)));
    // Any of the seven low bits refuses the calibration, but only bits 0 to 3 have a text: a mask
    // of 5 lists №0 and №2, while 16 shows the heading and the refusal alone.
    const int32_t bits = status[0] & 0x7F;
    if (bits != 0) {
      static const char* const kNames[] = {"№0 - F>Fмакс.", "№1 - Имп>Норма", "№2 - Q < Qмин", "№3 - Q > Qмакс"};
      std::string text = "НЕШТАТНАЯ СИТУАЦИЯ!";
      for (int i = 0; i < 4; ++i)
        if ((bits >> i & 1) != 0) text += std::string(stx::vbCrLf) + kNames[i];
      text += std::string(stx::vbCrLf) + stx::vbCrLf + "Калибровка невозможна!";
      ui::MsgBox(text, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
      throw Stop{End::Forced};
    }
    float v[1] = {0};
    need(drv_.ReadRSng(kRegVelocity, 1, v));
    // The sign is dropped, so flow in either direction counts. If the operator chooses to
    // continue, the run goes straight to the measurements without writing the water data.
    if (std::fabs(v[0]) > kStillWater) {
      if (ui::MsgBox(std::string("ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ") + stx::vbCrLf +
                         "Калибровку следует проводить на стоячей воде!" + stx::vbCrLf + stx::vbCrLf +
                         "Убедитесь, действительно ли поток остановлен?" + stx::vbCrLf +
                         "ЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО НУЖНО ОТВЕЧАТЬ \"Нет\"!" + stx::vbCrLf + stx::vbCrLf +
                         "Продолжить калибровку?",
                     ui::vbYesNo | ui::vbSystemModal) == ui::vbNo)
        throw Stop{End::Forced};
    } else {
      // The rows are refreshed first because the values sent below are taken from them, not from
      // the water inputs.
      if (SplPubV::Inputs().UseTempInput > 0) {
        const bool measured = DevCoreCall::ReadWaterInputs();
        WaterRowsFrom(SplPubV::Water().WaterTemp);
        if (!measured) throw Stop{End::Link};
      }
      if (mSnr) mSnr->StandartSet(-1);
      const float temp[1] = {RowSingle(ParamExt, mRowTemp)};
      drv_.WriteWSng(kRegWaterTemp, 1, temp);  // the meter measures without it too
      const float speed[1] = {RowSingle(ParamExt, mRowTabSpeed)};
      need(drv_.WriteWSng(kRegRefSpeed, 1, speed));
      const float visc[1] = {RowSingle(ParamExt, mRowTabVisc)};
      need(drv_.WriteWSng(kRegRefVisc, 1, visc));
    }
    // The value tested is the one in the driver's image, and only an exact 0 counts as none: a
    // meter holding 12.5 skips this measurement.
    if (drv_.MRegWSng(25) == 0) {
      const float d = measure(kRegDelayRun, kRegDelay, "Калибровка доп. задержки");
      // By now the meter has been told to take the result, so stopping here does not undo it.
      if ((d < kDelayLo || d > kDelayHi) &&
          ui::MsgBox(std::string("Измеренное значение дополнительной задержки выходит за допустимые пределы.") +
                         stx::vbCrLf + "Возможно, введено плохое значение базы прибора!" + stx::vbCrLf + stx::vbCrLf +
                         "Прекратить калибровку?",
                     ui::vbYesNo | ui::vbSystemModal) == ui::vbYes)
        throw Stop{End::Forced};
    }
    if (drv_.MRegWSng(24) == 0) {
      const float z = measure(kRegDt0Run, kRegDt0, "Калибровка смещ. нуля");
      // Beyond the limit the operator is only told; the run goes on to the settling check.
      if (std::fabs(z) > kDt0Max)
        ui::MsgBox(std::string("Калибровка завершена, но что-то не так!") + stx::vbCrLf +
                       "Измеренное значение смещения нуля dT0 выходит за допустимые пределы." + stx::vbCrLf +
                       "Возможно, введено плохое значение базы прибора!",
                   ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
    }
    countdown("Ожидаем стабилизации расхода", kSettleSeconds);
    need(drv_.ReadRSng(kRegVelocity, 1, v));
    if (std::fabs(v[0]) > kSettled)
      ui::MsgBox(
          std::string("Слишком высокая скорость потока.") + stx::vbCrLf + "Вероятно требуется повторная калибровка!",
          ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
    caption("Калибровка завершена");
  } catch (const Stop& stop) {
    // A link failure leaves the last progress text; its message appears only if the write below
    // fails too.
    if (stop.why == End::Forced) caption("Калибровка завершена принудительно!");
  }
  const int16_t water[1] = {0};
  // Reached on every path, refusals included. Success rereads the meter, which brings the newly
  // measured delay and offset into the image and the rows.
  if (drv_.WriteWInt(kRegLiquid, 1, water) > 0) {
    ReadDevice(0);
  } else {
    // Cleared before the call because ReadDevice(1) fills from the image without touching the
    // flag, and then sets the commands by the last read.
    mReadOk = false;
    ReadDevice(1);
    ui::MsgBox("Ошибка связи с прибором.", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
  }
  Free();
}
