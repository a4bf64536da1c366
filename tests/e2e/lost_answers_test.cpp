// A meter of each family on the whole simulated rig, on a line that loses a request or a reply now and then, or
// whose meter answers later than the line waits, at every door a read or a write of a meter comes through: the device
// table's "Читать", "Подключить" (and the read that follows it), "Записать" (and the read after the write), and the
// meter's service window ("Дополнительно"), its read on opening and its own "Читать". A request or a reply lost once
// is made good by the exchange's repeat: the command ends without a box and the row holds the meter's values. An
// answer that comes late is the answer of the request that was sent, and of no other: the command either reads the
// meter's values or ends in its box with the row as it was, and the meter holds afterwards what it held.
// One started rig and program serve every door and fault of a family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "controls/panel/editprm.h"
#include "controls/rowedit/qrnedit.h"
#include "drivers/common/modbus.h"
#include "tests/e2e/late_answers.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 207;
constexpr int kDevCom = 208;

// The family's service window, "" for a meter without one; and whether its row takes "Записать" in the device table
// (the W010 keeps no pair of its own; the mass meter's is written in its window). Every exchange of a connect, the
// identification's questions among them, is asked again after silence.
struct LostCase {
  ReadMeter meter;
  const char* form;
  bool written;
};
void PrintTo(const LostCase& c, std::ostream* os) { *os << c.meter.what; }

const LostCase kCases[] = {
    {MeterOf("GT10"), "ViewFGT10", true},
    {MeterOf("GT77"), "ViewFGT77", true},
    {MeterOf("PEL"), "ViewFPEL", true},
    {MeterOf("311"), "ViewFALPO311", true},
    {MeterOf("222"), "ViewFALPO222", true},
    {MeterOf("W010"), "", false},
    {MeterOf("W020"), "", true},
    {MeterOf("1xx"), "ViewFDK1xx", true},
    {MeterOf("5xx"), "ViewFDK5xx", true},
    {MeterOf("7xx"), "ViewFDK7xx", true},
    {MeterOf("LIM"), "ViewFLIM", true},
    {MeterOf("NOK"), "ViewFNOK", true},
    {MeterOf("FB"), "ViewFFB", true},
    {MeterOf("ZD"), "ViewFZD", true},
    {MeterOf("mass"), "ViewFMass", false},
};

enum class Door { Read, Connect, Write, WindowOpen, WindowRead };
const char* NameOf(Door d) {
  switch (d) {
    case Door::Read:
      return "\"Читать\"";
    case Door::Connect:
      return "\"Подключить\"";
    case Door::Write:
      return "\"Записать\"";
    case Door::WindowOpen:
      return "the window's read on opening";
    case Door::WindowRead:
      return "the window's \"Читать\"";
  }
  return "";
}

// What the line does to one exchange of a door.
enum class Fault { LostRequest, LostReply };

class LostAnswers : public ReadOnRig, public ::testing::WithParamInterface<LostCase> {
 protected:
  LostAnswers() : ReadOnRig(kCounterCom, kDevCom) {}
  // The windows' waits between their exchanges pass at once: the line is what is tried, not the waits.
  void SetUp() override {
    ReadOnRig::SetUp();
    drv::WaitSleeper([](uint32_t) {});
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    ReadOnRig::TearDown();
  }
  ReadMeter Meter() const override { return GetParam().meter; }
  bool OnTestClock() const override { return true; }
  int RowNo() const { return Meter().row; }

  std::vector<Door> Doors() const {
    std::vector<Door> out = {Door::Read};
    if (GetParam().written) out.push_back(Door::Write);
    // The window's read on opening comes before its "Читать", whose answers are counted after those of the opening.
    if (*GetParam().form) {
      out.push_back(Door::WindowOpen);
      out.push_back(Door::WindowRead);
    }
    out.push_back(Door::Connect);
    return out;
  }

  // The row connected and read healthy; then each door through the meter's own answers, in the order the cases take
  // them: how many answers it has, and the row as it leaves it (a window reads more of the meter than the table's
  // "Читать", a connect starts the row afresh).
  void Prepare() {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead());
    for (const Door d : Doors()) {
      SCOPED_TRACE(NameOf(d));
      // The first write may change what the row does not show (the 7xx's second pulse output takes the row's
      // constant, one more write): the writes after it leave that out, and those are the ones counted.
      if (d == Door::Write) {
        const std::vector<ui::BoxRecord> boxes = Through(d, [] {});
        ASSERT_TRUE(boxes.empty()) << boxes.front().prompt;
      }
      auto answers = std::make_shared<int>(0);
      meter_->SetAnswerRewrite(0, [answers](const stx::sim::Bytes& a) {
        ++*answers;
        return a;
      });
      const std::vector<ui::BoxRecord> boxes = Through(d, [] {});
      meter_->SetAnswerRewrite(0, nullptr);
      ASSERT_TRUE(boxes.empty()) << boxes.front().prompt;
      if (d == Door::WindowOpen || d == Door::WindowRead) {
        ASSERT_TRUE(windowShown_) << "the window did not come up";
      }
      // The window's "Читать" is pressed in a window that read on opening: its own answers are the rest.
      if (d == Door::WindowRead) *answers -= answersOf_[static_cast<int>(Door::WindowOpen)];
      ASSERT_GT(*answers, 0) << "the door asked nothing";
      answersOf_[static_cast<int>(d)] = *answers;
      healthyAfter_[static_cast<int>(d)] = Row(RowNo()).SaveStr();
    }
  }

  // Through the door, with fault set up just before the door's exchanges begin (for the window's "Читать", once the
  // window is up); the boxes it brought. The row's short line wait is set again after a connect, which takes the
  // model's.
  std::vector<ui::BoxRecord> Through(Door d, const std::function<void()>& fault) {
    const int row = RowNo();
    if (d == Door::Read || d == Door::Write) {
      fault();
      return Command(row, d == Door::Read ? DevCmdM::kRead : DevCmdM::kWrite);
    }
    if (d == Door::Connect) {
      fault();
      std::vector<ui::BoxRecord> boxes = Command(row, DevCmdM::kConnect);
      Row(row).TotalTM(kTotalMs);
      return boxes;
    }
    SelectDevice(row);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("?"), ui::vbNo).Repeatedly();
    ui->ExpectMsgBox(ui::Containing(""), ui::vbOK).Repeatedly();
    if (d == Door::WindowOpen) fault();
    bool shown = false;
    std::vector<ui::BoxRecord> boxes;
    ui->ExpectModal(GetParam().form, [&](ui::Form& f) {
        shown = true;
        if (d == Door::WindowRead) {
          for (const ui::BoxRecord& b : ui->Boxes())
            if (b.kind == ui::BoxRecord::kMsgBox) boxes.push_back(b);
          ui->ClearBoxes();
          fault();
          EXPECT_TRUE(PressRead(f)) << "the window offers no \"Читать\"";
        }
        input::Close(f);
      }).Repeatedly();
    Tool(DevCmdM::kService);
    EXPECT_TRUE(ui->VerifyScript());
    ui->ClearScript();
    windowShown_ = shown;
    EXPECT_FALSE(DevLine().IsOpen()) << "the line is held after the window closed";
    for (const ui::BoxRecord& b : ui->Boxes())
      if (b.kind == ui::BoxRecord::kMsgBox) boxes.push_back(b);
    ui->ClearBoxes();
    return boxes;
  }

  // The window's own "Читать" pressed (the range table's left out); whether the window offers it.
  static bool PressRead(ui::Form& f) {
    for (ui::Control* ctl : f.Controls()) {
      if (ctl->Name() == "RangePrm") continue;
      if (auto* t = dynamic_cast<QRNEdit*>(ctl)) {
        for (int16_t i = 0; i < static_cast<int16_t>(t->CmdCount()); ++i) {
          if (t->CmdCaption(i) == "Читать" && t->CmdEnabled(i)) {
            t->OnCmdPress(i);
            return true;
          }
        }
      } else if (auto* p = dynamic_cast<OvEditPr::EditPrm*>(ctl)) {
        for (int16_t i = 0; i < static_cast<int16_t>(p->CmdCount()); ++i) {
          if (p->lblCommand[i].Caption() == "Читать" && p->lblCommand[i].Enabled())
            return input::Click(p->lblCommand[i]);
        }
      }
    }
    return false;
  }

  // The exchanges of a door a fault is tried at: its first, one in the middle and its last.
  std::vector<int> Places(Door d) const {
    const int n = answersOf_[static_cast<int>(d)];
    std::vector<int> out;
    for (const int p : {0, (n - 1) / 2, n - 1})
      if (p >= 0 && p < n && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    return out;
  }

  // The row as the healthy door leaves it.
  const std::string& HealthyAfter(Door d) const { return healthyAfter_[static_cast<int>(d)]; }

  // After a case, the meter's own answers: the healthy door again gives the row the values it gave before, so
  // nothing was written that the meter did not hold.
  void MeterStillHoldsItsValues(Door d) {
    meter_->SetLostRequests(0, 0);
    meter_->SetDropAnswers(0, 0);
    meter_->SetAnswerDelay(0, 0);
    meter_->SetAnswerLatency(0);
    const std::vector<ui::BoxRecord> boxes = Through(d, [] {});
    ASSERT_TRUE(boxes.empty()) << boxes.front().prompt;
    ASSERT_EQ(Row(RowNo()).SaveStr(), HealthyAfter(d)) << "the meter no longer holds its values";
  }

  bool windowShown_ = false;  // whether the window of the last window door came up
  std::string healthyAfter_[5];
  int answersOf_[5] = {};
};

std::string Told(const std::vector<ui::BoxRecord>& boxes) {
  std::string told;
  for (const ui::BoxRecord& b : boxes) told += "\n" + b.title + ": " + b.prompt;
  return told;
}

// One request lost on its way to the meter, or one reply lost on its way back, at the first, a middle and the last
// exchange of every door: the exchange's repeat is answered and taken, the command ends without a box, and the row
// holds the meter's values.
TEST_P(LostAnswers, OneLostRequestOrReplyIsReadThroughTheRepeat) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  for (const Door d : Doors()) {
    for (const int place : Places(d)) {
      for (const Fault f : {Fault::LostRequest, Fault::LostReply}) {
        SCOPED_TRACE(std::string(NameOf(d)) + (f == Fault::LostRequest ? ", the request" : ", the reply") +
                     " of exchange " + std::to_string(place) + " lost");
        const std::vector<ui::BoxRecord> boxes = Through(d, [this, f, place] {
          if (f == Fault::LostRequest)
            meter_->SetLostRequests(place, 1);
          else
            meter_->SetDropAnswers(place, 1);
        });
        EXPECT_FALSE(meter_->FaultsToCome()) << "the door asked less than it was counted with";
        EXPECT_TRUE(boxes.empty()) << Told(boxes);
        if (d == Door::WindowOpen || d == Door::WindowRead) {
          EXPECT_TRUE(windowShown_) << "the window did not come up";
        }
        EXPECT_EQ(Row(RowNo()).SaveStr(), HealthyAfter(d));
        ASSERT_NO_FATAL_FAILURE(MeterStillHoldsItsValues(d));
      }
    }
  }
}

// The meter's answers late by 1.2, 2 and 3 times the line's wait, once (the one answer of an exchange) or for good
// from there on, at the first exchange of each door and a middle one of "Читать": whatever the command then does, no
// request takes another's answer. Either no box came and the row holds the meter's values, or the command ended in a
// box and the row is as it was; the meter holds what it held.
TEST_P(LostAnswers, ALateAnswerIsNeverTakenByAnotherRequest) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const int wait = ReplyWaitMs();
  for (const Door d : Doors()) {
    // The connect's line waits are the identification's and the model's, not the row's: its late answers are
    // those of the read doors.
    if (d == Door::Connect) continue;
    // The first exchange of each door, and a middle one of "Читать": the late answers' rule is the line's, the same
    // for every exchange, and each case waits out real time-outs.
    std::vector<int> places = Places(d);
    places.resize(std::min<size_t>(places.size(), d == Door::Read ? 2 : 1));
    for (const int place : places) {
      for (const double times : {1.2, 2.0, 3.0}) {
        for (const int count : {1, -1}) {
          SCOPED_TRACE(std::string(NameOf(d)) + ", answers from exchange " + std::to_string(place) + " late by " +
                       std::to_string(times) + " waits" + (count < 0 ? " for good" : ", one of them"));
          const int delay = static_cast<int>(std::lround(times * wait));
          const std::string before = Row(RowNo()).SaveStr();
          // A meter late with one answer takes half the line's wait with the others: the late one, waited out or not,
          // would reach the next request before that request's own answer.
          const std::vector<ui::BoxRecord> boxes = Through(d, [this, place, delay, count, wait] {
            meter_->SetAnswerDelay(place, delay, count);
            meter_->SetAnswerLatency(count > 0 ? wait / 2 : 0);
          });
          meter_->SetAnswerDelay(0, 0);
          meter_->SetAnswerLatency(0);
          if (boxes.empty()) {
            if (d == Door::WindowOpen || d == Door::WindowRead) {
              EXPECT_TRUE(windowShown_) << "no window and no box";
            }
            EXPECT_EQ(Row(RowNo()).SaveStr(), HealthyAfter(d)) << "values the meter never held, without a box";
          } else {
            EXPECT_EQ(Row(RowNo()).SaveStr(), before) << "the row not as it was after the box:" << Told(boxes);
          }
          ASSERT_NO_FATAL_FAILURE(MeterStillHoldsItsValues(d));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, LostAnswers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LostCase>& i) { return std::string(i.param.meter.what); });

}  // namespace
}  // namespace e2e
