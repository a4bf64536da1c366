/*
 * Prints the wanted sheets of a report one at a time, each through a temporary workbook of its
 * own. PrintSheetsToPdf loads the sheet table into a shared block, shows the choice window, then
 * hands each row whose flag is not 0 to PrintCopy. The block is emptied at the end of the run, on
 * failure too.
 */
#include "documents/pdf_route.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "documents/prtdocf.h"
#include "documents/selectpdf.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace office = stx::office;
namespace ui = stx::ui;
using office::Block;
using office::Error;
using office::Status;
using office::Workbook;

namespace {

constexpr const char* kSource = "PrintSheetsToPdf";

Block& SheetList() {
  static Block list;
  return list;
}

std::string Text(const stx::Variant& v) { return stx::CStr(v); }

// A folder of the run's own under the temporary folder, readable by this user only; "" when none can be made.
std::string MakePrivateFolder() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "stx-pdf-XXXXXX").string();
  // On an error temp_directory_path gives an empty path, which would leave the pattern relative to
  // the current folder.
  if (ec) pattern = "/tmp/stx-pdf-XXXXXX";
  // mkdtemp writes the finished name over the X's, so it needs a writable buffer ending in a null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  return buf.data();
}

// The copy of one sheet: saved, printed on the printer by name, closed and deleted, the last two on every path.
Status PrintCopy(Workbook& report, const std::string& sheetName, const std::string& path, const std::string& printer) {
  auto sheet = report.Sheet(sheetName);
  if (!sheet) return sheet.status();
  auto copied = sheet.value()->CopyToNewWorkbook();
  if (!copied) return copied.status();
  const std::shared_ptr<Workbook> copy = copied.value();
  Status st = copy->SaveAs(path);
  if (st) st = copy->PrintOut(1, printer);
  copy->Saved(true);
  const Status closed = copy->Close();
  std::error_code ec;
  // Runs even when SaveAs failed: a file that is not there is no error for remove. A failed save
  // or print is reported ahead of a failed close, and that ahead of a failed deletion.
  std::filesystem::remove(path, ec);
  if (!st) return st;
  if (!closed) return closed;
  if (ec) {
    std::string text = "The copy ";
    text.append(path).append(" cannot be deleted: ").append(ec.message());
    return Error{office::kAutomationError, kSource, text};
  }
  return {};
}

}  // namespace

Block& PdfSheetList() { return SheetList(); }

bool PdfSheetListIsTable() {
  const Block& b = SheetList();
  return b.Rows() >= 1 && b.Cols() >= 1 && !(b.Rows() == 1 && b.Cols() == 1);
}

bool PdfFlagIsZero(const stx::Variant& flag) {
  if (!stx::IsNumeric(flag)) return false;
  const auto n = stx::CDbl(flag);
  return n && *n == 0;
}

bool PdfNotAssessed(const stx::Variant& verdict) {
  if (!stx::IsNumeric(verdict)) return false;
  const auto n = stx::CDbl(verdict);
  return n && *n == -1;
}

namespace PdfRoute {

Status PrintSheetsToPdf(PrtDocF& /*w*/, const std::shared_ptr<Workbook>& report) {
  ui::SetHourglass(false);
  Block& list = SheetList();
  // The lambda gathers the early returns, so that the list is emptied below whichever of them is
  // taken.
  const Status st = [&]() -> Status {
    auto first = report->Sheet(1);
    if (!first) return first.status();
    auto a1 = first.value()->Cells(1, 1);
    if (!a1) return a1.status();
    auto region = a1.value()->CurrentRegion();
    if (!region) return region.status();
    auto values = region.value()->Value();
    if (!values) return values.status();
    list = values.value();
    // Counts as success: nothing is printed, yet the report is closed and its office quit.
    if (!PdfSheetListIsTable()) return {};
    if (list.Cols() < 3)
      return Error{office::kNoSuchItem, kSource, "The table of result sheets has fewer than three columns"};

    // The printer is found by its name now, not where it stood in the list when the window loaded: printers
    // added or removed since must not send the sheets to another one.
    const std::string printer = PrtDocF::InstalledPdfPrinter();
    if (printer.empty())
      return Error{office::kNoSuchItem, kSource,
                   "The PDF printer \"" + PrtDocF::DesignatedPdfPrinter() + "\" is not installed"};

    {
      // list refers to the shared block, so a flag changed there while the modal window is up is
      // what the loop below reads.
      auto window = std::make_shared<SelectPDF>();
      window->Show(ui::vbModal);
      if (window->IsLoaded()) window->Unload();
    }

    const std::string folder = MakePrivateFolder();
    if (folder.empty()) return Error{office::kAutomationError, kSource, "No private temporary folder can be made"};
    Status printed;
    // Row 1 is already an entry, not a heading. A failed copy ends the loop through printed. Rows
    // with the same file name can share a path, since each copy is deleted before the next is
    // made.
    for (int i = 1; i <= list.Rows() && printed; ++i) {
      if (PdfFlagIsZero(list(i, 3))) continue;
      const std::string sheetName = Text(list(i, 1));
      std::string path = folder;
      path.append("/").append(CopyName(Text(list(i, 2)), sheetName)).append(".xls");
      printed = PrintCopy(*report, sheetName, path, printer);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return printed;
  }();
  list = Block();
  if (!st) return st;
  // Fetched before the report closes because it is needed afterwards; Quit runs even when Close
  // fails, and the status of Close is returned.
  const std::shared_ptr<office::Application> app = report->App();
  report->Saved(true);
  const Status closed = report->Close();
  if (app) app->Quit();
  return closed;
}

}  // namespace PdfRoute
