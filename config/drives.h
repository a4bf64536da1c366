#pragma once
// The pump frequency converters: the array of converter objects with their settings texts and names, the current
// converter, the converter panel flag, and the rewriting of a settings text of the older single-converter layout.
//
// The converter objects (DriveC) and the converter window (DriveF) belong to the rig and the shell. They come in
// through two registration points: a factory for a converter object (SetDriveFactory) and the panel's window
// steps (SetDrivePanel). Without a factory the arrays of texts and names still keep their sizes and every step
// that would touch an object is skipped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace RowPad {
class EditCtl;
}
namespace stx::ui {
class Form;
}

namespace SplPubV {

// What these routines, the settings file and the converter window need of a converter object.
class DriveObject {
 public:
  virtual ~DriveObject() = default;
  virtual void DrvIndex(int32_t index) = 0;
  // Also written into DriveNames at the converter's index (by the routines here).
  virtual void DrvName(const std::string& name) = 0;
  // Detaches the converter's control table from the converter window (TabCtrl = nothing).
  virtual void DetachTable() = 0;
  // Checks the settings, opens the link and initialises the converter's protocol.
  virtual int32_t SetConnection() = 0;
  // Parses a settings text split at dlm into the converter's settings.
  virtual void ObjStr(std::string_view dlm, std::string_view text) = 0;
  // The settings text of the present settings, fields joined by dlm; "" from an object that keeps none (the
  // settings file then writes the text it holds).
  virtual std::string ObjStr(std::string_view /*dlm*/) const { return {}; }
  // The converter is dropped (CreateDrives shrinking, the main window closing): a running converter is offered a
  // stop, its link closes and its settings text goes into DriveStr at its index. Once; nothing by default.
  virtual void Release() {}
  // The converter window lends its table (nullptr takes it back) and asks for a page (-1 none, 0 control,
  // 1 settings); the window reads the run mode before printing. No table by default.
  virtual void TabCtrl(std::shared_ptr<RowPad::EditCtl> /*table*/) {}
  virtual int32_t TabType() const { return -1; }
  virtual void TabType(int32_t /*page*/) {}
  virtual int32_t FlowSts() const { return -1; }

  // What the run manager drives during its runs (an object that does without answers as noted).
  // Link state: 1 open, 0 closed; 1 opens the converter's own line, 0 closes it.
  virtual int32_t COMportSts() const { return 0; }
  virtual void COMportSts(int32_t /*state*/) {}
  // The run manager's mode: 0 set-up, 1 monitor, 2 any run.
  virtual void FlowSts(int32_t /*mode*/) {}
  // Refreshes the control table from the state.
  virtual void DrvCtrlStatus() {}
  // The measured flow (in FlowUnit) and the flow to hold (l/s, kept only while HoldFlag).
  virtual double RealOutlay() const { return 0; }
  virtual void RealOutlay(double /*flow*/) {}
  virtual bool HoldFlag() const { return false; }
  virtual void HoldFlag(bool /*on*/) {}
  virtual double HoldOutlay() const { return 0; }
  virtual void HoldOutlay(double /*flow*/) {}
  // Fixes (True) or clears the start point of the tank-level compensation.
  virtual void FixForComp(bool /*flag*/) {}
  // Sends the compensated frequency for tm seconds of the run; False when it cannot be sent.
  virtual bool Compensation(double /*tm*/) { return true; }
  // Sends the pending frequency; False when the send failed.
  virtual bool FrequencyWrt() { return true; }
};

// The pump window lists the converters in the selector row of its table (the RowPad row editor), whose lists and
// rows, like the device table's rows, are counted with 16-bit numbers: a converter beyond this could not be shown
// or chosen there.
inline constexpr int32_t kMaxDriveCount = 32767;

struct DriveState {
  std::vector<std::shared_ptr<DriveObject>> Drives;  // 0..DriveCount - 1 (entries may be empty without a factory)
  std::vector<std::string> DriveStr;                 // settings text of each converter (DriveC.ObjStr layout)
  std::vector<std::string> DriveNames;
  int32_t DriveCount = -1;  // -1 after the defaults: no converter, never negative after CreateDrives
  int32_t DriveSel = -1;    // current converter, -1 none
  int32_t DriveShow = 0;    // 1 while the converter panel is shown
  // A frequency a converter was given during a run waits for the run manager to send it (FrequencyWrt).
  bool DriveFreqPending = false;
  // True while ReleaseDrives releases the converters at the session's end: a stop that cannot reach its converter
  // then leaves its pump running after the program, which the note (NoteNotStopped) keeps.
  bool SessionEnd = false;
};
DriveState& Drives();
// Back to the values of the defaults (no converters, none current, panel hidden): DriveCount 0 then -1.
void InitDriveState();

// Registration points.
void SetDriveFactory(std::function<std::shared_ptr<DriveObject>()> make);
struct DrivePanel {
  // Binds the current converter's control table to the converter window's table, creating the window when absent.
  std::function<void(DriveObject& current)> BindTable;
  // Unloads the converter window when it exists (its unload detaches the current converter) and releases it.
  std::function<void()> UnloadWindow;
  // The run manager, while it is open: mark its pump command (true) or clear the mark (false) and disable /
  // enable it meanwhile.
  std::function<void(bool marking)> MarkRunManager;
  // A converter rebuilding its table: hides the converter window (false) while the rows are replaced, then shows
  // and enables it (true); the window is created when absent (SplPubV.DriveForm).
  std::function<void(bool show)> ShowWindow;
  // Whether the shown converter window is covered by another window than besides; false when it is not shown.
  std::function<bool(const stx::ui::Form* besides)> WindowCovered;
  // The shown converter window comes to the front and becomes the active window; nothing when it is not shown.
  std::function<void()> FrontWindow;
  // The shown converter window moves off the device table of the flow-run page, when it stands over it, and with it
  // the other rig windows of that page (the scales' windows, the relay module's), off the table and off one another;
  // nothing for a window not shown.
  std::function<void()> PlaceWindow;
};
void SetDrivePanel(DrivePanel panel);

// The converter window step of a table rebuild (DrivePanel::ShowWindow); nothing without a panel.
void ShowDriveWindow(bool show);

// The converter panel as the operator sees it (DrivePanel::WindowCovered, FrontWindow): false and nothing without a
// panel.
bool DriveWindowCovered(const stx::ui::Form* besides);
void FrontDriveWindow();
// DrivePanel::PlaceWindow; nothing without a panel.
void PlaceDriveWindow();

// Makes converter i current (i >= DriveCount becomes DriveCount - 1; a negative i means none).
void SelectDrive(int32_t i);
// Sets the number of converters, creating "Част. пр. №<i + 1>" objects or releasing the surplus. A number above
// kMaxDriveCount changes nothing.
void CreateDrives(int32_t n);
// Releases every converter (DriveObject::Release) at the session's end (SessionEnd set meanwhile) and drops the
// objects; DriveStr keeps their settings texts for the settings file (the main window's close).
void ReleaseDrives();
// The note of converters left running beside the settings file: PumpNotStopped.txt.
std::string NotStoppedPath();
// A converter whose pump may run on after the session: its name is added to the note at once, before anything
// that may wait (a box, a line that does not answer) or the process's end can come between. False when the note
// could not be written.
bool NoteNotStopped(const std::string& name);
// The stop reached it after all: the name NoteNotStopped added last is taken out again (the note goes when it is
// left empty); a note of an earlier session stays.
void WithdrawNotStopped(const std::string& name);
// At the start: the pumps the last session could not stop, told in one box; the note is then removed (kept in
// view-only mode, which writes nothing, for the copy that can act on it, and when the session ended while the box
// was up). Nothing without a note.
void TellNotStopped();
int32_t DriveShown();
// Shows (1) or hides (0) the converter panel.
void ShowDrive(int32_t flag);
// A settings text of the older layout (14 "|"-separated fields) rewritten into the current 16 fields; "" for "".
std::string UpgradeDriveStr(std::string_view text);

}  // namespace SplPubV
