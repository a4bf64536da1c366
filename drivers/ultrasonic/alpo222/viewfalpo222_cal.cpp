// The calibration of both channels of the two-channel meter on standing water: the probe frequency search of each
// channel in turn, the additional delay and the zero offset dT0, measured by the meter on command, rounded, written
// back and checked. Every failed exchange ends the run as a lost link.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drivers/common/modbus.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kForced = "Калибровка завершена принудительно!";

// A value as the text of its first `decimals` decimals (no trailing zeros) and back as a single.
float Rounded(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return std::strtof(buf, nullptr);
}

// How a run ends before its last step.
struct LinkLost {};
struct Stopped {};

// The window system runs once, then the wait.
void Second() {
  drv::Wait(0, true);
  drv::Wait(1000, false);
}

}  // namespace

void ViewFALPO222::Calibrate(int32_t steps) {
  const ui::Color fore = lblInit.ForeColor(), back = lblInit.BackColor();
  lblInit.ForeColor(back);
  lblInit.BackColor(fore);
  if (steps & 1) steps = 7;
  Busy();
  if (mSnr) mSnr->StandartSet(-1);

  bool link = true;
  // What the run changes in the meter before it measures, kept so that a run that ends early gives it back.
  float keptDelays[2] = {0, 0};
  int16_t keptSwitches[2] = {1, 1};
  bool delaysCleared = false, delaysWritten = false, switched = false, switchesBack = false;
  auto need = [&](int32_t got) {
    if (got <= 0) throw LinkLost{};
  };
  auto words = [](int16_t a, int16_t b) { return std::array<int16_t, 2>{a, b}; };
  try {
    if (steps & 3) need(drv_.ReadWSng(215, 2, keptDelays));
    if (steps & 1) need(drv_.ReadWInt(259, 2, keptSwitches));
    if (steps & 3) {
      lblInit.Caption("Обнуление дополнительной задержки");
      const float zeros[2] = {0, 0};
      delaysCleared = true;
      need(drv_.WriteWSng(215, 2, zeros));
      drv::Wait(1200, false);
    }
    int16_t err[2] = {0, 0};
    need(drv_.ReadRInt(40, 2, err));
    if (err[0] != 0 || err[1] != 0) {
      std::string text = "НЕШТАТНАЯ СИТУАЦИЯ!";
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i <= 10; ++i)
          if ((err[ch] & (1 << i)) != 0)
            text += std::string(stx::vbCrLf) + "Канал №" + std::to_string(ch + 1) + ": " + lblErr[i].ToolTipText();
      text += std::string(stx::vbCrLf) + stx::vbCrLf + "Калибровка невозможна!";
      ui::MsgBox(text, ui::vbCritical | ui::vbOKOnly | ui::vbSystemModal);
      throw Stopped{};
    }
    if (steps & 1) {
      for (int ch = 0; ch < 2; ++ch) {
        const auto only = words(ch == 0 ? 1 : 0, ch == 1 ? 1 : 0);
        switched = true;
        need(drv_.WriteWInt(259, 2, only));
        drv::Wait(200, false);
        const int16_t one[1] = {1};
        need(drv_.WriteWInt(416 + ch, 1, one));
        // Ten seconds per entry of channel 1's search range, for either channel.
        int32_t n = (int32_t{drv_.MRegWChr(56)} - drv_.MRegWChr(54) + 2) * 10;
        bool busy = true;
        while (busy && n > 0) {
          const int32_t shown = n > 10 ? n - 10 : 0;
          lblInit.Caption("Kанал " + std::to_string(ch + 1) + ": осталось " + std::to_string(shown) + Seconds(shown));
          Second();
          // The meter is asked only in the last twenty seconds, twice.
          if (n < 20 && (n + 2) % 10 == 0) {
            int16_t got[1] = {0};
            need(drv_.ReadWInt(416 + ch, 1, got));
            busy = got[0] == 1;
          }
          --n;
        }
        if (busy) ui::MsgBox("Канал " + std::to_string(ch + 1) + ": ПОЧЕМУ-ТО НЕ УСПЕЛА!", ui::vbOKOnly);
      }
      const auto both = words(1, 1);
      need(drv_.WriteWInt(259, 2, both));
      switchesBack = true;
    }
    float v[2] = {0, 0};
    need(drv_.ReadRSng(36, 2, v));
    if ((std::fabs(v[0]) > 0.05f || std::fabs(v[1]) > 0.05f) &&
        ui::MsgBox(std::string("ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ") + stx::vbCrLf +
                       "Калибровку следует проводить на стоячей воде!" + stx::vbCrLf + stx::vbCrLf +
                       "Убедитесь, действительно ли поток остановлен?" + stx::vbCrLf +
                       "ЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО НУЖНО ОТВЕЧАТЬ \"Нет\"!" + stx::vbCrLf + stx::vbCrLf +
                       "Продолжить калибровку?",
                   ui::vbYesNo | ui::vbSystemModal) == ui::vbNo)
      throw Stopped{};
    const auto ones = words(1, 1), offs = words(0, 0);
    if (steps & 2) {
      lblInit.Caption("Определение дополнительной задержки");
      drv::Wait(0, true);
      const float s = RowSingle(ParamExt, mRowTabSpeed);
      if (s != drv_.MRegWSng(58) || s != drv_.MRegWSng(59)) {
        const float speeds[2] = {s, s};
        need(drv_.WriteWSng(219, 2, speeds));
      }
      drv::Wait(8000, false);
      need(drv_.WriteWInt(422, 2, ones));
      drv::Wait(5000, false);
      need(drv_.WriteWInt(422, 2, offs));
      need(drv_.ReadWSng(215, 2, v));
      for (int c = 0; c < 2; ++c) {
        v[c] = Rounded(v[c], 5);
        drv_.MRegWSng(56 + c, v[c]);
      }
      const bool ok = drv_.WriteWSng(215, 2, v) > 0;
      delaysWritten = ok;
      if ((v[0] < 0 || v[0] > 5 || v[1] < 0 || v[1] > 5) &&
          ui::MsgBox(std::string("Измеренное значение дополнительной задержки выходит за допустимые пределы.") +
                         stx::vbCrLf + "Возможно, введено плохое значение базы прибора!" + stx::vbCrLf + stx::vbCrLf +
                         "Прекратить калибровку?",
                     ui::vbYesNo | ui::vbSystemModal) == ui::vbYes)
        throw Stopped{};
      if (!ok) throw LinkLost{};
      drv::Wait(5000, false);
    }
    if (steps & 4) {
      lblInit.Caption("Смещение нуля dT0");
      drv::Wait(0, true);
      need(drv_.WriteWInt(420, 2, ones));
      drv::Wait(5000, false);
      need(drv_.WriteWInt(420, 2, offs));
      need(drv_.ReadWSng(211, 2, v));
      for (int c = 0; c < 2; ++c) {
        v[c] = Rounded(v[c], 6);
        drv_.MRegWSng(54 + c, v[c]);
      }
      const bool ok = drv_.WriteWSng(211, 2, v) > 0;
      if (std::fabs(v[0]) > 0.009f || std::fabs(v[1]) > 0.009f)
        ui::MsgBox(std::string("Калибровка завершена, но что-то не так!") + stx::vbCrLf +
                       "Измеренное значение смещения нуля dT0 выходит за допустимые пределы." + stx::vbCrLf +
                       "Возможно, введено плохое значение базы прибора!",
                   ui::vbCritical | ui::vbOKOnly | ui::vbSystemModal);
      if (!ok) throw LinkLost{};
      lblInit.Caption("Калибровка завершена.");
    }
  } catch (const LinkLost&) {
    link = false;
  } catch (const Stopped&) {
    lblInit.Caption(kForced);
  }
  // A run that ended early gives back, as far as the line lets it, the delays it cleared and the channel it
  // switched off; a successful run has rewritten both itself.
  if (delaysCleared && !delaysWritten) drv_.WriteWSng(215, 2, keptDelays);
  if (switched && !switchesBack) drv_.WriteWInt(259, 2, keptSwitches);
  Free();
  if (link) {
    ReadDevice(1);
  } else {
    mReadOk = false;
    ReadDevice(1);
    ui::MsgBox("Ошибка связи с прибором.", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
  }
  lblInit.Caption("Калибровка");
  lblInit.ForeColor(fore);
  lblInit.BackColor(back);
}
