// The file names of the PDF output's copies, apart from the route so that they are fuzzed on their own.
#include "documents/pdf_route.h"

namespace {

std::string SlashesOut(std::string s) {
  for (char& c : s)
    if (c == '/' || c == '\\') c = '_';
  return s;
}

bool NamesNoFile(const std::string& s) { return s.empty() || s == "." || s == ".."; }

}  // namespace

namespace PdfRoute {

std::string CopyName(const std::string& column2, const std::string& sheetName) {
  if (std::string name = SlashesOut(column2); !NamesNoFile(name)) return name;
  if (std::string name = SlashesOut(sheetName); !NamesNoFile(name)) return name;
  return std::string(1, '_');
}

}  // namespace PdfRoute
