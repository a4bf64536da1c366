#pragma once
// The keeper of the one workbook the program holds open at a time, and the opening of a named sheet of a workbook
// that it then holds (the mass meter keeps its saved parameters and its test protocols so, one sheet per device). It
// saves or drops the workbook's changes and closes it; when the workbook closes (by the program or by the operator in
// the office) and it was the last one open in its application, the application quits. Releasing the keeper saves and
// closes what it holds.
#include <functional>
#include <memory>
#include <string>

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

namespace SplPubV {

// How a new office application is had: the program registers the real office; until then none can be started and
// OpenWorkbook gives no sheet.
using OfficeStarter = std::function<stx::office::Result<std::shared_ptr<stx::office::Application>>()>;
void SetOfficeStarter(OfficeStarter start);

// A sheet named sheetName of the workbook fileName, which the keeper (WorkbookWrapper) then holds. A workbook of
// another file held before is saved and closed first; the file is opened in a new office when it exists. With
// create: a missing file becomes a new workbook of that one sheet (not saved here), a missing sheet is added after
// the last one, and an existing sheet is emptied after Yes to question, while No saves and closes the workbook and
// gives none. Without create only an existing sheet is given; otherwise the workbook is saved and closed. Office
// failures are passed over: the result is then none (or the sheet reached so far). Needs the keeper to exist.
// A file that exists but is no workbook (the office cannot read it, or reads it as something else: a text file, a
// damaged workbook, another kind of document) is never taken, so that nothing saves over it: the result is none,
// with the reason in refused (when given).
std::shared_ptr<stx::office::Worksheet> OpenWorkbook(const std::string& fileName, const std::string& sheetName,
                                                     bool create, const std::string& question,
                                                     std::string* refused = nullptr);

}  // namespace SplPubV
