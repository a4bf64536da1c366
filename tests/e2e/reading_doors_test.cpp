// What a value written through a door does to the meter, measured on the simulated meter itself: the simulators make
// their reading from the registers they hold (the bore their pipe rows give, the phase velocity of the LIM), so the
// reading they give after a write is the oracle. One started rig serves every case.
//
// The tables are generated from the windows' own model: every editable number row of the pipe list of each service
// window of the meters that take their bore from it (5xx, 1xx, 7xx, LIM), the LIM's standard set-up, and the device
// table's K, P and diameter cells of the electromagnetic, multi-channel and LIM meters. Each is written with a changed
// value (twice, half, a small correction, 0 and below); the rule every case keeps:
// - a change of the meter's reading beyond the bound is asked before anything is sent, with a figure that matches
//   the change the meter then shows within 0.1 %; Enter and "Нет" send nothing and the row shows the meter's value;
// - a change within the bound is written without a question;
// - a value that leaves the meter no bore is refused with words, and nothing is sent;
// - after "Да" the row shows what the meter holds.
// A row added to a window later that moves the reading unasked fails the table without anyone listing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/devcolumns.h"
#include "base/water.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "platform/basic/format.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/modbus_slave.h"
#include "tests/e2e/editor_steps.h"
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

// The answer Enter gives a box: its default button.
int EnterAnswer(int buttons) {
  const std::vector<int> shown = ui::MsgBoxButtons(buttons);
  const auto d = static_cast<size_t>((buttons >> 8) & 3);
  return d < shown.size() ? shown[d] : shown.front();
}

bool IsWrite(const stx::sim::Bytes& f) { return f.size() >= 2 && (f[1] == 5 || f[1] == 6 || f[1] == 15 || f[1] == 16); }

// The figure of a question, in parts: "изменят показания прибора на -75.00 %".
std::optional<double> AskedChange(const std::string& prompt) {
  const std::string at = "изменят показания прибора на ";
  const size_t i = prompt.find(at);
  if (i == std::string::npos) return std::nullopt;
  double v = 0;
  if (std::sscanf(prompt.c_str() + i + at.size(), "%lf", &v) != 1) return std::nullopt;
  return v / 100;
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
      stx::sim::McMeterSim& m = *rig->McMeter(row);
      const bool one = m.Kind() == stx::sim::McMeterSim::Series::S1xx;
      m.SetHoldingFloat(one ? 131 : 49266, 3.5f);
      m.SetHoldingFloat(one ? 147 : 49270, 57.0f);
      ASSERT_FLOAT_EQ(m.HoldingFloat(m.InnerReg(0)), 50.0f);
    }
    for (const auto& [row, line] : {std::pair{kGt10, 0}, std::pair{k5xx, 0}, std::pair{kGt77, 0}, std::pair{kPel, 0},
                                    std::pair{k1xx, 0}, std::pair{kLim, 2}, std::pair{k7xx, 0}}) {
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
    RigProgram::TearDown();
  }

  static double KPChangeSoundSpeed() {
    const SplPubV::WaterState& w = SplPubV::Water();
    return w.WaterSoundSpeed > 0 ? w.WaterSoundSpeed : RulM::WaterSoundSpeed(w.WaterTemp);
  }

  // What the simulated meter of a row reads at 60 l/min (l/min; the LIM's from the pulses it gives and its pulse
  // constant, which a set-up changes).
  double Reading(int row, double lpm = 60) {
    if (stx::sim::EmMeterSim* m = rig->EmMeter(row)) return m->IndicatedFlow(lpm);
    if (stx::sim::McMeterSim* m = rig->McMeter(row)) return m->IndicatedFlow(lpm);
    if (stx::sim::LimSim* m = rig->LimMeter(row)) return m->PulseTransfer()(lpm) * 60000 / m->ChannelFloat(0, 3102);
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
    const double before = Reading(row);
    const size_t framesBefore = Writes(row);
    write();
    for (const auto& b : ui->Boxes()) {
      EXPECT_TRUE(b.expected) << b.prompt;
      if (b.prompt.find(kQuestion) != std::string::npos) {
        EXPECT_FALSE(o.question) << "asked twice: " << b.prompt;
        o.question = b.prompt;
        o.buttons = b.buttons;
      } else if (b.prompt.rfind("Прибор не принял записанные коэффициенты.", 0) == 0) {
        o.told = true;
      } else if (b.prompt.find("не установлены") == std::string::npos) {
        o.refused = true;
      }
    }
    ui->ClearScript();
    o.frames = Writes(row) - framesBefore;
    o.change = Reading(row) / before - 1;
    return o;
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
      EXPECT_FLOAT_EQ(static_cast<float>(shown()), static_cast<float>(held)) << "the refused value stands in the row";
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
    const Outcome yes = Attempt(row, ui::vbYes, write);
    ASSERT_TRUE(yes.question) << "asked once, not again";
    EXPECT_GT(yes.frames, 0u);
    if (asked) {
      EXPECT_GT(std::fabs(*asked), KPGuard::kPairChange) << "asked within the bound";
      EXPECT_NEAR(*asked, yes.change, 0.001) << *enter.question;
    } else {
      ADD_FAILURE() << "asked without a figure: " << *enter.question;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(shown()), static_cast<float>(typed)) << "the row is not the meter's";
  }
};

// Every editable number row of the pipe lists of the multi-channel windows and the LIM's, each value of the table.
TEST_F(ReadingDoors, EveryPipeRowOfTheServiceWindowsIsJudgedByWhatTheMeterThenReads) {
  struct Door {
    const char* name;
    int row;
    const char* form;
  };
  const Door doors[] = {
      {"5xx", k5xx, "ViewFDK5xx"}, {"1xx", k1xx, "ViewFDK1xx"}, {"7xx", k7xx, "ViewFDK7xx"}, {"LIM", kLim, "ViewFLIM"}};
  const auto values = [](double v) {
    if (v == 0) return std::vector<std::pair<std::string, double>>{{"1", 1}, {"-1", -1}};
    return std::vector<std::pair<std::string, double>>{
        {"x2", v * 2}, {"x0.5", v / 2}, {"+0.5 %", v * 1.005}, {"0", 0}, {"-1", -1}};
  };
  for (const Door& door : doors) {
    SCOPED_TRACE(door.name);
    const auto inWindow = [&](const std::function<void(QRNEdit&, const std::function<void()>&)>& body) {
      if (door.row == kLim) {
        InWindow<ViewFLIM>(door.row, door.form,
                           [&](ViewFLIM& w) { body(w.ParamGmc, [&] { w.ParamDev.lblCommand_Click(w.mCmdWrite); }); });
      } else {
        InWindow<mc::ViewFrame>(door.row, door.form, [&](mc::ViewFrame& w) {
          body(w.ParamGmc, [&] { w.ParamDev.lblCommand_Click(w.mCmdWrite); });
        });
      }
    };
    inWindow([&](QRNEdit& gmc, const std::function<void()>& press) {
      for (int16_t i = 0; i < gmc.ItemCount(); ++i) {
        // A row of choices shows a text, no number: it is not in the table.
        if (!gmc.CanEdit(i)) continue;
        const std::string caption = gmc.ItemCaption(i), orig = gmc.Text(i);
        const double v0 = KPGuard::ShownValue(orig);
        if (!std::isfinite(v0)) continue;
        const double r0 = Reading(door.row);
        for (const auto& [label, v] : values(v0)) {
          const std::string text = SplPubV::FormatSignif(v, 6);
          const auto write = [&, i] {
            TypeIntoEditor(gmc, i, text);
            press();
          };
          Judge(
              std::string(door.name) + " \"" + caption + "\" " + label + " (" + text + ")", door.row, write,
              [&, i] { return KPGuard::ShownValue(gmc.Text(i)); }, KPGuard::ShownValue(text));
          if (HasFatalFailure()) return;
          // Back to the meter's own, "Да" to whatever is asked: judged by the same rule against the value the window
          // has just read (the device row may hold an older one).
          if (KPGuard::ShownValue(gmc.Text(i)) != v0) {
            SCOPED_TRACE(caption + " back to " + orig);
            const Outcome back = Attempt(door.row, ui::vbYes, [&, i] {
              TypeIntoEditor(gmc, i, orig);
              press();
            });
            if (back.question) {
              // From a meter that read nothing (a phase velocity below the water's sound speed) no figure can be
              // formed: any reading is beyond the bound.
              const std::optional<double> asked = AskedChange(*back.question);
              if (std::isfinite(back.change)) {
                ASSERT_TRUE(asked) << *back.question;
                EXPECT_NEAR(*asked, back.change, 0.001) << *back.question;
              }
            } else {
              EXPECT_LE(std::fabs(back.change), KPGuard::kPairChange + 1e-9) << "a change beyond the bound unasked";
            }
          }
          EXPECT_NEAR(Reading(door.row), r0, r0 * 1e-6) << "not back to the meter's own";
        }
      }
    });
    if (HasFatalFailure()) return;
  }
  // The LIM's standard set-up puts the meter on the high-frequency variant with its standard phase velocity, the
  // meter's K: asked as the electromagnetic meters' set-up is, with the figure the meter then reads.
  ++cases;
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
  std::printf("(family, door, row) cases: %d\n", cases);
}

// The flow (l/min) a question names its figure at: "При расходе 49.000 л/мин"; 60 where the change is the same at
// every flow.
double AskedFlow(const std::string& prompt) {
  const std::string at = "При расходе ";
  const size_t i = prompt.find(at);
  double v = 0;
  if (i == std::string::npos || std::sscanf(prompt.c_str() + i + at.size(), "%lf", &v) != 1) return 60;
  // The settings' unit: flow = litres / seconds x FlowTimeMul / FlowVolDiv.
  return v * Cfg().FlowVolDiv / Cfg().FlowTimeMul * 60;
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
