// The scales panel on the headless window model against both simulated scales behind channels of the simulated
// counter unit: the settings it takes from the reference row, the weighings of both rows with mass, volume and
// differences, the texts the run manager reads, a channel that does not open, a reading that fails with the
// retry question, and the pump converter's link closed and reopened around a weighing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/water.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/format.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/weightc.h"
#include "rig/windows/weightf.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "sim/scales/scales.h"
#include "tests/rig/held_unit_clock.h"

namespace {

namespace ui = stx::ui;
using stx::sim::CounterUnitSim;
using stx::sim::PolledScales;
using stx::sim::StreamScales;

constexpr int kCounterCom = 241;
constexpr int kDevCom = 242;
// A row reaches its scales by channel number, and its DMode has to suit them: "1" for the polled
// scales, "2" for the streaming ones.
constexpr int kPolledCh = 5;
constexpr int kStreamCh = 6;

// A click on a cell runs the real path: the panel opens the row's channel through the simulated
// counter unit, reads the scales behind it on the device line and closes the channel again. The
// tests set a weight on the simulated scales and read the labels.
class WeightFTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    ResetRunGlobals();
    OpenChannel() = -1;
    sim.SetDriven();
    RefreshComPortNames();
    ResetDevLine();
    ResetCounterLine();
    CounterLine().NumPort(kCounterCom);
    ResetCounterUnit();
    DevLine().NumPort(kDevCom);
    held.Behind(kPolledCh, &polled);
    held.Behind(kStreamCh, &stream);
    // If attaching fails, the test body is skipped but TearDown still runs, which is why TearDown
    // asks whether the panel is loaded.
    ASSERT_TRUE(sim.AttachDevice(kPolledCh, polled.SlavePath()));
    ASSERT_TRUE(sim.AttachDevice(kStreamCh, stream.SlavePath()));
    // The streaming scales stay stopped, and a test that wants weights from them starts them
    // itself.
    stream.SetRunning(false);
    ReleaseWeighScale();
    SetupWeighScale();
    RulM::Register();
    SplPubV::Water() = {};
    SplPubV::ComputeWaterState();
    Cfg().FlowVolDiv = 1;
    WinPos()[WeightF::kSlot] = {};
    row.EntryName("Эт1");
    row.ConChannel(kPolledCh);
    row.BdRate(4800);
    row.DMode("1");
    // For scales these three fields carry the coefficients: PVal is a0, KVal is a1 and DiameterVal
    // is a2.
    row.PVal(1000);
    row.KVal(0);
    row.DiameterVal(0);
    SetWeighPumpLink({});
  }
  // The pump link goes first, because its callbacks may refer to locals of a test body that has
  // already ended. The panel is unloaded before its slot is cleared, since unloading saves the
  // place there.
  void TearDown() override {
    SetWeighPumpLink({});
    if (w.IsLoaded()) w.Unload();
    WinPos()[WeightF::kSlot] = {};
    ReleaseWeighScale();
    CounterUnit().RS232(nullptr);
    DevLine().DevStop();
    ResetCounterLine();
    Cfg().FlowVolDiv = 1;
  }
  // Calling this again on a loaded panel binds it to the row's new settings, as the table of
  // settings does.
  void Bind() {
    w.Show();
    w.WghtSet(row);
  }
  // Row 0 is the weighing before, row 1 the one after and row 2 their differences. The texts are
  // the reading, the mass corrected for air buoyancy, and the volume.
  std::vector<std::string> RowTexts(int r) {
    return {w.lblVal[r].Caption(), w.lblValUp[r].Caption(), w.lblVOl[r].Caption()};
  }
  // FlowVolDiv of 1 gives litres and 1000 gives cubic metres. At a density of 1, a reading of 12.5
  // becomes 12.5 * 1.00106 = 12.51325 l, or 0.01251325 m3.
  static std::string Volume(double kg) {
    return SplPubV::FormatSignif(kg * WeightF::kBuoyancy / (Cfg().FlowVolDiv * SplPubV::Water().WaterDensity), 7);
  }

  // The order of these members matters: held refers to sim and is given pointers to both scales,
  // so they are built before it and destroyed after it.
  CounterUnitSim sim{kCounterCom, kDevCom};
  PolledScales polled;
  StreamScales stream{0, 20};
  // The acknowledgement windows and the device line's time-outs are not what these tests check.
  rigtest::HeldRig held{sim};
  OvSensor row;
  WeightF w;
};

TEST_F(WeightFTest, TheRowGivesTheSettingsAndCoefficientsFittingNeitherFormAreReset) {
  struct Case {
    const char* name;
    float p, k, dn;
    const char* dmode;
    int32_t direction;
    double a0, a1, a2;
    int32_t kind;
    bool wait;
  };
  // A P of 1000 with K 0 is taken as one form and K 1000 with P 0 as the other. The 500, 500, 25
  // row fits neither and falls back to 1000, 0, 0. Spaces around the mode are ignored, an unknown
  // mode gives kind 0, and of these directions just -1 turns off the wait for stable scales.
  const Case cases[] = {
      {"correction form", 1000, 0, 0, "1", 1, 1000, 0, 0, 1, true},
      {"plain polynomial", 0, 1000, 0, " 2 ", -1, 0, 1000, 0, 2, false},
      {"neither", 500, 500, 25, "3", 0, 1000, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    row.PVal(c.p);
    row.KVal(c.k);
    row.DiameterVal(c.dn);
    row.DMode(c.dmode);
    row.Direction(c.direction);
    Bind();
    EXPECT_EQ(w.lblCap.Caption(), "Весы Эт1");
    EXPECT_EQ(w.ConChannel(), kPolledCh);
    EXPECT_EQ(w.BdRate(), 4800);
    EXPECT_DOUBLE_EQ(w.a0(), c.a0);
    EXPECT_DOUBLE_EQ(w.a1(), c.a1);
    EXPECT_DOUBLE_EQ(w.a2(), c.a2);
    // The coefficients in use are written back to the row, so after a reset the row holds 1000, 0,
    // 0 as well.
    EXPECT_FLOAT_EQ(row.PVal(), float(c.a0));
    EXPECT_FLOAT_EQ(row.KVal(), float(c.a1));
    EXPECT_FLOAT_EQ(row.DiameterVal(), float(c.a2));
    EXPECT_EQ(w.WghtType(), c.kind);
    EXPECT_EQ(w.WaitStable(), c.wait);
  }
  // The lets that refuse.
  w.BdRate(110);
  w.CvtToKg(0.0005);
  EXPECT_EQ(w.BdRate(), 4800);
  EXPECT_DOUBLE_EQ(w.CvtToKg(), 1);
}

TEST_F(WeightFTest, TwoWeighingsGiveMassVolumeAndDifferencesInBothFlowUnits) {
  for (int32_t div : {1, 1000}) {
    SCOPED_TRACE(div);
    Cfg().FlowVolDiv = div;
    Bind();
    polled.SetWeight(12.5);
    w.lblVal_Click(0);
    EXPECT_EQ(w.lblNC[2].Caption(), div == 1 ? "Объем, л " : "Объем, м3");
    EXPECT_EQ(RowTexts(0),
              (std::vector<std::string>{"12.5", stx::Format(12.5 * WeightF::kBuoyancy, "0.0###"), Volume(12.5)}));
    polled.SetWeight(112.75);
    w.lblVal_Click(1);
    EXPECT_EQ(w.lblVal[1].Caption(), "112.75");
    EXPECT_EQ(w.lblVal[2].Caption(), "100.25");
    EXPECT_EQ(w.lblValUp[2].Caption(), stx::Format(112.75 * 1.00106 - 12.5 * 1.00106, "0.0###"));
    // Volume() is computed from the unrounded masses, 100.25 * 1.00106 = 100.356265 kg, and not
    // from the label texts, which the tolerance would reveal.
    EXPECT_NEAR(w.Volume(), 100.25 * 1.00106 / (div * SplPubV::Water().WaterDensity), 1e-12);
    EXPECT_EQ(w.lblVal[0].BackStyle(), ui::vbTransparent);
    // SetUp left -1 here, so the 0 comes from the weighing closing its channel.
    EXPECT_EQ(OpenChannel(), 0);
    // Weighing before again empties after and the differences.
    w.lblVal_Click(0);
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(RowTexts(2), (std::vector<std::string>{"", "", ""}));
    w.Unload();
  }
}

TEST_F(WeightFTest, AfterWithoutBeforeShowsNoDifferencesAndTheDifferenceRowDoesNotWeigh) {
  Bind();
  polled.SetWeight(20);
  w.lblVal_Click(1);
  EXPECT_EQ(w.lblVal[1].Caption(), "20.0");
  EXPECT_EQ(RowTexts(2), (std::vector<std::string>{"", "", ""}));
  // The poll count shows that the clicks on the difference row do not reach the scales, which
  // unchanged texts alone would not prove.
  const int polls = polled.WeightPolls();
  for (ui::Label* cell : {&w.lblVal[2], &w.lblValUp[2], &w.lblVOl[2], &w.lblTtl[2]}) ui::input::Click(*cell);
  EXPECT_EQ(polled.WeightPolls(), polls);
  // A click on any cell or title of a row weighs that row.
  ui::input::Click(w.lblTtl[0]);
  EXPECT_EQ(polled.WeightPolls(), polls + 1);
  EXPECT_EQ(w.lblVal[0].Caption(), "20.0");
}

TEST_F(WeightFTest, AFailedReadingAsksToRetryAndCancelLeavesTheRowsEmpty) {
  Bind();
  polled.SetWeight(5);
  w.lblVal_Click(0);
  // Two silences fail the first reading and the retry after it. The answers to both questions are
  // queued beforehand, because the click does not return until they are given.
  polled.SetSilent(2);
  ui->ExpectMsgBox(ui::Containing("Нет связи\r\nПовторить взвешивание?"), ui::vbRetry);
  ui->ExpectMsgBox(ui::Containing("Повторить взвешивание?"), ui::vbCancel);
  w.lblVal_Click(1);
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(w.lblVal[2].Caption(), "");
  // The failure empties the row being weighed and the differences, while the weighing before
  // stays.
  EXPECT_EQ(w.lblVal[0].Caption(), "5.0");
  // A retry that reads.
  polled.SetSilent(1);
  ui->ExpectMsgBox(ui::Containing("Повторить взвешивание?"), ui::vbRetry);
  w.lblVal_Click(0);
  EXPECT_EQ(w.lblVal[0].Caption(), "5.0");
  // No channel: emptied without a word.
  w.ConChannel(0);
  w.lblVal_Click(0);
  EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"", "", ""}));
}

TEST_F(WeightFTest, AChannelThatDoesNotOpenKeepsTheRowAndItsMark) {
  Bind();
  polled.SetWeight(5);
  w.lblVal_Click(0);
  // Without acknowledgements the channel is not confirmed open, and two warnings follow in this
  // order: the switch's, then the panel's.
  sim.SetSilentAcks(1000);
  ui->ExpectMsgBox(ui::Containing(""), ui::vbOK);  // the switch's own warning
  ui->ExpectMsgBox(ui::Containing("Канал не открывается!"), ui::vbOK);
  w.lblVal_Click(0);
  EXPECT_EQ(w.lblVal[0].Caption(), "5.0");
  // The opaque background marks the row being weighed. A finished weighing makes it transparent
  // again, but this one stops before any reading, so the old 5.0 and the mark both remain.
  EXPECT_EQ(w.lblVal[0].BackStyle(), ui::vbOpaque);
}

TEST_F(WeightFTest, AnOpenPumpLinkIsClosedForTheWeighingAndOpenedAgain) {
  std::vector<std::string> log;
  bool open = true;
  // Close reports whether the link was open, and that answer decides whether Reopen is called
  // afterwards.
  SetWeighPumpLink({.Close =
                        [&] {
                          log.push_back(open ? "close" : "closed already");
                          const bool was = open;
                          open = false;
                          return was;
                        },
                    .Reopen =
                        [&] {
                          // The entry's text depends on the device line, so the comparison also
                          // fails if the pump link is reopened before the weighing has released
                          // the line.
                          log.push_back(DevLine().IsOpen() ? "reopen on a busy line" : "reopen");
                          open = true;
                        }});
  Bind();
  polled.SetWeight(3);
  w.lblVal_Click(0);
  EXPECT_EQ(log, (std::vector<std::string>{"close", "reopen"}));
  open = false;
  // With the link already closed, Close is still asked but returns false, and no reopen follows.
  w.lblVal_Click(1);
  EXPECT_EQ(log, (std::vector<std::string>{"close", "reopen", "closed already"}));
}

TEST_F(WeightFTest, TheStreamingScalesWeighToo) {
  row.ConChannel(kStreamCh);
  row.DMode("2");
  stream.SetWeight(7.25);
  stream.SetRunning(true);
  Bind();
  w.lblVal_Click(0);
  EXPECT_EQ(w.lblVal[0].Caption(), "7.25");
}

TEST_F(WeightFTest, ThePanelKeepsItsHeightItsSlotAndANarrowWidth) {
  WinPos()[WeightF::kSlot] = {500, 600, 4500, 2000};
  Bind();
  EXPECT_DOUBLE_EQ(w.Left(), 500);
  EXPECT_DOUBLE_EQ(w.Width(), 4500);
  const double h = w.Height();
  // The width of 2000 is below the limit and becomes kNarrowWidth, and the added 500 of height is
  // taken back.
  w.Move(w.Left(), w.Top(), 2000, h + 500);
  EXPECT_DOUBLE_EQ(w.Height(), h);
  EXPECT_DOUBLE_EQ(w.Width(), WeightF::kNarrowWidth);
  w.Unload();
  EXPECT_FLOAT_EQ(WinPos()[WeightF::kSlot].Width, float(WeightF::kNarrowWidth));
  // A fresh slot takes the panel's place.
  WinPos()[WeightF::kSlot] = {};
  w.Show();
  // The slot is filled when the panel is shown, without waiting for the unload.
  EXPECT_FLOAT_EQ(WinPos()[WeightF::kSlot].Width, float(w.Width()));
  // The panel keeps no height: a slot with none, as the load writes it, still gives the place.
  w.Unload();
  WinPos()[WeightF::kSlot] = {100, 200, 6000, 0};
  w.Show();
  EXPECT_DOUBLE_EQ(w.Left(), 100);
  EXPECT_DOUBLE_EQ(w.Top(), 200);
  EXPECT_DOUBLE_EQ(w.Width(), 6000);
  EXPECT_FLOAT_EQ(WinPos()[WeightF::kSlot].Left, 100);
}

}  // namespace

namespace {

TEST_F(WeightFTest, ACaptionClickEndsAPendingReadingOfAPanelThatDoesNotWaitForStableScales) {
  // Direction -1 turns off the wait for stable scales, and the stopped stream sends no weight, so
  // the reading stays pending until something ends it.
  row.ConChannel(kStreamCh);
  row.DMode("2");
  row.Direction(-1);
  stream.SetRunning(false);
  Bind();
  ASSERT_FALSE(w.WaitStable());
  // The operator clicks the caption once the reading is pending (a few turns of the event loop into it).
  bool clicked = false;
  int turns = 0;
  // The function posts itself again on each turn of the event loop that runs while the weighing
  // waits. It stops once the caption was clicked and nothing is pending.
  std::function<void()> turn = [&] {
    ++turns;
    const bool pending = WeighScalePtr() && WeighScalePtr()->FlagOn() > 0;
    if (!clicked && turns > 5 && pending) {
      clicked = true;
      ui::input::Click(w.lblCap);
    } else if (clicked && pending && turns > 2000) {
      // The click did not end it: end it here, or the reading would go on for ever on the driven clock.
      ADD_FAILURE() << "the caption click left the reading pending";
      WeighScalePtr()->FlagOn(1);
      return;
    }
    if (pending || !clicked) ui::Post(turn);
  };
  // It has to be posted before the cell is clicked, because lblVal_Click comes back only after the
  // reading has ended.
  ui::Post(turn);
  // A reading ended by the caption click counts as a failed one, so the retry question follows,
  // and Cancel leaves the row empty.
  ui->ExpectMsgBox(ui::Containing("Сбой связи:\r\n\r\nПовторить взвешивание?"), ui::vbCancel);
  w.lblVal_Click(0);
  // Without this check the empty row could come from a failure in which the caption was not
  // clicked at all.
  EXPECT_TRUE(clicked);
  EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"", "", ""}));
}

}  // namespace
