// The single-channel ultrasonic meters' service window from end to end on the simulated rig: "Дополнительно" on
// each meter's row opens it and a double click on its background offers to print it; the operator edits settings
// and the range table, writes them and reads them back from the meter; "Установить" puts the standard values into
// the meter; and the calibration runs through on a sleeper that does not sleep, to the final reading that shows the
// meter's new results.
#include <gtest/gtest.h>

#include <string>

#include "drivers/common/modbus.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 189;
constexpr int kDevCom = 190;

struct MeterRow {
  int row;
  int variant;
};
// The built-in rig's 311s (late and early firmware) and two of the other early variants on the same channels.
const MeterRow kBuiltIn[] = {{13, 4}, {14, 1}};
const MeterRow kEarly[] = {{13, 0}, {14, 2}};

class Us311View : public RigProgram {
 protected:
  explicit Us311View(const MeterRow (&meters)[2] = kBuiltIn, int status = 0)
      : RigProgram(kCounterCom, kDevCom), kMeters(meters), status_(status) {}

  // The 311s of the rig's description in НАСТРОЙКА, their signal of 30 comparator steps at 1 MHz, their own
  // measurements finding these results, their coils ending at the second poll, and their error register holding
  // the word set.
  stx::sim::RigDescription Description() const override {
    stx::sim::RigDescription rig = stx::sim::DefaultRig();
    for (stx::sim::MeterEntry& e : rig.meters)
      for (const MeterRow& m : kMeters)
        if (e.channel == m.row) {
          e.variant = m.variant;
          e.mode = 2;
          e.amplitude = 30;
          e.frequencyMHz = 1.0;
          e.dt0Us = 0.0042;
          e.delayUs = 1.25;
          e.polls = 2;
          e.status = status_;
        }
    return rig;
  }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    drv::WaitSleeper([](uint32_t) {});
    for (const MeterRow& m : kMeters) {
      Row(m.row).NetAddr(m.row);
      Row(m.row).Link(1);
      DevTablePtr()->UpdateRow(m.row);
      SelectDevice(m.row);
      Tool(DevCmdM::kConnect);
      ASSERT_EQ(Row(m.row).Connected(), 13);
      ASSERT_EQ(Row(m.row).DevVer(), m.variant);
    }
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    RigProgram::TearDown();
  }
  // The operator's entry into a row.
  static void Enter(QRNEdit& t, int16_t row, const stx::Variant& value) {
    stx::Variant v = value;
    std::string s = stx::CStr(v);
    bool ok = true;
    if (t.OnChange) t.OnChange(row, v, s, ok);
    t.Value(row, v);
  }
  static int16_t RowOf(const QRNEdit& t, const std::string& caption) {
    for (int16_t i = 0; i < t.ItemCount(); ++i)
      if (t.ItemCaption(i) == caption) return i;
    return -1;
  }
  static double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }

  void SettingsWrittenReadBackAndCalibrated();

  const MeterRow (&kMeters)[2];
  const int status_;
};

void Us311View::SettingsWrittenReadBackAndCalibrated() {
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.variant);
    // The meter as the rig's description made it, read here only to check what the window did to it.
    stx::sim::Alpo311Sim& meter = *rig->Us311(m.row);
    SelectDevice(m.row);
    bool shown = false;
    ui->ExpectModal("ViewFALPO311", [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<ViewFALPO311&>(f);
      EXPECT_EQ(w.Caption(), Row(m.row).DevName());
      EXPECT_EQ(w.ParamExt.Text(w.mRowMode), "НАСТРОЙКА");
      // A double click on the background, just above the register title, offers to print the window.
      ui->ExpectMsgBox(ui::Exactly("Распечатать форму\r\n<" + f.Caption() + ">?"), ui::vbNo);
      EXPECT_TRUE(input::DblClick(f, w.ParamExt.Left() + 60, w.lblErrTtl.Top() - 15));

      // Settings and the range table edited, written, read back.
      Enter(w.ParamDev, w.mRowAnsDelay, stx::Variant(int16_t{35}));
      Enter(w.ParamDev, w.mRowMedian, stx::Variant(int16_t{5}));
      Enter(w.ParamDev, w.mRowBase, stx::Variant(77.5f));
      ASSERT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite));
      w.ParamDev.OnCmdPress(w.mCmdWrite);
      const int16_t k1 = RowOf(w.RangePrm, "Коэффициент К1");
      ASSERT_GE(k1, 0);
      Enter(w.RangePrm, k1, stx::Variant(1.02f));
      ASSERT_TRUE(w.RangePrm.CmdEnabled(w.mRangeWrite));
      w.RangePrm.OnCmdPress(w.mRangeWrite);
      w.ParamDev.OnCmdPress(w.mCmdRead);
      w.RangePrm.OnCmdPress(w.mRangeRead);
      EXPECT_EQ(meter.Holding(1), 35);
      EXPECT_EQ(meter.Holding(10), 5);
      EXPECT_EQ(meter.HoldingFloat(0xC0CA), 77.5f);
      EXPECT_EQ(meter.HoldingFloat(0xC0F0), 1.02f);
      EXPECT_EQ(Num(w.ParamDev, w.mRowAnsDelay), 35);
      EXPECT_EQ(Num(w.ParamDev, w.mRowMedian), 5);
      EXPECT_NEAR(Num(w.RangePrm, k1), 1.02, 1e-6);
      EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowBase), w.ParamDev.ColorValue());

      // The standard values.
      w.ParamDev.OnCmdPress(w.mCmdSet);
      EXPECT_EQ(meter.Holding(1), Cfg().RtsDelay);
      EXPECT_EQ(meter.Holding(19), 3 + 128);
      EXPECT_EQ(meter.Holding(0x4067), m.variant > 2 ? 500 : 2000);

      // The calibration on standing water, to the final reading.
      ASSERT_TRUE(w.lblInit.Enabled());
      ASSERT_TRUE(input::Click(w.lblInit));
      EXPECT_EQ(meter.HoldingFloat(0xC0C8), 0.0042f);
      EXPECT_EQ(meter.HoldingFloat(0xC0D4), 1.25f);
      EXPECT_EQ(meter.HoldingFloat(0xC0D2), static_cast<float>(Num(w.ParamExt, w.mRowTabSpeed)));
      EXPECT_EQ(w.ParamDev.Text(w.mRowDt0), "0.0042");
      EXPECT_NEAR(Num(w.ParamDev, w.mRowDelay), 1.25, 1e-6);
      if (m.variant <= 2) {
        EXPECT_NE(meter.HoldingFloat(0xC0E4), 0.0f);
        EXPECT_NEAR(Num(w.ParamExt, w.mRowAmp1), 300, 0.01);
        EXPECT_NEAR(Num(w.ParamExt, w.mRowFreqCalc), 1.0, 1e-5);
      }
      EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
  }
}

TEST_F(Us311View, SettingsWrittenReadBackAndCalibrated) { SettingsWrittenReadBackAndCalibrated(); }

// The early firmware's other variants tune their comparator on the signal the rig's description gives them.
class Us311EarlyView : public Us311View {
 protected:
  Us311EarlyView() : Us311View(kEarly) {}
};

TEST_F(Us311EarlyView, SettingsWrittenReadBackAndCalibrated) { SettingsWrittenReadBackAndCalibrated(); }

// A meter whose error register reports bit 6 alone refuses the calibration with the heading and the closing line
// only, and nothing is measured.
class Us311Refused : public Us311View {
 protected:
  Us311Refused() : Us311View(kBuiltIn, 0x40) {}
};

TEST_F(Us311Refused, AnErrorTheMeterReportsRefusesTheCalibration) {
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.variant);
    SelectDevice(m.row);
    bool shown = false;
    ui->ExpectModal("ViewFALPO311", [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<ViewFALPO311&>(f);
      ASSERT_TRUE(w.lblInit.Enabled());
      ui->ExpectMsgBox(ui::Exactly("НЕШТАТНАЯ СИТУАЦИЯ!\r\n\r\nКалибровка невозможна!"), ui::vbOK);
      ASSERT_TRUE(input::Click(w.lblInit));
      EXPECT_EQ(rig->Us311(m.row)->HoldingFloat(0xC0C8), 0.0f) << "no zero calibration";
      EXPECT_EQ(rig->Us311(m.row)->HoldingFloat(0xC0D4), 0.0f) << "no delay measured";
      EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui->VerifyScript());
  }
}

}  // namespace
}  // namespace e2e
