#pragma once
// InpStripF: the order-option window of a device. It holds one row editor, EdBox, that the device's order object
// fills and edits (BarCodeC::EdCtrl); the window itself only places, sizes and closes it. Its one command,
// "Закрыть", hides it, which ends its modal display; the device then takes the options (OvSensor::EditStrip).
//
// It stays above the other windows without taking the focus from them, has no caption, and the operator drags it
// by its face with the left button. Its place is kept in window slot 36; only its width follows the operator, the
// height follows the editor's rows. It opens at least as wide as its content: a kept or designed width that cuts
// the values would show the operator options he cannot read.
#include <functional>

#include "controls/rowedit/qrnedit.h"
#include "platform/ui/formdrag.h"
#include "platform/ui/ui.h"

class InpStripF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 36;
  static constexpr stx::ui::Color kBackColor = 0xC0C0C0;
  static constexpr double kDesignWidth = 5040;
  static constexpr double kDesignHeight = 525;

  InpStripF();
  ~InpStripF() override;

  // How a double click prints the window; the program registers it (the printing service lies above this
  // layer). Without one a double click does nothing.
  static void SetPrintHook(std::function<void(stx::ui::Form&)> print);

  QRNEdit EdBox{this, "EdBox"};

  // Once the editor is filled: widens the window (never narrows it) so that the editor's caption, titles, values and
  // order code read whole, within the screen's width, and gives it the height of the editor's rows.
  void FitToContent();
  // The editor takes the window's width less the margins, the window the editor's height plus them, and a window
  // reaching below the screen moves up.
  void Form_Resize();
  bool Dragging() const { return drag_.Dragging(); }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();

  // Inner sizes are measured at load; until then the designed margins stand.
  double marginX_ = 120;
  double marginY_ = 120;
  bool inResize_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizePointer};
};
