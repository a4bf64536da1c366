// The two-channel ultrasonic meter's service window from end to end on the built-in rig: the operator connects both
// rows of the meter (one meter at address 15 behind the counter unit's channels 15 and 24) and opens "Дополнительно"
// on each. The window opens on the row's channel, reads the meter, takes an edited row and an edited range
// coefficient into the meter and shows them read again, sets the standard values, and calibrates both channels to
// its final reading, its waits on a recording sleeper; a double click on its background offers to print it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/splmain_app.h"
#include "drivers/common/modbus.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 224;
constexpr int kDevCom = 225;
constexpr int kAddr = 15;

struct Row222 {
  int row, link;
};
const Row222 kRows[] = {{15, 1}, {24, 2}};

class Us222View : public RigProgram {
 protected:
  Us222View() : RigProgram(kCounterCom, kDevCom) {}

  // The built-in rig's 222 stands in НАСТРОЙКА, so that every command of the window is open; here its own
  // measurements find these delay and dT0 on both channels, and its error registers hold the word set.
  stx::sim::RigDescription Description() const override {
    stx::sim::RigDescription rig = stx::sim::DefaultRig();
    for (stx::sim::MeterEntry& m : rig.meters)
      if (m.channel == kRows[0].row) {
        m.delayUs = 1.2345678;
        m.dt0Us = -0.0022;
        m.status = status;
      }
    return rig;
  }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    for (const Row222& r : kRows) {
      Row(r.row).NetAddr(kAddr);
      Row(r.row).Link(r.link);
      DevTablePtr()->UpdateRow(r.row);
      SelectDevice(r.row);
      Tool(DevCmdM::kConnect);
      ASSERT_EQ(Row(r.row).Connected(), 15) << "row " << r.row;
      ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
    }
    // The meter as the rig's description made it, read here only to check what the window did to it.
    meter = rig->Us222(kRows[0].row);
    ASSERT_NE(meter, nullptr);
    drv::WaitSleeper([this](uint32_t ms) { slept.push_back(ms); });
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    RigProgram::TearDown();
  }
  // A row typed by the operator: the change event, then the value.
  static void Type(QRNEdit& t, int16_t row, const stx::Variant& v) {
    stx::Variant x = v;
    std::string s = stx::CStr(v);
    bool ok = true;
    if (t.OnChange) t.OnChange(row, x, s, ok);
    t.Value(row, x);
  }
  static int16_t RowOf(const QRNEdit& t, const std::string& caption) {
    for (int16_t i = 0; i < t.ItemCount(); ++i)
      if (t.ItemCaption(i) == caption) return i;
    return -1;
  }

  stx::sim::Alpo222Sim* meter = nullptr;
  std::vector<uint32_t> slept;
  int status = 0;
};

TEST_F(Us222View, EachRowOpensItsChannelWritesReadsSetsAndCalibrates) {
  for (const Row222& r : kRows) {
    SCOPED_TRACE("row " + std::to_string(r.row));
    const int c = r.link - 1;
    SelectDevice(r.row);
    bool shown = false;
    ui->ExpectModal("ViewFALPO222", [&](ui::Form& f) {
      shown = true;
      auto* w = dynamic_cast<ViewFALPO222*>(&f);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->Channel(), c);
      EXPECT_TRUE(w->ReadOk());
      EXPECT_EQ(w->Caption(), Row(r.row).DevName() + "   канал №" + std::to_string(r.link));

      // An edited setting of the channel shown and a range coefficient go into the meter and come back read.
      Type(w->ParamDev, w->mRowArith, stx::Variant(static_cast<int16_t>(10 + r.link)));
      Type(w->ParamDev, w->mRowCut, stx::Variant(0.25f));
      w->ParamDev.OnCmdPress(w->mCmdWrite);
      EXPECT_EQ(meter->Holding(263), 10 + r.link);
      EXPECT_EQ(meter->Holding(264), 10 + r.link);
      EXPECT_EQ(meter->HoldingFloat(207), 0.25f);
      const int16_t k1 = RowOf(w->RangePrm, "Коэффициент К1");
      ASSERT_GE(k1, 0);
      Type(w->RangePrm, k1, stx::Variant(1.0125f));
      w->RangePrm.OnCmdPress(w->mRangeWrite);
      EXPECT_EQ(meter->HoldingFloat(static_cast<uint16_t>(557 + 2 * c)), 1.0125f);
      meter->SetHolding(263, 3);
      meter->SetHolding(264, 3);
      w->ParamDev.OnCmdPress(w->mCmdRead);
      w->RangePrm.OnCmdPress(w->mRangeRead);
      EXPECT_EQ(stx::CLng(w->ParamDev.Value(w->mRowArith)).value_or(0), 3);
      EXPECT_FLOAT_EQ(static_cast<float>(stx::CDbl(w->RangePrm.Value(k1)).value_or(0)), 1.0125f);

      // The standard values of the 49 mm meter.
      w->ParamDev.OnCmdPress(w->mCmdSet);
      EXPECT_EQ(meter->HoldingFloat(159), 56.6f);
      EXPECT_EQ(meter->HoldingFloat(161), 56.6f);
      EXPECT_NEAR(meter->HoldingFloat(55), 221000, 1e-2);
      EXPECT_EQ(w->ParamDev.Text(w->mRowQhi), "85.54");

      // Both channels calibrated, whichever the window shows, and shown read again.
      slept.clear();
      ASSERT_TRUE(w->lblInit.Enabled()) << "the rig's 222 stands in НАСТРОЙКА";
      const int search = (meter->Holding(298) - meter->Holding(296) + 2) * 10;
      w->lblInit.OnClick();
      EXPECT_EQ(meter->HoldingFloat(215), 1.23457f);
      EXPECT_EQ(meter->HoldingFloat(217), 1.23457f);
      EXPECT_EQ(meter->HoldingFloat(211), -0.0022f);
      EXPECT_EQ(meter->HoldingFloat(213), -0.0022f);
      EXPECT_EQ(meter->Holding(259), 1);
      EXPECT_EQ(meter->Holding(260), 1);
      // The search of each channel, done at its first poll, two seconds before the last 20 of its budget.
      EXPECT_EQ(std::count(slept.begin(), slept.end(), 1000u), 2 * (search - 18 + 1));
      EXPECT_TRUE(w->ReadOk());
      EXPECT_FLOAT_EQ(static_cast<float>(stx::CDbl(w->ParamExt.Value(w->mRowDt0)).value_or(0)), -0.0022f);
      EXPECT_EQ(w->lblInit.Caption(), "Калибровка");

      // A double click on the background between the step labels and the range table offers to print the window.
      ui->ClearBoxes();
      ui->ExpectMsgBox(ui::Exactly("Распечатать форму\r\n<" + f.Caption() + ">?"), ui::vbNo);
      EXPECT_TRUE(input::DblClick(f, w->ParamExt.Left() + 60, w->lblCalibrTtl.Top() + w->lblCalibrTtl.Height() + 15));
      EXPECT_EQ(ui->Boxes().size(), 1u);
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui->VerifyScript());
  }
}

// The session ends (a termination signal, as at a desktop's log-out) while the service window holds the device line
// and the pump, behind the counter unit on the same port, runs with its link closed: the window and the line go
// first, so the converter's release at the close reaches the pump and stops it. With the line still held, the stop
// found the port "used by another program", the link failed and the program ended with the pump running.
TEST_F(Us222View, TheSessionsEndInTheServiceWindowStopsThePump) {
  DriveC* drive = nullptr;
  ConnectPump(drive);
  if (HasFatalFailure()) return;
  drive->COMportSts(0);
  ASSERT_EQ(OpenChannel(), 0);
  ASSERT_TRUE(rig->Pump()->Running());
  SelectDevice(kRows[0].row);
  bool shown = false;
  ui->ExpectModal("ViewFALPO222", [&](ui::Form&) {
    shown = true;
    EXPECT_TRUE(DevLine().IsOpen()) << "the window holds the line";
    SplMainM::EndSession();
  });
  Tool(DevCmdM::kService);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ui->VerifyScript()) << "no box was shown";
  EXPECT_EQ(MainWin(), nullptr);
  EXPECT_TRUE(ui::Forms().empty());
  EXPECT_TRUE(PumpUntil([&] { return !rig->Pump()->Running(); })) << "the pump was stopped";
}

// The same end with no pump behind the counter unit: no converter's release closes the channel then, and the close
// itself gives back the channel the window had switched to the meter.
TEST_F(Us222View, TheSessionsEndInTheServiceWindowClosesItsChannel) {
  SelectDevice(kRows[0].row);
  bool shown = false;
  ui->ExpectModal("ViewFALPO222", [&](ui::Form&) {
    shown = true;
    EXPECT_TRUE(DevLine().IsOpen()) << "the window holds the line";
    EXPECT_EQ(rig->Unit().SwitchedChannel(), kRows[0].row);
    SplMainM::EndSession();
  });
  Tool(DevCmdM::kService);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ui->VerifyScript()) << "no box was shown";
  EXPECT_EQ(MainWin(), nullptr);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);
  EXPECT_TRUE(PumpUntil([&] { return rig->Unit().SwitchedChannel() == 0; })) << "the meter's channel was closed";
}

// A meter whose error registers report an error refuses the calibration in the program's words, and the window
// keeps its reading.
class Us222Refused : public Us222View {
 protected:
  Us222Refused() { status = 0x0004; }
};

TEST_F(Us222Refused, AnErrorTheMeterReportsRefusesTheCalibration) {
  SelectDevice(kRows[0].row);
  bool shown = false;
  ui->ExpectModal("ViewFALPO222", [&](ui::Form& f) {
    shown = true;
    auto* w = dynamic_cast<ViewFALPO222*>(&f);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->lblInit.Enabled());
    ui->ExpectMsgBox(ui::Containing("НЕШТАТНАЯ СИТУАЦИЯ!\r\nКанал №1: "), ui::vbOK);
    w->lblInit.OnClick();
    EXPECT_EQ(w->lblInit.Caption(), "Калибровка");
    EXPECT_TRUE(w->ReadOk());
    EXPECT_EQ(meter->Holding(422), 0) << "no measurement was started";
    EXPECT_EQ(meter->HoldingFloat(211), 0.0f) << "nothing measured";
    input::Close(f);
  });
  Tool(DevCmdM::kService);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ui->VerifyScript());
}

}  // namespace
}  // namespace e2e
