#include "app/windows/drivepanel.h"

#include <memory>

#include "app/core/appwindows.h"
#include "app/core/orvantgf.h"
#include "config/drives.h"

namespace {

SplPubV::DriveObject* Current() {
  const SplPubV::DriveState& d = SplPubV::Drives();
  if (d.DriveSel < 0 || d.DriveSel >= static_cast<int32_t>(d.Drives.size())) return nullptr;
  return d.Drives[static_cast<std::size_t>(d.DriveSel)].get();
}

DriveF* Existing() { return dynamic_cast<DriveF*>(AppWindows::Drive().get()); }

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
  });
}
