/*
 * Shows the two-channel meter's settings, references and flows, and writes the changed settings
 * back. Each exchange goes through Ask, where a result of 0 or less ends the reading or writing.
 * The kRow constants address the rows, so they must agree with the order in which FillPanel adds
 * them.
 */
#include "drivers/bitbus_mass/nok/viewfnok.h"

#include <memory>

#include "drivers/bitbus_mass/common/bb_view_protocol.h"
#include "drivers/bitbus_mass/nok/ovnokc.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"

namespace {

using namespace bb;
using stx::Variant;

Variant NokTextList(const std::vector<std::string>& texts) {
  return Variant(Variant::Array(texts.begin(), texts.end()));
}

std::vector<std::string> Units() { return {kNokUnits.begin(), kNokUnits.end()}; }
std::vector<std::string> Modes() {
  std::vector<std::string> m;
  for (const NokMode& x : kNokModes) m.emplace_back(x.text);
  return m;
}

}  // namespace

void ViewFNOK::Register() {
  drv::RegisterView(OvNOKC::kTypeCode,
                    [](DeviceDriver&) -> std::unique_ptr<drv::ViewWindow> { return std::make_unique<ViewFNOK>(); });
}

ViewFNOK::ViewFNOK()
    : BbView("ViewFNOK", "ParamNOK", kSlot,
             {"Нулевая реф. 1", "Ненулевая реф. 1", "Нулевая реф. 2", "Ненулевая реф. 2", "Расход 1", "Расход 2"},
             "Инициализация") {}

ViewFNOK::~ViewFNOK() = default;

void ViewFNOK::FillPanel() {
  Param.Clear();
  Param.AddPrm("Номер прибора", Variant(mDevNumTxt), OvEditPr::kRowText);
  Param.AddPrm("Ед. изм. расхода", NokTextList(Units()), 0);
  Param.AddPrm("Режим работы", NokTextList(Modes()), -1);
  Param.AddPrm("Период калибровки", Variant(int16_t{60}), OvEditPr::kRowInteger);
  Param.AddCmd("Читать");
  Param.AddCmd("Записать");
}

bool ViewFNOK::ReadDevice() {
  // The order follows the six captions given to BbView, with argument 1 for the first channel and
  // 0 for the second: k = 2 asks the zero reference of channel 2.
  const Bytes pairs[] = {Frame(vcmd::kZeroRef, 1), Frame(vcmd::kRef, 1),     Frame(vcmd::kZeroRef, 0),
                         Frame(vcmd::kRef, 0),     Frame(vcmd::kFlowM3h, 1), Frame(vcmd::kFlowM3h, 0)};
  for (int k = 0; k < 6; ++k)
    if (!AskPair(k, pairs[k], false)) return false;
  if (Ask(Frame(cmd::kVersion, 0)) <= 0) return false;
  Caption(Repl());
  if (Ask(Frame(cmd::kSerial, 0)) <= 0) return false;
  TakeNumber();
  if (Ask(Frame(vcmd::kReadUnit, 1)) <= 0) return false;
  // The first channel's reply is copied before the next Ask replaces it; the unit text needs both.
  const std::string u1 = Repl();
  if (Ask(Frame(vcmd::kReadUnit, 0)) <= 0) return false;
  Param.Text(kRowUnit, NokUnitText(u1, Repl()));
  if (Ask(Frame(vcmd::kReadMode, 0)) <= 0) return false;
  Param.Text(kRowMode, Repl());
  if (Ask(Frame(vcmd::kReadPeriod, 0)) <= 0) return false;
  Param.Text(kRowPeriod, Repl());
  return true;
}

// Writes number, unit, mode and period in turn. A failure stops the rest, but what was already
// sent stays in the meter.
void ViewFNOK::WriteDevice() {
  if (!WriteNumber()) return;
  // A row with nothing selected is skipped. The unit goes out as its list index, the mode as the
  // code from kNokModes.
  if (const int unit = Param.Selection(kRowUnit); unit >= 0) {
    if (Ask(Frame(vcmd::kWriteUnitNok, static_cast<uint8_t>(unit))) <= 0) return;
  }
  if (const int mode = Param.Selection(kRowMode); mode >= 0 && mode < static_cast<int>(kNokModes.size())) {
    if (Ask(Frame(vcmd::kWriteMode, kNokModes[static_cast<size_t>(mode)].code)) <= 0) return;
  }
  const int32_t period = stx::CLng(Param.Value(kRowPeriod)).value_or(0);
  // Only the low byte is sent, and a text that is no number goes out as 0.
  Ask(IntFrame(vcmd::kWritePeriod, static_cast<int16_t>(period & 255)));
}

void ViewFNOK::InitClick() {
  const std::string kept = lblInit.Caption();
  lblInit.Caption("Ждем...");
  // The first answer decides the caption; the result of the repeated command is not looked at.
  if (Ask(Frame(cmd::kCalibrate, 0), 1) > 0) {
    Ask(Frame(cmd::kCalibrate, 0), 1);
    lblInit.Caption("ЭТО ОКНО НАДО ЗАКРЫТЬ!");
  } else {
    lblInit.Caption(kept);
  }
}
