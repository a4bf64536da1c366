// The LIM meter's service window met from end to end in the rig program: the operator connects the LIM meter of the
// built-in rig, opens its window with "Дополнительно", types names, settings and the pipe's wall, writes them and
// reads the meter again: the meter holds what was typed. The main window's menu bar stays disabled while the
// window is open, and the row is read again from the meter once it closes. The zero-flow calibration runs from the
// window on standing water to the meter's own results, and with the pump running the operator is asked about the
// moving water and may refuse; the window shows the flow through the meter.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/common/modbus.h"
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
    // The identification starts on the meter's own RS-485, whatever answered last.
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
  // The meter as the rig's description made it, read here only to check what the calibration did to it.
  float Holding(uint16_t reg) const { return rig->LimMeter(kLimRow)->ChannelFloat(0, reg); }
  // The calibration started from the geometry list's command, its waits passing at once.
  void Calibrate(ViewFLIM& w) {
    ASSERT_GE(w.mCmdCal, 0);
    ASSERT_TRUE(w.ParamGmc.CmdEnabled(w.mCmdCal));
    drv::WaitSleeper([](uint32_t) {});
    w.ParamGmc.lblCommand_Click(w.mCmdCal);
    drv::WaitSleeper(nullptr);
  }
};

TEST_F(LimWindowE2e, WhatIsTypedAndWrittenIsWhatTheMeterHolds) {
  InTheWindow([&](ViewFLIM& w) {
    EXPECT_FALSE(Main().MainBar.Enabled()) << "the menu bar is the window's to give back";
    ASSERT_TRUE(w.ReadOk());
    ASSERT_EQ(w.Scheme(), 1);
    rowedit_test::TypeInto(w.ParamDev, w.mRowGroup, "Стенд 2");
    rowedit_test::TypeInto(w.ParamDev, w.mRowObject, "Линейка 7");
    rowedit_test::TypeInto(w.ParamDev, w.mRowAnsDelay, "12");
    // More than the meter's filter holds: refused with words, never made the longest it holds; the edit left open
    // is put right.
    ui->ExpectMsgBox(ui::Exactly("Значение \"Длина медианного фильтра\" (20) вне пределов, которые может хранить "
                                 "прибор: от 0 до 15."),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Запись в прибор"));
    rowedit_test::TypeInto(w.ParamDev, w.mRowMedian, "20");
    ASSERT_TRUE(ui->VerifyScript());
    w.ParamDev.EndEdit(false);
    rowedit_test::TypeInto(w.ParamDev, w.mRowMedian, "15");
    rowedit_test::TypeInto(w.ParamGmc, w.mGeoWall, "4.25");
    rowedit_test::TypeInto(w.ParamGmc, w.mGeoAxial, "61.5");
    EXPECT_EQ(w.ParamDev.Text(w.mRowMedian), "15");
    ASSERT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite));
    // The wall moves the bore as the outer diameter does: 50 mm inside becomes 48.5, which the meter reads more than
    // the bound less through, and is asked about.
    ui->ExpectMsgBox(ui::Containing("(Ду 48.5, K 2.7, P 0.) изменят показания прибора на -5.91 %"), ui::vbYes);
    w.ParamDev.lblCommand_Click(w.mCmdWrite);
    ASSERT_TRUE(ui->VerifyScript());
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

// On standing water the meter measures its additional delay and its zero offset, each within the limits the rig's
// description leaves them (15 µs and 0.005 µs), and the window shows them read again.
TEST_F(LimWindowE2e, TheZeroFlowCalibrationOnStandingWaterTakesTheMetersOwnResults) {
  ASSERT_EQ(Holding(203), 0.0f);
  ASSERT_EQ(Holding(201), 0.0f);
  InTheWindow([&](ViewFLIM& w) {
    ASSERT_TRUE(w.ReadOk());
    EXPECT_EQ(stx::CDbl(w.ParamExt.Value(w.mRowV)).value_or(-1), 0.0) << "standing water";
    Calibrate(w);
    EXPECT_TRUE(ui->VerifyScript()) << "no question and no box";
    EXPECT_TRUE(w.ReadOk());
    EXPECT_FLOAT_EQ(Holding(203), 15.0f);
    EXPECT_FLOAT_EQ(Holding(201), 0.005f);
    EXPECT_EQ(Meter().ChannelHolding(0, 223), 0) << "the liquid set back to water";
    EXPECT_NEAR(stx::CDbl(w.ParamDev.Value(w.mRowDelay)).value_or(0), 15.0, 1e-6);
    EXPECT_NEAR(stx::CDbl(w.ParamDev.Value(w.mRowDt0)).value_or(0), 0.005, 1e-7);
  });
}

// With the pump running the meter reports the water moving: the window shows the flow, the calibration asks, and
// "Нет" ends it without a measurement.
TEST_F(LimWindowE2e, MovingWaterIsAskedAboutAndTheAnswerNoEndsTheCalibration) {
  rig->Pump()->SetFrequency(30);
  rig->Pump()->SetRunning(true);
  const double lpm = rig->Loop().Flow();
  ASSERT_GT(lpm, 50);
  InTheWindow([&](ViewFLIM& w) {
    ASSERT_TRUE(w.ReadOk());
    EXPECT_NEAR(stx::CDbl(w.ParamExt.Value(w.mRowQ)).value_or(0),
                lpm * (1 + MeterOn(kLimRow).errorPercent / 100) * 0.06, 1e-3)
        << "the flow through the meter, as it reads it";
    EXPECT_GT(stx::CDbl(w.ParamExt.Value(w.mRowV)).value_or(0), 0.1);
    ui->ExpectMsgBox(ui::Containing("ОБНАРУЖЕНО ДВИЖЕНИЕ ВОДЫ\r\n"), ui::vbNo);
    Calibrate(w);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Meter().ChannelHolding(0, 3250), 0) << "no measurement was started";
    EXPECT_EQ(Holding(203), 0.0f);
    EXPECT_EQ(Holding(201), 0.0f);
  });
}

}  // namespace
}  // namespace e2e
