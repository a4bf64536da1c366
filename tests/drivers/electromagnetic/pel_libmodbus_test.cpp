// The meter with the conductivity test against libmodbus serving a register map as the RTU slave on the master
// side of a pseudo-terminal pair: no code of ours answers, so the frames are checked by an independent peer.
#include "em_fixture.h"
#include "tests/drivers/common/libmodbus_slave.h"

namespace emtest {
namespace {

class PelLibModbusTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 241;
  static constexpr int kRegs = 0xC100;
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    ASSERT_TRUE(slave.Ok());
    map = slave.map;
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 30)) << line->ErrMsg();
    pel.CommDev(line);
  }
  void TearDown() override { pel.CommDev(nullptr); }
  static void PutFloat(uint16_t* regs, int reg, float f) { drvtest::LibModbusSlave::PutFloat(regs, reg, f); }
  float Holding(int reg) const { return slave.Holding(reg); }

  drvtest::LibModbusSlave slave{kCom, 1, kRegs};
  modbus_mapping_t* map = nullptr;
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvPELC pel;
  OvSensor snr;
};

TEST_F(PelLibModbusTest, StandardSettingsOfAForwardMeter) {
  map->tab_input_registers[38] = 2;  // set-up mode
  PutFloat(map->tab_input_registers, 0xC034, 12.0f);
  PutFloat(map->tab_registers, 0xC0D6, 1.0f);
  map->tab_registers[146] = 77;
  snr.Reverse(false);
  snr.DiameterVal(100);
  ASSERT_TRUE(pel.WriteStd(snr));
  const uint16_t* h = map->tab_registers;
  EXPECT_EQ(h[134], 2);
  EXPECT_EQ(h[135], 2);
  EXPECT_EQ((std::vector<uint16_t>{h[153], h[154], h[155], h[156]}), (std::vector<uint16_t>{3, 0, 3, 1}));
  EXPECT_EQ((std::vector<uint16_t>{h[138], h[139], h[140], h[141], h[142]}), (std::vector<uint16_t>{1, 0, 0, 0, 4}));
  EXPECT_EQ(h[170], 100);
  EXPECT_EQ((std::vector<uint16_t>{h[0x401F], h[0x4020], h[0x4021], h[0x4022]}),
            (std::vector<uint16_t>{1750, 1, 1750, 1}));
  EXPECT_EQ(h[0x4025], 2000);
  EXPECT_EQ(h[0x4026], 2000);
  EXPECT_EQ(h[55], 1);
  EXPECT_EQ(h[57], 2);
  EXPECT_EQ(h[146], 77) << "not a standard setting";
  // Qmax 12 m3/h is 200 l/min.
  EXPECT_FLOAT_EQ(Holding(0xC026), 200.0f);
  EXPECT_FLOAT_EQ(Holding(0xC0F6), 200.0f);
  EXPECT_FLOAT_EQ(Holding(0xC02A), 0.0f);
  EXPECT_FLOAT_EQ(Holding(0xC0EC), 15.0f) << "the standard pulse weight of DN 100";
  EXPECT_FLOAT_EQ(Holding(0xC0F2), 15.0f);
  for (int reg : {0xC0D6, 0xC0D8, 0xC0DE, 0xC0E0, 0xC0E6, 0xC0E8}) EXPECT_FLOAT_EQ(Holding(reg), 0.0f) << reg;
  // What the driver read stays in its image.
  EXPECT_EQ(pel.MRegRChr(38), 2);
  EXPECT_FLOAT_EQ(pel.MRegRSng(26), 12.0f);
}

TEST_F(PelLibModbusTest, ReadForViewAndAnExceptionFromTheLibrary) {
  map->tab_registers[0] = 1;
  map->tab_registers[1] = 20;
  map->tab_registers[184] = 1;
  PutFloat(map->tab_registers, 0xC0EC, 400.0f);
  map->tab_registers[0x8008] = 0x0001;
  map->tab_registers[0x8009] = 0xE240;
  map->tab_input_registers[46] = 0x0003;
  map->tab_input_registers[47] = 0x0006;
  PutFloat(map->tab_input_registers, 0xC034, 6.0f);
  ASSERT_TRUE(pel.ReadForView(&snr));
  EXPECT_EQ(pel.MRegWChr(1), 20);
  EXPECT_EQ(pel.MRegWChr(184), 1);
  EXPECT_EQ(pel.MRegWLng(4), 123456);
  EXPECT_FLOAT_EQ(pel.MRegWSng(118), 400.0f);
  EXPECT_EQ(pel.MRegRChr(46), 0x0303);
  EXPECT_NEAR(snr.MaxQ(), 100.0, 1e-9);
  // Beyond the library's map: its exception keeps the image, a write gives -2.
  std::vector<int16_t> arr{9};
  EXPECT_EQ(pel.ReadRInt(0xC200, 1, arr), std::optional<int32_t>(-1));
  EXPECT_EQ(arr, std::vector<int16_t>{9});
  const int16_t one[] = {1};
  EXPECT_EQ(pel.WriteWInt(0xC200, 1, std::span<const int16_t>(one)), -2);
}

}  // namespace
}  // namespace emtest
