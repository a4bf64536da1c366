#pragma once
// A meter of each family on the whole simulated rig whose answers come later than the line waits for them: the
// meters, and a row connected and read through its meter's own answers, counted, so that the late answers can start
// at each exchange of a read. A unit of its own because every door a read of a meter comes through (the device
// table's commands, the service windows) is tried with the same late answers on the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/device/devconm.h"
#include "sim/peer.h"
#include "tests/e2e/rig_program.h"

namespace e2e {

struct ReadMeter {
  const char* what;
  int row;             // device row = counter channel
  int addr;            // the row's network address, 0 to keep the settings'
  const char* serial;  // typed by the operator for a meter that keeps none, else ""
};
inline const ReadMeter kReadMeters[] = {
    {"GT10", 1, 0, ""},  {"5xx", 2, 0, ""},   {"GT77", 3, 0, ""},      {"PEL", 4, 0, ""},   {"1xx", 9, 0, ""},
    {"311", 13, 13, ""}, {"222", 15, 15, ""}, {"W010", 16, 0, "1016"}, {"W020", 17, 0, ""}, {"NOK", 18, 0, ""},
    {"FB", 19, 0, ""},   {"ZD", 20, 0, ""},   {"LIM", 21, 0, ""},      {"7xx", 22, 0, ""},  {"mass", 23, 0, ""},
};

// A case's meter by its family, so that the test's name stays the same from build to build.
inline void PrintTo(const ReadMeter& m, std::ostream* os) { *os << m.what; }

inline constexpr const char* kReadBox = "Ошибка связи при чтении прибора";
inline constexpr int32_t kTotalMs = 100;

// How late a slow meter's answers come, in the line's waits for a reply: just past one, while the second try waits
// and while the third does; the line waits out the others' answers before its exchange returns.
inline constexpr double kLateBy[] = {1.2, 2.0, 3.0};

class ReadOnRig : public RigProgram {
 protected:
  ReadOnRig(int counterCom, int devCom) : RigProgram(counterCom, devCom) {}
  virtual ReadMeter Meter() const = 0;

  // "Читать" on the row; the boxes it brought.
  std::vector<ui::BoxRecord> Read(int row) { return Command(row, DevCmdM::kRead); }

  // The device table's command on the row; the boxes it brought.
  std::vector<ui::BoxRecord> Command(int row, int tool) {
    SelectDevice(row);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing(""), ui::vbOK).Repeatedly();
    Tool(tool);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
    std::vector<ui::BoxRecord> boxes = ui->Boxes();
    ui->ClearBoxes();
    return boxes;
  }

  // The row connected and read through the meter's own answers, counted: the row as the meter's values make it.
  void ConnectAndRead() {
    const ReadMeter m = Meter();
    if (m.addr) Row(m.row).NetAddr(m.addr);
    // The W010 keeps no electronic number: the operator types the one on its plate.
    if (*m.serial) Row(m.row).DevNum()->SetText(m.serial);
    DevTablePtr()->UpdateRow(m.row);
    SelectDevice(m.row);
    ui->ClearBoxes();
    Tool(DevCmdM::kConnect);
    ASSERT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
    ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
    meter_ = rig->PeerOn(m.row);
    ASSERT_NE(meter_, nullptr);
    // Each pass meets silence: a short wait for an answer, which the rig does not let run while the meter has yet
    // to answer, keeps the passes' time to the read's own.
    Row(m.row).TotalTM(kTotalMs);
    auto answers = std::make_shared<int>(0);
    meter_->SetAnswerRewrite(0, [answers](const stx::sim::Bytes& a) {
      ++*answers;
      return a;
    });
    ASSERT_TRUE(Read(m.row).empty());
    meter_->SetAnswerRewrite(0, nullptr);
    answers_ = *answers;
    healthy_ = Row(m.row).SaveStr();
    // The answers of the check of the meter's identity that comes before the read: late there, they end the command
    // before the read.
    *answers = 0;
    meter_->SetAnswerRewrite(0, [answers](const stx::sim::Bytes& a) {
      ++*answers;
      return a;
    });
    int16_t checked = -1;
    OvSensor& row = Row(m.row);
    EXPECT_EQ(DevConM::WithDevice(row, [&row, &checked] { checked = row.CheckConnect(false); }),
              DevConM::BracketResult::Done);
    meter_->SetAnswerRewrite(0, nullptr);
    ASSERT_EQ(checked, 0);
    firstOfRead_ = *answers;
    ASSERT_GT(answers_, firstOfRead_) << "the read asked nothing";
  }

  // The answers of a healthy "Записать" of the row as the meter's values make it: the identity check, the write and
  // the read after it. The meter holds what it held. The first write may change what the row does not show (the
  // 7xx's second pulse output takes the row's constant, one more write), and the writes after it leave that out: the
  // answers counted are those of a write as its repeats make it.
  void CountWrite() {
    const ReadMeter m = Meter();
    {
      const std::vector<ui::BoxRecord> boxes = Command(m.row, DevCmdM::kWrite);
      ASSERT_TRUE(boxes.empty()) << boxes.front().prompt;
    }
    auto answers = std::make_shared<int>(0);
    meter_->SetAnswerRewrite(0, [answers](const stx::sim::Bytes& a) {
      ++*answers;
      return a;
    });
    const std::vector<ui::BoxRecord> boxes = Command(m.row, DevCmdM::kWrite);
    meter_->SetAnswerRewrite(0, nullptr);
    ASSERT_TRUE(boxes.empty()) << boxes.front().prompt;
    ASSERT_EQ(Row(m.row).SaveStr(), healthy_) << "the write read back what the meter did not hold";
    ASSERT_GT(*answers, answers_) << "the write asked nothing";
    answers_ = *answers;
  }

  // The line's wait for a reply of the row: its total time-out and a reply of two dozen bytes at its baud rate.
  int ReplyWaitMs() {
    const int baud = std::max<int>(Row(Meter().row).BdRate(), 1200);
    return kTotalMs + 24 * (10'000 / baud + 1);
  }

  // The command on the row with the meter's answers late from each of the read's answers on, by each of kLateBy in
  // turn (then silence from lostAfter late answers on, or never with -1). A late answer is the answer of the request
  // that was sent, and of no other: whenever the command ends in its box the row is as it stood before, and when it
  // ends without one, the row holds the meter's values. How many commands ended in their box.
  int ReadsEndingInTheirBox(int lostAfter, int tool = DevCmdM::kRead) {
    const int row = Meter().row;
    const int group = Row(row).GrNum();
    int failedReads = 0;
    for (int pass = firstOfRead_; pass < answers_; ++pass) {
      const double times = kLateBy[static_cast<size_t>(pass) % std::size(kLateBy)];
      SCOPED_TRACE("answers in time before the late ones: " + std::to_string(pass) + ", late by " +
                   std::to_string(times) + " waits");
      auto late = std::make_shared<int>(0);
      meter_->SetAnswerRewrite(pass, [late](const stx::sim::Bytes& a) {
        ++*late;
        return a;
      });
      meter_->SetAnswerDelay(pass, static_cast<int>(times * ReplyWaitMs()));
      if (lostAfter >= 0) meter_->SetDropAnswers(pass + lostAfter, 1 << 20);
      const std::vector<ui::BoxRecord> boxes = Command(row, tool);
      meter_->SetAnswerRewrite(0, nullptr);
      meter_->SetAnswerDelay(0, 0);
      meter_->SetDropAnswers(0, 0);
      // A command that asked fewer than it was counted with met no late answer and proves nothing.
      EXPECT_GT(*late, 0) << "no answer came late: the command asked less than its count";
      std::string told;
      // A write ends in the box of whichever of its exchanges failed: the write status, the write, or its read.
      bool failed = tool != DevCmdM::kRead && !boxes.empty();
      for (const ui::BoxRecord& b : boxes) {
        told += "\n" + b.prompt;
        failed = failed || b.prompt.rfind(kReadBox, 0) == 0;
      }
      EXPECT_TRUE(failed || boxes.empty()) << "a box other than the read's:" << told;
      if (failed) ++failedReads;
      EXPECT_EQ(Row(row).SaveStr(), healthy_) << (failed ? "after the boxes:" : "values the meter never held") << told;
      EXPECT_EQ(Row(row).GrNum(), group);
      // The meter's own answers give the row its values for the next pass: nothing was written it did not hold.
      EXPECT_TRUE(Read(row).empty());
      if (Row(row).SaveStr() != healthy_) {
        ADD_FAILURE() << "the row is not the meter's:" << told;
        break;
      }
    }
    return failedReads;
  }

  // The meter answers the first `pass` requests of each try in time and then falls silent: a read broken off
  // part-way, which has set in the row what it took before the silence.
  void SilentFrom(int pass) {
    meter_->SetAnswerRewrite(pass, [](const stx::sim::Bytes&) { return stx::sim::Bytes{}; });
  }

  stx::sim::Peer* meter_ = nullptr;
  int answers_ = 0;      // of a healthy "Читать"
  int firstOfRead_ = 0;  // the first of them that answers the read itself
  std::string healthy_;
};

// The rig's meter of the family. A family the rig does not have is a mistake in the table that names it: it stops
// the test program, never runs another family's case under its name.
inline ReadMeter MeterOf(const char* what) {
  for (const ReadMeter& m : kReadMeters)
    if (std::string(m.what) == what) return m;
  std::fprintf(stderr, "no meter of the family \"%s\" on the rig\n", what);
  std::abort();
}

}  // namespace e2e
