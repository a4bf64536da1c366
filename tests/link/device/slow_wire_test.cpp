// The rig's holds of the device line's time-outs when the system is slow to move the bytes between the simulated
// unit's switch and the meter behind it, as on a loaded machine: the request the unit has passed on, which the meter
// does not yet see, and the answer the meter has sent, which the unit does not yet see, are waited for. A line that
// gave up there would ask the meter again, and the meter would carry out a command twice, or an identification would
// find nothing ("нет никакой реакции на запросы").
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "link/rs232qrn.h"
#include "rig_fixture.h"

namespace devtest {
namespace {

using Clock = std::chrono::steady_clock;

// A wire between the unit's switch and a meter that carries each chunk, either way, only delayMs after it was written.
class SlowWire {
 public:
  SlowWire(const stx::sim::Peer& meter, int delayMs) : delay_(delayMs) {
    meter_ = ::open(meter.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    if (meter_ >= 0 && ::tcgetattr(meter_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(meter_, TCSANOW, &t);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~SlowWire() {
    running_ = false;
    thread_.join();
    if (meter_ >= 0) ::close(meter_);
  }
  SlowWire(const SlowWire&) = delete;
  SlowWire& operator=(const SlowWire&) = delete;

  // Where the unit's switch attaches.
  const std::string& Path() const { return unitEnd_.SlavePath(); }

 private:
  struct Chunk {
    Clock::time_point due;
    int to;
    Bytes bytes;
  };
  void Run() {
    std::deque<Chunk> onTheWay;
    while (running_) {
      pollfd pf[2] = {{unitEnd_.MasterFd(), POLLIN, 0}, {meter_, POLLIN, 0}};
      ::poll(pf, 2, 2);
      for (int k = 0; k < 2; ++k) {
        if (!(pf[k].revents & POLLIN)) continue;
        uint8_t buf[512];
        const ssize_t n = ::read(pf[k].fd, buf, sizeof buf);
        if (n > 0)
          onTheWay.push_back({Clock::now() + std::chrono::milliseconds(delay_), k == 0 ? meter_ : unitEnd_.MasterFd(),
                              Bytes(buf, buf + n)});
      }
      while (!onTheWay.empty() && Clock::now() >= onTheWay.front().due) {
        const Chunk& c = onTheWay.front();
        [[maybe_unused]] const ssize_t w = ::write(c.to, c.bytes.data(), c.bytes.size());
        onTheWay.pop_front();
      }
    }
  }

  int delay_;
  stx::sim::PtyPair unitEnd_;
  int meter_ = -1;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// On real time: the wire's delays are the system's, which no clock of the test's moves.
class SlowWireTest : public RigTest {
 protected:
  bool OnTestClock() const override { return false; }
};

// Longer than the line's time-outs (100 ms for the BitBus identification, 300 ms for a ModBus exchange), shorter
// than the bound after which bytes that never arrive stop holding them.
constexpr int kWireMs = 700;

TEST_F(SlowWireTest, AMeterBehindASlowWireIsIdentifiedAtItsFirstRequest) {
  BitBusMeter meter;
  meter.SetModel("FB-400", std::string("Прибор FB"));
  SlowWire wire(meter, kWireMs);
  held.Behind(kOwnChannel, &meter);
  ASSERT_TRUE(sim.AttachDevice(kOwnChannel, wire.Path()));
  auto drv = PutDriver(1, 100, 20);
  IdentTries() = 1;
  EXPECT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), 1);
  EXPECT_EQ(snr->DevName(), "Прибор FB");
  EXPECT_EQ(meter.RequestCount(), 2u) << "the identification and command 79, each once";
}

TEST_F(SlowWireTest, ACommandBehindASlowWireReachesTheMeterOnce) {
  ModbusMeter meter(0, kAddr);
  SlowWire wire(meter, kWireMs);
  held.Behind(kOwnChannel, &meter);
  ASSERT_TRUE(sim.AttachDevice(kOwnChannel, wire.Path()));
  snr->RSmode(11);
  snr->TotalTM(300);
  snr->InterTM(20);
  // Register 13 set to 16, as a meter is told to take its references.
  Bytes q{kAddr, 6, 0, 13, 0, 16};
  stx::sim::AppendCrc(q);
  int16_t r = 0;
  ASSERT_EQ(DevConM::WithDevice(*snr,
                                [&] {
                                  std::vector<uint8_t> ans;
                                  r = DevLine().AskModBus(q, ans, 3, true, 9);
                                }),
            DevConM::BracketResult::Done);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(meter.Requests(), std::vector<Bytes>{q}) << "asked once";
}

}  // namespace
}  // namespace devtest
