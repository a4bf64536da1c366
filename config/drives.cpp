/*
 * Keeps one process-wide set of pump converters and routes window work through callbacks
 * registered by the shell, skipping any that were not supplied. CreateDrives resizes the set and
 * relies on SelectDrive to keep the current index valid, while ShowDrive binds the current
 * converter's table and opens its link or unloads the window. A separate text note beside the
 * settings file carries the names of pumps left running from one session to the next.
 * InitDriveState comes before CreateDrives, and a factory has to be registered before converters
 * are created, or their slots stay empty.
 */
#include "config/drives.h"

#include <algorithm>
#include <iterator>

#include "base/appstate.h"
#include "config/cfgsavem.h"
#include "platform/files/files.h"
#include "platform/text/codepage.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace SplPubV {

namespace {

std::function<std::shared_ptr<DriveObject>()>& Factory() {
  static std::function<std::shared_ptr<DriveObject>()> make;
  return make;
}

DrivePanel& Panel() {
  static DrivePanel panel;
  return panel;
}

DriveObject* Current() {
  DriveState& d = Drives();
  // Both bounds matter: ReleaseDrives empties the array but leaves DriveCount and DriveSel as they
  // were. The result may also be null for a slot made without a factory.
  if (d.DriveSel < 0 || d.DriveSel >= d.DriveCount || d.DriveSel >= static_cast<int32_t>(d.Drives.size()))
    return nullptr;
  return d.Drives[d.DriveSel].get();
}

}  // namespace

DriveState& Drives() {
  static DriveState state;
  return state;
}

void InitDriveState() {
  DriveState& d = Drives();
  d.Drives.clear();
  d.DriveStr.clear();
  d.DriveCount = 0;
  d.DriveSel = -1;
  d.DriveShow = 0;
  d.DriveFreqPending = false;
  d.SessionEnd = false;
  d.DriveCount = -1;  // no converter until the settings say so
}

void SetDriveFactory(std::function<std::shared_ptr<DriveObject>()> make) { Factory() = std::move(make); }

void SetDrivePanel(DrivePanel panel) { Panel() = std::move(panel); }

void ShowDriveWindow(bool show) {
  if (Panel().ShowWindow) Panel().ShowWindow(show);
}

bool DriveWindowCovered(const stx::ui::Form* besides) {
  return Panel().WindowCovered && Panel().WindowCovered(besides);
}

void FrontDriveWindow() {
  if (Panel().FrontWindow) Panel().FrontWindow();
}

void PlaceDriveWindow() {
  if (Panel().PlaceWindow) Panel().PlaceWindow();
}

void SelectDrive(int32_t i) {
  DriveState& d = Drives();
  if (i == d.DriveSel) return;
  // The old converter is detached before DriveSel changes, because Current() finds it through that
  // index.
  if (DriveObject* previous = Current()) previous->DetachTable();
  d.DriveSel = i;
  if (i >= d.DriveCount) d.DriveSel = d.DriveCount - 1;
}

void CreateDrives(int32_t n) {
  if (n > kMaxDriveCount) return;
  DriveState& d = Drives();
  // The panel is hidden while the current converter still exists, since ShowDrive unloads the
  // window only when there is one.
  if (n <= 0) ShowDrive(0);
  if (d.DriveCount < 0) d.DriveCount = 0;
  if (n < 0) n = 0;
  if (n == d.DriveCount) return;
  // Selection moves off the surplus before it is released. Shrinking from 4 to 2 with converter 3
  // current selects 1, then releases 2 and 3; shrinking to 0 selects -1.
  if (d.DriveSel >= n) SelectDrive(n - 1);
  // Release stores a settings text at the converter's index, so DriveStr is cut only after this
  // loop.
  for (int32_t i = n; i < d.DriveCount && i < static_cast<int32_t>(d.Drives.size()); ++i) {
    if (d.Drives[i]) d.Drives[i]->Release();
    d.Drives[i].reset();
  }
  if (n == 0) {
    d.Drives.clear();
    d.DriveStr.clear();
  } else {
    d.Drives.resize(n);
    d.DriveStr.resize(n);
    d.DriveNames.resize(n);
    // Starts at the old count, so existing converters are untouched: growing from 2 to 4 creates
    // indexes 2 and 3, named №3 and №4.
    for (int32_t i = d.DriveCount; i < n; ++i) {
      d.DriveNames[i] = "Част. пр. №" + std::to_string(i + 1);
      if (Factory()) {
        d.Drives[i] = Factory()();
        if (d.Drives[i]) {
          d.Drives[i]->DrvIndex(i);
          d.Drives[i]->DrvName(d.DriveNames[i]);
        }
      }
    }
  }
  bool hadCurrent = d.DriveSel >= 0;
  // The count is updated before SelectDrive(0), which would otherwise clamp the index against the
  // old count of 0 and leave -1.
  d.DriveCount = n;
  if (!hadCurrent && n > 0) SelectDrive(0);
}

void ReleaseDrives() {
  DriveState& d = Drives();
  // Each release may show a box and wait for the converter; the array is emptied only afterwards.
  d.SessionEnd = true;
  for (auto& drive : d.Drives)
    if (drive) drive->Release();
  d.Drives.clear();
  d.SessionEnd = false;
}

namespace {

std::vector<std::string> NoteLines() {
  std::vector<std::string> lines;
  if (const auto old = stx::files::ReadText1251(NotStoppedPath()))
    for (const std::string& name : stx::files::SplitLines(*old))
      if (!name.empty()) lines.push_back(name);
  return lines;
}

bool WriteNote(const std::vector<std::string>& lines) {
  // An empty list removes the file, so a note on disk means there is something to tell.
  if (lines.empty()) return stx::files::DeleteFile(NotStoppedPath());
  std::string note;
  for (const std::string& name : lines) note += name + stx::vbCrLf;
  return stx::files::WriteFileAtomic(NotStoppedPath(), stx::Utf8ToCp1251(note));
}

}  // namespace

bool NoteNotStopped(const std::string& name) {
  std::vector<std::string> lines = NoteLines();
  lines.push_back(name);
  return WriteNote(lines);
}

void WithdrawNotStopped(const std::string& name) {
  std::vector<std::string> lines = NoteLines();
  const auto last = std::find(lines.rbegin(), lines.rend(), name);
  if (last == lines.rend()) return;
  // A reverse iterator's base() lies one element past it, hence the step. With A, B, A and name A,
  // the third entry goes and the earlier session's first one stays.
  lines.erase(std::next(last).base());
  WriteNote(lines);
}

std::string NotStoppedPath() {
  const std::string settings = CfgSaveM::ConfigPath();
  const auto slash = settings.find_last_of('/');
  return stx::files::JoinPath(slash == std::string::npos ? "." : settings.substr(0, slash), "PumpNotStopped.txt");
}

void TellNotStopped() {
  const std::string path = NotStoppedPath();
  const auto text = stx::files::ReadText1251(path);
  if (!text) return;
  std::string names;
  for (const std::string& name : stx::files::SplitLines(*text))
    if (!name.empty()) names += stx::vbCrLf + ("   " + name);
  // A note with only blank lines shows no box but is still removed below.
  if (!names.empty()) {
    stx::ui::MsgBox("При завершении прошлого сеанса работы программы не удалось остановить:" + names + stx::vbCrLf +
                        "Насос может продолжать работать. Проверьте его и при необходимости остановите.",
                    stx::ui::vbExclamation | stx::ui::vbSystemModal, "Управление насосом");
  }
  // A box the session's end took away was read by nobody: the note stays for the next start.
  if (!SplMainM::ViewOnlyMode() && !SplMainM::SessionEnding()) stx::files::DeleteFile(path);
}

int32_t DriveShown() { return Drives().DriveShow; }

void ShowDrive(int32_t flag) {
  DriveState& d = Drives();
  // Without converters the panel can only be hidden; any positive flag counts as 1.
  int32_t b = (flag < 0 || d.DriveCount < 1) ? 0 : flag;
  if (b > 0) b = 1;
  if (b == d.DriveShow) return;
  d.DriveShow = b;
  DriveObject* current = Current();
  if (current && Panel().BindTable) Panel().BindTable(*current);
  if (Panel().MarkRunManager) Panel().MarkRunManager(true);
  if (current) {
    if (b == 1) {
      current->SetConnection();
    } else if (Panel().UnloadWindow) {
      Panel().UnloadWindow();
    }
  }
  if (Panel().MarkRunManager) Panel().MarkRunManager(false);
}

std::string UpgradeDriveStr(std::string_view text) {
  if (text.empty()) return {};
  std::vector<std::string> p = stx::Split(text, "|");
  // A default replaces only a field beyond the end of the text; a field present but empty stays
  // empty.
  auto field = [&p](std::size_t i, const char* dflt) { return i < p.size() ? p[i] : std::string(dflt); };
  // The order is the current layout's, each index the old one: old field 0 lands fifth and old
  // field 7 second. The name and the third field have no old source and are fixed.
  std::vector<std::string> out = {
      "Част. пр. №1",      field(7, "0"),   "1",                field(11, "1"),     field(0, "1"),
      field(8, "1"),       field(9, "4800"), field(10, "7"),    field(12, "1"),     field(13, "0"),
      field(3, "12"),      field(4, "50"),  field(5, "0.005"), field(1, "3.7"),    field(2, "0.027"),
      field(6, "0"),
  };
  return stx::Join(out, "|");
}

}  // namespace SplPubV
