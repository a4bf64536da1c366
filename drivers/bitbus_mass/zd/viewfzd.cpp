/*
 * Fills the panel, then moves its rows to and from the meter as a chain of single requests. A read
 * or write stops at the first request that fails, so the steps before it have already taken
 * effect. The enum's row numbers address the rows in the order FillPanel adds them, so both must
 * change together.
 */
#include "drivers/bitbus_mass/zd/viewfzd.h"

#include <memory>

#include "drivers/bitbus_mass/common/bb_view_protocol.h"
#include "drivers/bitbus_mass/zd/ovzdc.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"

using namespace bb;
using stx::Variant;

void ViewFZD::Register() {
  drv::RegisterView(OvZDC::kTypeCode,
                    [](DeviceDriver&) -> std::unique_ptr<drv::ViewWindow> { return std::make_unique<ViewFZD>(); });
}

ViewFZD::ViewFZD() : BbView("ViewFZD", "ParamZD", kSlot, {"Расход"}, "С инициализацией нужно разбираться") {}

ViewFZD::~ViewFZD() = default;

void ViewFZD::FillPanel() {
  Param.Clear();
  Param.AddPrm("Номер прибора", Variant(mDevNumTxt), OvEditPr::kRowText);
  // Three rows have to come from this call: the number is row 0, so the period lands on kRowPeriod
  // = 4 and the smoothing on 5.
  AddCutRows();
  Param.AddPrm("Период калибровки", Variant(int16_t{20}), OvEditPr::kRowInteger);
  Param.AddPrm("Коэф. сглаживания", Variant(int16_t{20}), OvEditPr::kRowInteger);
  Param.AddCmd("Читать");
  Param.AddCmd("Записать");
  Param.AddCmd("Установить");
  lblInit.Enabled(false);
}

bool ViewFZD::ReadDevice() {
  if (Ask(Frame(cmd::kName, 0)) <= 0) return false;
  Caption(Repl());
  if (Ask(Frame(cmd::kSerial, 0)) <= 0) return false;
  TakeNumber();
  if (!ReadCuts()) return false;
  if (!AskPair(0, Frame(vcmd::kFlowLmin), true)) return false;
  if (Ask(Frame(vcmd::kReadPeriod, 0)) <= 0) return false;
  Param.Text(kRowPeriod, Repl());
  if (Ask(Frame(vcmd::kReadSmoothing, 0)) <= 0) return false;
  Param.Text(kRowSmoothing, Repl());
  return true;
}

void ViewFZD::WriteDevice() {
  if (CutsRefused() || !WriteNumber() || !WriteCuts()) return;
  // Text that is not a number counts as 0, and the mask below keeps the low byte.
  const int32_t period = stx::CLng(Param.Value(kRowPeriod)).value_or(0);
  if (Ask(IntFrame(vcmd::kWritePeriod, static_cast<int16_t>(period & 255))) <= 0) return;
  const int32_t smoothing = stx::CLng(Param.Value(kRowSmoothing)).value_or(0);
  Ask(Frame(vcmd::kWriteSmoothing, static_cast<uint8_t>(smoothing & 255)));
}

void ViewFZD::SetDefaults() {
  ZeroCuts();
  // The period and smoothing shown in the panel go out again after the zeroed cut-offs.
  WriteDevice();
}
