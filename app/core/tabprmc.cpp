/*
 * Keeps a grid of strings whose inclusive upper bounds, maxCol_ and maxRow_, decide which indexes
 * the accessors accept. CreateTab sizes the grid and discards earlier contents, TabChangeRN then
 * adjusts only the rows, and UpdateRow copies one device's texts in. The bounds and the vectors
 * must change together.
 */
#include "app/core/tabprmc.h"

#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"

void TabPrmC::UpdateRow(OvSensor& obj, int32_t row) {
  if (row < 1 || row > maxRow_) return;
  for (int32_t col = 0; col <= maxCol_; ++col) cells_[col][row] = obj.Text(static_cast<int16_t>(col));
}

void TabPrmC::UpdateRow(int32_t row) {
  auto& rows = DevRows();
  // The device list and the table can differ in length and a slot may be null; the overload called
  // next checks maxRow_.
  if (row < 1 || row >= static_cast<int32_t>(rows.size()) || !rows[row]) return;
  UpdateRow(*rows[row], row);
}

int32_t TabPrmC::ColWidth(int32_t Col) const { return InCols(Col) ? widths_[Col] : -1; }

void TabPrmC::ColWidth(int32_t Col, int32_t value) {
  if (InCols(Col)) widths_[Col] = value;
}

bool TabPrmC::ProtectedCol(int32_t Col) const { return InCols(Col) && protCol_[Col]; }

void TabPrmC::ProtectedCol(int32_t Col, bool value) {
  if (InCols(Col)) protCol_[Col] = value;
}

bool TabPrmC::ProtectedRow(int32_t row) const { return InRows(row) && protRow_[row]; }

void TabPrmC::ProtectedRow(int32_t row, bool value) {
  if (InRows(row)) protRow_[row] = value;
}

std::string TabPrmC::Item(int32_t row, int32_t Col) const {
  return InRows(row) && InCols(Col) ? cells_[Col][row] : std::string();
}

void TabPrmC::Item(int32_t row, int32_t Col, const std::string& text) {
  if (InRows(row) && InCols(Col)) cells_[Col][row] = text;
}

bool TabPrmC::CreateTab(int32_t NCol, int32_t NRow) {
  if (NCol < 0 || NRow < 0) return false;
  maxCol_ = NCol;
  maxRow_ = NRow;
  // Bounds are inclusive, hence the + 1: CreateTab(3, 5) makes 4 columns of 6 cells.
  cells_.assign(static_cast<size_t>(NCol) + 1, std::vector<std::string>(static_cast<size_t>(NRow) + 1));
  widths_.assign(static_cast<size_t>(NCol) + 1, 0);
  protCol_.assign(static_cast<size_t>(NCol) + 1, false);
  protRow_.assign(static_cast<size_t>(NRow) + 1, false);
  return true;
}

bool TabPrmC::TabChangeRN(int32_t NRow) {
  if (NRow < 0 || maxRow_ < 0 || maxCol_ < 0) return false;
  if (NRow == maxRow_) return true;
  // Shrinking drops the rows beyond NRow; growing adds empty, unprotected rows.
  for (auto& col : cells_) col.resize(static_cast<size_t>(NRow) + 1);
  // Without this, growing from 5 to 8 would let InRows accept row 6 while protRow_ ends at 5.
  protRow_.resize(static_cast<size_t>(NRow) + 1, false);
  maxRow_ = NRow;
  return true;
}

// Also nullptr when the registered table is not a TabPrmC.
std::shared_ptr<TabPrmC> DevTable() { return std::dynamic_pointer_cast<TabPrmC>(DevTablePtr()); }
