// What a value written through a door does to the meter, measured on the simulated meter itself: the simulators make
// their reading from the registers they hold (their coefficients, the bore their pipe rows give, the phase velocity of
// the LIM, their pulse constants), so the reading they give after a write is the oracle: the pulses the runs would
// count from the meter over the row's pulse weight, or the meter's own indicated flow.
//
// The tables are generated, not listed: one entry for each meter of the default rig that has a service window (its
// row and form from the rig's description), walking every editable number row of every list of the window's model,
// written through the window's "Записать" (its list's own, else the window's), then its standard set-up
// ("Установить"); and the device table's K, P and diameter cells of the electromagnetic, multi-channel and LIM
// meters. Each row is written with a changed value (twice, half, a tenth more, a small correction, 0 and below); the
// rule every case keeps:
// - a change of the meter's reading beyond the bound is asked before anything is sent, with a figure that matches
//   the change the meter then shows, at the flow the question names, within 0.1 %; Enter and "Нет" send nothing and
//   the row shows the meter's value; the far rule's question alone (a value more than one and a half times away, no
//   figure) only where what the meter reads then stays within the bound;
// - a change within the bound is written without a question; a row that is no calibration value (an address, an
//   electronic number) may be refused or asked about in the window's own words, and changes no reading;
// - a value that leaves the meter no bore is refused with words, and nothing is sent;
// - after "Да" the row shows what the meter holds.
// A row added to a window later that moves the reading unasked fails the table without anyone listing it. The range
// tables of the service windows (the bounds, a K and P per range and direction) are walked by the same rule, with the
// ranges' pairs apart as a calibration by ranges leaves them: each pair judged by what the meter reads over a set of
// flows in its direction (reverse pairs with the simulated meter measuring reverse flow), a range's pair moving the
// readings of its own range's flows alone (none, for a range the meter reads no flow by); each bound by what the meter
// reads in both directions at those flows and at the flows it moves from one range's pair to another's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/devcolumns.h"
#include "base/water.h"
#include "controls/panel/editprm.h"
#include "controls/rowedit/qrnitemc.h"
#include "drivers/common/clock.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "platform/basic/format.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/meters/device_clock.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/modbus_slave.h"
#include "tests/e2e/editor_steps.h"
#include "tests/e2e/reading_doors.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 181;
constexpr int kDevCom = 182;
constexpr int kGt10 = 1;
constexpr int kGt77 = 3;
constexpr int kPel = 4;
constexpr int k5xx = 2;
constexpr int k1xx = 9;
constexpr int kLim = 21;
constexpr int k7xx = 22;

constexpr const char* kQuestion = "Все равно записать в прибор?";

// Whether a question is the far rule's alone: a value more than one and a half times away from the one it replaces
// (a slip), with no change of the reading named.
bool FarOnly(const std::string& prompt) {
  return prompt.find("более чем в полтора раза") != std::string::npos &&
         prompt.find("показания прибора на ") == std::string::npos;
}

// A request that writes into the meter, whatever it writes (a value, the meter's clock, a setting beside the value):
// ModBus's write functions and the LIM's block write.
bool IsWrite(const stx::sim::Bytes& f) {
  return f.size() >= 2 && (f[1] == 5 || f[1] == 6 || f[1] == 15 || f[1] == 16 || f[1] == lim::kFnBlockWrite);
}

class ReadingDoors : public RigProgram {
 protected:
  ReadingDoors() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    drv::WaitSleeper([](uint32_t) {});
    // The LIM meter's sound speed is the water's as the program takes it.
    rig->LimMeter(kLim)->SetSoundSpeed(KPChangeSoundSpeed());
    // The multi-channel meters' pipes as a fitter leaves them: 57 mm outside, a 3.5 mm wall, 50 mm inside.
    for (int row : {k5xx, k1xx}) {
      if (!rig->McMeter(row)) continue;
      stx::sim::McMeterSim& m = *rig->McMeter(row);
      const bool one = m.Kind() == stx::sim::McMeterSim::Series::S1xx;
      m.SetHoldingFloat(one ? 131 : 49266, 3.5f);
      m.SetHoldingFloat(one ? 147 : 49270, 57.0f);
      ASSERT_FLOAT_EQ(m.HoldingFloat(m.InnerReg(0)), 50.0f);
    }
    for (const auto& [row, line] : Connected()) {
      SCOPED_TRACE(row);
      Row(row).Link(1);
      DevTablePtr()->UpdateRow(row);
      SelectDevice(row);
      if (line) IdentTries() = line;
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(row).Connected(), 0) << "not connected";
    }
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    drv::SetClock(nullptr);
    if (held311_) held311_->HoldLocalTime(std::nullopt);
    RigProgram::TearDown();
  }

  // The computer's clock, as the windows of the meters with a clock compare theirs with it, runs on the time base of
  // the meter's own clock: a loaded machine may take seconds over a read, which a window takes for the meter's drift
  // beyond the 2.7 s it allows and sets the clock with its next write, a declined one's remnant included. The 311's
  // and the computer's stand still at one whole second; the GT77's runs on the rig's clock, as the meter's does.
  stx::sim::Alpo311Sim* held311_ = nullptr;
  void ClocksInStep(int row, stx::sim::Gt77Sim* clocked) {
    if ((held311_ = rig->Us311(row)) != nullptr) {
      const int64_t local = stx::sim::DeviceClock::LocalSeconds();
      held311_->HoldLocalTime(local);
      drv::SetClock([local] { return drv::kEpochDate + static_cast<double>(local) / 86400.0; });
    } else if (clocked) {
      const int64_t base = clocked->ClockSeconds();
      const stx::sim::SimClock::time_point at = stx::sim::Peer::Now();
      drv::SetClock([base, at] {
        const double run = std::chrono::duration<double>(stx::sim::Peer::Now() - at).count();
        return drv::kEpochDate + (static_cast<double>(base) + run) / 86400.0;
      });
    }
  }

  // Whether a case takes the windows' own boxes about values that are no calibration values (a walk of every row).
  bool windowsOwnBoxes_ = false;
  // Whether the reading is the pulses the runs count over the row's pulse weight, for every meter.
  bool byPulses_ = false;

  // The rows connected before a case, each with the identification's line to try first (0: the program's own).
  virtual std::vector<std::pair<int, int>> Connected() const {
    return {{kGt10, 0}, {k5xx, 0}, {kGt77, 0}, {kPel, 0}, {k1xx, 0}, {kLim, 2}, {k7xx, 0}};
  }

  static double KPChangeSoundSpeed() {
    const SplPubV::WaterState& w = SplPubV::Water();
    return w.WaterSoundSpeed > 0 ? w.WaterSoundSpeed : RulM::WaterSoundSpeed(w.WaterTemp);
  }

  // What the simulated meter of a row reads at 60 l/min (l/min; the LIM's from the pulses it gives and its pulse
  // constant, which a set-up changes).
  double Reading(int row, double lpm = 60) {
    if (byPulses_) {
      const double weight = Row(row).ImpulseWOutVal();
      return weight > 0 ? rig->Loop().PulseRateAt(row, lpm) * 60 / weight : 0;
    }
    if (stx::sim::EmMeterSim* m = rig->EmMeter(row)) return m->IndicatedFlow(lpm);
    if (stx::sim::McMeterSim* m = rig->McMeter(row)) return m->IndicatedFlow(lpm);
    if (stx::sim::LimSim* m = rig->LimMeter(row)) return m->PulseTransfer()(lpm) * 60000 / m->ChannelFloat(0, 3102);
    // Every other meter by the pulses the runs count from it over the row's pulse weight: what a run records of it,
    // whatever of the meter's own sets those pulses (its coefficients, its bore, its pulse weight).
    const double weight = Row(row).ImpulseWOutVal();
    if (weight > 0) return rig->Loop().PulseRateAt(row, lpm) * 60 / weight;
    ADD_FAILURE() << "no reading of row " << row;
    return 0;
  }
  // The true flow (l/min) at which the simulated meter reads lpm: its own error moves the one from the other.
  double TrueFlowFor(int row, double lpm) {
    double lo = 0, hi = lpm * 4;
    for (int i = 0; i < 100; ++i) {
      const double mid = (lo + hi) / 2;
      (Reading(row, mid) < lpm ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  }
  size_t Writes(int row) {
    auto* m = dynamic_cast<stx::sim::ModbusSlave*>(rig->PeerOn(row));
    if (!m) return 0;
    size_t n = 0;
    for (const stx::sim::Bytes& f : m->Requests()) n += IsWrite(f) ? 1 : 0;
    return n;
  }

  // One write through a door, every box answered by the script the caller set (questions: answer; refusals: OK).
  struct Outcome {
    std::optional<std::string> question;  // the question's text
    int buttons = 0;
    bool refused = false;
    bool told = false;  // the write went and the meter was found not to hold what was sent
    // The window's own words that the meter takes the value in another mode only, or not all it was sent: the
    // value is not the meter's, as a write it does not take.
    bool windowSaid = false;
    size_t frames = 0;  // write frames the meter got
    double change = 0;  // of the meter's reading, in parts
  };
  Outcome Attempt(int row, int answer, const std::function<void()>& write) {
    Outcome o;
    // The LIM meter's sound speed is the water's as the program takes it now.
    if (row == kLim) rig->LimMeter(kLim)->SetSoundSpeed(KPChangeSoundSpeed());
    ui->ClearBoxes();
    ui->ClearScript();
    ui->ExpectMsgBox(ui::Containing(kQuestion), answer).Repeatedly();
    ui->ExpectMsgBox(ui::Containing("должен быть больше 0"), ui::vbOK).Repeatedly();
    ui->ExpectMsgBox(ui::Containing("должно быть больше 0"), ui::vbOK).Repeatedly();
    ui->ExpectMsgBox(ui::Containing("вне пределов"), ui::vbOK).Repeatedly();
    ui->ExpectMsgBox(ui::Containing("не установлены"), ui::vbOK).Repeatedly();
    ui->ExpectMsgBox(ui::Containing("Прибор не принял записанные коэффициенты."), ui::vbOK).Repeatedly();
    if (windowsOwnBoxes_) {
      // The window's own questions about a value that is no calibration value (a new electronic number): "Нет";
      // its own words about one (the mode the meter takes it in, a number it does not take): read.
      ui->ExpectMsgBox(ui::Containing("?"), ui::vbNo).Repeatedly();
      ui->ExpectMsgBox(ui::Containing(""), ui::vbOK).Repeatedly();
    }
    const double before = Reading(row);
    const size_t framesBefore = Writes(row);
    write();
    for (const auto& b : ui->Boxes()) {
      EXPECT_TRUE(b.expected) << b.prompt;
      // A write that fails on the line ("Ошибка при записи в прибор", "Ошибка связи при записи в прибор") is no
      // judgement of the value: the meter is on the line, so the program spoke to it where it is not.
      EXPECT_EQ(b.prompt.find("Ошибка"), std::string::npos) << "a write failed on the line: " << b.prompt;
      if (b.prompt.find(kQuestion) != std::string::npos) {
        EXPECT_FALSE(o.question) << "asked twice: " << b.prompt;
        o.question = b.prompt;
        o.buttons = b.buttons;
      } else if (b.prompt.rfind("Прибор не принял записанные коэффициенты.", 0) == 0) {
        o.told = true;
      } else if (b.prompt.find("должн") != std::string::npos || b.prompt.find("вне пределов") != std::string::npos) {
        o.refused = true;
      } else if (b.prompt.find("не установлены") == std::string::npos) {
        o.windowSaid = true;
      }
    }
    ui->ClearScript();
    o.frames = Writes(row) - framesBefore;
    o.change = Reading(row) / before - 1;
    return o;
  }

  // A write asked with question, answered "Да": the change of the meter's reading at the flow the question names
  // (the true flow at which the meter reads it; where it names none, at the flow it reads 60 l/min).
  double AnsweredYes(int row, const std::string& question, const std::function<void()>& write) {
    const double q = TrueFlowFor(row, AskedFlow(question));
    const double before = Reading(row, q);
    const Outcome yes = Attempt(row, ui::vbYes, write);
    EXPECT_TRUE(yes.question) << "asked once, not again";
    EXPECT_GT(yes.frames, 0u);
    const double after = Reading(row, q);
    return before > 0 ? after / before - 1 : yes.change;
  }

  // The rule of one case: a write asked (answered Enter first, then "Да"), let without a question, or refused.
  // shown: the value the door's row shows; typed: the value written, held: the row's before.
  int cases = 0;
  void Judge(const std::string& what, int row, const std::function<void()>& write, const std::function<double()>& shown,
             double typed) {
    SCOPED_TRACE(what);
    ++cases;
    const double held = shown();
    const Outcome enter = Attempt(row, ui::vbNo, write);
    if (enter.refused) {
      EXPECT_FALSE(enter.question) << *enter.question;
      EXPECT_EQ(enter.frames, 0u) << "a refused value was sent";
      EXPECT_EQ(enter.change, 0);
      return;
    }
    if (!enter.question) {
      // Let without a question: the change it made is within the bound.
      EXPECT_LE(std::fabs(enter.change), KPGuard::kPairChange + 1e-9) << "a change beyond the bound unasked";
      return;
    }
    EXPECT_EQ(EnterAnswer(enter.buttons), ui::vbNo) << "Enter must keep the meter's value";
    EXPECT_EQ(enter.frames, 0u) << "a frame went out before or after \"Нет\"";
    EXPECT_EQ(enter.change, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(shown()), static_cast<float>(held)) << "the declined value stands in the row";
    const std::optional<double> asked = AskedChange(*enter.question);
    const double figure = AnsweredYes(row, *enter.question, write);
    if (HasFatalFailure()) return;
    if (asked) {
      EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange) << "asked within the bound";
      EXPECT_NEAR(*asked, figure, 0.001) << *enter.question;
    } else if (FarOnly(*enter.question)) {
      // The far rule's question about a value no more than a slip (a pulse constant the row's weight then follows):
      // what the meter reads stays within the bound.
      EXPECT_LE(std::fabs(figure), KPGuard::kPairChange + 1e-9) << "asked without a figure: " << *enter.question;
    } else {
      ADD_FAILURE() << "asked without a figure: " << *enter.question;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(shown()), static_cast<float>(typed)) << "the row is not the meter's";
  }
};

// A meter of the default rig with a service window: the row its channel gives, the window's form.
struct Family {
  int row;
  std::string name;
  std::string form;
  int ident;  // the identification's line to try first (0: the program's own)
};
void PrintTo(const Family& f, std::ostream* os) { *os << f.name << " (row " << f.row << ", " << f.form << ")"; }
std::vector<Family> ServiceFamilies() {
  using Kind = stx::sim::MeterEntry::Family;
  std::vector<Family> out;
  for (const stx::sim::MeterEntry& m : stx::sim::DefaultRig().meters) {
    Family f{m.channel, m.model, {}, 0};
    switch (m.family) {
      case Kind::Electromagnetic:
        f.form = "ViewF" + m.model;
        if (m.model == "GT77") f.name += "_" + std::to_string(m.variant);
        break;
      case Kind::Multichannel:
        f.form = "ViewFDK" + m.model;
        f.name = "DK" + m.model;
        break;
      case Kind::Ultrasonic:
        // The W010's passport and the W020's box write nothing into the meter.
        if (m.model == "311" || m.model == "222") f.form = "ViewFALPO" + m.model;
        if (m.model == "311") f.name += "_" + std::to_string(m.variant);
        f.name = "ALPO" + f.name;
        break;
      case Kind::BitBus:
        f.form = "ViewF" + m.model;
        f.ident = 1;
        break;
      case Kind::Lim:
        f = {m.channel, "LIM", "ViewFLIM", 2};
        break;
      case Kind::Mass:
        f = {m.channel, "Mass", "ViewFMass", 0};
        break;
      default:
        break;
    }
    if (!f.form.empty()) out.push_back(f);
  }
  return out;
}

// The service window of one meter of the default rig, opened through "Дополнительно" of the device table: every
// editable number row of every list of the window's model, each value of the table written through the window's
// "Записать" (its list's own, else the window's), then the window's standard set-up ("Установить"), each judged by
// what the meter then reads. One entry a family, on the test clock: the line's waits cost no real time.
class ServiceDoors : public ReadingDoors, public ::testing::WithParamInterface<Family> {
 protected:
  ServiceDoors() {
    windowsOwnBoxes_ = true;
    byPulses_ = true;
  }
  bool OnTestClock() const override { return true; }
  std::vector<std::pair<int, int>> Connected() const override { return {{GetParam().row, GetParam().ident}}; }

  // The meter of the case with a clock of its own (the GT77 of firmware 7), nullptr for the others; the writes of
  // its clock (holding 0x800A) it got, and those made by the cases of the row that moves it.
  stx::sim::Gt77Sim* clocked_ = nullptr;
  static constexpr const char* kShiftRow = "Сдвиг времени по Москве";
  size_t shiftClockWrites_ = 0;
  size_t ClockWrites() const {
    size_t n = 0;
    if (clocked_)
      for (const stx::sim::Bytes& f : clocked_->Requests())
        n += IsWrite(f) && f.size() >= 4 && (f[2] << 8 | f[3]) == 0x800A;
    return n;
  }

  // A list of a window's model as the walk sees it: its rows, which of them take a number, what each shows, the
  // operator's typing into one, the press of the command that writes it.
  struct Rows {
    std::string name;
    int16_t count = 0;
    bool ranges = false;  // the range table: its pairs judged over the flows of their range and direction
    std::function<bool(int16_t)> number;
    std::function<std::string(int16_t)> caption, text;
    std::function<void(int16_t, const std::string&)> type;
    std::function<void()> write;
    std::function<void()> read;  // the list's own "Читать", where it has one
  };

  // The press of a command captioned caption of an editor.
  template <class Editor, class CaptionOf>
  static std::function<void()> Press(Editor& t, int16_t count, CaptionOf captionOf, const std::string& caption) {
    for (int16_t c = 0; c < count; ++c)
      if (captionOf(c) == caption)
        return [&t, c] {
          int16_t i = c;
          t.lblCommand_Click(i);
        };
    return {};
  }
  static std::function<void()> Press(QRNEdit& t, const std::string& caption) {
    return Press(
        t, t.CmdCount(), [&t](int16_t c) { return t.CmdCaption(c); }, caption);
  }
  static std::function<void()> Press(OvEditPr::EditPrm& t, const std::string& caption) {
    return Press(
        t, static_cast<int16_t>(t.CmdCount()), [&t](int16_t c) { return t.lblCommand[c].Caption(); }, caption);
  }

  // Every list of a window's model, in the order the form holds them, with the command that writes it: its own
  // "Записать", else the window's first; a list no "Записать" writes is left out. set: the window's
  // "Установить", where it has one.
  static std::vector<Rows> Lists(ui::Form& f, std::function<void()>& set, bool rangesModelled) {
    std::vector<QRNEdit*> grids;
    std::vector<OvEditPr::EditPrm*> panels;
    for (ui::Control* c : f.AllControls()) {
      if (auto* t = dynamic_cast<QRNEdit*>(c)) grids.push_back(t);
      if (auto* t = dynamic_cast<OvEditPr::EditPrm*>(c)) panels.push_back(t);
    }
    std::function<void()> windowWrite;
    for (QRNEdit* t : grids) {
      if (!windowWrite) windowWrite = Press(*t, "Записать");
      if (!set) set = Press(*t, "Установить");
    }
    for (OvEditPr::EditPrm* t : panels) {
      if (!windowWrite) windowWrite = Press(*t, "Записать");
      if (!set) set = Press(*t, "Установить");
    }
    std::vector<Rows> out;
    for (QRNEdit* t : grids) {
      // The range table's K and P per range and direction, where the simulated meter reads by them.
      const bool ranges = t->Name() == "RangePrm";
      if (ranges && !rangesModelled) continue;
      Rows r{t->Name(), static_cast<int16_t>(t->ItemCount()), ranges};
      r.number = [t](int16_t i) {
        if (!t->CanEditValue() || t->ViewOnly() || !t->CanEdit(i)) return false;
        // A row of choices carries its list's flag over its type: it shows a text.
        const int32_t type = t->VarDsc(i);
        return (type == QRNItemC::kInteger || type == QRNItemC::kLong || type == QRNItemC::kSingle ||
                type == QRNItemC::kDouble || type == QRNItemC::kDecimal) &&
               std::isfinite(KPGuard::ShownValue(t->Text(i)));
      };
      r.caption = [t](int16_t i) { return t->ItemCaption(i); };
      r.text = [t](int16_t i) { return t->Text(i); };
      r.type = [t](int16_t i, const std::string& text) { TypeIntoEditor(*t, i, text); };
      r.write = Press(*t, "Записать");
      r.read = Press(*t, "Читать");
      if (!r.write) r.write = windowWrite;
      // The range table is read and written by its own commands.
      if (ranges && !r.read) continue;
      if (r.write) out.push_back(r);
    }
    for (OvEditPr::EditPrm* t : panels) {
      Rows r{t->Name(), static_cast<int16_t>(t->RowCount())};
      r.number = [t](int16_t i) {
        const int16_t type = t->RowTypeOf(i);
        return (type == OvEditPr::kRowInteger || type == OvEditPr::kRowLong || type == OvEditPr::kRowSingle ||
                type == OvEditPr::kRowDouble) &&
               std::isfinite(KPGuard::ShownValue(t->Text(i)));
      };
      r.caption = [t](int16_t i) { return t->lblTitle[i].Caption(); };
      r.text = [t](int16_t i) { return t->Text(i); };
      r.type = [t](int16_t i, const std::string& text) {
        ASSERT_TRUE(input::Click(t->lblValue[i]));
        ASSERT_EQ(t->EditRow(), i);
        t->EditVal.Text(text);
        input::KeyOn(t->EditVal, ui::vbKeyReturn);
        // A text the row does not take keeps the editor open: left with Escape.
        if (t->EditRow() >= 0) input::KeyOn(t->EditVal, ui::vbKeyEscape);
      };
      r.write = Press(*t, "Записать");
      if (!r.write) r.write = windowWrite;
      if (r.write) out.push_back(r);
    }
    return out;
  }

  void WalkRows(const Rows& t) {
    const Family& fam = GetParam();
    const auto values = [](double v) {
      if (v == 0) return std::vector<std::pair<std::string, double>>{{"1", 1}, {"-1", -1}};
      return std::vector<std::pair<std::string, double>>{{"x2", v * 2},         {"x0.5", v / 2}, {"+10 %", v * 1.1},
                                                         {"+0.5 %", v * 1.005}, {"0", 0},        {"-1", -1}};
    };
    for (int16_t i = 0; i < t.count; ++i) {
      if (!t.number(i)) continue;
      const std::string caption = t.caption(i), orig = t.text(i);
      const double v0 = KPGuard::ShownValue(orig);
      const double r0 = Reading(fam.row);
      const size_t clockBefore = ClockWrites();
      for (const auto& [label, v] : values(v0)) {
        const std::string text = SplPubV::FormatSignif(v, 6);
        const auto write = [&, i] {
          t.type(i, text);
          t.write();
        };
        Judge(
            fam.name + " " + t.name + " \"" + caption + "\" " + label + " (" + text + ")", fam.row, write,
            [&, i] { return KPGuard::ShownValue(t.text(i)); }, KPGuard::ShownValue(text));
        if (HasFatalFailure()) return;
        // Back to the meter's own, "Да" to whatever is asked: judged by the same rule against the value the window
        // has just read (the device row may hold an older one).
        if (KPGuard::ShownValue(t.text(i)) != v0) {
          SCOPED_TRACE(caption + " back to " + orig);
          const auto restore = [&, i] {
            t.type(i, orig);
            t.write();
          };
          const Outcome back = Attempt(fam.row, ui::vbNo, restore);
          if (back.question) {
            EXPECT_EQ(back.frames, 0u) << "a frame went out before or after \"Нет\"";
            const std::optional<double> asked = AskedChange(*back.question);
            const double figure = AnsweredYes(fam.row, *back.question, restore);
            if (HasFatalFailure()) return;
            // From a meter that read nothing (a phase velocity below the water's sound speed) no figure can be
            // formed: any reading is beyond the bound.
            if (std::isfinite(figure) && FarOnly(*back.question)) {
              EXPECT_LE(std::fabs(figure), KPGuard::kPairChange + 1e-9) << *back.question;
            } else if (std::isfinite(figure)) {
              ASSERT_TRUE(asked) << *back.question;
              EXPECT_NEAR(*asked, figure, 0.001) << *back.question;
            }
          } else {
            EXPECT_LE(std::fabs(back.change), KPGuard::kPairChange + 1e-9) << "a change beyond the bound unasked";
          }
        }
        EXPECT_NEAR(Reading(fam.row), r0, std::fabs(r0) * 1e-6) << caption << ": not back to the meter's own";
      }
      if (caption == kShiftRow) shiftClockWrites_ += ClockWrites() - clockBefore;
    }
  }

  // ---- the range table ----
  int rangeCases_ = 0;
  // The K of each range of the simulated meter, forward I, II, III then reverse (empty for a meter without ranges);
  // setting them leaves each P as it is.
  uint16_t RangePairsAt() {
    if (dynamic_cast<stx::sim::Gt77Sim*>(rig->EmMeter(GetParam().row))) return 0xC002;
    if (dynamic_cast<stx::sim::PelSim*>(rig->EmMeter(GetParam().row))) return 0xC0D2;
    return 0;
  }
  std::vector<float> RangeKs() {
    std::vector<float> k;
    if (const uint16_t at = RangePairsAt())
      for (const uint16_t dir : {0, 4})
        for (uint16_t rg = 0; rg < 3; ++rg)
          k.push_back(rig->EmMeter(GetParam().row)->HoldingFloat(static_cast<uint16_t>(at + 8 * rg + dir)));
    return k;
  }
  void SetRangeKs(const std::vector<float>& k) {
    const uint16_t at = RangePairsAt();
    for (size_t j = 0; at && j < k.size() && j < 6; ++j)
      rig->EmMeter(GetParam().row)->SetHoldingFloat(static_cast<uint16_t>(at + 8 * (j % 3) + (j < 3 ? 0 : 4)), k[j]);
  }
  // The true flows (l/min) a range's pair is looked at over: the rig's flows from the slow end of a small meter's
  // first range to the top of its last.
  static std::vector<double> RangeFlows() {
    return {2.5, 5, 10, 15, 20, 30, 40, 60, 100, 150, 200, 300, 400, 600, 800};
  }
  // What the simulated meter of the family reads at a true flow (l/min) measuring the flow in one direction: its
  // indicated flow, by the pair of the range and direction it takes.
  double DirReading(double lpm, bool reverse) { return DirReadings({lpm}, reverse).front(); }
  // The same at several flows, the meter turned round once for them all.
  std::vector<double> DirReadings(const std::vector<double>& flows, bool reverse) {
    std::vector<double> out;
    // The ultrasonic meters measure forward flow only; the 222's window writes its first channel's pairs.
    if (stx::sim::Alpo311Sim* u = rig->Us311(GetParam().row)) {
      for (const double q : flows) out.push_back(u->IndicatedFlow(q));
      return out;
    }
    if (stx::sim::Alpo222Sim* u = rig->Us222(GetParam().row)) {
      for (const double q : flows) out.push_back(u->IndicatedFlow(0, q));
      return out;
    }
    stx::sim::EmMeterSim* m = rig->EmMeter(GetParam().row);
    const auto turn = [m](bool on) {
      if (auto* g = dynamic_cast<stx::sim::Gt77Sim*>(m)) g->SetReverse(on);
      if (auto* p = dynamic_cast<stx::sim::PelSim*>(m)) p->SetReverse(on);
    };
    if (reverse) turn(true);
    for (const double q : flows) out.push_back(m->IndicatedFlow(q));
    if (reverse) turn(false);
    return out;
  }
  // The readings in one direction before a write, at the flow the question names (a hair either side as well: the
  // flow may be where the meter changes from one range to the next), or over the range flows and the flows given
  // where it names none.
  struct Before {
    bool reverse = false;
    std::vector<double> flows, readings;
  };
  Before ReadingsFor(const std::string* question, bool reverse, const std::vector<double>& more = {}) {
    Before b;
    b.reverse = reverse;
    if (question && question->find("При расходе ") != std::string::npos) {
      const double want = AskedFlow(*question);
      double lo = 0, hi = want * 4;
      for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (DirReading(mid, reverse) < want ? lo : hi) = mid;
      }
      const double q = (lo + hi) / 2;
      b.flows = {q, q * (1 - 1e-7), q * (1 + 1e-7)};
    } else {
      b.flows = RangeFlows();
      b.flows.insert(b.flows.end(), more.begin(), more.end());
    }
    b.readings = DirReadings(b.flows, reverse);
    return b;
  }
  // The change of the reading at each flow of each b since b, in parts (0 where the meter read nothing before).
  std::vector<double> ChangesSince(const std::vector<Before>& all) {
    std::vector<double> out;
    for (const Before& b : all) {
      const std::vector<double> now = DirReadings(b.flows, b.reverse);
      for (size_t i = 0; i < b.flows.size(); ++i) out.push_back(b.readings[i] > 0 ? now[i] / b.readings[i] - 1 : 0);
    }
    return out;
  }
  static double Largest(const std::vector<double>& changes) {
    double l = 0;
    for (const double c : changes) l = std::fabs(c) > std::fabs(l) ? c : l;
    return l;
  }
  // The change nearest the figure asked: a range's pair moves its own range's flows alone.
  static double Nearest(const std::vector<double>& changes, double asked) {
    double n = changes.empty() ? 0 : changes.front();
    for (const double c : changes) n = std::fabs(c - asked) < std::fabs(n - asked) ? c : n;
    return n;
  }
  // The bounds the table shows, in its order (per cent of the maximum flow).
  static std::vector<double> Bounds(const Rows& t) {
    std::vector<double> b;
    for (int16_t i = 0; i < t.count; ++i)
      if (e2e::IsBound(t.caption(i))) b.push_back(KPGuard::ShownValue(t.text(i)));
    return b;
  }
  std::vector<double> MovedFlows(const std::vector<double>& before, const std::vector<double>& after) {
    return e2e::MovedFlows(rig->EmMeter(GetParam().row), before, after);
  }

  // Every row of the range table that takes a number (the bounds, each K and P), each value of the table, written with
  // the table's "Записать": asked with a figure the meter's change at the flows of its direction matches, let within
  // the bound, refused where the meter cannot hold it; after Enter and "Нет" nothing is sent and the row shows the
  // meter's value; after "Да" the row is what the table's "Читать" then finds. A pair is looked at in its direction,
  // over the range flows; a bound in both directions, over the range flows and the flows it moves. The pairs of a
  // range the meter reads no flow by are rows like the others: whatever they are written, no reading moves.
  void WalkRanges(const Rows& t) {
    const Family& fam = GetParam();
    for (int16_t i = 0, head = -1; i < t.count && !HasFailure(); ++i) {
      if (t.caption(i).rfind("Диапазон", 0) == 0) head = i;
      if (!t.number(i)) continue;
      const std::string caption = head < 0 ? t.caption(i) : t.caption(head) + " " + t.caption(i);
      const bool bound = e2e::IsBound(t.caption(i));
      const bool reverse = !caption.empty() && caption.back() == '-';
      const std::vector<bool> dirs = bound ? std::vector<bool>{false, true} : std::vector<bool>{reverse};
      const std::string orig = t.text(i);
      const double v0 = KPGuard::ShownValue(orig);
      const std::vector<std::pair<std::string, double>> values =
          v0 == 0 ? std::vector<std::pair<std::string, double>>{{"0.5", 0.5}, {"-0.5", -0.5}}
                  : std::vector<std::pair<std::string, double>>{
                        {"x2", v0 * 2}, {"x0.5", v0 / 2}, {"+0.5 %", v0 * 1.005}, {"0", 0}, {"-1", -1}};
      for (const auto& [label, v] : values) {
        const std::string text = SplPubV::FormatSignif(v, 6);
        SCOPED_TRACE(fam.name + " range table \"" + caption + "\" " + label + " (" + text + ")");
        ++cases;
        ++rangeCases_;
        const auto write = [&, i](const std::string& value) {
          return [&, i, value] {
            t.type(i, value);
            t.write();
          };
        };
        // The flows a bound moves: the table's bounds as the edit leaves them (it may pull a neighbour along); the
        // write types the same value again, which changes nothing more.
        std::vector<double> moved;
        // The value the row takes: the table rounds and clamps a bound as it is typed.
        double typed = KPGuard::ShownValue(text);
        std::vector<std::pair<int16_t, std::string>> heldBounds;
        if (bound) {
          for (int16_t j = 0; j < t.count; ++j)
            if (e2e::IsBound(t.caption(j))) heldBounds.emplace_back(j, t.text(j));
          const std::vector<double> held = Bounds(t);
          t.type(i, text);
          typed = KPGuard::ShownValue(t.text(i));
          moved = MovedFlows(held, Bounds(t));
        }
        std::vector<Before> all;
        for (const bool dir : dirs) all.push_back(ReadingsFor(nullptr, dir, moved));
        const Outcome enter = Attempt(fam.row, ui::vbNo, write(text));
        if (HasFatalFailure()) return;
        const double change = Largest(ChangesSince(all));
        if (enter.refused || enter.question) {
          EXPECT_EQ(enter.frames, 0u) << "a frame went out before a refusal or \"Нет\"";
          EXPECT_EQ(change, 0);
          EXPECT_EQ(KPGuard::ShownValue(t.text(i)), v0) << "the refused or declined value stands in the row";
        } else if (enter.windowSaid) {
          // The table's own words about bounds no meter takes: nothing sent.
          EXPECT_EQ(enter.frames, 0u) << "a frame went out with bounds the table refused";
          EXPECT_EQ(change, 0);
        } else {
          EXPECT_LE(std::fabs(change), KPGuard::kPairChange + 1e-9) << "a change beyond the bound unasked";
        }
        if (enter.question && !enter.refused) {
          EXPECT_EQ(EnterAnswer(enter.buttons), ui::vbNo) << "Enter must keep the meter's value";
          const std::optional<double> asked = AskedChange(*enter.question);
          // A bound's question names the direction whose flows it names.
          const bool dir = bound ? enter.question->find("обратного потока") != std::string::npos : reverse;
          const std::vector<Before> before = {ReadingsFor(&*enter.question, dir)};
          const Outcome yes = Attempt(fam.row, ui::vbYes, write(text));
          if (HasFatalFailure()) return;
          ASSERT_TRUE(yes.question) << "asked once, not again";
          EXPECT_GT(yes.frames, 0u) << "\"Да\" sent nothing";
          const std::vector<double> changes = ChangesSince(before);
          if (asked && before.front().readings.front() > 0) {
            EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange) << "asked within the bound";
            EXPECT_NEAR(*asked, Nearest(changes, *asked), 0.001) << *enter.question;
          } else if (!asked && FarOnly(*enter.question)) {
            EXPECT_LE(std::fabs(Largest(changes)), KPGuard::kPairChange + 1e-9) << *enter.question;
          } else if (!asked) {
            ADD_FAILURE() << "asked without a figure: " << *enter.question;
          }
          EXPECT_FLOAT_EQ(static_cast<float>(KPGuard::ShownValue(t.text(i))), static_cast<float>(typed))
              << "the row is not the value written";
        }
        // The row shows what the meter holds: the table's "Читать" finds it (a table the window refused keeps the
        // operator's bounds to mend; the read gives the meter's back).
        if (!HasFatalFailure() && !enter.windowSaid) {
          const double shown = KPGuard::ShownValue(t.text(i));
          t.read();
          EXPECT_EQ(KPGuard::ShownValue(t.text(i)), shown) << "the row was not the meter's";
        }
        if (enter.windowSaid) t.read();
        // Back to the meter's own: a bound's edit may have pulled a neighbour along, so every bound goes back.
        if (bound) {
          Attempt(fam.row, ui::vbYes, [&] {
            for (int pass = 0; pass < 2; ++pass)
              for (const auto& [j, text0] : heldBounds)
                if (t.text(j) != text0) t.type(j, text0);
            t.write();
          });
        } else if (KPGuard::ShownValue(t.text(i)) != v0) {
          Attempt(fam.row, ui::vbYes, write(orig));
        }
        EXPECT_EQ(KPGuard::ShownValue(t.text(i)), v0) << "not back to the meter's own";
        EXPECT_NEAR(Largest(ChangesSince(all)), 0, 1e-6) << "the meter's readings are not back";
      }
    }
  }

  // The standard set-up: asked with the figure the meter then reads where it moves the reading beyond the bound,
  // Enter and "Нет" sending nothing; else let without a question.
  void JudgeSetUp(const std::function<void()>& press) {
    const Family& fam = GetParam();
    SCOPED_TRACE(fam.name + " \"Установить\"");
    ++cases;
    const Outcome enter = Attempt(fam.row, ui::vbNo, press);
    if (!enter.question) {
      EXPECT_LE(std::fabs(enter.change), KPGuard::kPairChange + 1e-9) << "a set-up beyond the bound unasked";
      return;
    }
    EXPECT_EQ(EnterAnswer(enter.buttons), ui::vbNo);
    EXPECT_EQ(enter.frames, 0u) << "a declined set-up sent something";
    EXPECT_EQ(enter.change, 0);
    const std::optional<double> asked = AskedChange(*enter.question);
    ASSERT_TRUE(asked) << *enter.question;
    const double figure = AnsweredYes(fam.row, *enter.question, press);
    EXPECT_NEAR(*asked, figure, 0.001) << *enter.question;
    EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange);
  }
};

TEST_P(ServiceDoors, EveryNumberRowAndTheStandardSetUpAreJudgedByWhatTheMeterThenReads) {
  const Family& fam = GetParam();
  bool shown = false;
  // A meter with a clock of its own (the GT77 of firmware 7) comes with it seven minutes ahead: the first write that
  // goes sets it, a declined or refused one sends nothing, the clock included, and after that only a moved shift
  // sets it again.
  clocked_ = dynamic_cast<stx::sim::Gt77Sim*>(rig->EmMeter(fam.row));
  if (clocked_ && clocked_->Variant() != 7) clocked_ = nullptr;
  ClocksInStep(fam.row, clocked_);
  if (clocked_) clocked_->SetClockSeconds(clocked_->ClockSeconds() + 7 * 60);
  SelectDevice(fam.row);
  ui->ExpectModal(fam.form, [&](ui::Form& f) {
    shown = true;
    std::function<void()> set;
    for (const Rows& t : Lists(f, set, rig->EmMeter(fam.row) || rig->Us311(fam.row) || rig->Us222(fam.row))) {
      if (t.ranges) {
        // The ranges' pairs apart, as a calibration by ranges leaves them: a bound moved then moves what the meter
        // reads. The forward ones beyond the coefficient rule's bound, the reverse ones within it; range III is
        // switched off.
        const std::vector<float> own = RangeKs();
        SetRangeKs({1.0f, 1.08f, 1.5f, 1.0f, 1.02f, 0.7f});
        if (t.read) t.read();
        WalkRanges(t);
        SetRangeKs(own);
        if (t.read) t.read();
      } else {
        WalkRows(t);
      }
      if (HasFatalFailure()) break;
    }
    if (set && !HasFatalFailure()) JudgeSetUp(set);
    input::Close(f);
  });
  Tool(DevCmdM::kService);
  EXPECT_TRUE(shown) << fam.form;
  if (clocked_) {
    EXPECT_EQ(ClockWrites() - shiftClockWrites_, 1u)
        << "the meter's clock is set by the first write that goes, and again only by the shift's own row";
  }
  std::printf("(family, door, row) cases of %s: %d (range table %d)\n", fam.name.c_str(), cases, rangeCases_);
}

INSTANTIATE_TEST_SUITE_P(DefaultRig, ServiceDoors, ::testing::ValuesIn(ServiceFamilies()),
                         [](const ::testing::TestParamInfo<Family>& i) { return i.param.name; });

// The LIM's standard set-up puts the meter on the high-frequency variant with its standard phase velocity, the
// meter's K: asked as the electromagnetic meters' set-up is, and the window, having read the meter again, names the K
// it holds in the next question.
TEST_F(ReadingDoors, TheLimsSetUpIsAskedAndTheNextQuestionNamesTheKTheMeterHolds) {
  InWindow<ViewFLIM>(kLim, "ViewFLIM", [&](ViewFLIM& w) {
    const stx::sim::LimSim& lim = *rig->LimMeter(kLim);
    const int variant = static_cast<int16_t>(lim.ChannelHolding(0, 139));
    ASSERT_NE(lim.ChannelFloat(0, variant == 1 ? 146 : 140), ViewFLIM::kStdPhase);
    const Outcome enter = Attempt(kLim, ui::vbNo, [&] { w.ParamDev.lblCommand_Click(w.mCmdSet); });
    ASSERT_TRUE(enter.question) << "the set-up's K unasked";
    EXPECT_EQ(EnterAnswer(enter.buttons), ui::vbNo);
    EXPECT_EQ(enter.frames, 0u) << "a declined set-up sent something";
    EXPECT_EQ(enter.change, 0);
    const std::optional<double> asked = AskedChange(*enter.question);
    ASSERT_TRUE(asked) << *enter.question;
    const Outcome yes = Attempt(kLim, ui::vbYes, [&] { w.ParamDev.lblCommand_Click(w.mCmdSet); });
    ASSERT_TRUE(yes.question);
    EXPECT_NEAR(*asked, yes.change, 0.001) << *enter.question;
    EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange);
    // The window has read the meter again: a bore asked about now names the K it holds, whatever the device row
    // last read.
    const int16_t outer = RowOf(w.ParamGmc, "Диаметр наружный, мм");
    const Outcome bore = Attempt(kLim, ui::vbNo, [&] {
      TypeIntoEditor(w.ParamGmc, outer, "28.5");
      w.ParamDev.lblCommand_Click(w.mCmdWrite);
    });
    ASSERT_TRUE(bore.question);
    EXPECT_NE(bore.question->find("K " + SplPubV::FormatSignif(ViewFLIM::kStdPhase, 7) + ","), std::string::npos)
        << *bore.question;
    EXPECT_EQ(bore.frames, 0u);
  });
}

// The device table's writable cells of every meter whose simulator reads through them, each value of the table:
// asked with the figure the meter then reads at the flow the question names, let within the bound, refused when
// the meter cannot hold it; after "Да" a read of the meter finds what the row shows.
TEST_F(ReadingDoors, EveryDeviceTableCellIsJudgedByWhatTheMeterThenReads) {
  struct Door {
    const char* name;
    int row;
  };
  const Door doors[] = {{"GT10", kGt10}, {"GT77", kGt77}, {"PEL", kPel}, {"5xx", k5xx}, {"LIM", kLim}};
  const int cols[] = {ColKprm, ColPprm, ColDiameter};
  const auto values = [](double v) {
    if (v == 0) return std::vector<std::pair<std::string, double>>{{"0.5", 0.5}, {"-0.5", -0.5}};
    return std::vector<std::pair<std::string, double>>{
        {"x2", v * 2}, {"x0.5", v / 2}, {"+0.5 %", v * 1.005}, {"0", 0}, {"-1", -1}};
  };
  const auto cell = [&](int row, int col) {
    OvSensor& s = Row(row);
    return col == ColKprm ? s.KTxt() : col == ColPprm ? s.PTxt() : s.DiameterTxt();
  };
  for (const Door& door : doors) {
    for (const int col : cols) {
      const std::string orig = cell(door.row, col);
      const double v0 = KPGuard::ShownValue(orig);
      if (!std::isfinite(v0)) continue;
      for (const auto& [label, v] : values(v0)) {
        const std::string text = SplPubV::FormatSignif(v, 6);
        const std::string what =
            std::string(door.name) + " column " + std::to_string(col) + " " + label + " (" + text + ")";
        SCOPED_TRACE(what);
        ++cases;
        const auto write = [&] {
          TypeIntoCell(door.row, col, text, true);
          SelectDevice(door.row);
          Tool(DevCmdM::kWrite);
        };
        const Outcome enter = Attempt(door.row, ui::vbNo, write);
        if (enter.refused || enter.question) {
          EXPECT_EQ(enter.frames, 0u) << "a frame went out before a refusal or \"Нет\"";
          EXPECT_EQ(enter.change, 0);
          if (enter.question) {
            EXPECT_EQ(EnterAnswer(enter.buttons), ui::vbNo);
          }
        } else {
          EXPECT_LE(std::fabs(enter.change), KPGuard::kPairChange + 1e-9) << "a change beyond the bound unasked";
        }
        if (enter.told) {
          // A cell the model's row write does not send (the LIM's delay): told, and the row shows the meter's.
          EXPECT_EQ(KPGuard::ShownValue(cell(door.row, col)), v0) << "the row is not the meter's";
        }
        if (enter.question && !enter.refused) {
          const std::optional<double> asked = AskedChange(*enter.question);
          // The question's flow is one the meter reads: the true flow at which it does.
          const double q = TrueFlowFor(door.row, AskedFlow(*enter.question));
          const double before = Reading(door.row, q);
          const Outcome yes = Attempt(door.row, ui::vbYes, write);
          ASSERT_TRUE(yes.question);
          const double after = Reading(door.row, q);
          if (before > 0 && asked) {
            EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange);
            EXPECT_NEAR(*asked, after / before - 1, 0.001) << *enter.question;
          } else if (before > 0) {
            ADD_FAILURE() << "asked without a figure: " << *enter.question;
          }
          // A read of the meter finds what the row shows.
          const std::string shown = cell(door.row, col);
          SelectDevice(door.row);
          Tool(DevCmdM::kRead);
          ASSERT_TRUE(ui->VerifyScript());
          EXPECT_EQ(KPGuard::ShownValue(cell(door.row, col)), KPGuard::ShownValue(shown))
              << "the row was not the meter's";
        }
        // Back to the meter's own: the declined or refused value typed stays for the operator, and is put back.
        if (cell(door.row, col) != orig || enter.question) {
          Attempt(door.row, ui::vbYes, [&] {
            TypeIntoCell(door.row, col, orig, true);
            SelectDevice(door.row);
            Tool(DevCmdM::kWrite);
          });
        }
        EXPECT_EQ(KPGuard::ShownValue(cell(door.row, col)), v0);
      }
    }
  }
  std::printf("(family, door, row) cases: %d\n", cases);
}

// The device table's "Записать" whose replies were lost, the meter having taken the write: the
// program reads the meter back and says what it holds in one box, in the words of the results window, for a K alone
// and for a K with a P; a read afterwards finds the pair the row shows.
TEST_F(ReadingDoors, TheDeviceTablesWriteWhoseRepliesWereLostSaysWhatTheMeterHolds) {
  for (const int row : {kGt10, kGt77}) {
    SCOPED_TRACE(row);
    stx::sim::Peer* meter = rig->PeerOn(row);
    ASSERT_NE(meter, nullptr);
    OvSensor& s = Row(row);
    const float p0 = s.PVal();
    for (const bool withP : {false, true}) {
      SCOPED_TRACE(withP ? "K and P" : "K alone");
      const float k = static_cast<float>(s.KVal() * 1.001);
      const float p = withP ? static_cast<float>(p0 + 0.0001) : s.PVal();
      TypeIntoCell(row, ColKprm, stx::CStr(k), true);
      TypeIntoCell(row, ColPprm, stx::CStr(p), true);
      // The meter acts on every request of the write; the answers to the writes of its coefficients (both
      // directions' K and P from 0xC002) are lost on the line.
      meter->SetAnswerRewrite(0, [](const stx::sim::Bytes& a) {
        const bool coefficients =
            IsWrite(a) && a.size() >= 4 && (a[2] << 8 | a[3]) >= 0xC002 && (a[2] << 8 | a[3]) < 0xC012;
        return coefficients ? stx::sim::Bytes{} : a;
      });
      ui->ClearBoxes();
      // One box, read back: the failure's own box would first tell a write the meter took as failed.
      ui->ExpectMsgBox(ui::Containing("записанные коэффициенты"), ui::vbOK).WithTitle(ui::Exactly("Записать"));
      SelectDevice(row);
      Tool(DevCmdM::kWrite);
      meter->SetAnswerRewrite(0, nullptr);
      ASSERT_TRUE(ui->VerifyScript());
      ASSERT_EQ(ui->Boxes().size(), 1u);
      const std::string& told = ui->Boxes().back().prompt;
      const bool tookAll = s.KVal() == k && s.PVal() == p;
      EXPECT_EQ(told.rfind(tookAll ? "Ответ прибора на запись не получен, но прибор принял записанные коэффициенты."
                                   : "Прибор не принял записанные коэффициенты.",
                           0),
                0u)
          << told;
      EXPECT_NE(told.find("В приборе: K=" + stx::CStr(s.KVal()) + ", P=" + stx::CStr(s.PVal())), std::string::npos)
          << told;
      if (!tookAll) {
        EXPECT_NE(told.find("Записано: K=" + stx::CStr(k) + ", P=" + stx::CStr(p)), std::string::npos);
      }
      EXPECT_EQ(s.KVal(), k) << "the meter took the K it was sent";
      const float shownK = s.KVal(), shownP = s.PVal();
      Tool(DevCmdM::kRead);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(s.KVal(), shownK) << "the row showed a K the meter does not hold";
      EXPECT_EQ(s.PVal(), shownP) << "the row showed a P the meter does not hold";
    }
  }
}

}  // namespace
}  // namespace e2e
