#pragma once
// ProprWtF: the water-properties window "Свойства воды". One row editor with three views: the rig water's state
// (temperature, gauge pressure, kinematic viscosity, sound speed, density), kept current from the counter unit's
// analogue inputs or from the hand-set values; the settings of one transducer (its value and current ranges, the
// input it is on and that input's frequencies); and the verification of both inputs against a reference current,
// with the adjustment of the inputs' frequencies by a least-squares line and its undoing.
//
// The shell holds the one window in its slot and opens it (base/waterwin.h); the K3-rule window and the run
// manager refresh it through UpdateTab. The readings are the counter unit's (ImpCntC::GetFRTrmr), which shows its
// own messages; the settings file is written elsewhere.
//
// The operator drags the window by its background with the left button; its place is kept in window slot 18.
#include <cstdint>
#include <vector>

#include "base/water.h"
#include "base/waterwin.h"
#include "controls/rowedit/editctl.h"
#include "platform/basic/variant.h"
#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class ProprWtF : public WaterWin {
 public:
  static constexpr int kSlot = 18;
  enum View : int32_t { kNone = 0, kProperties = 1, kSettings = 2, kVerification = 3 };
  static constexpr stx::ui::Color kBackColor = 0xC0C0C0;
  static constexpr stx::ui::Color kToggleReadyColor = 0xC0FFC0;
  static constexpr double kDesignWidth = 7800;
  // Right of the run manager, which opens it with itself, under the scales panel; without a kept place the window
  // first opens where it covers none of the shown children.
  static constexpr double kDesignLeft = 7200, kDesignTop = 4200;
  static constexpr double kListHeight = 3000;
  // The time before the first reading of a series and after each successful one (ms).
  static constexpr int64_t kFirstWait = 20000;
  static constexpr int64_t kNextWait = 10500;

  ProprWtF();
  ~ProprWtF() override;

  RowPad::EditCtl mTabTrm{this, "mTabTrm"};
  stx::ui::ControlArray<stx::ui::Label> lblPM{this, "lblPM", 2};
  stx::ui::ControlArray<stx::ui::Label> lblTest{this, "lblTest", 2};
  stx::ui::ControlArray<stx::ui::ListBox> TestIn{this, "TestIn", 2};

  int32_t TabType() const { return tabType_; }
  // Outside 0..3 means 1; the view shown again changes nothing; another one is built and refreshed.
  void TabType(int32_t view);
  void UpdateTab() override;

  // The transducer being set: -1 reloads it (temperature before any choice), above 1 means 1; a switch stores the
  // edits of the transducer left when they are valid.
  void SelectInput(int32_t a);
  // The edit copy into the transducer's record when V1 < V2 and I1 < I2; silently nothing otherwise.
  void ApplyInput();
  // The least-squares adjustment of both inputs from the ticked readings ("Подстроить").
  void AdjustInputs();

  // Row and command numbers of the view shown (-1 where it has none).
  struct Rows {
    int16_t Temp = -1, Press = -1, Visc = -1, Sound = -1, Dens = -1;
    int16_t V1 = -1, V2 = -1, I1 = -1, I2 = -1, F0 = -1, DF = -1, Channel = -1;
    int16_t Ref = -1, Repeat = -1;
    int16_t CmdMeasure = -1, CmdSetup = -1, CmdTest = -1, CmdApply = -1, CmdCancel = -1;
    int16_t CmdClose = -1, CmdAdjust = -1, CmdRestore = -1, CmdClear = -1;
  };
  const Rows& Row() const { return rows_; }
  int32_t Transducer() const { return input_; }
  // The number of readings in the series (0 when empty); -1 after a failed reading, 0 after one that failed.
  int32_t Readings() const { return lastIndex_ + 1; }
  int32_t ReadingStatus() const { return readStatus_; }
  bool RestoreAvailable() const { return restoreOk_; }

 protected:
  void Design() override;

 private:
  struct EditCopy {
    double V1 = 0, V2 = 0, I1 = 0, I2 = 0, F0 = 0, DF = 0;
    int32_t Input = 0;
  };
  void FormLoad();
  void FormUnload();
  void Arrange();
  void BuildView(int32_t view);
  void ShowProperties();
  void ShowSettings();
  void Verify();
  void Measure();
  void ClearSeries();
  void RebuildTestLists();
  void RecomputeScalings();
  std::string TestLine(int input, int index, bool adjusted) const;
  void LoadCopy();
  void Change(int16_t index, stx::Variant& v, std::string& s, bool& ok);
  void CmdPress(int16_t index);
  void ChangeCaption(int32_t index, std::string& caption, bool& ok);
  void ToggleClick(int list);
  void ItemCheck(int list);
  void ListScroll(int list);

  int32_t tabType_ = kNone;
  int32_t input_ = -1;
  EditCopy copy_;
  Rows rows_;
  std::vector<double> refs_, freq1_, freq2_;
  int32_t lastIndex_ = -1;
  int64_t lastReadMs_ = 0;
  int32_t repeats_ = 3;
  int32_t readStatus_ = -1;
  SplPubV::InputRange saved_[2];
  bool restoreOk_ = false;
  double marginX_ = 0, marginY_ = 0;
  bool inSelect_ = false, inUpdate_ = false, inArrange_ = false, inScroll_ = false, inMeasure_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
