#pragma once
// Holds of a line's time-outs for a simulated end of it, for tests whose point is not the simulated end's timing:
// the program's time-outs measure how long a device takes to answer, and a loaded machine may leave the simulated
// device's thread, or the system's moving of the bytes between the terminal's ends, without the processor for longer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/serial/serial.h"
#include "sim/peer.h"

namespace simtest {

// Whether bytes are on their way through a terminal between two ends that count what they pass: the near end has
// written more than the far end has read, or the far end has sent more than the near end has taken (the system moves
// the bytes a while after the write, later still on a loaded machine). The counts are compared from the first call
// on; bytes that never arrive (an end closed under them) count as on their way for no longer than a bound.
class UnderWay {
 public:
  struct Counts {
    int64_t written = 0, taken = 0;  // by the near end
    int64_t read = 0, sent = 0;      // by the far end
  };
  explicit UnderWay(std::function<Counts()> counts) : state_(std::make_shared<State>(std::move(counts))) {}
  // The near end is the program's port on path, whose traffic is tapped; the far end counts what it read and sent.
  UnderWay(std::string path, std::function<uint64_t()> read, std::function<uint64_t()> sent)
      : UnderWay([path = std::move(path), read = std::move(read), sent = std::move(sent)] {
          const stx::serial::Traffic t = stx::serial::TrafficOf(path);
          return Counts{static_cast<int64_t>(t.written), static_cast<int64_t>(t.taken), static_cast<int64_t>(read()),
                        static_cast<int64_t>(sent())};
        }) {}

  // Copies share one count (a hold is copied for each read that looks at it).
  bool operator()() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const Counts c = s.counts();
    if (c.written - s.base.written <= c.read - s.base.read && c.sent - s.base.sent <= c.taken - s.base.taken) {
      s.since = {};
      return false;
    }
    const auto now = Clock::now();
    if (s.since == Clock::time_point{}) {
      s.since = now;
    } else if (now - s.since >= std::chrono::seconds(2)) {
      s.base = c;
      s.since = {};
      return false;
    }
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct State {
    explicit State(std::function<Counts()> c) : counts(std::move(c)), base(counts()) {}
    std::function<Counts()> counts;
    Counts base;
    Clock::time_point since{};
    std::mutex mutex;
  };
  std::shared_ptr<State> state_;
};

// A line straight to a simulated peer (no counter unit between them): its read time-outs do not run while the peer
// has not yet read and answered what it was sent, or while bytes are on their way between the two either way. A
// silent peer reads and stays silent, so its time-outs run out as they should. Declared after the peer, it takes the
// hold back before the peer goes.
class HeldPeer {
 public:
  explicit HeldPeer(const stx::sim::Peer& peer) : path_(peer.SlavePath()) {
    stx::serial::TapTraffic(path_, true);
    stx::serial::SetReadHold(
        path_, [&peer, underWay = UnderWay(
                           path_, [&peer] { return peer.ReadTotal(); },
                           [&peer] { return peer.SentTotal(); })]() mutable { return peer.Pending() || underWay(); });
  }
  ~HeldPeer() {
    stx::serial::SetReadHold(path_, {});
    stx::serial::TapTraffic(path_, false);
  }
  HeldPeer(const HeldPeer&) = delete;
  HeldPeer& operator=(const HeldPeer&) = delete;

 private:
  std::string path_;
};

}  // namespace simtest
