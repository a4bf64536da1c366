// "Читать" in the device table, on the whole simulated rig, with a meter of each family whose answers come one
// request late from some exchange on: each request takes the answer to the one before it, as behind a relay that
// holds every answer until the next request passes. A ModBus reply of the same length, or a BitBus answer, passes
// every check a reply can be put to; the read takes what came until a reply of another shape is refused, or a
// request is met by silence (here also a line that drops out after a few late answers, which ends a read of every
// family). Whenever the read then ends in its box, the row is as it stood before the read: none of
// what the read took stays (the 5xx's serial number's bytes as its diameter, another register's value as its pulse
// weight), so that neither the next run nor a write takes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "link/device/devconm.h"
#include "sim/peer.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 217;
constexpr int kDevCom = 218;

struct ReadMeter {
  const char* what;
  int row;             // device row = counter channel
  int addr;            // the row's network address, 0 to keep the settings'
  const char* serial;  // typed by the operator for a meter that keeps none, else ""
};
const ReadMeter kReadMeters[] = {
    {"GT10", 1, 0, ""},  {"5xx", 2, 0, ""},   {"GT77", 3, 0, ""},      {"PEL", 4, 0, ""},   {"1xx", 9, 0, ""},
    {"311", 13, 13, ""}, {"222", 15, 15, ""}, {"W010", 16, 0, "1016"}, {"W020", 17, 0, ""}, {"NOK", 18, 0, ""},
    {"FB", 19, 0, ""},   {"ZD", 20, 0, ""},   {"LIM", 21, 0, ""},      {"7xx", 22, 0, ""},  {"mass", 23, 0, ""},
};

constexpr const char* kReadBox = "Ошибка связи при чтении прибора";
constexpr int32_t kTotalMs = 100;

// Every answer goes out in place of the next one: the first request met by the relay is met by silence, every later
// one by the answer to the request before it. With lostFrom, the line drops out once the relay has passed that many
// answers: silence from then on.
stx::sim::Peer::Rewrite OneRequestLate(int lostFrom = -1) {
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
  ReadOnRig() : RigProgram(kCounterCom, kDevCom) {}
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

// The device table's command a read of the row comes through: "Читать", or "Записать" with the read after it.
enum class LateDoor { Read, Write };

class FailedRead : public ReadOnRig, public ::testing::WithParamInterface<std::tuple<ReadMeter, LateDoor>> {
 protected:
  ReadMeter Meter() const override { return std::get<0>(GetParam()); }
  LateDoor TheDoor() const { return std::get<1>(GetParam()); }
  // Connected and read; for "Записать", its answers counted: the late ones start at each exchange from the identity
  // check's on.
  void ConnectAndCount() {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead());
    if (TheDoor() == LateDoor::Write) {
      ASSERT_NO_FATAL_FAILURE(CountWrite());
    }
  }
  int DoorTool() const { return TheDoor() == LateDoor::Read ? DevCmdM::kRead : DevCmdM::kWrite; }
};

// Late for good, as behind a relay that holds each answer, from each of the read's requests on: the read ends in its
// box every time, also where the requests after the late one have replies of its own shape (the 311's run of
// two-register values) or of fewer registers (GT10's two registers before its eight), and for BitBus meters, whose
// answers tell nothing of their request.
TEST_P(FailedRead, AReadOfLateAnswersThatEndsInItsBoxLeavesTheRowAsItWas) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndCount());
  EXPECT_EQ(ReadsEndingInTheirBox(-1, DoorTool()), answers_ - firstOfRead_) << "a read took late answers without a box";
}

// Late for a few answers, and then the line drops out: the read that took late answers ends in its box, for every
// family.
TEST_P(FailedRead, AReadOfLateAnswersCutShortLeavesTheRowAsItWas) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndCount());
  EXPECT_GT(ReadsEndingInTheirBox(3, DoorTool()), 0) << "no read ended in its box";
}

// The row's values a read broken off part-way had already set, at each door a read of a row comes through: the
// table's "Читать" and the re-read of the rows whose use of ranges is not known, which a run manager's opening
// makes without a box. The row holds a K and a diameter its meter does not (as after the operator typed them), so
// that whatever the read took before the meter fell silent would show.
enum class Door { Read, UndefinedRanges };

struct PutBackCase {
  ReadMeter meter;
  Door door;
};

class ReadPutBack : public ReadOnRig, public ::testing::WithParamInterface<PutBackCase> {
 protected:
  ReadMeter Meter() const override { return GetParam().meter; }
  // "Читать", or the re-read of rows of undefined range use with this row the one to read.
  void ThroughTheDoor(Door door, int row) {
    if (door == Door::Read) {
      const std::vector<ui::BoxRecord> boxes = Read(row);
      ASSERT_FALSE(boxes.empty()) << "a read cut short ended without its box";
      EXPECT_EQ(boxes.front().prompt.rfind(kReadBox, 0), 0u) << boxes.front().prompt;
      return;
    }
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("Не все приборы удалось прочитать."), ui::vbOK);
    DevConM::ReadUndefRange();
    EXPECT_TRUE(ui->VerifyScript()) << "a read cut short ended without its box";
    ui->ClearBoxes();
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
  }
};

ReadMeter MeterOf(const char* what) {
  for (const ReadMeter& m : kReadMeters)
    if (std::string(m.what) == what) return m;
  return kReadMeters[0];
}

TEST_P(ReadPutBack, AReadCutShortAnywhereLeavesTheRowAsItWas) {
  const PutBackCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ConnectAndRead());
  const int row = c.meter.row;
  int first = firstOfRead_;
  int last = answers_;
  if (c.door == Door::UndefinedRanges) {
    // The re-read of rows of undefined range use reads the row at once, without the check of the meter's identity
    // and without its diameter: its own answers, counted.
    // A row of a project that keeps to one range, whose meter's use of ranges is not known yet.
    if (Row(row).UseRangePrj() < 0) Row(row).UseRangePrj(0);
    Row(row).UseRangeDev(-1);
    auto answers = std::make_shared<int>(0);
    meter_->SetAnswerRewrite(0, [answers](const stx::sim::Bytes& a) {
      ++*answers;
      return a;
    });
    ui->ClearBoxes();
    DevConM::ReadUndefRange();
    meter_->SetAnswerRewrite(0, nullptr);
    ASSERT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
    ASSERT_GT(*answers, 1) << "the row was not read";
    first = 0;
    last = *answers;
  }
  for (int pass = first + 1; pass < last; ++pass) {
    SCOPED_TRACE("answers in time before the silence: " + std::to_string(pass));
    Row(row).KVal(Row(row).KVal() * 2 + 1);
    Row(row).DiameterVal(Row(row).DiameterVal() + 7);
    if (c.door == Door::UndefinedRanges) Row(row).UseRangeDev(-1);
    const std::string before = Row(row).SaveStr();
    SilentFrom(pass);
    ASSERT_NO_FATAL_FAILURE(ThroughTheDoor(c.door, row));
    meter_->SetAnswerRewrite(0, nullptr);
    if (c.door == Door::UndefinedRanges) {
      EXPECT_LT(Row(row).UseRangeDev(), 0) << "still to be read";
    }
    EXPECT_EQ(Row(row).SaveStr(), before) << "the failed read left what it took";
    // The meter's own values for the next pass, with the values of the row the read does not take as they were
    // typed.
    ASSERT_TRUE(Read(row).empty());
  }
}

const PutBackCase kPutBackCases[] = {
    {MeterOf("GT10"), Door::Read}, {MeterOf("5xx"), Door::Read},  {MeterOf("311"), Door::Read},
    {MeterOf("7xx"), Door::Read},  {MeterOf("NOK"), Door::Read},  {MeterOf("mass"), Door::Read},
    {MeterOf("GT10"), Door::UndefinedRanges}, {MeterOf("5xx"), Door::UndefinedRanges},
    {MeterOf("311"), Door::UndefinedRanges},  {MeterOf("7xx"), Door::UndefinedRanges},
    {MeterOf("NOK"), Door::UndefinedRanges},  {MeterOf("mass"), Door::UndefinedRanges},
};

INSTANTIATE_TEST_SUITE_P(Doors, ReadPutBack, ::testing::ValuesIn(kPutBackCases),
                         [](const ::testing::TestParamInfo<PutBackCase>& i) {
                           return std::string(i.param.meter.what) +
                                  (i.param.door == Door::Read ? "_Read" : "_UndefinedRanges");
                         });

// The W010 takes no write: its "Записать" ends in the protected box before any exchange of a write; the mass meter's
// row is written in its service window.
const ReadMeter kWrittenMeters[] = {
    MeterOf("GT10"), MeterOf("5xx"), MeterOf("GT77"), MeterOf("PEL"), MeterOf("1xx"), MeterOf("311"), MeterOf("222"),
    MeterOf("W020"), MeterOf("NOK"), MeterOf("FB"),   MeterOf("ZD"),  MeterOf("LIM"), MeterOf("7xx"),
};

std::string LateName(const ::testing::TestParamInfo<std::tuple<ReadMeter, LateDoor>>& i) {
  return std::string(std::get<0>(i.param).what) + (std::get<1>(i.param) == LateDoor::Read ? "" : "_Write");
}

INSTANTIATE_TEST_SUITE_P(Families, FailedRead,
                         ::testing::Combine(::testing::ValuesIn(kReadMeters), ::testing::Values(LateDoor::Read)),
                         LateName);
INSTANTIATE_TEST_SUITE_P(Written, FailedRead,
                         ::testing::Combine(::testing::ValuesIn(kWrittenMeters), ::testing::Values(LateDoor::Write)),
                         LateName);

}  // namespace
}  // namespace e2e
