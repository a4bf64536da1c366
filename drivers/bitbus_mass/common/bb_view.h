#pragma once
// What the service windows of the three BitBus meters share. From top to bottom: label pairs (a title and the value
// the meter reports, "Знач." until read), one parameter panel with the settings rows and the commands "Читать",
// "Записать" (and "Установить") under them, and the label lblInit below it. The windows talk to the meter directly
// over the device line with 5 attempts a request; the first request that gets no answer ends a read or a write. A
// read that ends so is told in a box and the pairs go back to "Знач.", the number with them, so that no write
// follows it; a write ends without a message, leaving what was written so far.
//
// A command disables the window while it runs and clears the panel's marks after it. The window takes the main
// window's icon, stays on top, opens at the place kept in its slot and keeps its place there when closed in its
// normal state.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/panel/editprm.h"
#include "drivers/bitbus_mass/common/bitbus_protocol.h"
#include "drivers/common/hooks.h"
#include "drivers/common/view_read.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class OvSensor;

namespace bb {

class BbView : public stx::ui::Form, public drv::ViewWindow {
 public:
  static constexpr int16_t kAttempts = 5;
  enum Cmd : int16_t { kCmdRead = 0, kCmdWrite = 1, kCmdSet = 2 };
  static constexpr const char* kNotRead = "Знач.";
  static constexpr int16_t kRowCutDisplay = 1, kRowCutDown = 2, kRowCutUp = 3;

  // titles: the pairs' titles; panelName: the panel's control name; initCaption: lblInit's caption.
  BbView(std::string formName, std::string panelName, int slot, std::vector<std::string> titles,
         std::string initCaption);
  ~BbView() override;

  // Keeps the row, places the window, fills the panel, lays the window out and reads the meter.
  void CreateView(OvSensor& snr) override;
  void ShowModal() override;

  // The meter's values into the window; false at the first request that fails (the window's read tells it).
  virtual bool ReadDevice() = 0;
  // The window's read: ReadDevice through the course every service window's read takes (drivers/common/view_read.h).
  bool Read();
  virtual void WriteDevice() = 0;
  virtual void SetDefaults() {}

  // The meter's electronic number as the last read got it; empty until a read got that far.
  const std::string& DevNumTxt() const { return mDevNumTxt; }
  int Slot() const { return slot_; }

  stx::ui::ControlArray<stx::ui::Label> lblTitle;
  stx::ui::ControlArray<stx::ui::Label> lblValue;
  OvEditPr::EditPrm Param;
  stx::ui::Label lblInit;

 protected:
  void Design() override;
  // Clears the panel and adds its rows and commands (the layout follows).
  virtual void FillPanel() = 0;
  virtual void InitClick() {}
  // Whether the window fits its width to the panel's.
  virtual bool FitsToPanel() const { return false; }
  // The panel's width, wide enough for the longest value of its lists.
  virtual double PanelWidth() const { return 4815; }

  // One request on the device line: above 0 the reply's length (its text in Repl()), 0 no answer, below 0 an
  // error of the transfer.
  int16_t Ask(const Bytes& frame, int16_t attempts = kAttempts);
  const std::string& Repl() const { return mRepl; }
  // Asks and, when answered, shows the reply (in the shown form) in pair k; false when unanswered.
  bool AskPair(int k, const Bytes& frame, bool numberForm);
  // The electronic number of row 0: refused before any read or when it is no number (a box says which), asked
  // about when changed, and sent with "Q" on Yes. False stops the write.
  bool WriteNumber();
  // Sets the device-number text and row 0 from the last reply.
  void TakeNumber();

  // The single-channel meters' three cut-off rows (1 display, 2 on decreasing flow, 3 on increasing flow), in
  // tenths on the wire. An entry whose tenths would not fit the one byte is refused with words, the edit left open.
  void AddCutRows();
  // 0x97 with byte 0, 0x93, 0x91 into the rows; false at the first unanswered request.
  bool ReadCuts();
  // 0x97 with the 16-bit 255, 0x92, 0x90; false at the first failed exchange. A row whose value does not fit the
  // byte is not sent.
  bool WriteCuts();
  void ZeroCuts();
  // A cut-off row left holding what its byte cannot (the edit escaped after its refusal): the refusal's words again
  // and true, before the write sends anything.
  bool CutsRefused();

  OvSensor* mSnr = nullptr;
  std::string mDevNumTxt;

 private:
  void FormLoad();
  void FormQueryUnload();
  void CmdPress(int16_t Index);
  void Arrange();
  void ParamChange(int16_t Index, bool& Ok);
  void KeepCuts();

  const int slot_;
  std::vector<std::string> titles_;
  std::string initCaption_;
  std::string mRepl;
  bool mHasCuts = false;
  double mCutKept[3] = {0, 0, 0};
  // The panel, drawn as values without information after a read that failed.
  drv::UnreadLook mUnread{{}, {&Param}};
};

}  // namespace bb
