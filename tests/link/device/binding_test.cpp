// The driver contract and the binding of a device record to the driver of its model by the device type code.
#include "device_fixture.h"

namespace devtest {
namespace {

// Covers how a type code leads to a driver object and what a device record does with the driver it
// gets. A code is first folded to the stored code of its model, under which one shared driver is
// registered, created or released. Setting Connected on a record looks that driver up, asks it for
// its time-outs and standard settings, and ends with the record bound or unbound. The driver has
// to be in the table before the record gets its code, so tests that expect a bound record call
// PutDriver first.
TEST(BindingTable, CodesMapToTheirModelsStoredCodes) {
  struct Case {
    int32_t given, stored;
    const char* cls;
    const char* global;
  };
  // Four codes are folded into another code's model: 7 to 9, 8 to 3, 11 to 10 and 18 to 19. Codes
  // without a model, such as 0, -3 and 20, give 0 and empty names.
  const Case cases[] = {
      {1, 1, "OvFBC", "DrvFb"},        {2, 2, "OvNOKC", "DrvNok"},         {3, 3, "OvGT10C", "DrvGt10"},
      {8, 3, "OvGT10C", "DrvGt10"},    {4, 4, "OvZDC", "DrvZd"},           {5, 5, "OvW010C", "DrvW010"},
      {6, 6, "OvW020C", "DrvW020"},    {7, 9, "OvDK5xxC", "DrvDk5xx"},     {9, 9, "OvDK5xxC", "DrvDk5xx"},
      {10, 10, "OvGT77C", "DrvGt77"},  {11, 10, "OvGT77C", "DrvGt77"},     {12, 12, "OvPELC", "DrvPel"},
      {13, 13, "OvALPO311C", "DrvAlpo311"}, {14, 14, "OvDK1xxC", "DrvDk1xx"}, {15, 15, "OvALPO222C", "DrvAlpo222"},
      {16, 16, "OvLIMC", "DrvLim"},    {17, 17, "MassC", "DrvMass"},       {18, 19, "OvDK7xxC", "DrvDk7xx"},
      {19, 19, "OvDK7xxC", "DrvDk7xx"}, {0, 0, "", ""},                    {-3, 0, "", ""},
      {20, 0, "", ""},                 {25, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(DevBinding::StoredCode(c.given), c.stored);
    EXPECT_EQ(DevBinding::DriverClassName(c.given), c.cls);
    EXPECT_EQ(DevBinding::DriverGlobalName(c.given), c.global);
  }
}

TEST(BindingTable, RegisteredClassesAreCreatedOnceOnTheDeviceLine) {
  DeviceState state;
  int made = 0;
  EXPECT_FALSE(DevBinding::RegisterDriverClass(20, [] { return std::make_shared<TestDriver>(1, 1); }));
  // Registered under 8 but found under 3 below, because both fold to stored code 3.
  ASSERT_TRUE(DevBinding::RegisterDriverClass(8, [&] {
    ++made;
    return std::make_shared<TestDriver>(300, 20);
  }));
  EXPECT_EQ(DevBinding::Driver(3), nullptr) << "nothing exists before the start-up creates it";
  DevBinding::CreateDrivers();
  // The second call must leave the existing object alone; otherwise made would be 2 and records
  // could hold a driver the table no longer has.
  DevBinding::CreateDrivers();
  EXPECT_EQ(made, 1);
  ASSERT_NE(DevBinding::Driver(3), nullptr);
  EXPECT_EQ(DevBinding::Driver(3), DevBinding::Driver(8)) << "one shared object per model";
  EXPECT_EQ(DevBinding::Driver(3)->CommDev(), DevLinePtr());
  DevBinding::ReleaseDrivers();
  EXPECT_EQ(DevBinding::Driver(3), nullptr);
  DevBinding::CreateDrivers();
  EXPECT_EQ(made, 2) << "the registered class stays after the release";
}

TEST(DriverContract, RepeatCountKeepsOneToThirty) {
  TestDriver d(300, 20, 5, 0);
  EXPECT_EQ(d.RepeatCount(), 5);
  EXPECT_EQ(d.Node(), 0);
  d.RepeatCount(0);
  EXPECT_EQ(d.RepeatCount(), 5);
  d.RepeatCount(-4);
  EXPECT_EQ(d.RepeatCount(), 5);
  d.RepeatCount(31);
  EXPECT_EQ(d.RepeatCount(), 30);
  d.RepeatCount(1);
  EXPECT_EQ(d.RepeatCount(), 1);
}

// A model that lacks a member gives a defined "not answered" for it.
TEST(DriverContract, MissingMembersAnswerNothing) {
  // Leaves the optional members to the base class, whose empty optional means that the model lacks
  // the operation. A caller can tell this from false, which is an operation that failed.
  struct Bare : DeviceDriver {
    int32_t DevVer(std::string&) override { return 0; }
    int16_t CheckConnect(OvSensor&, const std::string&) override { return 0; }
    int32_t GetDevNum(OvLbMod::PrmValue&) override { return 0; }
    bool TestVer(int32_t&, bool&, bool&, int32_t&, std::string&) override { return false; }
    bool ReadRSV(OvSensor&, bool, bool) override { return false; }
    bool StandartSet(OvSensor&, bool) override { return false; }
    bool WriteStd(OvSensor&) override { return true; }
    void ViewDev(OvSensor&) override {}
    int32_t WrtSts() override { return 1; }
  } bare;
  OvSensor snr;
  std::vector<int16_t> regs(1, 7);
  EXPECT_FALSE(bare.InterDelay(snr).has_value());
  EXPECT_FALSE(bare.WriteRSV(snr, true, true).has_value());
  EXPECT_FALSE(bare.ReadRInt(0, 1, regs).has_value());
  EXPECT_EQ(regs[0], 7);
  double k = 1, p = 2, div = 3;
  EXPECT_FALSE(bare.WriteAllKP(k, p, div).has_value());
  EXPECT_EQ(bare.RepeatCount(), 3);
  EXPECT_EQ(bare.Node(), 1);
}

class BindTest : public DeviceTest {};

TEST_F(BindTest, ACodeBindsItsModelAndAppliesTheTimeOutsWithTheLineClosed) {
  auto gt10 = PutDriver(3, 300, 20);
  OvSensor snr;
  snr.Connected(8);
  EXPECT_EQ(snr.Connected(), 3);
  EXPECT_EQ(snr.Device(), gt10);
  // 300 and 20 travel from the driver's constructor through InterDelay and ApplyTimeouts into the
  // record.
  EXPECT_EQ(snr.TotalTM(), 300);
  EXPECT_EQ(snr.InterTM(), 20);
  EXPECT_FALSE(DevLine().IsOpen());
  // The standard-settings request is asked of the new driver.
  EXPECT_EQ(gt10->Count("StandartSet"), 1);
  // The driver's true comes back as -1, the Basic form of True; without a driver the answer is 0.
  EXPECT_EQ(snr.StandartSet(), -1);
}

TEST_F(BindTest, CodesOutsideTheTableReleaseTheDriverAndKeepTheCode) {
  auto gt77 = PutDriver(10, 300, 30);
  OvSensor snr;
  snr.Connected(11);
  ASSERT_EQ(snr.Connected(), 10);
  ASSERT_EQ(snr.Device(), gt77);
  // The stored code stays 10 although each of these folds to 0, and only the driver is released.
  for (int32_t code : {0, 25, -1, 20}) {
    snr.Connected(code);
    EXPECT_EQ(snr.Connected(), 10) << code;
    EXPECT_EQ(snr.Device(), nullptr) << code;
  }
  // The operations then act as without a driver.
  EXPECT_EQ(snr.CheckConnect(true), -1);
  // 1 is the write-protected answer, so a record without a driver counts as protected.
  EXPECT_EQ(snr.WrtSts(), 1);
  EXPECT_FALSE(snr.WriteRSV(true, true));
  EXPECT_TRUE(snr.WriteStd(""));
  EXPECT_EQ(snr.StandartSet(), 0);
}

TEST_F(BindTest, ARefusedTimeOutUnbindsTheRecord) {
  auto dk = PutDriver(9, 500, 30);
  dk->interDelayFails = true;
  OvSensor snr;
  snr.Connected(7);
  // A time-out request answered with false clears the code as well as the driver, whereas a model
  // with no driver object keeps its code.
  EXPECT_EQ(snr.Connected(), 0);
  EXPECT_EQ(snr.Device(), nullptr);
  EXPECT_EQ(snr.TotalTM(), -1);
}

TEST_F(BindTest, AModelWithoutTimeOutsBindsOnTheLineDefaults) {
  auto w010 = PutDriver(5);
  w010->hasInterDelay = false;
  OvSensor snr;
  // Values are planted here so that the -1 below shows the binding reset them.
  snr.TotalTM(777);
  snr.InterTM(77);
  snr.Connected(5);
  EXPECT_EQ(snr.Connected(), 5);
  EXPECT_EQ(snr.Device(), w010);
  EXPECT_EQ(snr.TotalTM(), -1);
  EXPECT_EQ(snr.InterTM(), -1);
}

TEST_F(BindTest, AModelWithoutADriverObjectKeepsItsCodeUnbound) {
  OvSensor snr;
  snr.Connected(11);
  EXPECT_EQ(snr.Connected(), 10);
  EXPECT_EQ(snr.Device(), nullptr);
  EXPECT_EQ(snr.CheckConnect(true), -1);
  EXPECT_EQ(snr.StandartSet(), 0);
  EXPECT_EQ(snr.TotalTM(), -1);
}

TEST_F(BindTest, AModelWithoutWriteRSVWritesNothingAndShowsNothing) {
  auto w010 = PutDriver(5);
  w010->hasInterDelay = false;
  w010->hasWriteRSV = false;
  OvSensor snr;
  snr.Connected(5);
  snr.KTxt("1.02");
  snr.PTxt("0.3");
  EXPECT_FALSE(snr.WriteRSV(true, true));
  EXPECT_TRUE(ui->Boxes().empty());
}

}  // namespace
}  // namespace devtest
