#include "app/core/ovtabf.h"

#include <algorithm>
#include <cmath>

#include "app/core/orvantgf.h"
#include "app/core/tabprmc.h"
#include "base/appstate.h"
#include "base/devcolumns.h"
#include "config/cfgsavem.h"
#include "config/registration.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"

namespace ui = stx::ui;

namespace {

// Grid colours (&HBBGGRR).
constexpr ui::Color kCellBack = 0xC0FFC0, kCellFore = 0x800080, kFixedBack = 0x808000, kFixedFore = 0xFFFFFF,
                    kSelBack = 0xC0FFFF, kSelFore = 0xFF, kBkg = 0xFF0000, kLines = 0xFFC0C0, kLinesFixed = 0x80FF;

// A text as it may stand in the grid's format string, whose "|" and ";" separate cells; the cells get their real
// texts afterwards, so only the width the grid gives the column depends on this.
std::string FormatSafe(std::string s) {
  std::replace(s.begin(), s.end(), '|', ' ');
  std::replace(s.begin(), s.end(), ';', ' ');
  return s;
}

// Leading entries of a list that lie within 0..top.
int32_t LeadingValid(const std::vector<int16_t>& lst, int32_t top) {
  int32_t n = 0;
  for (int16_t v : lst) {
    if (v < 0 || v > top) break;
    ++n;
  }
  return n;
}

}  // namespace

OvTabF::OvTabF() : Form("OvTabF") {
  OnLoad = [this] {
    if (ui::MDIForm* m = ui::TheMDIForm()) Icon(m->Icon());
    CellEdit.SetFont(Grid.GetFont());
    CellList.SetFont(Grid.GetFont());
    CellEdit.BackColor(Grid.BackColorSel());
    CellEdit.ForeColor(Grid.ForeColorSel());
    CellList.BackColor(Grid.BackColorSel());
    CellList.ForeColor(Grid.ForeColorSel());
    CellList.Clear();
    CellList.ListIndex(-1);
    unloading_ = false;
    operatorSized_ = false;
  };
  OnResize = [this] {
    if (WindowState() != ui::vbNormal) return;
    // A size the operator gave holds until another view is shown: an update must not take it back.
    if (MovedByInput() && !inChangeSize_) operatorSized_ = true;
    Layout(operatorSized_ ? Fit::Hold : Fit::Shrink);
  };
  OnQueryUnload = [this](int&, int) { QueryClose(); };

  Grid.OnKeyDown = [this](int& key, int shift) {
    if (key == ui::vbKeyReturn) {
      StartCellEdit();
    } else if (key >= ui::vbKeyF1 && key <= ui::vbKeyF12) {
      int s = shift;
      if (InKey) InKey(key, s);
    }
  };
  Grid.OnDblClick = [this] { StartCellEdit(); };
  Grid.OnMouseDown = [this](int button, int, float, float) {
    if (button == ui::vbLeftButton) GridFixedCellClick();
  };
  Grid.OnMouseUp = [this](int button, int, float, float) {
    if (button == ui::vbRightButton) GridRightClick();
  };
  Grid.OnLeaveCell = [this] { GridLeaveCell(); };
  Grid.OnEnterCell = [this] { GridEnterCell(); };
  Grid.OnScroll = [this] { GridScroll(); };

  // Enter takes the edit, Esc drops it, in the text box and in the list alike.
  const auto endOrCancel = [this](int& key, int) {
    if (key == ui::vbKeyReturn) {
      key = 0;
      EndCellEdit();
    } else if (key == ui::vbKeyEscape) {
      key = 0;
      CancelCellEdit();
    }
  };
  CellEdit.OnKeyDown = endOrCancel;
  // The box is multi-line so that Enter does not beep; the key itself is no character of the text.
  CellEdit.OnKeyPress = [](int& ascii) {
    if (ascii == ui::vbKeyReturn || ascii == ui::vbKeyEscape) ascii = 0;
  };
  CellList.OnKeyDown = endOrCancel;
  CellList.OnDblClick = [this] { EndCellEdit(); };
}

OvTabF::~OvTabF() = default;

void OvTabF::Design() {
  Caption("Таблица устройств");
  MDIChild(true);
  MinButton(false);
  MaxButton(false);
  BackColor(ui::vbWindowBackground);
  Move(0, 0, 9000, 4500);
  Grid.SetFont(OrvantGf::MakeFont("Arial", 9.75, true));
  Grid.Move(0, 0, 8800, 4000);
  // The window's size rule counts the grid lines and the columns only, so the grid draws no border of its own.
  Grid.BorderStyle(0);
  Grid.FixedRows(1);
  Grid.FixedCols(1);
  Grid.BackColor(kCellBack);
  Grid.ForeColor(kCellFore);
  Grid.BackColorFixed(kFixedBack);
  Grid.ForeColorFixed(kFixedFore);
  Grid.BackColorSel(kSelBack);
  Grid.ForeColorSel(kSelFore);
  Grid.BackColorBkg(kBkg);
  Grid.GridColor(kLines);
  Grid.GridColorFixed(kLinesFixed);
  // The window paints the current cell itself through the cells' back colours.
  Grid.HighLight(ui::flexHighlightNever);
  Grid.FocusRect(0);
  CellEdit.BorderStyle(0);
  CellEdit.MultiLine(true);
  CellEdit.Visible(false);
  CellList.Visible(false);
  CellList.Move(0, 0, 1500, 1005);
}

// ---------------------------------------------------------------------------------------------------- choosing a row

void OvTabF::GridFixedCellClick() {
  // The grid makes no fixed cell current, yet the fixed column is the first cell of its row (the input's name in the
  // results view): a click there chooses the row as a click on any other cell does, and the current column stays.
  // Otherwise the row chosen before stays chosen, and a command meant for the row clicked goes to it.
  const int32_t grow = Grid.MouseRow();
  if (!table_ || grow < 1 || grow >= rowCount_ || Grid.MouseCol() < 0 || Grid.MouseCol() >= Grid.FixedCols()) return;
  Grid.Row(grow);
}

// ---------------------------------------------------------------------------------------------------- order options

void OvTabF::GridRightClick() {
  // The order options belong to the settings the operator keeps; in view-only mode nothing is kept.
  if (SplMainM::ViewOnlyMode() || !table_ || editing_) return;
  const int32_t grow = Grid.MouseRow();
  const int32_t gcol = Grid.MouseCol();
  if (grow < 1 || grow >= rowCount_ || gcol < 0 || gcol >= colCount_) return;
  if (Grid.ColData(gcol) != DevColumn::ColDMode) return;
  const int32_t r = Grid.RowData(grow);
  auto& rows = DevRows();
  if (r < 0 || r >= static_cast<int32_t>(rows.size()) || !rows[static_cast<size_t>(r)]) return;
  // The row is held for the time the window is open: nothing the window does may free it.
  const std::shared_ptr<OvSensor> dev = rows[static_cast<size_t>(r)];
  if (dev->DType() == 0) return;
  dev->EditStrip();
  if (!IsLoaded() || !table_) return;
  table_->UpdateRow(*dev, r);
  UpdateRow(grow);
}

// ---------------------------------------------------------------------------------------------------- properties

void OvTabF::Locked(bool NewValue) {
  EndCellEdit();
  locked_ = NewValue;
}

void OvTabF::MarkRow(int32_t row, bool NewValue) {
  if (row < 1 || row >= rowCount_) return;
  const bool was = tracking_;
  tracking_ = false;
  Grid.Row(row);
  Grid.Col(0);
  Grid.CellBackColor(NewValue ? kMarkColor : Grid.BackColorFixed());
  Grid.Row(curGRow_);
  Grid.Col(curGCol_);
  tracking_ = was;
}

int32_t OvTabF::DRow(int32_t row) const {
  if (row < 1 || row >= rowCount_) return -1;
  return Grid.RowData(row);
}

void OvTabF::UpdateRow(int32_t grow) {
  if (grow <= 0) grow = curGRow_;
  if (grow >= rowCount_ || grow < 0 || !table_) return;
  const int32_t r = Grid.RowData(grow);
  if (r < 0) return;
  for (int32_t b = 0; b < colCount_; ++b) Grid.TextMatrix(grow, b, table_->Item(r, Grid.ColData(b)));
  PaintPairCells(grow);
  FitColumns();
}

void OvTabF::PaintPairCells(int32_t grow) {
  if (grow < 1 || grow >= rowCount_) return;
  const int32_t r = Grid.RowData(grow);
  const auto& rows = DevRows();
  const bool mark = r >= 0 && r < static_cast<int32_t>(rows.size()) && rows[static_cast<size_t>(r)] &&
                    !rows[static_cast<size_t>(r)]->PairIsMeters();
  const ui::Color want = mark ? kNotMetersColor : 0;  // 0: the grid's own back colour
  const bool was = tracking_;
  tracking_ = false;
  const int row = Grid.Row(), col = Grid.Col(), rowSel = Grid.RowSel(), colSel = Grid.ColSel();
  bool moved = false;
  for (int32_t b = 1; b < colCount_; ++b) {
    const int32_t id = Grid.ColData(b);
    if (id != ColKprm && id != ColPprm) continue;
    // The current cell shows the selection colour: its own comes back when the cell is left.
    if (was && grow == curGRow_ && b == curGCol_) {
      savedColor_ = want;
      continue;
    }
    Grid.Row(grow);
    Grid.Col(b);
    moved = true;
    if (Grid.CellBackColor() != want) Grid.CellBackColor(want);
  }
  if (moved) {
    Grid.Row(row);
    Grid.Col(col);
    Grid.RowSel(rowSel);
    Grid.ColSel(colSel);
  }
  tracking_ = was;
}

int16_t OvTabF::IndexVal() const { return static_cast<int16_t>(CellList.ListIndex()); }

void OvTabF::IndexVal(int16_t NewValue) {
  if (NewValue >= -1 && NewValue < CellList.ListCount()) CellList.ListIndex(NewValue);
}

void OvTabF::SetForeColor(ui::Color NewValue) { Grid.CellForeColor(NewValue); }

void OvTabF::SetListVal(const stx::Variant& lst) {
  CellList.Clear();
  if (lst.IsArray()) {
    for (const stx::Variant& v : lst.AsArray()) CellList.AddItem(stx::Trim(stx::CStr(v)));
  }
  CellList.ListIndex(-1);
}

// ---------------------------------------------------------------------------------------------------- views

void OvTabF::StoreWidths() {
  if (!table_) return;
  for (int32_t b = 0; b < Grid.Cols(); ++b)
    table_->ColWidth(Grid.ColData(b), static_cast<int32_t>(std::lround(Grid.ColWidth(b))));
}

bool OvTabF::ShowTab(const std::shared_ptr<TabPrmC>& ptab, const std::vector<int16_t>& LstRow,
                     const std::vector<int16_t>& LstCol) {
  Load();
  EndCellEdit();
  tracking_ = false;
  if (table_ && Grid.Cols() > 0) StoreWidths();
  table_.reset();
  // Another view, another table: it opens fitted to its own.
  operatorSized_ = false;

  int32_t nCol = 0, nRow = 0;
  bool ok = ptab && ptab->MaxNumRow() >= 0 && ptab->MaxNumCol() >= 0;
  if (ok) {
    nCol = LeadingValid(LstCol, ptab->MaxNumCol());
    nRow = LeadingValid(LstRow, ptab->MaxNumRow());
    ok = nCol >= 2 && nRow >= 2;
  }
  if (!ok) {
    rowCount_ = 0;
    colCount_ = 0;
    tracking_ = true;
    Unload();
    return false;
  }

  Grid.Rows(1);
  Grid.Rows(nRow);
  Grid.Cols(nCol);
  std::string format;
  for (int32_t b = 0; b < nCol; ++b) {
    if (b > 0) format += "|";
    format += '>';
    format += FormatSafe(ptab->Item(LstRow[0], LstCol[b]));
  }
  format += ";";
  for (int32_t k = 1; k < nRow; ++k) {
    format += '|';
    format += FormatSafe(ptab->Item(LstRow[k], LstCol[0]));
  }
  Grid.FormatString(format);
  for (int32_t b = 0; b < nCol; ++b) Grid.TextMatrix(0, b, ptab->Item(LstRow[0], LstCol[b]));

  for (int32_t b = 0; b < nCol; ++b) {
    const int32_t w = ptab->ColWidth(LstCol[b]);
    if (w != 0) {
      Grid.ColWidth(b, w);
    } else {
      ptab->ColWidth(LstCol[b], static_cast<int32_t>(std::lround(Grid.ColWidth(b))));
    }
  }

  auto& rows = DevRows();
  for (auto& r : rows)
    if (r) r->TabRow(-1);
  for (int32_t b = 0; b < nCol; ++b) Grid.ColData(b, LstCol[b]);
  for (int32_t k = 1; k < nRow; ++k) {
    const int32_t r = LstRow[k];
    Grid.RowData(k, r);
    if (r >= 0 && r < static_cast<int32_t>(rows.size()) && rows[r]) rows[r]->TabRow(k);
    Grid.TextMatrix(k, 0, ptab->Item(r, LstCol[0]));
    for (int32_t b = 1; b < nCol; ++b) Grid.TextMatrix(k, b, ptab->Item(r, LstCol[b]));
  }
  Grid.TextMatrix(0, 0, ptab->Item(LstRow[0], LstCol[0]));

  rowCount_ = nRow;
  colCount_ = nCol;
  table_ = ptab;
  for (int32_t b = 0; b < nCol; ++b) Grid.FitColWidth(b);
  ChangeSize();

  for (int32_t k = 1; k < nRow; ++k) PaintPairCells(k);
  Grid.Row(1);
  Grid.Col(1);
  savedColor_ = Grid.CellBackColor();
  Grid.CellBackColor(Grid.BackColorSel());
  curGRow_ = Grid.Row();
  curGCol_ = Grid.Col();
  curDRow_ = Grid.RowData(curGRow_);
  curColId_ = Grid.ColData(curGCol_);
  if (ChangeRow) ChangeRow(curDRow_);
  if (ChangeCol) ChangeCol(curColId_);
  tracking_ = true;
  return true;
}

void OvTabF::UpdateTab() {
  if (!table_) return;
  EndCellEdit();
  for (int32_t k = 1; k < rowCount_; ++k) {
    const int32_t r = Grid.RowData(k);
    for (int32_t b = 1; b < colCount_; ++b) Grid.TextMatrix(k, b, table_->Item(r, Grid.ColData(b)));
    PaintPairCells(k);
  }
  FitColumns();
}

void OvTabF::FitColumns() {
  for (int32_t b = 0; b < colCount_; ++b) Grid.FitColWidth(b);
  // Also when no column changed: a window placed smaller than its table since the last update wraps it now.
  ChangeSize();
}

void OvTabF::ChangeSize() { Layout(operatorSized_ ? Fit::Hold : Fit::Wrap); }

ui::Rect OvTabF::Room() const {
  // An MDI child counts from the corner of its frame's client area, and may take it up to its far edges.
  if (const ui::MDIForm* m = MDIParent())
    return ui::Rect{0, 0, static_cast<int>(m->ScaleWidth()), static_cast<int>(m->ScaleHeight())};
  return ui::Rect{0, 0, static_cast<int>(ui::ScreenWidth()), static_cast<int>(ui::ScreenHeight())};
}

void OvTabF::Layout(Fit fit) {
  if (inChangeSize_) return;
  inChangeSize_ = true;
  const double lineX = std::round(Grid.GridLineWidth() * ui::TwipsPerPixelX());
  if (lineX > Grid.Left()) Grid.Left(lineX);
  const double marginX = 2 * Grid.Left();
  double totalW = lineX;
  for (int32_t b = 0; b < Grid.Cols(); ++b) totalW += Grid.ColWidth(b);
  const double lineY = std::round(Grid.GridLineWidth() * ui::TwipsPerPixelY());
  if (lineY > Grid.Top()) Grid.Top(lineY);
  const double marginY = 2 * Grid.Top();
  double totalH = lineY;
  for (int32_t k = 0; k < Grid.Rows(); ++k) totalH += Grid.RowHeight(k);
  totalWidth_ = totalW;
  totalHeight_ = totalH;
  if (totalW != 0 && totalH != 0) {
    const double frameW = Width() - ScaleWidth(), frameH = Height() - ScaleHeight();
    double roomW = ScaleWidth() - marginX, roomH = ScaleHeight() - marginY;
    const ui::Rect area = Room();
    const ui::MDIForm* frame = MDIParent();
    // A minimised frame, or one without a client area, is no measure of the room: the window stays as it is, as
    // when the frame comes back.
    if (fit == Fit::Wrap && ((frame && frame->WindowState() == ui::vbMinimized) || area.Width() <= frameW + marginX ||
                             area.Height() <= frameH + marginY))
      fit = Fit::Hold;
    if (fit == Fit::Wrap) {
      // The grid may have all the room the frame's client area (or the screen) leaves the window.
      roomW = area.Width() - frameW - marginX;
      roomH = area.Height() - frameH - marginY;
    }
    // Each scroll bar takes room from the other direction: a horizontal bar over the last row hides it, and a click
    // meant for that row lands on the bar and then on the row above.
    bool hBar = totalW > roomW;
    bool vBar = totalH + (hBar ? ui::HScrollHeight() : 0) > roomH;
    if (vBar && !hBar) hBar = totalW + ui::VScrollWidth() > roomW;
    if (hBar) vBar = totalH + ui::HScrollHeight() > roomH;
    const double needW = totalW + (vBar ? ui::VScrollWidth() : 0);
    const double needH = totalH + (hBar ? ui::HScrollHeight() : 0);
    tabFool_ = !vBar;
    const double gridW = std::max(0.0, std::min(needW, roomW)), gridH = std::max(0.0, std::min(needH, roomH));
    if (fit == Fit::Shrink) {
      // A window larger than its table shrinks to wrap it; a smaller one keeps its size and the grid scrolls.
      if (roomW > needW) Width(marginX + needW + frameW);
      if (roomH > needH) Height(marginY + needH + frameH);
    } else if (fit == Fit::Wrap) {
      const double w = marginX + gridW + frameW, h = marginY + gridH + frameH;
      // Moved back only as far as the table needs to lie whole inside the room.
      const double left = std::max<double>(area.left, std::min<double>(Left(), area.right - w));
      const double top = std::max<double>(area.top, std::min<double>(Top(), area.bottom - h));
      if (left != Left() || top != Top() || w != Width() || h != Height()) Move(left, top, w, h);
    }
    Grid.Move(Grid.Left(), Grid.Top(), gridW, gridH);
  }
  if (editing_) PlaceEditor();
  inChangeSize_ = false;
}

// ---------------------------------------------------------------------------------------------------- editing

bool OvTabF::UseList() const { return CellList.ListCount() > 0; }

void OvTabF::PlaceEditor() {
  const double gl = Grid.Left(), gt = Grid.Top();
  if (UseList()) {
    const double cl = gl + Grid.CellLeft(), ct = gt + Grid.CellTop();
    const double w = CellList.Width(), h = CellList.Height();
    const double left = std::min(cl, gl + std::max(0.0, Grid.Width() - w));
    const double top = std::min(ct, gt + std::max(0.0, Grid.Height() - h));
    CellList.Move(left, top);
  } else {
    CellEdit.Move(gl + Grid.CellLeft(), gt + Grid.CellTop(), Grid.CellWidth(), Grid.CellHeight());
  }
}

void OvTabF::StartCellEdit() {
  if (locked_) return;
  if (Grid.Row() < Grid.TopRow()) Grid.TopRow(Grid.Row());
  if (Grid.Col() < Grid.LeftCol()) Grid.LeftCol(Grid.Col());
  if (editing_) return;
  bool ok = true;
  std::string text = Grid.TextMatrix(curGRow_, curGCol_);
  if (QueryEdit) QueryEdit(text, curDRow_, curColId_, ok);
  if (!ok) return;
  if (UseList()) {
    CellList.Width(Grid.CellWidth() + 480);
    PlaceEditor();
    CellList.ZOrder(ui::vbBringToFront);
    CellList.Visible(true);
    CellList.SetFocus();
  } else {
    const int a = Grid.ColAlignment(curGCol_);
    CellEdit.Alignment(a <= 2 ? ui::vbLeftJustify : (a <= 5 ? ui::vbCenter : ui::vbRightJustify));
    CellEdit.Text(Grid.TextMatrix(curGRow_, curGCol_));
    PlaceEditor();
    CellEdit.ZOrder(ui::vbBringToFront);
    CellEdit.Visible(true);
    CellEdit.SetFocus();
    // The whole value is selected, as in the program's other editors: what the operator types replaces it
    // (typing 65 over 12.5 must not give 6512.5 in a calibration value).
    CellEdit.SelStart(0);
    CellEdit.SelLength(int(stx::Len(CellEdit.Text())));
  }
  editing_ = true;
}

void OvTabF::EndCellEdit() {
  if (!editing_) return;
  const bool list = UseList();
  std::string text = list ? CellList.Text() : CellEdit.Text();
  if (text != Grid.TextMatrix(curGRow_, curGCol_)) {
    bool ok = true;
    if (ChangeValue) ChangeValue(text, curDRow_, curColId_, ok);
    if (ok) {
      Grid.TextMatrix(curGRow_, curGCol_, text);
      if (table_) table_->Item(curDRow_, curColId_, text);
      PaintPairCells(curGRow_);
      // A value longer than its column's others would read cut at its end until the view is built again.
      FitColumns();
    }
  }
  if (list) {
    CellList.Visible(false);
  } else {
    CellEdit.Visible(false);
  }
  editing_ = false;
}

void OvTabF::CancelCellEdit() {
  CellList.Visible(false);
  CellEdit.Visible(false);
  editing_ = false;
  Grid.SetFocus();
}

// ---------------------------------------------------------------------------------------------------- the grid

void OvTabF::GridLeaveCell() {
  if (!tracking_) return;
  EndCellEdit();
  Grid.CellBackColor(savedColor_);
}

void OvTabF::GridEnterCell() {
  if (!tracking_) return;
  const int32_t r = Grid.Row(), c = Grid.Col();
  if (r != curGRow_) {
    curGRow_ = r;
    curDRow_ = Grid.RowData(r);
    if (ChangeRow) ChangeRow(curDRow_);
  }
  if (c != curGCol_) {
    curGCol_ = c;
    curColId_ = Grid.ColData(c);
    if (ChangeCol) ChangeCol(curColId_);
  }
  savedColor_ = Grid.CellBackColor();
  Grid.CellBackColor(Grid.BackColorSel());
  if (IsLoaded() && Visible()) Grid.SetFocus();
}

void OvTabF::GridScroll() {
  if (!editing_ || inScroll_) return;
  inScroll_ = true;
  const int top = Grid.TopRow(), left = Grid.LeftCol();
  ui::Control& editor = UseList() ? static_cast<ui::Control&>(CellList) : static_cast<ui::Control&>(CellEdit);
  const bool visible = Grid.RowIsVisible(curGRow_) && Grid.ColIsVisible(curGCol_);
  editor.Visible(visible);
  if (visible) {
    PlaceEditor();
    editor.SetFocus();
    const int dr = Grid.TopRow() - top, dc = Grid.LeftCol() - left;
    if (dr != 0 || dc != 0) {
      const double cw = Grid.CellWidth(), ch = Grid.CellHeight();
      Grid.TopRow(top);
      Grid.LeftCol(left);
      editor.Move(editor.Left() + dc * cw, editor.Top() + dr * ch);
    }
  }
  inScroll_ = false;
}

void OvTabF::QueryClose() {
  if (inClose_) return;
  inClose_ = true;
  unloading_ = true;
  EndCellEdit();
  CellList.Clear();
  const bool shown = table_ != nullptr;
  if (shown) {
    if (Grid.Cols() > 0) {
      CfgSaveM::SaveTabViewPos();
      StoreWidths();
    }
    table_.reset();
  }
  if (FrmUnload) FrmUnload(shown);
  inClose_ = false;
}

// ---------------------------------------------------------------------------------------------------- registration

namespace {

// The window as the configuration module's defaults and views see it.
class TabWindowLink : public DeviceTableWindow {
 public:
  TabWindowLink() : win_(std::make_shared<OvTabF>()) {}
  bool ShowTab(const std::vector<int16_t>& rows, const std::vector<int16_t>& cols) override {
    return win_->ShowTab(DevTable(), rows, cols);
  }
  void Caption(const std::string& text) override { win_->Caption(text); }
  double Left() const override { return win_->Left(); }
  double Top() const override { return win_->Top(); }
  double Width() const override { return win_->Width(); }
  double Height() const override { return win_->Height(); }
  void Move(double l, double t, double w, double h) override { win_->Move(l, t, w, h); }
  void Show() override { win_->Show(); }
  void PlaceClear() override {
    if (!win_->Visible()) stx::ui::PlaceClearOfChildren(*win_);
  }
  bool TabFool() const override { return win_->TabFool(); }
  double FrameWidth() const override { return win_->Width() - win_->ScaleWidth(); }
  double FrameHeight() const override { return win_->Height() - win_->ScaleHeight(); }
  void Locked(bool on) override { win_->Locked(on); }
  void MarkRow(int32_t row, bool on) override { win_->MarkRow(row, on); }
  bool Unloading() const override { return win_->Unloading(); }
  int32_t RowsCount() const override { return win_->RowsCount(); }
  int32_t DRow(int32_t row) const override { return win_->DRow(row); }
  void UpdateRow(int32_t row) override { win_->UpdateRow(row); }
  void Unload() override {
    if (win_->IsLoaded()) win_->Unload();
  }
  OvTabF* Window() const { return win_.get(); }

 private:
  std::shared_ptr<OvTabF> win_;
};

}  // namespace

OvTabF* DevTabWin() {
  auto link = std::dynamic_pointer_cast<TabWindowLink>(CfgSaveM::DevTab());
  return link ? link->Window() : nullptr;
}

void RegisterDeviceTable() {
  SetDeviceTableFactory([] { return std::make_shared<TabPrmC>(); });
  SetDeviceTableWindowFactory([] { return std::make_shared<TabWindowLink>(); });
}
