// A program that runs a hand-read worksheet as StendixR does and then ends: the table shown in an office started
// to outlive it, a reading typed into the sheet, the worksheet released as at the program's end. Prints the office
// process's pipe mark; the test that runs it checks that the office is still running with the workbook.
#include <unistd.h>

#include <cstdio>

#include "platform/basic/variant.h"
#include "platform/office/lo/lo.h"
#include "platform/text/vbstring.h"
#include "platform/ui/headless.h"
#include "runs/mnlinpm.h"
#include "runs/mnlinpm_excel.h"

int main() {
  stx::ui::UseHeadless(stx::ui::HeadlessBackend::Clock::RealTime);
  auto sheet = std::make_shared<MnlInpM::ExcelSheet>(
      [] { return stx::office::lo::Start({.headless = true, .outlives = true}); });
  MnlInpM::SetSheet(sheet);
  std::vector<ManualRow> rows(1);
  rows[0][0] = stx::Variant("ЭМ-1");
  if (!MnlInpM::ShowTable(stx::Split(ManualTable::kTitles, ","), rows)) return 2;
  rows[0][3] = stx::Variant(100.0);
  if (!MnlInpM::PutValues(rows)) return 3;
  MnlInpM::ReleaseExcel();
  MnlInpM::SetSheet(nullptr);
  std::printf("stx_office_%d_\n", static_cast<int>(getpid()));
  return 0;
}
