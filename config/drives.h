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

namespace SplPubV {

// What these routines need of a converter object.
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
};

struct DriveState {
  std::vector<std::shared_ptr<DriveObject>> Drives;  // 0..DriveCount - 1 (entries may be empty without a factory)
  std::vector<std::string> DriveStr;                 // settings text of each converter (DriveC.ObjStr layout)
  std::vector<std::string> DriveNames;
  int32_t DriveCount = -1;  // -1 after the defaults: no converter, never negative after CreateDrives
  int32_t DriveSel = -1;    // current converter, -1 none
  int32_t DriveShow = 0;    // 1 while the converter panel is shown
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
};
void SetDrivePanel(DrivePanel panel);

// Makes converter i current (i >= DriveCount becomes DriveCount - 1; a negative i means none).
void SelectDrive(int32_t i);
// Sets the number of converters, creating "Част. пр. №<i + 1>" objects or releasing the surplus.
void CreateDrives(int32_t n);
int32_t DriveShown();
// Shows (1) or hides (0) the converter panel.
void ShowDrive(int32_t flag);
// A settings text of the older layout (14 "|"-separated fields) rewritten into the current 16 fields; "" for "".
std::string UpgradeDriveStr(std::string_view text);

}  // namespace SplPubV
