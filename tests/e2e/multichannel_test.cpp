// The multi-channel ultrasonic meters of the built-in rig calibrated from end to end through the program's own
// windows: the operator connects the 5xx, the 1xx and the 7xx through the counter unit's channel switch, gives each
// row the row method of its meter's scheme, runs a timed flow run at a slow flow and three others into the journal,
// fits K and P for each meter on the processing page and writes them from the results window, and runs again. Each
// meter reads with an error and an offset of its own before; the row method takes P from the slow run's offset and
// K from the ratio of the corrected flows, and after the write each meter reads what that pair gives. A meter that
// falls silent before the write is told in the program's own words, keeps its pair, and the journal keeps every
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/common/modbus.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 197;
constexpr int kDevCom = 198;

struct MeterRow {
  int row;  // device row = counter channel = network address
  const char* series;
  int calcType;  // the row method of the meter's scheme: 1 for the Z-scheme, 6 for the chords of the 7xx
  double cs;     // the scheme's share of the P factor
};
const MeterRow kMeters[] = {{2, "5xx", 1, 1.0}, {9, "1xx", 1, 1.0}, {22, "7xx", 6, 0.86}};
constexpr int kRefRow = 8;
// A slow run (about 50 l/min: under 0.5 m/s in the meters' 50 mm pipe, where the row method corrects the offset)
// and three over the meters' range (about 130, 300 and 500 l/min on the built-in pump curve).
const double kHz[] = {16, 20, 30, 45};
constexpr double kRunSeconds = 60;

// The meters' rule: P moves the raw flow (m3/h) by P times the inner diameter (mm) times this, times the scheme's
// share; a flow in l/s over the diameter squared (mm2) times 4000 / pi is the velocity in m/s.
constexpr double kPPerMm = 3.180862562;
constexpr double kVelocityPerMm2 = 4000 / 3.14159265358979;

class Multichannel : public RigProgram {
 protected:
  Multichannel() : RigProgram(kCounterCom, kDevCom) {}

  // The built-in rig's multi-channel meters read with a gain error alone, which K takes; here each has an offset
  // besides, large enough at the slow run for the row method to put it into P.
  stx::sim::RigDescription Description() const override {
    stx::sim::RigDescription rig = stx::sim::DefaultRig();
    for (stx::sim::MeterEntry& m : rig.meters) {
      if (m.channel == 2) m.errorPercent = -0.7, m.offsetLpm = -0.6;
      if (m.channel == 9) m.errorPercent = 0.6, m.offsetLpm = 0.5;
      if (m.channel == 22) m.errorPercent = -0.9, m.offsetLpm = -0.4;
    }
    return rig;
  }

  // The converter goes down to 15 Hz, so that the pump gives the slow run.
  void WriteStartSettings() override {
    std::vector<std::string> lines = RigKeyLines();
    for (std::string& line : lines)
      if (line.rfind("DRIVEM=", 0) == 0) line = stx::Replace(line, "|20|18|50|", "|20|15|50|");
    WriteSettings(lines);
  }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
    ASSERT_GE(DevRowCount(), 22);
    ReferenceRow(kRefRow);
    for (const MeterRow& m : kMeters) {
      SCOPED_TRACE(m.series);
      SelectDevice(m.row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
      ASSERT_EQ(Row(m.row).Link(), 1);
      ASSERT_FLOAT_EQ(Row(m.row).ImpulseWOutVal(), 100.0f);
      ASSERT_EQ(OpenChannel(), 0) << "the channel is closed again";
      // The calculation type, as the operator enters it in the row's column of the device table.
      Row(m.row).Text(Columns().ColCalcMode, std::to_string(m.calcType));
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
  // The counting of a timed run: the unit counts both edges of every pulse (two counts a pulse), and a count
  // started or ended inside a pulse is lost, so each counted volume may be short by up to one count. The journal
  // keeps the volumes at full precision, so a meter's relative error against the reference is off by at most one
  // count of the meter and one of the reference over the volume.
  double CountingBound(const MeterRow& m, double litres) {
    const double meterCount = 1 / (2 * Row(m.row).ImpulseWOutVal());
    const double refCount = 1 / (2 * Row(kRefRow).ImpulseWOutVal());
    return (meterCount + refCount) / litres;
  }
  // A run at each flow; each meter's error and the true flow (l/min) of each run are given to check.
  std::vector<double> RunAll(const std::function<void(const MeterRow&, double lpm, double err, double bound)>& check) {
    std::vector<double> flows;
    for (double hz : kHz) {
      SCOPED_TRACE(std::to_string(hz) + " Hz");
      SetFlow(hz);
      if (HasFatalFailure()) return flows;
      const double lpm = rig->Loop().Flow();
      EXPECT_GT(lpm, 40);
      flows.push_back(lpm);
      const std::map<int, double> errors = RunOnce();
      for (const MeterRow& m : kMeters) check(m, lpm, errors.at(m.row), CountingBound(m, lpm * kRunSeconds / 60));
    }
    return flows;
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }
  // The raw flow (l/min) of the meter on a row at a true flow while its K and P are 1 and 0.
  double Raw(const MeterRow& m, double lpm) const {
    const stx::sim::MeterEntry meter = MeterOn(m.row);
    return lpm * (1 + meter.errorPercent / 100) + meter.offsetLpm;
  }

  DriveC* drive = nullptr;
};

TEST_F(Multichannel, FlowsFittedByTheRowMethodAndWrittenGiveEachSeriesItsOffsetAsP) {
  std::map<int, double> worst;  // the worst counting bound of a meter's runs, in parts
  const std::vector<double> flows = RunAll([&](const MeterRow& m, double lpm, double err, double bound) {
    EXPECT_NEAR(err, InjectedErrorPercent(m.row, lpm), 100 * bound) << m.series;
    worst[m.row] = std::max(worst[m.row], bound);
  });
  ASSERT_EQ(flows.size(), std::size(kHz));
  ASSERT_EQ(Journal().size(), std::size(kHz) * std::size(kMeters));

  Menu(3);
  ASSERT_NE(Results(), nullptr);
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.series);
    SelectDevice(m.row);
    ASSERT_EQ(SplPubV::Lists().CalcType, m.calcType);
    const double D = Row(m.row).DiameterVal();
    ASSERT_FLOAT_EQ(D, 50.0f) << "the inner diameter read from the meter";
    const double G = D * kPPerMm * m.cs;  // m3/h per unit of P
    // What the rule gives from the meter's own error and offset: the slow runs (under 0.5 m/s and more than 1 %
    // off) give the mean offset, which P takes; K is the ratio of the flows so corrected. The counting moves a slow
    // run's offset by up to its bound times its flow.
    double offset = 0, offsetBound = 0;
    int slow = 0;
    for (double lpm : flows) {
      const double v = lpm / 60 * kVelocityPerMm2 / (D * D);
      if (v >= 0.5 || std::abs(Raw(m, lpm) / lpm - 1) <= 0.01) continue;
      offset += Raw(m, lpm) - lpm;
      offsetBound = std::max(offsetBound, lpm * CountingBound(m, lpm * kRunSeconds / 60));
      ++slow;
    }
    ASSERT_EQ(slow, 1) << "one slow run";
    offset /= slow;
    std::vector<double> x, y;
    for (double lpm : flows) x.push_back(Raw(m, lpm) - offset), y.push_back(lpm);
    const double k = SplPubV::RatioScale(x, y);

    ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
    const double pWant = offset * 0.06 / G;
    EXPECT_NEAR(Row(m.row).PVal(), pWant, offsetBound * 0.06 / G + 5e-7) << "P is the slow run's offset";
    EXPECT_GT(std::abs(pWant), 1e-4);
    // Each ratio is off by its counting and the offset's share; the row keeps K to five significant digits.
    EXPECT_NEAR(Row(m.row).KVal(), k, k * (2 * worst[m.row] + offsetBound / flows.front() + 5e-5));
    stx::sim::McMeterSim* meter = rig->McMeter(m.row);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->KReg(0)), Row(m.row).KVal());
    EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->PReg(0)), Row(m.row).PVal());
  }
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());

  // After: each meter reads what its written pair makes of its raw flow, within the counting of the run alone; a
  // P that missed the offset would miss by the offset's share at every flow.
  OpenRunManager();
  if (HasFatalFailure()) return;
  RunAll([this](const MeterRow& m, double lpm, double err, double bound) {
    const double G = Row(m.row).DiameterVal() * kPPerMm * m.cs;
    const double indicated = Row(m.row).KVal() * (Raw(m, lpm) - Row(m.row).PVal() * G / 0.06);
    EXPECT_NEAR(err, (indicated / lpm - 1) * 100, 100 * bound) << m.series;
  });
  EXPECT_EQ(Journal().size(), 2 * std::size(kHz) * std::size(kMeters));
}

TEST_F(Multichannel, AMeterSilentAtTheWriteKeepsItsPairAndTheJournal) {
  RunAll([](const MeterRow&, double, double, double) {});
  ASSERT_EQ(Journal().size(), std::size(kHz) * std::size(kMeters));
  Menu(3);
  ASSERT_NE(Results(), nullptr);
  const MeterRow& dk1 = kMeters[1];
  SelectDevice(dk1.row);
  const float k = Row(dk1.row).KVal(), p = Row(dk1.row).PVal();
  rig->McMeter(dk1.row)->SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи с прибором"), ui::vbOK).WithTitle(ui::Exactly("CheckConnect"));
  ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
  EXPECT_FLOAT_EQ(Row(dk1.row).KVal(), k);
  EXPECT_FLOAT_EQ(Row(dk1.row).PVal(), p);
  EXPECT_FLOAT_EQ(rig->McMeter(dk1.row)->HoldingFloat(rig->McMeter(dk1.row)->KReg(0)), 1.0f);
  EXPECT_EQ(Journal().size(), std::size(kHz) * std::size(kMeters));
}

// ---------------------------------------------------------------------------------------------------- service windows

// The operator works each meter's service window, opened with "Дополнительно" from its device row: a row of every
// kind the window lets him edit is changed as he changes it (a number typed into a setting of the meter and into a
// setting of every channel, an entry picked from a list, the pipe geometry of the channel's scheme), "Записать"
// puts them into the meter, rows changed again without a write give way to what "Читать" finds in the meter, and the
// standard settings, the frequency search and the calibration each run to their reading. The rows of the windows
// that hold text (the firmware checksum, the 1xx modification) only show what the meter reports.
class McServiceWindows : public RigProgram {
 protected:
  explicit McServiceWindows(int status = 0) : RigProgram(kCounterCom, kDevCom), status_(status) {}

  // The built-in rig's multi-channel meters stand in НАСТРОЙКА, which offers every command; here their own
  // measurements find these delay and dT0, and their error words hold the word set.
  stx::sim::RigDescription Description() const override {
    stx::sim::RigDescription rig = stx::sim::DefaultRig();
    for (stx::sim::MeterEntry& e : rig.meters)
      if (e.family == stx::sim::MeterEntry::Family::Multichannel) {
        e.delayUs = 12.5;
        e.dt0Us = 0.002;
        e.status = status_;
      }
    return rig;
  }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    // The calibration's waits pass at once.
    drv::WaitSleeper([](uint32_t) {});
    for (const MeterRow& m : kMeters) {
      SCOPED_TRACE(m.series);
      SelectDevice(m.row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
    }
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    RigProgram::TearDown();
  }

  // The index of the row of an editor by its caption.
  static int16_t RowOf(QRNEdit& t, std::string_view caption) {
    for (int16_t i = 0; i < t.ItemCount(); ++i)
      if (t.ItemCaption(i) == caption) return i;
    ADD_FAILURE() << "no row \"" << caption << "\" in " << t.Name();
    return -1;
  }
  // The operator double-clicks the row's value, types the text over it and presses Enter.
  static void TypeInto(QRNEdit& t, std::string_view caption, const std::string& text) {
    const int16_t row = RowOf(t, caption);
    ASSERT_GE(row, 0);
    ui::Label* value = PartOf(t, "lblValue", row);
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(input::DblClick(*value));
    auto* box = PartOf<ui::TextBox>(t, "EditVal");
    ASSERT_TRUE(box && box->Visible()) << caption << ": no editing box";
    box->Text(text);
    input::KeyOn(*box, ui::vbKeyReturn);
    EXPECT_FALSE(box->Visible()) << caption << ": the value was refused";
    EXPECT_EQ(t.Text(row), text) << caption;
  }
  static double Number(QRNEdit& t, std::string_view caption) {
    return stx::CDbl(t.Value(RowOf(t, caption))).value_or(-1);
  }
  // The operator double-clicks a list row's value, moves to the entry in the list that opens and presses Enter.
  static void Pick(QRNEdit& t, std::string_view caption, const std::string& entry) {
    const int16_t row = RowOf(t, caption);
    ASSERT_GE(row, 0);
    ui::Label* value = PartOf(t, "lblValue", row);
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(input::DblClick(*value));
    auto* list = PartOf<ui::ListBox>(t, "EditLst");
    ASSERT_TRUE(list && list->Visible()) << caption << ": no list";
    int at = -1;
    for (int i = 0; i < list->ListCount(); ++i)
      if (list->List(i) == entry) at = i;
    ASSERT_GE(at, 0) << caption << ": no entry " << entry;
    list->ListIndex(at);
    input::KeyOn(*list, ui::vbKeyReturn);
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(t.Text(row), entry) << caption;
  }
  static void Press(QRNEdit& t, int16_t cmd) {
    ASSERT_GE(cmd, 0);
    ui::Label* label = PartOf(t, "lblCommand", cmd);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(input::Click(*label));
  }

  const int status_;
};

TEST_F(McServiceWindows, RowsOfEveryKindWrittenReachTheMeterAndAreReadBack) {
  // What a series keeps where: a setting of the meter, a float of every channel of the row's section (the upper
  // flow limit), the median filter's list entry (as its length 2·entry + 1 in the channel block, as the entry in the
  // 1xx's and in the 7xx's own table) and the axial base of the scheme's geometry, for channel or beam n. The 5xx
  // and the 1xx of the rig measure by independent channels, so a row's section is its own channel; the 7xx's is
  // its four beams. The axial base leaves the inner diameter alone, which the standard settings start from.
  struct Series {
    const MeterRow* meter;
    const char* form;
    int channels;
    std::function<uint16_t(int n)> upper, upperAlso, block, table, base, wall;
  };
  auto u16 = [](int v) { return static_cast<uint16_t>(v); };
  const Series series[] = {
      {&kMeters[0], "ViewFDK5xx", 1, [&](int n) { return u16(49318 + 96 * n); }, nullptr,
       [&](int n) { return u16(100 + 32 * n); }, nullptr, [&](int n) { return u16(49274 + 96 * n); },
       [&](int n) { return u16(98 + 32 * n); }},
      {&kMeters[1], "ViewFDK1xx", 1, [&](int n) { return u16(79 + 2 * n); }, [&](int n) { return u16(365 + 2 * n); },
       nullptr, [&](int n) { return u16(261 + n); }, [&](int n) { return u16(163 + 2 * n); }, nullptr},
      {&kMeters[2], "ViewFDK7xx", 4, [&](int n) { return u16(49318 + 96 * n); }, nullptr,
       [&](int n) { return u16(100 + 32 * n); }, [&](int n) { return u16(240 + n); },
       [&](int n) { return u16(49274 + 96 * n); }, nullptr},
  };
  for (const Series& c : series) {
    const MeterRow& m = *c.meter;
    SCOPED_TRACE(m.series);
    // The meter as the rig's description made it, read here only to check what the window did to it.
    stx::sim::McMeterSim* meter = rig->McMeter(m.row);
    ASSERT_NE(meter, nullptr);
    SelectDevice(m.row);
    bool shown = false;
    ui->ExpectModal(c.form, [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<mc::ViewFrame&>(f);
      ASSERT_TRUE(w.DevRead());
      ASSERT_GE(w.mCmdWrite, 0);
      ASSERT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite));
      TypeInto(w.ParamDev, "Задержка ответа прибора, мс", "25");
      TypeInto(w.ParamDev, "Верхняя гр. расхода, м3/ч", "12.5");
      Pick(w.ParamDev, "Длина медианного фильтра", "7");
      TypeInto(w.ParamGmc, "Осевая база, мм", "123.5");
      if (c.wall) Pick(w.ParamGmc, "Материал стенки", "Чугун I");
      if (HasFatalFailure()) return;

      Press(w.ParamDev, w.mCmdWrite);
      EXPECT_TRUE(w.DevRead()) << "the write and its reading went through";
      EXPECT_EQ(meter->Holding(2), 25);
      for (int n = 0; n < c.channels; ++n) {
        SCOPED_TRACE("channel " + std::to_string(n));
        EXPECT_FLOAT_EQ(meter->HoldingFloat(c.upper(n)), 12.5f);
        if (c.upperAlso) {
          EXPECT_FLOAT_EQ(meter->HoldingFloat(c.upperAlso(n)), 12.5f);
        }
        if (c.block) {
          EXPECT_EQ(meter->Holding(c.block(n)), 7);
        }
        if (c.table) {
          EXPECT_EQ(meter->Holding(c.table(n)), 3);
        }
        EXPECT_FLOAT_EQ(meter->HoldingFloat(c.base(n)), 123.5f);
        if (c.wall) {
          EXPECT_EQ(meter->Holding(c.wall(n)), 2);
        }
      }

      // Changed again and not written: "Читать" shows what the meter holds.
      TypeInto(w.ParamDev, "Задержка ответа прибора, мс", "3");
      TypeInto(w.ParamDev, "Верхняя гр. расхода, м3/ч", "7.25");
      Pick(w.ParamDev, "Длина медианного фильтра", "1");
      TypeInto(w.ParamGmc, "Осевая база, мм", "6");
      if (c.wall) Pick(w.ParamGmc, "Материал стенки", "Латунь");
      Press(w.ParamDev, w.mCmdRead);
      EXPECT_TRUE(w.DevRead());
      EXPECT_EQ(w.ParamDev.Text(RowOf(w.ParamDev, "Задержка ответа прибора, мс")), "25");
      EXPECT_EQ(Number(w.ParamDev, "Верхняя гр. расхода, м3/ч"), 12.5);
      EXPECT_EQ(w.ParamDev.Text(RowOf(w.ParamDev, "Длина медианного фильтра")), "7");
      EXPECT_EQ(Number(w.ParamGmc, "Осевая база, мм"), 123.5);
      if (c.wall) {
        EXPECT_EQ(w.ParamGmc.Text(RowOf(w.ParamGmc, "Материал стенки")), "Чугун I");
      }

      // The standard settings, the frequency search and the calibration, each to its reading.
      Press(w.ParamDev, w.mCmdSet);
      EXPECT_TRUE(w.DevRead()) << "after the standard settings";
      EXPECT_EQ(w.ParamDev.Text(w.mRowProbeV), "Высокoe");
      Press(w.ParamGmc, w.mCmdOpt);
      EXPECT_TRUE(w.DevRead()) << "after the frequency search";
      EXPECT_NEAR(stx::CDbl(w.ParamDev.Value(w.mRowDt0)).value_or(0), 0.002, 1e-7);
      Press(w.ParamGmc, w.mCmdCal);
      EXPECT_TRUE(w.DevRead()) << "after the calibration";
      EXPECT_NEAR(stx::CDbl(w.ParamDev.Value(w.mRowDelay)).value_or(0), 12.5, 1e-6);
      EXPECT_FLOAT_EQ(meter->HoldingFloat(meter->DelayReg(0)), 12.5f);
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(DevLine().IsOpen()) << "the line is let go with the window";
  }
}

// A meter whose error words report an error refuses the calibration in the program's words, one line for each
// channel's lit lamp, and measures nothing.
class McRefused : public McServiceWindows {
 protected:
  McRefused() : McServiceWindows(0x0001) {}
};

TEST_F(McRefused, AnErrorTheMeterReportsRefusesTheCalibration) {
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.series);
    SelectDevice(m.row);
    bool shown = false;
    ui->ExpectModal(std::string("ViewFDK") + m.series, [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<mc::ViewFrame&>(f);
      ASSERT_TRUE(w.DevRead());
      ASSERT_TRUE(w.ParamGmc.CmdEnabled(w.mCmdCal)) << "the rig's meter stands in НАСТРОЙКА";
      ui->ExpectMsgBox(ui::Containing("НЕШТАТНАЯ СИТУАЦИЯ!\r\nКанал №1: "), ui::vbOK);
      Press(w.ParamGmc, w.mCmdCal);
      EXPECT_TRUE(ui->VerifyScript());
      EXPECT_TRUE(w.DevRead());
      EXPECT_FLOAT_EQ(rig->McMeter(m.row)->HoldingFloat(rig->McMeter(m.row)->DelayReg(0)), 0.0f)
          << "the delay cleared before the check and nothing measured";
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace e2e
