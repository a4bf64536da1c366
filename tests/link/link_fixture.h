#pragma once
// A device line on a pseudo-terminal under a COM number, with a simulated peer on the other side.
#include <gtest/gtest.h>

#include <chrono>

#include "base/splmainm.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"

namespace linktest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The line under test: the port table knows the pair (the peer registered it), the list of present ports is
// rebuilt as at start, and the line is opened with the given time-outs.
class LineTest : public stx::uitest::RealTimeUiTest {
 protected:
  // The ports told as held live for the process: an operation begun and ended here forgets them, so that a port one
  // test told is not taken as told in the next one run in the same process.
  LineTest() { RS232QRN::InUseToldOnce forget; }
  static constexpr int kCom = 230;
  void OpenLine(int totalMs = 300, int intervalMs = 20) {
    RefreshComPortNames();
    line.NumPort(kCom);
    ASSERT_TRUE(line.DevStart(totalMs, intervalMs)) << line.ErrMsg();
  }
  RS232QRN line;
};

}  // namespace linktest
