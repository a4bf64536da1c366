#pragma once
// ViewFGT10: the service window of the first-generation electromagnetic meter. Five values the meter reports in
// label pairs, and its settings block (holding registers 0..7) in three parameter panels: the number and the line
// settings, what the meter's display shows, and the display format with the commands "Читать", "Записать",
// "Установить". A label used as a command has the meter store its reference values.
//
// The driver opens it modally for one device row while the device line stays open for that row; every opening
// makes a fresh window. Everything goes through the driver's register image, so what the window writes is the
// block as last read with the operator's edits laid over it.
#include <cstdint>
#include <functional>
#include <string>

#include "controls/panel/editprm.h"
#include "drivers/common/view_read.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/common/view_limits.h"
#include "params/paramc.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class OvGT10C;
class OvSensor;

class ViewFGT10 : public stx::ui::Form, public em::ViewWindow {
 public:
  // The row of the saved window places this window takes and stores.
  static constexpr int kSlot = 11;
  // The meter's addresses a panel entry may set (view_limits.h).
  static constexpr int32_t kAddrMin = drv::kNodeMin, kAddrMax = drv::kNodeMax;

  enum GtRow : int16_t { kRowNum = 0, kRowCutDown = 1, kRowCutUp = 2, kRowSmooth = 3, kRowAddr = 4, kRowDelay = 5 };
  enum MsrRow : int16_t { kRowFlowUnit = 0, kRowVolUnit = 1, kRowTimeFmt = 2, kRowPeriod = 3 };
  enum Cmd : int16_t { kCmdRead = 0, kCmdWrite = 1, kCmdSet = 2 };

  // How a double click prints the window; the program registers it (the printing service lies above the
  // drivers). Without one a double click does nothing.
  static void SetPrintHook(std::function<void(stx::ui::Form&)> print);
  // The factory the driver family registers for the model's device type code.
  static void Register();

  explicit ViewFGT10(OvGT10C& drv);
  ~ViewFGT10() override;

  // Places the window, fills the panels, takes the row's name as the caption and reads the meter. A reading
  // that fails is told in a box; the labels go back to their look before any reading and writing waits for one.
  void CreateView(OvSensor& snr) override;
  // Modal over the main window until the operator closes it.
  void ShowModal() override;

  // Whether the last reading got through every step; writing waits for one.
  bool ReadComplete() const { return mReadComplete; }

  stx::ui::ControlArray<stx::ui::Label> lblTitle{this, "lblTitle", 5};
  stx::ui::ControlArray<stx::ui::Label> lblValue{this, "lblValue", 5};
  OvEditPr::EditPrm ParamGT{this, "ParamGT"};
  OvEditPr::EditPrm DisplayPrm{this, "DisplayPrm"};
  OvEditPr::EditPrm DisplayMsr{this, "DisplayMsr"};
  stx::ui::Label lblInit{this, "lblInit"};

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  void FillPanels();
  void ReadDevice();
  void WriteDevice();
  void SetDefaults();
  void CmdPress(int16_t Index);
  void InitClick();
  // A cut-off or an address the meter cannot hold is refused with the reason in a box, and the edit stays open on
  // its row.
  void ParamChange(int16_t Index, bool& Ok);
  // Why ParamGT's row cannot go into the meter as it stands ("" when it can).
  std::string Refusal(int16_t Index) const;

  OvGT10C& drv_;
  OvSensor* mSnr = nullptr;
  OvLbMod::PrmValue mDevNum;
  bool mReadComplete = false;
  // The panels, drawn as values without information after a reading that failed.
  drv::UnreadLook mUnread{{}, {&ParamGT, &DisplayPrm, &DisplayMsr}};
};
