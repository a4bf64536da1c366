#pragma once
// RangeF: the range window. A small child window of the main window that shows the measuring-range table of the
// current device (CurDev) in one row editor and reads it from the device or writes it into it. The rows, their
// checks and their meaning are the driver's: the window hosts the editor and forwards to the driver's range
// members (devicedriver.h), and every exchange runs inside the channel bracket with the main window held busy.
//
// The coefficient-calculation selection loads, refills and unloads it; the results window reads and writes K and
// P of a range row through it. A current device whose driver has no range members (or no driver at all) leaves
// the editor empty: every member then does nothing and answers its stated default, so the caller decides.
//
// The operator drags the window by its background with the left button; its place is kept in window slot 33. The
// height follows the editor's rows; only the width follows the operator, down to the width at which every title
// and value reads whole.
#include <cstdint>
#include <functional>

#include "controls/rowedit/qrnedit.h"
#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class DeviceDriver;

class RangeF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 33;
  static constexpr stx::ui::Color kBackColor = 0xC0C0C0;
  // The editor's back colour while a command runs.
  static constexpr stx::ui::Color kBusyColor = 0xA0A0A0;
  static constexpr double kDesignWidth = 5040;
  static constexpr double kDesignHeight = 360;

  RangeF();
  ~RangeF() override;

  // How a double click prints the window; the program registers it (the printing service lies above this
  // layer). Without one a double click does nothing.
  static void SetPrintHook(std::function<void(stx::ui::Form&)> print);

  QRNEdit RangePrm{this, "RangePrm"};

  // The resize handler: the window is at least as wide as the editor's content needs (within the screen), the
  // editor takes the window's width less the margins, the window the editor's height plus them. Callers that refilled
  // the editor call it to fit the window.
  void Form_Resize();
  // Refills the editor from the current device's driver and adds "Читать" and "Записать". False (and an editor
  // with no rows) when there is no current device or its driver has no range members.
  bool RangePrmUpdate();
  // The same as pressing "Читать" / "Записать". WritePrm answers whether the device took the table: false when
  // nothing reached it (no current device, no connection, another device) or the driver's write failed; ReadPrm
  // answers in the same way whether the table was read.
  bool ReadPrm();
  bool WritePrm();
  // Whether the last ReadPrm, WritePrm or WriteAllKP reached the device (its line opened and the device answered as
  // the row's): a write that failed without reaching it left the device as it was.
  bool Reached() const { return reached_; }
  // Writes K and P for all ranges through the driver and re-reads the table only when the write answered True;
  // answers the write's result as WritePrm does.
  bool WriteAllKP(double& cK, double& cP, double& cDiv);
  // 0 without a current device or when the driver has no answer.
  float CoefficientK(int32_t Index);
  float CoefficientP(int32_t Index);
  // Nothing without a current device.
  void CoeffK(float NewValue);
  void CoeffP(float NewValue);
  void RangeDModeUpdate(int32_t rdm);

  bool Dragging() const { return drag_.Dragging(); }
  // The editor's command numbers of "Читать" and "Записать"; -1 before the editor is filled.
  int16_t ReadCmd() const { return cmdRead_; }
  int16_t WriteCmd() const { return cmdWrite_; }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  enum class Command { Read, Write, Other };
  // False when the command did not run or the driver answered anything but True.
  bool RunCommand(Command cmd);
  // Steps of every command: greyed and disabled, the device's channel and line around a verified connection, the
  // main window held busy around op; everything restored whatever happened. Nothing without a current device.
  // Whether the command went to the device (its channel was asked for), whether or not it reached it.
  bool Bracket(const std::function<void(DeviceDriver&)>& op);

  int16_t cmdRead_ = -1;
  int16_t cmdWrite_ = -1;
  // Inner sizes are measured at load; until then the designed margins stand.
  double marginX_ = 120;
  double marginY_ = 120;
  bool inResize_ = false;
  bool running_ = false;
  bool reached_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizePointer};
};
