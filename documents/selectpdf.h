#pragma once
// SelectPDF, the check list of the PDF output: one check box per result sheet of a report, ticked for the good ones
// and captioned "   БРАК" for the rejected ones ("   НЕ ОЦЕНЕН" for a meter whose model has no allowance), with "+" and
// "-" to tick and clear them all, "Печать" to print the ticked ones and "Закрыть" to print none. The choice goes back
// into column 3 of PdfSheetList, the table the PDF output takes from the report (pdf_route.h); the window is modal and
// loads anew on each use.
//
// Its height follows the number of rows, its width follows the operator down to the width of its buttons (at first,
// with no width of the operator's kept, the width of its longest caption), and its place is kept in window slot 47.
#include "platform/ui/ui.h"

class SelectPDF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 47;
  static constexpr stx::ui::Color kBackColor = 0xFFFFC0;    // RGB 192,255,255
  static constexpr stx::ui::Color kButtonColor = 0xFFFF80;  // RGB 128,255,255
  static constexpr double kMargin = 120;
  static constexpr double kPlusWidth = 480, kMinusWidth = 480, kPrintWidth = 1020, kCloseWidth = 1260;
  static constexpr double kRowHeight = 420, kButtonHeight = 420;
  static constexpr const char* kRejected = "   БРАК";
  static constexpr const char* kNotAssessed = "   НЕ ОЦЕНЕН";
  // A check box's square, the gap before its caption and a margin after it, in pixels.
  static constexpr double kCheckGlyphPixels = 13 + 4 + 8;

  SelectPDF();
  ~SelectPDF() override;

  stx::ui::Shape BackSh{this, "BackSh"};
  stx::ui::ControlArray<stx::ui::CheckBox> CheckLst{this, "CheckLst", {1}};
  stx::ui::ControlArray<stx::ui::CommandButton> cmdSelect{this, "cmdSelect", 2};
  stx::ui::CommandButton cmdPrint{this, "cmdPrint"};
  stx::ui::CommandButton cmdClose{this, "cmdClose"};

  // The narrowest outer width: the four buttons at their design widths, the margins and the frame.
  double MinWidth() const { return minWidth_; }
  // The outer height the rows give, 0 until the window has loaded a table.
  double RowsHeight() const { return height_; }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormResize();
  void FormQueryUnload();
  void CheckClick(int index);
  // The width the widest caption needs in its box, the square included (twips).
  double CaptionsWidth();
  void SelectAll(int value);

  double minWidth_ = 0, height_ = 0, buttonsTop_ = 0;
  bool layingOut_ = false;
};
