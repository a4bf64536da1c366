// The relay module: its address, time and relay bits, its frames from tables, and its exchanges with the
// simulated relay module behind a channel of the simulated counter unit (the borrowed device line, the answers
// it takes and the ones it leaves, the refusals and the failures).
#include <optional>

#include "relay_fixture.h"
#include "rig/relmod_protocol.h"

namespace relaytest {
namespace {

namespace ui = stx::ui;
using countertest::Clock;
using countertest::MsSince;

// RelCommand leaves the first two texts in ErrMsg without showing a box. The third is the text of
// a box titled ChOpen, raised when the channel switch gets no acknowledgement. They are compared
// in full, line breaks included.
constexpr const char* kNoChannel = "Не задан канал связи релейного модуля";
constexpr const char* kLineHeld = "Перед обращением к релейному модулю нужно освободить каналы связи";
constexpr const char* kNoUnit = "Проблема связи с ЗЛМ:\r\nЗЛМ не отвечает.";

// ---------------------------------------------------------------------------------------------------- settings
TEST(RelaySettings, AddressAndTimeKeepTheirRules) {
  CtrlRelModM::InitDefaults();
  EXPECT_EQ(CtrlRelModM::GetRelAddr(), 85);
  EXPECT_EQ(CtrlRelModM::GetRelTime(), 300);
  struct AddrCase {
    uint8_t given;
    uint8_t kept;
  };
  // The cases build on one another, since a refused address leaves the one before it in force: 248
  // keeps 85 at first, but keeps 1 once 1 has been set. The accepted range runs from 1 to 247.
  // Reordering the rows changes the expected values.
  for (const AddrCase c : {AddrCase{0, 85}, {248, 85}, {255, 85}, {1, 1}, {248, 1}, {247, 247}, {0, 247}}) {
    SCOPED_TRACE(int(c.given));
    EXPECT_EQ(CtrlRelModM::SetRelAddr(c.given), c.given) << "the result is the given address";
    EXPECT_EQ(CtrlRelModM::GetRelAddr(), c.kept);
  }
  struct TimeCase {
    int32_t given;
    int32_t kept;
  };
  // These cases build on one another too. 299 is refused twice, keeping 300 the first time and
  // 5000 after 5000 was set; 300 is the least time accepted.
  for (const TimeCase c : {TimeCase{299, 300}, {-5, 300}, {300, 300}, {5000, 5000}, {299, 5000}, {301, 301}}) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(CtrlRelModM::SetRelTime(c.given), c.given);
    EXPECT_EQ(CtrlRelModM::GetRelTime(), c.kept);
  }
  CtrlRelModM::SetRelState(0x2A);
  CtrlRelModM::InitDefaults();
  EXPECT_EQ(CtrlRelModM::GetRelAddr(), 85);
  EXPECT_EQ(CtrlRelModM::GetRelTime(), 300);
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x2A) << "the defaults leave the relay state";
  // The relay state is shared by the program and this test has no fixture to reset it, so it is
  // put back by hand for the tests that follow.
  CtrlRelModM::SetRelState(0);
}

TEST(RelaySettings, RelayBitsOutsideTheSixRelaysAreNone) {
  CtrlRelModM::InitRelBits();
  EXPECT_EQ(CtrlRelModM::RelBits(), (std::array<uint8_t, 6>{1, 2, 4, 8, 16, 32}));
  CtrlRelModM::SetRelState(0xC5);  // bits 6 and 7 name no relay
  // 0xC5 is 1100 0101 in binary. Within the six relays that leaves 0x05, so indexes 0 and 2 read 1
  // and the others 0.
  const int32_t expected[] = {1, 0, 1, 0, 0, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(CtrlRelModM::GetRelBit(i), expected[i]) << i;
  for (int32_t i : {-1, 6, 7, 100}) EXPECT_EQ(CtrlRelModM::GetRelBit(i), 0) << i;
  CtrlRelModM::SetRelState(0);
  // Indexes 1 and 5 give 0x02 + 0x20 = 0x22, and the calls with 6 and -1 must add nothing.
  // Clearing index 1 then leaves 0x20, and clearing 7 changes nothing.
  CtrlRelModM::SetRelBit(1, 1);
  CtrlRelModM::SetRelBit(5, -3);  // any value but 0 sets
  CtrlRelModM::SetRelBit(6, 1);
  CtrlRelModM::SetRelBit(-1, 1);
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x22);
  CtrlRelModM::SetRelBit(1, 0);
  CtrlRelModM::SetRelBit(7, 0);
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x20);
  CtrlRelModM::SetRelState(0);
}

// ---------------------------------------------------------------------------------------------------- frames
TEST(RelayFrames, WriteAndReadFramesEndWithTheirXor) {
  // The last byte is the XOR of those before it: 0x55 ^ 0x1F = 0x4A, and 0x4A ^ 0x05 = 0x4F. With
  // a zero state the check stays 0x4A. A read frame has no state byte, so its check is 0x55 ^ 0x2F
  // = 0x7A.
  EXPECT_EQ(relmod_protocol::WriteFrame(0x55, 0x05), (Bytes{0x55, 0x1F, 0x05, 0x4F}));
  EXPECT_EQ(relmod_protocol::WriteFrame(0x55, 0x00), (Bytes{0x55, 0x1F, 0x00, 0x4A}));
  EXPECT_EQ(relmod_protocol::WriteFrame(1, 0x3F), (Bytes{0x01, 0x1F, 0x3F, 0x21}));
  EXPECT_EQ(relmod_protocol::ReadFrame(0x55), (Bytes{0x55, 0x2F, 0x7A}));
  EXPECT_EQ(relmod_protocol::ReadFrame(247), (Bytes{0xF7, 0x2F, 0xD8}));
}

TEST(RelayFrames, TheStateIsTheSecondByteOfTwoOrMore) {
  const uint8_t answer[] = {0x55, 0x12, 0x47, 0x00, 0xFF};
  struct Case {
    int32_t n;
    std::optional<uint8_t> state;
  };
  // n is the number of bytes received, and a negative count is treated like an empty answer. From
  // 2 upwards the result stays 0x12, however many bytes follow.
  for (const Case c : {Case{-1, std::nullopt}, {0, std::nullopt}, {1, std::nullopt}, {2, 0x12}, {3, 0x12}, {5, 0x12}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(relmod_protocol::StateOfAnswer(answer, c.n), c.state);
  }
  // A missing buffer gives no state even when the count claims enough bytes.
  EXPECT_EQ(relmod_protocol::StateOfAnswer(nullptr, 3), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------- exchanges
TEST_F(RelayTest, ResetSendsTheLampsAtNineteenThousandTwoHundredBaudAndReadsBack) {
  // Relays 1 and 3 lit on the lamps, the module itself at address 85 with none on.
  CtrlRelModM::SetRelBit(0, 1);
  // Indexes count from 0 here, while the simulated module's Relay() counts from 1: indexes 0 and 2
  // are its relays 1 and 3, together 0x05.
  CtrlRelModM::SetRelBit(2, 1);
  // The probe samples from a timer, so it has to exist before the command, whose waits let the
  // event loop run.
  BaudProbe probe;
  EXPECT_EQ(CtrlRelModM::RelCommand(2), 0);
  // 0x55 is address 85. The write frame with state 0x05 goes first and the read frame follows, so
  // the state taken afterwards is the module's own report.
  EXPECT_EQ(relay.ReceivedBytes(), (Bytes{0x55, 0x1F, 0x05, 0x4F, 0x55, 0x2F, 0x7A}));
  EXPECT_EQ(relay.State(), 0x05);
  EXPECT_TRUE(relay.Relay(1) && relay.Relay(3) && !relay.Relay(2));
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05);
  EXPECT_EQ(Switches(), (std::vector<Bytes>{OpenRelay(), CloseRelay()}));
  // Without this check the loop below would pass with no sample at all. The line is set to 9600
  // baud, so a sample of 19200 can only come from the borrowed rate.
  ASSERT_FALSE(probe.seen.empty());
  for (uint32_t baud : probe.seen) EXPECT_EQ(baud, 19200u);
  EXPECT_EQ(CtrlRelModM::ErrMsg(), "");
  ExpectLineGivenBack();
}

TEST_F(RelayTest, EachCommandWritesItsStateAndTakesTheModulesAnswer) {
  struct Case {
    int32_t cmd;
    std::vector<Bytes> frames;
    uint8_t after;
  };
  // Lamps 0x05 locally, the module at 0x12.
  const Case cases[] = {
      {0, {{0x55, 0x2F, 0x7A}}, 0x12},
      {1, {{0x55, 0x1F, 0x00, 0x4A}, {0x55, 0x2F, 0x7A}}, 0x00},
      {2, {{0x55, 0x1F, 0x05, 0x4F}, {0x55, 0x2F, 0x7A}}, 0x05},
      {3, {{0x55, 0x1F, 0x00, 0x4A}, {0x55, 0x2F, 0x7A}}, 0x00},
      {-1, {{0x55, 0x2F, 0x7A}}, 0x12},
  };
  // The lamps (0x05) and the module (0x12) differ on purpose, so the final state tells where it
  // came from. Commands 1 and 3 write 0x00 and command 2 writes the lamps; 0 and -1 write nothing
  // and take over the module's 0x12.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    relay.SetState(0x12);
    // Forget waits for the line to go quiet before clearing, so a late repeat of the previous
    // case's switch command is not counted in this one.
    Forget();
    CtrlRelModM::SetRelState(0x05);
    CtrlRelModM::RelCommand(c.cmd);
    EXPECT_EQ(relay.Frames(), c.frames);
    EXPECT_EQ(CtrlRelModM::GetRelState(), c.after);
    EXPECT_EQ(Switches(), (std::vector<Bytes>{OpenRelay(), CloseRelay()}));
    ExpectLineGivenBack();
  }
}

TEST_F(RelayTest, TheModuleAtAnotherAddress) {
  // Address 17 is 0x11, which changes the check bytes too: 0x11 ^ 0x1F ^ 0x0C = 0x02 for the write
  // and 0x11 ^ 0x2F = 0x3E for the read.
  CtrlRelModM::SetRelAddr(17);
  relay.SetAddress(17);
  relay.SetState(0x21);
  CtrlRelModM::SetRelState(0x0C);
  CtrlRelModM::RelCommand(2);
  EXPECT_EQ(relay.ReceivedBytes(), (Bytes{0x11, 0x1F, 0x0C, 0x02, 0x11, 0x2F, 0x3E}));
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x0C);
  // A module at another address than the set one stays silent: the lamps keep what they showed.
  relay.SetAddress(85);
  relay.ClearFrames();
  CtrlRelModM::RelCommand(0);
  EXPECT_TRUE(relay.Frames().empty());
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x0C);
  ExpectLineGivenBack();
}

TEST_F(RelayTest, AnAnswerOfTwoBytesOrMoreIsTakenAShorterOneOrSilenceLeavesTheState) {
  struct Case {
    const char* what;
    std::function<void(RelayModuleSim&)> fault;
    uint8_t after;
  };
  // The module holds 0x12, the lamps 0x05 (changed locally).
  const Case cases[] = {
      {"silence", [](RelayModuleSim& r) { r.SetSilent(1); }, 0x05},
      {"one byte", [](RelayModuleSim& r) { r.SetAnswerLength(1, 1); }, 0x05},
      {"two bytes", [](RelayModuleSim& r) { r.SetAnswerLength(2, 1); }, 0x12},
      {"extra bytes", [](RelayModuleSim& r) { r.SetAnswerLength(6, 1); }, 0x12},
      // The answer's check byte is not the program's to judge: only its second byte counts.
      {"bad check", [](RelayModuleSim& r) { r.SetBadCheck(1); }, 0x12},
      {"late, within the time-out", [](RelayModuleSim& r) { r.SetReplyDelay(150); }, 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The module is shared by the cases, so a fault left from the previous one has to go before
    // the next is set.
    relay.ClearFaults();
    relay.SetState(0x12);
    relay.ClearFrames();
    CtrlRelModM::SetRelState(0x05);
    c.fault(relay);
    CtrlRelModM::RelCommand(0);
    // The read goes out once whatever the answer: a silent or short reply is not asked for again.
    EXPECT_EQ(relay.Reads(), 1);
    EXPECT_EQ(CtrlRelModM::GetRelState(), c.after);
    ExpectLineGivenBack();
  }
  // A write that is not answered still goes out, and so does the read after it.
  relay.ClearFaults();
  relay.ClearFrames();
  relay.SetState(0x12);
  // The silence now has to cover both frames, the write and the read, so it is set with -1 rather
  // than for a single answer.
  relay.SetSilent(-1);
  CtrlRelModM::SetRelState(0x05);
  const auto start = Clock::now();
  CtrlRelModM::RelCommand(2);
  // Two unanswered frames at 500 ms each make at least 1000 ms. The module still carries out the
  // write, as its state shows below; only its answers are missing.
  EXPECT_GE(MsSince(start), 2 * 500) << "each frame waits the line's time-out";
  EXPECT_EQ(relay.Writes(), 1);
  EXPECT_EQ(relay.Reads(), 1);
  EXPECT_EQ(relay.State(), 0x05);
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05);
  ExpectLineGivenBack();
}

TEST_F(RelayTest, WithoutAChannelOrWithTheLineHeldNothingIsSentOrShown) {
  // Both -1 and 0 count as no channel. RelCommand returns 0 here just as it does after a
  // successful exchange, so ErrMsg is what tells a refusal apart.
  for (int32_t channel : {-1, 0}) {
    SCOPED_TRACE(channel);
    Cfg().RelModChannel = channel;
    CtrlRelModM::SetRelState(0x05);
    EXPECT_EQ(CtrlRelModM::RelCommand(2), 0);
    EXPECT_EQ(CtrlRelModM::ErrMsg(), kNoChannel);
    EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05);
  }
  Cfg().RelModChannel = kRelayChannel;
  ASSERT_TRUE(DevLine().DevStart());  // another operation holds the line
  CtrlRelModM::RelCommand(2);
  EXPECT_EQ(CtrlRelModM::ErrMsg(), kLineHeld);
  // The refused command must not close a line it did not open. The channel is still at -1, not at
  // the 0 a completed exchange leaves, because no switch command was sent.
  EXPECT_TRUE(DevLine().IsOpen());
  EXPECT_EQ(OpenChannel(), -1);
  EXPECT_TRUE(sim.Commands().empty());
  EXPECT_TRUE(relay.ReceivedBytes().empty());
  EXPECT_TRUE(ui->Boxes().empty());
  DevLine().DevStop();
  CtrlRelModM::RelCommand(0);
  EXPECT_EQ(CtrlRelModM::ErrMsg(), "") << "a command that went out leaves no reason behind";
}

TEST_F(RelayTest, ACommandDuringTheWaitsOfAnotherDoesNothing) {
  // The switch's waits let the operator's clicks through; the second command comes in the first one's wait.
  std::optional<std::string> nested;
  const ui::TimerId id = ui::StartTimer(1, [&] {
    // One nested command is enough. Its ErrMsg is copied at once, before the outer command can
    // change it.
    if (nested) return;
    CtrlRelModM::RelCommand(1);
    nested = CtrlRelModM::ErrMsg();
  });
  CtrlRelModM::SetRelState(0x05);
  CtrlRelModM::RelCommand(2);
  // The timer's callback refers to a local variable, so it is stopped before the ASSERT below,
  // which may leave the test early.
  ui::StopTimer(id);
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(*nested, kLineHeld);
  // Only the outer command's frames may appear. Had the nested command 1 gone out, there would be
  // a write of 0x00 with the check 0x4A.
  EXPECT_EQ(relay.Frames(), (std::vector<Bytes>{{0x55, 0x1F, 0x05, 0x4F}, {0x55, 0x2F, 0x7A}}));
  EXPECT_EQ(Switches(), (std::vector<Bytes>{OpenRelay(), CloseRelay()}));
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05);
  ExpectLineGivenBack();
}

TEST_F(RelayTest, ALineThatDoesNotOpenIsShownAndTheChannelClosedAgain) {
  // The channel is switched before the line is opened, so the failure comes with the channel
  // already connected, and it has to be disconnected again although nothing was exchanged.
  DevLine().NumPort(countertest::kAbsentCom);
  ui->ExpectMsgBox(ui::Exactly("На компьютере не найден СОМ250"), ui::vbOK).WithTitle(ui::Exactly("Релейный модуль"));
  CtrlRelModM::SetRelState(0x05);
  CtrlRelModM::RelCommand(2);
  ASSERT_EQ(ui->Boxes().size(), 1u);
  EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(Switches(), (std::vector<Bytes>{OpenRelay(), CloseRelay()}));
  EXPECT_TRUE(relay.ReceivedBytes().empty());
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05);
  ExpectLineGivenBack();
}

// The device line's port is held by another line of the program (a pump link on the same port): the line says so
// in its own box and leaves no text, and no second, empty box follows.
TEST_F(RelayTest, APortHeldElsewhereIsToldOnceByTheLine) {
  // A second line object opens the device port first, so DevLine itself is closed and passes the
  // held-line check; the clash shows up only when it tries to open the port.
  RS232QRN holder;
  holder.NumPort(countertest::kDevCom);
  ASSERT_TRUE(holder.DevStart());
  ui->ExpectMsgBox(ui::Exactly("В данный момент COM" + std::to_string(countertest::kDevCom) +
                               " используется другой программой"),
                   ui::vbOK);
  CtrlRelModM::RelCommand(0);
  EXPECT_EQ(ui->Boxes().size(), 1u);
  EXPECT_TRUE(relay.ReceivedBytes().empty());
  EXPECT_EQ(Switches(), (std::vector<Bytes>{OpenRelay(), CloseRelay()}));
  holder.DevStop();
}

TEST_F(RelayTest, AFailedSwitchShowsItsOwnBoxAndSendsNothing) {
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Exactly(kNoUnit), ui::vbOK).WithTitle(ui::Exactly("ChOpen"));
  CtrlRelModM::SetRelState(0x05);
  CtrlRelModM::RelCommand(2);
  EXPECT_EQ(OpenChannel(), -1);
  // Commands() is compared unfolded, because Switches() would turn the five tries into one. No
  // disconnect command follows them, and OpenChannel stays at -1, so ExpectLineGivenBack does not
  // fit this case.
  EXPECT_EQ(sim.Commands(), std::vector<Bytes>(5, OpenRelay()));
  EXPECT_TRUE(relay.ReceivedBytes().empty());
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_EQ(DevLine().BaudRate(), kLineBaud);
  EXPECT_EQ(CtrlRelModM::GetRelState(), 0x05);
}

}  // namespace
}  // namespace relaytest
