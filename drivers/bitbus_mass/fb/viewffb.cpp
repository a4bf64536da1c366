/*
 * Runs the meter's service window: it lays out the parameter rows, fills them from the meter,
 * writes them back and starts a calibration. Panel rows are the shared state, as ReadDevice stores
 * replies in them and WriteDevice builds its frames from them. Both stop at a failed exchange, so
 * rows or settings handled before it keep their new values. SetDefaults only changes rows and then
 * goes through WriteDevice. A flag set by the last pulse-mode read decides whether that mode may
 * be written.
 */
#include "drivers/bitbus_mass/fb/viewffb.h"

#include <memory>

#include "drivers/bitbus_mass/common/bb_view_protocol.h"
#include "drivers/bitbus_mass/fb/ovfbc.h"
#include "drivers/common/modbus.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"

namespace {

using namespace bb;
using stx::Variant;
namespace ui = stx::ui;

Variant TextList(std::initializer_list<const char*> texts) {
  Variant::Array a;
  for (const char* t : texts) a.emplace_back(std::string(t));
  return Variant(std::move(a));
}

}  // namespace

void ViewFFB::Register() {
  drv::RegisterView(OvFBC::kTypeCode,
                    [](DeviceDriver&) -> std::unique_ptr<drv::ViewWindow> { return std::make_unique<ViewFFB>(); });
}

// The order of the three captions matters: ReadDevice addresses them by position, 0 and 1 for the
// references and 2 for the flow.
ViewFFB::ViewFFB()
    : BbView("ViewFFB", "ParamFB", kSlot, {"Нулевая референция", "Ненулевая референция", "Расход"}, "Калибровка") {}

ViewFFB::~ViewFFB() = default;

// Rows are numbered in the order they are added, and the Row constants rely on it: the number is
// row 0, the cut-offs take 1 to 3, and the unit follows at 4. Adding or moving a row means
// changing the constants too.
void ViewFFB::FillPanel() {
  Param.Clear();
  Param.AddPrm("Номер прибора", Variant(mDevNumTxt), OvEditPr::kRowText);
  AddCutRows();
  // The position in the list is the code exchanged with the meter, 0 for the first text and 1 for
  // the second, so the texts cannot be reordered freely.
  Param.AddPrm("Ед. изм. расхода", TextList({"л/мин", "м3/ч"}), 0);
  Param.AddPrm("Показывать расход", Variant(int16_t{0}), OvEditPr::kRowYesNo);
  Param.AddPrm("Показывать объем", Variant(int16_t{0}), OvEditPr::kRowYesNo);
  Param.AddPrm("Показывать время", Variant(int16_t{0}), OvEditPr::kRowYesNo);
  Param.AddPrm("Период калибровки", Variant(int16_t{20}), OvEditPr::kRowInteger);
  Param.AddPrm("Коэф. сглаживания", Variant(int16_t{20}), OvEditPr::kRowInteger);
  Param.AddPrm("Режим имп. выхода", TextList({"Непрерывно", "Пачками"}), 0);
  Param.AddCmd("Читать");
  Param.AddCmd("Записать");
  Param.AddCmd("Установить");
}

bool ViewFFB::ReadDevice() {
  if (!AskPair(0, Frame(vcmd::kZeroRef, 1), true) || !AskPair(1, Frame(vcmd::kRef, 1), true)) return false;
  if (Ask(Frame(cmd::kVersion, 0)) <= 0) return false;
  Caption(Repl());
  if (Ask(Frame(cmd::kSerial, 0)) <= 0) return false;
  TakeNumber();
  if (!ReadCuts()) return false;
  if (Ask(Frame(vcmd::kReadUnit)) <= 0) return false;
  const auto unit = ListIndex(Repl(), 2);
  // A number outside the two list positions selects -1, while a reply that is no number is shown
  // as it came.
  if (Number(Repl())) {
    Param.Value(kRowUnit, Variant(static_cast<int16_t>(unit.value_or(-1))));
  } else {
    Param.Text(kRowUnit, Repl());
  }
  // The flow is asked for in the unit just read, so the unit must come first. An unusable unit
  // falls back to the л/мин request.
  if (!AskPair(2, Frame(unit.value_or(0) == 1 ? vcmd::kFlowM3h : vcmd::kFlowLmin), true)) return false;
  if (Ask(Frame(vcmd::kReadFlags)) <= 0) return false;
  if (const auto flags = DisplayFlags(Repl())) {
    for (int16_t k = 0; k < 3; ++k) Param.Value(static_cast<int16_t>(kRowShowFlow + k), Variant((*flags)[k]));
  } else {
    for (int16_t k = 0; k < 3; ++k) Param.Text(static_cast<int16_t>(kRowShowFlow + k), "???");
  }
  if (Ask(Frame(vcmd::kReadPeriod, 0)) <= 0) return false;
  Param.Text(kRowPeriod, Repl());
  if (Ask(Frame(vcmd::kReadSmoothing, 0)) <= 0) return false;
  Param.Text(kRowSmoothing, Repl());
  if (Ask(Frame(vcmd::kReadPulseMode, 0)) <= 0) return false;
  const auto mode = Whole(Repl(), -32768, 32767);
  // Tells a reply that is no number from a number that does not fit: the first shows 0 and bars
  // the later write of the mode, the second shows -1.
  mPulseRead = Number(Repl()).has_value();
  Param.Value(kRowPulse, Variant(static_cast<int16_t>(mPulseRead ? mode.value_or(-1) : 0)));
  return true;
}

void ViewFFB::WriteDevice() {
  // The order counts: refused cut-offs stop the write before anything is sent, and a failed number
  // or cut-off write leaves the remaining settings alone.
  if (CutsRefused() || !WriteNumber() || !WriteCuts()) return;
  // With no unit selected the unit frame is skipped and the rest is still written.
  if (const int unit = Param.Selection(kRowUnit); unit >= 0) {
    if (Ask(Frame(vcmd::kWriteUnit1, static_cast<uint8_t>(unit))) <= 0) return;
  }
  const auto yes = [this](int16_t row) { return Param.Selection(row) == 1; };
  if (Ask(Frame(vcmd::kWriteFlags, FlagsByte(yes(kRowShowFlow), yes(kRowShowVolume), yes(kRowShowTime)))) <= 0) return;
  // A row that gives no whole number counts as 0, and only the low byte is sent, so 20 goes out as
  // 20 and 300 as 44.
  const int32_t period = stx::CLng(Param.Value(kRowPeriod)).value_or(0);
  if (Ask(IntFrame(vcmd::kWritePeriod, static_cast<int16_t>(period & 255))) <= 0) return;
  const int32_t smoothing = stx::CLng(Param.Value(kRowSmoothing)).value_or(0);
  if (Ask(Frame(vcmd::kWriteSmoothing, static_cast<uint8_t>(smoothing & 255))) <= 0) return;
  if (mPulseRead) {
    // The mode travels as the text "0" or "1", and the -1 leaves out the channel byte.
    Ask(TextFrame(vcmd::kWritePulseMode, -1, std::to_string(Param.Selection(kRowPulse) & 1)));
  } else {
    Param.Value(kRowPulse, Variant(int16_t{0}));
  }
}

// The calibration period and smoothing rows are not reset, so the write sends whatever they hold
// at the moment.
void ViewFFB::SetDefaults() {
  ZeroCuts();
  Param.Value(kRowUnit, Variant(int16_t{0}));
  Param.Value(kRowShowFlow, Variant(true));
  Param.Value(kRowShowVolume, Variant(false));
  Param.Value(kRowShowTime, Variant(false));
  Param.Value(kRowPulse, Variant(int16_t{0}));
  WriteDevice();
}

void ViewFFB::InitClick() {
  // The poll lets the window system run: a second click meanwhile starts nothing.
  if (mCalibrating) return;
  mCalibrating = true;
  const std::string kept = lblInit.Caption();
  lblInit.Caption("Ждем...");
  bool lost = false;
  // Without an answer to the calibration command there is nothing to wait for: the caption is put
  // back and no message appears.
  if (Ask(Frame(cmd::kCalibrate, 0), 1) > 0) {
    // The meter is silent while it calibrates; one that never answers again must not hold the rig for good.
    const uint64_t start = drv::NowMs();
    const auto limit = static_cast<uint64_t>(drv::PollLimitMs());
    for (;;) {
      drv::Wait(kPollStepMs, true);
      if (Ask(Frame(cmd::kSerial, 0), 1) > 0) break;
      // The limit is checked after the poll, so the meter is asked at least once and an answer on
      // the last poll still counts. The wait can therefore overrun the limit by about one step and
      // one exchange.
      if (drv::NowMs() - start >= limit) {
        lost = true;
        break;
      }
    }
  }
  // The caption and the flag are restored before the message box, so the label is usable again
  // whatever the outcome.
  lblInit.Caption(kept);
  mCalibrating = false;
  if (lost) ui::MsgBox("Ошибка связи с прибором.", ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
}
