// The serial port on pseudo-terminals: port table, exclusive open, control block, time-outs, purge, queues.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/serial/serial.h"
#include "platform/timing/test_clock.h"
#include "platform/timing/timing.h"
#include "sim/peer.h"
#include "sim/pty_pair.h"

namespace {

using namespace stx::serial;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The tests' guard (tests/no_machine_ports.cpp) replaced for a while: by none, where the machine's naming of the
// ports is looked at (never opened), or by one that records.
class GuardReplaced {
 public:
  explicit GuardReplaced(std::function<void(int)> guard = {}) : saved_(SetUnmappedPortGuard(std::move(guard))) {}
  ~GuardReplaced() { SetUnmappedPortGuard(std::move(saved_)); }
  GuardReplaced(const GuardReplaced&) = delete;
  GuardReplaced& operator=(const GuardReplaced&) = delete;

 private:
  std::function<void(int)> saved_;
};

TEST(PortTable, DefaultsSettingsAndEnvironment) {
  GuardReplaced machineNames;
  EXPECT_EQ(PortPath(1), "/dev/ttyS0");
  EXPECT_EQ(PortPath(17), "/dev/ttyS16");
  EXPECT_EQ(PortPath(0), "");
  EXPECT_EQ(PortPath(257), "");
  SetPortPath(200, "/dev/ttyUSB3");
  EXPECT_EQ(PortPath(200), "/dev/ttyUSB3");
  ::setenv("STX_COM200", "/dev/pts/99", 1);
  EXPECT_EQ(PortPath(200), "/dev/pts/99");
  ::unsetenv("STX_COM200");
  SetPortPath(200, "");
  EXPECT_EQ(PortPath(200), "/dev/ttyS199");
}

TEST(PortTable, PresentPortsFollowTheTable) {
  SetPortPath(201, "/dev/nonexistent-serial-port");
  EXPECT_FALSE(PortPresent(201));
  {
    stx::sim::PtyPair pty(201);
    ASSERT_TRUE(pty.Ok());
    EXPECT_TRUE(PortPresent(201));
    const auto names = ComPortNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "201"), names.end());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); }));
  }
  GuardReplaced machineNames;
  EXPECT_EQ(PortPath(201), "/dev/ttyS200");  // the pair unregisters itself
}

// Under the tests' guard a COM number nothing maps is no port of the machine: it passes for present whatever the
// machine has, so that a test using it gets as far as opening it, and the open tells the guard and fails. A mapped
// number, a missing one, or one out of range is none of the guard's business.
TEST(PortTable, AnUnmappedPortIsNeverTheMachines) {
  std::vector<int> told;
  GuardReplaced recording([&told](int com) { told.push_back(com); });
  EXPECT_EQ(PortPath(1), "");
  EXPECT_TRUE(PortPresent(1));
  const auto names = ComPortNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "1"), names.end());
  Port port;
  EXPECT_EQ(port.Open(1), OpenResult::NotFound);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Open(0), OpenResult::NotFound);
  {
    stx::sim::PtyPair pty(204);
    ASSERT_TRUE(pty.Ok());
    EXPECT_EQ(port.Open(204), OpenResult::Ok);
  }
  {
    stx::sim::MissingPort missing(205);
    EXPECT_FALSE(PortPresent(205));
    EXPECT_EQ(port.Open(205), OpenResult::NotFound);
  }
  EXPECT_EQ(told, std::vector<int>{1});
}

// A list handed over stands in for the look at the system until it is taken away: a port that appears meanwhile
// is seen only then.
TEST(PortTable, AHandedOverListStandsInForTheLook) {
  SetPortPath(7, "/dev/nonexistent-serial-port");
  stx::serial::SetPortListSource([] { return std::vector<std::string>{"7"}; });
  {
    stx::sim::PtyPair pty(203);
    ASSERT_TRUE(pty.Ok());
    EXPECT_EQ(ComPortNames(), std::vector<std::string>{"7"});
    stx::serial::SetPortListSource({});
    const auto names = ComPortNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "203"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "7"), names.end()) << "no device of COM7 is there";
  }
  SetPortPath(7, "");
}

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(port.Open(202), OpenResult::Ok);
    // As the lines do: the block is applied right after the open (an empty queue must then read as silence,
    // not as a hang-up).
    Dcb d;
    d.BaudRate = 19200;
    ASSERT_TRUE(port.SetState(d));
  }
  stx::sim::PtyPair pty{202};
  Port port;
};

TEST_F(PtyPort, OpenIsExclusiveUntilClosed) {
  EXPECT_TRUE(port.IsPseudoTerminal());
  Port second;
  EXPECT_EQ(second.Open(202), OpenResult::InUse);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(second.Open(202), OpenResult::Ok);
}

TEST(PortOpen, MissingDeviceIsNotFound) {
  SetPortPath(203, "/dev/nonexistent-serial-port");
  Port port;
  EXPECT_EQ(port.Open(203), OpenResult::NotFound);
  EXPECT_EQ(port.Open(0), OpenResult::NotFound);
  SetPortPath(203, "");
}

TEST_F(PtyPort, ControlBlockIsKeptEvenWhereTheTerminalIgnoresIt) {
  struct Case {
    uint32_t baud;
    uint8_t size, parity, stop;
    uint32_t flags;
  };
  const Case cases[] = {
      {19200, 8, NOPARITY, ONESTOPBIT, DcbBinary},
      {14400, 7, EVENPARITY, TWOSTOPBITS, DcbBinary | DcbParityCheck},
      {28800, 8, MARKPARITY, ONESTOPBIT, DcbBinary | DcbParityCheck | (RTS_CONTROL_TOGGLE << 12)},
      {56000, 5, SPACEPARITY, ONE5STOPBITS, DcbBinary},
      {128000, 6, ODDPARITY, TWOSTOPBITS, DcbBinary},
      {256000, 8, NOPARITY, ONESTOPBIT, DcbBinary | (RTS_CONTROL_TOGGLE << 12)},
  };
  for (const auto& c : cases) {
    Dcb d;
    d.BaudRate = c.baud;
    d.ByteSize = c.size;
    d.Parity = c.parity;
    d.StopBits = c.stop;
    d.Flags = c.flags;
    EXPECT_TRUE(port.SetState(d)) << c.baud;
    Dcb back;
    ASSERT_TRUE(port.GetState(back));
    EXPECT_EQ(back, d) << c.baud;
  }
  // A standard rate reaches the terminal itself.
  Dcb d;
  d.BaudRate = 9600;
  ASSERT_TRUE(port.SetState(d));
  termios t{};
  ASSERT_EQ(::tcgetattr(port.Fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
  // Nonsense is refused.
  d.ByteSize = 9;
  EXPECT_FALSE(port.SetState(d));
}

TEST_F(PtyPort, WriteReachesThePeerAndRtsCallsAreHarmless) {
  Dcb d;
  d.Flags = DcbBinary | (RTS_CONTROL_TOGGLE << 12);
  ASSERT_TRUE(port.SetState(d));
  const Bytes out{1, 3, 0, 0x5F, 0, 8, 0x74, 0x1E};
  size_t written = 0;
  ASSERT_TRUE(port.Write(out.data(), out.size(), written));
  EXPECT_EQ(written, out.size());
  EXPECT_EQ(pty.Read(1000), out);
  EXPECT_TRUE(port.ClearRts());
  EXPECT_TRUE(port.SetDtr());
}

TEST_F(PtyPort, TotalTimeoutIsConstantPlusMultiplierPerByte) {
  Timeouts t;
  t.ReadIntervalTimeout = 20;
  t.ReadTotalTimeoutConstant = 60;
  t.ReadTotalTimeoutMultiplier = 4;
  ASSERT_TRUE(port.SetTimeouts(t));
  uint8_t buf[10];
  size_t got = 99;
  const auto t0 = Clock::now();
  ASSERT_TRUE(port.Read(buf, sizeof buf, got));
  const auto ms = MsSince(t0);
  EXPECT_EQ(got, 0u);
  EXPECT_GE(ms, 100);  // 60 + 10 x 4
  EXPECT_LT(ms, 10000);
}

TEST_F(PtyPort, IntervalEndsAReadOnlyAfterTheFirstByte) {
  Timeouts t;
  t.ReadIntervalTimeout = 30;
  t.ReadTotalTimeoutConstant = 20000;
  ASSERT_TRUE(port.SetTimeouts(t));
  // The clock starts before the peer can write: the read cannot have begun later than it.
  const auto t0 = Clock::now();
  std::atomic<bool> readEnded{false};
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // longer than the gap: not yet counted
    pty.Write(Bytes{1, 2, 3, 4, 5});
    // The next bytes follow a gap well past 30 ms: only once the read has ended (or after the total time).
    for (int i = 0; i < 2000 && !readEnded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pty.Write(Bytes{6, 7});
  });
  uint8_t buf[64];
  size_t got = 0;
  const bool ok = port.Read(buf, sizeof buf, got);
  const auto ms = MsSince(t0);
  readEnded = true;
  peer.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(got, 5u);
  EXPECT_GE(ms, 120 + 30);
  EXPECT_LT(ms, 15000) << "the gap ended the read, not the total time";
  // The later bytes wait for the next read.
  t.ReadTotalTimeoutConstant = 5000;
  ASSERT_TRUE(port.SetTimeouts(t));
  ASSERT_TRUE(port.Read(buf, sizeof buf, got));
  EXPECT_EQ(Bytes(buf, buf + got), (Bytes{6, 7}));
}

// A simulated device's thread left without the processor is no silent device: while its hold says so, the read's
// time-outs do not run down (here for six times the total time-out), and the answer is read when it comes.
TEST_F(PtyPort, TheTimeAHeldFarEndTakesDoesNotCountAgainstTheTimeOuts) {
  Timeouts t;
  t.ReadIntervalTimeout = 20;
  t.ReadTotalTimeoutConstant = 50;
  ASSERT_TRUE(port.SetTimeouts(t));
  std::atomic<bool> answered{false};
  stx::serial::SetReadHold(pty.SlavePath(), [&] { return !answered.load(); });
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pty.Write(Bytes{1, 2, 3});
    answered = true;
  });
  uint8_t buf[3];
  size_t got = 0;
  const bool ok = port.Read(buf, sizeof buf, got);
  peer.join();
  stx::serial::SetReadHold(pty.SlavePath(), {});
  ASSERT_TRUE(ok);
  EXPECT_EQ(Bytes(buf, buf + got), (Bytes{1, 2, 3}));
  // Without the hold the same silence ends a read at its time-out.
  got = 99;
  ASSERT_TRUE(port.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 0u);
}

// The count a simulated far end compares with its own: every byte the program wrote, and every byte it took,
// whether read or thrown away by a purge or by the close.
TEST_F(PtyPort, TheTappedTrafficCountsWhatWasWrittenReadAndThrownAway) {
  const auto waiting = [&](size_t n) {
    for (int i = 0; i < 2000 && port.InputQueue() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return port.InputQueue() >= n;
  };
  size_t n = 0;
  ASSERT_TRUE(port.Write("\x01\x02", 2, n));
  EXPECT_EQ(stx::serial::TrafficOf(pty.SlavePath()).written, 0u) << "nothing is counted before the tap";
  stx::serial::TapTraffic(pty.SlavePath(), true);
  ASSERT_TRUE(port.Write("\x03\x04\x05", 3, n));
  pty.Write(Bytes{1, 2, 3, 4});
  ASSERT_TRUE(waiting(4));
  Timeouts t;
  t.ReadIntervalTimeout = MAXDWORD;
  ASSERT_TRUE(port.SetTimeouts(t));
  uint8_t buf[3];
  ASSERT_TRUE(port.Read(buf, 3, n));
  ASSERT_EQ(n, 3u);
  stx::serial::Traffic c = stx::serial::TrafficOf(pty.SlavePath());
  EXPECT_EQ(c.written, 3u);
  EXPECT_EQ(c.taken, 3u);
  ASSERT_TRUE(port.PurgeInput());
  EXPECT_EQ(stx::serial::TrafficOf(pty.SlavePath()).taken, 4u) << "the purged byte";
  pty.Write(Bytes{7, 8, 9});
  ASSERT_TRUE(waiting(3));
  ASSERT_TRUE(port.Purge());
  EXPECT_EQ(stx::serial::TrafficOf(pty.SlavePath()).taken, 7u) << "the bytes a full purge threw away";
  pty.Write(Bytes{5, 6});
  ASSERT_TRUE(waiting(2));
  port.Close();
  c = stx::serial::TrafficOf(pty.SlavePath());
  stx::serial::TapTraffic(pty.SlavePath(), false);
  EXPECT_EQ(c.taken, 9u) << "the bytes the close threw away";
  EXPECT_EQ(c.atClose, 2u);
  EXPECT_EQ(c.written, 3u);
}

// On a test clock the read's time-outs run on its time: a simulated device that takes 300 ms over its answer is
// silence to a read of a 200 ms time-out and is read by one of 500 ms, and neither costs the time in real time.
TEST(PortOnTestClock, TheTimeOutsAndTheDevicesDelaysRunOnTheClock) {
  stx::TestClock clock;
  stx::sim::FuncPeer dev(204, [](stx::sim::FuncPeer& self, const Bytes&) {
    stx::sim::FuncPeer::SleepMs(300);
    self.Send(Bytes{1, 2, 3});
  });
  Port port;
  ASSERT_EQ(port.Open(204), OpenResult::Ok);
  Dcb d;
  ASSERT_TRUE(port.SetState(d));
  struct Case {
    uint32_t totalMs;
    size_t got;
    uint64_t tookMs;  // on the clock
  };
  // The 500 ms read ends 20 ms (its interval) after the answer's last byte, four bytes being asked.
  for (const Case& c : {Case{200, 0, 200}, Case{500, 3, 320}}) {
    SCOPED_TRACE(c.totalMs);
    ASSERT_TRUE(port.Purge());
    Timeouts t;
    t.ReadIntervalTimeout = 20;
    t.ReadTotalTimeoutConstant = c.totalMs;
    ASSERT_TRUE(port.SetTimeouts(t));
    size_t n = 0;
    ASSERT_TRUE(port.Write("\x05", 1, n));
    const uint64_t t0 = stx::MonotonicMs();
    uint8_t buf[4];
    size_t got = 99;
    ASSERT_TRUE(port.Read(buf, sizeof buf, got));
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(stx::MonotonicMs() - t0, c.tookMs);
    // What the device still had on its way has come by the time the clock passed it.
    stx::Sleep(1000);
  }
}

TEST_F(PtyPort, ReadEndsWhenTheCountArrives) {
  Timeouts t;
  t.ReadIntervalTimeout = 30000;
  t.ReadTotalTimeoutConstant = 60000;
  ASSERT_TRUE(port.SetTimeouts(t));
  pty.Write(Bytes{9, 8, 7, 6});
  uint8_t buf[4];
  size_t got = 0;
  const auto t0 = Clock::now();
  ASSERT_TRUE(port.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 4u);
  EXPECT_LT(MsSince(t0), 15000) << "no wait for the interval";
}

TEST_F(PtyPort, MaxIntervalReturnsWhatIsWaiting) {
  Timeouts t;
  t.ReadIntervalTimeout = MAXDWORD;
  ASSERT_TRUE(port.SetTimeouts(t));
  uint8_t buf[8];
  size_t got = 1;
  const auto t0 = Clock::now();
  ASSERT_TRUE(port.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 0u);
  EXPECT_LT(MsSince(t0), 5000) << "no wait at all (there is no limit to wait for)";
  pty.Write(Bytes{0x41, 0x42});
  for (int i = 0; i < 100 && port.InputQueue() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(port.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 2u);
}

TEST_F(PtyPort, PurgeDropsWaitingInputAndClearErrorCountsIt) {
  pty.Write(Bytes{1, 2, 3});
  for (int i = 0; i < 100 && port.InputQueue() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  CommStatus st;
  ASSERT_TRUE(port.ClearError(st));
  EXPECT_EQ(st.InQueue, 3u);
  EXPECT_EQ(st.Errors, 0u);
  ASSERT_TRUE(port.Purge());
  EXPECT_EQ(port.InputQueue(), 0u);
}

TEST(PortHangup, ReadFailsWhenThePeerVanishes) {
  Port port;
  Timeouts t;
  t.ReadTotalTimeoutConstant = 60000;
  {
    stx::sim::PtyPair pty(204);
    ASSERT_EQ(port.Open(204), OpenResult::Ok);
    ASSERT_TRUE(port.SetTimeouts(t));
  }
  uint8_t buf[4];
  size_t got = 0;
  const auto t0 = Clock::now();
  EXPECT_FALSE(port.Read(buf, sizeof buf, got));
  EXPECT_LT(MsSince(t0), 15000) << "no wait for the total time";
}

// A device switched off or unplugged takes its line's node with it. The terminal's number is freed once the program
// lets its side go, and the next terminal opened on the machine (another test's, another program's) gets it: the COM
// number of the line that hung up must never reach that one, where another program holds the line or, worse, the
// program's frames reach another device.
TEST(PortHangup, AHungUpLinesNumberNeverReachesTheTerminalThatTakesItsNodeNext) {
  stx::sim::PtyPair pty(206);
  const std::string node = pty.SlavePath();
  {
    Port port;
    ASSERT_EQ(port.Open(206), OpenResult::Ok);
    pty.HangUp();
  }
  EXPECT_NE(PortPath(206), node);
  // The freed number goes to the next terminal made (the lowest free one): here a line of this process, held open.
  stx::sim::PtyPair next;
  Port holder;
  if (next.SlavePath() == node) {
    ASSERT_EQ(holder.OpenPath(node), OpenResult::Ok);
  }
  Port port;
  EXPECT_EQ(port.Open(206), OpenResult::NotFound) << "COM206 reached " << PortPath(206);
}

TEST(PortHangup, HungUpTellsALineWhosePeerClosedItsEnd) {
  stx::sim::PtyPair pty(205);
  Port port;
  EXPECT_FALSE(port.HungUp()) << "a closed port";
  ASSERT_EQ(port.Open(205), OpenResult::Ok);
  Dcb d;
  ASSERT_TRUE(port.SetState(d));
  EXPECT_FALSE(port.HungUp());
  // Silence is no hang-up, and the check takes nothing from the line.
  ASSERT_TRUE(pty.Write(Bytes{1, 2}));
  for (int i = 0; i < 500 && port.InputQueue() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(port.HungUp());
  EXPECT_EQ(port.InputQueue(), 2u);
  pty.HangUp();
  EXPECT_TRUE(port.HungUp());
  size_t written = 0;
  EXPECT_FALSE(port.Write("x", 1, written));
  port.Close();
  EXPECT_FALSE(port.HungUp());
}

TEST(PortClosed, EveryCallFailsQuietly) {
  Port port;
  Dcb d;
  Timeouts t;
  CommStatus st;
  size_t n = 0;
  uint8_t b = 0;
  EXPECT_FALSE(port.GetState(d));
  EXPECT_FALSE(port.SetState(d));
  EXPECT_FALSE(port.SetTimeouts(t));
  EXPECT_FALSE(port.Purge());
  EXPECT_FALSE(port.Write(&b, 1, n));
  EXPECT_FALSE(port.Read(&b, 1, n));
  EXPECT_FALSE(port.ClearError(st));
  EXPECT_EQ(port.InputQueue(), 0u);
}

}  // namespace
