// "Читать" in the device table, on the whole simulated rig, with a meter of each family whose answers come later than
// the line waits for them from some exchange on: the exchange's repeats may take the answer of their own request,
// and no later request takes it. Whenever the read ends in its box, the row is as it stood before the read: none of
// what the read took stays (the 5xx's serial number's bytes as its diameter, another register's value as its pulse
// weight), so that neither the next run nor a write takes it; a read without a box gives the meter's values.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "link/device/devconm.h"
#include "tests/e2e/late_answers.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 217;
constexpr int kDevCom = 218;

// The device table's command a read of the row comes through: "Читать", or "Записать" with the read after it.
enum class LateDoor { Read, Write };
void PrintTo(LateDoor d, std::ostream* os) { *os << (d == LateDoor::Read ? "Read" : "Write"); }

class FailedRead : public ReadOnRig, public ::testing::WithParamInterface<std::tuple<ReadMeter, LateDoor>> {
 protected:
  FailedRead() : ReadOnRig(kCounterCom, kDevCom) {}
  ReadMeter Meter() const override { return std::get<0>(GetParam()); }
  bool OnTestClock() const override { return true; }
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

// Late for good, by 1.2 to 3 of the line's waits, from each of the read's requests on: also where the requests after
// the late one have replies of its own shape (the 311's run of two-register values), and for BitBus meters, whose
// answers tell nothing of their request, no request takes another's answer.
TEST_P(FailedRead, AReadOfLateAnswersGivesTheMetersValuesOrLeavesTheRowAsItWas) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndCount());
  ReadsEndingInTheirBox(-1, DoorTool());
}

// Late for a few answers, and then the line drops out: the read ends in its box, for every family, with the row as it
// was.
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
void PrintTo(const PutBackCase& c, std::ostream* os) {
  *os << c.meter.what << (c.door == Door::Read ? " Read" : " UndefinedRanges");
}

class ReadPutBack : public ReadOnRig, public ::testing::WithParamInterface<PutBackCase> {
 protected:
  ReadPutBack() : ReadOnRig(kCounterCom, kDevCom) {}
  ReadMeter Meter() const override { return GetParam().meter; }
  bool OnTestClock() const override { return true; }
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

// Every reply held until the program's next request, a meter later than any wait: each request would take the answer
// of the one before, of its shape or not. The read ends in its box with the row as it was, for every family, whether
// a reply of another shape, the identity check or the read's last request asked again tells it; and the meter, in
// step again, is read.
class HeldRead : public ReadOnRig, public ::testing::WithParamInterface<ReadMeter> {
 protected:
  HeldRead() : ReadOnRig(kCounterCom, kDevCom) {}
  // A peer later than any wait is one whose answer lands where the program reads next: on real time a loaded machine
  // may hold the peer past the wake-up's purge, and the case would then try another lateness than its own.
  bool OnTestClock() const override { return true; }
  ReadMeter Meter() const override { return GetParam(); }
};

TEST_P(HeldRead, RepliesHeldOneRequestLateEndTheReadInItsBox) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndRead());
  const int row = Meter().row;
  meter_->SetLateAnswers(true);
  const std::vector<ui::BoxRecord> boxes = Read(row);
  meter_->SetLateAnswers(false);
  EXPECT_FALSE(boxes.empty()) << "a read out of step ended without its box";
  EXPECT_EQ(Row(row).SaveStr(), healthy_);
  EXPECT_TRUE(Read(row).empty());
  EXPECT_EQ(Row(row).SaveStr(), healthy_);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, HeldRead, ::testing::ValuesIn(kReadMeters),
                         [](const ::testing::TestParamInfo<ReadMeter>& i) { return std::string(i.param.what); });

// A table that names a family the rig does not have stops the program at once, before any case runs another
// family's meter under that name.
TEST(MeterOfDeathTest, AFamilyTheRigDoesNotHaveStopsTheProgram) {
  EXPECT_DEATH(MeterOf("GT11"), "no meter of the family \"GT11\" on the rig");
  EXPECT_EQ(MeterOf("GT77").row, 3);
}

}  // namespace
}  // namespace e2e
