#pragma once
// RelModF: the relay-module window. A small child window of the main window without a caption bar, shown beside
// the flow-run manager when a relay channel is configured: six lamps with the relays' names and three commands,
// "Читать" (read the relays), "Установить" (every relay off) and "Сброс" (write the lamps' state). A click on a
// relay's name only toggles its lamp; the next "Сброс" sends what the lamps show. The window reads the module once
// when it loads. The exchanges are CtrlRelModM's (rig/ctrlrelmodm.h).
//
// The operator drags the window by its background or title with the left button; its place is kept in window
// slot 27. Its height is computed from its rows; only its width follows the operator.
#include <cstdint>

#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class RelModF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 27;
  static constexpr int kCommands = 3;
  static constexpr stx::ui::Color kBackColor = 0x404040;
  static constexpr stx::ui::Color kBorderColor = 0xC0C0C0;
  static constexpr stx::ui::Color kCmdColor = 0x40;         // a command at rest
  static constexpr stx::ui::Color kCmdRunColor = 0x80FF40;  // while it runs
  static constexpr stx::ui::Color kLampOnColor = 0x80FF40;
  static constexpr stx::ui::Color kLampOffColor = 0x408040;
  static constexpr stx::ui::Color kNameOnColor = 0xFFFFFF;
  static constexpr stx::ui::Color kNameOffColor = 0xC0C0C0;
  static constexpr double kDesignWidth = 3600;
  // Right of the scales panel.
  static constexpr double kDesignLeft = 13440, kDesignTop = 2200;

  RelModF();
  ~RelModF() override;

  // Declared first: the border lies under everything else.
  stx::ui::Shape ShpBrd{this, "ShpBrd"};
  stx::ui::Label lblTitle{this, "lblTitle"};
  // Element 0 of each exists from design time; the others are loaded when the window loads.
  stx::ui::ControlArray<stx::ui::Shape> Lamp{this, "Lamp", 1};
  stx::ui::ControlArray<stx::ui::Label> lblName{this, "lblName", 1};
  stx::ui::ControlArray<stx::ui::Label> lblCmd{this, "lblCmd", 1};

  // Lamp and name colours from the relay state.
  void DspIndicator();
  bool Dragging() const { return drag_.Dragging(); }
  // The height the window keeps (twips).
  double FixedHeight() const { return height_; }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  void FormResize();
  void Arrange();
  // A command with its index (0 read, 1 set, 2 reset); a click while one runs is dropped.
  void RunCommand(int index);
  void NameClick(int index);
  void ShowRelay(int index);

  double height_ = 0;
  bool running_ = false;
  bool inResize_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
