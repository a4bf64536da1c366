#pragma once
// The text of a printed report or protocol as pdftotext lays it out (-layout keeps each printed line one line, its
// columns apart by blanks), read as the operator reads it: the heading line of the results, and a record line per
// result, each figure with the decimals the results window shows (flow 3, volumes 3, error 2, allowance 2 or the
// words of a model without one).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/platform/office/office_fixture.h"

namespace reporttest {

// A printed record: its date and its figures as printed.
struct PrintedRecord {
  std::string date, flow, reference, meter, error, allowance;
};

// The text of a PDF file, laid out as printed.
inline std::string PdfText(const std::string& path) {
  return officetest::Output("pdftotext -layout '" + path + "' - 2>&1");
}

// Whether every heading of the results stands apart from the next one on one line.
inline ::testing::AssertionResult HeadingsApart(const std::string& text) {
  static const std::regex heading(R"(Дата +Расход, \S+ +Эталон, л +Прибор, л +Погрешность, % +Допуск, %)");
  if (std::regex_search(text, heading)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no heading line with its headings apart in:\n" << text;
}

// The record lines (those that begin with a date and go on with figures). A line that begins with a date and does
// not hold its figures with the results window's decimals fails the test.
inline std::vector<PrintedRecord> Records(const std::string& text) {
  static const std::regex starts(R"(^\s*\d\d\.\d\d\.\d{4}\s+\S)");
  static const std::regex record(
      R"(^\s*(\d\d\.\d\d\.\d{4}) +(-?\d+\.\d{3}) +(-?\d+\.\d{3}) +(-?\d+\.\d{3}) +(-?\d+\.\d{2}) +(-?\d+\.\d{2}|не задан)\s*$)");
  std::vector<PrintedRecord> out;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!std::regex_search(line, starts)) continue;
    std::smatch m;
    if (!std::regex_match(line, m, record)) {
      ADD_FAILURE() << "a record line whose figures are not printed as the results window shows them: " << line;
      continue;
    }
    out.push_back({m[1], m[2], m[3], m[4], m[5], m[6]});
  }
  return out;
}

}  // namespace reporttest
