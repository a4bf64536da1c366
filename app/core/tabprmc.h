#pragma once
// TabPrmC: the text of the device table. One text cell per column identifier and device row (row 0 holds the
// column captions), a stored width per column and a protection flag per row and per column. The device table
// window shows a view of it and writes edited cells back; the configuration module creates and fills the one
// instance (DevTable) through the DeviceTable interface.
//
// No member fails on an index outside the matrix: Item gives "", ColWidth -1, the flags False, and every let is
// ignored.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/registration.h"

class OvSensor;

class TabPrmC : public DeviceTable {
 public:
  TabPrmC() = default;

  // Cells (row, col) = obj.Text(col) for every column, when 1 <= row <= MaxNumRow; row 0 is never overwritten.
  void UpdateRow(OvSensor& obj, int32_t row);
  // DeviceTable: the same from DevRows(row).
  void UpdateRow(int32_t row) override;

  int32_t ColWidth(int32_t Col) const override;
  void ColWidth(int32_t Col, int32_t value) override;
  bool ProtectedCol(int32_t Col) const;
  void ProtectedCol(int32_t Col, bool value);
  bool ProtectedRow(int32_t row) const;
  void ProtectedRow(int32_t row, bool value);
  std::string Item(int32_t row, int32_t Col) const override;
  void Item(int32_t row, int32_t Col, const std::string& text) override;
  // -1 before the first CreateTab.
  int16_t MaxNumCol() const { return static_cast<int16_t>(maxCol_); }
  int16_t MaxNumRow() const { return static_cast<int16_t>(maxRow_); }

  // An empty matrix of columns 0..NCol by rows 0..NRow, widths 0, flags cleared; False (nothing changes) for a
  // negative size.
  bool CreateTab(int32_t NCol, int32_t NRow) override;
  // Rows 0..NRow, keeping the texts and flags of the rows that remain; new rows are empty and unprotected.
  bool TabChangeRN(int32_t NRow) override;

 private:
  bool InCols(int32_t c) const { return c >= 0 && c <= maxCol_; }
  bool InRows(int32_t r) const { return r >= 0 && r <= maxRow_; }
  int32_t maxCol_ = -1, maxRow_ = -1;
  std::vector<std::vector<std::string>> cells_;  // [col][row], the matrix's own order
  std::vector<int32_t> widths_;
  std::vector<bool> protCol_, protRow_;
};

// The device table (DevTable) as the application core sees it; nullptr before the defaults made it.
std::shared_ptr<TabPrmC> DevTable();
