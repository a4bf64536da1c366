#pragma once
// SplPrmF: the settings dialog, a child window of the main window. A row of page tabs ("Общие", "RS счетчика",
// "RS приборов", "Закрыть") above one row editor of the RowPad library (PrgParam). Page 0 holds the general
// settings, pages 1 and 2 the port settings of the counter line and of the device line.
//
// Every finished edit takes effect at once: in the setting's global or in the object the setting belongs to (the
// counter unit, a serial line, the device rows, the pump converters, the main window's caption). A value the
// dialog refuses is replaced by the setting's present value; a value the object refuses leaves the object as it
// was. The dialog never writes the settings file: the changed values reach it when it is next written.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/rowedit/editctl.h"
#include "platform/ui/ui.h"

class SplPrmF : public stx::ui::Form {
 public:
  // The slot of the saved window positions (WinPos).
  static constexpr int kSlot = 7;
  static constexpr int kTabCount = 4;
  static constexpr int kGeneralRows = 25;

  SplPrmF();
  ~SplPrmF() override;

  stx::ui::ControlArray<stx::ui::Label> lblCmd{this, "lblCmd", 1};
  RowPad::EditCtl PrgParam{this, "PrgParam"};

  // The page shown, -1 when none. Kept after the window closes, so that the same window object opens on it again.
  int32_t CurPage() const { return curPage_; }
  // Builds the rows of a page (nothing when it is shown already; a page outside the tabs shows none).
  void ShowPage(int32_t page);
  // The row index AddItem gave the row of page 0 (its position in the table of general rows), -1 when none.
  int32_t GeneralRow(int which) const;

  // The main window's factory of the settings dialog (AppWindows::SetSettingsFactory).
  static void Register();

  // The rows of page 0, in their order.
  enum GeneralRowId : int {
    kRigCodeName, kDevRowCount, kMinNumCh, kMaxNumCh, kCommonLink1, kCommonLink2, kCommonLink3, kErrLimitNok1,
    kErrLimitNok2, kWaterPressure, kWaterTemp, kStdDensity, kWaitWeight, kDiverter, kRtsDelay, kTmWaitStop,
    kRelModChannel, kDriveCount, kIndicatorFilter, kTimeCorr, kMainCaption, kWorkDir, kTemplateDir, kProtocolDir,
    kMonitorDir,
  };

 protected:
  void Design() override;

 private:
  // The serial line of the port page shown: the counter line (RS232C) or the device line (RS232QRN).
  struct PortAccess;

  void FormLoad();
  // Moves the dialog, and narrows it down to no less than minWidth, until its width lies whole in the main window's
  // work area, clear of the area's vertical bar where a window reaches below the area; upIntoArea moves it up too,
  // until its height lies in the area (to the area's top when it is higher).
  void KeepInWorkArea(double minWidth, bool upIntoArea);
  // Without a place of its own: within what the main window's work area shows, clear of the windows open in it, as
  // wide as its values read whole where the room beside them allows and no narrower than designed; where no such
  // place is left, as wide as its values want, over the least of those windows.
  void PlaceInWorkArea();
  void FormResize();
  void FormUnload();
  void TabClick(int Index);
  void CmdPress(int16_t Index);
  void EditFinished(int16_t Index);
  void ApplyGeneral(int16_t Index);
  void ApplyPort(int16_t Index);
  void AddGeneralRows();
  void AddPortRows();
  void ShowDiverter();
  void DragDown(int button, float x, float y);
  void DragMove(float x, float y);
  void DragUp(int button);

  int32_t curPage_ = -1;
  std::unique_ptr<PortAccess> pagePort_;
  std::array<int32_t, kGeneralRows> rows_{};
  float frameWidth_ = 0, frameHeight_ = 0;
  bool dragging_ = false, inDrag_ = false, inResize_ = false;
  float dragX_ = 0, dragY_ = 0;
};
