// The 5xx driver against libmodbus serving a register map as the RTU slave on the master side of a pseudo-terminal
// pair: no code of ours answers, so the frames of functions 3, 4 and 16 are checked by an independent peer.
#include "mc_fixture.h"
#include "tests/drivers/common/libmodbus_slave.h"

namespace mctest {
namespace {

class McLibModbusTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 244;
  static constexpr int kRegs = 0xC400;
  void SetUp() override {
    ASSERT_TRUE(slave.Ok());
    map = slave.map;
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 30)) << line->ErrMsg();
    dk5.CommDev(line);
    snr->Link(2);
    CurDev() = snr;
  }
  void TearDown() override {
    CurDev().reset();
    dk5.CommDev(nullptr);
  }
  void PutFloat(int reg, float f) { drvtest::LibModbusSlave::PutFloat(map->tab_registers, reg, f); }
  float Holding(int reg) const { return slave.Holding(reg); }

  drvtest::LibModbusSlave slave{kCom, 1, kRegs};
  modbus_mapping_t* map = nullptr;
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvDK5xxC dk5;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
};

TEST_F(McLibModbusTest, IdentityReadAndWrite) {
  map->tab_registers[0x8006] = 0x0001;
  map->tab_registers[0x8007] = 0xE240;
  map->tab_input_registers[26] = 2;
  map->tab_input_registers[27] = 1;
  map->tab_input_registers[31] = 0;
  OvLbMod::PrmValue v;
  ASSERT_EQ(dk5.GetDevNum(v), 1);
  EXPECT_EQ(v.Txt, "123456");
  EXPECT_EQ(dk5.WrtSts(), 1);
  int32_t lv = 0, ur = 0;
  bool rv = true, rw = false;
  std::string cm = "Ультразвук-4 76.02.03.11";
  ASSERT_TRUE(dk5.TestVer(lv, rv, rw, ur, cm));
  EXPECT_EQ(lv, 3);
  EXPECT_EQ(cm, "ДК522Ж");

  // Channel 2 (index 1) with slot 1 an output board: output 2.
  map->tab_registers[7] = 1;
  map->tab_registers[229] = 1;
  PutFloat(49152 + 4, 2500.0f);
  PutFloat(49696 + 2, 80.0f);
  PutFloat(49296 + 96, 1.02f);
  PutFloat(49306 + 96, 0.5f);
  snr->UnOutN(-1);
  ASSERT_TRUE(dk5.ReadRSV(*snr, true, true));
  EXPECT_EQ(snr->UnOutN(), 2);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
  EXPECT_FLOAT_EQ(snr->PVal(), 0.5f);
  EXPECT_EQ(stx::CDbl(snr->ImpulseWOut()->ValueDev().val), 2.5);

  map->tab_registers[97 + 32] = 1;
  snr->ImpulseWOutVal(4.0f);
  snr->KVal(0.99f);
  snr->PVal(-0.125f);
  ASSERT_EQ(dk5.WriteRSV(*snr, true, false), std::optional<bool>(true));
  EXPECT_FLOAT_EQ(Holding(49156), 4000.0f);
  EXPECT_FLOAT_EQ(Holding(49296 + 96), 0.99f);
  EXPECT_FLOAT_EQ(Holding(49306 + 96), -0.125f);

  // Beyond the library's map: its exception keeps the image, a write gives -2.
  dk5.MRegWSng(0, 9.0f);
  EXPECT_EQ(dk5.ReadWSng(0xC400, 1, dk5.WSng.From(0)), -1);
  EXPECT_FLOAT_EQ(dk5.MRegWSng(0), 9.0f);
  EXPECT_EQ(dk5.WriteWSng(0xC400, 1, dk5.WSng.From(0)), -2);
}

}  // namespace
}  // namespace mctest
