#pragma once
// OvTabF: the device-table window. A child window of the main window holding one grid that shows a view of the
// text matrix DevTable (TabPrmC): a list of matrix rows (the device rows, after the caption row) and a list of
// column identifiers. Cells are edited in place with a borderless text box or a list laid over the cell. The window
// knows nothing of devices: it asks its owner through events before an edit (QueryEdit), after it (ChangeValue) and
// whenever the current row or column changes.
//
// Grid row k (1 <= k < RowsCount) shows device row DRow(k) (the grid's RowData), which is also the matrix row; the
// way back is OvSensor.TabRow. Grid column b shows column identifier ColData(b).
//
// A column is at least as wide as its caption or its stored width, and wider where its texts need it: a
// coefficient cut to fit a caption's width would read as another number.
//
// The window wraps its table after every update that may change its size (a view shown, a row or the table
// rewritten, a cell edited), within the room its frame's client area (or the screen) gives it, so that no scroll
// bar hides the last row or column a write has just widened. A size the operator gives by dragging the frame holds
// until another view is shown: the grid then scrolls inside it where the table needs more room. Any other resize
// shrinks a window larger than its table back to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/basic/variant.h"
#include "platform/ui/ui.h"

class TabPrmC;

class OvTabF : public stx::ui::Form {
 public:
  OvTabF();
  ~OvTabF() override;

  stx::ui::Grid Grid{this, "Grid"};
  stx::ui::TextBox CellEdit{this, "CellEdit"};
  stx::ui::ListBox CellList{this, "CellList"};

  // ---- the members, in interface order
  bool TabFool() const { return tabFool_; }
  bool Unloading() const { return unloading_; }
  bool Locked() const { return locked_; }
  // Ends an open edit as Enter would, then stores the value.
  void Locked(bool NewValue);
  // Colours the fixed cell of grid row `row` with the mark colour (or the fixed colour again); no event.
  void MarkRow(int32_t row, bool NewValue);
  // Grid rows including the caption row; 0 after a failed ShowTab.
  int32_t RowsCount() const { return rowCount_; }
  // The device row of grid row `row` when 1 <= row < RowsCount, else -1.
  int32_t DRow(int32_t row) const;
  // Rewrites grid row grow (<= 0: the current one), its fixed cell included, from the shown table.
  void UpdateRow(int32_t grow);
  // The list editor's selected entry (-1 none); a let outside -1..entries-1 is ignored.
  int16_t IndexVal() const;
  void IndexVal(int16_t NewValue);
  // Text colour of the grid's current cell.
  void SetForeColor(stx::ui::Color NewValue);
  // Empties the list editor; an array value fills it (each element trimmed) with no entry selected.
  void SetListVal(const stx::Variant& lst);
  // Shows a view; False on bad input, and the window is then unloaded.
  bool ShowTab(const std::shared_ptr<TabPrmC>& ptab, const std::vector<int16_t>& LstRow,
               const std::vector<int16_t>& LstCol);
  // Rewrites every data cell from the shown table (not the caption row nor the fixed column).
  void UpdateTab();
  // Fits the grid and the window to the table: the window wraps it within the room it may take, or keeps the size
  // the operator gave it, the grid scrolling where the table needs more.
  void ChangeSize();
  // Whether the operator sized the window since the view was shown.
  bool OperatorSized() const { return operatorSized_; }

  // ---- events
  stx::ui::Event<bool> FrmUnload;                                 // a view was shown at the close
  stx::ui::Event<int32_t> ChangeRow;                              // device row of the new current grid row
  stx::ui::Event<int32_t> ChangeCol;                              // column identifier of the new current column
  stx::ui::Event<int&, int&> InKey;                               // KeyCode, Shift (F1..F12)
  stx::ui::Event<std::string&, int32_t, int32_t, bool&> ChangeValue;  // text, row, col, ok
  stx::ui::Event<std::string&, int32_t, int32_t, bool&> QueryEdit;    // text, row, col, ok

  // What the window took over last (for the owner and the tests).
  int32_t CurGridRow() const { return curGRow_; }
  int32_t CurGridCol() const { return curGCol_; }
  int32_t CurDevRow() const { return curDRow_; }
  int32_t CurColId() const { return curColId_; }
  bool Editing() const { return editing_; }
  bool TableShown() const { return table_ != nullptr; }

  static constexpr stx::ui::Color kMarkColor = 0x404000;
  // Back colour of the K and P cells of a row whose pair is not the one its meter holds (typed, pasted or offered
  // and not yet written and read back): a run records the meter's pair, not the one shown.
  static constexpr stx::ui::Color kNotMetersColor = 0xC0C0FF;

 protected:
  void Design() override;

 private:
  // A right click on the modification cell of a row with a catalogue variant opens its order options.
  void GridRightClick();
  void GridFixedCellClick();
  void StartCellEdit();
  void EndCellEdit();
  void CancelCellEdit();
  void PlaceEditor();
  void GridLeaveCell();
  void GridEnterCell();
  void GridScroll();
  void QueryClose();
  void StoreWidths();
  // Widens the columns whose texts have grown past them, then fits the window (ChangeSize); the stored widths are
  // the floor, never narrowed here.
  void FitColumns();
  bool UseList() const;
  // How a layout treats the window's size: Wrap sizes it to the table within Room, Shrink only takes it down to the
  // table, Hold keeps it.
  enum class Fit { Wrap, Shrink, Hold };
  void Layout(Fit fit);
  // Where the window may lie: its frame's client area for an MDI child, else the screen (twips).
  stx::ui::Rect Room() const;
  // Gives the K and P cells of grid row `grow` the colour that tells whether the row's pair is its meter's.
  void PaintPairCells(int32_t grow);

  std::shared_ptr<TabPrmC> table_;
  int32_t rowCount_ = 0, colCount_ = 0;
  int32_t curGRow_ = 0, curGCol_ = 0, curDRow_ = -1, curColId_ = -1;
  bool editing_ = false;
  bool tracking_ = true;
  bool locked_ = false;
  bool unloading_ = false;
  bool tabFool_ = false;
  stx::ui::Color savedColor_ = 0;
  double totalWidth_ = 0, totalHeight_ = 0;
  bool inScroll_ = false, inChangeSize_ = false, inClose_ = false;
  bool operatorSized_ = false;
};

// The device-table window (DevTabWin) made by the defaults, nullptr before.
OvTabF* DevTabWin();
// Registers the table and the window with the configuration module's defaults (the program's start; tests).
void RegisterDeviceTable();
