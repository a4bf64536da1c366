// The counter line: its settings and their text form, opening and closing on a pseudo-terminal.
#include <gtest/gtest.h>

#include "base/splmainm.h"
#include "link/counter/rs232c.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/pty_pair.h"

namespace {

// Tests the counter line first as a plain set of settings and then as an open port. Settings
// arrive through overloaded lets or as one delimited text, and both ways end in the same fields,
// which DevStart later hands to the port control. The port tests run against a simulated pair on
// port 213, whose far end shows the bytes that were sent. A failed start returns false and leaves
// its reason in ErrMsg and ErrCode.
constexpr int kCom = 213;

TEST(RS232CSettings, LetsTakeOnlyWhatTheyAccept) {
  RS232C line;
  EXPECT_EQ(line.ObjStr(","), "1,19200,None,8,1,300,0");
  line.NumPort(0);
  line.NumPort(-2);
  EXPECT_EQ(line.NumPort(), 1);
  line.DataBits(9);
  EXPECT_EQ(line.DataBits(), 8);
  struct Stop {
    double set, stored;
  };
  // The cases share one line, so their order matters: 1.3 becomes 1.5 and 1.2 becomes 1, while 2.5
  // and 0.5 end on what the case before them stored, 1 and 2.
  for (const Stop& s : {Stop{1.3, 1.5}, Stop{1.2, 1}, Stop{2.5, 1}, Stop{2, 2}, Stop{0.5, 2}}) {
    line.StopBits(s.set);
    EXPECT_EQ(line.StopBits(), s.stored) << s.set;
  }
  line.Parity("  even");
  EXPECT_EQ(line.Parity(), "Even");
  line.Parity("x-parity");
  EXPECT_EQ(line.Parity(), "Even");
  line.Parity("m");
  EXPECT_EQ(line.Parity(), "Mark");
  line.BaudRate(20000);
  EXPECT_EQ(line.BaudRate(), 19200);
  line.TimeOut(0);
  EXPECT_EQ(line.TimeOut(), 300);
  line.UseRTS(true);
  line.StopBits(1.5);
  EXPECT_EQ(line.ObjStr("|"), "1|19200|Mark|8|1.5|300|1");
}

TEST(RS232CSettings, TextFormFillsFieldsUpToTheFirstMissingOne) {
  RS232C line;
  line.ObjStr(",", "3,9600");
  EXPECT_EQ(line.ObjStr(","), "3,9600,None,8,1,300,0");
  line.ObjStr(",", "");
  line.ObjStr("", "5,1200");
  EXPECT_EQ(line.ObjStr(","), "3,9600,None,8,1,300,0");
  line.ObjStr(";", "4;115200;Odd;7;2;900;1");
  EXPECT_EQ(line.ObjStr(","), "4,115200,Odd,7,2,900,1");
  // Refused values keep what was there; text where a number belongs is skipped.
  line.ObjStr(",", "x,abc,N,9,3,-1,0");
  // Only N and the last 0 are taken here; x and abc are no numbers, and 9 data bits, 3 stop bits
  // and a time-out of -1 are refused.
  EXPECT_EQ(line.ObjStr(","), "4,115200,None,7,2,900,0");
  // The port number is stored without the check of its let.
  line.ObjStr(",", "0");
  EXPECT_EQ(line.NumPort(), 0);
}

class RS232CPort : public stx::uitest::RealTimeUiTest {
 protected:
  // The pair is a member and so exists before SetUp, which lets the refreshed list of port names
  // include it.
  void SetUp() override { RefreshComPortNames(); }
  stx::sim::PtyPair far{kCom};
};

TEST_F(RS232CPort, AnAbsentPortIsRefusedWithoutTouchingTheControl) {
  stx::sim::MissingPort absent(251);
  RefreshComPortNames();
  RS232C line;
  line.NumPort(251);
  EXPECT_FALSE(line.DevStart());
  EXPECT_EQ(line.ErrMsg(), "На компьютере не найден СОМ251");
  EXPECT_EQ(line.ErrCode(), "0");
  // The control still has port 1 although the line asks for 251, so the refusal came before the
  // port number was passed on.
  EXPECT_EQ(line.CommP().CommPort(), 1);
  EXPECT_FALSE(line.IsOpen());
}

TEST_F(RS232CPort, OpensWithItsSettingsTextAndCloses) {
  RS232C line;
  line.NumPort(kCom);
  ASSERT_TRUE(line.DevStart()) << line.ErrMsg();
  EXPECT_TRUE(line.IsOpen());
  EXPECT_GE(line.CommId(), 0);
  EXPECT_EQ(line.CommP().Settings(), "19200,n,8,1");
  EXPECT_EQ(line.CommP().CommPort(), kCom);
  EXPECT_EQ(line.CommP().RThreshold(), 0);
  // Bytes go through the control both ways.
  EXPECT_EQ(line.CommP().Output({0x40, 1, 2, 3}), 0);
  EXPECT_EQ(far.Read(500), (std::vector<uint8_t>{0x40, 1, 2, 3}));
  // Opening again closes and reopens the port with the new settings.
  line.StopBits(2);
  line.Parity("E");
  ASSERT_TRUE(line.DevStart());
  EXPECT_EQ(line.CommP().Settings(), "19200,e,8,2");
  line.DevStop();
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.CommId(), -1);
  // Stopping a closed line only resets its handle.
  line.DevStop();
  EXPECT_EQ(line.CommId(), -1);
}

TEST_F(RS232CPort, APortHeldElsewhereCannotBeOpened) {
  RS232C first, second;
  first.NumPort(kCom);
  second.NumPort(kCom);
  ASSERT_TRUE(first.DevStart());
  // The port is listed, so the start gets past the name check and fails at the open itself, which
  // gives code -3 where an absent port leaves 0.
  EXPECT_FALSE(second.DevStart());
  EXPECT_EQ(second.ErrMsg(), "ОШИБКА - не могу открыть COM213.");
  EXPECT_EQ(second.ErrCode(), "-3");
  second.ErrClear();
  EXPECT_EQ(second.ErrMsg(), "");
  EXPECT_EQ(second.ErrCode(), "0");
}

TEST(CounterLineGlobal, StartsWithTheStartUpDefaults) {
  auto line = ResetCounterLine();
  EXPECT_EQ(&CounterLine(), line.get());
  EXPECT_EQ(CounterLine().NumPort(), 1);
  EXPECT_EQ(CounterLine().CommP().InBufferSize(), 16384);
  EXPECT_EQ(CounterLine().CommP().OutBufferSize(), 512);
  EXPECT_EQ(CounterLine().name(), "RS232C");
}

}  // namespace
