#include "app/windows/drivepanel.h"

#include <algorithm>
#include <memory>

#include "app/core/appwindows.h"
#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/splmainf.h"
#include "config/drives.h"

namespace {

SplPubV::DriveObject* Current() {
  const SplPubV::DriveState& d = SplPubV::Drives();
  if (d.DriveSel < 0 || d.DriveSel >= static_cast<int32_t>(d.Drives.size())) return nullptr;
  return d.Drives[static_cast<std::size_t>(d.DriveSel)].get();
}

DriveF* Existing() { return dynamic_cast<DriveF*>(AppWindows::Drive().get()); }

// A form's rectangle in its frame's client area.
stx::ui::Rect PlaceOf(const stx::ui::Form& f) {
  return {static_cast<int>(f.Left()), static_cast<int>(f.Top()), static_cast<int>(f.Left() + f.Width()),
          static_cast<int>(f.Top() + f.Height())};
}

bool Overlap(const stx::ui::Rect& a, const stx::ui::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const stx::ui::Rect& r, const stx::ui::Rect& room) {
  return r.left >= room.left && r.top >= room.top && r.right <= room.right && r.bottom <= room.bottom;
}

bool ShownOnPage(const stx::ui::Form* f) { return f && f->IsLoaded() && f->Visible(); }

// On the flow-run page the device table shows the runs' rows, their volumes and flows from its first columns on: the
// pump window, which the operator keeps open during the runs, stands beside the table (right, left, below or above
// it, where the main window's client area has room), clear of the run manager and its commands as well where there is
// room for that; over the table it would hide the rows' results until dragged away. A place off the table stays.
// True when the window moved.
bool BesideRunTable(DriveF& w) {
  const stx::ui::MDIForm* frame = w.MDIParent();
  const stx::ui::Form* manager = AppWindows::SpillMng().get();
  const auto& main = MainWin();
  const OvTabF* table = main ? main->FrmDevTab() : nullptr;
  if (!frame || !ShownOnPage(&w) || !ShownOnPage(manager) || !ShownOnPage(table)) return false;
  const stx::ui::Rect room{0, 0, static_cast<int>(frame->ScaleWidth()), static_cast<int>(frame->ScaleHeight())};
  const stx::ui::Rect own = PlaceOf(w), tab = PlaceOf(*table), run = PlaceOf(*manager);
  if (!Overlap(own, tab)) return false;
  const int width = own.Width(), height = own.Height();
  const auto at = [&](int left, int top) {
    left = std::max(room.left, std::min(left, room.right - width));
    top = std::max(room.top, std::min(top, room.bottom - height));
    return stx::ui::Rect{left, top, left + width, top + height};
  };
  const stx::ui::Rect places[] = {at(tab.right, tab.top), at(tab.left - width, tab.top), at(own.left, tab.bottom),
                                  at(own.left, tab.top - height)};
  const stx::ui::Rect* chosen = nullptr;
  for (bool clearOfRuns : {true, false}) {
    for (const stx::ui::Rect& r : places)
      if (!chosen && Inside(r, room) && !Overlap(r, tab) && !(clearOfRuns && Overlap(r, run))) chosen = &r;
  }
  if (!chosen) return false;
  w.Move(chosen->left, chosen->top, width, height);
  return true;
}

}  // namespace

DriveF& SplPubV::DriveForm() {
  if (DriveF* w = Existing()) return *w;
  auto made = std::make_shared<DriveF>();
  AppWindows::Drive() = made;
  made->Load();
  made->FrmObjNum(DriveF::kSlot);
  return *made;
}

void RegisterDrivePanel() {
  DriveF::SetLinks({
      .DriveCount = [] { return SplPubV::Drives().DriveCount; },
      .HasCurrent = [] { return Current() != nullptr; },
      .TabCtrl =
          [](std::shared_ptr<RowPad::EditCtl> table) {
            if (auto* c = Current()) c->TabCtrl(std::move(table));
          },
      .TabType = [] { return Current() ? Current()->TabType() : -1; },
      .SetTabType =
          [](int32_t page) {
            if (auto* c = Current()) c->TabType(page);
          },
      .FlowSts = [] { return Current() ? Current()->FlowSts() : -1; },
      .SetConnection =
          [] {
            if (auto* c = Current()) c->SetConnection();
          },
      .SelectDrive = [](int32_t i) { SplPubV::SelectDrive(i); },
      .PrintFormImage = [](stx::ui::Form& f) { OrvantGf::PrintFormImage(f, 1); },
      // Closed from one of its table's handlers (the settings page's "Закрыть"), where the table lets the event
      // loop run while it shows the press: the window model destroys it once that press is handled.
      .Released =
          [](DriveF& w) {
            if (AppWindows::Drive().get() == &w) AppWindows::Drop(AppWindows::Drive());
          },
  });
  SplPubV::SetDrivePanel({
      .BindTable = [](SplPubV::DriveObject& current) { current.TabCtrl(SplPubV::DriveForm().pDrvCtrl); },
      .UnloadWindow =
          [] {
            if (DriveF* w = Existing()) AppWindows::UnloadIf(w);
            AppWindows::Drop(AppWindows::Drive());
          },
      .MarkRunManager = {},
      // The window stays out of sight while a converter replaces the table's rows; shown again, it takes the
      // table's new height.
      .ShowWindow =
          [](bool show) {
            DriveF& w = SplPubV::DriveForm();
            if (!show) {
              w.Hide();
              return;
            }
            w.Show();
            w.FitToTable();
            BesideRunTable(w);
            w.Enabled(true);
          },
      .WindowCovered =
          [](const stx::ui::Form* besides) {
            const DriveF* w = Existing();
            return w && stx::ui::Covered(*w, besides);
          },
      .FrontWindow =
          [] {
            DriveF* w = Existing();
            if (w && w->IsLoaded() && w->Visible()) w->Show();
          },
      // Moved off a table just shown where it stood, the window stays the one the operator types the frequency
      // into, as when the table covers it.
      .PlaceWindow =
          [] {
            if (DriveF* w = Existing(); w && BesideRunTable(*w)) w->Show();
          },
  });
}
