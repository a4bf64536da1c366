// The order-option window of a device row: the row hands its order object to the window and takes the options
// back as its modification text. A file of its own so that what reads and writes rows does not need the window.
#include "barcode/barcode.h"
#include "barcode/inpstripf.h"
#include "link/device/ovsensor.h"
#include "platform/ui/form.h"

int32_t OvSensor::EditStrip() {
  if (mDType == 0 || !mBarCode) return 0;
  const std::string current = mDMode;
  {
    InpStripF win;
    win.Load();
    mEditingStrip = true;
    mBarCode->EdCtrl(this, &win.EdBox);
    win.FitToContent();
    win.Show(stx::ui::vbModal, stx::ui::TheMDIForm());
    // The reverse option may have made the row let go of the object it handed to the editor: that one is unbound
    // where it is kept, the row's own one in any case.
    for (auto& retired : mRetiredBarCodes) retired->EdCtrl(nullptr, nullptr);
    if (mBarCode) mBarCode->EdCtrl(nullptr, nullptr);
    win.Unload();
    mEditingStrip = false;
    mRetiredBarCodes.clear();
  }
  const bool star = !current.empty() && current.back() == '*';
  const std::string text = mBarCode ? mBarCode->CrtDMode(current) : std::string();
  ApplyDMode(star ? text + "*" : text, Apply::Again);
  return 0;
}
