// A meter's service window ("Дополнительно") on the whole simulated rig, for a meter of each family that has one,
// with every answer later than the line waits for it from some exchange on: its read on opening and its own
// "Читать". A read that took another request's answer would show values the meter never held; "Записать" would then
// put them into the meter, or the registers that came with them however the operator answered its questions. A late
// answer is taken, if at all, by a repeat of its own request: the read either shows the meter's values, or ends in a
// box and the window either shows its values as unread (as a failed read leaves them) or offers no "Записать"; a
// "Записать" it still offers, every question answered "Нет", writes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controls/panel/editprm.h"
#include "drivers/common/modbus.h"
#include "controls/rowedit/qrnedit.h"
#include "sim/bitbus_responder.h"
#include "sim/meters/bitbus_mass/bb_sim.h"
#include "sim/modbus_slave.h"
#include "tests/e2e/late_answers.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 219;
constexpr int kDevCom = 220;

// A meter's service window: the form, and the tables and panels whose values its read brings (those its failed read
// draws as unread).
struct ViewOf {
  const char* what;
  const char* form;
  std::vector<std::string> tables;
  // The starting exchanges are shared out among this many cases, each taking every parts-th one, so that a window
  // whose read asks much stays a case of modest time.
  int parts = 1;
};
const ViewOf kViews[] = {
    {"GT10", "ViewFGT10", {"ParamGT", "DisplayPrm", "DisplayMsr"}},
    {"GT77", "ViewFGT77", {"ParamRO", "ParamDev", "ParamDspl", "ParamUM"}},
    {"PEL", "ViewFPEL", {"ParamRO", "ParamDev", "ParamDspl", "ParamUM"}},
    {"311", "ViewFALPO311", {"ParamDev", "ParamExt"}},
    {"222", "ViewFALPO222", {"ParamDev", "ParamExt"}},
    {"LIM", "ViewFLIM", {"ParamDev", "ParamExt", "ParamGmc"}, 4},
    {"1xx", "ViewFDK1xx", {"ParamDev", "ParamExt", "ParamGmc"}, 2},
    {"5xx", "ViewFDK5xx", {"ParamDev", "ParamExt", "ParamGmc"}, 2},
    {"7xx", "ViewFDK7xx", {"ParamDev", "ParamExt", "ParamGmc"}, 4},
    {"NOK", "ViewFNOK", {"ParamNOK"}},
    {"FB", "ViewFFB", {"ParamFB"}},
    {"ZD", "ViewFZD", {"ParamZD"}},
    {"mass", "ViewFMass", {"ParamDev", "ParamUnit", "ParamTest", "ParamCUM", "ParamSUM", "ParamExt"}},
};

// The read the late answers meet: the one the window makes as it opens, or its own "Читать".
enum class ViewDoor { Open, Read };

constexpr const char* kViewReadBox = "Ошибка при чтении из прибора.";
// A window, the read tried, and which share of its starting exchanges the case takes.
struct ViewCase {
  ViewOf view;
  ViewDoor door;
  int part;
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.view.form << (c.door == ViewDoor::Open ? " open" : " read"); }

std::vector<ViewCase> AllCases() {
  std::vector<ViewCase> out;
  for (const ViewOf& v : kViews)
    for (ViewDoor d : {ViewDoor::Open, ViewDoor::Read})
      for (int part = 0; part < v.parts; ++part) out.push_back({v, d, part});
  return out;
}

// The colours of a value no read stands behind: white on the tables' light grounds, black on a white-valued one.
constexpr ui::Color kNoInformation = 0xFFFFFF;
constexpr ui::Color kNoInformationOnDark = 0x000000;

// A command of the window's tables and panels by its caption (the range table's own commands left out): where it is,
// whether it is offered, and its press.
struct WindowCommand {
  QRNEdit* table = nullptr;
  OvEditPr::EditPrm* panel = nullptr;
  int16_t index = -1;
  bool Found() const { return index >= 0; }
  bool Enabled() const {
    if (table) return table->CmdEnabled(index);
    return panel && panel->lblCommand[index].Enabled();
  }
  void Press() const {
    if (table) {
      table->OnCmdPress(index);
    } else if (panel) {
      EXPECT_TRUE(input::Click(panel->lblCommand[index]));
    }
  }
};

WindowCommand CommandOf(ui::Form& f, const std::string& caption) {
  WindowCommand c;
  for (ui::Control* ctl : f.Controls()) {
    if (ctl->Name() == "RangePrm") continue;
    if (auto* t = dynamic_cast<QRNEdit*>(ctl)) {
      for (int16_t i = 0; i < static_cast<int16_t>(t->CmdCount()); ++i)
        if (t->CmdCaption(i) == caption) return {t, nullptr, i};
    } else if (auto* p = dynamic_cast<OvEditPr::EditPrm*>(ctl)) {
      for (int16_t i = 0; i < static_cast<int16_t>(p->CmdCount()); ++i)
        if (p->lblCommand[i].Caption() == caption) return {nullptr, p, i};
    }
  }
  return c;
}

// The range table's command by its caption (nothing found where the window has no range table).
WindowCommand RangeCommandOf(ui::Form& f, const std::string& caption) {
  for (ui::Control* ctl : f.Controls()) {
    auto* t = dynamic_cast<QRNEdit*>(ctl);
    if (!t || ctl->Name() != "RangePrm") continue;
    for (int16_t i = 0; i < static_cast<int16_t>(t->CmdCount()); ++i)
      if (t->CmdCaption(i) == caption) return {t, nullptr, i};
  }
  return {};
}

// Whether every value of the named tables and panels is drawn as a value no read stands behind.
bool UnreadLookShown(ui::Form& f, const std::vector<std::string>& names) {
  int seen = 0;
  for (ui::Control* ctl : f.Controls()) {
    bool named = false;
    for (const std::string& n : names) named = named || ctl->Name() == n;
    if (!named) continue;
    if (auto* t = dynamic_cast<QRNEdit*>(ctl)) {
      ++seen;
      for (int32_t i = 0; i < t->ItemCount(); ++i) {
        const ui::Color c = t->ItemColorVal(static_cast<int16_t>(i));
        if (c != kNoInformation && c != kNoInformationOnDark) return false;
      }
    } else if (auto* p = dynamic_cast<OvEditPr::EditPrm*>(ctl)) {
      ++seen;
      if (p->ColorValue() != kNoInformation) return false;
    }
  }
  return seen > 0;
}

// What the meter took of the program's writes since the mark: the ModBus write requests it got, or for a BitBus
// meter whether its settings, values or number changed.
class WriteWatch {
 public:
  explicit WriteWatch(stx::sim::Peer* meter) : meter_(meter) {}
  void Mark() {
    if (auto* m = dynamic_cast<stx::sim::ModbusSlave*>(meter_)) m->ClearRequests();
    if (auto* b = dynamic_cast<stx::sim::BitBusMassSim*>(meter_)) kept_ = State(*b);
  }
  // The writes since the mark, as text ("" none).
  std::string Written() const {
    std::string out;
    if (auto* m = dynamic_cast<stx::sim::ModbusSlave*>(meter_)) {
      for (const stx::sim::Bytes& r : m->Requests()) {
        if (r.size() < 4) continue;
        const uint8_t fn = r[1];
        if (fn != 0x05 && fn != 0x06 && fn != 0x0F && fn != 0x10) continue;
        char reg[32];
        std::snprintf(reg, sizeof reg, " fn %02X reg %04X", fn, static_cast<unsigned>(r[2] << 8 | r[3]));
        out += reg;
      }
    }
    if (auto* b = dynamic_cast<stx::sim::BitBusMassSim*>(meter_)) {
      if (State(*b) != kept_) out = " the meter's settings or values changed";
    }
    return out;
  }

 private:
  static std::string State(const stx::sim::BitBusMassSim& b) {
    const auto s = b.Service();
    std::string out = s.unit1 + "|" + s.unit2 + "|" + std::to_string(s.modeCode) + "|" + std::to_string(s.period) +
                      "|" + std::to_string(s.displayCut) + "|" + std::to_string(s.cutDown) + "|" +
                      std::to_string(s.cutUp) + "|" + std::to_string(s.flags) + "|" + std::to_string(s.smoothing) +
                      "|" + s.pulseMode + "|" + b.Serial();
    for (int ch = 1; ch <= 2; ++ch) {
      const auto v = b.Values(ch);
      out += "|" + v.k + "|" + v.p + "|" + v.kRev + "|" + v.pRev + "|" + v.weight + "|" +
             std::to_string(v.diameter) + "|" + v.reverse;
    }
    return out;
  }
  stx::sim::Peer* meter_;
  std::string kept_;
};

class FailedViewRead : public ReadOnRig, public ::testing::WithParamInterface<ViewCase> {
 protected:
  FailedViewRead() : ReadOnRig(kCounterCom, kDevCom) {}
  // The windows' waits between their exchanges pass at once: the late answers are what is tried, not the waits.
  void SetUp() override {
    ReadOnRig::SetUp();
    drv::WaitSleeper([](uint32_t) {});
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    ReadOnRig::TearDown();
  }
  ReadMeter Meter() const override { return MeterOf(View().what); }
  bool OnTestClock() const override { return true; }
  const ViewOf& View() const { return GetParam().view; }
  ViewDoor TheDoor() const { return GetParam().door; }
  // The first starting exchange of the case's share, and the step to the next.
  int FirstPass() const { return GetParam().part; }
  int PassStep() const { return View().parts; }

  // The window opened from the device table on the row, act run while it is up (then it is closed); every box
  // answered "Нет" and every other box taken with its one button. Whether the window came up.
  bool WithWindow(const std::function<void(ui::Form&)>& act) {
    SelectDevice(Meter().row);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("?"), ui::vbNo).Repeatedly();
    ui->ExpectMsgBox(ui::Containing(""), ui::vbOK).Repeatedly();
    bool shown = false;
    ui->ExpectModal(
          View().form,
          [&](ui::Form& f) {
            shown = true;
            act(f);
            input::Close(f);
          })
        .Repeatedly();
    Tool(DevCmdM::kService);
    EXPECT_TRUE(ui->VerifyScript());
    ui->ClearScript();
    EXPECT_FALSE(DevLine().IsOpen()) << "the line is held after the window closed";
    return shown;
  }

  // Counts the meter's answers while fn runs.
  int Answers(const std::function<void()>& fn) {
    auto answers = std::make_shared<int>(0);
    meter_->SetAnswerRewrite(0, [answers](const stx::sim::Bytes& a) {
      ++*answers;
      return a;
    });
    fn();
    meter_->SetAnswerRewrite(0, nullptr);
    return *answers;
  }

  // The boxes so far, as text.
  std::string Told() const {
    std::string told;
    for (const ui::BoxRecord& b : ui->Boxes())
      if (b.kind == ui::BoxRecord::kMsgBox) told += "\n" + b.prompt;
    return told;
  }
  bool NoBox() const { return Told().empty(); }
  bool ReadBoxCame() const {
    for (const ui::BoxRecord& b : ui->Boxes())
      if (b.kind == ui::BoxRecord::kMsgBox &&
          (b.prompt.find(kViewReadBox) != std::string::npos || b.prompt.rfind("Ошибка связи", 0) == 0))
        return true;
    return false;
  }

  // The meter's answers late from the pass-th on, by each of kLateBy in turn.
  void LateFrom(int pass) {
    meter_->SetAnswerDelay(pass,
                           static_cast<int>(kLateBy[static_cast<size_t>(pass) % std::size(kLateBy)] * ReplyWaitMs()));
  }

  // What the window shows after a read that met late answers, the meter in time again: without a box, the meter's
  // values offered for "Записать"; after a box, the table whose read failed (the window's own, or its range table,
  // whose read has a box of its own title) has its values in the unread look or offers no "Записать"; the window's
  // "Записать" it still offers writes nothing with every question declined.
  void JudgeAfterLateRead(ui::Form& f) {
    meter_->SetAnswerDelay(0, 0);
    const std::string told = Told();
    if (!ReadBoxCame()) {
      EXPECT_TRUE(NoBox()) << told;
      EXPECT_TRUE(CommandOf(f, "Записать").Enabled()) << "a window read through without a box offers no \"Записать\"";
      return;
    }
    bool rangeFailed = false, ownFailed = false;
    for (const ui::BoxRecord& b : ui->Boxes()) {
      if (b.kind != ui::BoxRecord::kMsgBox) continue;
      (b.title == "ReadRange" ? rangeFailed : ownFailed) = true;
    }
    if (rangeFailed) {
      const WindowCommand rangeWrite = RangeCommandOf(f, "Записать");
      EXPECT_TRUE(!rangeWrite.Enabled() || UnreadLookShown(f, {"RangePrm"}))
          << "a range table the read took shown as the meter's, with \"Записать\" offered:" << told;
    }
    if (rangeFailed && !ownFailed) return;
    const WindowCommand write = CommandOf(f, "Записать");
    ASSERT_TRUE(write.Found());
    if (!write.Enabled()) return;
    EXPECT_TRUE(UnreadLookShown(f, View().tables))
        << "values the read took shown as the meter's, with \"Записать\" offered:" << told;
    WriteWatch watch(meter_);
    watch.Mark();
    ui->ClearBoxes();
    write.Press();
    EXPECT_EQ(watch.Written(), "") << "written after a failed read, every question declined:" << Told();
  }
};

// Late for good from each exchange of the read on.
TEST_P(FailedViewRead, AReadOfLateAnswersShowsTheMetersValuesOrWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndRead());
  // The healthy window's answers: from "Дополнительно" to its being up, and of its own "Читать".
  int openAnswers = 0, readAnswers = 0;
  auto counting = std::make_shared<int>(0);
  meter_->SetAnswerRewrite(0, [counting](const stx::sim::Bytes& a) {
    ++*counting;
    return a;
  });
  const bool shown = WithWindow([&](ui::Form& f) {
    openAnswers = *counting;
    meter_->SetAnswerRewrite(0, nullptr);
    EXPECT_TRUE(NoBox()) << Told();
    const WindowCommand read = CommandOf(f, "Читать");
    ASSERT_TRUE(read.Found());
    ASSERT_TRUE(read.Enabled());
    readAnswers = Answers([&read] { read.Press(); });
    EXPECT_TRUE(NoBox()) << Told();
    EXPECT_TRUE(CommandOf(f, "Записать").Enabled()) << "the healthy window offers no \"Записать\"";
  });
  meter_->SetAnswerRewrite(0, nullptr);
  ASSERT_TRUE(shown) << "the window did not come up";
  ASSERT_GT(openAnswers, 0) << "the window read nothing on opening";
  ASSERT_GT(readAnswers, 0) << "\"Читать\" asked nothing";

  if (TheDoor() == ViewDoor::Open) {
    for (int pass = FirstPass(); pass < openAnswers; pass += PassStep()) {
      SCOPED_TRACE("answers in time before the late ones: " + std::to_string(pass));
      LateFrom(pass);
      const bool up = WithWindow([&](ui::Form& f) { JudgeAfterLateRead(f); });
      meter_->SetAnswerDelay(0, 0);
      // Where the command ended before the window, it ended in a box of its own.
      if (!up) {
        EXPECT_TRUE(ReadBoxCame()) << "no window and no box:" << Told();
      }
      if (HasFatalFailure()) return;
    }
    return;
  }
  // One window for every pass of its own "Читать", read again through the meter's own answers after each.
  EXPECT_TRUE(WithWindow([&](ui::Form& f) {
    for (int pass = FirstPass(); pass < readAnswers; pass += PassStep()) {
      SCOPED_TRACE("answers in time before the late ones: " + std::to_string(pass));
      ui->ClearBoxes();
      LateFrom(pass);
      CommandOf(f, "Читать").Press();
      JudgeAfterLateRead(f);
      if (HasFatalFailure()) return;
      ui->ClearBoxes();
      CommandOf(f, "Читать").Press();
      ASSERT_TRUE(NoBox()) << "the meter's own answers not read again:" << Told();
    }
  })) << "the window did not come up";
}

std::string ViewName(const ::testing::TestParamInfo<ViewCase>& i) {
  const ViewCase& c = i.param;
  std::string name = std::string(c.view.what) + (c.door == ViewDoor::Open ? "_Open" : "_Read");
  if (c.view.parts > 1) name += "_" + std::to_string(c.part + 1) + "of" + std::to_string(c.view.parts);
  return name;
}

INSTANTIATE_TEST_SUITE_P(Windows, FailedViewRead, ::testing::ValuesIn(AllCases()), ViewName);

}  // namespace
}  // namespace e2e
