#include "runs/mnlinpm_excel.h"

#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace MnlInpM {

using stx::office::Block;

std::shared_ptr<stx::office::Worksheet> ExcelSheet::GetExcelSheet() {
  mnlRange_.reset();
  std::shared_ptr<stx::office::Workbook> wb;
  if (mnlExcel_) {
    // Closed by the operator, or left without a workbook: a new office is started below.
    if (auto first = mnlExcel_->Workbooks(1)) {
      wb = first.value();
    } else {
      mnlExcel_->Quit();
      mnlExcel_.reset();
    }
  }
  if (!mnlExcel_) {
    auto started = start_ ? start_()
                          : stx::office::Result<std::shared_ptr<stx::office::Application>>(
                                stx::office::Error{stx::office::kCannotStart, "", ""});
    if (!started) {
      const stx::office::Error& e = started.error();
      stx::ui::MsgBox(std::string("Не получается открыть Excel.") + stx::vbCrLf + "Не книгу, а саму программу!" +
                          stx::vbCrLf + e.source + stx::vbCrLf + "Ошибка №" + std::to_string(e.number) + stx::vbCrLf +
                          e.description,
                      stx::ui::vbCritical | stx::ui::vbSystemModal, stx::ui::AppTitle());
      return nullptr;
    }
    mnlExcel_ = started.value();
    auto added = mnlExcel_->Add();
    if (!added) return nullptr;
    wb = added.value();
  } else if (wb) {
    if (!wb->AddSheet()) return nullptr;
  }
  if (!wb) return nullptr;
  // Every run: the operator types into this sheet while the program's question waits, so it comes to the front.
  (void)mnlExcel_->Visible(true);
  auto active = wb->ActiveSheet();
  return active ? active.value() : nullptr;
}

bool ExcelSheet::ShowTable(const std::vector<std::string>& titles, const std::vector<ManualRow>& data) {
  mnlRange_.reset();
  const auto sheet = GetExcelSheet();
  if (!sheet) return false;
  // A failed write ends the table without a range: the run does not start on a half-written sheet.
  Block heads(1, static_cast<int>(titles.size()));
  for (size_t c = 0; c < titles.size(); ++c) heads(1, static_cast<int>(c) + 1) = stx::Variant(titles[c]);
  auto headRange = titles.empty() ? sheet->Cells(1, 1) : sheet->Span(1, 1, 1, heads.Cols());
  if (!headRange || (!titles.empty() && !headRange.value()->Value(heads))) return false;
  if (data.empty()) return false;
  const int rows = static_cast<int>(data.size()), cols = static_cast<int>(data.front().size());
  Block block(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) block(r + 1, c + 1) = data[static_cast<size_t>(r)][static_cast<size_t>(c)];
  auto range = sheet->Span(2, 1, rows + 1, cols);
  if (!range || !range.value()->Value(block)) return false;
  mnlRange_ = range.value();
  if (auto region = mnlRange_->CurrentRegion()) (void)region.value()->AutoFitColumns();
  return mnlRange_ != nullptr;
}

bool ExcelSheet::Reachable() {
  if (!mnlRange_) return false;
  if (!mnlRange_->CountRows()) {
    mnlRange_.reset();
    return false;
  }
  return true;
}

bool ExcelSheet::PutValues(const std::vector<ManualRow>& data) {
  if (!Reachable()) return false;
  Block block(mnlRange_->RowsCount(), mnlRange_->ColumnsCount());
  for (int r = 1; r <= block.Rows() && r <= static_cast<int>(data.size()); ++r)
    for (int c = 1; c <= block.Cols() && c <= static_cast<int>(data[0].size()); ++c)
      block(r, c) = data[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  // The caller reports a refused assignment; the range stays for the next try.
  return mnlRange_->Value(block).ok();
}

bool ExcelSheet::GetValues(std::vector<ManualRow>& data) {
  if (!Reachable()) return false;
  auto values = mnlRange_->Value();
  if (!values) return false;
  data.assign(static_cast<size_t>(values->Rows()), ManualRow{});
  for (int r = 1; r <= values->Rows(); ++r)
    for (int c = 1; c <= values->Cols() && c <= static_cast<int>(ManualRow().size()); ++c)
      data[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = (*values)(r, c);
  return true;
}

void ExcelSheet::BringToFront() {
  if (!mnlRange_ || !mnlExcel_) return;
  (void)mnlExcel_->Visible(true);
  // The office's own raise may lose to the activation a window manager has just given the program's main window (the
  // closing countdown's): the manager is asked as a task bar asks it, which it does not refuse.
  (void)stx::ui::ActivateProgram(mnlExcel_->ProcessId(), 2000);
}

void ExcelSheet::Release() {
  mnlRange_.reset();
  // The workbook is the operator's: the office runs on with it, unsaved, after the program ends.
  if (mnlExcel_) mnlExcel_->Detach();
  mnlExcel_.reset();
  stx::ui::DoEvents();
}

}  // namespace MnlInpM
