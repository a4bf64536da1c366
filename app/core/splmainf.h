#pragma once
// SplMainF: the program's one main window, a multi-document window that holds every other window as a child. Its
// "menu" is a bar of twelve labels at the top (lblMenu); its tool bar is a bar of labels at the bottom (lblTools)
// whose set changes with the page. A menu label either opens a page (devices, flow run, processing, documents,
// settings, calibration), which first closes every child window, or runs an action (exit, save, restore, clear,
// ambient conditions, about) and returns to the page that was open.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

class DeviceTableWindow;
class ImpCntC;
class OvTabF;

// The active page or running action: the index of the highlighted menu entry, -1 for none.
int16_t& WorkType();
// The current device row number (index into DevRows) and, for the results window, the error set of that row.
int32_t& CurRow();
double& CurErrSet();

class SplMainF : public stx::ui::MDIForm {
 public:
  static constexpr stx::ui::Color kBackColor = 0xC00000;
  static constexpr int kMenuCount = 12;
  static constexpr int kToolCount = 14;

  SplMainF();
  ~SplMainF() override;

  stx::ui::PictureBox MainBar{this, "MainBar"};
  stx::ui::ControlArray<stx::ui::Label> lblMenu{&MainBar, "lblMenu", kMenuCount};
  stx::ui::PictureBox WorkBar{this, "WorkBar"};
  stx::ui::ControlArray<stx::ui::Label> lblTools{&WorkBar, "lblTools", 1};

  // Moves the menu highlight to entry NewValue (-1: none).
  void SetWorkType(int16_t NewValue);
  // What a click on menu entry nw does (start-up opens its first page with it).
  void WorkTypeSet(int16_t nw);
  // Shows that set of tools (indexes 0..13; others skipped); an empty list leaves the tool bar hidden.
  void DspCmdLabel(const std::vector<int32_t>& lst);
  void ClrCmdLabel();
  // Lays the visible labels out in rows within width pw; the height used.
  float PlaceLbl(stx::ui::ControlArray<stx::ui::Label>& Albl, float pw);
  // Closes every child window and the tools; no page is active afterwards. False, with every window left open, when
  // the current-input calibration refused to close (it holds points).
  bool CloseAllForm();
  // At the close: the windows that hold the device line (a service window shown modally) are unloaded and the
  // line with its channel given back, so that the converters' release finds the line free.
  void CloseLineHolders();
  // The next close request stores no window place and writes no settings file: a start that ends before the
  // window was shown (at the login) must leave the operator's settings file as it found it.
  void DiscardOnClose() { discardOnClose_ = true; }
  // Opens the run manager over the connected devices; False when there is nothing to run.
  bool ShowSpillMng();
  // The clear action: unconnected-reference rows forget their identification and links, the journal and the run
  // files are archived.
  void ClearDevArr();
  // Asked before the clear action, which takes back nothing: "Нет" leaves the rows and the journal as they are.
  static constexpr const char* kClearQuestion = "Очистить таблицу приборов и перенести журнал в архив?";

  // The menu click and the tool click (Index of the label).
  void MenuClick(int Index);
  void ToolClick(int Index);

  float MinWidth() const { return minWidth_; }
  // The least height that shows the frame, the menu and the tool bar as they are now (the height Resize keeps).
  double BarsHeight() const;
  const std::array<std::string, kToolCount>& ToolCaptions() const { return toolCaptions_; }

  // Device-table window events (the window raises them).
  void DevTab_FrmUnload(bool flag);
  void DevTab_ChangeRow(int32_t NewRow);
  void DevTab_QueryEdit(std::string& PrevValue, int32_t row, int32_t Col, bool& Ok);
  void DevTab_ChangeValue(std::string& NewValue, int32_t row, int32_t Col, bool& Ok);

  // The device-table window and the counter unit as the window holds them (mFrmDevTab, mImpCounter).
  OvTabF* FrmDevTab() const;
  void DropReferences();

 protected:
  void Design() override;

 private:
  void FormLoad();
  // Holds the device-table window the settings keep now and listens to its events (a window made anew after the
  // run manager let the former one go has no listener of its own).
  void HoldDevTab();
  void FormResize();
  void FormMouseUp(int button, int shift);
  void QueryUnload(int& cancel, int unloadMode);
  void EnableDeviceTools(bool connected);
  void ShowDevicesPage();
  bool ShowProcessingPage();
  void ApplyDriveTexts();

  std::array<std::string, kToolCount> toolCaptions_{};
  float minWidth_ = 0;
  bool discardOnClose_ = false;
  std::shared_ptr<DeviceTableWindow> mFrmDevTab;
  std::shared_ptr<ImpCntC> mImpCounter;
  bool inMenu_ = false, inTool_ = false, inResize_ = false, inCloseAll_ = false, inClose_ = false,
       inTabUnload_ = false;
};

// The main window (MainWin), nullptr when it does not exist.
std::shared_ptr<SplMainF>& MainWin();

// What the tool bar's device commands do; the device-command layer registers it (until then a command tool does
// nothing). Index is the tool's index and may be changed by the command (a write moves on to the read-back, 3).
void SetToolCommand(std::function<void(int32_t& Index)> command);
