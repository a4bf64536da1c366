// The calibration of the measuring channels on standing water: the optimal probe frequency, the additional delay
// and the zero offset dT0, measured by the meter on command, checked, written back rounded and shown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drivers/common/modbus.h"
#include "drivers/multichannel/common/mc_driver.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "link/device/ovsensor.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;

namespace mc {

namespace {

// budget() clamps a channel's limits to this range before it works out how long a search may take,
// so the widest window counts 46 positions.
constexpr int32_t kFirstProbe = 0, kLastProbe = 45;

// A value kept to `decimals` decimals, a half away from zero.
float Rounded(float v, int decimals) {
  // The scaling runs in double, so the product keeps the float's digits until the rounding:
  // -0.0012345678 at 6 decimals becomes -1234.5678, then -1235, then -0.001235.
  const double m = std::pow(10.0, decimals);
  return static_cast<float>(std::round(static_cast<double>(v) * m) / m);
}

// Ends the run: a failed exchange (link false) or the operator's stop.
struct Stop {};

}  // namespace

// Bit 1 of steps asks for the frequency search, bit 2 for the delay, bit 4 for the zero offset,
// and they run in that order. A failed exchange and the operator's stop both throw Stop to the one
// catch. The clean-up after it runs however the steps ended and tells the two apart by link.
void ViewFrame::Calibrate(int32_t steps) {
  // A frequency search is followed by both other measurements: 1, 3 and 5 become 7. The delays
  // zeroed for the search are therefore measured again in the same run.
  if (steps & 1) steps = 7;
  const CalPlan p = Calibration();
  const int32_t b = p.chBeg, e = p.chEnd, k = e - b + 1;
  // Left before Busy(), so no Free() is owed.
  if (k < 1 || k > 4) return;
  auto sz = [](int32_t n) { return static_cast<size_t>(n); };
  Busy();
  if (mSnr) mSnr->StandartSet(-1);
  bool link = true, switched = false, zeroed = false, delaysFilled = false;
  std::vector<int16_t> kept(sz(p.switchCount)), words(sz(k));
  std::vector<float> keptDelays(sz(k)), floats(sz(k));
  // Only a failed exchange clears link; the operator's stops throw Stop directly and leave it
  // true, so the run then ends with the normal read.
  auto need = [&](int32_t got) {
    if (got <= 0) {
      link = false;
      throw Stop{};
    }
  };
  auto paintGmc = [this] { ParamGmc.RePaint(); };
  try {
    need(drv_.ReadWInt(p.switchReg, p.switchCount, kept));
    std::vector<int16_t> wanted(sz(p.switchCount));
    // Only the channels under calibration stay on: with four switches and channels 1 to 2 the
    // block is 0, 1, 1, 0.
    for (int32_t i = 0; i < p.switchCount; ++i) wanted[sz(i)] = i >= b && i <= e ? 1 : 0;
    if (wanted != kept) {
      // Set before the write, because a write whose answer is lost may still have reached the
      // meter and has to be undone too. The same holds for zeroed below.
      switched = true;
      need(drv_.WriteWInt(p.switchReg, p.switchCount, wanted));
    }
    if (steps & 3) {
      // The delays the run zeroes go back into the meter should the run end before it measures them.
      need(drv_.ReadWSng(p.delayReg + 2 * b, k, keptDelays));
      std::vector<float> zeros(sz(k), 0.0f);
      zeroed = true;
      need(drv_.WriteWSng(p.delayReg + 2 * b, k, zeros));
      drv::Wait(1200, false);
    }
    need(drv_.ReadRInt(p.errReg + b, k, std::span<int16_t>(words)));
    std::vector<std::string> lines;
    for (int32_t c = b; c <= e; ++c) {
      const auto w = static_cast<uint16_t>(words[sz(c - b)]);
      // Bit j of a channel's word belongs to label j, whose tooltip is the text shown. A bit
      // without a label adds no line and does not stop the run.
      for (int j = 0; j <= lblErr.UBound() && j < 16; ++j)
        if ((w >> j & 1) != 0 && lblErr.Exists(j))
          lines.push_back("Канал №" + std::to_string(c + 1) + ": " + lblErr[j].ToolTipText());
    }
    if (!lines.empty()) {
      std::string text = std::string("НЕШТАТНАЯ СИТУАЦИЯ!") + stx::vbCrLf;
      for (const auto& l : lines) text += l + stx::vbCrLf;
      text += std::string(stx::vbCrLf) + "Калибровка невозможна!";
      ui::MsgBox(text, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
      throw Stop{};
    }
    if (steps & 1) SearchFrequencies(p, link);
    // Read after the search, right before the measurements that need still water. Either sign
    // counts, and one channel beyond 0.05 is enough to raise the question.
    need(drv_.ReadRSng(p.velReg + 2 * b, k, floats));
    bool moving = false;
    for (float v : floats) moving = moving || std::fabs(v) > 0.05f;
    if (moving && ui::MsgBox(std::string("ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ") + stx::vbCrLf +
                                 "Калибровку следует проводить на стоячей воде!" + stx::vbCrLf + stx::vbCrLf +
                                 "Убедитесь, действительно ли поток остановлен?" + stx::vbCrLf +
                                 "ЕСЛИ ВОДА ДЕЙСТВИТЕЛЬНО ДВИГАЛАСЬ, ТО НУЖНО ОТВЕЧАТЬ \"Нет\"!" + stx::vbCrLf +
                                 stx::vbCrLf + "Продолжить калибровку?",
                             ui::vbYesNo | ui::vbSystemModal) == ui::vbNo)
      throw Stop{};
    std::vector<int16_t> ones(sz(k), 1), offs(sz(k), 0);
    if (steps & 2) {
      if (mCmdCal >= 0) ParamGmc.CmdCaption(mCmdCal, "Доп. задержка");
      paintGmc();
      const float speed = RowSingle(ParamExt, mRowTabSpeed), visc = RowSingle(ParamExt, mRowTabVisc);
      if (p.together) {
        std::vector<float> all(sz(k), speed);
        need(drv_.WriteWSng(p.speedReg + 2 * b, k, all));
      } else {
        // Without p.together each speed goes in a request of its own, two registers further per
        // channel. The viscosities go as one block either way.
        for (int32_t c = b; c <= e; ++c) {
          const float one[1] = {speed};
          need(drv_.WriteWSng(p.speedReg + 2 * c, 1, one));
        }
      }
      std::vector<float> viscs(sz(k), visc);
      need(drv_.WriteWSng(p.viscReg + 2 * b, k, viscs));
      drv::Wait(8000, false);
      // The run flags stay at 1 for five seconds and return to 0 before the result is read; the
      // dT0 step follows the same pattern.
      need(drv_.WriteWInt(p.delayRun + b, k, ones));
      drv::Wait(5000, false);
      need(drv_.WriteWInt(p.delayRun + b, k, offs));
      // From here the delay registers count as measured, so a later failure or stop no longer puts
      // the old delays back.
      delaysFilled = true;
      need(drv_.ReadWSng(p.delayReg + 2 * b, k, floats));
      // The selector of the first channel decides for the whole range: no selector or a non-zero
      // one gives 0 to 13, zero gives 10 to 20.
      const bool narrow = p.selectorElem < 0 || drv_.MRegWChr(p.selectorElem + p.selectorStep * b) != 0;
      const float lo = narrow ? 0.0f : 10.0f, hi = narrow ? 13.0f : 20.0f;
      bool out = false;
      for (int32_t c = b; c <= e; ++c) {
        const float v = Rounded(floats[sz(c - b)], 5);
        floats[sz(c - b)] = v;
        drv_.MRegWSng(p.delayElem + p.elemStep * c, v);
        // Written as a negation so that a NaN, which fails both comparisons, counts as out of
        // range.
        out = out || !(lo <= v && v <= hi);
      }
      // The rounded delays are written before the question, so answering "stop" does not take them
      // back. The outcome is kept in link instead of thrown, so the question appears even after a
      // failed write.
      link = drv_.WriteWSng(p.delayReg + 2 * b, k, floats) > 0;
      if (out && ui::MsgBox(std::string("Измеренное значение дополнительной задержки выходит за допустимые пределы.") +
                                stx::vbCrLf + "Возможно, введено плохое значение базы прибора!" + stx::vbCrLf +
                                stx::vbCrLf + "Прекратить калибровку?",
                            ui::vbYesNo | ui::vbSystemModal) == ui::vbYes)
        throw Stop{};
      if (!link) throw Stop{};
      drv::Wait(5000, false);
    }
    if (steps & 4) {
      if (mCmdCal >= 0) ParamGmc.CmdCaption(mCmdCal, "Смещение нуля dT0");
      paintGmc();
      need(drv_.WriteWInt(p.dt0Run + b, k, ones));
      drv::Wait(5000, false);
      need(drv_.WriteWInt(p.dt0Run + b, k, offs));
      need(drv_.ReadWSng(p.dt0Reg + 2 * b, k, floats));
      bool out = false;
      for (int32_t c = b; c <= e; ++c) {
        const float v = Rounded(floats[sz(c - b)], 6);
        floats[sz(c - b)] = v;
        drv_.MRegWSng(p.dt0Elem + p.elemStep * c, v);
        out = out || std::fabs(v) > 0.009f;
      }
      // Not thrown either, so that the warning about the limits is still shown; the clean-up acts
      // on link.
      link = drv_.WriteWSng(p.dt0Reg + 2 * b, k, floats) > 0;
      if (out)
        ui::MsgBox(std::string("Калибровка завершена, но что-то не так!") + stx::vbCrLf +
                       "Измеренное значение смещения нуля dT0 выходит за допустимые пределы." + stx::vbCrLf +
                       "Возможно, введено плохое значение базы прибора!",
                   ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
    }
  } catch (const Stop&) {}
  // Runs after a successful calibration too. If the switches cannot be restored, link turns false
  // and the run ends as a link error.
  if (switched && drv_.WriteWInt(p.switchReg, p.switchCount, kept) <= 0) {
    ui::MsgBox(std::string("Перед началом калибровки были отключены измерения в неиспользуемых каналах.") +
                   stx::vbCrLf + "Из-за сбоя связи восстановить прежнее состояние не удалось!",
               ui::vbOKOnly | ui::vbCritical);
    link = false;
  }
  // Link() counts channels from 1 and the image from 0: link 2 takes the element at dt0Elem +
  // elemStep.
  if (mSnr && link && mSnr->Link() >= 1) {
    mSnr->PVal(drv_.MRegWSng(p.dt0Elem + p.elemStep * (mSnr->Link() - 1)));
    mSnr->Pprm()->SetValueDev(mSnr->Pprm()->ValueCur());  // the meter's own, read back
  }
  // keptDelays holds the meter's values whenever zeroed is set, since the read before it must have
  // succeeded. This comes before ReadDevice so that the restored delays are what it finds.
  if (zeroed && !delaysFilled) drv_.WriteWSng(p.delayReg + 2 * b, k, keptDelays);
  if (link) {
    ReadDevice(0);
  } else {
    mDevRead = false;
    ReadDevice(1);
    ui::MsgBox("Ошибка связи с прибором.", ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
  }
  Free();
}

// Starts the search on the channels at once or one after another and waits while their registers
// read 1. Running out of time is only reported and the calibration goes on; a failed exchange
// throws Stop to Calibrate with link false.
void ViewFrame::SearchFrequencies(const CalPlan& p, bool& link) {
  const int32_t b = p.chBeg, e = p.chEnd, k = e - b + 1;
  auto budget = [&](int32_t c) {
    // Limits from the image are probe list positions: garbage there must not block the window for days.
    const int32_t L = std::clamp<int32_t>(drv_.MRegWChr(p.loElem + c), kFirstProbe, kLastProbe);
    const int32_t U = std::clamp<int32_t>(drv_.MRegWChr(p.hiElem + c), kFirstProbe, kLastProbe);
    // Rounds of about a second: limits 39 and 44 with two channels give (6 * 2 + 1) * 10 = 130.
    // After the clamp the most is (46 * 4 + 1) * 10 = 1850, about half an hour.
    return (static_cast<int16_t>(U - L + 1) * k + 1) * 10;
  };
  auto fail = [&](int32_t got) {
    link = got > 0;
    if (!link) throw Stop{};
  };
  auto late = [] { ui::MsgBox("ПОЧЕМУ-ТО НЕ УСПЕЛА!", ui::vbOKOnly); };
  if (p.together) {
    std::vector<int16_t> v(static_cast<size_t>(k), 1);
    fail(drv_.WriteWInt(p.searchReg + b, k, v));
    drv::Wait(200, false);
    // The limits of the first channel stand for the whole group.
    int32_t n = budget(b);
    bool busy = true;
    while (busy && n > 0) {
      // The countdown shown runs ten rounds ahead of the real one: 130 shows as 120, and the last
      // ten rounds show 0.
      if (mCmdOpt >= 0) ParamGmc.CmdCaption(mCmdOpt, std::to_string(n > 10 ? n - 10 : 0));
      ParamGmc.RePaint();
      drv::Wait(1000, false);
      // The meter is asked only in the last seconds of the budget.
      if (n < 20 && n % 5 == 0) {
        // Reached at n = 15, 10 and 5; a single channel still reading 1 keeps the wait going.
        fail(drv_.ReadWInt(p.searchReg + b, k, v));
        busy = false;
        for (int16_t x : v) busy = busy || x == 1;
      }
      --n;
    }
    if (busy) late();
    return;
  }
  bool busy = false;
  for (int32_t c = b; c <= e; ++c) {
    const int16_t one[1] = {1};
    link = drv_.WriteWInt(p.searchReg + p.searchStep * c, 1, one) > 0;
    drv::Wait(200, false);
    int32_t n = budget(c);
    busy = true;
    while (busy && n > 0) {
      if (!link) throw Stop{};
      if (mCmdOpt >= 0)
        ParamGmc.CmdCaption(mCmdOpt, "К" + std::to_string(c + 1) + ":  " + std::to_string(n > 10 ? n - 10 : 0));
      ParamGmc.RePaint();
      drv::Wait(1000, false);
      int16_t got[1] = {0};
      link = drv_.ReadWInt(p.searchReg + p.searchStep * c, 1, got) > 0;
      busy = got[0] == 1;
      --n;
    }
    // Catches a failure in the last exchange, which the test at the top of the loop no longer
    // sees, and a failed start when the budget allowed no round.
    if (!link) throw Stop{};
    if (busy) late();
    // The frequency found; the run goes on should this read fail, and the end reads the meter anew.
    int16_t f[1] = {0};
    drv_.ReadWInt(p.freqReg + 32 * c, 1, f);
  }
  if (mCmdOpt >= 0) {
    ParamGmc.CmdCaption(mCmdOpt, busy ? "НЕУДАЧА" : "УСПЕХ");
    ParamGmc.CmdColorBk(mCmdOpt, ParamGmc.ColorCmdBk());
    ParamGmc.CmdColorFr(mCmdOpt, ParamGmc.ColorCmdFr());
  }
  // Swapped colours make the calibration button stand out while the search button returns to its
  // normal ones.
  if (mCmdCal >= 0) {
    ParamGmc.CmdColorBk(mCmdCal, ParamGmc.ColorCmdFr());
    ParamGmc.CmdColorFr(mCmdCal, ParamGmc.ColorCmdBk());
  }
  ParamGmc.RePaint();
}

}  // namespace mc
