/*
 * Keeps the device rows, numbered from 1, and a parallel list of their saved texts. SetRowsCount
 * resizes both, then brings the device table and the first view into line. Each hook given to
 * SetDevRowIo replaces the built-in reading, writing or making of a row on its own. Columns must
 * be numbered before rows are made, since NewRow writes through ColIndex.
 */
#include "config/devrows.h"

#include "config/cfgsavem.h"
#include "config/registration.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "rig/impcntc.h"

namespace {

DevRowIo& Io() {
  static DevRowIo io;
  return io;
}

}  // namespace

std::vector<std::string>& DevRowSaveStr() {
  static std::vector<std::string> texts(1);
  return texts;
}

void SetDevRowIo(DevRowIo io) { Io() = std::move(io); }

std::string GetDevRowText(int32_t row) {
  if (Io().Get) return Io().Get(row);
  auto& rows = DevRows();
  if (row < 1 || row >= static_cast<int32_t>(rows.size()) || !rows[row]) return {};
  return rows[row]->SaveStr();
}

void SetDevRowText(int32_t row, std::string_view text) {
  if (Io().Set) {
    Io().Set(row, text);
    return;
  }
  auto& rows = DevRows();
  if (row < 1 || row >= static_cast<int32_t>(rows.size()) || !rows[row]) return;
  rows[row]->SaveStr(text);
}

namespace SplMainM {

std::shared_ptr<OvSensor> NewRow(int32_t i) {
  auto row = std::make_shared<OvSensor>();
  row->DevIndex(i);
  row->Text(Columns().ColIndex, std::to_string(i));
  // Row 1 gets the counter's lowest channel: with MinNumCh 5, row 3 gets 4 + 3 = 7.
  const int32_t v = (CfgSaveM::Counter()->MinNumCh() - 1) + i;
  row->EntryName(std::to_string(v));
  row->EntryNum(v);
  row->ConChannel(v);
  row->NetAddr(i);
  row->GrpDflt(0);
  return row;
}

void SetRowsCount(int32_t n) {
  const int32_t count = DevRowCount();
  // A count out of range or unchanged leaves rows, table and view as they are.
  if (n < 1 || n > kMaxDevRowCount || n == count) return;
  auto& rows = DevRows();
  auto& saved = DevRowSaveStr();
  for (int32_t i = n + 1; i <= count; ++i) rows[i].reset();
  rows.resize(static_cast<std::size_t>(n) + 1);
  saved.resize(static_cast<std::size_t>(n) + 1);
  const auto& make = Io().Make;
  for (int32_t i = count + 1; i <= n; ++i) {
    if (make) {
      rows[i] = make(i, saved[i]);
      continue;
    }
    rows[i] = NewRow(i);
    saved[i] = rows[i]->SaveStr();
  }
  if (auto& table = DevTablePtr()) {
    table->TabChangeRN(n);
    for (int32_t row = 1; row <= n; ++row) table->UpdateRow(row);
  }
  // Row 0, the caption row, is listed too, so n = 36 gives 37 entries.
  auto& view0 = TabViews()[0].Rows;
  view0.clear();
  for (int32_t i = 0; i <= n; ++i) view0.push_back(static_cast<int16_t>(i));
}

}  // namespace SplMainM
