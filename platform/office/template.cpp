/*
 * Turns the text form of a template's sheets into TemplateSheet records. ParseSheets goes line by
 * line, has ParseCellName work out a cell's position and PlainNumber choose between number and
 * text, and adds the cell to the sheet begun last. It stops at the first malformed line, and the
 * sheets read before it stay in the caller's vector.
 */
#include "platform/office/template.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace stx::office {

namespace {

// Returns the index after the digits starting at i; getting i back means there were none, which
// PlainNumber rejects.
size_t Digits(const std::string& s, size_t i) {
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// -12, 12.5, 1e3, -3.5E-2: the plain numbers a sheet's text holds (no spaces, no signs but one in front).
bool PlainNumber(const std::string& s) {
  size_t i = s.starts_with("-") ? 1 : 0;
  size_t j = Digits(s, i);
  if (j == i) return false;
  if (j < s.size() && s[j] == '.') {
    const size_t k = Digits(s, j + 1);
    if (k == j + 1) return false;
    j = k;
  }
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
    const size_t m = Digits(s, k);
    if (m == k) return false;
    j = m;
  }
  // A leftover makes the whole a text: "12 kg" stops at 2 of 5.
  return j == s.size();
}

}  // namespace

bool ParseCellName(const std::string& name, int& row, int& col) {
  size_t i = 0;
  col = 0;
  // Base 26 without a zero: "AB" gives 1 * 26 + 2 = 28. Stopping once col passes 16384 keeps a
  // long run of letters from overflowing it.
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
    // getline leaves the \r of a CRLF ending, which would hide a closing ] and turn numbers into
    // texts.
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
    // A formula takes the text branch, its "=" kept.
    if (PlainNumber(value))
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
