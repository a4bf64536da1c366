// The operator's first hour on the built-in simulated rig, as scripts/run.sh gives it: the starter settings, every
// meter row connected through "Подключить" and turned on, one round of timed runs at three flows set through the pump
// converter (about 50, 165 and 296 l/min), K and P fitted and written from the results window for every row it
// writes, the mass transmitter's constant corrected through "Кр" in its service window, and a second round: every
// row that took its correction reads true within what the pulse counting allows, and the W010, which takes no write,
// keeps its own error. Nothing on the way may fail silently: every box shown is one the script expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "platform/basic/format.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 201;
constexpr int kDevCom = 202;

// How a row's correction reaches its meter.
enum class Write {
  kResults,   // "Записать" of the results window
  kConstant,  // "Кр" in the mass transmitter's service window (the table's write cannot reach it)
  kRefused,   // the model takes no write: the program says so and the meter keeps its error
};
struct MeterRow {
  int row;  // the starter settings' device row
  const char* name;
  Write write = Write::kResults;
};
const MeterRow kMeters[] = {{1, "GT10"},
                            {2, "5xx"},
                            {3, "GT77-7"},
                            {4, "PEL"},
                            {9, "1xx"},
                            {10, "GT77-2"},
                            {11, "GT77-4"},
                            {12, "GT77-5"},
                            {13, "7xx"},
                            {14, "311-4"},
                            {15, "311-1"},
                            {16, "222-1"},
                            {17, "222-2"},
                            {18, "mass", Write::kConstant},
                            {19, "NOK"},
                            {20, "FB"},
                            {21, "ZD"},
                            {22, "LIM"},
                            {23, "W010", Write::kRefused},
                            {24, "W020"}};
constexpr int kMassRow = 18;
constexpr int kLimRow = 22;
constexpr int kW010Row = 23;
// About 50, 165 and 296 l/min on the built-in pump curve; 16 Hz gives the multi-channel meters' slow run (under
// 0.5 m/s in their 50 mm pipe).
const double kHz[] = {16, 22, 30};
constexpr double kRunSeconds = 60;

class DefaultRig : public RigProgram {
 protected:
  DefaultRig() : RigProgram(kCounterCom, kDevCom) {}
  void WriteStartSettings() override {
    WriteSettingsFile(StarterLines());
  }
  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    Cfg().MainInterval = static_cast<int32_t>(kRunSeconds);
    Cfg().RunCount = 1;
  }

  // One round: a timed run at each flow, each row's error and the round's worst counting bound (in parts) noted.
  void Round(const std::vector<const MeterRow*>& rows, std::map<int, std::vector<double>>& errors, double& worst) {
    for (double hz : kHz) {
      SCOPED_TRACE(std::to_string(hz) + " Hz");
      RunAt(hz, rows, errors, worst);
      if (HasFatalFailure()) return;
    }
  }
  // One timed run at the frequency, into the journal.
  void RunAt(double hz, const std::vector<const MeterRow*>& rows, std::map<int, std::vector<double>>& errors,
             double& worst) {
    SetFlow(hz);
    if (HasFatalFailure()) return;
    const double lpm = rig->Loop().Flow();
    EXPECT_GT(lpm, 40);
    // Both edges of a pulse count, a count may be lost at either end, the journal keeps hundredths of a litre:
    // for the meter and for the reference, each at 100 pulses a litre (the transmitter a kilogram).
    const double litres = lpm * kRunSeconds / 60;
    worst = std::max(worst, 2 * (1 / (2 * 100.0) + 0.005) / litres);
    Command(SplMngF::kRun);
    // The scales are the reference of the second group, which runs with the first: the tank is weighed too.
    ui->ExpectMsgBox(ui::Exactly("Показания весов считаны.\r\nПовторить взвешивание?"), ui::vbNo);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    EXPECT_TRUE(ToTheEnd()) << "the run never ended";
    for (const MeterRow* m : rows) errors[m->row].push_back(Row(m->row).ErrCur());
    Command(SplMngF::kSetup);
  }
  // Every meter row of the list connected through "Подключить" and turned on in the first group ("Вкл" 1).
  std::vector<const MeterRow*> ConnectRows(const std::vector<int>& only = {}) {
    std::vector<const MeterRow*> on;
    for (const MeterRow& m : kMeters) {
      if (!only.empty() && std::find(only.begin(), only.end(), m.row) == only.end()) continue;
      SCOPED_TRACE(m.name);
      SelectDevice(m.row);
      if (HasFatalFailure()) return on;
      Tool(DevCmdM::kConnect);
      EXPECT_NE(Row(m.row).Connected(), 0) << m.name << " (row " << m.row << ") does not connect";
      EXPECT_EQ(OpenChannel(), 0) << "the channel is closed again";
      if (Row(m.row).Connected() == 0) continue;
      EXPECT_FLOAT_EQ(Row(m.row).ImpulseWOutVal(), 100.0f) << m.name;
      Row(m.row).GrNum(1);
      DevTablePtr()->UpdateRow(m.row);
      on.push_back(&m);
    }
    return on;
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }
  // The transmitter's constant (pulses per kilogram) corrected by the mean error of its runs, through "Кр".
  void CorrectMassConstant(const std::map<int, std::vector<double>>& before) {
    if (before.count(kMassRow)) {
      double mean = 0;
      for (double e : before.at(kMassRow)) mean += e / static_cast<double>(before.at(kMassRow).size());
      const double k = 100 / (1 + mean / 100);
      SelectDevice(kMassRow);
      bool shown = false;
      ui->ExpectModal("ViewFMass", [&](ui::Form& f) {
        shown = true;
        auto& w = dynamic_cast<ViewFMass&>(f);
        rowedit_test::TypeInto(w.ParamDev, w.mRowK, std::to_string(k));
        w.ParamTest.lblCommand_Click(w.mCmdWrite);
        input::Close(f);
      });
      Tool(DevCmdM::kService);
      EXPECT_TRUE(shown);
      stx::sim::MassSim* meter = rig->MassMeter(Row(kMassRow).EntryNum());
      ASSERT_NE(meter, nullptr) << "no transmitter on the row's channel";
      EXPECT_NEAR(meter->K(), k, 1e-3) << "the constant written";
    }
  }
};

TEST_F(DefaultRig, EveryMeterConnectsAndCalibratesInTheFirstHour) {
  // The W010 keeps no electronic number: the operator types the one on its plate, which the program checks the
  // meter's row by before it writes.
  Row(kW010Row).DevNum()->SetText("1016");
  DevTablePtr()->UpdateRow(kW010Row);
  // Every meter row connected through "Подключить" and turned on in the first group ("Вкл" 1).
  const std::vector<const MeterRow*> on = ConnectRows();
  if (HasFatalFailure()) return;
  ASSERT_FALSE(on.empty());

  // The pump started at the converter's panel; the run manager with its pump window.
  rig->Pump()->SetRunning(true);
  OpenRunManager();
  if (HasFatalFailure()) return;
  std::map<int, std::vector<double>> before;
  double worst = 0;
  Round(on, before, worst);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Journal().size(), std::size(kHz) * on.size()) << "one record per connected meter and run";

  // The processing page: each row's records fitted and written into its meter.
  Menu(3);
  ASSERT_NE(Results(), nullptr);
  for (const MeterRow* m : on) {
    SCOPED_TRACE(m->name);
    SelectDevice(m->row);
    if (HasFatalFailure()) return;
    if (m->write == Write::kConstant) {
      // The transmitter's runs hold no K of its own: no calculated pair is shown, and the write says why.
      EXPECT_EQ(Results()->LblKP.Text(0), SplListF::kNoPointsShown);
      ui->ExpectMsgBox(ui::Containing("Расчетных коэффициентов нет"), ui::vbOK)
          .WithTitle(ui::Exactly("Запись в прибор"));
      ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
      ASSERT_TRUE(ui->VerifyScript());
      continue;
    }
    const float k = Row(m->row).KVal(), p = Row(m->row).PVal();
    if (m->write == Write::kRefused)
      ui->ExpectMsgBox(ui::Exactly("Устройство защищено от записи"), ui::vbOK)
          .WithTitle(ui::Exactly("Запись в прибор"));
    ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
    if (m->write == Write::kResults) {
      EXPECT_TRUE(Row(m->row).KVal() != k || Row(m->row).PVal() != p) << m->name << ": no new pair";
    }
  }
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());

  CorrectMassConstant(before);
  if (HasFatalFailure()) return;

  // The second round: every corrected row within the counting of the fitting runs, which the fit of three points
  // carries into the written pair at most threefold, and of its own run; K and P are kept to five significant digits
  // (half a unit of the fifth: 5e-5). The LIM meter's fit takes the speed of sound c at the temperature the analogue
  // input read, within 0.1 °C of the loop's (0.0003 km/s of c), which moves what it indicates by
  // c · 0.0003 / (K² − c²), under 0.0003 / 1.2 for its K of some 2.7 km/s.
  OpenRunManager();
  if (HasFatalFailure()) return;
  std::map<int, std::vector<double>> after;
  double worstAfter = 0;
  Round(on, after, worstAfter);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Journal().size(), 2 * std::size(kHz) * on.size());
  for (const MeterRow* m : on) {
    const double bound = 100 * (3 * worst + worstAfter + 5e-5 + (m->row == kLimRow ? 0.0003 / 1.2 : 0));
    std::string shown;
    for (size_t i = 0; i < after[m->row].size(); ++i) {
      const double err = after[m->row][i];
      shown += (shown.empty() ? "" : " ") + stx::Format(err, "0.000");
      if (m->write == Write::kRefused) {
        EXPECT_NEAR(err, before[m->row][i], 100 * (worst + worstAfter))
            << m->name << " at " << kHz[i] << " Hz: its error stays";
      } else {
        EXPECT_NEAR(err, 0, bound) << m->name << " (row " << m->row << ") at " << kHz[i] << " Hz";
      }
    }
    RecordProperty(std::string("after_percent_") + m->name, shown);
  }
}

// A newcomer's runs at one pump setting on every row of a linear rule: two runs, "Записать" (K kept, P refitted),
// a third run, then a fourth a hair's breadth off (some 0.16 %): the meters' readings differ by their scatter alone,
// so every fit keeps the K the meter holds, and no row is ever offered a K of 0. Then a K typed in at twice the
// GT10's asks before it goes into the meter, and "Нет" leaves the meter as it was.
TEST_F(DefaultRig, RunsAtOnePumpSettingKeepEveryMetersKAndAFarKAsks) {
  const std::vector<const MeterRow*> on = ConnectRows({1, 3, 4, 10, 11, 12, 14, 15, 16, 17, 19, 20, 21});
  if (HasFatalFailure()) return;
  ASSERT_EQ(on.size(), 13u);
  rig->Pump()->SetRunning(true);
  OpenRunManager();
  if (HasFatalFailure()) return;
  std::map<int, std::vector<double>> errors;
  double worst = 0;

  // Each row's fit keeps the K its meter holds; written, the meter holds it still.
  const auto offersKKept = [&](const char* when, bool write) {
    SCOPED_TRACE(when);
    Menu(3);
    ASSERT_NE(Results(), nullptr);
    for (const MeterRow* m : on) {
      SCOPED_TRACE(m->name);
      SelectDevice(m->row);
      if (HasFatalFailure()) return;
      SplListF& w = *Results();
      const float k = Row(m->row).KVal();
      ASSERT_GT(k, 0);
      SCOPED_TRACE("type " + std::to_string(SplPubV::Lists().CalcType));
      ASSERT_GE(w.Result(), 0) << w.LblKP.Text(0);
      EXPECT_GT(w.Kc(), 0);
      EXPECT_NEAR(w.Kc(), k, 1e-6 * k) << "a slope from the scatter of one flow";
      if (!write) continue;
      // A P refitted at one flow carries the meter's whole error there: where that moves the slow end of its range
      // by more than the bound, the write asks, naming the one flow it was determined at; the operator agrees.
      const size_t boxes = ui->Boxes().size();
      ui->ExpectMsgBox(ui::Containing("Все равно записать в прибор?"), ui::vbYes).Repeatedly();
      ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
      ASSERT_TRUE(ui->VerifyScript());
      ASSERT_LE(ui->Boxes().size(), boxes + 1) << "asked twice";
      if (ui->Boxes().size() > boxes) {
        EXPECT_EQ(ui->Boxes().back().prompt.rfind("Расчетные коэффициенты определены при расходе ", 0), 0u)
            << ui->Boxes().back().prompt;
      }
      EXPECT_FLOAT_EQ(Row(m->row).KVal(), k);
    }
    Menu(1);
    AppWindows::Drop(AppWindows::SpillMng());
    OpenRunManager();
  };
  for (int i = 0; i < 2; ++i) {
    RunAt(kHz[2], on, errors, worst);
    if (HasFatalFailure()) return;
  }
  const double lpm = rig->Loop().Flow();
  offersKKept("two runs", true);
  if (HasFatalFailure()) return;
  RunAt(kHz[2], on, errors, worst);
  if (HasFatalFailure()) return;
  offersKKept("two runs, the write, a third run", false);
  if (HasFatalFailure()) return;
  RunAt(kHz[2] + 0.03, on, errors, worst);
  if (HasFatalFailure()) return;
  const double apart = std::abs(rig->Loop().Flow() / lpm - 1);
  EXPECT_GT(apart, 0.0005);
  EXPECT_LT(apart, 0.005);
  RecordProperty("flows_apart_percent", std::to_string(100 * apart));
  offersKKept("and a run some 0.16 % off", false);
  if (HasFatalFailure()) return;

  // Twice the GT10's K, typed in and chosen: the question, "Нет", and the meter keeps its K.
  Menu(3);
  SelectDevice(1);
  SplListF& w = *Results();
  const float k = Row(1).KVal();
  const float held = rig->EmMeter(1)->HoldingFloat(0xC002);
  const std::string typed = SplPubV::FormatSignif(2 * k, 7);
  rowedit_test::TypeInto(w.EditKP, 0, typed);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kHand]));
  ui->ExpectMsgBox(ui::Containing("Новый коэффициент K (" + SplPubV::FormatSignif(w.K(), 7) +
                                  ") отличается от коэффициента прибора (" + SplPubV::FormatSignif(k, 7) +
                                  ") более чем в полтора раза.\r\nПри расходе "),
                   ui::vbNo)
      .WithTitle(ui::Exactly("Запись в прибор"));
  ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(rig->EmMeter(1)->HoldingFloat(0xC002), held);
  EXPECT_EQ(Row(1).KVal(), k);
}

// Two GT10 runs 12.6 % apart near the top of its range, the second read 0.3 % off (the scatter of a run), with or
// without a run at the rig's slowest flow before them (left out of the fit; a fresh journal has none): the pair of
// the two would change what the GT10 reads at the slow end of its range by ten per cent and more. The results window
// says where the pair was determined; the write asks, naming the flow and the change against the meter's pair, "Нет"
// the default; "Нет" leaves the meter and its row as they were. Without the slow run the range comes from the meter
// (its 50 mm bore: down to 0.5 m/s, 58.905 l/min); with it, down to that run's flow.
class NearFlowsPair : public DefaultRig, public testing::WithParamInterface<bool> {};

TEST_P(NearFlowsPair, AsksBeforeItChangesTheSlowestFlowsReading) {
  const bool slowRun = GetParam();
  // The GT10 and the meters of its group that the starter settings run with it.
  const std::vector<const MeterRow*> on = ConnectRows({1, 3, 4});
  if (HasFatalFailure()) return;
  ASSERT_EQ(on.size(), 3u);
  ASSERT_EQ(Row(1).DiameterVal(), 50.0f);
  stx::sim::EmMeterSim* meter = rig->EmMeter(1);
  ASSERT_NE(meter, nullptr);
  meter->SetSensorError(-0.012, 0.3);
  rig->Pump()->SetRunning(true);
  OpenRunManager();
  if (HasFatalFailure()) return;
  std::map<int, std::vector<double>> errors;
  double worst = 0;
  if (slowRun) RunAt(kHz[0], on, errors, worst);
  if (HasFatalFailure()) return;
  RunAt(27.75, on, errors, worst);
  if (HasFatalFailure()) return;
  meter->SetSensorError(-0.012 + 0.003, 0.3);
  RunAt(kHz[2], on, errors, worst);
  if (HasFatalFailure()) return;
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());

  Menu(3);
  SelectDevice(1);
  if (HasFatalFailure()) return;
  SplListF& w = *Results();
  ASSERT_EQ(w.IndexEnd() - w.IndexBeg(), slowRun ? 2 : 1) << "the GT10's runs";
  const auto flowAt = [](int32_t pos) {
    const ProtRecord& r = PrtclFun::ProtRecords()[static_cast<size_t>(PrtclFun::ProtIndex()[static_cast<size_t>(pos)])];
    return r.TmlVolume / r.WorkTime * 60;
  };
  // The runs of one clock second keep no order among them: told apart by their flows.
  std::vector<int32_t> byFlow;
  for (int32_t i = w.IndexBeg(); i <= w.IndexEnd(); ++i) byFlow.push_back(i);
  std::sort(byFlow.begin(), byFlow.end(), [&](int32_t a, int32_t b) { return flowAt(a) < flowAt(b); });
  const double low = flowAt(byFlow[byFlow.size() - 2]), high = flowAt(byFlow.back());
  const double spread = (high - low) / ((high + low) / 2);
  RecordProperty("spread_percent", stx::Format(spread * 100, "0.00"));
  ASSERT_GT(spread, 0.11);
  ASSERT_LT(spread, 0.15);
  // The slow end of the range: the slow run, else the meter's bore at 0.5 m/s.
  double slow = 0.5 * 3.14159265358979 / 4 * 0.05 * 0.05 * 60000;
  if (slowRun) {
    slow = flowAt(byFlow[0]);
    ASSERT_LT(slow, 58);
    // The slow run left out of the fit: a click on its mark.
    const ProtRecord& slowRec =
        PrtclFun::ProtRecords()[static_cast<size_t>(PrtclFun::ProtIndex()[static_cast<size_t>(byFlow[0])])];
    const double x = (w.Col1() + w.Col2()) / 2, y = slowRec.PlotY + w.B();
    w.InputMouseDown(ui::vbLeftButton, 0, x, y);
    w.InputMouseUp(ui::vbLeftButton, 0, x, y);
    ASSERT_EQ(slowRec.InCalc, 0);
  }
  ASSERT_GE(w.Result(), 0);

  const std::string flows = stx::Format(low, "0.000") + " - " + stx::Format(high, "0.000") + " л/мин";
  bool said = false;
  for (const ui::DrawOp& op : w.DrawOps())
    if (op.kind == ui::DrawOp::kText && op.text == "Расчетные определены при расходах " + flows) said = true;
  EXPECT_TRUE(said) << "the list says where the pair holds";

  const double heldK = Row(1).RunK(), heldP = Row(1).RunP();
  const float meterK = meter->HoldingFloat(0xC002), meterP = meter->HoldingFloat(0xC004);
  const double change = (w.Kc() * (slow - heldP) / heldK + w.Pc()) / slow - 1;
  RecordProperty("change_at_slowest_percent", stx::Format(change * 100, "0.00"));
  ASSERT_GT(std::fabs(change), 0.08);
  const auto pair = [](double k, double p) {
    return "K " + SplPubV::FormatSignif(k, 7) + ", P " + SplPubV::FormatSignif(p, 7);
  };
  ui->ExpectMsgBox(ui::Exactly("Расчетные коэффициенты определены при расходах " + flows + ".\r\nПри расходе " +
                               stx::Format(slow, "0.000") + " л/мин новые коэффициенты (" + pair(w.Kc(), w.Pc()) +
                               ") изменят показания прибора на " + stx::Format(change * 100, "0.00") +
                               " % против коэффициентов прибора (" + pair(heldK, heldP) +
                               ").\r\n\r\nВсе равно записать в прибор?"),
                   ui::vbNo)
      .WithTitle(ui::Exactly("Запись в прибор"));
  ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().back().buttons & ui::vbDefaultButton2, ui::vbDefaultButton2) << "Enter answers Нет";
  EXPECT_EQ(meter->HoldingFloat(0xC002), meterK);
  EXPECT_EQ(meter->HoldingFloat(0xC004), meterP);
  EXPECT_EQ(Row(1).RunK(), static_cast<float>(heldK));
  EXPECT_EQ(Row(1).RunP(), static_cast<float>(heldP));
}

INSTANTIATE_TEST_SUITE_P(DefaultRig, NearFlowsPair, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) {
                           return i.param ? "AfterASlowRun" : "FreshJournal";
                         });

// A line that loses a share of the meters' answers at random (seeded; each meter draws its own): the line's repeats
// read through the losses. Every meter connects, runs at the three flows into the journal and takes its correction.
// A box may still come where a command asks only once (the identification's questions): the operator presses the
// command again, as one would. The boxes that came are recorded, and the answers lost.
class LossyLine : public DefaultRig, public testing::WithParamInterface<double> {
 protected:
  // The rows' own wait for an answer: every lost answer costs the line one wait and the wait for what else may come.
  static constexpr int32_t kTotalMs = 100;

  void LoseAnswers(double share) {
    for (const MeterRow& m : kMeters) {
      stx::sim::Peer* peer = rig->PeerOn(Channel(m.row));
      if (!peer) continue;
      auto draw =
          std::make_shared<std::mt19937>(static_cast<uint32_t>(1000 * share) * 100 + static_cast<uint32_t>(m.row));
      peer->SetAnswerRewrite(0, [draw, share, this](const stx::sim::Bytes& a) {
        if (std::uniform_real_distribution<double>(0, 1)(*draw) >= share) return a;
        ++lost;
        return stx::sim::Bytes{};
      });
    }
  }
  void KeepAnswers() {
    for (const MeterRow& m : kMeters)
      if (stx::sim::Peer* peer = rig->PeerOn(Channel(m.row))) peer->SetAnswerRewrite(0, nullptr);
  }
  int Channel(int row) { return Row(row).ConChannel() > 0 ? Row(row).ConChannel() : row; }
  // Boxes the script does not name are the line's failures: counted and answered as the operator would close them.
  void CountStrayBoxes() {
    ui->SetFailureHandler([this](const std::string& message) {
      if (message.rfind("unexpected message box", 0) == 0) {
        std::lock_guard lock(strayMutex);
        stray.push_back(message);
        return;
      }
      ADD_FAILURE() << message;
    });
  }
  // What the command brought of stray boxes.
  size_t Strays() {
    std::lock_guard lock(strayMutex);
    return stray.size();
  }

  std::atomic<int> lost{0};
  std::mutex strayMutex;
  std::vector<std::string> stray;
};

TEST_P(LossyLine, EveryMeterConnectsRunsAndIsWritten) {
  const double share = GetParam();
  CountStrayBoxes();
  Row(kW010Row).DevNum()->SetText("1016");
  DevTablePtr()->UpdateRow(kW010Row);
  LoseAnswers(share);
  std::vector<const MeterRow*> on;
  for (const MeterRow& m : kMeters) {
    SCOPED_TRACE(m.name);
    SelectDevice(m.row);
    if (HasFatalFailure()) return;
    for (int press = 0; press < 3 && Row(m.row).Connected() == 0; ++press) Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(m.row).Connected(), 0) << m.name << " never connected";
    EXPECT_EQ(OpenChannel(), 0) << "the channel is closed again";
    EXPECT_FLOAT_EQ(Row(m.row).ImpulseWOutVal(), 100.0f);
    Row(m.row).GrNum(1);
    Row(m.row).TotalTM(kTotalMs);
    DevTablePtr()->UpdateRow(m.row);
    on.push_back(&m);
  }
  const size_t connectBoxes = Strays();

  rig->Pump()->SetRunning(true);
  OpenRunManager();
  if (HasFatalFailure()) return;
  std::map<int, std::vector<double>> before;
  double worst = 0;
  Round(on, before, worst);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Journal().size(), std::size(kHz) * on.size()) << "one record per meter and run";
  const size_t runBoxes = Strays() - connectBoxes;

  Menu(3);
  ASSERT_NE(Results(), nullptr);
  for (const MeterRow* m : on) {
    SCOPED_TRACE(m->name);
    if (m->write == Write::kConstant) continue;
    SelectDevice(m->row);
    if (HasFatalFailure()) return;
    const float k = Row(m->row).KVal(), p = Row(m->row).PVal();
    if (m->write == Write::kRefused) {
      ui->ExpectMsgBox(ui::Exactly("Устройство защищено от записи"), ui::vbOK)
          .WithTitle(ui::Exactly("Запись в прибор"));
      ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
      continue;
    }
    for (int press = 0; press < 3 && Row(m->row).KVal() == k && Row(m->row).PVal() == p; ++press)
      ASSERT_TRUE(input::Click(Results()->lblTtl[SplListF::kWrite]));
    EXPECT_TRUE(Row(m->row).KVal() != k || Row(m->row).PVal() != p) << m->name << ": no new pair";
  }
  Menu(1);
  AppWindows::Drop(AppWindows::SpillMng());
  CorrectMassConstant(before);
  if (HasFatalFailure()) return;
  KeepAnswers();
  EXPECT_GT(lost.load(), 0) << "the line lost nothing";
  const size_t writeBoxes = Strays() - connectBoxes - runBoxes;
  RecordProperty("answers_lost", lost.load());
  RecordProperty("boxes_connect", static_cast<int>(connectBoxes));
  RecordProperty("boxes_runs", static_cast<int>(runBoxes));
  RecordProperty("boxes_write", static_cast<int>(writeBoxes));
  std::lock_guard lock(strayMutex);
  for (const std::string& b : stray) RecordProperty("box", b);
}

INSTANTIATE_TEST_SUITE_P(DefaultRig, LossyLine, testing::Values(0.01, 0.05),
                         [](const testing::TestParamInfo<double>& i) {
                           return i.param < 0.02 ? "OnePercent" : "FivePercent";
                         });

}  // namespace
}  // namespace e2e
