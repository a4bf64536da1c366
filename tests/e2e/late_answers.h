#pragma once
// A meter of each family on the whole simulated rig behind a relay that holds every answer until the next request
// passes, so that each request takes the answer to the one before it: the meters, the relay, and a row connected and
// read through its meter's own answers, counted, so that the late answers can start at each exchange of a read. A
// unit of its own because every door a read of a meter comes through (the device table's commands, the service
// windows) is tried with the same relay on the same rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Every answer goes out in place of the next one: the first request met by the relay is met by silence, every later
// one by the answer to the request before it. With lostFrom, the line drops out once the relay has passed that many
// answers: silence from then on.
inline stx::sim::Peer::Rewrite OneRequestLate(int lostFrom = -1) {
  auto held = std::make_shared<stx::sim::Bytes>();
  auto passed = std::make_shared<int>(0);
  return [held, passed, lostFrom](const stx::sim::Bytes& answer) {
    if (lostFrom >= 0 && (*passed)++ >= lostFrom) return stx::sim::Bytes{};
    stx::sim::Bytes out = *held;
    *held = answer;
    return out;
  };
}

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

  // "Читать" with the meter's answers one request late from each of the read's answers on (the line lost after
  // lostFrom late ones, or never with -1). Whenever the read ends in its box, the row is as the healthy read left it.
  // How many reads ended so.
  int ReadsEndingInTheirBox(int lostFrom, int tool = DevCmdM::kRead) {
    const int row = Meter().row;
    const int group = Row(row).GrNum();
    int failedReads = 0;
    for (int pass = firstOfRead_; pass < answers_; ++pass) {
      SCOPED_TRACE("answers in time before the late ones: " + std::to_string(pass));
      auto late = std::make_shared<int>(0);
      meter_->SetAnswerRewrite(pass, [late, relay = OneRequestLate(lostFrom)](const stx::sim::Bytes& a) {
        ++*late;
        return relay(a);
      });
      const std::vector<ui::BoxRecord> boxes = Command(row, tool);
      meter_->SetAnswerRewrite(0, nullptr);
      // A command that asked fewer than it was counted with met no late answer and proves nothing.
      EXPECT_GT(*late, 0) << "no answer came late: the command asked less than its count";
      std::string told;
      // A write ends in the box of whichever of its exchanges failed: the write status, the write, or its read.
      bool failed = tool != DevCmdM::kRead && !boxes.empty();
      for (const ui::BoxRecord& b : boxes) {
        told += "\n" + b.prompt;
        failed = failed || b.prompt.rfind(kReadBox, 0) == 0;
      }
      // A request met by silence and answered on its repeat cannot vouch for that answer, nor the line for the
      // next one: every such read ends in its box, whatever shape the requests after it have.
      EXPECT_TRUE(failed) << "the read took late answers without a box:" << told;
      if (failed) {
        ++failedReads;
        EXPECT_EQ(Row(row).SaveStr(), healthy_) << "after the boxes:" << told;
        EXPECT_EQ(Row(row).GrNum(), group);
      } else {
        EXPECT_EQ(Row(row).SaveStr(), healthy_) << "values the meter never held";
        // A healthy read gives the row back its meter's values for the next pass.
        EXPECT_TRUE(Read(row).empty());
      }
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
