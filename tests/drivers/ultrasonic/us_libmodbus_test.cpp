// Both ultrasonic drivers against libmodbus serving a register map as the RTU slave on the master side of a
// pseudo-terminal pair: no code of ours answers, so the frames of functions 3, 4 and 16 are checked by an
// independent peer.
#include "tests/drivers/common/libmodbus_slave.h"
#include "us_fixture.h"

namespace ustest {
namespace {

// Seeds the slave's register map in memory, lets a driver talk to it over the line, then checks
// the sensor row, the driver's register image or the map itself. Input and holding registers are
// separate tables, so each value must be seeded in the one the driver reads. Both drivers share
// one line and one row, and each test exercises one driver.
class UsLibModbusTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 246;
  // Must exceed the highest register used: the float at 0xC0F6 also takes 0xC0F7.
  static constexpr int kRegs = 0xC200;
  void SetUp() override {
    ASSERT_TRUE(slave.Ok());
    // Borrowed from the slave, which must have started: the tests write through this pointer
    // unchecked.
    map = slave.map;
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 30)) << line->ErrMsg();
    d311.CommDev(line);
    d222.CommDev(line);
    CurDev() = snr;
  }
  void TearDown() override {
    CurDev().reset();
    d311.CommDev(nullptr);
    d222.CommDev(nullptr);
  }
  void PutFloat(int reg, float f) { drvtest::LibModbusSlave::PutFloat(map->tab_registers, reg, f); }
  float Holding(int reg) const { return slave.Holding(reg); }

  drvtest::LibModbusSlave slave{kCom, 1, kRegs};
  modbus_mapping_t* map = nullptr;
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvALPO311C d311;
  OvALPO222C d222;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
};

TEST_F(UsLibModbusTest, SingleChannelReadRSVAndStandardSettings) {
  map->tab_input_registers[5] = 0;
  PutFloat(0xC0CE, 50.0f);
  PutFloat(0xC0D8, 400000.0f);
  PutFloat(0xC0F0, 1.01f);
  PutFloat(0xC0F2, 0.1f);
  PutFloat(0xC0F4, 1.02f);
  // K and P both differ from the first pair (1.01, 0.1), hence UseRangeDev 1 below; equal pairs
  // would give 0.
  PutFloat(0xC0F6, 0.2f);
  snr->DevVer(1);
  ASSERT_TRUE(d311.ReadRSV(*snr, true, true));
  EXPECT_FLOAT_EQ(snr->DiameterVal(), 50);
  EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 400);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.01f);
  EXPECT_EQ(snr->UseRangeDev(), 1);
  EXPECT_EQ(snr->MainK(), "1.02");

  drvtest::LibModbusSlave::PutFloat(map->tab_input_registers, 0xC000, 12.7f);
  ASSERT_TRUE(d311.WriteStd(*snr));
  EXPECT_EQ(map->tab_registers[7], 10);
  EXPECT_EQ(map->tab_registers[19], 2);
  EXPECT_EQ(map->tab_registers[0x4066], 100);
  EXPECT_EQ(Holding(0xC0D8), 400.0f);
  // 2500 is the square of the diameter 50 read above.
  EXPECT_EQ(Holding(0xC0D6), static_cast<float>(2500 * 0.0000226195));
  // The 12.7 seeded in the input table arrives here as a whole number.
  EXPECT_EQ(Holding(0xC0DE), 13.0f);
}

TEST_F(UsLibModbusTest, TwoChannelViewRead) {
  map->tab_input_registers[324] = 17;
  map->tab_registers[393] = 1;
  // High word first: 0x0001E240 is 65536 + 57920 = 123456.
  map->tab_registers[389] = 0x0001;
  map->tab_registers[390] = 0xE240;
  PutFloat(155, 49.0f);
  PutFloat(157, 96.0f);
  PutFloat(219, 1.48f);
  map->tab_input_registers[210] = 2;
  ASSERT_TRUE(d222.ReadForView(nullptr));
  EXPECT_EQ(d222.MRegRInt(10), 17);
  EXPECT_EQ(d222.MRegWChr(62), 1);
  EXPECT_EQ(d222.MRegWLng(0), 123456);
  // Image indexes count values, not registers: the floats at 155 and 157 are neighbours 28 and 29.
  EXPECT_EQ(d222.MRegWSng(28), 49.0f);
  EXPECT_EQ(d222.MRegWSng(29), 96.0f);
  EXPECT_EQ(d222.MRegWSng(58), 1.48f);
  EXPECT_EQ(d222.MRegRChr(14), 2);
  EXPECT_EQ(d222.WrtSts(), 0);
}

}  // namespace
}  // namespace ustest
