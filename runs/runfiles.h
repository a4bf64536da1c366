#pragma once
// What the run manager's monitor and pulse test write and compute per row and cycle, apart from the window: the
// running statistics of a row's flow over the monitor's cycles, the flow velocity in the pipe, the records of the
// monitor file and the blocks of the test file, and the log file itself (opened for appending when needed, code
// page 1251 with CR LF on disk).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/basic/datetime.h"
#include "platform/files/files.h"

class OvSensor;

namespace RunFiles {

// A number in the general number format: up to 15 significant digits, "." as the separator, no grouping.
std::string Num(double v);

// The statistics of a row after cycle n (1, 2, ...) with flow f: Spend, SpendMin, SpendMax, SpendS2, SpendSgm and
// SpendVar of s change; SpendAve (the mean before this cycle) is read, not changed. The new mean comes back.
double MonStatStep(OvSensor& s, double f, int32_t n);

// The velocity in m/s of a flow q (in the flow unit) through a pipe of d mm; 0 for d of 0 or less.
double FlowVelocity(double q, double d, double flowVolDiv, double flowTimeMul);

// One record of the monitor file for the row s, stamped with when: date, time, name, serial number, channel, flow,
// the mean after this cycle, variation, maximum, minimum, sum of squares, error, diameter.
std::string MonitorRecord(stx::Date when, const OvSensor& s, double mean);

// The test file's header lines "имп/л", "Коэф. К", "Коэф. Р" and "N", grown by one device each.
struct TestHeads {
  std::string impulse = "имп/л", k = "Коэф. К", p = "Коэф. Р", serial = "N";
  void Add(const OvSensor& s);
  // The whole block written before the data: an empty line, the date and time, three lines, an empty line, "N".
  std::vector<std::string> Block(stx::Date when) const;
};

// A log file of the run manager. A file that cannot be opened or written is reported once, with its path, until it
// is closed; the caller's cycle goes on without it.
class LogFile {
 public:
  explicit LogFile(std::function<std::string()> path) : path_(std::move(path)) {}
  bool IsOpen() const { return file_.IsOpen(); }
  // Opens the file for appending when it is not open; false when it cannot be.
  bool Open();
  // Writes the lines (each ended by CR LF); false, the file closed, on a write error.
  bool Write(const std::vector<std::string>& lines);
  void Close();

 private:
  void Report(const std::string& text);
  std::function<std::string()> path_;
  stx::files::SharedFile file_;
  bool reported_ = false;
};

}  // namespace RunFiles
