// The LIM meter's service window met from end to end in the rig program: the operator connects the LIM meter of the
// built-in rig, opens its window with "Дополнительно", types names, settings and the pipe's wall, writes them and
// reads the meter again: the meter holds what was typed. The main window's menu bar stays disabled while the
// window is open, and the row is read again from the meter once it closes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "link/device/devconm.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 201;
constexpr int kDevCom = 202;
constexpr int kLimRow = 21;

class LimWindowE2e : public RigProgram {
 protected:
  LimWindowE2e() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GE(DevRowCount(), kLimRow);
    SelectDevice(kLimRow);
    Row(kLimRow).Link(1);
    // The simulated switch puts every line mode through: the identification starts on the meter's own RS-485.
    IdentTries() = 2;
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(kLimRow).Connected(), 0) << "not connected";
    ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
  }
  // Opens the window from the row and lets act work it.
  void InTheWindow(const std::function<void(ViewFLIM&)>& act) {
    SelectDevice(kLimRow);
    bool shown = false;
    ui->ExpectModal("ViewFLIM", [&](ui::Form& f) {
      shown = true;
      act(dynamic_cast<ViewFLIM&>(f));
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
  }
  stx::sim::LimSim& Meter() { return *rig->LimMeter(kLimRow); }
};

TEST_F(LimWindowE2e, WhatIsTypedAndWrittenIsWhatTheMeterHolds) {
  if (HasFatalFailure()) return;
  InTheWindow([&](ViewFLIM& w) {
    EXPECT_FALSE(Main().MainBar.Enabled()) << "the menu bar is the window's to give back";
    ASSERT_TRUE(w.ReadOk());
    ASSERT_EQ(w.Scheme(), 1);
    rowedit_test::TypeInto(w.ParamDev, w.mRowGroup, "Стенд 2");
    rowedit_test::TypeInto(w.ParamDev, w.mRowObject, "Линейка 7");
    rowedit_test::TypeInto(w.ParamDev, w.mRowAnsDelay, "12");
    rowedit_test::TypeInto(w.ParamDev, w.mRowMedian, "20");  // more than the meter's filter holds
    rowedit_test::TypeInto(w.ParamGmc, w.mGeoWall, "4.25");
    rowedit_test::TypeInto(w.ParamGmc, w.mGeoAxial, "61.5");
    EXPECT_EQ(w.ParamDev.Text(w.mRowMedian), "15");
    ASSERT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite));
    w.ParamDev.lblCommand_Click(w.mCmdWrite);
    EXPECT_TRUE(w.ReadOk());
    EXPECT_EQ(lim::UnpackNames(Meter().Block(0, 122)), (lim::Names{"Стенд 2", "", "Линейка 7"}));
    EXPECT_EQ(Meter().Holding(3), 12);
    EXPECT_EQ(Meter().ChannelHolding(0, 135), 15);
    EXPECT_FLOAT_EQ(Meter().ChannelFloat(0, 169), 4.25f);
    EXPECT_FLOAT_EQ(Meter().ChannelFloat(0, 185), 61.5f);
    // Read again: the rows show what the meter holds, unmarked.
    w.ParamDev.lblCommand_Click(w.mCmdRead);
    EXPECT_EQ(w.ParamDev.Text(w.mRowObject), "Линейка 7");
    EXPECT_EQ(w.ParamDev.Text(w.mRowAnsDelay), "12");
    EXPECT_EQ(w.ParamGmc.Text(w.mGeoWall), "4.25");
    EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowAnsDelay), w.ParamDev.ColorValue());
    // While the window is open the meter's K changes: the row must take it once the window is closed.
    Meter().SetChannelFloat(0, 140, 2.95f);
    Meter().SetChannelFloat(0, 181, 48.5f);
  });
  EXPECT_TRUE(Main().MainBar.Enabled());
  EXPECT_FLOAT_EQ(Row(kLimRow).KVal(), 2.95f);
  EXPECT_FLOAT_EQ(Row(kLimRow).DiameterVal(), 48.5f);
}

}  // namespace
}  // namespace e2e
