#pragma once
// The grid that stands in for the FlexGrid: fixed rows and columns, a format string, texts, per-row and per-column
// data, widths and heights, alignments 0..9, per-cell colours and fonts, the current cell and the selection, the
// first visible row and column, cell geometry, grid lines, and the enter/leave-cell, row/column-change,
// selection-change and scroll events.
//
// Sizes the grid chooses by itself (stated here once): a row is the text height of its font plus 3 pixels; a column
// is 64 pixels wide until set; a format string sizes a column to its widest text plus 8 pixels. The border (style 1)
// is 2 pixels; scroll bars are the screen's scroll-bar size. A cell's text is drawn 2 pixels in from its sides.
//
// A text wider than its cell is drawn from its start whatever the alignment, so that what is cut is its end: a
// right-aligned number cut on its left would lose its sign or its leading digits and read as another number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/widget.h"

namespace stx::ui {

struct GridCell {
  std::string text;
  Color backColor = 0;  // 0: the grid's colour for the cell (fixed, selected or normal)
  Color foreColor = 0;  // 0: the grid's colour
  std::optional<Font> font;
  int alignment = -1;  // -1: the column's
  bool operator==(const GridCell&) const = default;
};

class Grid : public Control {
 public:
  explicit Grid(Container* parent, std::string name = {}, int index = -1);

  // ---- shape
  int Rows() const { Use(); return rows_; }
  void Rows(int n);
  int Cols() const { Use(); return cols_; }
  void Cols(int n);
  int FixedRows() const { Use(); return fixedRows_; }
  void FixedRows(int n);
  int FixedCols() const { Use(); return fixedCols_; }
  void FixedCols(int n);

  // ---- texts
  std::string TextMatrix(int row, int col) const;
  void TextMatrix(int row, int col, std::string_view text);
  // The current cell's text; setting it fills the selection when FillStyle is 1 (repeat).
  std::string Text() const;
  void Text(std::string_view text);
  // "|" separates columns, "<" "^" ">" align them left, centre, right, ";" starts the texts of the fixed column.
  // Sets the columns (their number, captions, alignments and widths to fit) and the fixed column's texts.
  void FormatString(std::string_view format);
  const std::string& FormatString() const { return formatString_; }
  // Empties every cell's text and formatting (the structure stays).
  void Clear();
  // Adds a row whose cells are the tab-separated texts, at index (the end when -1).
  void AddItem(std::string_view tabbedText, int index = -1);
  void RemoveItem(int index);

  // ---- rows and columns
  int32_t RowData(int row) const;
  void RowData(int row, int32_t value);
  int32_t ColData(int col) const;
  void ColData(int col, int32_t value);
  double ColWidth(int col) const;
  void ColWidth(int col, double twips);  // -1: the default width
  double RowHeight(int row) const;
  void RowHeight(int row, double twips);  // -1: the default height
  // 0..8 left/centre/right by top/centre/bottom, 9 general (text left, numbers right; centred vertically).
  int ColAlignment(int col) const;
  void ColAlignment(int col, int alignment);
  int FixedAlignment(int col) const;
  void FixedAlignment(int col, int alignment);
  // Left edge of a column / top edge of a row from the inner origin, as laid out without scrolling.
  double ColPos(int col) const;
  double RowPos(int row) const;

  // ---- current cell and selection
  int Row() const { Use(); return row_; }
  void Row(int r);
  int Col() const { Use(); return col_; }
  void Col(int c);
  int RowSel() const { Use(); return rowSel_; }
  void RowSel(int r);
  int ColSel() const { Use(); return colSel_; }
  void ColSel(int c);
  // First visible scrollable row and column; setting them scrolls (Scroll is raised).
  int TopRow() const { Use(); return topRow_; }
  void TopRow(int r);
  int LeftCol() const { Use(); return leftCol_; }
  void LeftCol(int c);
  int BottomRow() const;
  int RightCol() const;
  bool RowIsVisible(int row) const;
  bool ColIsVisible(int col) const;
  int MouseRow() const { return mouseRow_; }
  int MouseCol() const { return mouseCol_; }

  // ---- formatting of the current cell (of the selection when FillStyle is 1)
  Color CellBackColor() const;
  void CellBackColor(Color c);
  Color CellForeColor() const;
  void CellForeColor(Color c);
  std::string CellFontName() const;
  void CellFontName(std::string_view name);
  double CellFontSize() const;
  void CellFontSize(double size);
  bool CellFontBold() const;
  void CellFontBold(bool on);
  bool CellFontItalic() const;
  void CellFontItalic(bool on);
  bool CellFontUnderline() const;
  void CellFontUnderline(bool on);
  int CellAlignment() const;
  void CellAlignment(int alignment);
  // Any cell, without moving the current cell.
  const GridCell& Cell(int row, int col) const;
  void SetCell(int row, int col, const GridCell& cell);
  // The font a cell is drawn with.
  Font CellFontOf(int row, int col) const;
  // The alignment a cell is drawn with (9 resolved to left or right by the text).
  int EffectiveAlignment(int row, int col) const;
  // The alignment the display draws a cell's text with: the effective one, or left (at the same height) when the
  // text is wider than the room its cell gives it.
  int ShownAlignment(int row, int col) const;
  // The width a cell leaves for its text (twips): the column's less the grid line and the text's insets.
  double TextRoom(int col) const;
  // Widens a column to its widest text plus the pad a format string gives (so each text fits its room); never
  // narrows it.
  void FitColWidth(int col);
  // The pixels a cell's text is drawn in from either side.
  static constexpr int kTextInsetPx = 2;

  // ---- cell geometry of the current cell, relative to the grid's outer top-left corner (twips). Reading it
  // scrolls the cell into view first, as the FlexGrid does.
  double CellLeft();
  double CellTop();
  double CellWidth();
  double CellHeight();

  // ---- look
  STX_UI_PROP(Color, BackColorFixed, backFixed_)
  STX_UI_PROP(Color, ForeColorFixed, foreFixed_)
  STX_UI_PROP(Color, BackColorSel, backSel_)
  STX_UI_PROP(Color, ForeColorSel, foreSel_)
  STX_UI_PROP(Color, BackColorBkg, backBkg_)
  STX_UI_PROP(Color, GridColor, gridColor_)
  STX_UI_PROP(Color, GridColorFixed, gridColorFixed_)
  STX_UI_PROP(int, GridLines, gridLines_)
  STX_UI_PROP(int, GridLinesFixed, gridLinesFixed_)
  // Grid-line width in pixels.
  int GridLineWidth() const { Use(); return gridLineWidth_; }
  void GridLineWidth(int px);
  STX_UI_PROP(int, ScrollBars, scrollBars_)
  STX_UI_PROP(int, FillStyle, fillStyle_)
  STX_UI_PROP(int, SelectionMode, selectionMode_)
  STX_UI_PROP(int, HighLight, highLight_)
  STX_UI_PROP(int, FocusRect, focusRect_)
  STX_UI_PROP(bool, WordWrap, wordWrap_)
  STX_UI_PROP(bool, Redraw, redraw_)
  STX_UI_PROP(int, AllowUserResizing, allowUserResizing_)
  void SetFont(const Font& f) override;

  // ---- layout, for the display and for hit tests (twips, relative to the grid's outer top-left)
  double BorderTwips() const;
  bool HScrollShown() const;
  bool VScrollShown() const;
  double InnerWidth() const;   // inside the border, without the scroll bars
  double InnerHeight() const;
  // Where a row/column is drawn now (scrolling applied), or nullopt when it is not visible.
  std::optional<double> RowTopShown(int row) const;
  std::optional<double> ColLeftShown(int col) const;
  // The cell under a point, -1 outside the cells.
  int HitRow(double y) const;
  int HitCol(double x) const;
  bool InSelection(int row, int col) const;
  // Total width and height of all columns / rows.
  double TotalWidth() const;
  double TotalHeight() const;
  // The largest first visible row / column (the last page full).
  int MaxTopRow() const;
  int MaxLeftCol() const;

  Event<> OnEnterCell, OnLeaveCell, OnRowColChange, OnSelChange, OnScroll;

  // ---- operator input
  void InputKeyDown(int& keyCode, int shift) override;
  void InputMouseDown(int button, int shift, double x, double y) override;
  void InputMouseMove(int button, int shift, double x, double y) override;
  // The operator moves the scroll bars.
  void InputScroll(int topRow, int leftCol);

  void CopyFrom(const Control& other) override;
  void ResetToDefaults() override;

 private:
  struct Bars {
    bool h = false, v = false;
    double availW = 0, availH = 0, sbW = 0, sbH = 0;
  };
  Bars ComputeBars() const;
  GridCell& CellRef(int row, int col);
  void Resize(int rows, int cols);
  void MoveCurrent(int row, int col, bool scrollIntoView);
  void SetSelection(int rowSel, int colSel);
  void SetScroll(int topRow, int leftCol);
  void ScrollIntoView(int row, int col);
  double DefaultRowHeight() const;
  double DefaultColWidth() const;
  double FixedHeight() const;
  double FixedWidth() const;
  template <class F>
  void ForTargets(F f);
  bool Valid(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }

  int rows_ = 2, cols_ = 2, fixedRows_ = 1, fixedCols_ = 1;
  std::vector<GridCell> cells_;  // rows_ x cols_
  std::vector<int32_t> rowData_, colData_;
  std::vector<double> colWidth_, rowHeight_;  // -1: default
  std::vector<int> colAlign_, fixedAlign_;    // -1: general / as the column
  std::string formatString_;
  int row_ = 1, col_ = 1, rowSel_ = 1, colSel_ = 1, topRow_ = 1, leftCol_ = 1;
  int mouseRow_ = -1, mouseCol_ = -1;
  Color backFixed_ = vbButtonFace, foreFixed_ = vbButtonText, backSel_ = vbHighlight, foreSel_ = vbHighlightText;
  Color backBkg_ = vbApplicationWorkspace, gridColor_ = 0xC0C0C0, gridColorFixed_ = vbBlack;
  int gridLines_ = 1, gridLinesFixed_ = 2, gridLineWidth_ = 1, scrollBars_ = vbBoth, fillStyle_ = flexFillSingle;
  int selectionMode_ = flexSelectionFree, highLight_ = flexHighlightAlways, focusRect_ = 1, allowUserResizing_ = 0;
  bool wordWrap_ = false, redraw_ = true;
};

}  // namespace stx::ui
