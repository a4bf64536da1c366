// The doors of the device table and of the results page judged by what the simulated meter then reads, for every
// meter row of the built-in rig: the rows are taken from the rig's description (every meter of it, and the second
// channel of a two-channel meter, at the network address the description gives it), the cells each row's write sends
// from the row's own driver (K and P always, the diameter where the driver writes it and the meter told one, the
// pulse weight where the driver sends it), and the range window's rows from the window's own model. Nobody lists
// families, rows or cells: a meter added to the rig, or a cell to a model's write, is in the table at once. The doors:
// the table's cell and "Записать", a row copied with the cell changed and pasted onto the meter's row and written,
// the results window's hand pair and its "Записать в прибор", and the range window's "Записать". Each value is
// written changed (twice, half, a small correction, 0 and below); the rule every case keeps:
// - a change of the meter's reading beyond the bound is asked before anything is sent, with a figure that matches
//   the change the meter then shows at the flow the question names (where it names none, at a flow of the meter's)
//   within 0.1 %; Enter and "Нет" send nothing;
// - a change within the bound is written without a question;
// - a value the meter cannot hold is refused with words, and nothing is sent;
// - after "Да" a read of the meter finds what the row shows.
// The pulse weight changes what a meter gives a litre, not what it reads: its own rule judges it (refused where its
// register cannot hold it), and a read finds it as the row shows it. One case a family and door, each on its own
// started rig and program, so that the families run side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/devcolumns.h"
#include "base/water.h"
#include "drivers/bitbus_mass/common/bitbus_protocol.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "link/device/devicedriver.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "link/windows/rangef.h"
#include "platform/basic/format.h"
#include "sim/bitbus_responder.h"
#include "sim/meters/bitbus_mass/bb_sim.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/meters/bitbus_mass/mass_sim.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/modbus_slave.h"
#include "sim/rig/rig_description.h"
#include "tests/e2e/editor_steps.h"
#include "tests/e2e/reading_doors.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 249;
constexpr int kDevCom = 250;

constexpr const char* kQuestion = "Все равно записать в прибор?";
constexpr const char* kProtected = "Устройство защищено от записи";

// A meter row of the rig: the description's meter on the row of its channel (or of its second channel).
struct Family {
  std::string name;  // the model and the row: "GT77_3"
  int row = 0;
  int channel = 0;  // 0 the meter's first measuring channel, 1 its second (the 222's second row)
  stx::sim::MeterEntry meter;
};
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

// Every meter row of the built-in rig, from its description: the reference meter has no row of a meter.
std::vector<Family> Families() {
  std::vector<Family> out;
  for (const stx::sim::MeterEntry& m : stx::sim::DefaultRig().meters) {
    if (m.family == stx::sim::MeterEntry::Family::Reference) continue;
    // The LIM and the mass meter name no model in the description: their family does.
    std::string model = m.model;
    if (m.family == stx::sim::MeterEntry::Family::Lim) model = "LIM";
    if (m.family == stx::sim::MeterEntry::Family::Mass) model = "mass";
    out.push_back({model + "_" + std::to_string(m.channel), m.channel, 0, m});
    if (m.second > 0) out.push_back({model + "_" + std::to_string(m.second), m.second, 1, m});
  }
  return out;
}

// A request that writes into the meter: ModBus's write functions and the LIM's block write; BitBus's write commands.
bool IsModbusWrite(const stx::sim::Bytes& f) {
  return f.size() >= 2 && (f[1] == 5 || f[1] == 6 || f[1] == 15 || f[1] == 16 || f[1] == lim::kFnBlockWrite);
}
bool IsBitBusWrite(const stx::sim::Bytes& f) {
  namespace cmd = bb::cmd;
  if (f.size() < 2) return false;
  for (const uint8_t c : {cmd::kWriteK, cmd::kWriteP, cmd::kWriteSerial, cmd::kWriteWeight, cmd::kWriteKRev,
                          cmd::kWritePRev, cmd::kWriteDmr, cmd::kWriteWeight1})
    if (f[1] == c) return true;
  return false;
}

// How a changed value reaches the meter.
enum class Door { Cell, Paste, Results };

class TableDoors : public RigProgram, public ::testing::WithParamInterface<Family> {
 protected:
  TableDoors() : RigProgram(kCounterCom, kDevCom) {}
  // The line's waits cost the case no real time.
  bool OnTestClock() const override { return true; }

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    drv::WaitSleeper([](uint32_t) {});
    const Family& f = GetParam();
    // The LIM meter's sound speed is the water's as the program takes it.
    if (stx::sim::LimSim* lim = rig->LimMeter(f.row)) lim->SetSoundSpeed(SoundSpeed());
    // A multi-channel meter's pipe as a fitter leaves it: 57 mm outside, a 3.5 mm wall, 50 mm inside.
    if (stx::sim::McMeterSim* m = rig->McMeter(f.row)) {
      const bool one = m->Kind() == stx::sim::McMeterSim::Series::S1xx;
      m->SetHoldingFloat(one ? 131 : 49266, 3.5f);
      m->SetHoldingFloat(one ? 147 : 49270, 57.0f);
    }
    OvSensor& s = Row(f.row);
    // The meter answers at the address the description gives it; a meter that keeps no electronic number (the
    // W010) has the one on its plate typed, which the rig makes after its channel.
    s.NetAddr(f.meter.node ? f.meter.node : f.meter.channel);
    if (f.meter.model == "W010") s.DevNum()->SetText(std::to_string(1000 + f.row));
    DevTablePtr()->UpdateRow(f.row);
    // The row of a meter's second channel takes the link its first channel's row leaves: that one is connected first.
    std::vector<int> rows = {f.row};
    if (f.channel > 0) {
      rows.insert(rows.begin(), f.meter.channel);
      Row(f.meter.channel).NetAddr(s.NetAddr());
      DevTablePtr()->UpdateRow(f.meter.channel);
    }
    for (const int r : rows) {
      SelectDevice(r);
      ui->ClearBoxes();
      Tool(DevCmdM::kConnect);
      ASSERT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
      ASSERT_NE(Row(r).Connected(), 0) << "row " << r << " not connected";
    }
    ASSERT_NE(s.Device(), nullptr);
    // The spare row a pair is copied into and pasted from: the reference meter's, which holds no meter.
    for (const stx::sim::MeterEntry& m : Description().meters)
      if (m.family == stx::sim::MeterEntry::Family::Reference) spare_ = m.channel;
    ASSERT_GT(spare_, 0) << "the rig has no reference row";
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    RigProgram::TearDown();
  }

  static double SoundSpeed() {
    const SplPubV::WaterState& w = SplPubV::Water();
    return w.WaterSoundSpeed > 0 ? w.WaterSoundSpeed : RulM::WaterSoundSpeed(w.WaterTemp);
  }

  // What the simulated meter of the row reads at a true flow (l/min), in l/min: its indicated flow, or the pulses it
  // gives over the pulse weight it gives them at.
  double Reading(double lpm = 60) { return Reading(lpm, GetParam().channel); }
  // The reading's change, in parts, from before to now at lpm: of the row's channel, or of the meter's other channel
  // where only that one moved (a two-channel meter's range window holds both channels' pairs).
  double ChangeOf(const std::vector<double>& before, double lpm) {
    double change = 0;
    for (size_t c = 0; c < before.size(); ++c) {
      const double now = Reading(lpm, static_cast<int>(c));
      const double d = before[c] > 0 ? now / before[c] - 1 : 0;
      if (std::fabs(d) > std::fabs(change)) change = d;
    }
    return change;
  }
  // The readings before a write, for the change its question's figure names: at the flow the question names, or
  // over the meter's flows where it names none (a change "при любом расходе"; a range's pair changes the readings of
  // that range's flows alone, where its figure is the change).
  struct Before {
    std::vector<double> flows;
    std::vector<std::vector<double>> readings;
  };
  Before ReadingsFor(const std::string& question) {
    Before b;
    if (question.find("При расходе ") != std::string::npos) {
      // A hair either side as well: the flow may be where the meter changes from one range to the next.
      const double q = TrueFlowFor(AskedFlow(question));
      b.flows = {q, q * (1 - 1e-7), q * (1 + 1e-7)};
    } else
      b.flows = {5, 10, 20, 40, 60, 100, 150, 200, 300, 400, 600, 800};
    for (const double q : b.flows) b.readings.push_back(Readings(q));
    return b;
  }
  // The change the meter then shows: at the question's flow, or, where it names none, the change at the flow of the
  // meter's range nearest the figure (a range's pair moves that range's flows alone; below its cut-off a meter reads
  // nothing at all).
  double ChangeSince(const Before& b, double asked) {
    double change = 0;
    for (size_t i = 0; i < b.flows.size(); ++i) {
      const double d = ChangeOf(b.readings[i], b.flows[i]);
      if (i == 0 || std::fabs(d - asked) < std::fabs(change - asked)) change = d;
    }
    return change;
  }
  std::vector<double> Readings(double lpm) {
    std::vector<double> v;
    const int channels = rig->Us222(GetParam().row) ? 2 : 1;
    for (int c = 0; c < channels; ++c) v.push_back(Reading(lpm, c));
    return v;
  }
  double Reading(double lpm, int channel) {
    const Family& f = GetParam();
    if (stx::sim::EmMeterSim* m = rig->EmMeter(f.row)) return m->IndicatedFlow(lpm);
    if (stx::sim::McMeterSim* m = rig->McMeter(f.row)) return m->IndicatedFlow(lpm);
    if (stx::sim::Alpo311Sim* m = rig->Us311(f.row)) return m->IndicatedFlow(lpm);
    if (stx::sim::Alpo222Sim* m = rig->Us222(f.row)) return m->IndicatedFlow(channel, lpm);
    if (stx::sim::LimSim* m = rig->LimMeter(f.row)) return m->PulseTransfer()(lpm) * 60000 / m->ChannelFloat(0, 3102);
    if (stx::sim::BitBusMassSim* m = rig->BbMeter(f.row)) {
      const double weight = std::atof(m->Values(1).weight.c_str());
      return weight > 0 ? m->PulseTransfer()(lpm) * 60 / weight : 0;
    }
    // The W020 takes no pulse weight from the row's write, the mass meter none at all.
    const double weight = Row(f.row).ImpulseWOutVal() > 0 ? Row(f.row).ImpulseWOutVal() : 100;
    if (stx::sim::OlderUsSim* m = rig->UsMeter(f.row)) return m->PulseTransfer()(lpm) * 60 / weight;
    if (stx::sim::MassSim* m = rig->MassMeter(f.row)) return m->PulseTransfer()(lpm) * 60 / m->K();
    ADD_FAILURE() << "no reading of row " << f.row;
    return 0;
  }
  // The true flow (l/min) at which the simulated meter reads lpm: its own error moves the one from the other.
  double TrueFlowFor(double lpm) {
    double lo = 0, hi = lpm * 4;
    for (int i = 0; i < 100; ++i) {
      const double mid = (lo + hi) / 2;
      (Reading(mid) < lpm ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  }
  // Write requests the meter has had.
  size_t Writes() {
    stx::sim::Peer* p = rig->PeerOn(GetParam().meter.channel);
    size_t n = 0;
    if (auto* m = dynamic_cast<stx::sim::ModbusSlave*>(p))
      for (const stx::sim::Bytes& f : m->Requests()) n += IsModbusWrite(f) ? 1 : 0;
    if (auto* m = dynamic_cast<stx::sim::BitBusResponder*>(p))
      for (const stx::sim::Bytes& f : m->Requests()) n += IsBitBusWrite(f) ? 1 : 0;
    return n;
  }

  // One write through a door, every box answered by the script (questions: answer; refusals: OK).
  struct Outcome {
    std::optional<std::string> question;  // the question's text
    int buttons = 0;
    bool refused = false;
    bool told = false;  // the write went and the meter was found not to hold what was sent
    size_t frames = 0;  // write requests the meter got
    double change = 0;  // of the meter's reading at 60 l/min, in parts
  };
  Outcome Attempt(int answer, const std::function<void()>& write) {
    Outcome o;
    if (stx::sim::LimSim* lim = rig->LimMeter(GetParam().row)) lim->SetSoundSpeed(SoundSpeed());
    ui->ClearBoxes();
    ui->ClearScript();
    ui->ExpectMsgBox(ui::Containing(kQuestion), answer).Repeatedly();
    for (const char* refusal :
         {"должен быть больше 0", "должно быть больше 0", "вне пределов", "не установлены", "не может хранить",
          "не может быть коэффициентом", kProtected, "Неверно заданы границы диапазонов",
          DeviceDriver::kWrittenInViewText, OvALPO311C::kTransitionNotWrittenText})
      ui->ExpectMsgBox(ui::Containing(refusal), ui::vbOK).Repeatedly();
    // The 7xx told of a size it knows no default bases for, after its diameter went: no refusal.
    ui->ExpectMsgBox(ui::Containing("не заданы значения"), ui::vbOK).Repeatedly();
    // A diameter the BitBus meter's list does not hold: refused unless the operator insists.
    ui->ExpectMsgBox(ui::Containing("Недопустимое значение диаметра!"), ui::vbNo).Repeatedly();
    ui->ExpectMsgBox(ui::Containing("Прибор не принял записанные коэффициенты."), ui::vbOK).Repeatedly();
    const std::vector<double> before = Readings(60);
    const size_t framesBefore = Writes();
    write();
    for (const auto& b : ui->Boxes()) {
      EXPECT_TRUE(b.expected) << b.prompt;
      if (b.prompt.find(kQuestion) != std::string::npos) {
        EXPECT_FALSE(o.question) << "asked twice: " << b.prompt;
        o.question = b.prompt;
        o.buttons = b.buttons;
      } else if (b.prompt.rfind("Прибор не принял записанные коэффициенты.", 0) == 0) {
        o.told = true;
      } else if (b.prompt.find("не установлены") == std::string::npos &&
                 b.prompt.find("не заданы значения") == std::string::npos) {
        o.refused = true;
      }
    }
    // A meter protected from writing is told so before anything else: no question about a pair it will not get.
    for (const auto& b : ui->Boxes())
      if (b.prompt.find(kProtected) != std::string::npos) {
        EXPECT_FALSE(o.question) << "asked before the write protection was told: " << *o.question;
      }
    ui->ClearScript();
    o.frames = Writes() - framesBefore;
    o.change = ChangeOf(before, 60);
    return o;
  }

  // The cells the row's write sends, found from the row's driver.
  std::vector<int> WrittenCells() {
    OvSensor& s = Row(GetParam().row);
    std::vector<int> cols = {ColKprm, ColPprm};
    const std::shared_ptr<DeviceDriver> d = s.Device();
    if (d->WritesDiameter() && !s.MeterD().val.IsEmpty()) cols.push_back(ColDiameter);
    if (d->PulseWeightScale() > 0) cols.push_back(ColImpulseWOut);
    return cols;
  }
  std::string Cell(int col) {
    OvSensor& s = Row(GetParam().row);
    return col == ColKprm       ? s.KTxt()
           : col == ColPprm     ? s.PTxt()
           : col == ColDiameter ? s.DiameterTxt()
                                : s.ImpulseWOutTxt();
  }
  static const char* ColName(int col) {
    return col == ColKprm ? "K" : col == ColPprm ? "P" : col == ColDiameter ? "Ду" : "имп/л";
  }

  // The changed value text of a cell written through the door, then "Записать" on the meter's row.
  void Write(Door door, int col, const std::string& text) {
    const int row = GetParam().row;
    if (door == Door::Results) {
      // The hand pair of the results window: the meter's K and P, the one cell changed, "Ручные", then the write.
      SplListF* w = Results();
      ASSERT_NE(w, nullptr);
      SelectDevice(row);
      TypeIntoEditor(w->EditKP, 0, col == ColKprm ? text : Row(row).MeterK().Txt);
      TypeIntoEditor(w->EditKP, 1, col == ColPprm ? text : Row(row).MeterP().Txt);
      ASSERT_TRUE(input::Click(w->lblTtl[SplListF::kHand]));
      ASSERT_TRUE(input::Click(w->lblTtl[SplListF::kWrite]));
      return;
    }
    if (door == Door::Cell) {
      TypeIntoCell(row, col, text, true);
    } else {
      // The meter's row copied into the spare row, the value typed there, and the spare row copied back.
      SelectDevice(row);
      Tool(DevCmdM::kCopy);
      SelectDevice(spare_);
      Tool(DevCmdM::kPaste);
      TypeIntoCell(spare_, col, text, true);
      SelectDevice(spare_);
      Tool(DevCmdM::kCopy);
      SelectDevice(row);
      Tool(DevCmdM::kPaste);
    }
    SelectDevice(row);
    Tool(DevCmdM::kWrite);
  }

  // Every written cell of the row through the door, each value of the table, judged by the rule.
  void JudgeCells(Door door) {
    const int row = GetParam().row;
    const auto values = [](double v) {
      if (v == 0) return std::vector<std::pair<std::string, double>>{{"0.5", 0.5}, {"-0.5", -0.5}};
      return std::vector<std::pair<std::string, double>>{
          {"x2", v * 2}, {"x0.5", v / 2}, {"+0.5 %", v * 1.005}, {"0", 0}, {"-1", -1}};
    };
    std::vector<int> cols = WrittenCells();
    // The results window writes a pair.
    if (door == Door::Results) cols = {ColKprm, ColPprm};
    for (const int col : cols) {
      const std::string orig = Cell(col);
      const double v0 = KPGuard::ShownValue(orig);
      if (!std::isfinite(v0)) continue;
      for (const auto& [label, v] : values(v0)) {
        const std::string text = SplPubV::FormatSignif(v, 6);
        SCOPED_TRACE(std::string(door == Door::Cell    ? "cell "
                                 : door == Door::Paste ? "pasted "
                                                       : "results window ") +
                     ColName(col) + " " + label + " (" + text + ")");
        ++cases_;
        // The pulse weight changes what the meter gives a litre, not what it reads: the runs count with the row's
        // weight, so its rule is its own (refused where the register cannot hold it, asked far from the weight the
        // runs count with), and its question names no change of the reading.
        const bool weight = col == ColImpulseWOut;
        const auto write = [&] { Write(door, col, text); };
        const Outcome enter = Attempt(ui::vbNo, write);
        if (HasFatalFailure()) return;
        if (enter.refused || enter.question) {
          EXPECT_EQ(enter.frames, 0u) << "a frame went out before a refusal or \"Нет\"";
          EXPECT_EQ(enter.change, 0);
          if (enter.question) {
            EXPECT_EQ(EnterAnswer(enter.buttons), ui::vbNo) << "Enter must keep the meter's value";
          }
        } else if (!weight) {
          EXPECT_LE(std::fabs(enter.change), KPGuard::kPairChange + 1e-9) << "a change beyond the bound unasked";
        }
        if (enter.told) {
          // A cell the model's row write does not send: told, and the row shows the meter's.
          EXPECT_EQ(KPGuard::ShownValue(Cell(col)), v0) << "the row is not the meter's";
        }
        if (enter.question && !enter.refused) {
          const std::optional<double> asked = AskedChange(*enter.question);
          const Before before = ReadingsFor(*enter.question);
          const Outcome yes = Attempt(ui::vbYes, write);
          if (HasFatalFailure()) return;
          ASSERT_TRUE(yes.question) << "asked once, not again";
          if (yes.refused) {
            // Refused with words after the question (a meter that takes no write): nothing went.
            EXPECT_EQ(yes.frames, 0u) << "a refused write sent something";
            EXPECT_EQ(yes.change, 0);
          } else {
            EXPECT_GT(yes.frames, 0u) << "\"Да\" sent nothing";
          }
          // From a meter that read nothing no figure can be formed.
          const bool read = before.readings[0][0] > 0;
          if (!yes.refused && !weight && read && asked) {
            EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange) << "asked within the bound";
            EXPECT_NEAR(*asked, ChangeSince(before, *asked), 0.001) << *enter.question;
          } else if (!yes.refused && !weight && read) {
            ADD_FAILURE() << "asked without a figure: " << *enter.question;
          }
        }
        if (!enter.refused) {
          // A read of the meter finds what the row shows.
          const std::string shown = Cell(col);
          SelectDevice(row);
          ui->ClearBoxes();
          Tool(DevCmdM::kRead);
          EXPECT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
          EXPECT_EQ(KPGuard::ShownValue(Cell(col)), KPGuard::ShownValue(shown)) << "the row was not the meter's";
        }
        // Back to the meter's own: a declined or refused value typed stays for the operator, and is put back.
        if (Cell(col) != orig || enter.question) {
          Attempt(ui::vbYes, [&] {
            TypeIntoCell(row, col, orig, true);
            SelectDevice(row);
            Tool(DevCmdM::kWrite);
          });
        }
        EXPECT_EQ(KPGuard::ShownValue(Cell(col)), v0) << "not back to the meter's own";
        if (HasFailure()) return;
      }
    }
  }

  // The true flows (l/min) the range window's rows are looked at over where no question names one: the rig's flows,
  // and for a bound the flows whose raw flow the simulated meter compares with its bounds between each bound's place
  // before and after (the flows it moves from one range's pair to another's).
  std::vector<double> RangeFlowsWith(const std::vector<double>& before, const std::vector<double>& after) {
    std::vector<double> out = {5, 10, 20, 40, 60, 100, 150, 200, 300, 400, 600, 800};
    const std::vector<double> moved = e2e::MovedFlows(rig->EmMeter(GetParam().row), before, after);
    out.insert(out.end(), moved.begin(), moved.end());
    return out;
  }

  // Every editable number row of the range window opened over the meter's row, each value of the table: "Читать",
  // the value typed, "Записать"; after "Да" the window's "Читать" finds what was typed. The ranges' pairs are apart,
  // as a calibration by ranges leaves them, so that a bound moved moves what the meter reads: a bound is judged over
  // the flows it moves, and a pair of a range the meter reads no flow by (range III switched off) is a row like the
  // others.
  void JudgeRangeWindow() {
    const int row = GetParam().row;
    // K+ of ranges I, II, III, then K- of them: the forward ones beyond the coefficient rule's bound, the reverse ones
    // within it.
    stx::sim::EmMeterSim* em = rig->EmMeter(row);
    const uint16_t pairs = dynamic_cast<stx::sim::Gt77Sim*>(em)  ? 0xC002
                           : dynamic_cast<stx::sim::PelSim*>(em) ? 0xC0D2
                                                                 : 0;
    const float apart[6] = {1.0f, 1.08f, 1.5f, 1.0f, 1.02f, 0.7f};
    for (uint16_t j = 0; pairs && j < 6; ++j)
      em->SetHoldingFloat(static_cast<uint16_t>(pairs + 8 * (j % 3) + (j < 3 ? 0 : 4)), apart[j]);
    SelectDevice(row);
    auto range = std::make_shared<RangeF>();
    AppWindows::Range() = range;
    range->Show();
    QRNEdit& t = range->RangePrm;
    const auto read = [&] { t.OnCmdPress(range->ReadCmd()); };
    double typed = 0;  // the value the row shows as the last write typed it
    if (t.ItemCount() > 0) read();
    const auto bounds = [&] {
      std::vector<double> b;
      for (int16_t j = 0; j < t.ItemCount(); ++j)
        if (e2e::IsBound(t.ItemCaption(j))) b.push_back(KPGuard::ShownValue(t.Text(j)));
      return b;
    };
    for (int16_t i = 0; i < t.ItemCount() && !HasFailure(); ++i) {
      // A row of choices shows a text, no number: it is not in the table.
      if (!t.CanEdit(i)) continue;
      const std::string caption = t.ItemCaption(i), orig = t.Text(i);
      const double v0 = KPGuard::ShownValue(orig);
      if (!std::isfinite(v0)) continue;
      const bool bound = e2e::IsBound(caption);
      const auto values = [](double v) {
        if (v == 0) return std::vector<std::pair<std::string, double>>{{"0.5", 0.5}, {"-0.5", -0.5}};
        return std::vector<std::pair<std::string, double>>{
            {"x2", v * 2}, {"x0.5", v / 2}, {"+0.5 %", v * 1.005}, {"0", 0}, {"-1", -1}};
      };
      for (const auto& [label, v] : values(v0)) {
        const std::string text = SplPubV::FormatSignif(v, 6);
        SCOPED_TRACE("range window \"" + caption + "\" " + label + " (" + text + ")");
        ++cases_;
        const auto write = [&, i](const std::string& value) {
          return [&, i, value] {
            read();
            TypeIntoEditor(t, i, value);
            // The window's own rules may put another value in its place as it is typed (range I starts at 0).
            typed = KPGuard::ShownValue(t.Text(i));
            t.OnCmdPress(range->WriteCmd());
          };
        };
        // The meter's bounds, and the table's as the edit leaves them (it may pull a neighbour along); the write reads
        // the meter and types the value again.
        std::vector<std::pair<int16_t, std::string>> heldBounds;
        for (int16_t j = 0; j < t.ItemCount(); ++j)
          if (e2e::IsBound(t.ItemCaption(j))) heldBounds.emplace_back(j, t.Text(j));
        const std::vector<double> held = bounds();
        if (bound) TypeIntoEditor(t, i, text);
        const std::vector<double> flows = RangeFlowsWith(held, bounds());
        std::vector<std::vector<double>> all;
        for (const double q : flows) all.push_back(Readings(q));
        const auto moved = [&] {
          double change = 0;
          for (size_t f = 0; f < flows.size(); ++f) {
            const double d = ChangeOf(all[f], flows[f]);
            if (std::fabs(d) > std::fabs(change)) change = d;
          }
          return change;
        };
        const Outcome enter = Attempt(ui::vbNo, write(text));
        if (HasFatalFailure()) break;
        if (enter.refused || enter.question) {
          EXPECT_EQ(enter.frames, 0u) << "a frame went out before a refusal or \"Нет\"";
          EXPECT_EQ(moved(), 0);
          if (enter.question) {
            EXPECT_EQ(EnterAnswer(enter.buttons), ui::vbNo) << "Enter must keep the meter's value";
          }
        } else {
          EXPECT_LE(std::fabs(moved()), KPGuard::kPairChange + 1e-9) << "a change beyond the bound unasked";
        }
        if (enter.question && !enter.refused) {
          const std::optional<double> asked = AskedChange(*enter.question);
          const Before before = ReadingsFor(*enter.question);
          const Outcome yes = Attempt(ui::vbYes, write(text));
          if (HasFatalFailure()) break;
          ASSERT_TRUE(yes.question) << "asked once, not again";
          EXPECT_GT(yes.frames, 0u) << "\"Да\" sent nothing";
          if (asked) {
            EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange) << "asked within the bound";
            EXPECT_NEAR(*asked, ChangeSince(before, *asked), 0.001) << *enter.question;
          } else {
            ADD_FAILURE() << "asked without a figure: " << *enter.question;
          }
        }
        if (!enter.refused && !enter.told) {
          read();
          EXPECT_FLOAT_EQ(static_cast<float>(KPGuard::ShownValue(t.Text(i))), static_cast<float>(typed))
              << "the meter does not hold what was written";
        }
        // Back to the meter's own: a bound's edit may have pulled a neighbour along, so every bound goes back.
        if (enter.refused || enter.told) read();
        if (bound) {
          Attempt(ui::vbYes, [&] {
            read();
            for (int pass = 0; pass < 2; ++pass)
              for (const auto& [j, text0] : heldBounds)
                if (t.Text(j) != text0) TypeIntoEditor(t, j, text0);
            t.OnCmdPress(range->WriteCmd());
          });
        } else if (KPGuard::ShownValue(t.Text(i)) != v0) {
          Attempt(ui::vbYes, write(orig));
        }
        read();
        EXPECT_EQ(KPGuard::ShownValue(t.Text(i)), v0) << "not back to the meter's own";
        EXPECT_NEAR(moved(), 0, 1e-6) << "the meter's readings are not back";
      }
    }
    AppWindows::UnloadIf(range.get());
    AppWindows::Drop(AppWindows::Range());
  }

  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }
  // A timed run of the meter against the spare row as the reference, into the journal; then the processing page.
  void RunAndProcess() {
    DriveC* drive = nullptr;
    PrepareTimedRun(spare_, {}, drive);
    if (HasFatalFailure()) return;
    RunIntoJournal();
    if (HasFatalFailure()) return;
    Menu(3);
    ASSERT_NE(Results(), nullptr);
  }

  int cases_ = 0;
  int spare_ = 0;
};

// The device table's cells, typed into the meter's row and written with "Записать".
TEST_P(TableDoors, EveryWrittenCellIsJudgedByWhatTheMeterThenReads) {
  JudgeCells(Door::Cell);
  std::printf("(family, door, row) cases of %s, device table: %d\n", GetParam().name.c_str(), cases_);
}

// A row copied with the cell changed and pasted onto the meter's row, then written.
TEST_P(TableDoors, APastedRowIsJudgedByWhatTheMeterThenReads) {
  JudgeCells(Door::Paste);
  std::printf("(family, door, row) cases of %s, paste: %d\n", GetParam().name.c_str(), cases_);
}

// The results window's hand pair written with its "Записать в прибор", after a run of the meter in the journal.
TEST_P(TableDoors, TheResultsWindowsPairIsJudgedByWhatTheMeterThenReads) {
  ASSERT_NO_FATAL_FAILURE(RunAndProcess());
  JudgeCells(Door::Results);
  std::printf("(family, door, row) cases of %s, results window: %d\n", GetParam().name.c_str(), cases_);
}

// The range window opened over the meter's row: every row of its table (none for a meter without ranges).
TEST_P(TableDoors, EveryRangeRowIsJudgedByWhatTheMeterThenReads) {
  JudgeRangeWindow();
  std::printf("(family, door, row) cases of %s, range window: %d\n", GetParam().name.c_str(), cases_);
}

INSTANTIATE_TEST_SUITE_P(DefaultRig, TableDoors, ::testing::ValuesIn(Families()),
                         [](const ::testing::TestParamInfo<Family>& i) { return i.param.name; });

}  // namespace
}  // namespace e2e
