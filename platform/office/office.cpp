/*
 * Holds the parts of the automation interface that need no office: the cell arithmetic of Block,
 * the error for an office that is gone and the process-wide table of file printers. FilePrinter
 * fills that table and FilePrinterFolder reads it, while FilePrinterJob builds a path from its
 * arguments alone.
 */
#include "platform/office/office.h"

#include <cassert>
#include <map>

namespace stx::office {

size_t Block::Index(int row, int col) const {
  assert(row >= 1 && row <= rows_ && col >= 1 && col <= cols_);
  // Cells lie row by row: in a 2 x 3 block, (2, 1) is 1 * 3 + 0 = 3.
  return static_cast<size_t>(row - 1) * static_cast<size_t>(cols_) + static_cast<size_t>(col - 1);
}

bool Block::operator==(const Block& o) const {
  // Equal shapes mean equally many cells, so the loop may index both vectors.
  if (rows_ != o.rows_ || cols_ != o.cols_) return false;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (!cells_[i].Same(o.cells_[i])) return false;
  return true;
}

Error NotAvailable(const std::string& source) {
  return Error{kNotAvailable, source, "The remote server machine does not exist or is unavailable"};
}

namespace {
std::map<std::string, std::string>& FilePrinters() {
  static std::map<std::string, std::string> printers;
  return printers;
}
}  // namespace

void FilePrinter(const std::string& printer, const std::string& folder) {
  if (folder.empty())
    FilePrinters().erase(printer);
  else
    FilePrinters()[printer] = folder;
}

std::string FilePrinterFolder(const std::string& printer) {
  auto it = FilePrinters().find(printer);
  return it == FilePrinters().end() ? std::string() : it->second;
}

std::string FilePrinterJob(const std::string& folder, const std::string& workbookName) {
  const size_t dot = workbookName.find_last_of('.');
  // Only the last extension goes: "a.b.xls" gives "a.b", while ".xls" stays whole.
  const std::string title = dot == std::string::npos || dot == 0 ? workbookName : workbookName.substr(0, dot);
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + title + ".pdf";
}

}  // namespace stx::office
