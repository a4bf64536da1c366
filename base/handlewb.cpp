#include "base/handlewb.h"

#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

HandleWB::~HandleWB() {
  CloseWB(true);
  Release();  // a close vetoed elsewhere must not leave the handler pointing at a keeper that is gone
}

void HandleWB::WB(std::shared_ptr<stx::office::Workbook> NewValue) {
  if (mWB) CloseWB(true);
  Release();  // a workbook kept open by a veto of its close is let go here
  Hold(std::move(NewValue));
}

void HandleWB::Hold(std::shared_ptr<stx::office::Workbook> wb) {
  mWB = std::move(wb);
  if (mWB) mHandler = mWB->ConnectBeforeClose([this](bool& cancel) { OnBeforeClose(cancel); });
}

void HandleWB::Release() {
  if (mWB && mHandler) mWB->DisconnectBeforeClose(mHandler);
  mHandler = 0;
  mWB.reset();
}

void HandleWB::CloseWB(bool flagw) {
  if (!mWB) return;
  auto wb = mWB;  // the close handler lets go of mWB
  if (flagw) {
    if (!wb->Saved()) wb->Save();
  } else {
    wb->Saved(true);
  }
  wb->Close();
}

void HandleWB::OnBeforeClose(bool& /*cancel*/) {
  auto wb = mWB;
  if (!wb) return;
  if (auto app = wb->App(); app && app->WorkbooksCount() == 1) app->Quit();
  Release();
}

std::shared_ptr<HandleWB>& WorkbookWrapper() {
  static std::shared_ptr<HandleWB> keeper;
  return keeper;
}

namespace SplPubV {

namespace {
OfficeStarter& Starter() {
  static OfficeStarter start;
  return start;
}
}  // namespace

void SetOfficeStarter(OfficeStarter start) { Starter() = std::move(start); }

std::shared_ptr<stx::office::Worksheet> OpenWorkbook(const std::string& fileName, const std::string& sheetName,
                                                     bool create, const std::string& question, std::string* refused) {
  if (refused) refused->clear();
  auto& keeper = WorkbookWrapper();
  if (!keeper) keeper = std::make_shared<HandleWB>();
  if (keeper->WB() && (!keeper->WB()->IsOpen() || keeper->WB()->FullName() != fileName)) keeper->CloseWB(true);
  if (keeper->WB() && !keeper->WB()->IsOpen()) keeper->WB(nullptr);
  if (!keeper->WB() && stx::files::FileExists(fileName) && Starter()) {
    auto app = Starter()();
    if (!app) return nullptr;
    auto wb = app.value()->Open(fileName, true);
    const int format = wb ? wb.value()->FileFormat() : 0;
    if (format != stx::office::xlExcel8 && format != stx::office::xlOpenXMLWorkbook &&
        format != stx::office::xlOpenDocumentSpreadsheet) {
      // Taken as it was read, the file would be saved over in another form (a text stays text, a new workbook
      // replaces a document): it is left as it is.
      if (refused)
        *refused = "Файл " + fileName + " не является книгой Excel" +
                   (wb ? std::string(".") : std::string(":") + stx::vbCrLf + wb.error().description);
      if (wb) wb.value()->Saved(true);
      app.value()->Quit();
      return nullptr;
    }
    keeper->WB(wb.value());
  }
  if (!keeper->WB()) {
    if (!create || !Starter()) return nullptr;
    auto app = Starter()();
    if (!app) return nullptr;
    auto wb = app.value()->Add();
    if (!wb) {
      app.value()->Quit();
      return nullptr;
    }
    keeper->WB(wb.value());
    auto first = wb.value()->Sheet(1);
    if (!first) return nullptr;
    (void)first.value()->Name(sheetName);
    return first.value();
  }
  const auto wb = keeper->WB();
  if (auto found = wb->Sheet(sheetName); found) {
    if (!create) return found.value();
    if (stx::ui::MsgBox(question, stx::ui::vbYesNo) == stx::ui::vbYes) {
      (void)found.value()->Clear();
      return found.value();
    }
    keeper->CloseWB(true);
    return nullptr;
  }
  if (!create) {
    keeper->CloseWB(true);
    return nullptr;
  }
  auto added = wb->AddSheet();
  if (!added) return nullptr;
  (void)added.value()->Name(sheetName);
  return added.value();
}

}  // namespace SplPubV
