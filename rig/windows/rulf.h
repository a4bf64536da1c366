#pragma once
// RulF: the K3-rule window. A small child window of the main window with one parameter panel of three rows, the
// inputs of the K3 rule that the results window applies while its calculation method is the rule: the water
// temperature, the water's kinematic viscosity and the rule's exponent of the current device. An edit changes the
// water state or the exponent at once and, on the processing page, makes the results window compute again.
//
// The coefficient-calculation choice owns the one window (app/windows/calctype.h): it loads it only while a current
// device exists and sets the exponent row itself. The window does not know the water-properties window's slot: its
// owner gives it WaterUpdate, which refreshes that window when it exists.
//
// The operator drags the window by its background with the left button; its place is kept in window slot 25. Its
// height follows the panel; only the width follows the operator.
#include <functional>

#include "controls/panel/editprm.h"
#include "platform/ui/ui.h"
#include "platform/ui/formdrag.h"

class RulF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 25;
  enum Row : int16_t { kTemp = 0, kViscosity = 1, kExponent = 2 };
  static constexpr stx::ui::Color kBackColor = 0xC0C0C0;
  static constexpr double kDesignWidth = 4200;
  // Right of the results list of the processing page; without a kept place the window opens where it covers none of
  // the shown children.
  static constexpr double kDesignLeft = 7620, kDesignTop = 0;
  static constexpr const char* kCaption = "Правило К3";

  RulF();
  ~RulF() override;

  OvEditPr::EditPrm EditItem{this, "EditItem"};

  // Refreshes the water-properties window when it exists; unset, a temperature edit refreshes nothing else.
  std::function<void()> WaterUpdate;

  // The exponent row shows CurK3Exponent (the calculation choice's step after it set the exponent).
  void ShowExponent();
  bool Dragging() const { return drag_.Dragging(); }
  // The height the window keeps (twips), 0 before its first load.
  double FixedHeight() const { return height_; }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  void FormResize();
  void EditFinished(int16_t index);

  double marginX_ = 0, marginY_ = 0;
  double height_ = 0;
  bool inResize_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
