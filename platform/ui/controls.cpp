/*
 * Gives border widths by control kind and runs the file dialog control, whose stored properties
 * become a request to the current backend and whose chosen path is written back to them.
 */
#include "platform/ui/controls.h"

#include "platform/ui/backend.h"

namespace stx::ui {

int ControlBorderPixels(ControlKind kind, int borderStyle) {
  // Any style but 1 gives 0 whatever the kind; with style 1, a text box gives 2 and a frame 0.
  if (borderStyle != 1) return 0;
  switch (kind) {
    case ControlKind::Frame:
    case ControlKind::Shape:
    case ControlKind::Line:
    case ControlKind::Timer:
    case ControlKind::CommonDialog: return 0;
    default: return 2;
  }
}

// ---------------------------------------------------------------------------------------------------- CommonDialog

CommonDialog::CommonDialog(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::CommonDialog, false) {
  CommonDialog::ResetToDefaults();
}

void CommonDialog::ResetToDefaults() {
  Control::ResetToDefaults();
  // Set after the base reset, which could otherwise overwrite it.
  c_.tabStop = false;
  title_.clear();
  filter_.clear();
  initDir_.clear();
  fileName_.clear();
  fileTitle_.clear();
  defaultExt_.clear();
  filterIndex_ = 0;
  flags_ = 0;
  cancelError_ = false;
}

void CommonDialog::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  // The cast is unchecked, so other must be a CommonDialog.
  const auto& o = static_cast<const CommonDialog&>(other);
  title_ = o.title_;
  filter_ = o.filter_;
  initDir_ = o.initDir_;
  fileName_ = o.fileName_;
  fileTitle_ = o.fileTitle_;
  defaultExt_ = o.defaultExt_;
  filterIndex_ = o.filterIndex_;
  flags_ = o.flags_;
  cancelError_ = o.cancelError_;
}

bool CommonDialog::ShowOpen() { return Run(false); }
bool CommonDialog::ShowSave() { return Run(true); }

bool CommonDialog::Run(bool save) {
  Use();
  FileDialogRequest r;
  r.title = title_.empty() ? std::string(save ? "Сохранить как" : "Открыть") : title_;
  r.filter = filter_;
  // Filters count from 1, so an unset index of 0 asks for the first.
  r.filterIndex = filterIndex_ > 0 ? filterIndex_ : 1;
  r.initDir = initDir_;
  r.fileName = fileName_;
  r.mustExist = !save && (flags_ & cdlOFNFileMustExist);
  r.save = save;
  auto chosen = CurrentBackend().OpenFileDialog(r);
  // Cancelling leaves the previous FileName and FileTitle in place.
  if (!chosen) return false;
  fileName_ = *chosen;
  // "/data/a.txt" gives the title "a.txt"; a name without a slash is taken whole.
  auto slash = fileName_.find_last_of('/');
  fileTitle_ = slash == std::string::npos ? fileName_ : fileName_.substr(slash + 1);
  Changed();
  return true;
}

}  // namespace stx::ui
