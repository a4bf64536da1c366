#pragma once
// The keeper of the one workbook the program holds open at a time. It saves or drops the workbook's changes and
// closes it; when the workbook closes (by the program or by the operator in the office) and it was the last one
// open in its application, the application quits. Releasing the keeper saves and closes what it holds.
#include <memory>

#include "platform/office/office.h"

class HandleWB {
 public:
  HandleWB() = default;
  ~HandleWB();  // CloseWB(True)
  HandleWB(const HandleWB&) = delete;
  HandleWB& operator=(const HandleWB&) = delete;

  // Holds a new workbook (or none); one held before is saved and closed first.
  void WB(std::shared_ptr<stx::office::Workbook> NewValue);
  const std::shared_ptr<stx::office::Workbook>& WB() const { return mWB; }
  // flagw True: saves the workbook when it has changes; False: drops its changes without a question. Then closes
  // it. Nothing when no workbook is held.
  void CloseWB(bool flagw);

 private:
  void Hold(std::shared_ptr<stx::office::Workbook> wb);
  void Release();
  void OnBeforeClose(bool& cancel);

  std::shared_ptr<stx::office::Workbook> mWB;
  int mHandler = 0;
};

// The workbook keeper (WorkbookWrapper): made new by the defaults, released when the main window closes.
std::shared_ptr<HandleWB>& WorkbookWrapper();
