// The LIM meter's driver against the simulated LIM meter: the channel selector, the row's values by their registers,
// the block memory with its write counter, and the window's bulk read and write by the register map.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/datetime.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "tests/drivers/common/frame_bytes.h"

namespace {

namespace ui = stx::ui;
using Bytes = std::vector<uint8_t>;
using drvtest::Hex;
using drvtest::WithCrc;

// The function code and start address of a request frame.
std::vector<std::pair<int, int>> Reqs(const std::vector<Bytes>& frames) {
  std::vector<std::pair<int, int>> r;
  // The address is the high byte times 256 plus the low one: 0C 1E gives 12 * 256 + 30 = 3102.
  // Bytes 1 to 3 are indexed without a length check, so the frames passed in must have at least
  // four bytes.
  for (const auto& f : frames) r.emplace_back(f[1], f[2] << 8 | f[3]);
  return r;
}

// The members are built in the order they are declared and destroyed in reverse, so the simulated
// meter exists before the line and the driver and outlives both. Googletest makes a new fixture
// for each test, so registers, image slots and the request log do not carry over.
class LimTest : public stx::uitest::RealTimeUiTest {
 protected:
  // The simulated meter and the line find each other by this number, so both must be given the
  // same one. The sibling fixtures use 236 and 245.
  static constexpr int kCom = 246;
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    RefreshComPortNames();
    line->NumPort(kCom);
    // A fatal failure here keeps the test body from running, so a line that did not start is
    // reported once with its own message.
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 60)) << line->ErrMsg();
    lim.CommDev(line);
    // One attempt per exchange: a repeated request would be logged again and upset the exact
    // request lists and counts the tests compare.
    lim.RepeatCount(1);
    // The row counts channels from one and the meter's selector from zero, so channel 1 is index 0
    // in the meter's SetChannel calls.
    snr.Link(1);
  }
  // The driver lets go of the line before the line is stopped. The clock and the hooks are shared
  // by the whole program and may hold lambdas over a test's locals, so they are reset here or they
  // would reach into the next test.
  void TearDown() override {
    lim.CommDev(nullptr);
    line->DevStop();
    OvLIMC::SetClock(nullptr);
    DevCore() = DevCoreHooks{};
  }
  std::vector<std::pair<int, int>> Asked() { return Reqs(meter.Requests()); }

  stx::sim::LimSim meter{kCom, 1};
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvLIMC lim;
  OvSensor snr;
};

TEST_F(LimTest, TheChannelSelectorIsWrittenOnceAndOnlyWhenItDiffers) {
  ASSERT_TRUE(lim.ReadRSV(snr, false, false));
  // The selector already stands at the row's channel, so 127 is read but not written. Then come P
  // at 203, the variant at 139 and K at 140, which is where K lives for variant 0.
  EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{3, 127}, {3, 203}, {3, 139}, {3, 140}}));
  meter.ClearRequests();
  // The value is put into channel index 2 alone, so getting 1.85 back proves that the selector was
  // moved before K was read.
  meter.SetChannelFloat(2, 140, 1.85f);
  snr.Link(3);
  ASSERT_TRUE(lim.ReadRSV(snr, false, false));
  // The one difference from the first list is the write to 127, placed before the reads that
  // depend on the channel.
  EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{3, 127}, {16, 127}, {3, 203}, {3, 139}, {3, 140}}));
  EXPECT_EQ(meter.Selected(), 2);
  EXPECT_FLOAT_EQ(snr.KVal(), 1.85f);
  EXPECT_EQ(snr.DrtRealVal(), 1);
  EXPECT_EQ(snr.Direction(), 1);
  EXPECT_EQ(snr.CalcMode(), 9);
  EXPECT_EQ(snr.MainK(), snr.KTxt());
}

TEST_F(LimTest, ReadWithDiameterPulseWeightAndVariant) {
  meter.SetChannelFloat(0, 181, 48.5f);
  // The register holds a thousand times the row's pulse weight: 10000 is read as 10.
  meter.SetChannelFloat(0, 3102, 10000.0f);
  // Variant 1 moves K from register 140 to 146, so the request list below ends with 146.
  meter.SetChannelHolding(0, 139, 1);
  meter.SetChannelFloat(0, 146, 2.95f);
  meter.SetChannelFloat(0, 203, 1.25f);
  ASSERT_TRUE(lim.ReadRSV(snr, true, true));
  // Both flags add their reads between the selector and P: 181 for the diameter and 3102 for the
  // pulse weight.
  EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{3, 127}, {3, 181}, {3, 3102}, {3, 203}, {3, 139}, {3, 146}}));
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 48.5f);
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 10.0f);
  EXPECT_FLOAT_EQ(snr.KVal(), 2.95f);
  EXPECT_FLOAT_EQ(snr.PVal(), 1.25f);
  EXPECT_FLOAT_EQ(lim.MRegWSng(5), 2.95f) << "kept in the image slot of register 146";
}

TEST_F(LimTest, AFailedCoefficientReadKeepsTheRowsCoefficients) {
  snr.KVal(1.5f);
  snr.PVal(0.5f);
  // A good read leaves 9 here, as the first test shows, so a 3 that survives means the failed read
  // did not touch the mode.
  snr.CalcMode(3);
  // Taken after the setters above, so that whatever those do to the main coefficients is already
  // part of the reference.
  const std::string mainK = snr.MainK(), mainP = snr.MainP();
  meter.SetRefused({203});
  EXPECT_FALSE(lim.ReadRSV(snr, false, false));
  EXPECT_FLOAT_EQ(snr.KVal(), 1.5f);
  EXPECT_FLOAT_EQ(snr.PVal(), 0.5f);
  EXPECT_EQ(snr.MainK(), mainK);
  EXPECT_EQ(snr.MainP(), mainP);
  EXPECT_EQ(snr.CalcMode(), 3);
}

TEST_F(LimTest, WriteGeometryOnlyForANewDiameterAndTheInnerOneOnlyForTheUBend) {
  struct Case {
    int scheme;
    float diameter;
    bool inner;
    bool outer;
  } cases[] = {{1, 50.0f, false, true}, {5, 50.0f, true, true}, {1, 48.0f, false, false}};
  for (const auto& c : cases) {
    meter.SetChannelHolding(0, 162, static_cast<uint16_t>(c.scheme));
    meter.SetChannelFloat(0, 169, 3.5f);
    // Set again for each case, because the U-bend case writes a new inner diameter to this
    // register. 55 in register 177 agrees with it: 48 + 2 * 3.5.
    meter.SetChannelFloat(0, 181, 48.0f);
    meter.SetChannelFloat(0, 177, 55.0f);
    snr.DiameterVal(c.diameter);
    snr.ImpulseWOutVal(10.0f);
    snr.KVal(2.75f);
    meter.ClearRequests();
    // Comparing with a filled optional tells a successful write from both a failed one and an
    // empty result.
    ASSERT_EQ(lim.WriteRSV(snr, true, true), std::optional<bool>(true)) << c.scheme;
    const auto frames = meter.Requests();
    bool sentOuter = false, sentInner = false;
    for (const auto& f : frames) {
      // Reads of 177 or 181 must not count as sent, so frames other than function 16 are skipped.
      if (f[1] != 16) continue;
      const int a = f[2] << 8 | f[3];
      if (a == 177) {
        sentOuter = true;
        // The outer diameter is the row's inner one plus two walls: 50 + 2 * 3.5 = 57, which is 42
        // 64 00 00 as a float, high byte first.
        EXPECT_EQ(f, Hex("01 10 00 B1 00 02 04 42 64 00 00 6C B0"));
      }
      sentInner = sentInner || a == 181;
    }
    EXPECT_EQ(sentOuter, c.outer) << c.scheme << " " << c.diameter;
    EXPECT_EQ(sentInner, c.inner) << c.scheme << " " << c.diameter;
    // The pulse weight and K are written in the third case too, where the geometry is left alone.
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 3102), 10000.0f);
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 140), 2.75f);
  }
}

TEST_F(LimTest, KGoesToThePhaseVelocityOfTheVariantAndPIsNeverWritten) {
  meter.SetChannelHolding(0, 139, 1);
  meter.SetChannelFloat(0, 203, 0.75f);
  snr.KVal(2.5f);
  snr.PVal(9.0f);
  ASSERT_EQ(lim.WriteRSV(snr, false, false), std::optional<bool>(true));
  EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 146), 2.5f);
  // This test did not set register 140; 2.7 is what the simulated meter starts with, so K went to
  // 146 alone.
  EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 140), 2.7f);
  EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 203), 0.75f);
  // The scheme at 162 is read even with both flags off, and the variant at 139 is read before K
  // because it decides K's register.
  EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{3, 127}, {3, 162}, {3, 139}, {16, 146}}));
}

TEST_F(LimTest, SerialNumberAndConnection) {
  // The connection check compares the number with the end of the device's name: ...0923001 ends in
  // 23001 and gives 0, ...0923002 gives 1.
  meter.SetHoldingLong(14, 23001);
  EXPECT_EQ(lim.CheckConnect(snr, "Ультразвук-Л 23.01.00.0923001"), 0);
  EXPECT_EQ(lim.CheckConnect(snr, "Ультразвук-Л 23.01.00.0923002"), 1);
  // A meter that does not answer gives -1, which keeps a dead link apart from a different meter's
  // number.
  meter.SetSilent(-1);
  EXPECT_EQ(lim.CheckConnect(snr, "Ультразвук-Л 23.01.00.0923001"), -1);
  meter.ClearFaults();
}

TEST_F(LimTest, BlockReadOfAChannelsNames) {
  const auto block = lim::PackNames({"Объект 1", "", "Имя"});
  meter.SetBlock(lim::NamesAddress(2), block);
  snr.Link(2);
  // The buffer is filled with EE so that bytes the read did not write can be recognised.
  std::vector<uint8_t> b(122, 0xEE);
  // The result is five more than the 122 data bytes, so it must not be taken for the length of the
  // data.
  EXPECT_EQ(lim.ReadBlkMem(lim::NamesAddress(snr.Link()), b), 127);
  // Channel 2's names start at address 61 (00 3D), and the closing 3D before the checksum is 61
  // again: 61 registers are 122 bytes.
  EXPECT_EQ(meter.Requests().back(), Hex("01 44 00 3D 80 3D C0 18"));
  EXPECT_EQ(b, block);

  // A reply cut short is refused whole: one box, -1, and none of the bytes that did arrive reach
  // the buffer.
  meter.SetBlockReplyCut(120);
  std::vector<uint8_t> kept(122, 0xEE);
  ui->ExpectMsgBox(ui::Exactly("Неправильный ответ при запросе на чтение блока памяти."), ui::vbOK);
  EXPECT_EQ(lim.ReadBlkMem(lim::NamesAddress(2), kept), -1);
  EXPECT_EQ(kept, std::vector<uint8_t>(122, 0xEE));
  // The cut is lifted first, so that the -2 below comes from the address and not from a short
  // reply.
  meter.SetBlockReplyCut(-1);
  // Beyond the block memory the meter answers an exception: the exchange's own status, no box.
  EXPECT_EQ(lim.ReadBlkMem(1000, kept), -2);
}

TEST_F(LimTest, BlockWriteAdvancesTheCounterOnlyAfterSuccess) {
  meter.SetHoldingLong(2998, 41);
  const auto block = lim::PackNames({"Группа", "Подгруппа", "Объект 1"});
  EXPECT_GT(lim.WriteBlkMem(0, block), 0);
  const auto reqs = meter.Requests();
  // The three exchanges are the counter's read, the block write and the counter's write. In this
  // order a failed block write leaves the old count standing.
  ASSERT_EQ(reqs.size(), 3u);
  // Six bytes of header, 122 of data and two of checksum make 130.
  EXPECT_EQ(reqs[1].size(), 130u);
  EXPECT_EQ(Bytes(reqs[1].begin(), reqs[1].begin() + 6), Hex("01 45 00 00 80 3D"));
  EXPECT_EQ(meter.HoldingLong(2998), 42);
  EXPECT_EQ(meter.Block(0, 122), block);

  EXPECT_LE(lim.WriteBlkMem(1000, block), 0);  // beyond the memory: refused
  EXPECT_EQ(meter.HoldingLong(2998), 42);
  meter.SetRefused({2998});
  // Counted afresh, because the block writes above are already in the total.
  const size_t writes = meter.BlockWrites();
  EXPECT_EQ(lim.WriteBlkMem(0, block), 0);
  EXPECT_EQ(meter.BlockWrites(), writes) << "no counter, no block write";
}

TEST_F(LimTest, ReadForViewTakesEveryGroupOfTheMap) {
  meter.SetChannelFloat(0, 189, 1.006f);
  meter.SetChannelHolding(0, 3115, 3);
  meter.SetInput(7, 1);
  ASSERT_TRUE(lim.ReadForView(&snr));
  // The total pins how the map is split into requests; joining, splitting or adding a group
  // changes it.
  EXPECT_EQ(meter.RequestCount(), 28u);
  EXPECT_FLOAT_EQ(lim.MRegWSng(18), 1.006f);
  EXPECT_EQ(lim.MRegWInt(46), 3);
  EXPECT_EQ(lim.MRegRInt(2), 1);
  EXPECT_EQ(lim.MRegWLng(1), 23001);
  // A group the meter refuses ends the read there.
  meter.ClearRequests();
  meter.SetRefused({3100});
  EXPECT_FALSE(lim.ReadForView(&snr));
  EXPECT_EQ(meter.RequestCount(), 9u);
}

TEST_F(LimTest, WriteFromViewStepsByTheirBits) {
  // An empty mask is a success without any exchange.
  EXPECT_TRUE(lim.WriteFromView(&snr, 0));
  EXPECT_EQ(meter.RequestCount(), 0u);

  // The quantity of the output follows its type.
  lim.MRegWInt(41, 0);
  lim.MRegWInt(45, 2);
  // With slot 41 at 0 the quantity in slot 45 is skipped, yet the write still reports success.
  EXPECT_TRUE(lim.WriteFromView(&snr, 1 << 10));
  EXPECT_EQ(meter.RequestCount(), 0u);
  lim.MRegWInt(41, 2);
  EXPECT_TRUE(lim.WriteFromView(&snr, 1 << 10));
  EXPECT_EQ(meter.ChannelHolding(0, 3114), 2);

  // The scheme class from the scheme.
  for (int scheme = 0; scheme <= 5; ++scheme) {
    lim.MRegWInt(26, static_cast<int16_t>(scheme));
    ASSERT_TRUE(lim.WriteFromView(&snr, 1 << 6));
    // Schemes 0 to 2 belong to class 0 and schemes 3 to 5 to class 1; the driver derives register
    // 161 itself.
    EXPECT_EQ(meter.ChannelHolding(0, 161), scheme <= 2 ? 0 : 1) << scheme;
    EXPECT_EQ(meter.ChannelHolding(0, 162), scheme);
  }

  // The variant first, then the probe pair and the phase velocity of the new variant.
  lim.MRegWInt(19, 1);
  lim.MRegWInt(22, 7);
  lim.MRegWInt(23, 30);
  lim.MRegWSng(5, 3.05f);
  meter.ClearRequests();
  ASSERT_TRUE(lim.WriteFromView(&snr, 1 << 4 | 1 << 5 | 1 << 13));
  // Three bits give four requests. Register 151 has none of its own: it travels with 150. K goes
  // to 146 and not 140 because the variant staged in slot 19 is 1.
  EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{16, 139}, {16, 150}, {16, 152}, {16, 146}}));
  EXPECT_EQ(meter.ChannelHolding(0, 151), 30);
  EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 146), 3.05f);

  // The geometry is read again after the bits that change it, not after those that do not.
  meter.ClearRequests();
  lim.MRegWSng(10, 0.5f);
  ASSERT_TRUE(lim.WriteFromView(&snr, 1 << 15));
  EXPECT_EQ(meter.RequestCount(), 1u);
  lim.MRegWSng(14, 52.0f);
  ASSERT_TRUE(lim.WriteFromView(&snr, 1 << 19));
  // The last request is the geometry's read at 173, and the row then takes the 52 from the meter.
  EXPECT_EQ(Asked().back(), (std::pair<int, int>{3, 173}));
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 52.0f);

  // The pulse weight is read back and taken by the row.
  lim.MRegWSng(59, 2500.0f);
  ASSERT_TRUE(lim.WriteFromView(&snr, static_cast<int32_t>(1u << 30)));
  // The same thousandfold scale as in the row's read: 2500 in the register is 2.5 in the row.
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 2.5f);
}

TEST_F(LimTest, ANewNetworkAddressTakesEffectForTheRestOfTheWrite) {
  lim.MRegWInt(0, 9);
  lim.MRegWInt(2, 4);
  lim.MRegWInt(3, 12);
  ASSERT_TRUE(lim.WriteFromView(&snr, 1));
  const auto frames = meter.Requests();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][0], 1) << "the address goes to the old node";
  EXPECT_EQ(frames[1][0], 9) << "the delays to the new one";
  // The second delay arrived, so the simulated meter was already answering at its new address.
  EXPECT_EQ(meter.Holding(3), 12);
  EXPECT_EQ(lim.Node(), 9);
  EXPECT_EQ(snr.NetAddr(), 9);
  // The driver's node and the row's address moved together, so an ordinary read still reaches the
  // meter.
  EXPECT_TRUE(lim.ReadRSV(snr, false, false));
  // A refused address write changes neither.
  lim.MRegWInt(0, 11);
  meter.SetRefused({0});
  EXPECT_FALSE(lim.WriteFromView(&snr, 1));
  EXPECT_EQ(lim.Node(), 9);
  EXPECT_EQ(snr.NetAddr(), 9);
}

TEST_F(LimTest, TheClockIsWrittenWithTheShiftInHalfHours) {
  const double now = *stx::DateSerial(2026, 12, 14) + 0.5;  // noon
  OvLIMC::SetClock([now] { return now; });
  // The meter's clock runs on from what it is given: held on one second, it reads back exactly what was written
  // however long the exchange takes on a loaded machine.
  meter.HoldLocalTime(1'797'000'000);
  // This slot is input and output at once: it holds the shift in half hours before the write and
  // the clock read back, in seconds, after it.
  lim.MRegWLng(0, 6);  // three hours
  ASSERT_TRUE(lim.WriteFromView(&snr, 1 << 11));
  // 25569 is the serial number of 1 January 1970, so the days become seconds since then. Noon is
  // 1797249600, three hours add 10800, and the added half rounds before the cast cuts the
  // fraction.
  const int32_t expected = static_cast<int32_t>((now - 25569.0) * 86400.0 + 10800.0 + 0.5);
  EXPECT_EQ(lim.MRegWLng(0), expected);
  EXPECT_EQ(meter.HoldingLong(5), expected);
}

TEST_F(LimTest, TheServiceWindowDisablesTheMenuBarAndNothingOpensWithoutOne) {
  std::vector<bool> bar;
  // The hook keeps a reference to the local vector; TearDown drops the hook before the next test.
  DevCore().MainBarEnabled = [&](bool on) { bar.push_back(on); };
  lim.ViewDev(snr);
  // The menu bar is switched off and on again even when no window opens, and below also when the
  // read fails.
  EXPECT_EQ(bar, (std::vector<bool>{false, true}));
  // A meter that refuses the choice of its channel opens no window, and says why in the read's box.
  meter.SetRefused({127});
  bar.clear();
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK).WithTitle(ui::Exactly("ParamDevRead"));
  lim.ViewDev(snr);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(bar, (std::vector<bool>{false, true}));
}

}  // namespace
