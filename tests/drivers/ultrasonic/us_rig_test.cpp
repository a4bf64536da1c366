// The ultrasonic meters on the simulated rig: each simulated meter sits behind the simulated counter unit's channel
// switch, the program identifies it, binds the driver the family registered, and reads and writes it with the
// device commands; both rows of the two-channel meter reach the one meter.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drivers/ultrasonic/register.h"
#include "link/device/devconm.h"
#include "link/windows/rangef.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/rig/rig_description.h"
#include "sim/rig/sim_rig.h"
#include "tests/drivers/ultrasonic/us_view_read_cases.h"
#include "tests/link/device/rig_fixture.h"

namespace {

namespace ui = stx::ui;
using devtest::kAddr;
using devtest::kCommonChannel;

class UsRigTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    UsDrivers::Register();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    IdentTries() = 0;
  }
  std::shared_ptr<OvSensor> Row(int link) {
    auto r = std::make_shared<OvSensor>();
    r->EntryNum(devtest::kOwnChannel);
    r->ConChannel(devtest::kOwnChannel);
    r->ConChIndex(1);
    r->NetAddr(kAddr);
    r->BdRate(19200);
    r->Link(link);
    return r;
  }
};

TEST_F(UsRigTest, EachSingleChannelVariantIsBoundReadAndWritten) {
  for (int variant : {4, 1}) {
    SCOPED_TRACE(variant);
    stx::sim::Alpo311Sim meter(variant, 0, kAddr);
    meter.SetHoldingLong(0x8000, 4711);
    meter.SetHoldingFloat(0xC0F0, 1.0125f);
    meter.SetHoldingFloat(0xC0F2, -0.25f);
    meter.SetHoldingFloat(0xC0F4, 1.0125f);
    meter.SetHoldingFloat(0xC0F6, -0.25f);
    meter.SetHoldingFloat(0xC0D8, 62500.0f);
    meter.SetClockOffset(3600);
    Attach(kCommonChannel, meter);
    snr = Row(1);
    CurDev() = snr;
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), 13);
    EXPECT_EQ(snr->DevVer(), variant);
    EXPECT_EQ(snr->DevNumTxt(), "4711");
    CloseAfterSuccess();

    int32_t cmd = 3;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(snr->DiameterVal(), 50);
    EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), 62.5f);
    EXPECT_FLOAT_EQ(snr->KVal(), 1.0125f);
    EXPECT_FLOAT_EQ(snr->PVal(), -0.25f);
    EXPECT_EQ(snr->TimeShift(), 1.0f);

    snr->KVal(0.995f);
    snr->PVal(-0.125f);
    snr->UseRangePrj(0);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(0xC0F0), 0.995f);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(0xC0F6), -0.125f);
    EXPECT_FLOAT_EQ(snr->KVal(), 0.995f);
    EXPECT_FALSE(DevLine().IsOpen());
    CurDev().reset();
  }
}

TEST_F(UsRigTest, BothRowsOfTheTwoChannelMeterReachTheOneMeter) {
  stx::sim::Alpo222Sim meter(0, kAddr);
  meter.SetHoldingLong(389, 4712);
  meter.SetHoldingFloat(559, 1.02f);
  Attach(kCommonChannel, meter);
  for (int link : {1, 2}) {
    SCOPED_TRACE(link);
    snr = Row(link);
    CurDev() = snr;
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), 15);
    EXPECT_EQ(snr->DevNumTxt(), "4712");
    CloseAfterSuccess();
    int32_t cmd = 3;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(snr->KVal(), link == 1 ? 1.0f : 1.02f);
    snr->KVal(link == 1 ? 0.98f : 0.97f);
    snr->PVal(0.0f);
    snr->UseRangePrj(0);
    cmd = 2;
    DevConM::DevCmd(snr, cmd);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(static_cast<uint16_t>(557 + 2 * (link - 1))), link == 1 ? 0.98f : 0.97f);
    CurDev().reset();
  }
  // Channel 1's coefficient stayed when channel 2 was written.
  EXPECT_FLOAT_EQ(meter.HoldingFloat(557), 0.98f);
}

// The range window's "Читать" of each ultrasonic model that fails once the row's meter is identified: its line pulled
// or the meter silent, before the table's read or after its first answer. The "ReadRange" box with the line's
// reason, the table's values drawn as values without information until a read of it gets through, the line let go.
struct RangeModel {
  const char* what;
  bool twoChannel;
};
void PrintTo(const RangeModel& m, std::ostream* os) { *os << m.what; }
class UsRangeWindowReadFails : public UsRigTest,
                               public ::testing::WithParamInterface<std::tuple<RangeModel, drvtest::LineFault>> {};

TEST_P(UsRangeWindowReadFails, AFailedRangeReadIsToldShowsNothingAsReadAndLetsTheLineGo) {
  const RangeModel& model = std::get<0>(GetParam());
  const drvtest::LineFault& fault = std::get<1>(GetParam());
  std::unique_ptr<stx::sim::ModbusSlave> meter;
  if (model.twoChannel) {
    auto m = std::make_unique<stx::sim::Alpo222Sim>(0, kAddr);
    m->SetHoldingLong(389, 4712);
    meter = std::move(m);
  } else {
    auto m = std::make_unique<stx::sim::Alpo311Sim>(4, 0, kAddr);
    m->SetHoldingLong(0x8000, 4711);
    meter = std::move(m);
  }
  Attach(kCommonChannel, *meter);
  snr = Row(1);
  CurDev() = snr;
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  CloseAfterSuccess();
  // The fault strikes once the row's identity is checked, as the table's read begins.
  std::function<void()> strike;
  DevCore().ShowMsg = [&strike](const std::string& text) {
    if (strike && text.find("чтения") != std::string::npos) std::exchange(strike, nullptr)();
  };
  RangeF range;
  range.Show();
  ASSERT_TRUE(range.ReadPrm()) << "a read that gets through first";
  const auto read = usread::TableColours(range.RangePrm);
  strike = [&] { drvtest::Strike(*meter, fault, [this] { sim.HangUpDeviceLine(); }); };
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ReadRange"));
  EXPECT_FALSE(range.ReadPrm());
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_TRUE(range.Reached()) << "the meter was identified before the read failed";
  usread::ExpectUnreadLook(read, usread::TableColours(range.RangePrm));
  EXPECT_FALSE(DevLine().IsOpen());
  // Read again with the fault still there: one box, the same each time, with the system's own text: the pulled
  // line's reason, or the check of a silent meter's identity.
  const int warning = ui::vbExclamation | ui::vbSystemModal;
  const drvtest::BoxSeen again =
      fault.lineGone ? drvtest::BoxSeen{"ОШИБКА - не могу открыть COM" + std::to_string(devtest::kDevCom) + ".",
                                        ui::AppTitle(), warning}
                     : drvtest::BoxSeen{"Ошибка связи с прибором\r\n" + snr->DevName() + ", зав. №" + snr->DevNumTxt(),
                                        "CheckConnect", warning};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drvtest::BoxesOf(*ui, [&] { EXPECT_FALSE(range.ReadPrm()); }), std::vector<drvtest::BoxSeen>{again});
  }
  if (!fault.lineGone) {
    drvtest::Heard(*meter);
    EXPECT_TRUE(range.ReadPrm());
    EXPECT_EQ(usread::TableColours(range.RangePrm), read);
  }
  range.UnloadSilently();
  DevCore().ShowMsg = nullptr;
  CurDev().reset();
}

INSTANTIATE_TEST_SUITE_P(EveryModelAndFault, UsRangeWindowReadFails,
                         ::testing::Combine(::testing::Values(RangeModel{"311", false}, RangeModel{"222", true}),
                                            ::testing::ValuesIn(drvtest::kLineFaults)),
                         [](const auto& info) {
                           return std::string("Model") + std::get<0>(info.param).what + "_" +
                                  std::get<1>(info.param).what;
                         });

// The default rig names the ultrasonic meters on their channels, the two-channel one behind 15 and 24 at address 15,
// and on the loop each channel reads with its own error until its K and P change.
TEST(UsDefaultRig, TheUltrasonicMetersOfTheDefaultRig) {
  const stx::sim::RigDescription rig = stx::sim::DefaultRig();
  stx::sim::RigDescription back;
  std::string error;
  ASSERT_TRUE(stx::sim::ParseRig(stx::sim::FormatRig(rig), back, error)) << error;
  EXPECT_EQ(back, rig);
  stx::sim::SimRig sim(rig, 0, 223);
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_NE(sim.Us311(13), nullptr);
  ASSERT_NE(sim.Us311(14), nullptr);
  EXPECT_EQ(sim.Us311(13)->Variant(), 4);
  EXPECT_EQ(sim.Us311(14)->Variant(), 1);
  ASSERT_NE(sim.Us222(15), nullptr);
  EXPECT_EQ(sim.Us222(15), sim.Us222(24));
  EXPECT_EQ(sim.Us222(15)->Address(), 15);
  EXPECT_NE(sim.PeerOn(15), sim.PeerOn(24));
  EXPECT_NEAR(sim.Us311(13)->IndicatedFlow(100), 100.8, 1e-9);
  EXPECT_NEAR(sim.Us222(15)->IndicatedFlow(0, 100), 100.7, 1e-9);
  EXPECT_NEAR(sim.Us222(15)->IndicatedFlow(1, 100), 99.5, 1e-9);
  sim.Us222(24)->SetHoldingFloat(559, static_cast<float>(1 / 0.995));
  EXPECT_NEAR(sim.Us222(15)->IndicatedFlow(1, 100), 100, 1e-4);
  EXPECT_NEAR(sim.Us222(15)->IndicatedFlow(0, 100), 100.7, 1e-9);
}

TEST(UsRigDescription, ItemsOfTheUltrasonicMeters) {
  struct Case {
    const char* line;
    const char* error;  // "" when the line is good
  };
  const Case cases[] = {
      {"meter 13 ultrasonic 311 variant=4", ""},
      {"meter 13 ultrasonic 311", "line 1: a 311 names its firmware variant (variant=0 to 5)"},
      {"meter 13 ultrasonic 311 variant=6", "line 1: variant="},
      {"meter 15 ultrasonic 222 second=24 error2=-0.5", ""},
      {"meter 15 ultrasonic 222 second=15", "line 1: the second channel of a meter is its first one"},
      {"meter 15 ultrasonic 444", "line 1: unknown ultrasonic model \"444\" (311, 222, W010 or W020)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    stx::sim::RigDescription rig;
    std::string error;
    const bool ok = stx::sim::ParseRig(c.line, rig, error);
    EXPECT_EQ(ok, std::string(c.error).empty());
    if (!ok) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
  stx::sim::RigDescription rig;
  std::string error;
  EXPECT_FALSE(stx::sim::ParseRig("meter 24 reference\nmeter 15 ultrasonic 222 second=24\n", rig, error));
  EXPECT_EQ(error, "line 2: channel 24 is taken by line 1");
}

}  // namespace
