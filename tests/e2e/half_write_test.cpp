// A write of K and P from the results window that a meter of the built-in rig takes only in part: the meter acts on
// the first request of the write and its answers are lost from that one on. One meter of each family, in two ways: the
// meter answers the read after the write (the row then shows the pair the meter holds, with the new K, and one box
// says what it holds), and the meter stays silent (the row is left without a pair, so that no fit and no journal record
// takes one the meter may not hold).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/bitbus_mass/common/bitbus_protocol.h"
#include "sim/bitbus_responder.h"
#include "sim/modbus_slave.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 191;
constexpr int kDevCom = 192;

struct MeterRow {
  int row;  // device row = counter channel
  const char* what;
  int addr;  // the row's network address, 0 to keep the starter settings'
  // The row keeps the ranges of the starter settings, so that its pair goes through the range window.
  bool throughRange;
};
// The row by its meter, so that the test's name stays the same from build to build.
void PrintTo(const MeterRow& m, std::ostream* os) { *os << m.what << (m.throughRange ? " range" : ""); }
const MeterRow kMeters[] = {{1, "GT10", 0},  {2, "5xx", 0},   {9, "1xx", 0},  {22, "7xx", 0},
                            {13, "311", 13}, {15, "222", 15}, {18, "NOK", 0}, {21, "LIM", 0}};

// Whether a request the meter read is one of a write: the ModBus write functions, the BitBus meters' K and P.
bool IsWrite(const stx::sim::Bytes& frame, bool bitbus) {
  if (frame.size() < 2) return false;
  if (bitbus) return frame[1] == bb::cmd::kWriteK || frame[1] == bb::cmd::kWriteP || frame[1] == bb::cmd::kWriteKRev;
  return frame[1] == 5 || frame[1] == 6 || frame[1] == 15 || frame[1] == 16;
}

class HalfWrite : public RigProgram, public ::testing::WithParamInterface<MeterRow> {
 protected:
  HalfWrite() : RigProgram(kCounterCom, kDevCom) {}

  // "Подключить" on the meter's row, at its network address where the settings keep another.
  void Connect(const MeterRow& m) {
    if (m.addr) {
      Row(m.row).NetAddr(m.addr);
      DevTablePtr()->UpdateRow(m.row);
    }
    SelectDevice(m.row);
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(m.row).Connected(), 0) << "not connected";
  }

  std::vector<stx::sim::Bytes> Requests(stx::sim::Peer* peer, bool& bitbus) const {
    if (auto* mb = dynamic_cast<stx::sim::ModbusSlave*>(peer)) {
      bitbus = false;
      return mb->Requests();
    }
    if (auto* bb = dynamic_cast<stx::sim::BitBusResponder*>(peer)) {
      bitbus = true;
      return bb->Requests();
    }
    ADD_FAILURE() << "no request log";
    return {};
  }
  // Two runs of the row's meter in the journal, as a run records them, so that the processing page shows the row.
  void AddRecords(int row) {
    OvSensor& s = Row(row);
    if (s.GrNum() <= 0) s.GrNum(1);
    PrtclFun::ProtSource src;
    src.DevName = s.DevName();
    src.DevNumTxt = s.DevNumTxt();
    src.Link = s.Link();
    src.Direction = 1;
    src.DiameterVal = s.DiameterVal();
    src.KVal = s.KVal();
    src.PVal = s.PVal();
    src.UseRangeDev = s.UseRangeDev();
    src.UseRangePrj = s.UseRangePrj();
    for (const double volume : {100.4, 50.3}) {
      src.Volume = volume;
      PrtclFun::ProtRun run;
      run.Now = 46000.5;
      run.WorkTime = 60;
      run.TmlVolume = volume * 0.996;
      run.WaterPart = "20.00|0.100";
      PrtclFun::ProtRecords().push_back(PrtclFun::ParseRecordLine(PrtclFun::RecordLine(src, run)));
      PrtclFun::ProtIndex().push_back(static_cast<int32_t>(PrtclFun::ProtRecords().size()) - 1);
    }
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }
  // The operator's own pair, typed into the window and written.
  void WriteHand(double k, double p) {
    SplListF& w = *Results();
    w.EditKP.Text(0, SplPubV::FormatSignif(k, 7));
    w.EditKP.OnEditFinished(0);
    w.EditKP.Text(1, SplPubV::FormatSignif(p, 7));
    w.EditKP.OnEditFinished(1);
    w.lblTtl_Click(SplListF::kHand);
    w.lblTtl_Click(SplListF::kWrite);
  }
};

TEST_P(HalfWrite, TheRowShowsWhatTheMeterHoldsOrNoPair) {
  const MeterRow m = GetParam();
  ASSERT_NO_FATAL_FAILURE(Connect(m));
  AddRecords(m.row);
  Menu(3);
  ASSERT_NE(Results(), nullptr);
  SelectDevice(m.row);
  stx::sim::Peer* meter = rig->PeerOn(m.row);
  ASSERT_NE(meter, nullptr);

  // A good write first, to learn how many answers the meter gives before the write's first request: the meter acts
  // on that request, and its answer is the first one lost.
  const double k0 = Row(m.row).KVal(), p0 = Row(m.row).PVal();
  bool bitbus = false;
  const size_t before = Requests(meter, bitbus).size();
  WriteHand(k0 * 1.01, p0);
  ASSERT_TRUE(ui->VerifyScript());
  const double k1 = Row(m.row).KVal();
  ASSERT_NEAR(k1, k0 * 1.01, std::abs(k0) * 1e-5) << "the good write";
  const std::vector<stx::sim::Bytes> log = Requests(meter, bitbus);
  const auto first = std::find_if(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
                                  [bitbus](const stx::sim::Bytes& f) { return IsWrite(f, bitbus); });
  ASSERT_NE(first, log.end()) << "no write request";
  const int pass = static_cast<int>(first - log.begin() - static_cast<std::ptrdiff_t>(before));

  // The meter takes the write's requests and its answers to them are lost, the answers to the read after it come: the
  // row shows the pair the meter holds, the new K and, where the meter took K alone, the old P, and one box says what
  // it holds (a write through the range window has told its own failure first). A read of the meter afterwards finds
  // that pair in it.
  struct Step {
    const char* what;
    double p;
  };
  // The new P moves the slow reading by well under the coefficient rule's bound in every family (a row method's P
  // moves the raw flow by D times 3.18 m3/h): the write goes without a question.
  const Step steps[] = {{"the same P", p0}, {"a new P", p0 + 0.0001}};
  double k2 = k1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    k2 *= 1.01;
    // (the answer the meter makes is to the request it read last)
    meter->SetAnswerRewrite(0, [this, meter](const stx::sim::Bytes& answer) {
      bool bus = false;
      const std::vector<stx::sim::Bytes> read = Requests(meter, bus);
      return !read.empty() && IsWrite(read.back(), bus) ? stx::sim::Bytes{} : answer;
    });
    ui->ClearBoxes();
    const bool throughRange = Row(m.row).UseRangePrj() != -1;
    if (throughRange) ui->ExpectMsgBox(ui::Containing("Ошибка"), ui::vbOK);
    // The pair read back is told: the one sent, where the meter took the whole write, or the one it holds.
    ui->ExpectMsgBox(ui::Containing("записанные коэффициенты"), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
    WriteHand(k2, step.p);
    meter->SetAnswerRewrite(0, {});
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(ui->Boxes().size(), throughRange ? 2u : 1u);
    if (throughRange) {
      EXPECT_EQ(ui->Boxes().front().prompt.find("при чтении"), std::string::npos) << "the write's own failure";
    }
    const bool tookAll = Row(m.row).KTxt() == SplPubV::FormatSignif(k2, 7) &&
                         Row(m.row).PTxt() == SplPubV::FormatSignif(step.p, 7);
    EXPECT_EQ(ui->Boxes().back().prompt.rfind(tookAll ? "Ответ прибора на запись не получен, но прибор принял"
                                                      : "Прибор не принял записанные коэффициенты.",
                                              0),
              0u)
        << ui->Boxes().back().prompt;
    EXPECT_NEAR(Row(m.row).KVal(), k2, std::abs(k2) * 1e-5) << "the new K the meter took";
    EXPECT_NE(Row(m.row).KTxt(), "");
    EXPECT_NE(Row(m.row).PTxt(), "");
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
    const float shownK = Row(m.row).KVal(), shownP = Row(m.row).PVal();
    Tool(DevCmdM::kRead);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FLOAT_EQ(Row(m.row).KVal(), shownK) << "the row showed a K the meter does not hold";
    EXPECT_FLOAT_EQ(Row(m.row).PVal(), shownP) << "the row showed a P the meter does not hold";
  }

  // The meter stays silent: no pair in the row, and the operator is told that the meter could not be read.
  meter->SetDropAnswers(pass, 100000);
  ui->ClearBoxes();
  ui->ExpectMsgBox(ui::Containing("Ошибка"), ui::vbOK).Repeatedly();
  WriteHand(k2 * 1.01, p0);
  ui->ClearScript();
  ASSERT_FALSE(ui->Boxes().empty());
  // (over the line the write's failure follows the read's: what the meter holds is not known)
  EXPECT_TRUE(std::any_of(ui->Boxes().begin(), ui->Boxes().end(), [](const ui::BoxRecord& b) {
    return b.prompt.rfind("Ошибка связи при чтении прибора", 0) == 0;
  })) << ui->Boxes().back().prompt;
  EXPECT_EQ(Row(m.row).KTxt(), "");
  EXPECT_EQ(Row(m.row).PTxt(), "");
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);
  meter->SetDropAnswers(0, 0);
}

// A write that never reached the meter, answered all the same by a reply of the right shape (an echo of the start
// and the count, as a relay or another device gives it): the write's replies all say done, the read-back finds the
// old pair, and the operator is told in a box with both pairs; the row shows what the meter holds.
class UnheardWrite : public HalfWrite {
 protected:
  // The pair the write sends, made of the one the meter holds.
  using Change = std::function<void(float& k, float& p)>;
  void WriteTheMeterDoesNotTake(const Change& change) {
    const MeterRow m = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect(m));
    // A row of no project ranges writes its pair over the line; a row of the starter settings that keeps ranges
    // writes through the range window, which reads the table back. Either way the pair read back is compared.
    if (!m.throughRange) Row(m.row).UseRangePrj(-1);
    ASSERT_EQ(Row(m.row).UseRangePrj() != -1, m.throughRange) << "the row's way into the meter";
    AddRecords(m.row);
    Menu(3);
    ASSERT_NE(Results(), nullptr);
    SelectDevice(m.row);
    auto* meter = dynamic_cast<stx::sim::ModbusSlave*>(rig->PeerOn(m.row));
    ASSERT_NE(meter, nullptr);
    const float k0 = Row(m.row).KVal(), p0 = Row(m.row).PVal();
    float k1 = k0, p1 = p0;
    change(k1, p1);
    ASSERT_TRUE(k1 != k0 || p1 != p0);
    // Every write is answered as done and changes nothing; every other request is the meter's own to answer,
    // through the hook of a meter that answers some of its requests itself.
    const stx::sim::ModbusSlave::RawHook own = meter->TheRawHook();
    meter->SetRawHook([own](const stx::sim::Bytes& q) -> std::optional<stx::sim::Bytes> {
      if (q.size() >= 6 && (q[1] == 5 || q[1] == 6 || q[1] == 15 || q[1] == 16))
        return stx::sim::Bytes(q.begin(), q.begin() + 6);
      return own ? own(q) : std::nullopt;
    });
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing("Прибор не принял записанные коэффициенты."), ui::vbOK);
    WriteHand(k1, p1);
    meter->SetRawHook(own);
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(ui->Boxes().size(), 1u);
    const ui::BoxRecord& box = ui->Boxes().front();
    EXPECT_EQ(box.title, "Запись в прибор");
    EXPECT_NE(box.prompt.find("Записано: K=" + stx::CStr(k1) + ", P=" + stx::CStr(p1)), std::string::npos)
        << box.prompt;
    EXPECT_NE(box.prompt.find("В приборе: K=" + stx::CStr(k0) + ", P=" + stx::CStr(p0)), std::string::npos)
        << box.prompt;
    EXPECT_FLOAT_EQ(Row(m.row).KVal(), k0) << "the row shows the K the meter holds";
    EXPECT_FLOAT_EQ(Row(m.row).PVal(), p0) << "the row shows the P the meter holds";
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
  }
};

TEST_P(UnheardWrite, AWriteTheMeterDidNotTakeIsToldWithBothPairs) {
  WriteTheMeterDoesNotTake([](float& k, float&) { k = static_cast<float>(k * 1.01); });
}

// The same with the K left as the meter holds it and P changed alone, by a ten-thousandth (no question at any
// family): the P read back is compared as the K is, and the box names both pairs.
using UnheardPWrite = UnheardWrite;

TEST_P(UnheardPWrite, APTheMeterDidNotTakeIsToldWithBothPairs) {
  WriteTheMeterDoesNotTake([](float&, float& p) { p = static_cast<float>(p + 1e-4); });
}

// Every ModBus family whose row write reads back, over the line and, where the row keeps ranges, through the range
// window.
const MeterRow kModbusMeters[] = {
    {1, "GT10", 0},       {2, "5xx", 0},       {3, "GT77", 0},        {4, "PEL", 0},        {9, "1xx", 0},
    {13, "311", 13},      {15, "222", 15},     {17, "W020", 0},       {21, "LIM", 0},       {22, "7xx", 0},
    {3, "GT77", 0, true}, {4, "PEL", 0, true}, {13, "311", 13, true}, {15, "222", 15, true}};

INSTANTIATE_TEST_SUITE_P(ModbusFamilies, UnheardWrite, ::testing::ValuesIn(kModbusMeters),
                         [](const ::testing::TestParamInfo<MeterRow>& i) {
                           return std::string("row") + std::to_string(i.param.row) +
                                  (i.param.throughRange ? "range" : "");
                         });

INSTANTIATE_TEST_SUITE_P(ModbusFamilies, UnheardPWrite, ::testing::ValuesIn(kModbusMeters),
                         [](const ::testing::TestParamInfo<MeterRow>& i) {
                           return std::string("row") + std::to_string(i.param.row) +
                                  (i.param.throughRange ? "range" : "");
                         });

INSTANTIATE_TEST_SUITE_P(EachFamily, HalfWrite, ::testing::ValuesIn(kMeters),
                         [](const ::testing::TestParamInfo<MeterRow>& i) {
                           return std::string("row") + std::to_string(i.param.row);
                         });

}  // namespace
}  // namespace e2e
