// The device line: property rules, opening, time-outs and the raw exchange, on a pseudo-terminal.
#include <memory>
#include <thread>

#include "link/rs232qrn.h"
#include "link_fixture.h"
#include "platform/serial/serial.h"
#include "sim/peer.h"
#include "sim/pty_pair.h"

namespace linktest {
namespace {

using stx::sim::FuncPeer;

TEST(RS232QRNProperties, LetsFollowTheirRules) {
  RS232QRN line;
  EXPECT_EQ(line.name(), "RS232QRN");
  EXPECT_EQ(line.CommId(), -1);
  EXPECT_EQ(line.NumPort(), 1);
  EXPECT_EQ(line.BaudRate(), 19200);
  EXPECT_EQ(line.Parity(), "None");
  EXPECT_EQ(line.TimeOut(), 300);

  struct StopCase {
    double in, stored;
    int code;
  };
  for (const StopCase& c : {StopCase{1.4, 1.5, 1}, {2, 2, 2}, {1.2, 1, 0}, {0.9, 1, 0}, {2.1, 1, 0}}) {
    RS232QRN l;
    l.StopBits(c.in);
    EXPECT_EQ(l.StopBits(), c.stored) << c.in;
    EXPECT_EQ(l.StopCode(), c.code) << c.in;
  }
  struct ParityCase {
    const char* in;
    const char* stored;
    int code;
  };
  for (const ParityCase& c : {ParityCase{"  e", "Even", 2}, {"odd", "Odd", 1}, {"M", "Mark", 3}, {"space", "Space", 4},
                              {"x", "None", 0}, {"", "None", 0}, {"  ", "None", 0}}) {
    RS232QRN l;
    l.Parity(c.in);
    EXPECT_EQ(l.Parity(), c.stored) << c.in;
    EXPECT_EQ(l.ParityCode(), c.code) << c.in;
  }
  line.DataBits(9);
  line.DataBits(4);
  EXPECT_EQ(line.DataBits(), 8);
  line.DataBits(7);
  EXPECT_EQ(line.DataBits(), 7);
  line.TimeOut(0);
  line.TimeOut(-5);
  EXPECT_EQ(line.TimeOut(), 300);
  line.BaudRate(10000);
  EXPECT_EQ(line.BaudRate(), 9600);
  line.BaudRate(200000);
  EXPECT_EQ(line.BaudRate(), 256000);
  line.PauseAsk(-5);
  EXPECT_EQ(line.PauseAsk(), 0);
  line.PauseAsk(40);
  line.PauseAskCur(-1);
  EXPECT_EQ(line.PauseAskCur(), 40);
  line.NumPort(0);
  line.NumPort(-3);
  EXPECT_EQ(line.NumPort(), 1);
}

TEST(DevLineDefaults, PortTwoTwoStopBitsRtsAndHalfASecond) {
  auto line = ResetDevLine();
  EXPECT_EQ(&DevLine(), line.get());
  EXPECT_EQ(line->NumPort(), 2);
  EXPECT_EQ(line->StopBits(), 2);
  EXPECT_EQ(line->StopCode(), 2);
  EXPECT_TRUE(line->UseRTS());
  EXPECT_EQ(line->TimeOut(), 500);
  EXPECT_EQ(line->BaudRate(), 19200);
  EXPECT_EQ(line->Parity(), "None");
}

class DevStartTest : public LineTest {};

TEST_F(DevStartTest, AbsentPortIsRefusedWithoutTouchingTheDevice) {
  FuncPeer peer(kCom, nullptr);
  ComPortNames().clear();  // the list built at start knows nothing of it
  line.NumPort(kCom);
  EXPECT_FALSE(line.DevStart());
  EXPECT_EQ(line.ErrMsg(), "На компьютере не найден СОМ230");
  EXPECT_FALSE(line.IsOpen());
  stx::serial::Port probe;  // nobody holds the device
  EXPECT_EQ(probe.OpenPath(peer.SlavePath()), stx::serial::OpenResult::Ok);
}

TEST_F(DevStartTest, PortHeldByAnotherProgramGivesOneWarning) {
  FuncPeer peer(kCom, nullptr);
  stx::serial::Port other;
  ASSERT_EQ(other.OpenPath(peer.SlavePath()), stx::serial::OpenResult::Ok);
  RefreshComPortNames();
  line.NumPort(kCom);
  ui->ExpectMsgBox(stx::ui::Exactly("В данный момент COM230 используется другой программой"), stx::ui::vbOK);
  EXPECT_FALSE(line.DevStart());
  EXPECT_EQ(line.ErrMsg(), "");
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(ui->Boxes().back().buttons & 0x70, stx::ui::vbExclamation);
}

// Within an operation that tells a held port once, every line that tries it after the first is refused without a
// box (and without a reason to show in one of its own); once the operation is over, the next start tells it again:
// a second operation on the line still held tells it once more, and outside any operation every start tells it.
TEST_F(DevStartTest, AHeldPortIsToldOnceWithinAnOperation) {
  FuncPeer peer(kCom, nullptr);
  stx::serial::Port other;
  ASSERT_EQ(other.OpenPath(peer.SlavePath()), stx::serial::OpenResult::Ok);
  RefreshComPortNames();
  line.NumPort(kCom);
  RS232QRN second;
  second.NumPort(kCom);
  const std::string held = "В данный момент COM" + std::to_string(kCom) + " используется другой программой";
  ui->ExpectMsgBox(stx::ui::Exactly(held), stx::ui::vbOK);
  {
    RS232QRN::InUseToldOnce outer;
    RS232QRN::InUseToldOnce inner;
    EXPECT_FALSE(line.DevStart());
    EXPECT_FALSE(second.DevStart());
    EXPECT_FALSE(line.DevStart());
  }
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().size(), 1u);
  EXPECT_EQ(second.ErrMsg(), "");
  EXPECT_FALSE(second.IsOpen());
  ui->ExpectMsgBox(stx::ui::Exactly(held), stx::ui::vbOK);
  EXPECT_FALSE(second.DevStart());
  EXPECT_EQ(ui->Boxes().size(), 2u);
  ui->ExpectMsgBox(stx::ui::Exactly(held), stx::ui::vbOK);
  {
    RS232QRN::InUseToldOnce again;
    EXPECT_FALSE(line.DevStart());
    EXPECT_FALSE(second.DevStart());
  }
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().size(), 3u) << "the second operation tells the port still held";
  ui->ExpectMsgBox(stx::ui::Exactly(held), stx::ui::vbOK).Times(2);
  EXPECT_FALSE(line.DevStart());
  EXPECT_FALSE(line.DevStart());
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().size(), 5u) << "outside an operation each start tells it";
}

TEST_F(DevStartTest, ControlBlockAndTimeoutsReachThePort) {
  FuncPeer peer(kCom, nullptr);
  line.UseRTS(true);
  line.Parity("Even");
  line.BaudRate(9600);
  line.StopBits(1.5);
  OpenLine(150, 25);
  EXPECT_NE(line.CommId(), -1);
  stx::serial::Dcb dcb;
  ASSERT_TRUE(line.SerialPort().GetState(dcb));
  EXPECT_EQ(dcb.Flags, 0x3003u);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.Parity, stx::serial::EVENPARITY);
  EXPECT_EQ(dcb.StopBits, stx::serial::ONE5STOPBITS);
  EXPECT_EQ(line.TotalTM(), 150);
  EXPECT_EQ(line.InterTM(), 25);

  // Open already: True, and the time-outs in force stay.
  EXPECT_TRUE(line.DevStart(900, 90));
  EXPECT_EQ(line.TotalTM(), 150);
  EXPECT_EQ(line.InterTM(), 25);

  // A new port number closes the line; 0 leaves it open.
  line.NumPort(0);
  EXPECT_TRUE(line.IsOpen());
  line.NumPort(kCom);
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.CommId(), -1);
}

// A device (or adapter) that goes away while the line is open leaves it hung up: the next start opens the line
// anew instead of answering True for a dead line, so the loss shows here, not at the first exchange's purge.
TEST_F(DevStartTest, ALineWhosePeerHungUpIsOpenedAnew) {
  struct Case {
    const char* what;
    bool peerBack;
  };
  for (const Case& c : {Case{"the device is gone", false}, Case{"a device is there again", true}}) {
    auto far = std::make_unique<stx::sim::PtyPair>(kCom);
    OpenLine(stx::sim::kReplyBoundMs, 20);
    far->HangUp();
    ASSERT_TRUE(line.SerialPort().HungUp()) << c.what;
    // The gone device's node is gone; its number is not taken for a node that another program's terminal may get
    // meanwhile.
    stx::serial::SetPortPath(kCom, "/dev/nonexistent-serial-port");
    std::unique_ptr<FuncPeer> back;
    if (c.peerBack) back = std::make_unique<FuncPeer>(kCom, [](FuncPeer& self, const Bytes&) { self.Send({0x42}); });
    const bool started = line.DevStart(stx::sim::kReplyBoundMs, 20);
    EXPECT_EQ(started, c.peerBack) << c.what;
    EXPECT_EQ(line.IsOpen(), c.peerBack) << c.what;
    if (c.peerBack) {
      Bytes ans;
      EXPECT_EQ(line.AskRS({0x01}, ans, false, 1), 1) << c.what;
      EXPECT_EQ(ans, Bytes{0x42}) << c.what;
    } else {
      EXPECT_EQ(line.ErrMsg(), "ОШИБКА - не могу открыть COM230.") << c.what;
    }
    line.DevStop();
    back.reset();
    far.reset();
    stx::serial::SetPortPath(kCom, "");
  }
}

TEST_F(DevStartTest, MillisecondsPerCharacterFollowTheFrame) {
  FuncPeer peer(kCom, nullptr);
  struct Case {
    int baud;
    const char* parity;
    double stop;
    uint32_t ms;
  };
  const Case cases[] = {
      {19200, "None", 1, 1}, {19200, "Even", 1, 1}, {9600, "None", 1, 2},  {4800, "None", 1, 3},
      {2400, "None", 1, 5},  {1200, "Even", 1, 10}, {1200, "None", 2, 10}, {115200, "None", 1, 1},
  };
  for (const Case& c : cases) {
    line.BaudRate(c.baud);
    line.Parity(c.parity);
    line.StopBits(c.stop);
    OpenLine(100, 10);
    stx::serial::Timeouts t;
    ASSERT_TRUE(line.SerialPort().GetTimeouts(t));
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, c.ms) << c.baud << c.parity;
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, c.ms) << c.baud << c.parity;
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 100u);
    EXPECT_EQ(t.ReadIntervalTimeout, 10u);
    line.DevStop();
    EXPECT_FALSE(line.IsOpen());
  }
}

TEST_F(DevStartTest, CommTMDefaultsAndClosedLine) {
  FuncPeer peer(kCom, nullptr);
  EXPECT_FALSE(line.CommTM(100, 10));
  EXPECT_EQ(line.TotalTM(), 0);
  EXPECT_EQ(line.InterTM(), 0);
  line.TimeOut(700);
  OpenLine(0, 0);
  EXPECT_EQ(line.TotalTM(), 700);
  EXPECT_EQ(line.InterTM(), 20);
  EXPECT_TRUE(line.CommTM(250, 0));
  EXPECT_EQ(line.TotalTM(), 250);
  EXPECT_EQ(line.InterTM(), 20);
  line.DevStop();
  EXPECT_FALSE(line.CommTM(1, 1));
  EXPECT_EQ(line.TotalTM(), 250);
}

class AskRSTest : public LineTest {};

TEST_F(AskRSTest, ClosedLineWritesNothing) {
  FuncPeer peer(kCom, nullptr);
  Bytes ans;
  EXPECT_EQ(line.AskRS({1, 2, 3}, ans, false, 10), -1);
  EXPECT_EQ(line.ErrMsg(), "Попытка связи через закрытый порт (функция AskRS).");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(peer.ReceivedBytes().empty());
}

TEST_F(AskRSTest, SilenceGivesZeroAfterTheTotalTimeout) {
  FuncPeer peer(kCom, nullptr);
  OpenLine(200, 20);
  Bytes ans{9};
  line.ErrMsg("old");
  const auto t0 = Clock::now();
  EXPECT_EQ(line.AskRS({0x10, 0x20}, ans, false, 8), 0);
  const auto ms = MsSince(t0);
  EXPECT_GE(ms, 200);
  EXPECT_LT(ms, 3000);
  EXPECT_EQ(line.ErrMsg(), "");
  EXPECT_EQ(ans, Bytes(256, 0));
  EXPECT_EQ(peer.ReceivedBytes(), (Bytes{0x10, 0x20}));
}

TEST_F(AskRSTest, AGapLongerThanTheIntervalEndsTheAnswer) {
  FuncPeer peer(kCom, [](FuncPeer& self, const Bytes&) {
    self.Send({1, 2, 3, 4, 5});
    FuncPeer::SleepMs(300);
    self.Send({6, 7, 8});
  });
  OpenLine(2000, 40);
  Bytes ans;
  const auto t0 = Clock::now();
  EXPECT_EQ(line.AskRS({0x55}, ans, false, 20), 5);
  EXPECT_LT(MsSince(t0), 1500);
  EXPECT_EQ(ans, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(AskRSTest, WakeUpIsTwoZerosAPauseAndTwoZeros) {
  FuncPeer peer(kCom, nullptr);
  OpenLine(100, 20);
  Bytes ans;
  const auto t0 = Clock::now();
  EXPECT_EQ(line.AskRS({4, 70, 0, 190}, ans, true, 0), 0);
  EXPECT_GE(MsSince(t0), 15 + 100);
  ASSERT_TRUE(peer.WaitReceived(8, stx::sim::kArrivalBoundMs));
  EXPECT_EQ(peer.ReceivedBytes(), (Bytes{0, 0, 0, 0, 4, 70, 0, 190}));
  // The peer reads the first pair on its own, before the second: the second cannot reach it sooner than the pause
  // after the first was written, which was after t0. (A peer that was slow to read the first pair on a busy machine
  // may read the second soon after it; a peer held off for the whole pause reads everything at once, and then only
  // the stream and the line's time tell.)
  const auto chunks = peer.Received();
  if (chunks.size() >= 2 && chunks[0].bytes == Bytes{0, 0}) {
    EXPECT_GE(chunks[1].at - t0, std::chrono::milliseconds(15));
  }
}

TEST_F(AskRSTest, AnswerIsCutToTheBufferWhateverTheLengthAsked) {
  FuncPeer peer(kCom, [](FuncPeer& self, const Bytes&) { self.Send(Bytes(400, 0xA5)); });
  OpenLine(stx::sim::kReplyBoundMs, 50);
  Bytes ans;
  EXPECT_EQ(line.AskRS({1}, ans, false, 1000), 256);
  EXPECT_EQ(ans, Bytes(256, 0xA5));
}

TEST_F(AskRSTest, BusyFlagIsHeldAndRestored) {
  std::vector<bool> enabled;
  SplMainM::SetMainEnabler([&](bool on) { enabled.push_back(on); });
  bool busyDuring = false;
  FuncPeer peer(kCom, [](FuncPeer& self, const Bytes&) { self.Send({7}); });
  OpenLine(stx::sim::kReplyBoundMs, 20);
  Bytes ans;
  SplMainM::SetBusy(false);
  enabled.clear();
  // The peer's answer arrives while the line waits; the flag is read from the enabler's calls.
  EXPECT_EQ(line.AskRS({1}, ans, false, 1), 1);
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_FALSE(SplMainM::GetBusy());

  SplMainM::SetBusy(true);
  enabled.clear();
  EXPECT_EQ(line.AskRS({1}, ans, false, 1), 1);
  busyDuring = SplMainM::GetBusy();
  EXPECT_TRUE(busyDuring);
  EXPECT_TRUE(enabled.empty());
  SplMainM::SetBusy(false);
  SplMainM::SetMainEnabler(nullptr);
}

}  // namespace
}  // namespace linktest
