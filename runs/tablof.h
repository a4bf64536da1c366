#pragma once
// TabloF: the indicator board of the run manager. It turns the main window's work area into a large-digit display
// of one flow with its unit below the digits; the run manager makes it when it loads, starts it with FormStart and
// gives it a value at every tick. Enter, Escape or a double click end the indicator (Finita); so does the operator
// closing the board. The board keeps its place in window slot 13; closed while maximized, the next one opens
// maximized.
#include <functional>
#include <string>

#include "platform/ui/ui.h"

class TabloF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 13;
  static constexpr stx::ui::Color kBackColor = 0x000000;
  static constexpr stx::ui::Color kForeColor = 0x80FF80;
  static constexpr double kDesignFontSize = 48;
  // The digits never shrink below this size, however small the board.
  static constexpr double kMinDigitSize = 12;
  static constexpr const char* kHint = " Enter или двойной щелчок - возврат!";

  TabloF();
  ~TabloF() override;

  // The unit caption becomes um and a space; the board is shown.
  void FormStart(const std::string& um);
  // Shows val with three significant digits.
  void Indicate(double val);
  // Ends the indicator from the board: the run manager's part, registered by it (nothing while unset).
  void Finita();
  std::function<void()> OnFinita;

  // The layout of the last resize (twips, points).
  double DigitSize() const { return digitSize_; }
  double DigitsTop() const { return digitsTop_; }
  double DigitsBottom() const { return digitsBottom_; }
  const std::string& UnitCaption() const { return unit_; }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormActivate();
  void FormResize();
  void FormQueryUnload(int mode);
  void FontAt(double size);

  std::string unit_;
  double digitSize_ = kDesignFontSize;
  double digitsTop_ = 0, digitsBottom_ = 0;
  bool inFinita_ = false, inClose_ = false;
};
