#pragma once
// A plain serial port on a simulated peer's side of its pseudo-terminal, for raw requests: a request goes out after
// a purge and the answer is what arrives until the line stays quiet for 30 ms (or the time-out ends).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/serial.h"
#include "sim/peer.h"
#include "tests/sim/held_peer.h"

namespace simtest {

class RawLine {
 public:
  using Bytes = std::vector<uint8_t>;

  // totalMs: how long an answer may take to begin.
  bool Open(const std::string& path, uint32_t totalMs = 300) {
    if (port_.OpenPath(path) != stx::serial::OpenResult::Ok) return false;
    stx::serial::Timeouts t;
    t.ReadIntervalTimeout = 30;
    t.ReadTotalTimeoutConstant = totalMs;
    return port_.SetTimeouts(t);
  }
  // The line to a simulated peer, held while the peer answers (a starved peer's answer is not taken for silence).
  bool Open(const stx::sim::Peer& peer, uint32_t totalMs = 300) {
    held_ = std::make_unique<HeldPeer>(peer);
    return Open(peer.SlavePath(), totalMs);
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
  std::unique_ptr<HeldPeer> held_;
  stx::serial::Port port_;
};

}  // namespace simtest
