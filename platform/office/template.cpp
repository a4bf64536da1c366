#include "platform/office/template.h"

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace stx::office {

bool ParseCellName(const std::string& name, int& row, int& col) {
  size_t i = 0;
  col = 0;
  while (i < name.size() && std::isupper(static_cast<unsigned char>(name[i])) && col <= 16384)
    col = col * 26 + (name[i++] - 'A' + 1);
  if (i == 0 || i == name.size() || col > 16384 || name[i] == '0') return false;
  row = 0;
  for (; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i])) || row > 1048576) return false;
    row = row * 10 + (name[i] - '0');
  }
  return row >= 1 && row <= 1048576;
}

bool ParseSheets(const std::string& text, std::vector<TemplateSheet>& sheets, std::string& error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line[0] == '[') {
      if (line.size() < 3 || line.back() != ']') {
        error = where + "a sheet's name is written [Name]";
        return false;
      }
      sheets.push_back(TemplateSheet{line.substr(1, line.size() - 2), {}});
      continue;
    }
    const size_t tab = line.find('\t');
    TemplateCell cell;
    if (tab == std::string::npos || !ParseCellName(line.substr(0, tab), cell.row, cell.col)) {
      error = where + "a cell is written A1<TAB>value";
      return false;
    }
    if (sheets.empty()) {
      error = where + "a cell before the first [Sheet]";
      return false;
    }
    const std::string value = line.substr(tab + 1);
    static const std::regex plain("-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?");
    if (std::regex_match(value, plain))
      cell.value = Variant(std::strtod(value.c_str(), nullptr));
    else
      cell.value = Variant(value);
    sheets.back().cells.push_back(std::move(cell));
  }
  if (sheets.empty()) {
    error = "no sheet";
    return false;
  }
  return true;
}

}  // namespace stx::office
