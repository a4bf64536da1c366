#pragma once
// The device rows as the configuration module handles them: their number, their saved texts, and the way a row's
// settings-file line reaches the row (OvSensor.SaveStr by default).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OvSensor;

// The table indexes its rows with 16-bit numbers (the row lists of the views include the caption row 0), so the
// number of device rows never goes above this.
inline constexpr int32_t kMaxDevRowCount = 32767;

// Per device row 1..DevRowCount (element 0 unused): the row's settings-file text as last created, loaded or saved.
std::vector<std::string>& DevRowSaveStr();

// How a settings-file row line is taken from and given to device row `row` (1-based). Bound to OvSensor.SaveStr
// of DevRows by default; a test or another store may bind its own pair (an empty pair restores the default). While
// a row's line is given, DevRowSaveStr still holds the row's text from before it.
struct DevRowIo {
  std::function<std::string(int32_t row)> Get;
  std::function<void(int32_t row, std::string_view text)> Set;
  // How SetRowsCount makes its new row `row` and that row's text (SplMainM::NewRow and its SaveStr by default).
  std::function<std::shared_ptr<OvSensor>(int32_t row, std::string& text)> Make;
};
void SetDevRowIo(DevRowIo io);
std::string GetDevRowText(int32_t row);
void SetDevRowText(int32_t row, std::string_view text);

namespace SplMainM {
// Makes DevRows hold rows 1..n: nothing when n < 1, n above kMaxDevRowCount or n = DevRowCount; rows above n are
// released; a new row i gets DevIndex i, its index text, the entry name, entry number and channel
// (MinNumCh - 1) + i and the network address i. Then the table follows and view 0 lists rows 0..n.
void SetRowsCount(int32_t n);
// The new row i of SetRowsCount.
std::shared_ptr<OvSensor> NewRow(int32_t i);
}  // namespace SplMainM
