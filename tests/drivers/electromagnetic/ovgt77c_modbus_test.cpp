// The later meter's driver against libmodbus as the ModBus RTU slave on a pseudo-terminal pair: no code of ours
// answers the register functions, so the frames and the byte order are checked against an implementation we did
// not write. Function 7, which libmodbus does not serve, is answered by hand.
#include <gtest/gtest.h>
#include <modbus.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/splmainm.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/modbus_slave.h"
#include "sim/pty_pair.h"

namespace {

constexpr int kCom = 243;
constexpr int kSlave = 7;
constexpr int kBank = 0xC100;  // every register the meter has lies below

class Gt77LibModbus : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    map = modbus_mapping_new(32, 16, kBank, kBank);
    ASSERT_NE(map, nullptr);
    ctx = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);  // never opened: it talks on the pair's master side
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, kSlave);
    modbus_set_socket(ctx, pty.MasterFd());
    modbus_set_indication_timeout(ctx, 0, 50000);
    server = std::thread([this] {
      uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
      while (running) {
        const int rc = modbus_receive(ctx, query);
        if (rc <= 0) continue;
        if (query[1] == 7) {
          stx::sim::Bytes reply{query[0], 7, status.load()};
          stx::sim::AppendCrc(reply);
          pty.Write(reply);
          continue;
        }
        modbus_reply(ctx, query, rc, map);
      }
    });
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 30)) << line->ErrMsg();
    driver.CommDev(line);
    driver.Node(kSlave);
    snr.DevVer(2);
  }
  void TearDown() override {
    running = false;
    if (server.joinable()) server.join();
    driver.CommDev(nullptr);
    line->DevStop();
    if (ctx) modbus_free(ctx);
    if (map) modbus_mapping_free(map);
  }
  // libmodbus 3.1.6 swaps the bytes of each register in modbus_set_float_abcd on little-endian hosts while its
  // modbus_get_float_abcd reads the order right: the pair is put right when the two disagree.
  static void PutFloat(float f, uint16_t* dest) {
    modbus_set_float_abcd(f, dest);
    if (modbus_get_float_abcd(dest) != f) {
      for (int k = 0; k < 2; ++k) dest[k] = static_cast<uint16_t>(dest[k] << 8 | dest[k] >> 8);
    }
    ASSERT_EQ(modbus_get_float_abcd(dest), f);
  }
  void SetFloat(uint16_t reg, float f) { PutFloat(f, map->tab_registers + reg); }
  void SetInputFloat(uint16_t reg, float f) { PutFloat(f, map->tab_input_registers + reg); }
  float Float(uint16_t reg) const { return modbus_get_float_abcd(map->tab_registers + reg); }

  stx::sim::PtyPair pty{kCom};
  modbus_mapping_t* map = nullptr;
  modbus_t* ctx = nullptr;
  std::atomic<bool> running{true};
  std::atomic<uint8_t> status{0};
  std::thread server;
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvGT77C driver;
  OvSensor snr;
};

TEST_F(Gt77LibModbus, Variant2ReadForViewOverFunctionsOneToFour) {
  for (int k = 0; k < 8; ++k) map->tab_registers[k] = static_cast<uint16_t>(10 + k);
  map->tab_registers[21] = 3;
  map->tab_registers[22] = 1;
  map->tab_registers[23] = 3;
  map->tab_registers[0x4001] = 5;
  map->tab_registers[0x4011] = 200;
  map->tab_registers[0x8000] = 0x000F;  // 1000000
  map->tab_registers[0x8001] = 0x4240;
  SetFloat(0xC02E, 62.5f);
  SetFloat(0xC048, 1000.5f);
  SetFloat(0xC04A, -2.25f);
  map->tab_input_registers[0] = 0;
  map->tab_input_registers[1] = 0x8001;
  map->tab_input_registers[7] = 1;
  map->tab_input_registers[14] = 0x0030;
  SetInputFloat(0xC000, 36.0f);
  SetInputFloat(0xC002, 1005.0f);
  SetInputFloat(0xC004, 995.0f);
  SetInputFloat(0xC008, 12.75f);
  map->tab_bits[2] = 1;
  map->tab_bits[3] = 0;
  map->tab_input_bits[0] = 1;

  ASSERT_TRUE(driver.ReadForView(&snr));
  for (int k = 0; k < 8; ++k) EXPECT_EQ(driver.MRegWChr(k), 10 + k);
  EXPECT_EQ(driver.MRegWChr(23), 3);
  EXPECT_EQ(driver.MRegWInt(1), 5);
  EXPECT_EQ(driver.MRegWInt(17), 200);
  EXPECT_EQ(driver.MRegWLng(0), 1000000);
  EXPECT_FLOAT_EQ(driver.MRegWSng(23), 62.5f);
  EXPECT_FLOAT_EQ(driver.MRegWSng(36), 1000.5f);
  EXPECT_FLOAT_EQ(driver.MRegWSng(37), -2.25f);
  EXPECT_EQ(driver.MRegRChr(1), static_cast<int16_t>(0x8001));
  EXPECT_EQ(driver.MRegRChr(7), 1);
  EXPECT_EQ(driver.MRegRChr(14), 0x0030);
  EXPECT_FLOAT_EQ(driver.MRegRSng(0), 36.0f);
  EXPECT_FLOAT_EQ(driver.MRegRSng(2), 995.0f);
  EXPECT_FLOAT_EQ(driver.MRegRSng(4), 12.75f);
  EXPECT_EQ(driver.MRegWByte(2), 1);
  EXPECT_EQ(driver.MRegWByte(3), 0);
  EXPECT_EQ(driver.MRegRByte(0), 1);
  EXPECT_EQ(snr.MaxQ(), 600.0) << "36 m3/h in l/min, without the noise of the Single scaled";

  // The detector switch goes out as a coil of function 5, the calibration reads the coil back.
  driver.MRegWByte(2, 0);
  EXPECT_TRUE(driver.WriteFromView(&snr, 0x0020));
  EXPECT_EQ(map->tab_bits[2], 0);
}

TEST_F(Gt77LibModbus, ReadRSVAndWriteRSV) {
  map->tab_input_registers[3] = 0;
  map->tab_registers[0x4000] = 80;
  const uint16_t bounds[] = {0, 286, 286, 10000, 10000, 10000};
  for (int k = 0; k < 6; ++k) map->tab_registers[0x4005 + k] = bounds[k];
  // The row's weight is the pulse output's conversion constant; 0xC000 is a stored weight no pulse follows.
  SetFloat(0xC000, 31.0f);
  SetFloat(0xC02E, 25.0f);
  for (uint16_t r = 0xC002; r < 0xC01A; r += 4) {
    SetFloat(r, 1.0125f);
    SetFloat(static_cast<uint16_t>(r + 2), -0.25f);
  }
  snr.Direction(0);
  snr.UseRangePrj(0);
  ASSERT_TRUE(driver.ReadRSV(snr, true, true));
  EXPECT_EQ(snr.Direction(), 1);
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 80.0f);
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 25.0f);
  EXPECT_FLOAT_EQ(snr.KVal(), 1.0125f);
  EXPECT_FLOAT_EQ(snr.PVal(), -0.25f);
  EXPECT_EQ(snr.UseRangeDev(), 0);

  snr.KVal(0.995f);
  snr.PVal(0.125f);
  snr.ImpulseWOutVal(40.0f);
  snr.DiameterVal(100);
  EXPECT_EQ(driver.WriteRSV(snr, true, true), true);
  EXPECT_EQ(map->tab_registers[0x4000], 100);
  EXPECT_FLOAT_EQ(Float(0xC000), 40.0f);
  EXPECT_FLOAT_EQ(Float(0xC02E), 40.0f);
  for (uint16_t r : {0xC002, 0xC00A, 0xC012}) {
    EXPECT_FLOAT_EQ(Float(r), 0.995f) << r;
    EXPECT_FLOAT_EQ(Float(static_cast<uint16_t>(r + 2)), 0.125f) << r;
  }
  EXPECT_FLOAT_EQ(Float(0xC006), 1.0125f);  // the reverse pairs are not the row's direction

  // The protection bit of the hand-made status reply.
  status = 0x10;
  EXPECT_EQ(driver.WrtSts(), 1);
  status = 0xEF;
  EXPECT_EQ(driver.WrtSts(), 0);
}

}  // namespace
