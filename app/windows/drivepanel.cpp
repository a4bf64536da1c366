#include "app/windows/drivepanel.h"

#include <algorithm>
#include <memory>
#include <vector>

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
// rig's windows the operator keeps open during the runs (the pump window, the scales' windows, the relay module's)
// stand beside the table (right, left, below or above it, where the main window's client area has room), clear of
// one another and of the run manager and its commands as well where there is room for that; over the table they
// would hide the rows' results until dragged away. A place off the table and off the others stays.
// True when the window moved.
bool BesideRunTable(stx::ui::Form& w, const std::vector<const stx::ui::Form*>& clearOf) {
  const stx::ui::MDIForm* frame = w.MDIParent();
  const stx::ui::Form* manager = AppWindows::SpillMng().get();
  const auto& main = MainWin();
  const OvTabF* table = main ? main->FrmDevTab() : nullptr;
  if (!frame || !ShownOnPage(&w) || !ShownOnPage(manager) || !ShownOnPage(table)) return false;
  const stx::ui::Rect room{0, 0, static_cast<int>(frame->ScaleWidth()), static_cast<int>(frame->ScaleHeight())};
  const stx::ui::Rect own = PlaceOf(w), tab = PlaceOf(*table), run = PlaceOf(*manager);
  std::vector<stx::ui::Rect> others;
  for (const stx::ui::Form* o : clearOf)
    if (o != &w && ShownOnPage(o)) others.push_back(PlaceOf(*o));
  const auto clearOfOthers = [&](const stx::ui::Rect& r) {
    return std::none_of(others.begin(), others.end(), [&](const stx::ui::Rect& o) { return Overlap(r, o); });
  };
  if (!Overlap(own, tab) && clearOfOthers(own)) return false;
  const int width = own.Width(), height = own.Height();
  const auto at = [&](int left, int top) {
    left = std::max(room.left, std::min(left, room.right - width));
    top = std::max(room.top, std::min(top, room.bottom - height));
    return stx::ui::Rect{left, top, left + width, top + height};
  };
  std::vector<stx::ui::Rect> places{at(tab.right, tab.top), at(tab.left - width, tab.top), at(own.left, tab.bottom),
                                    at(own.left, tab.top - height)};
  // Beside the table next to a window that stands there already: below it, above it, or further out beside it.
  for (const stx::ui::Rect& o : others) {
    places.push_back(at(o.left, o.bottom));
    places.push_back(at(o.left, o.top - height));
    places.push_back(at(o.right, o.top));
    places.push_back(at(o.left - width, o.top));
  }
  const stx::ui::Rect* chosen = nullptr;
  for (bool clearOfRuns : {true, false}) {
    for (const stx::ui::Rect& r : places)
      if (!chosen && Inside(r, room) && !Overlap(r, tab) && clearOfOthers(r) && !(clearOfRuns && Overlap(r, run)))
        chosen = &r;
  }
  if (!chosen) return false;
  w.Move(chosen->left, chosen->top, width, height);
  return true;
}

// The rig's windows of the flow-run page that are shown, the pump window first.
std::vector<stx::ui::Form*> RunPageWindows() {
  std::vector<stx::ui::Form*> out;
  if (DriveF* pump = Existing(); ShownOnPage(pump)) out.push_back(pump);
  for (const auto& scales : AppWindows::WeighWins())
    if (ShownOnPage(scales.get())) out.push_back(scales.get());
  if (ShownOnPage(AppWindows::RelMod().get())) out.push_back(AppWindows::RelMod().get());
  return out;
}

// Moves the rig's windows of the flow-run page off the device table and off one another: those already clear of
// both keep their places, and each moved one is kept clear of after it. True when the pump window moved.
bool RunPageWindowsBesideTheTable() {
  const std::vector<stx::ui::Form*> windows = RunPageWindows();
  const auto& main = MainWin();
  const OvTabF* table = main ? main->FrmDevTab() : nullptr;
  if (!ShownOnPage(table)) return false;
  std::vector<const stx::ui::Form*> standing;
  std::vector<stx::ui::Form*> moving;
  for (stx::ui::Form* w : windows) {
    const bool clear = !Overlap(PlaceOf(*w), PlaceOf(*table)) &&
                       std::none_of(standing.begin(), standing.end(),
                                    [&](const stx::ui::Form* o) { return Overlap(PlaceOf(*w), PlaceOf(*o)); });
    if (clear) {
      standing.push_back(w);
    } else {
      moving.push_back(w);
    }
  }
  bool pumpMoved = false;
  for (stx::ui::Form* w : moving) {
    const bool moved = BesideRunTable(*w, standing);
    if (moved && w == Existing()) pumpMoved = true;
    standing.push_back(w);
  }
  return pumpMoved;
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
            RunPageWindowsBesideTheTable();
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
      // Moved off a table just shown where it stood, the pump window stays the one the operator types the frequency
      // into, as when the table covers it.
      .PlaceWindow =
          [] {
            if (RunPageWindowsBesideTheTable())
              if (DriveF* w = Existing()) w->Show();
          },
  });
}
