// The BitBus meters, the LIM meter and the older ultrasonic meters of the built-in rig calibrated from end to end
// through the program's own windows: the operator connects the W010, the W020, the NOK, the FB, the ZD and the LIM
// through the counter unit's channel switch, runs a timed flow run at three flows into the journal, fits K and P for
// each meter on the processing page and writes them from the results window, and runs again: each meter that took
// its pair, which read with its own error before, now reads within the bound the pulse counting, the fit's rounding
// and the water's temperature allow; the W010 refuses the write and keeps its error. A NOK silent at the write is told
// in the program's own words, keeps its pair, and the journal keeps every record.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "link/device/devconm.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 195;
constexpr int kDevCom = 196;

struct MeterRow {
  int row;  // device row = counter channel = network address
  const char* name;
  bool writable;
  int32_t line;  // how the identification finds it first: 1 BitBus, 2 ModBus on RS-485, 3 ModBus on RS-232
};
const MeterRow kMeters[] = {{16, "W010", false, 3}, {17, "W020", true, 3}, {18, "NOK", true, 1},
                            {19, "FB", true, 1},    {20, "ZD", true, 1},   {21, "LIM", true, 2}};
constexpr int kRefRow = 8;
const double kHz[] = {20, 30, 45};
constexpr double kRunSeconds = 60;

class BitBusLim : public RigProgram {
 protected:
  BitBusLim() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
    ASSERT_GE(DevRowCount(), 21);
    ReferenceRow(kRefRow);
    // The LIM meter's sound speed is the water's at the rig's temperature, as the program computes it.
    rig->LimMeter(21)->SetSoundSpeed(RulM::WaterSoundSpeed(20));
    // The W010 keeps no electronic number: the operator types the one on its plate.
    Row(16).DevNum()->SetText("1016");
    for (const MeterRow& m : kMeters) {
      SCOPED_TRACE(m.name);
      SelectDevice(m.row);
      Row(m.row).Link(1);
      // The identification starts on the link the meter is wired to, as it does after it found such a meter last.
      IdentTries() = m.line;
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
      ASSERT_FLOAT_EQ(Row(m.row).ImpulseWOutVal(), 100.0f);
      ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
    }
    ConnectPump(drive);
    if (HasFatalFailure()) return;
    OpenRunManager();
  }
  std::map<int, double> RunOnce() {
    std::map<int, double> errors;
    Command(SplMngF::kRun);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    EXPECT_TRUE(ToTheEnd()) << "the run never ended";
    for (const MeterRow& m : kMeters) errors[m.row] = Row(m.row).ErrCur();
    Command(SplMngF::kSetup);
    return errors;
  }
  // Three runs; the worst counting bound of a run, in parts.
  double RunThree(const std::function<void(const MeterRow&, double err, double lpm, double bound)>& check) {
    double worst = 0;
    for (double hz : kHz) {
      SCOPED_TRACE(std::to_string(hz) + " Hz");
      SetFlow(hz);
      if (HasFatalFailure()) return worst;
      const double lpm = rig->Loop().Flow();
      EXPECT_GT(lpm, 100);
      // Both edges of a pulse count, a count may be lost at either end, the journal keeps hundredths of a litre:
      // for the meter and for the reference.
      const double litres = lpm * kRunSeconds / 60;
      const double bound = 2 * (1 / (2 * 100.0) + 0.005) / litres;
      worst = std::max(worst, bound);
      const std::map<int, double> errors = RunOnce();
      for (const MeterRow& m : kMeters) check(m, errors.at(m.row), lpm, bound);
    }
    return worst;
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }

  DriveC* drive = nullptr;
};

TEST_F(BitBusLim, ThreeFlowsFittedAndWrittenBringEachMeterWithinTheBound) {
  const double worst = RunThree([this](const MeterRow& m, double err, double lpm, double bound) {
    EXPECT_NEAR(err, InjectedErrorPercent(m.row, lpm), 100 * bound) << m.name;
  });
  ASSERT_EQ(Journal().size(), 3 * std::size(kMeters));

  Menu(3);
  ASSERT_NE(Results(), nullptr);
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.name);
    SelectDevice(m.row);
    const float k = Row(m.row).KVal();
    if (!m.writable) ui->ExpectMsgBox(ui::Exactly("Устройство защищено от записи"), ui::vbOK);
    ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
    if (m.writable) {
      EXPECT_NE(Row(m.row).KVal(), k) << "a new K";
    } else {
      EXPECT_FLOAT_EQ(Row(m.row).KVal(), k);
    }
  }
  EXPECT_EQ(rig->BbMeter(18)->Values(1).k, Row(18).KTxt());
  EXPECT_FLOAT_EQ(rig->LimMeter(21)->ChannelFloat(0, 140), Row(21).KVal());
  EXPECT_FLOAT_EQ(rig->UsMeter(17)->Float(48), Row(17).KVal());
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());

  // The fitting runs' counting moves the line by up to sqrt(3) times their bound, the run's own adds its bound; the
  // pair is written as texts of seven significant digits (the row method keeps five: half a unit of the fifth,
  // 5e-5); the LIM meter's fit takes the speed of sound c at the temperature the analogue input read, within 0.1 °C
  // of the loop's (0.0003 km/s of c), which moves what it indicates by c · 0.0003 / (K² − c²), under 0.0003 / 1.2
  // for its K of some 2.7 km/s.
  const double after = 100 * ((std::sqrt(3.0) + 1) * worst + 5e-5 + 0.0003 / 1.2);
  RecordProperty("bound_after_percent", std::to_string(after));
  ASSERT_LT(after, 0.1);
  OpenRunManager();
  if (HasFatalFailure()) return;
  RunThree([this, after](const MeterRow& m, double err, double lpm, double bound) {
    if (m.writable)
      EXPECT_NEAR(err, 0, after) << m.name;
    else
      EXPECT_NEAR(err, InjectedErrorPercent(m.row, lpm), 100 * bound) << m.name << ": its error stays";
  });
  EXPECT_EQ(Journal().size(), 6 * std::size(kMeters));
}

TEST_F(BitBusLim, ANokSilentAtTheWriteKeepsItsPairAndTheJournal) {
  RunThree([](const MeterRow&, double, double, double) {});
  ASSERT_EQ(Journal().size(), 3 * std::size(kMeters));
  Menu(3);
  ASSERT_NE(Results(), nullptr);
  SelectDevice(18);
  const float k = Row(18).KVal(), p = Row(18).PVal();
  rig->BbMeter(18)->SetSilentAll(true);
  const std::string serial = Row(18).DevNumTxt();
  ui->ExpectMsgBox(ui::Exactly(std::string("Ошибка связи с прибором\r\n") + Row(18).DevName() + ", зав. №" + serial),
                   ui::vbOK)
      .WithTitle(ui::Exactly("CheckConnect"));
  ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
  EXPECT_FLOAT_EQ(Row(18).KVal(), k);
  EXPECT_FLOAT_EQ(Row(18).PVal(), p);
  EXPECT_EQ(rig->BbMeter(18)->Values(1).k, "1");
  EXPECT_EQ(Journal().size(), 3 * std::size(kMeters));
}

}  // namespace
}  // namespace e2e
