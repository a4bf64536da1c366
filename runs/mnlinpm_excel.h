#pragma once
// The manual-run worksheet in the office: the office application kept between runs (MnlExcel), a new sheet per
// run, and the range of the run's rows (MnlRange) that the values are written into and read back from. The office
// is started through the given starter, so that the program starts the real one and tests may start theirs.
#include <functional>
#include <memory>

#include "platform/office/office.h"
#include "runs/mnlinpm.h"

namespace MnlInpM {

class ExcelSheet : public Sheet {
 public:
  using Starter = std::function<stx::office::Result<std::shared_ptr<stx::office::Application>>()>;
  explicit ExcelSheet(Starter start) : start_(std::move(start)) {}

  // A new worksheet: after the last one of the kept application's first workbook, or the only one of a new
  // application's new workbook; the workbook's window is brought to the front on every call. None when the office
  // cannot be started: the operator is told.
  std::shared_ptr<stx::office::Worksheet> GetExcelSheet();
  // Titles in row 1, the data from A2 on; their range is kept. False, with no range kept, when no sheet can be
  // had or a write fails.
  bool ShowTable(const std::vector<std::string>& titles, const std::vector<ManualRow>& data) override;
  // Into / from the kept range. False without one, when its sheet or office is gone (the range is dropped), or
  // when the office refuses the values (the range is kept).
  bool GetValues(std::vector<ManualRow>& data) override;
  bool PutValues(const std::vector<ManualRow>& data) override;
  // The kept application's workbook window to the front (shown again when the operator hid it); nothing without a
  // kept range, and nothing happens to an office that is gone.
  void BringToFront() override;
  // Drops the range and lets the application go: the office stays open with its workbook, unsaved, also after the
  // program ends.
  void Release() override;

  const std::shared_ptr<stx::office::Application>& Excel() const { return mnlExcel_; }

 private:
  // The kept range when it is still reachable; drops it otherwise.
  bool Reachable();

  Starter start_;
  std::shared_ptr<stx::office::Application> mnlExcel_;
  std::shared_ptr<stx::office::Range> mnlRange_;
};

}  // namespace MnlInpM
