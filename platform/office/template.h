#pragma once
// The initial content of a template's sheets, kept as text in the tree so that no binary workbook is committed:
//
//   [Sheet name]          starts a sheet (in order; the first line of the file must be one)
//   A1<TAB>text           a cell: a number when the whole text is one ("." decimal), a formula when it starts
//                         with "=", a text otherwise
//   # ...                 a comment; empty lines are skipped
#include <string>
#include <vector>

#include "platform/basic/variant.h"

namespace stx::office {

struct TemplateCell {
  int row = 0, col = 0;  // from 1
  Variant value;
};
struct TemplateSheet {
  std::string name;
  std::vector<TemplateCell> cells;
};

// The sheets of the text; false with the line's number and fault in error for a malformed line.
bool ParseSheets(const std::string& text, std::vector<TemplateSheet>& sheets, std::string& error);

// "B12" -> row 12, column 2; false for anything else.
bool ParseCellName(const std::string& name, int& row, int& col);

}  // namespace stx::office
