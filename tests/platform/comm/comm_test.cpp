// The communications control on a pseudo-terminal: settings text, open and close, receive events from the UI
// event loop, byte-array input and output, buffers and thresholds.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/comm/mscomm.h"
#include "platform/ui/services.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/pty_pair.h"

namespace {

using namespace stx::comm;
using Bytes = std::vector<uint8_t>;

class CommOnPty : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(comm.SetCommPort(210), 0);
  }
  // Runs the event loop until pred holds or ms pass.
  template <class Pred>
  bool PumpUntil(Pred pred, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      stx::ui::DoEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  stx::sim::PtyPair pty{210};
  MSComm comm;
};

TEST(CommSettings, TextIsCheckedAndKept) {
  MSComm comm;
  struct Case {
    const char* text;
    int error;
  };
  const Case cases[] = {
      {"19200,n,8,1", 0},  {"9600,E,7,2", 0},   {"1200,m,8,1.5", 0}, {"56000,s,5,1", 0},
      {"19200,x,8,1", 380}, {"19200,n,9,1", 380}, {"19200,n,8,3", 380}, {"abc,n,8,1", 380},
      {"19200,n,8", 380},   {"", 380},
  };
  for (const auto& c : cases) EXPECT_EQ(comm.SetSettings(c.text), c.error) << c.text;
  EXPECT_EQ(comm.Settings(), "56000,s,5,1");
  EXPECT_EQ(comm.SetCommPort(0), comPortInvalid);
  EXPECT_EQ(comm.SetCommPort(257), comPortInvalid);
  EXPECT_EQ(comm.CommPort(), 1);
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(comm.CommID(), -1);
  EXPECT_EQ(comm.Output(Bytes{1}), comNoOpen);
}

TEST_F(CommOnPty, ReceiveEventsComeFromTheEventLoop) {
  ASSERT_EQ(comm.SetSettings("19200,n,8,1"), 0);
  int events = 0;
  Bytes got;
  comm.OnComm = [&] {
    if (comm.CommEvent() == comEvReceive) {
      ++events;
      const Bytes in = comm.Input();
      got.insert(got.end(), in.begin(), in.end());
    }
  };
  ASSERT_EQ(comm.SetPortOpen(true), 0);
  EXPECT_NE(comm.CommID(), -1);
  EXPECT_EQ(comm.SetCommPort(3), comPortOpen);
  EXPECT_EQ(comm.SetPortOpen(true), comPortAlreadyOpen);

  // No threshold, no events; the bytes wait in the buffer.
  pty.Write(Bytes{0x81, 1, 2});
  ASSERT_TRUE(PumpUntil([&] { return comm.InBufferCount() == 3; }));
  EXPECT_EQ(events, 0);
  ASSERT_EQ(comm.SetInBufferCount(0), 0);
  EXPECT_EQ(comm.InBufferCount(), 0);

  comm.SetRThreshold(1);
  pty.Write(Bytes{0x82, 7});
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
  EXPECT_GE(events, 1);
  EXPECT_EQ(got, (Bytes{0x82, 7}));

  ASSERT_EQ(comm.Output(Bytes{'A', 'B', 0}), 0);
  EXPECT_EQ(pty.Read(1000), (Bytes{'A', 'B', 0}));

  ASSERT_EQ(comm.SetPortOpen(false), 0);
  EXPECT_EQ(comm.CommID(), -1);
}

TEST_F(CommOnPty, InputLenAndTheBufferSize) {
  ASSERT_EQ(comm.SetInBufferSize(4), 0);
  ASSERT_EQ(comm.SetPortOpen(true), 0);
  EXPECT_EQ(comm.SetInBufferSize(16384), comPortOpen);
  std::vector<int> codes;
  comm.OnComm = [&] { codes.push_back(comm.CommEvent()); };
  pty.Write(Bytes{1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(PumpUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(codes.front(), comEventRxOver);
  comm.SetInputLen(3);
  EXPECT_EQ(comm.Input(), (Bytes{1, 2, 3}));
  EXPECT_EQ(comm.Input(), (Bytes{4}));
}

TEST_F(CommOnPty, AbsentAndBusyPorts) {
  MSComm other;
  ASSERT_EQ(comm.SetPortOpen(true), 0);
  ASSERT_EQ(other.SetCommPort(210), 0);
  EXPECT_EQ(other.SetPortOpen(true), comPortAlreadyOpen);
  stx::serial::SetPortPath(211, "/dev/nonexistent-serial-port");
  ASSERT_EQ(other.SetCommPort(211), 0);
  EXPECT_EQ(other.SetPortOpen(true), comPortInvalid);
  stx::serial::SetPortPath(211, "");
}

// A peer that hangs up (a device switched off, an adapter pulled) is an error event of the control, whether the
// receive watch sees it or a write runs into it; the port stays open until its holder closes it.
TEST(CommHangup, APeerThatVanishesIsAnErrorEvent) {
  stx::uitest::HeadlessUi ui(stx::ui::HeadlessBackend::Clock::RealTime);
  struct Case {
    const char* what;
    bool write;
  };
  for (const Case& c : {Case{"seen by the watch", false}, Case{"met by a write", true}}) {
    MSComm comm;
    comm.SetRThreshold(1);
    std::vector<int> events;
    comm.OnComm = [&] { events.push_back(comm.CommEvent()); };
    stx::sim::PtyPair pty(212);
    ASSERT_EQ(comm.SetCommPort(212), 0) << c.what;
    ASSERT_EQ(comm.SetPortOpen(true), 0) << c.what;
    pty.HangUp();
    if (c.write) {
      EXPECT_EQ(comm.Output(Bytes{0x40, 1, 2, 3}), 0) << c.what;
      // Told before Output returns: the caller must not take the bytes for sent.
      EXPECT_EQ(events, std::vector<int>{comEventDCB}) << c.what;
      events.clear();
    }
    // The watch tells it once and ends: no spinning on a descriptor that stays readable, no receive events.
    for (int i = 0; i < 50; ++i) stx::ui::DoEvents();
    EXPECT_EQ(events, std::vector<int>{comEventDCB}) << c.what;
    EXPECT_EQ(comm.CommEvent(), comEventDCB) << c.what;
    EXPECT_TRUE(comm.PortOpen()) << c.what;
    EXPECT_EQ(comm.SetPortOpen(false), 0) << c.what;
  }
}

}  // namespace
