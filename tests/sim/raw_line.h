#pragma once
// A plain serial port on a simulated peer's side of its pseudo-terminal, for raw requests: a request goes out after
// a purge and the answer is what arrives until the line stays quiet for 30 ms (or the time-out ends).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/serial.h"

namespace simtest {

class RawLine {
 public:
  using Bytes = std::vector<uint8_t>;

  // totalMs: how long an answer may take to begin; generous, as the peer runs on a loaded machine too.
  bool Open(const std::string& path, uint32_t totalMs = 300) {
    if (port_.OpenPath(path) != stx::serial::OpenResult::Ok) return false;
    stx::serial::Timeouts t;
    t.ReadIntervalTimeout = 30;
    t.ReadTotalTimeoutConstant = totalMs;
    return port_.SetTimeouts(t);
  }
  Bytes Ask(const Bytes& req, size_t most = 300) {
    size_t n = 0;
    port_.Purge();
    EXPECT_TRUE(port_.Write(req.data(), req.size(), n));
    Bytes ans(most);
    EXPECT_TRUE(port_.Read(ans.data(), ans.size(), n));
    ans.resize(n);
    return ans;
  }
  stx::serial::Port& Port() { return port_; }

 private:
  stx::serial::Port port_;
};

}  // namespace simtest
