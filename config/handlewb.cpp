#include "config/handlewb.h"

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
