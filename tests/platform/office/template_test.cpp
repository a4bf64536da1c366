// The text form of a template's sheets.
#include <gtest/gtest.h>

#include "platform/office/template.h"

namespace {

using stx::office::ParseCellName;
using stx::office::ParseSheets;
using stx::office::TemplateSheet;

// Column letters are base 26 without a zero: AA is 1*26+1 = 27 and XFD is 24*676+6*26+4 = 16384,
// the last column, so XFE is out of range. Rows run from 1 to 1048576 without leading zeros, and
// nothing may follow the digits.
TEST(TemplateText, CellNames) {
  struct Case {
    const char* name;
    bool ok;
    int row, col;
  } cases[] = {{"A1", true, 1, 1},
               {"B12", true, 12, 2},
               {"Z3", true, 3, 26},
               {"AA1", true, 1, 27},
               {"XFD1048576", true, 1048576, 16384},
               {"A0", false, 0, 0},
               {"A01", false, 0, 0},
               {"1A", false, 0, 0},
               {"a1", false, 0, 0},
               {"A", false, 0, 0},
               {"", false, 0, 0},
               {"XFE1", false, 0, 0},
               {"A1048577", false, 0, 0},
               {"A1 ", false, 0, 0}};
  for (const Case& c : cases) {
    int row = 0, col = 0;
    EXPECT_EQ(ParseCellName(c.name, row, col), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::make_pair(row, col), std::make_pair(c.row, c.col)) << c.name;
    }
  }
}

// A plain number such as -3e2 becomes the double -300, while a formula, text that only begins like
// a number (1 2) and digits with leading zeros stay strings, so 0012. keeps its zeros and its dot.
TEST(TemplateText, SheetsCellsAndKinds) {
  std::vector<TemplateSheet> sheets;
  std::string error;
  ASSERT_TRUE(
      ParseSheets("# comment\r\n[Первый]\nA1\tЗаголовок\nB2\t12.5\nC3\t=B2*2\nD4\t-3e2\nE5\t1 2\n\n[TypePnt]\n"
                  "A1\t0012.\n",
                  sheets, error))
      << error;
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "Первый");
  ASSERT_EQ(sheets[0].cells.size(), 5u);
  EXPECT_EQ(sheets[0].cells[0].value.AsString(), "Заголовок");
  EXPECT_EQ(sheets[0].cells[1].value.AsDouble(), 12.5);
  EXPECT_EQ(sheets[0].cells[2].value.AsString(), "=B2*2");
  EXPECT_EQ(sheets[0].cells[3].value.AsDouble(), -300);
  EXPECT_TRUE(sheets[0].cells[4].value.IsString());
  EXPECT_EQ(sheets[0].cells[2].row, 3);
  EXPECT_EQ(sheets[1].cells[0].value.AsString(), "0012.");
}

TEST(TemplateText, MalformedLinesNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {{"A1\tx\n", "line 1: a cell before the first [Sheet]"},
               {"[S]\nA1 x\n", "line 2: a cell is written A1<TAB>value"},
               {"[S]\n\nQ0\tx\n", "line 3: a cell is written A1<TAB>value"},
               {"[S\n", "line 1: a sheet's name is written [Name]"},
               {"# only a comment\n", "no sheet"}};
  for (const Case& c : cases) {
    std::vector<TemplateSheet> sheets;
    std::string error;
    EXPECT_FALSE(ParseSheets(c.text, sheets, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
