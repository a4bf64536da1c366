// The events of the workbook the documents window shows: a double click in the report preview cycles the kind of
// verification, the close runs the control points' correction or asks to save the journal and lets the office go,
// and a plain Save of a shown workbook is refused.
#include <string>
#include <vector>

#include "documents/prtdocf.h"
#include "platform/basic/datetime.h"
#include "platform/text/vbstring.h"

namespace ui = stx::ui;
using stx::Variant;
using stx::office::Error;
using stx::office::Status;

namespace {

std::vector<std::string> VerifyKinds() { return stx::Split(PrtDocF::kVerifyKinds, ","); }

bool IsEmptyCell(const Variant& v) { return v.IsEmpty() || (v.IsString() && stx::CStr(v).empty()); }

}  // namespace

void PrtDocF::ExcWB_SheetBeforeDoubleClick(stx::office::Worksheet& Sh, stx::office::Range& Target, bool& Cancel) {
  if (docKind_ != kPreview || Sh.Type() != stx::office::xlWorksheet) return;
  // Cells counts from 1 at the target itself, so column -4 is five columns to the left: for a
  // target in column 6 that is column 1, and a target further left would point off the sheet.
  if (Target.Column() < 6) return;
  const Status st = [&]() -> Status {
    auto label = Target.Cells(1, -4);
    if (!label) return label.status();
    auto labelText = label.value()->Text();
    if (!labelText) return labelText.status();
    if (labelText.value() != "Вид поверки") return {};
    auto cell = Target.Cells(1, 1);
    if (!cell) return cell.status();
    auto text = cell.value()->Text();
    if (!text) return text.status();
    const std::vector<std::string> kinds = VerifyKinds();
    // A text that is not in the list leaves this 0, so the cycle starts from the first kind; the
    // last kind wraps round, for example (2 + 1) % 3 = 0 with three kinds.
    size_t next = 0;
    for (size_t i = 0; i < kinds.size(); ++i)
      if (kinds[i] == text.value()) {
        next = (i + 1) % kinds.size();
        break;
      }
    if (Status s = cell.value()->Value(Variant(kinds[next])); !s) return s;
    auto yearCell = cell.value()->Cells(0, 1);
    if (!yearCell) return yearCell.status();
    auto year = yearCell.value()->CellValue();
    if (!year) return year.status();
    const int thisYear = stx::Year(stx::Today());
    // A year is cleared only when it is the current one and filled in only when blank, so another
    // year entered there survives the cycling.
    if (next != 0) {
      if (year.value().IsNumberKind() && stx::CDbl(year.value()) == double(thisYear))
        if (Status s = yearCell.value()->Value(Variant()); !s) return s;
    } else if (IsEmptyCell(year.value())) {
      if (Status s = yearCell.value()->Value(Variant(double(thisYear))); !s) return s;
    }
    Cancel = true;
    return {};
  }();
  if (!st) ShowFailure(st.error());
}

void PrtDocF::ExcWB_BeforeClose(bool&) {
  // Save and Quit below can bring the close event round again; the flag makes such a nested call
  // return at once.
  if (inBeforeClose_) return;
  inBeforeClose_ = true;
  const auto wb = excWB_;
  if (!wb) {
    inBeforeClose_ = false;
    return;
  }
  Shell& shell = GetShell();
  if (discardOnClose_) {
    wb->Saved(true);
    docKind_ = kView;
  } else if (docKind_ == kControlPoints) {
    auto app = wb->App();
    auto r = app ? app->Run(*wb, "CorCode", {}) : stx::office::Result<Variant>(stx::office::NotAvailable("StendixR"));
    if (!r) ShowFailure(r.error());
    docKind_ = kView;
  } else if (docKind_ == kJournal && !wb->Saved()) {
    const int answer = ui::MsgBox("Сохранить изменения в " + wb->Name() + "?", ui::vbYesNo | ui::vbSystemModal);
    if (answer == ui::vbYes) {
      if (shell.MainEnabled) shell.MainEnabled(false);
      if (Status s = ClearNewRowMarks(); !s) ShowFailure(s.error());
      for (;;) {
        // ExcWB_BeforeSave lets a plain save through only in this state and then resets it to
        // kView, so it must be set again before each retry.
        docKind_ = kJournalSaving;
        Status s = wb->Save();
        if (s.ok()) break;
        // The journal could not be written: the office's own error, with the choice to try again or to close
        // without the changes.
        if (ui::MsgBox(s.error().description, ui::vbRetryCancel | ui::vbCritical | ui::vbSystemModal,
                       s.error().source) != ui::vbRetry) {
          wb->Saved(true);
          docKind_ = kJournal;
          break;
        }
      }
      if (auto app = wb->App()) app->DisplayAlerts(false);
      if (shell.MainEnabled) shell.MainEnabled(true);
    } else {
      wb->Saved(true);
    }
  }
  if (!closingByProgram_)
    if (auto app = wb->App()) app->Quit();
  if (excWB_ == wb) Drop();
  inBeforeClose_ = false;
}

// The journal's own save passes once and uses up its state; after that a plain save is cancelled,
// while Save As, with SaveAsUI set, goes on.
void PrtDocF::ExcWB_BeforeSave(bool SaveAsUI, bool& Cancel) {
  if (docKind_ == kJournalSaving) {
    docKind_ = kView;
    return;
  }
  Cancel = !SaveAsUI;
}

// An element's index is a sheet number and its value the first marked row; the fill is removed
// from there down to the used range's row count. With a first row of 12 and 10 used rows the sheet
// is skipped.
Status PrtDocF::ClearNewRowMarks() {
  if (!newRowMarks_.IsArray()) return {};
  // Taken out before any office call, so after a failure partway a second call finds no marks and
  // does nothing.
  const Variant marks = std::move(newRowMarks_);
  newRowMarks_ = Variant();
  if (!excWB_) return {};
  const Variant::Array& a = marks.AsArray();
  for (size_t i = 1; i < a.size(); ++i) {
    const int32_t first = stx::CLng(a[i]).value_or(0);
    if (first <= 0) continue;
    auto sh = excWB_->Sheet(static_cast<int>(i));
    if (!sh) return sh.status();
    auto used = sh.value()->UsedRange();
    if (!used) return used.status();
    const int n = used.value()->RowsCount();
    if (first > n) continue;
    auto rows = sh.value()->Rows(first, n);
    if (!rows) return rows.status();
    if (Status s = rows.value()->NoFill(); !s) return s;
  }
  return {};
}
