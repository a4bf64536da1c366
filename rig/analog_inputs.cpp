// The counter unit's analogue inputs: the raw exchange that collects the unit's reply, and the reading of the
// water temperature and pressure transducers into the water state.
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/water.h"
#include "link/counter/rs232c.h"
#include "native/bind/nativebind.h"
#include "platform/timing/timing.h"
#include "platform/ui/services.h"
#include "rig/analog_reply.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"

namespace {

namespace ui = stx::ui;

constexpr int32_t kFirstByteMs = 350;  // how long the reply's first byte may take
constexpr int32_t kNextByteMs = 200;   // the collection goes on this long after each new byte
constexpr uint32_t kCollectStepMs = 16;
constexpr int64_t kZeroWaitMs = 10100;  // a transducer reading 0 is asked again this long after the first request
constexpr int kZeroWaitStepMs = 100;
constexpr const char* kTitle = "Измерение температуры";

// The reading of input 1 or 2; an input number outside them names no input.
bool InputInUse(int32_t input) { return input == 1 || input == 2; }

}  // namespace

bool ImpCntC::SendCmd(const std::vector<uint8_t>& qOut) {
  const bool wasOff = mStatus == StsOff || !mLine || !mLine->IsOpen();
  if (!ICOpen()) return false;
  mStatus = StsRaw;
  mReceiveLog.clear();
  DiscardInput();
  bool ok = Send(qOut);
  if (ok) {
    // On the unit's clock, as its acknowledgement windows: the windows measure how long the unit takes to answer.
    int32_t since = Now();
    int32_t window = kFirstByteMs;
    size_t seen = 0;
    // A line error closes the line under the collection (the state is then no longer StsRaw): nothing more can
    // come, and the exchange has failed.
    while (mStatus == StsRaw && TmDiff(Now(), since) < window) {
      stx::Sleep(kCollectStepMs);
      LetEventsRun();
      if (mReceiveLog.size() != seen) {
        seen = mReceiveLog.size();
        since = Now();
        window = kNextByteMs;
      }
    }
    ok = mStatus == StsRaw;
  }
  EndAwait();
  if (wasOff && mStatus != StsOff) return ICClose() && ok;
  return ok;
}

bool ImpCntC::GetFRTrmr() {
  SplPubV::InputsState& in = SplPubV::Inputs();
  SplPubV::WaterState& water = SplPubV::Water();
  int zeroReads = 0;
  for (;;) {
    // The receiver belongs to a running cycle (or to another exchange): a raw exchange now would take the
    // cycle's counts and its end as the reply and leave the cycle for lost.
    if (mStatus != StsOff && mStatus != StsWait && mLine && mLine->IsOpen()) return false;

    // On the window system's clock: the wait for a transducer below runs by letting that system run.
    const int64_t t0 = ui::NowMs();
    AnalogReply::Readings readings;
    std::string error;
    if (!SendCmd({0x75}))
      error = std::string(ui::vbCrLf) + "Ошибка в SendCmd(qOut)";
    else
      error = AnalogReply::Check(mReceiveLog, readings);
    if (!error.empty()) {
      const std::string prompt =
          "Ошибка чтения температуры!" + error + ui::vbCrLf + ui::vbCrLf + "Повторить измерение?";
      if (ui::MsgBox(prompt, ui::vbYesNo | ui::vbSystemModal, kTitle) == ui::vbYes) continue;
      return false;
    }
    in.InputRaw[0] = readings.Input1;
    in.InputRaw[1] = readings.Input2;

    const int32_t tempInput = in.TempInput();
    const int32_t pressInput = in.PressInput();
    auto readsZero = [&](int32_t input) { return InputInUse(input) && in.InputRaw[input - 1] == 0; };
    if (readsZero(tempInput) || readsZero(pressInput)) {
      // A transducer just switched on reads 0 for a few seconds: wait once and ask again.
      if (++zeroReads == 1) {
        SplMainM::BusyScope busy;
        ui::MsgBox(std::string("Нужно немного подождать (~10 секунд).") + ui::vbCrLf + "Просто нажмите кнопку \"Ok\"" +
                       ui::vbCrLf + " - программа сама в нужный момент выйдет из режима ожидания.",
                   ui::vbOKOnly, kTitle);
        while (ui::NowMs() - t0 < kZeroWaitMs) ui::Wait(kZeroWaitStepMs);
        continue;
      }
      ui::MsgBox(std::string("С измерением температуры что-то не так.") + ui::vbCrLf +
                     "Сообщите, пожалуйста, разработчику" + ui::vbCrLf + "о том, что получили это сообщение.",
                 ui::vbExclamation | ui::vbSystemModal, kTitle);
      return false;
    }

    if (InputInUse(tempInput)) {
      const SplPubV::ScaleRec& s = in.TempInScale;
      water.WaterTemp = in.InputRaw[tempInput - 1] / 10.0 * s.Slope + s.Offset;
      water.WaterSoundSpeed = RulM::WaterSoundSpeed(water.WaterTemp);
      water.WaterViscosity = RulM::WaterKinVisc(water.WaterTemp);
    }
    if (InputInUse(pressInput)) {
      const SplPubV::ScaleRec& s = in.PressInScale;
      water.WaterPressure = in.InputRaw[pressInput - 1] / 10.0 * s.Slope + s.Offset;
    }
    if (InputInUse(tempInput) || InputInUse(pressInput))
      water.WaterDensity =
          RulM::WaterDensity(water.WaterTemp, SplPubV::Ambient().AirPressure / 1000 + water.WaterPressure) / 1000;
    return true;
  }
}
