/*
 * Keeps a table of text cells with fixed leading rows and columns, a current cell, a selection and
 * a scroll position, and works out where its cells lie. The cells sit row by row in one vector,
 * beside per-row and per-column vectors whose lengths must stay equal to rows_ and cols_. Keys and
 * mouse presses end in MoveCurrent or SetSelection and scrolling ends in SetScroll, where the
 * events are raised. The layout methods derive positions from sizes, border and scroll bars on
 * each call, so no cached geometry has to be kept up to date.
 */
#include "platform/ui/grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/system.h"

namespace stx::ui {

namespace {
constexpr int kDefaultColPx = 64;   // a column's width until it is set
constexpr int kRowExtraPx = 3;      // a row is its font's text height plus this
constexpr int kFormatPadPx = 8;     // a format string fits a column to its text plus this

// Decides whether a cell of general alignment goes to the right. The whole text must parse once
// the outer spaces are gone: "12.5" counts as a number, "12 kg" and an empty text do not.
bool LooksNumeric(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  // from_chars takes a leading minus but no plus.
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Keeps empty entries, since positions matter to the callers: "a||b" gives three entries, and an
// empty text gives one empty entry.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}
}  // namespace

Grid::Grid(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Grid, true) {
  Grid::ResetToDefaults();
}

// Starts with 2 by 2 cells, the first row and column fixed, so cell (1, 1) is the first one that
// can scroll. In the width, height and alignment vectors -1 means not set; the default is then
// worked out on reading and not stored.
void Grid::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.backColor = vbWindowBackground;
  c_.foreColor = vbWindowText;
  c_.borderStyle = 1;
  rows_ = cols_ = 2;
  fixedRows_ = fixedCols_ = 1;
  cells_.assign(4, GridCell{});
  rowData_.assign(2, 0);
  colData_.assign(2, 0);
  colWidth_.assign(2, -1);
  rowHeight_.assign(2, -1);
  colAlign_.assign(2, -1);
  fixedAlign_.assign(2, -1);
  formatString_.clear();
  row_ = col_ = rowSel_ = colSel_ = topRow_ = leftCol_ = 1;
  mouseRow_ = mouseCol_ = -1;
  backFixed_ = vbButtonFace;
  foreFixed_ = vbButtonText;
  backSel_ = vbHighlight;
  foreSel_ = vbHighlightText;
  backBkg_ = vbApplicationWorkspace;
  gridColor_ = 0xC0C0C0;
  gridColorFixed_ = vbBlack;
  gridLines_ = 1;
  gridLinesFixed_ = 2;
  gridLineWidth_ = 1;
  scrollBars_ = vbBoth;
  fillStyle_ = flexFillSingle;
  selectionMode_ = flexSelectionFree;
  highLight_ = flexHighlightAlways;
  focusRect_ = 1;
  allowUserResizing_ = 0;
  wordWrap_ = false;
  redraw_ = true;
}

void Grid::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  // The caller must pass a Grid: the cast is not checked.
  const auto& o = static_cast<const Grid&>(other);
  rows_ = o.rows_;
  cols_ = o.cols_;
  fixedRows_ = o.fixedRows_;
  fixedCols_ = o.fixedCols_;
  cells_ = o.cells_;
  rowData_ = o.rowData_;
  colData_ = o.colData_;
  colWidth_ = o.colWidth_;
  rowHeight_ = o.rowHeight_;
  colAlign_ = o.colAlign_;
  fixedAlign_ = o.fixedAlign_;
  formatString_ = o.formatString_;
  row_ = o.row_;
  col_ = o.col_;
  rowSel_ = o.rowSel_;
  colSel_ = o.colSel_;
  topRow_ = o.topRow_;
  leftCol_ = o.leftCol_;
  backFixed_ = o.backFixed_;
  foreFixed_ = o.foreFixed_;
  backSel_ = o.backSel_;
  foreSel_ = o.foreSel_;
  backBkg_ = o.backBkg_;
  gridColor_ = o.gridColor_;
  gridColorFixed_ = o.gridColorFixed_;
  gridLines_ = o.gridLines_;
  gridLinesFixed_ = o.gridLinesFixed_;
  gridLineWidth_ = o.gridLineWidth_;
  scrollBars_ = o.scrollBars_;
  fillStyle_ = o.fillStyle_;
  selectionMode_ = o.selectionMode_;
  highLight_ = o.highLight_;
  focusRect_ = o.focusRect_;
  allowUserResizing_ = o.allowUserResizing_;
  wordWrap_ = o.wordWrap_;
  redraw_ = o.redraw_;
}

// ---------------------------------------------------------------------------------------------------- shape

void Grid::Resize(int rows, int cols) {
  rows = std::max(0, rows);
  cols = std::max(0, cols);
  // A cell's index depends on the number of columns, so resizing the vector in place would shift
  // the texts. Going from 2 to 3 columns, cell (1, 0) moves from index 2 to index 3.
  std::vector<GridCell> cells(size_t(rows) * size_t(cols));
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(cols, cols_); ++c)
      cells[size_t(r) * size_t(cols) + size_t(c)] = std::move(cells_[size_t(r) * size_t(cols_) + size_t(c)]);
  cells_ = std::move(cells);
  rowData_.resize(size_t(rows), 0);
  rowHeight_.resize(size_t(rows), -1);
  colData_.resize(size_t(cols), 0);
  colWidth_.resize(size_t(cols), -1);
  colAlign_.resize(size_t(cols), -1);
  fixedAlign_.resize(size_t(cols), -1);
  // The old counts are needed for the copy above, the new ones for the clamps below.
  rows_ = rows;
  cols_ = cols;
  fixedRows_ = std::min(fixedRows_, rows_);
  fixedCols_ = std::min(fixedCols_, cols_);
  row_ = std::clamp(row_, 0, std::max(0, rows_ - 1));
  rowSel_ = std::clamp(rowSel_, 0, std::max(0, rows_ - 1));
  col_ = std::clamp(col_, 0, std::max(0, cols_ - 1));
  colSel_ = std::clamp(colSel_, 0, std::max(0, cols_ - 1));
  // This comes after the counts, the heights and the fixed rows are updated, because MaxTopRow()
  // reads them all. The lower bound keeps a fixed row from becoming the first scrolled row.
  topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  Changed();
}

void Grid::Rows(int n) {
  Use();
  if (n != rows_) Resize(n, cols_);
}

void Grid::Cols(int n) {
  Use();
  if (n != cols_) Resize(rows_, n);
}

void Grid::FixedRows(int n) {
  Use();
  // At most all rows can be fixed. The scroll position has to follow, as topRow_ may not lie among
  // the fixed rows; the current cell stays where it is.
  n = std::clamp(n, 0, rows_);
  if (n == fixedRows_) return;
  fixedRows_ = n;
  topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  Changed();
}

void Grid::FixedCols(int n) {
  Use();
  n = std::clamp(n, 0, cols_);
  if (n == fixedCols_) return;
  fixedCols_ = n;
  leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  Changed();
}

// Does no range check: the caller makes sure that the cell exists.
GridCell& Grid::CellRef(int row, int col) { return cells_[size_t(row) * size_t(cols_) + size_t(col)]; }

// A cell outside the table reads as an empty one, so the getters built on this need no check of
// their own. The reference holds only until the shape changes, since that replaces or shifts the
// stored cells.
const GridCell& Grid::Cell(int row, int col) const {
  Use();
  static const GridCell kNone{};
  return Valid(row, col) ? cells_[size_t(row) * size_t(cols_) + size_t(col)] : kNone;
}

void Grid::SetCell(int row, int col, const GridCell& cell) {
  Use();
  if (!Valid(row, col)) return;
  CellRef(row, col) = cell;
  Changed();
}

// ---------------------------------------------------------------------------------------------------- texts

std::string Grid::TextMatrix(int row, int col) const { return Cell(row, col).text; }

void Grid::TextMatrix(int row, int col, std::string_view text) {
  Use();
  if (!Valid(row, col)) return;
  GridCell& cell = CellRef(row, col);
  // Writing the same text again announces no change, so a caller may refresh its texts in a loop
  // without causing a redraw.
  if (cell.text == text) return;
  cell.text = std::string(text);
  Changed();
}

std::string Grid::Text() const { return TextMatrix(Row(), Col()); }

// Applies f to the cells a property of the current cell is meant for: that cell alone, or with
// flexFillRepeat each cell between it and the selection's end. The template is defined here
// because only this source file's setters use it in the code below.
template <class F>
void Grid::ForTargets(F f) {
  if (!Valid(row_, col_)) return;
  if (fillStyle_ == flexFillRepeat) {
    // The selection may run upward or to the left, hence min and max: with the current row 5 and
    // the selection's end at row 2, rows 2 to 5 are filled.
    for (int r = std::min(row_, rowSel_); r <= std::max(row_, rowSel_); ++r)
      for (int c = std::min(col_, colSel_); c <= std::max(col_, colSel_); ++c)
        if (Valid(r, c)) f(CellRef(r, c));
  } else {
    f(CellRef(row_, col_));
  }
  Changed();
}

void Grid::Text(std::string_view text) {
  Use();
  ForTargets([&](GridCell& c) { c.text = std::string(text); });
}

// Sets headings, alignments and widths from one text: columns before the semicolon, rows after it,
// entries parted by bars. With "<Name|>Value;|A|B" there are two columns, the first aligned left
// and the second right, and rows 1 and 2 get A and B in column 0.
void Grid::FormatString(std::string_view format) {
  Use();
  formatString_ = std::string(format);
  const size_t semi = format.find(';');
  const std::string_view colPart = format.substr(0, semi);
  const std::string_view rowPart = semi == std::string_view::npos ? std::string_view() : format.substr(semi + 1);
  const Font font = c_.font;
  const double pad = kFormatPadPx * TwipsPerPixelX();
  if (!colPart.empty()) {
    std::vector<std::string> entries = Split(colPart, '|');
    // The column part fixes the number of columns, so it can also drop some; the row part below
    // only ever adds rows.
    Resize(rows_, int(entries.size()));
    for (int b = 0; b < int(entries.size()); ++b) {
      std::string text = entries[size_t(b)];
      if (!text.empty() && (text[0] == '<' || text[0] == '^' || text[0] == '>')) {
        colAlign_[size_t(b)] = text[0] == '<' ? flexAlignLeftCenter : text[0] == '^' ? flexAlignCenterCenter
                                                                                      : flexAlignRightCenter;
        // The mark must go before the text is stored and measured, or it would show in the heading
        // and widen the column.
        text.erase(0, 1);
      }
      // Without a fixed row the entry has no cell to go to and serves only for the width and the
      // alignment.
      if (fixedRows_ > 0) CellRef(0, b).text = text;
      colWidth_[size_t(b)] = MeasureTextWidth(font, text) + pad;
    }
  }
  if (semi != std::string_view::npos) {
    std::vector<std::string> entries = Split(rowPart, '|');
    if (int(entries.size()) > rows_) Resize(int(entries.size()), cols_);
    for (int r = 0; r < int(entries.size()); ++r) {
      const std::string& text = entries[size_t(r)];
      // An empty first entry leaves the corner cell with the heading that the column part gave it.
      if (r == 0 && text.empty()) continue;
      if (fixedCols_ > 0 && cols_ > 0) {
        CellRef(r, 0).text = text;
        // Only widens, so that the column's heading and the longest row title both fit.
        colWidth_[0] = std::max(ColWidth(0), MeasureTextWidth(font, text) + pad);
      }
    }
  }
  Changed();
}

void Grid::Clear() {
  Use();
  // A fresh cell drops the formatting along with the text. Counts, sizes, column alignments and
  // row data stay.
  for (GridCell& c : cells_) c = GridCell{};
  Changed();
}

// Inserts a row, with tabs parting its cells; an index out of range appends it. Surplus texts are
// dropped, and columns without a text stay empty.
void Grid::AddItem(std::string_view tabbedText, int index) {
  Use();
  if (index < 0 || index > rows_) index = rows_;
  std::vector<GridCell> cells(size_t(rows_ + 1) * size_t(cols_));
  for (int r = 0, to = 0; r < rows_; ++r, ++to) {
    // Skips the new row's place: with 3 rows and index 1, the old rows 0, 1 and 2 go to 0, 2 and
    // 3.
    if (to == index) ++to;
    for (int c = 0; c < cols_; ++c)
      cells[size_t(to) * size_t(cols_) + size_t(c)] = std::move(cells_[size_t(r) * size_t(cols_) + size_t(c)]);
  }
  std::vector<std::string> texts = Split(tabbedText, '\t');
  for (int c = 0; c < cols_ && c < int(texts.size()); ++c)
    cells[size_t(index) * size_t(cols_) + size_t(c)].text = texts[size_t(c)];
  cells_ = std::move(cells);
  // The per-row vectors get their entry at the same index, or data and heights would belong to the
  // wrong rows.
  rowData_.insert(rowData_.begin() + index, 0);
  rowHeight_.insert(rowHeight_.begin() + index, -1);
  ++rows_;
  Changed();
}

void Grid::RemoveItem(int index) {
  Use();
  // Fixed rows cannot be removed this way; such a call does nothing.
  if (index < fixedRows_ || index >= rows_) return;
  // A row is one unbroken run of cols_ cells, so a single erase closes the gap.
  cells_.erase(cells_.begin() + ptrdiff_t(index) * cols_, cells_.begin() + ptrdiff_t(index + 1) * cols_);
  rowData_.erase(rowData_.begin() + index);
  rowHeight_.erase(rowHeight_.begin() + index);
  --rows_;
  row_ = std::clamp(row_, 0, std::max(0, rows_ - 1));
  rowSel_ = std::clamp(rowSel_, 0, std::max(0, rows_ - 1));
  // Fewer rows may mean a smaller last scroll position, so this follows the new count.
  topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  Changed();
}

// ---------------------------------------------------------------------------------------------------- rows and columns

int32_t Grid::RowData(int row) const {
  Use();
  return row >= 0 && row < rows_ ? rowData_[size_t(row)] : 0;
}
// Stored for the program's own use: a write announces no change, and a row outside the table is
// ignored on writing and reads as 0.
void Grid::RowData(int row, int32_t value) {
  Use();
  if (row >= 0 && row < rows_) rowData_[size_t(row)] = value;
}
int32_t Grid::ColData(int col) const {
  Use();
  return col >= 0 && col < cols_ ? colData_[size_t(col)] : 0;
}
void Grid::ColData(int col, int32_t value) {
  Use();
  if (col >= 0 && col < cols_) colData_[size_t(col)] = value;
}

// At 15 twips to a pixel this makes 960 twips.
double Grid::DefaultColWidth() const { return kDefaultColPx * double(TwipsPerPixelX()); }
// Taken from the grid's present font, so rows without a height of their own follow a change of
// font.
double Grid::DefaultRowHeight() const { return MeasureTextHeight(c_.font, "") + kRowExtraPx * TwipsPerPixelY(); }

double Grid::ColWidth(int col) const {
  Use();
  if (col < 0 || col >= cols_) return 0;
  return colWidth_[size_t(col)] < 0 ? DefaultColWidth() : colWidth_[size_t(col)];
}

// A negative width returns the column to the default. Zero is kept as a width, which leaves the
// column without any spot that HitCol() could find.
void Grid::ColWidth(int col, double twips) {
  Use();
  if (col < 0 || col >= cols_) return;
  colWidth_[size_t(col)] = twips < 0 ? -1 : twips;
  Changed();
}

double Grid::RowHeight(int row) const {
  Use();
  if (row < 0 || row >= rows_) return 0;
  return rowHeight_[size_t(row)] < 0 ? DefaultRowHeight() : rowHeight_[size_t(row)];
}

void Grid::RowHeight(int row, double twips) {
  Use();
  if (row < 0 || row >= rows_) return;
  rowHeight_[size_t(row)] = twips < 0 ? -1 : twips;
  Changed();
}

int Grid::ColAlignment(int col) const {
  Use();
  if (col < 0 || col >= cols_) return flexAlignGeneral;
  return colAlign_[size_t(col)] < 0 ? flexAlignGeneral : colAlign_[size_t(col)];
}

void Grid::ColAlignment(int col, int alignment) {
  Use();
  if (col < 0 || col >= cols_ || alignment < 0 || alignment > 9) return;
  colAlign_[size_t(col)] = alignment;
  Changed();
}

// A column without its own setting for fixed cells uses the alignment of its other cells.
int Grid::FixedAlignment(int col) const {
  Use();
  if (col < 0 || col >= cols_) return flexAlignGeneral;
  return fixedAlign_[size_t(col)] < 0 ? ColAlignment(col) : fixedAlign_[size_t(col)];
}

void Grid::FixedAlignment(int col, int alignment) {
  Use();
  if (col < 0 || col >= cols_ || alignment < 0 || alignment > 9) return;
  fixedAlign_[size_t(col)] = alignment;
  Changed();
}

// Distance from the table's left edge with no regard to scrolling or border. A column past the end
// gives the full width, which TotalWidth() relies on.
double Grid::ColPos(int col) const {
  double x = 0;
  for (int c = 0; c < col && c < cols_; ++c) x += ColWidth(c);
  return x;
}

double Grid::RowPos(int row) const {
  double y = 0;
  for (int r = 0; r < row && r < rows_; ++r) y += RowHeight(r);
  return y;
}

double Grid::TotalWidth() const { return ColPos(cols_); }
double Grid::TotalHeight() const { return RowPos(rows_); }
double Grid::FixedWidth() const { return ColPos(fixedCols_); }
double Grid::FixedHeight() const { return RowPos(fixedRows_); }

// ---------------------------------------------------------------------------------------------------- layout

double Grid::BorderTwips() const { return ControlBorderPixels(Kind(), c_.borderStyle) * double(TwipsPerPixelX()); }

namespace {
// Converts the system's bar height from twips to whole pixels; the one thickness serves for both
// bars.
int ScrollBarPx() { return int(std::lround(HScrollHeight() / TwipsPerPixelY())); }
}  // namespace

// A scroll bar shows when the cells do not fit; a horizontal one takes height, which can call for the vertical.
Grid::Bars Grid::ComputeBars() const {
  Bars b;
  const double bx = BorderTwips();
  const double by = ControlBorderPixels(Kind(), c_.borderStyle) * double(TwipsPerPixelY());
  b.availW = c_.width - 2 * bx;
  b.availH = c_.height - 2 * by;
  b.sbW = ScrollBarPx() * double(TwipsPerPixelX());
  b.sbH = ScrollBarPx() * double(TwipsPerPixelY());
  const double tw = TotalWidth(), th = TotalHeight();
  // First each bar is judged by itself, against the full room inside the border.
  b.h = (scrollBars_ & vbHorizontal) && tw > b.availW;
  b.v = (scrollBars_ & vbVertical) && th > b.availH;
  if (b.h && !b.v) b.v = (scrollBars_ & vbVertical) && th > b.availH - b.sbH;
  // The mirror case: with 100 of width, a bar of 17 and cells 90 wide, the cells fit until the
  // vertical bar leaves only 83, and then the horizontal bar is needed too.
  if (b.v && !b.h) b.h = (scrollBars_ & vbHorizontal) && tw > b.availW - b.sbW;
  return b;
}

bool Grid::HScrollShown() const { return ComputeBars().h; }
bool Grid::VScrollShown() const { return ComputeBars().v; }

// The room for cells, fixed ones included, inside the border and beside a vertical bar. It never
// goes below zero, even when the control is smaller than its border and bar.
double Grid::InnerWidth() const {
  Bars b = ComputeBars();
  return std::max(0.0, b.availW - (b.v ? b.sbW : 0));
}

double Grid::InnerHeight() const {
  Bars b = ComputeBars();
  return std::max(0.0, b.availH - (b.h ? b.sbH : 0));
}

// Finds the furthest useful scroll position by filling the room below the fixed rows from the last
// row upward. With 10 rows, one of them fixed, and room for 4, t goes from 10 down to 6, and rows
// 6 to 9 fill the view.
int Grid::MaxTopRow() const {
  const double avail = InnerHeight() - FixedHeight();
  int t = rows_;
  double acc = 0;
  while (t - 1 >= fixedRows_ && acc + RowHeight(t - 1) <= avail) {
    acc += RowHeight(t - 1);
    --t;
  }
  // Not even the last row fits whole, so it becomes the top row and is shown cut off.
  if (t >= rows_) t = rows_ - 1;
  // When every row is fixed this gives fixedRows_, which then equals rows_ and names no existing
  // row.
  return std::max(fixedRows_, t);
}

int Grid::MaxLeftCol() const {
  const double avail = InnerWidth() - FixedWidth();
  int l = cols_;
  double acc = 0;
  while (l - 1 >= fixedCols_ && acc + ColWidth(l - 1) <= avail) {
    acc += ColWidth(l - 1);
    --l;
  }
  if (l >= cols_) l = cols_ - 1;
  return std::max(fixedCols_, l);
}

// The row's top edge from the control's edge, border included, or nothing when the row is scrolled
// away above or starts below the room. A row that is only partly visible still has a position.
// Painting, hit tests and visibility have to agree on this rule.
std::optional<double> Grid::RowTopShown(int row) const {
  if (row < 0 || row >= rows_) return std::nullopt;
  const double by = ControlBorderPixels(Kind(), c_.borderStyle) * double(TwipsPerPixelY());
  if (row < fixedRows_) return by + RowPos(row);
  if (row < topRow_) return std::nullopt;
  double y = FixedHeight();
  for (int r = topRow_; r < row; ++r) y += RowHeight(r);
  // y is still without the border here, as InnerHeight() is, so the two can be compared.
  if (y >= InnerHeight()) return std::nullopt;
  return by + y;
}

std::optional<double> Grid::ColLeftShown(int col) const {
  if (col < 0 || col >= cols_) return std::nullopt;
  const double bx = BorderTwips();
  if (col < fixedCols_) return bx + ColPos(col);
  if (col < leftCol_) return std::nullopt;
  double x = FixedWidth();
  for (int c = leftCol_; c < col; ++c) x += ColWidth(c);
  if (x >= InnerWidth()) return std::nullopt;
  return bx + x;
}

bool Grid::RowIsVisible(int row) const { return RowTopShown(row).has_value(); }
bool Grid::ColIsVisible(int col) const { return ColLeftShown(col).has_value(); }

// The last row with at least a part in view. It stays at topRow_ when no scrolled row is visible.
int Grid::BottomRow() const {
  int last = topRow_;
  for (int r = topRow_; r < rows_ && RowIsVisible(r); ++r) last = r;
  return last;
}

int Grid::RightCol() const {
  int last = leftCol_;
  for (int c = leftCol_; c < cols_ && ColIsVisible(c); ++c) last = c;
  return last;
}

// Returns -1 for a point on the border or past the last row. Rows scrolled out of view are passed
// over, as they have no position.
int Grid::HitRow(double y) const {
  for (int r = 0; r < rows_; ++r) {
    auto top = RowTopShown(r);
    if (top && y >= *top && y < *top + RowHeight(r)) return r;
  }
  return -1;
}

int Grid::HitCol(double x) const {
  for (int c = 0; c < cols_; ++c) {
    auto left = ColLeftShown(c);
    if (left && x >= *left && x < *left + ColWidth(c)) return c;
  }
  return -1;
}

// Fixed cells are never part of the selection. Selecting by row ignores the columns, and selecting
// by column ignores the rows.
bool Grid::InSelection(int row, int col) const {
  if (row < fixedRows_ || col < fixedCols_) return false;
  const bool inRows = row >= std::min(row_, rowSel_) && row <= std::max(row_, rowSel_);
  const bool inCols = col >= std::min(col_, colSel_) && col <= std::max(col_, colSel_);
  switch (selectionMode_) {
    case flexSelectionByRow: return inRows;
    case flexSelectionByColumn: return inCols;
    default: return inRows && inCols;
  }
}

// ---------------------------------------------------------------------------------------------------- current cell

void Grid::SetScroll(int topRow, int leftCol) {
  topRow = std::clamp(topRow, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  leftCol = std::clamp(leftCol, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  if (topRow == topRow_ && leftCol == leftCol_) return;
  topRow_ = topRow;
  leftCol_ = leftCol;
  Changed();
  Raise(OnScroll);
}

// Scrolls as little as needed to show the cell whole. A row above the view becomes the top row,
// one below it becomes the last full row, and fixed rows and columns cause no scrolling.
void Grid::ScrollIntoView(int row, int col) {
  int top = topRow_, left = leftCol_;
  if (row >= fixedRows_) {
    const double avail = InnerHeight() - FixedHeight();
    if (row < topRow_) {
      top = row;
    } else {
      double y = 0;
      for (int r = topRow_; r <= row; ++r) y += RowHeight(r);
      if (y > avail) {
        // Walks upward from the wanted row while whole rows fit. With rows 10 high, room for 40
        // and row 7 wanted, rows 6, 5 and 4 still fit, so the top becomes 4. A row taller than the
        // room becomes the top itself.
        int t = row;
        double acc = RowHeight(row);
        while (t - 1 >= fixedRows_ && acc + RowHeight(t - 1) <= avail) {
          acc += RowHeight(t - 1);
          --t;
        }
        top = t;
      }
    }
  }
  if (col >= fixedCols_) {
    const double avail = InnerWidth() - FixedWidth();
    if (col < leftCol_) {
      left = col;
    } else {
      double x = 0;
      for (int c = leftCol_; c <= col; ++c) x += ColWidth(c);
      if (x > avail) {
        int l = col;
        double acc = ColWidth(col);
        while (l - 1 >= fixedCols_ && acc + ColWidth(l - 1) <= avail) {
          acc += ColWidth(l - 1);
          --l;
        }
        left = l;
      }
    }
  }
  // Both directions go in one call, so a diagonal move raises OnScroll once.
  SetScroll(top, left);
}

// Makes a cell the current one and shrinks the selection to it. A cell outside the table is
// ignored; choosing the current cell again raises no cell events and only resets the selection.
void Grid::MoveCurrent(int row, int col, bool scrollIntoView) {
  if (!Valid(row, col)) return;
  if (row == row_ && col == col_) {
    SetSelection(row, col);
    return;
  }
  // Raised before the position changes, so that a handler still finds the cell being left, for
  // instance to take over an edited text.
  Raise(OnLeaveCell);
  // Compared before the fields are overwritten. If the selection already ended at the new cell,
  // its end does not move and OnSelChange is not raised.
  const bool selChanged = rowSel_ != row || colSel_ != col;
  row_ = row;
  col_ = col;
  rowSel_ = row;
  colSel_ = col;
  if (scrollIntoView) ScrollIntoView(row, col);
  Changed();
  Raise(OnEnterCell);
  Raise(OnRowColChange);
  if (selChanged) Raise(OnSelChange);
}

// Moves only the selection's end; the current cell remains its other corner.
void Grid::SetSelection(int rowSel, int colSel) {
  rowSel = std::clamp(rowSel, 0, std::max(0, rows_ - 1));
  colSel = std::clamp(colSel, 0, std::max(0, cols_ - 1));
  if (rowSel == rowSel_ && colSel == colSel_) return;
  rowSel_ = rowSel;
  colSel_ = colSel;
  Changed();
  Raise(OnSelChange);
}

// Setting Row or Col shrinks the selection to the new current cell and does not scroll. To select
// a range, set Row and Col first, then RowSel and ColSel.
void Grid::Row(int r) {
  Use();
  MoveCurrent(r, col_, false);
}

void Grid::Col(int c) {
  Use();
  MoveCurrent(row_, c, false);
}

void Grid::RowSel(int r) {
  Use();
  SetSelection(r, colSel_);
}

void Grid::ColSel(int c) {
  Use();
  SetSelection(rowSel_, c);
}

void Grid::TopRow(int r) {
  Use();
  SetScroll(r, leftCol_);
}

void Grid::LeftCol(int c) {
  Use();
  SetScroll(topRow_, c);
}

// ---------------------------------------------------------------------------------------------------- cell formatting

Color Grid::CellBackColor() const { return Cell(Row(), Col()).backColor; }
// Like the other cell setters, this goes through ForTargets(), so with flexFillRepeat it colours
// the whole selected rectangle.
void Grid::CellBackColor(Color c) {
  Use();
  ForTargets([&](GridCell& cell) { cell.backColor = c; });
}
Color Grid::CellForeColor() const { return Cell(Row(), Col()).foreColor; }
void Grid::CellForeColor(Color c) {
  Use();
  ForTargets([&](GridCell& cell) { cell.foreColor = c; });
}

// A cell without a font of its own shows the grid's.
Font Grid::CellFontOf(int row, int col) const {
  const GridCell& cell = Cell(row, col);
  return cell.font ? *cell.font : c_.font;
}

std::string Grid::CellFontName() const { return CellFontOf(Row(), Col()).name; }
double Grid::CellFontSize() const { return CellFontOf(Row(), Col()).size; }
bool Grid::CellFontBold() const { return CellFontOf(Row(), Col()).bold; }
bool Grid::CellFontItalic() const { return CellFontOf(Row(), Col()).italic; }
bool Grid::CellFontUnderline() const { return CellFontOf(Row(), Col()).underline; }

// Each setter changes one trait of the font the cell shows now and stores the result in the cell.
// From then on that cell no longer follows the grid's font, not even in the traits that were not
// set.
#define STX_GRID_CELL_FONT(Setter, Type, field)                \
  void Grid::Setter(Type v) {                                  \
    Use();                                                     \
    ForTargets([&](GridCell& cell) {                           \
      Font f = cell.font ? *cell.font : c_.font;               \
      f.field = v;                                             \
      cell.font = f;                                           \
    });                                                        \
  }
STX_GRID_CELL_FONT(CellFontSize, double, size)
STX_GRID_CELL_FONT(CellFontBold, bool, bold)
STX_GRID_CELL_FONT(CellFontItalic, bool, italic)
STX_GRID_CELL_FONT(CellFontUnderline, bool, underline)
#undef STX_GRID_CELL_FONT

void Grid::CellFontName(std::string_view name) {
  Use();
  ForTargets([&](GridCell& cell) {
    Font f = cell.font ? *cell.font : c_.font;
    f.name = std::string(name);
    cell.font = f;
  });
}

int Grid::CellAlignment() const {
  const GridCell& cell = Cell(Row(), Col());
  return cell.alignment >= 0 ? cell.alignment : ColAlignment(Col());
}

void Grid::CellAlignment(int alignment) {
  Use();
  if (alignment < 0 || alignment > 9) return;
  ForTargets([&](GridCell& cell) { cell.alignment = alignment; });
}

// The cell's own alignment wins, then the setting for fixed cells or for the column. General
// alignment is settled last, by the text: "12.5" goes right and "abc" goes left, so the result is
// never flexAlignGeneral.
int Grid::EffectiveAlignment(int row, int col) const {
  const GridCell& cell = Cell(row, col);
  int a = cell.alignment >= 0 ? cell.alignment
          : (row < fixedRows_ || col < fixedCols_) ? FixedAlignment(col)
                                                   : ColAlignment(col);
  if (a == flexAlignGeneral) a = LooksNumeric(cell.text) ? flexAlignRightCenter : flexAlignLeftCenter;
  return a;
}

// The width left for text after the inset on both sides and, if either kind of grid line is drawn,
// one line.
double Grid::TextRoom(int col) const {
  Use();
  const int lines = gridLines_ != flexGridNone || gridLinesFixed_ != flexGridNone ? gridLineWidth_ : 0;
  return ColWidth(col) - (2 * kTextInsetPx + lines) * TwipsPerPixelX();
}

// Text too wide for its cell is shown from the left, so that its beginning stays readable.
int Grid::ShownAlignment(int row, int col) const {
  const int a = EffectiveAlignment(row, col);
  const GridCell& cell = Cell(row, col);
  // The alignments count in threes, left, centre, right, each with top, middle, bottom. So a / 3
  // is 0 for left, and right middle, 7, becomes 7 % 3 = 1, left middle.
  if (a / 3 == 0 || cell.text.empty() || MeasureTextWidth(CellFontOf(row, col), cell.text) <= TextRoom(col)) return a;
  return a % 3;  // the same height, from the left
}

// Widens the column to its longest text, fixed rows included, and never narrows it. Each text is
// measured in its own cell's font.
void Grid::FitColWidth(int col) {
  Use();
  if (col < 0 || col >= cols_) return;
  double need = 0;
  for (int row = 0; row < rows_; ++row)
    if (const GridCell& cell = cells_[size_t(row) * size_t(cols_) + size_t(col)]; !cell.text.empty())
      need = std::max(need, MeasureTextWidth(CellFontOf(row, col), cell.text) + kFormatPadPx * TwipsPerPixelX());
  if (need > ColWidth(col)) ColWidth(col, need);
}

// ---------------------------------------------------------------------------------------------------- geometry

double Grid::CellLeft() {
  Use();
  ScrollIntoView(row_, col_);
  return ColLeftShown(col_).value_or(BorderTwips() + ColPos(col_));
}

double Grid::CellTop() {
  Use();
  ScrollIntoView(row_, col_);
  const double by = ControlBorderPixels(Kind(), c_.borderStyle) * double(TwipsPerPixelY());
  return RowTopShown(row_).value_or(by + RowPos(row_));
}

double Grid::CellWidth() {
  Use();
  ScrollIntoView(row_, col_);
  // The grid line belongs to the cell's width, so it is taken off; a hidden column gives zero.
  return std::max(0.0, ColWidth(col_) - gridLineWidth_ * double(TwipsPerPixelX()));
}

double Grid::CellHeight() {
  Use();
  ScrollIntoView(row_, col_);
  return std::max(0.0, RowHeight(row_) - gridLineWidth_ * double(TwipsPerPixelY()));
}

void Grid::GridLineWidth(int px) {
  Use();
  px = std::clamp(px, 1, 10);
  if (px == gridLineWidth_) return;
  gridLineWidth_ = px;
  Changed();
}

void Grid::SetFont(const Font& f) { Widget::SetFont(f); }

// ---------------------------------------------------------------------------------------------------- input

void Grid::InputKeyDown(int& keyCode, int shift) {
  // The general handling comes first and may set keyCode to 0, in which case the grid does not act
  // on the key. A grid with nothing but fixed cells has nowhere to move.
  Widget::InputKeyDown(keyCode, shift);
  if (keyCode == 0 || rows_ <= fixedRows_ || cols_ <= fixedCols_) return;
  // With Shift the selection's end moves and the current cell stays as the anchor.
  int r = (shift & vbShiftMask) ? rowSel_ : row_, c = (shift & vbShiftMask) ? colSel_ : col_;
  // One row less than is in view, so a row of the old page stays visible: with rows 5 to 9 shown,
  // a page is 4. It is at least 1, or the key would do nothing in a very low grid.
  const int page = std::max(1, BottomRow() - topRow_);
  switch (keyCode) {
    case vbKeyUp: r = std::max(fixedRows_, r - 1); break;
    case vbKeyDown: r = std::min(rows_ - 1, r + 1); break;
    case vbKeyLeft: c = std::max(fixedCols_, c - 1); break;
    case vbKeyRight: c = std::min(cols_ - 1, c + 1); break;
    case vbKeyHome:
      c = fixedCols_;
      if (shift & vbCtrlMask) r = fixedRows_;
      break;
    case vbKeyEnd:
      c = cols_ - 1;
      if (shift & vbCtrlMask) r = rows_ - 1;
      break;
    case vbKeyPageUp: r = std::max(fixedRows_, r - page); break;
    case vbKeyPageDown: r = std::min(rows_ - 1, r + page); break;
    default: return;
  }
  if (shift & vbShiftMask) {
    SetSelection(r, c);
    ScrollIntoView(r, c);
  } else {
    MoveCurrent(r, c, true);
  }
}

void Grid::InputMouseDown(int button, int shift, double x, double y) {
  // The focus and the current cell raise events whose handlers may unload the form.
  const WidgetWatch watch(*this);
  if (CanFocus()) SetFocus();
  if (watch.Gone()) return;
  mouseRow_ = HitRow(y);
  mouseCol_ = HitCol(x);
  // Outside the cells the hit is -1, which is below any fixed count, so such a press leaves the
  // current cell alone, as do presses on fixed cells and with other buttons.
  if (button == vbLeftButton && mouseRow_ >= fixedRows_ && mouseCol_ >= fixedCols_) {
    if (shift & vbShiftMask) {
      SetSelection(mouseRow_, mouseCol_);
    } else {
      MoveCurrent(mouseRow_, mouseCol_, true);
    }
  }
  // No member may be touched after the events above until this check has passed.
  if (watch.Gone()) return;
  // Comes last, so the handler already finds the pressed cell as the current one.
  if (OnMouseDown) OnMouseDown(button, shift, float(x), float(y));
}

void Grid::InputMouseMove(int button, int shift, double x, double y) {
  // Set before the general handling, so that a handler called from there reads the cell now under
  // the pointer.
  mouseRow_ = HitRow(y);
  mouseCol_ = HitCol(x);
  Widget::InputMouseMove(button, shift, x, y);
}

void Grid::InputScroll(int topRow, int leftCol) { SetScroll(topRow, leftCol); }

}  // namespace stx::ui
