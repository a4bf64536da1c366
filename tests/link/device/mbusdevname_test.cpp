// The ModBus identification over a real line: a simulated meter on a pseudo-terminal answers function 17.
#include <cstdio>

#include "device_fixture.h"
#include "link/device/mbusdevname.h"
#include "sim/meters/meters.h"

namespace devtest {
namespace {

using stx::sim::ModbusMeter;

class IdentTextTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 231;
  void SetUp() override {
    RefreshComPortNames();
    line.NumPort(kCom);
    ASSERT_TRUE(line.DevStart(stx::sim::kReplyBoundMs, 20)) << line.ErrMsg();
  }
  int16_t Ask(std::string& dname) { return MBusDevName(line, dname, 7, 1); }
  ModbusMeter meter{kCom, 7};
  RS232QRN line;
};

TEST_F(IdentTextTest, VersionGroupsGiveTheirCodes) {
  struct Case {
    const char* text;
    int16_t code;
  };
  const Case cases[] = {
      {"Расходомер 41.76.01.02", 3},
      {"Расходомер 41.77.01.02", 10},
      {"41.00.01.02", 3},
      {"Ультразвук-Л 23.99.01.02 вер", 16},
      {"Ультразвук 76.02.03.11", 9},
      {"torvex kel 76.02.03.11 export", 13},
      {"Прибор П 76.71.00.05", 12},
      {"Прибор П 76.72.00.05", -2},
      {"Многолучевой 77.05.01.00", 19},
      {"Модель 78.00.01.00", 13},
      {"Модель 68.00.01.00", 13},
      {"Прибор-X 68.01.01.00", -2},
      {"Многолучевой 37.00.01.04", 14},
      {"Многолучевой 37.10.02.00", 15},
      {"Прибор-X 55.00.01.02", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    meter.SetIdentification(c.text);
    std::string dname = "old";
    EXPECT_EQ(Ask(dname), c.code);
    EXPECT_EQ(dname, c.text);
  }
}

TEST_F(IdentTextTest, NumberedTextsTakeTheirNameFromTheSecondText) {
  std::string dname;
  meter.SetIdentification("12 ver 3.4", "Ультразвук-10", true);
  EXPECT_EQ(Ask(dname), 5);
  EXPECT_EQ(dname, "Ультразвук-10 12 ver 3.4") << "the name comes in code page 866";

  meter.SetIdentification("Версия 27 сборка", "Ультразвук-20", false);
  EXPECT_EQ(Ask(dname), 6);
  EXPECT_EQ(dname, "Ультразвук-20 27 сборка");

  meter.SetIdentification(" 9 без имени");
  EXPECT_EQ(Ask(dname), 5);
  EXPECT_EQ(dname, " 9 без имени");

  // A group outside the table, its word beginning at the 8th character: a numbered text without a name.
  meter.SetIdentification("Модель 68.01.01.00");
  EXPECT_EQ(Ask(dname), 6);
  EXPECT_EQ(dname, " 68.01.01.00");

  meter.SetIdentification("Прибор без версии");
  EXPECT_EQ(Ask(dname), -2);
  EXPECT_EQ(dname, "Прибор без версии");
}

TEST_F(IdentTextTest, SilenceExceptionsAndShortReplies) {
  std::string dname = "old";
  meter.SetIdentificationSilent();
  EXPECT_EQ(Ask(dname), 0);
  EXPECT_EQ(dname, "old");
  // An exception names no device: dname says what came instead, for the box of an unknown device.
  meter.SetIdentificationException(1);
  EXPECT_EQ(Ask(dname), -2);
  Bytes exception{7, 0x91, 1};
  stx::sim::AppendCrc(exception);
  char crc[8];
  std::snprintf(crc, sizeof crc, " %02X %02X", exception[3], exception[4]);
  EXPECT_EQ(dname, "Ответ прибора - исключение ModBus 01: 07 91 01" + std::string(crc));
  dname = "old";
  meter.SetIdentificationBytes({});
  EXPECT_EQ(Ask(dname), -1);
  EXPECT_EQ(line.ErrMsg(), "От прибора получен странный ответ (MBusDevName).");
  EXPECT_EQ(dname, "old");
  // A text without its zero byte ends with the data.
  meter.SetIdentificationBytes({'4', '1', '.', '7', '7', '.', '0', '1', '.', '0', '2'});
  EXPECT_EQ(Ask(dname), 10);
  EXPECT_EQ(dname, "41.77.01.02");
  ASSERT_GE(meter.Requests().size(), 1u);
  Bytes request{7, 17};
  stx::sim::AppendCrc(request);
  EXPECT_EQ(meter.Requests().back(), request);
}

// The reply read from its bytes: the data end at the byte count or at the checksum, whichever comes first, and
// nothing behind them is read (the two checksum bytes here are anything).
TEST(IdentReplyTest, TheDataEndAtTheByteCountOrTheChecksum) {
  struct Case {
    const char* what;
    Bytes reply;
    int16_t code;
    std::string dname;
  };
  const Case cases[] = {
      {"a count past the reply",
       {7, 17, 200, '4', '1', '.', '7', '7', '.', '0', '1', '.', '0', '2', 0x31, 0x37},
       10,
       "41.77.01.02"},
      {"a count before the checksum",
       {7, 17, 5, '1', '2', ' ', 'v', 'x', '4', '1', '.', 0, 'Z', 0x31, 0x37},
       5,
       " 12 vx"},
      {"the name behind the zero", {7, 17, 6, '1', '2', 0, 0x8F, 0xA0, 0xE0, 0x31, 0x37}, 5, "Пар 12"},
      {"no data", {7, 17, 0, '4', '1', 0x31, 0x37}, -2, ""},
      {"no room for data", {7, 17, 9, 0x31, 0x37}, -1, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dname = "old";
    EXPECT_EQ(DevIdent::ReadReply(c.reply.data(), c.reply.size(), dname), c.code);
    EXPECT_EQ(dname, c.dname);
  }
}

// The simulated meters' texts are the ones the program finds their codes in.
TEST_F(IdentTextTest, SimulatedMeterTextsMatchTheirCodes) {
  for (int code : {3, 5, 6, 9, 10, 12, 13, 14, 15, 16, 19}) {
    SCOPED_TRACE(code);
    std::string second;
    const std::string text = stx::sim::IdentificationText(code, &second);
    if (second.empty())
      meter.SetIdentification(text);
    else
      meter.SetIdentification(text, second, code == 5);
    std::string dname;
    EXPECT_EQ(Ask(dname), code);
  }
}

}  // namespace
}  // namespace devtest
