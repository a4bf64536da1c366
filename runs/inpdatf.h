#pragma once
// InpDatF: the hand-entry dialog. A small modal dialog in which the operator types what the rig did not measure:
// at the end of a flow run the volume, flow and divider of a row without a reading (GetNewData, asked by the run
// manager), after a measurement of the current-input calibration the reference voltage and resistance
// (GetCalibr, asked by the calibration window through the question run_globals.h registers). One parameter panel
// holds the rows; rows, caption and commands are filled anew for each question.
//
// The caller's variables change only when the operator accepts ("Принять"): the rows edit a copy, so "Отмена" or a
// window closed otherwise leaves every variable as the caller passed it, however much was typed.
//
// The dialog is one window of the program (the shell closes and releases it with the others), kept in the slot
// that Register names; the program layer above registers it, as nothing here may know the shell.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/panel/editprm.h"
#include "platform/ui/formdrag.h"
#include "platform/ui/ui.h"
#include "runs/run_globals.h"

namespace InpDatF {

class Window : public stx::ui::Form {
 public:
  static constexpr int kSlot = 19;
  static constexpr stx::ui::Color kBackColor = 0x808000;
  static constexpr stx::ui::Color kPanelBack = 0x80C0FF;
  static constexpr stx::ui::Color kPanelFore = 0x404000;
  static constexpr stx::ui::Color kCommandColor = 0xC0C0C0;
  static constexpr stx::ui::Color kCommandBack = 0x404000;
  static constexpr stx::ui::Color kTitleColor = 0x404000;
  static constexpr stx::ui::Color kValueColor = 0x400040;
  enum Command : int16_t { kCmdAccept = 0, kCmdCancel = 1 };

  Window();
  ~Window() override;

  OvEditPr::EditPrm EditItem{this, "EditItem"};

  // Rows "Объем": w, "Расход": bu, "Делитель": br under the caption cap. True when accepted; then w, bu and br hold
  // the edited values. False leaves all three as they were; so does a question asked while another one is open,
  // which is refused at once.
  bool GetNewData(double& br, double& bu, double& w, const std::string& cap);
  // "Измерение закончено": rows "Напряжение (mV)": bu, "Сопротивление (Ом)": br. True when accepted; then bu and br
  // hold the edited values. False leaves both as they were.
  bool GetCalibr(double& br, double& bu);

  bool Dragging() const { return drag_.Dragging(); }

 protected:
  void Design() override;

 private:
  struct Row {
    const char* title;
    double* value;
  };
  // Shows the rows modally; copies the edited values back into the rows' variables only when accepted.
  bool Ask(const std::string& caption, std::initializer_list<Row> rows);
  void FormLoad();
  void FormResize();
  void EditFinished(int16_t index);
  void CmdPress(int16_t index);

  // The values the rows edit, in row order; the caller's variables get them only on "Принять".
  std::array<double, 3> values_{};
  bool accepted_ = false;
  bool asking_ = false;
  // The window around its panel, taken at load: twice the panel's offset plus the frame.
  double marginX_ = 0, marginY_ = 0;
  bool inResize_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};

// Where the dialog lives: a slot of the program's windows, so that the shell's close and release reach it.
using WindowSlot = std::function<std::shared_ptr<stx::ui::Form>&()>;
// Keeps the dialog in slot (nullptr: a slot of its own) and answers the calibration's question (GetCalibr of
// run_globals.h) with it. The program calls it once at start.
void Register(WindowSlot slot);
// The dialog, created in its slot when the slot is empty.
Window& Instance();
// Window::GetNewData on that dialog; the run manager's entry.
bool GetNewData(double& br, double& bu, double& w, const std::string& cap);

}  // namespace InpDatF
