// "Установить" of the three service windows against their simulated meters: the nominal diameter and the pulse
// constant, the standard rows of each series, what the meter holds afterwards, and the 1xx pipe without a diameter.
#include <memory>
#include <string>

#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"
#include "mc_fixture.h"
#include "platform/basic/variant.h"

namespace mctest {
namespace {

using stx::Variant;

double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }

struct Frame : mc::ViewFrame {
  using mc::ViewFrame::NominalDiameter;
  using mc::ViewFrame::PulseConstant;
};

TEST(McStdValues, NominalDiameterAndPulseConstant) {
  SplPubV::SetDefaultDnTabTexts();
  SplPubV::InitUnitTables();
  struct Case {
    double d, D;
    float cap, K;
  };
  const Case cases[] = {
      {98, 100, 4999, 60},                          // two digits of 59.68
      {100, 125, 4999, 38},                         // exactly on the list: the next one
      {90, 100, 4999, 60},                          // a tie: the upper neighbour
      {85, 100, 4999, 60},                          // 80 is nearer but not above
      {320, 300, 4999, 6.6f},                       // beyond the list: its last
      {300, 300, 4999, 6.6f}, {9, 10, 4999, 4999},  // below the list: its first, and the cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(Frame::NominalDiameter(c.d), c.D);
    EXPECT_EQ(Frame::PulseConstant(3000, c.D, c.cap), c.K);
  }
  // The 1xx takes the inner diameter itself and caps at 999.
  EXPECT_EQ(Frame::PulseConstant(3000, 50, 999), 239.0f);
  EXPECT_EQ(Frame::PulseConstant(3000, 20, 999), 999.0f);
  EXPECT_EQ(Frame::PulseConstant(3000, 0, 999), 999.0f);
}

class Std5Test : public McLineTest {};

TEST_F(Std5Test, TheShownChannelTakesTheStandardAndTheMeterHoldsIt) {
  meter.SetConfiguration(4, 3);
  meter.SetInput(31, 2);
  const int c = 2;
  meter.SetHoldingFloat(meter.InnerReg(c), 98.0f);
  snr->Link(c + 1);
  dk5.DecodeConfig(-1);
  auto w = std::make_unique<ViewFDK5xx>(dk5);
  w->CreateView(*snr);
  ASSERT_TRUE(w->ParamDev.CmdEnabled(w->mCmdSet));
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdSet);
  ASSERT_TRUE(w->DevRead());
  EXPECT_NEAR(Num(w->ParamDev, w->mRowQhi), 299.70793915247, 1e-4);
  EXPECT_EQ(Num(w->ParamDev, w->mRowKp), 60);
  EXPECT_EQ(w->ParamDev.Text(w->mRowOutLink), "|Q3|");
  EXPECT_EQ(w->ParamDev.Text(w->mRowOutType), "Частотный");
  EXPECT_EQ(w->ParamDev.Text(w->mRowFlo), "0.909МГц");
  EXPECT_EQ(w->ParamDev.Text(w->mRowFhi), "1.667МГц");
  EXPECT_NEAR(Num(w->ParamDev, w->mRowVmax), 10.6, 1e-6);
  // What the meter holds after the write and the read back.
  const int u = dk5.SelUnOut(c);
  EXPECT_EQ(meter.HoldingFloat(meter.WeightReg(u)), 60000.0f);
  EXPECT_NEAR(meter.HoldingFloat(static_cast<uint16_t>(49318 + 96 * c)), 299.70794, 1e-3);
  EXPECT_EQ(meter.Holding(static_cast<uint16_t>(27 + u)), 9);
  EXPECT_TRUE(Sent(meter.Requests(), Req{16, 321, 4}));
  // The standard is written, read back and shown unmarked.
  EXPECT_EQ(w->ParamDev.ItemColorVal(w->mRowKp), w->ParamDev.ColorValue());
}

class Std1Test : public Mc1xxLineTest {
 protected:
  std::unique_ptr<ViewFDK1xx> Open(float d) {
    meter.SetInput(210, 2);
    meter.SetHoldingFloat(meter.InnerReg(0), d);
    snr->Link(1);
    dk1.DecodeConfig(-1);
    auto w = std::make_unique<ViewFDK1xx>(dk1);
    w->CreateView(*snr);
    return w;
  }
};

TEST_F(Std1Test, TheInnerDiameterItselfAndTheFilterLimits) {
  struct Case {
    float d, K;
  };
  for (const Case c : {Case{50, 239}, Case{20, 999}}) {
    SCOPED_TRACE(c.d);
    auto w = Open(c.d);
    w->ParamDev.Value(w->mRowMedian, Variant::FromLong(7));
    w->ParamDev.OnCmdPress(w->mCmdSet);
    ASSERT_TRUE(w->DevRead());
    EXPECT_EQ(Num(w->ParamDev, w->mRowKp), c.K);
    EXPECT_EQ(w->ParamDev.Text(w->mRowMedian), "11");
    EXPECT_NEAR(Num(w->ParamDev, w->mRowQhi), c.d * c.d * 0.029970793915247, 1e-3);
    EXPECT_EQ(meter.HoldingFloat(meter.WeightReg(dk1.SelUnOut(0))), c.K * 1000);
  }
}

TEST_F(Std1Test, APipeWithoutDiameterKeepsItsRangeButWritesWhatChanged) {
  auto w = Open(0);
  const double qhi = Num(w->ParamDev, w->mRowQhi);
  w->ParamDev.Value(w->mRowArith, Variant(static_cast<int16_t>(33)));
  w->ParamDev.OnCmdPress(w->mCmdSet);
  ASSERT_TRUE(w->DevRead());
  EXPECT_EQ(Num(w->ParamDev, w->mRowQhi), qhi);
  EXPECT_EQ(Num(w->ParamDev, w->mRowArith), 33);
  EXPECT_NE(w->ParamDev.Text(w->mRowOutType), "Частотный");
}

class Std7Test : public Mc7xxLineTest {};

TEST_F(Std7Test, TheFirstOutputColumnTakesTheOutputStandard) {
  meter.SetInput(31, 2);
  const int c = 1;
  // A meter on a 98 mm pipe: every beam crosses it (a beam left at another diameter would be asked about, as the
  // window's row goes to every beam).
  for (int b = 0; b < 4; ++b) meter.SetHoldingFloat(static_cast<uint16_t>(49276 + 96 * b), 98.0f);
  snr->Link(c + 1);
  snr->Feature(4);
  auto w = std::make_unique<ViewFDK7xx>(dk7);
  w->CreateView(*snr);
  const double kp1 = Num(w->ParamUnOut1, w->mOutKp);
  w->ParamDev.OnCmdPress(w->mCmdSet);
  ASSERT_TRUE(w->DevRead());
  EXPECT_EQ(Num(w->ParamUnOut0, w->mOutKp), 60);
  EXPECT_EQ(w->ParamUnOut0.Text(w->mOutType), "Частотный");
  EXPECT_EQ(w->ParamUnOut0.Text(w->mOutLinkF), "|Q2|");
  EXPECT_EQ(Num(w->ParamUnOut1, w->mOutKp), kp1);
  EXPECT_NEAR(Num(w->ParamDev, w->mRowQhi), 299.70793915247, 1e-4);
  EXPECT_EQ(meter.HoldingFloat(meter.WeightReg(0)), 60000.0f);
  EXPECT_EQ(meter.Holding(27), 6);
}

}  // namespace
}  // namespace mctest
