// The diameter of every meter family judged by what the meter does with it, at every door that writes one, on the
// whole simulated rig through the program's windows. Every meter here makes the velocity it measures a flow over the
// bore of the diameter it holds, whatever rule the program fits it by, and the simulated meters do so too: a "Ду" ten
// times the meter's reads a hundred times as much, half of it a quarter. Each door is tried with both: asked with
// that figure, "Нет" the default, and nothing reaches the meter on "Нет" or Enter; the row then shows the meter's
// diameter, never the declined one. "Да" writes, and every row of the meter (each channel of the 222) shows what
// the meter holds. The device table's write of a pair the meter did not take is told as at every door.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/devcolumns.h"
#include "base/unittables.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/common/modbus.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "platform/basic/format.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/modbus_slave.h"
#include "tests/e2e/editor_steps.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 171;
constexpr int kDevCom = 172;
constexpr int k5xx = 2;
constexpr int k1xx = 9;
constexpr int k222 = 15;
constexpr int k222Second = 24;  // the 222's channel 2, on the meter's second port
constexpr int kLim = 21;
constexpr int k7xx = 22;

struct Family {
  int row;
  const char* name;
  int addr = 0, link = 0;  // the row's address and measuring channel, 0 as the starter rows have them
  int32_t line = 0;        // where the identification starts (1 BitBus, 2 ModBus RS-485, 3 ModBus RS-232), 0 any
};
// Every family that takes a diameter from the device table.
const Family kFamilies[] = {{1, "GT10"},          {k5xx, "5xx"},       {3, "GT77"},          {4, "PEL"},
                            {k1xx, "1xx"},        {13, "311", 13, 1},  {k222, "222", 15, 1}, {17, "W020", 0, 0, 3},
                            {18, "NOK", 0, 0, 1}, {19, "FB", 0, 0, 1}, {20, "ZD", 0, 0, 1},  {kLim, "LIM", 0, 0, 2},
                            {k7xx, "7xx"}};

// The answer Enter gives a box: its default button.
int EnterAnswer(int buttons) {
  const std::vector<int> shown = ui::MsgBoxButtons(buttons);
  const auto d = static_cast<size_t>((buttons >> 8) & 3);
  return d < shown.size() ? shown[d] : shown.front();
}

// A diameter as the boxes and rows show it: 50, not "50.".
std::string Dn(double d) {
  std::string t = SplPubV::FormatSignif(d, 7);
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

// The change of the reading a diameter makes by the meter's own conversion, as the question names it: the flow over
// the bore, (new / held)².
std::string BoreChange(double held, double d) { return stx::Format(((d / held) * (d / held) - 1) * 100, "0.00"); }

class DiameterDoors : public RigProgram {
 protected:
  DiameterDoors() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    drv::WaitSleeper([](uint32_t) {});
    ASSERT_GE(DevRowCount(), k222Second);
    // The LIM meter's sound speed is the water's at the rig's temperature, as the program computes it.
    rig->LimMeter(kLim)->SetSoundSpeed(RulM::WaterSoundSpeed(20));
    // The pipes of the multi-channel meters and of the LIM as a fitter leaves them: 57 mm outside, a 3.5 mm wall and
    // no coating, 50 mm inside.
    for (int row : {k5xx, k1xx}) {
      stx::sim::McMeterSim& m = *rig->McMeter(row);
      const bool one = m.Kind() == stx::sim::McMeterSim::Series::S1xx;
      m.SetHoldingFloat(one ? 131 : 49266, 3.5f);
      m.SetHoldingFloat(one ? 147 : 49270, 57.0f);
      ASSERT_FLOAT_EQ(m.HoldingFloat(m.InnerReg(0)), 50.0f);
    }
    std::vector<Family> rows(std::begin(kFamilies), std::end(kFamilies));
    rows.push_back({k222Second, "222, channel 2", 15, 2});
    for (const Family& f : rows) {
      SCOPED_TRACE(f.name);
      if (f.addr) Row(f.row).NetAddr(f.addr);
      Row(f.row).Link(f.link ? f.link : 1);
      DevTablePtr()->UpdateRow(f.row);
      SelectDevice(f.row);
      if (f.line) IdentTries() = f.line;
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(f.row).Connected(), 0) << "not connected";
      ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
    }
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    RigProgram::TearDown();
  }

  // The device table's write of the row with "Ду" d, its K and P as the meter holds them.
  void TableWrite(int row, const std::string& d) {
    TypeIntoCell(row, ColKprm, Row(row).MeterK().Txt, true);
    TypeIntoCell(row, ColPprm, Row(row).MeterP().Txt, true);
    TypeIntoCell(row, ColDiameter, d, true);
    Tool(DevCmdM::kWrite);
  }
  // Reads the row from its meter: the diameter it holds.
  double ReadBack(int row) {
    SelectDevice(row);
    Tool(DevCmdM::kRead);
    return KPChange::HeldDiameter(Row(row));
  }
  // The question about a diameter d over the held one, by the bore, the same at every flow; answered with answer
  // (0: Enter).
  void ExpectBoreQuestion(double held, double d, int answer, const std::string& title = {}) {
    auto& box = ui->ExpectMsgBox(ui::Containing("изменят показания прибора на " + BoreChange(held, d) +
                                                " % при любом расходе против значений прибора (Ду " + Dn(held) + ", "),
                                 answer ? answer : ui::vbNo);
    if (!title.empty()) box.WithTitle(ui::Exactly(title));
  }
  void CheckAsked(double d) {
    ASSERT_FALSE(ui->Boxes().empty());
    const auto& asked = ui->Boxes().back();
    EXPECT_NE(asked.prompt.find("(Ду " + Dn(d) + ", "), std::string::npos) << asked.prompt;
    EXPECT_EQ(EnterAnswer(asked.buttons), ui::vbNo) << "Enter must keep the meter's diameter";
  }
};

// The device table's "Ду" of every family, ten times and half the meter's: asked with the bore's figure, nothing sent
// on Enter or "Нет", and the row shows the meter's diameter again. Half of it written with "Да": the row and the
// meter, read again, hold it, and so does the 222's second channel's row; written back, the meter holds its own.
TEST_F(DiameterDoors, EveryFamilysDiameterAtTheDeviceTableIsJudgedByTheBoreTheMeterMakesOfIt) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    OvSensor& row = Row(f.row);
    const double held = KPChange::HeldDiameter(row);
    ASSERT_GT(held, 0);
    for (const auto& [factor, answer] : {std::pair{10.0, 0}, std::pair{0.5, static_cast<int>(ui::vbNo)}}) {
      SCOPED_TRACE(factor);
      const double d = held * factor;
      ExpectBoreQuestion(held, d, answer, "Записать");
      TableWrite(f.row, Dn(d));
      if (HasFatalFailure()) return;
      ASSERT_TRUE(ui->VerifyScript());
      CheckAsked(d);
      EXPECT_EQ(KPGuard::ShownValue(row.DiameterTxt()), held) << "the declined diameter stands in the row";
      EXPECT_EQ(ReadBack(f.row), held) << "the declined diameter reached the meter";
    }
    // The simulated meter's reading at 60 l/min: every simulator makes its velocity a flow over the bore of the
    // diameter it holds (the electromagnetic meters' flow, the others' pulses).
    const std::function<double()> pulses = [&]() -> std::function<double()> {
      if (stx::sim::EmMeterSim* m = rig->EmMeter(f.row)) return [m] { return m->IndicatedFlow(60.0); };
      if (stx::sim::McMeterSim* m = rig->McMeter(f.row)) return [m] { return m->PulseTransfer()(60.0); };
      if (stx::sim::OlderUsSim* m = rig->UsMeter(f.row)) return [m] { return m->PulseTransfer()(60.0); };
      if (stx::sim::LimSim* m = rig->LimMeter(f.row)) return [m] { return m->PulseTransfer()(60.0); };
      return nullptr;
    }();
    const double pulsesBefore = pulses ? pulses() : 0;
    const double half = held / 2;
    ExpectBoreQuestion(held, half, ui::vbYes, "Записать");
    TableWrite(f.row, Dn(half));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ui->VerifyScript());
    if (pulses) {
      EXPECT_NEAR(pulses() / pulsesBefore, 0.25, 1e-6) << "the meter reads a quarter over half the bore";
    }
    EXPECT_EQ(KPChange::HeldDiameter(row), half);
    EXPECT_EQ(row.DiameterVal(), static_cast<float>(half));
    if (f.row == k222) {
      // Both channels hold the diameter written: so does the second channel's row, as the meter holds it.
      EXPECT_EQ(KPChange::HeldDiameter(Row(k222Second)), half);
      EXPECT_EQ(Row(k222Second).DiameterVal(), static_cast<float>(half));
    }
    EXPECT_EQ(ReadBack(f.row), half);
    ExpectBoreQuestion(half, held, ui::vbYes, "Записать");
    TableWrite(f.row, Dn(held));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ReadBack(f.row), held);
  }
}

// The service windows' rows the meter takes its bore from: the 5xx's and 1xx's outer diameter (the bore is the outer
// one less twice the wall), the LIM's, the 7xx's inner diameter. Each asked with the figure of the bore it gives,
// nothing sent on "Нет" and the row shows the meter's value again; "Да" writes, and the meter holds that bore.
TEST_F(DiameterDoors, EveryServiceWindowsDiameterRowIsJudgedByTheBoreItGivesTheMeter) {
  struct WindowDoor {
    const char* name;
    int row;
    const char* form;
    const char* caption;
    double held;                           // the row's value as the meter holds it
    std::function<double(double)> boreOf;  // the bore a value of the row gives
    std::function<float()> meter;          // the meter's value of the row
    std::function<float()> bore;           // the meter's bore
  };
  stx::sim::McMeterSim& m5 = *rig->McMeter(k5xx);
  stx::sim::McMeterSim& m1 = *rig->McMeter(k1xx);
  stx::sim::McMeterSim& m7 = *rig->McMeter(k7xx);
  stx::sim::LimSim& lim = *rig->LimMeter(kLim);
  const auto outer = [](double o) { return o - 7; };
  const auto same = [](double d) { return d; };
  const WindowDoor doors[] = {
      {"5xx", k5xx, "ViewFDK5xx", "Диаметр наружный, мм", 57, outer, [&] { return m5.HoldingFloat(49270); },
       [&] { return m5.HoldingFloat(m5.InnerReg(0)); }},
      {"1xx", k1xx, "ViewFDK1xx", "Диаметр наружный, мм", 57, outer, [&] { return m1.HoldingFloat(147); },
       [&] { return m1.HoldingFloat(m1.InnerReg(0)); }},
      {"LIM", kLim, "ViewFLIM", "Диаметр наружный, мм", 57, outer, [&] { return lim.ChannelFloat(0, 177); },
       [&] { return lim.ChannelFloat(0, 181); }},
      {"7xx", k7xx, "ViewFDK7xx", "Диаметр внутренний, мм", 50, same, [&] { return m7.HoldingFloat(m7.InnerReg(0)); },
       [&] { return m7.HoldingFloat(m7.InnerReg(0)); }},
  };
  for (const WindowDoor& door : doors) {
    SCOPED_TRACE(door.name);
    ASSERT_FLOAT_EQ(door.meter(), static_cast<float>(door.held));
    const double bore = door.boreOf(door.held);
    ASSERT_FLOAT_EQ(door.bore(), static_cast<float>(bore));
    const auto attempt = [&](auto& w, const std::string& value) {
      TypeIntoEditor(w.ParamGmc, RowOf(w.ParamGmc, door.caption), value);
      if (HasFatalFailure()) return;
      w.ParamDev.lblCommand_Click(w.mCmdWrite);
    };
    const auto each = [&](const std::function<void(QRNEdit&, const std::function<void(const std::string&)>&)>& body) {
      const auto run = [&](auto& w) { body(w.ParamGmc, [&](const std::string& v) { attempt(w, v); }); };
      if (door.row == kLim)
        InWindow<ViewFLIM>(door.row, door.form, run);
      else
        InWindow<mc::ViewFrame>(door.row, door.form, run);
    };
    // Ten times the bore and half of it, declined; then a quarter more written.
    const double big = door.held * 10, small = door.held / 2 + 3.5 * (door.held == 57 ? 1 : 0);
    for (const std::pair<double, int>& tried : {std::pair{big, 0}, std::pair{small, static_cast<int>(ui::vbNo)}}) {
      const double value = tried.first;
      const int answer = tried.second;
      SCOPED_TRACE(value);
      each([&](QRNEdit& gmc, const std::function<void(const std::string&)>& write) {
        ExpectBoreQuestion(bore, door.boreOf(value), answer);
        write(Dn(value));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ui->VerifyScript());
        CheckAsked(door.boreOf(value));
        EXPECT_EQ(KPGuard::ShownValue(gmc.Text(RowOf(gmc, door.caption))), door.held) << "the declined value shows";
      });
      if (HasFatalFailure()) return;
      EXPECT_FLOAT_EQ(door.meter(), static_cast<float>(door.held)) << "the declined value reached the meter";
      EXPECT_FLOAT_EQ(door.bore(), static_cast<float>(bore));
    }
    const double more = door.held + 12.5;
    each([&](QRNEdit&, const std::function<void(const std::string&)>& write) {
      ExpectBoreQuestion(bore, door.boreOf(more), ui::vbYes);
      write(Dn(more));
      if (HasFatalFailure()) return;
      ASSERT_TRUE(ui->VerifyScript());
    });
    if (HasFatalFailure()) return;
    EXPECT_FLOAT_EQ(door.bore(), static_cast<float>(door.boreOf(more)));
    EXPECT_EQ(ReadBack(door.row), door.boreOf(more));
  }
}

// The 222's "Установить" derives an inner diameter for both channels from the nominal one typed: asked as any
// written diameter is, by its bore; "Нет" sets nothing up and says so. "Да" writes it, and both channels' rows show
// what the meter then holds.
TEST_F(DiameterDoors, TheTwoChannelMetersStandardSetUpIsAskedAboutItsDiameter) {
  stx::sim::Alpo222Sim& meter = *rig->Us222(k222);
  const float held = meter.HoldingFloat(155);
  ASSERT_FLOAT_EQ(meter.HoldingFloat(157), held);
  const float weight = meter.HoldingFloat(55);
  const double typed = 100;
  const double inner = SplPubV::DnTab(10).at(static_cast<size_t>(SplPubV::NearestIndex(typed, SplPubV::DnList(), 1)));
  ASSERT_NE(inner, held);
  const auto setUp = [&](ViewFALPO222& w) {
    TypeIntoEditor(w.ParamDev, RowOf(w.ParamDev, "Диаметр внутренний, мм"), Dn(typed));
    if (HasFatalFailure()) return;
    w.ParamDev.lblCommand_Click(w.mCmdSet);
  };
  InWindow<ViewFALPO222>(k222, "ViewFALPO222", [&](ViewFALPO222& w) {
    ExpectBoreQuestion(held, inner, ui::vbNo);
    ui->ExpectMsgBox(ui::Exactly("Значения параметров по умолчанию не установлены."), ui::vbOK);
    setUp(w);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(KPGuard::ShownValue(w.ParamDev.Text(RowOf(w.ParamDev, "Диаметр внутренний, мм"))), held);
  });
  if (HasFatalFailure()) return;
  EXPECT_FLOAT_EQ(meter.HoldingFloat(155), held);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(157), held);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(55), weight) << "a set-up declined set the pulse constant";
  InWindow<ViewFALPO222>(k222, "ViewFALPO222", [&](ViewFALPO222& w) {
    ExpectBoreQuestion(held, inner, ui::vbYes);
    setUp(w);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ui->VerifyScript());
  });
  if (HasFatalFailure()) return;
  ASSERT_FLOAT_EQ(meter.HoldingFloat(155), static_cast<float>(inner));
  ASSERT_FLOAT_EQ(meter.HoldingFloat(157), static_cast<float>(inner));
  for (int r : {k222, k222Second}) {
    SCOPED_TRACE(r);
    const int c = r == k222 ? 0 : 1;
    EXPECT_EQ(KPChange::HeldDiameter(Row(r)), inner);
    EXPECT_EQ(Row(r).DiameterVal(), static_cast<float>(inner));
    EXPECT_FLOAT_EQ(Row(r).ImpulseWOutVal(), meter.HoldingFloat(static_cast<uint16_t>(55 + 2 * c)) / 1000);
  }
}

// The device table's "Записать" of a K that never reached the meter, answered all the same by replies of the right
// shape (an echo of the start and the count): the row, read back, holds the old pair, and the operator is told so
// with both pairs, as the results window and the range window tell it. Every ModBus family.
TEST_F(DiameterDoors, TheDeviceTablesWriteTheMeterDidNotTakeIsToldWithBothPairs) {
  for (const Family& f : kFamilies) {
    if (f.line == 1) continue;  // the BitBus meters answer a write with its text, not an echo
    SCOPED_TRACE(f.name);
    auto* meter = dynamic_cast<stx::sim::ModbusSlave*>(rig->PeerOn(f.row));
    ASSERT_NE(meter, nullptr);
    OvSensor& row = Row(f.row);
    const float k0 = row.KVal(), p0 = row.PVal();
    ASSERT_EQ(row.MeterK().Txt, row.KTxt());
    const float k1 = static_cast<float>(k0 * 1.01);
    const stx::sim::ModbusSlave::RawHook own = meter->TheRawHook();
    meter->SetRawHook([own](const stx::sim::Bytes& q) -> std::optional<stx::sim::Bytes> {
      if (q.size() >= 6 && (q[1] == 5 || q[1] == 6 || q[1] == 15 || q[1] == 16))
        return stx::sim::Bytes(q.begin(), q.begin() + 6);
      return own ? own(q) : std::nullopt;
    });
    TypeIntoCell(f.row, ColKprm, stx::CStr(k1), true);
    ASSERT_EQ(row.KVal(), k1);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("Прибор не принял записанные коэффициенты."), ui::vbOK)
        .WithTitle(ui::Exactly("Записать"));
    Tool(DevCmdM::kWrite);
    meter->SetRawHook(own);
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(ui->Boxes().size(), 1u);
    const std::string& told = ui->Boxes().front().prompt;
    EXPECT_NE(told.find("Записано: K=" + stx::CStr(k1) + ", P=" + stx::CStr(p0)), std::string::npos) << told;
    EXPECT_NE(told.find("В приборе: K=" + stx::CStr(k0) + ", P=" + stx::CStr(p0)), std::string::npos) << told;
    EXPECT_EQ(row.KVal(), k0) << "the row shows the K the meter holds";
  }
}

}  // namespace
}  // namespace e2e
