#pragma once
// The manual-run worksheet played by a test as the operator fills it: what was shown, what the operator types per
// row (column index → value), and the difference formula evaluated as the office application would. The two
// questions the run manager asks around a run with hand-read rows.
#include <map>
#include <string>
#include <vector>

#include "platform/basic/variant.h"
#include "runs/mnlinpm.h"

namespace runstest {

inline const std::string kSheetBefore =
    "Зафиксирйте значения объемов перед началом проливки\r\nи нажмите \"Да\" для запуска,\r\nили \"Нет\" для отмены";
inline const std::string kSheetAfter =
    "Ведите значения объемов после проливки (или расходов)\r\nи нажмите \"Да\" для продолжения,\r\nили \"Нет\" для "
    "отмены";

class OperatorSheet : public MnlInpM::Sheet {
 public:
  bool ShowTable(const std::vector<std::string>& t, const std::vector<ManualRow>& data) override {
    ++shown;
    titles = t;
    rows = data;
    return canShow;
  }
  bool GetValues(std::vector<ManualRow>& data) override {
    if (!canRead) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
      for (const auto& [col, v] : typed[i]) rows[i][static_cast<size_t>(col)] = v;
      if (stx::CStr(rows[i][5]) == ManualTable::kDifference) {
        const bool numbers = stx::IsNumeric(rows[i][3]) && stx::IsNumeric(rows[i][4]);
        rows[i][5] = numbers ? stx::Variant(*stx::CDbl(rows[i][4]) - *stx::CDbl(rows[i][3]))
                             : stx::Variant(std::string("#VALUE!"));
      }
    }
    data = rows;
    return true;
  }
  bool PutValues(const std::vector<ManualRow>& data) override {
    put = data;
    return true;
  }
  void BringToFront() override { ++fronts; }
  int shown = 0, fronts = 0;
  bool canShow = true, canRead = true;
  std::vector<std::string> titles;
  std::vector<ManualRow> rows, put;
  std::map<size_t, std::map<int, stx::Variant>> typed;
};

}  // namespace runstest
