// "Подключить" that fails, on the whole simulated rig through the program's own windows: a meter of each family,
// connected for the first time or connected again after a healthy connect, with its line cutting, silencing,
// echoing or delaying its answers, at its identification or at any later exchange of the connect. Whichever
// exchange failed, the operator is told in a box with a text, the row leaves the runs (no group, no pulse weight)
// and the run that follows records the healthy meter alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/device/devicedriver.h"
#include "sim/peer.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 214;
constexpr int kDevCom = 215;
constexpr int kRefRow = 8;
constexpr int kGt10Row = 1;
constexpr int kPelRow = 4;

using stx::sim::Bytes;
using stx::sim::Peer;

struct Family {
  const char* what;
  int row;                  // device row = counter channel
  int addr;                 // the row's network address, 0 to keep the settings'
  const char* serial = "";  // typed by the operator for a meter that keeps none
};
const Family kFamilies[] = {{"GT10", 1}, {"5xx", 2},  {"311", 13}, {"NOK", 18},
                            {"FB", 19},  {"ZD", 20},  {"LIM", 21}, {"mass", 23}};

enum class Kind { First, Again };

struct Param {
  Family family;
  Kind kind;
};
// The case by its family and kind, so that the test's name stays the same from build to build.
void PrintTo(const Param& p, std::ostream* os) {
  *os << p.family.what << (p.kind == Kind::First ? " first connect" : " connected row");
}

// An answer cut to n bytes, and always short of the whole.
Peer::Rewrite CutTo(size_t n) {
  return [n](const Bytes& a) { return a.empty() ? a : Bytes(a.begin(), a.begin() + std::min(n, a.size() - 1)); };
}

// An answer whose first byte came garbled: a BitBus answer's status a failure, a ModBus reply's address wrong and
// its CRC no longer holding.
Bytes Garbled(const Bytes& a) {
  Bytes b = a;
  if (!b.empty()) b[0] ^= 0x01;
  return b;
}

// What the line does to the meter's answers from the connect's first request on.
struct LineFault {
  const char* what;
  std::function<void(Peer&)> on;
};
const LineFault kIdentificationFaults[] = {
    {"cut to 1 byte", [](Peer& p) { p.SetAnswerRewrite(0, CutTo(1)); }},
    {"cut to 3 bytes", [](Peer& p) { p.SetAnswerRewrite(0, CutTo(3)); }},
    {"cut to 11 bytes", [](Peer& p) { p.SetAnswerRewrite(0, CutTo(11)); }},
    {"700 characters",
     [](Peer& p) {
       p.SetAnswerRewrite(0, [](const Bytes&) {
         Bytes b(700, 'A');
         b.front() = 0;
         b.back() = 0;
         return b;
       });
     }},
    {"silent", [](Peer& p) { p.SetAnswerRewrite(0, [](const Bytes&) { return Bytes{}; }); }},
    {"echoed", [](Peer& p) { p.SetEcho(true); }},
    {"late", [](Peer& p) { p.SetLateAnswers(true); }},
};

void LineHealthy(Peer& p) {
  p.SetAnswerRewrite(0, nullptr);
  p.SetAnswerDelay(0, 0);
  p.SetEcho(false);
  p.SetLateAnswers(false);
}

class FailedConnect : public RigProgram, public ::testing::WithParamInterface<Param> {
 protected:
  FailedConnect() : RigProgram(kCounterCom, kDevCom) {}
  bool OnTestClock() const override { return true; }

  int RowNo() const { return GetParam().family.row; }
  // The row as the operator left it: on, at the meter's 100 pulses a litre.
  void RowOn() {
    const Family& f = GetParam().family;
    if (f.addr) Row(RowNo()).NetAddr(f.addr);
    // The W010 keeps no electronic number: the operator types the one on its plate.
    if (*f.serial) Row(RowNo()).DevNum()->SetText(f.serial);
    Row(RowNo()).GrNum(1);
    Row(RowNo()).ImpulseWOutVal(100);
    DevTablePtr()->UpdateRow(RowNo());
  }
  // A connect through the meter's own answers: no box, the row on at what it read.
  void HealthyConnect() {
    SelectDevice(RowNo());
    ui->ClearBoxes();
    Tool(DevCmdM::kConnect);
    ASSERT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
    ASSERT_NE(Row(RowNo()).Connected(), 0);
    ASSERT_EQ(Row(RowNo()).GrNum(), 1);
    ASSERT_FLOAT_EQ(Row(RowNo()).ImpulseWOutVal(), 100);
  }
  // The row before the faulty connect, by the test's kind: on and unconnected, or connected healthy.
  void Before() {
    RowOn();
    if (GetParam().kind == Kind::Again) HealthyConnect();
  }
  // "Подключить" with the line faulty as `fault` makes it; true when a box came (and was checked), false when the
  // connect read the row without one.
  bool FaultyConnect(const std::function<void(Peer&)>& fault) {
    Peer* meter = rig->PeerOn(RowNo());
    EXPECT_NE(meter, nullptr);
    if (!meter) return false;
    SelectDevice(RowNo());
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing(""), ui::vbOK).Repeatedly();
    fault(*meter);
    Tool(DevCmdM::kConnect);
    LineHealthy(*meter);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
    if (ui->Boxes().empty()) return false;
    for (const ui::BoxRecord& b : ui->Boxes())
      EXPECT_NE(stx::Trim(stx::Replace(b.prompt, "\r\n", "")), "") << "a box without a text, titled " << b.title;
    EXPECT_EQ(Row(RowNo()).GrNum(), 0) << "out of the runs";
    EXPECT_EQ(Row(RowNo()).ImpulseWOutTxt(), "") << "no pulse weight it never read";
    // A read that fails part-way puts back what it took: the row keeps the cleared K and P of the connect's start,
    // never values a broken read cannot vouch for.
    EXPECT_EQ(Row(RowNo()).KTxt(), "") << "a K the connect did not read whole";
    EXPECT_EQ(Row(RowNo()).PTxt(), "") << "a P the connect did not read whole";
    return true;
  }
  // spoil makes the relay of one connect afresh (a relay may keep what it holds back).
  void AtEachLaterExchange(const std::function<Peer::Rewrite()>& spoil);
  // A timed run of the reference and a healthy meter: the failed row takes no part and the journal holds the
  // healthy meter's record alone.
  void RunRecordsTheHealthyMeterAlone() {
    const int healthy = RowNo() == kGt10Row ? kPelRow : kGt10Row;
    DriveC* drive = nullptr;
    ASSERT_NO_FATAL_FAILURE(PrepareTimedRun(kRefRow, {healthy}, drive));
    EXPECT_EQ(Mng().RunRowCount(), 2) << "the reference and the healthy meter";
    Command(SplMngF::kRun);
    ASSERT_TRUE(Counting());
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    EXPECT_EQ(Row(RowNo()).Volume(), 0);
    ASSERT_EQ(Journal().size(), 1u) << "the healthy meter's record alone";
  }
};

// An answer cut part-way: its first half (never the whole), then silence, as when the line drops out in the middle of
// the meter's answer.
Bytes CutHalf(const Bytes& a) { return Bytes(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(a.size() / 2)); }

// Each later exchange of the connect spoilt as `spoil` makes its answer (and every one after it), until nothing is
// left to spoil: every connect that ends in a box leaves the row off.
void FailedConnect::AtEachLaterExchange(const std::function<Peer::Rewrite()>& spoil) {
  bool read = false;
  for (int pass = 1; pass < 80 && !read; ++pass) {
    SCOPED_TRACE("answers before the fault: " + std::to_string(pass));
    ASSERT_NO_FATAL_FAILURE(Before());
    auto spoilt = std::make_shared<int>(0);
    read = !FaultyConnect([&](Peer& p) {
      p.SetAnswerRewrite(pass, [spoilt, relay = spoil()](const Bytes& a) {
        ++*spoilt;
        return relay(a);
      });
    });
    if (read) {
      EXPECT_EQ(*spoilt, 0) << "the connect took a spoilt answer without a box";
      EXPECT_EQ(Row(RowNo()).GrNum(), 1) << "nothing spoilt: the row reads";
      EXPECT_FLOAT_EQ(Row(RowNo()).ImpulseWOutVal(), 100);
    }
  }
  EXPECT_TRUE(read) << "the whole connect went through in the end";
}

// Each later exchange's answer cut part-way, then silence; and the run that follows does not take the row.
TEST_P(FailedConnect, AnAnswerCutAtAnyLaterExchangeLeavesTheRowOff) {
  // One attempt an exchange (the drivers' own setting): what is judged is the connect's end once an exchange failed,
  // and an answer cut at every attempt costs each case the line's time-out (a BitBus answer's the total one) as many
  // times as the driver repeats it.
  std::vector<std::pair<std::shared_ptr<DeviceDriver>, int16_t>> repeats;
  for (int code = 1; code <= 19; ++code) {
    std::shared_ptr<DeviceDriver> d = DevBinding::Driver(code);
    if (d && std::none_of(repeats.begin(), repeats.end(), [&d](const auto& r) { return r.first == d; })) {
      repeats.emplace_back(d, d->RepeatCount());
      d->RepeatCount(1);
    }
  }
  struct Restore {
    std::vector<std::pair<std::shared_ptr<DeviceDriver>, int16_t>>& r;
    ~Restore() {
      for (auto& [d, n] : r) d->RepeatCount(n);
    }
  } restore{repeats};
  ASSERT_NO_FATAL_FAILURE(AtEachLaterExchange([] { return Peer::Rewrite(CutHalf); }));
  // Cut once more from the first exchange after the identification, for the run.
  ASSERT_NO_FATAL_FAILURE(Before());
  ASSERT_TRUE(FaultyConnect([](Peer& p) { p.SetAnswerRewrite(1, CutHalf); }));
  RunRecordsTheHealthyMeterAlone();
}

// Each later exchange's answer garbled in its first byte.
TEST_P(FailedConnect, AGarbledAnswerAtAnyLaterExchangeLeavesTheRowOff) {
  AtEachLaterExchange([] { return Peer::Rewrite(Garbled); });
}

// Every answer late by 1.2 to 3 of the line's waits from each later exchange on, as from a meter slower than the
// line waits: a late answer is its own request's, taken (if at all) by that request's repeat, and the line waits out
// the others before the next request, which on many meters has the same shape and would take its neighbour's value.
// Whichever exchange it starts at, the connect either reads the meter (no box, the row on at what it read) or ends
// in a box with the row off.
using LateConnect = FailedConnect;

TEST_P(LateConnect, LateAnswersFromAnyLaterExchangeReadTheMeterOrLeaveTheRowOff) {
  const double kLateBy[] = {1.2, 2.0, 3.0};
  // The identification's wait for a reply (a BitBus meter's is shorter) and two dozen bytes at the row's baud rate.
  const std::string what = GetParam().family.what;
  const bool bitbus = what == "NOK" || what == "FB" || what == "ZD";
  const int wait = (bitbus ? 100 : 300) + 24 * (10'000 / std::max<int>(Row(RowNo()).BdRate(), 1200) + 1);
  int late = 1;
  for (int pass = 1; pass < 80 && late > 0; ++pass) {
    const double times = kLateBy[static_cast<size_t>(pass) % std::size(kLateBy)];
    SCOPED_TRACE("answers before the late ones: " + std::to_string(pass) + ", late by " + std::to_string(times) +
                 " waits");
    ASSERT_NO_FATAL_FAILURE(Before());
    auto counted = std::make_shared<int>(0);
    const bool boxed = FaultyConnect([&](Peer& p) {
      p.SetAnswerRewrite(pass, [counted](const Bytes& a) {
        ++*counted;
        return a;
      });
      p.SetAnswerDelay(pass, static_cast<int>(times * wait));
    });
    late = *counted;
    if (!boxed) {
      EXPECT_EQ(Row(RowNo()).GrNum(), 1) << "read without a box: the row reads";
      EXPECT_FLOAT_EQ(Row(RowNo()).ImpulseWOutVal(), 100);
    }
  }
  EXPECT_EQ(late, 0) << "the connect still asked more";
}

// The identification cut, silent, echoed or late: a box with a text, the row off with nothing of the meter in it, and
// the run that follows does not take it.
TEST_P(FailedConnect, AFailedIdentificationLeavesTheRowOff) {
  for (const LineFault& f : kIdentificationFaults) {
    SCOPED_TRACE(f.what);
    ASSERT_NO_FATAL_FAILURE(Before());
    EXPECT_TRUE(FaultyConnect(f.on)) << "no box";
  }
  RunRecordsTheHealthyMeterAlone();
}

std::vector<Param> AllParams() {
  std::vector<Param> out;
  for (const Family& f : kFamilies)
    for (const Kind k : {Kind::First, Kind::Again}) out.push_back({f, k});
  return out;
}

std::string ParamName(const ::testing::TestParamInfo<Param>& i) {
  return std::string(i.param.family.what) + (i.param.kind == Kind::First ? "_FirstConnect" : "_ConnectedRow");
}

INSTANTIATE_TEST_SUITE_P(Families, FailedConnect, ::testing::ValuesIn(AllParams()), ParamName);

// On the meters whose requests repeat a shape the late answers pass every check a reply alone can be put to. A
// connect starts from the cleared row whether or not the row was connected, which the faults above hold for both: a
// first connect each, as the 7xx waits its line's five seconds twice an exchange. The NOK and FB are asked their model
// after their name: late from there, the model's answer would come to the read.
const Family kLateFamilies[] = {{"GT10", 1},  {"5xx", 2},      {"GT77", 3},     {"PEL", 4},
                                {"1xx", 9},   {"311", 13, 13}, {"222", 15, 15}, {"W010", 16, 0, "1016"},
                                {"W020", 17}, {"NOK", 18},     {"FB", 19},      {"ZD", 20},
                                {"LIM", 21},  {"7xx", 22},     {"mass", 23}};

std::vector<Param> EveryFamily() {
  std::vector<Param> out;
  for (const Family& f : kLateFamilies) out.push_back({f, Kind::First});
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, LateConnect, ::testing::ValuesIn(EveryFamily()), ParamName);

}  // namespace
}  // namespace e2e
