// The results window writing its pair into a device whose row uses ranges, through the range window: the range
// window's own meter, and a GT77 with ranges behind the simulated counter unit's channel switch. A write that does
// not reach the device leaves the row's K and P as they were, and one taken unheard reads the meter back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/register.h"
#include "link/device/devconm.h"
#include "link/device/kpguard.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/pty_pair.h"
#include "tests/link/windows/range_fixture.h"
#include "tests/runs/results_fixture.h"
#include "tests/runs/write_fixture.h"

namespace {

using namespace resultstest;
using devtest::kAddr;
using devtest::kCommonChannel;
using devtest::kOwnChannel;
using Bytes = std::vector<uint8_t>;

// Rows with a range use go through the range window.
class ResultsRangeTest : public WriteFixture<rangetest::RangeTest> {
 protected:
  SplListF::Shell Shell() override {
    SplListF::Shell s = WriteFixture<rangetest::RangeTest>::Shell();
    s.RangeWin = [this]() -> RangeF* { return rangeOpen && Range().IsLoaded() ? &Range() : nullptr; };
    return s;
  }
  RangeF& Range() { return rangetest::RangeTest::w; }
  bool rangeOpen = true;
};

TEST_F(ResultsRangeTest, TheRangeWindowWritesByTheRowsRangeUseAndType) {
  struct Case {
    const char* what;
    int32_t type, useRange;
    bool reverse;
    bool allKP;
  };
  const Case cases[] = {
      {"type 0, one range", 0, 0, false, false},
      {"type 7, several ranges", 7, 1, false, false},
      {"type 7, reverse", 7, 0, true, false},
      {"type 7, one range, forward", 7, 0, false, true},
  };
  errSet = 1;
  const int32_t beg = AddRuns(kWorked);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplPubV::Lists().CalcType = c.type;
    snr->UseRangePrj(c.useRange);
    snr->Reverse(c.reverse);
    snr->KVal(1.02f);
    RangeTest::ShowAndForget();
    SplListF& results = *ResultsFixture<rangetest::RangeTest>::w;
    Open(beg, beg + 3);
    drv->calls.clear();
    results.lblTtl_Click(SplListF::kWrite);
    const float k = static_cast<float>(results.K()), p = static_cast<float>(results.P());
    if (c.allKP) {
      EXPECT_EQ(drv->calls, (std::vector<std::string>{"CheckConnect", "WriteAllKP", "ReadRange"}));
      EXPECT_EQ(meter.Holding(rangetest::kRangeReg), std::lround(k / 1.01 * 1000));
    } else {
      EXPECT_EQ(drv->calls, (std::vector<std::string>{"ChgCoeffK " + std::to_string(k),
                                                      "ChgCoeffP " + std::to_string(p), "CheckConnect", "WriteRange"}));
    }
    EXPECT_FLOAT_EQ(snr->KVal(), k);
    EXPECT_FLOAT_EQ(snr->PVal(), p);
  }

  // No range window open: nothing is written and the row keeps its pair.
  rangeOpen = false;
  SplPubV::Lists().CalcType = 0;
  snr->UseRangePrj(0);
  snr->KVal(1.02f);
  const std::string mainK = snr->MainK();
  drv->calls.clear();
  sim.ClearReceived();
  ResultsFixture<rangetest::RangeTest>::w->lblTtl_Click(SplListF::kWrite);
  EXPECT_TRUE(drv->calls.empty());
  EXPECT_TRUE(sim.Commands().empty());
  EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
  EXPECT_EQ(snr->MainK(), mainK);
}

// The range window's write runs under the results window's command: a pair it judges that the window did not let (a
// range's pair of its own) is judged with the window's context, the rule of its calculation type and the flows of its
// journal, as the window's question would be, not with the row's own.
TEST_F(ResultsRangeTest, TheRangeWindowsWriteJudgesWithTheResultsWindowsContext) {
  const int32_t beg = AddRuns(kWorked);
  for (const int32_t type : {0, 7}) {
    SCOPED_TRACE(type);
    SplPubV::Lists().CalcType = type;
    snr->UseRangePrj(0);
    snr->Reverse(false);
    snr->KVal(1.02f);
    RangeTest::ShowAndForget();
    SplListF& results = *ResultsFixture<rangetest::RangeTest>::w;
    Open(beg, beg + 3);
    std::vector<KPGuard::PairContext> contexts;
    drv->look = [&contexts](const std::string& call) {
      if (const KPGuard::Command* c = KPGuard::Command::Current()) contexts.push_back(c->ContextInCourse());
      return rangetest::Seen{call};
    };
    results.lblTtl_Click(SplListF::kWrite);
    ASSERT_FALSE(contexts.empty()) << "no write";
    for (const KPGuard::PairContext& ctx : contexts) {
      EXPECT_EQ(ctx.calcType, type);
      EXPECT_GT(ctx.journalHi, 0) << "the flows of the journal";
    }
  }
}

// A write through the range window that never reaches the meter: the window tells why where it has a reason, the
// meter's table is left alone, and the row keeps the pair it had (the meter still holds it), without a read-back
// and its failure box. Both ways the window writes: the table, and every range at once.
TEST_F(ResultsRangeTest, ARangeWriteThatNeverReachesTheMeterLeavesTheRowsPair) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    const char* box;  // nullptr: none
    const char* title;
  };
  // The line's own box for a port the computer does not have.
  const std::string notFound = "На компьютере не найден СОМ" + std::to_string(devtest::kDevCom + 40);
  const Case cases[] = {
      {"no driver bound", [this] { snr->Connected(0); }, nullptr, ""},
      {"no link mode", [this] { snr->RSmode(0); }, nullptr, ""},
      {"another device", [this] { meter.SetHolding(rangetest::kSerialReg, rangetest::kSerial + 1); },
       "Ошибочное подключение", ""},
      {"a silent meter", [this] { meter.SetSilent(-1); }, "Ошибка связи с прибором", "CheckConnect"},
      {"line not opened", [] { DevLine().NumPort(devtest::kDevCom + 40); }, notFound.c_str(), ""},
  };
  errSet = 1;
  const int32_t beg = AddRuns(kWorked);
  SplListF& results = *ResultsFixture<rangetest::RangeTest>::w;
  for (const int32_t type : {0, 7}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
      SplPubV::Lists().CalcType = type;
      snr->Connected(10);
      snr->RSmode(11);
      snr->UseRangePrj(0);
      snr->Reverse(false);
      DevLine().NumPort(devtest::kDevCom);
      meter.ClearFaults();
      meter.SetHolding(rangetest::kSerialReg, rangetest::kSerial);
      meter.SetHoldings(rangetest::kRangeReg, {1020, 300, 1020, 300});
      RangeTest::ShowAndForget();
      snr->KVal(1.01f);
      snr->PVal(0.25f);
      snr->KVal(1.02f);
      snr->PVal(0.3f);
      const std::string mainK = snr->MainK(), mainP = snr->MainP();
      const std::string kPrev = snr->Kprm()->ValuePrev().Txt, pPrev = snr->Pprm()->ValuePrev().Txt;
      Open(beg, beg + 3);
      ASSERT_GT(std::fabs(results.K() - 1.02), 1e-3) << "the fit gives another pair";
      c.setup();
      meter.ClearRequests();
      rowsUpdated.clear();
      if (c.box) {
        auto& e = ui->ExpectMsgBox(ui::Containing(c.box), ui::vbOK);
        if (*c.title) e.WithTitle(ui::Exactly(c.title));
      }
      results.lblTtl_Click(SplListF::kWrite);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(MeterRequests(16, rangetest::kRangeReg), 0);
      EXPECT_EQ(meter.Holding(rangetest::kRangeReg), 1020);
      EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
      EXPECT_FLOAT_EQ(snr->PVal(), 0.3f);
      EXPECT_EQ(snr->MainK(), mainK);
      EXPECT_EQ(snr->MainP(), mainP);
      EXPECT_EQ(snr->Kprm()->ValuePrev().Txt, kPrev);
      EXPECT_EQ(snr->Pprm()->ValuePrev().Txt, pPrev);
      ASSERT_FALSE(rowsUpdated.empty());
      EXPECT_EQ(rowsUpdated.back(), 1);
      EXPECT_FALSE(DevLine().IsOpen());
      EXPECT_LE(OpenChannel(), 0);
    }
  }
}

// A GT77 behind its own channel, identified and read as the device commands do, with the range window open on it.
class ResultsGt77Test : public WriteFixture<devtest::RigTest> {
 protected:
  void SetUp() override {
    WriteFixture<devtest::RigTest>::SetUp();
    EmDrivers::Register();
    DevBinding::CreateDrivers();
    WinPos()[RangeF::kSlot] = {};
    snr->BdRate(19200);
    IdentTries() = 2;
    Attach(kCommonChannel, common);
    meter.SetSerial(4711);
    meter.SetHolding(0x4000, 50);
    Attach(kOwnChannel, meter);
  }
  void TearDown() override {
    if (range.IsLoaded()) range.UnloadSilently();
    WinPos()[RangeF::kSlot] = {};
    WriteFixture<devtest::RigTest>::TearDown();
  }
  SplListF::Shell Shell() override {
    SplListF::Shell s = WriteFixture<devtest::RigTest>::Shell();
    s.RangeWin = [this]() -> RangeF* { return range.IsLoaded() ? &range : nullptr; };
    return s;
  }
  // The same pair in every range and direction of the meter.
  void MeterPair(float k, float p) {
    for (uint16_t reg = 0xC002; reg < 0xC01A; reg += 4) {
      meter.SetHoldingFloat(reg, k);
      meter.SetHoldingFloat(static_cast<uint16_t>(reg + 2), p);
    }
  }

  stx::sim::FuncPeer common{0, Quiet()};
  stx::sim::Gt77Sim meter{3, 0, kAddr};
  RangeF range;
};

// The meter refuses the write the range window makes for the row: the row keeps the pair the meter holds, so the
// journal records that follow carry it too. Both ways the window writes: the table, and every range at once.
TEST_F(ResultsGt77Test, ARefusedRangeWriteLeavesTheRowWithThePairTheMeterHolds) {
  MeterPair(1.02f, 0.3f);
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  ASSERT_EQ(snr->Connected(), OvGT77C::kTypeCode);
  CloseAfterSuccess();
  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  ASSERT_FLOAT_EQ(snr->KVal(), 1.02f);
  snr->UseRangePrj(0);
  range.Show();
  const int32_t beg = AddRuns(kWorked);

  struct Case {
    const char* what;
    int32_t type;
    const char* title;  // of the range window's failure box
  };
  const Case cases[] = {{"the table", 0, "WriteRange"}, {"every range at once", 7, "WriteAllKP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplPubV::Lists().CalcType = c.type;
    MeterPair(1.02f, 0.3f);
    range.ReadPrm();
    snr->KVal(1.02f);
    snr->PVal(0.3f);
    const std::string mainK = snr->MainK(), mainP = snr->MainP();
    Open(beg, beg + 3);
    ASSERT_GT(std::fabs(w->K() - 1.02), 1e-3) << "the fit gives another pair";

    meter.SetProtected(true);
    ui->ExpectMsgBox(ui::Containing("Ошибка при записи в прибор."), ui::vbOK).WithTitle(ui::Exactly(c.title));
    // The pair read back after the failed write is told beside the one sent.
    ui->ExpectMsgBox(ui::Containing("Прибор не принял записанные коэффициенты.\r\nЗаписано: K="), ui::vbOK)
        .WithTitle(ui::Exactly("Запись в прибор"));
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FLOAT_EQ(meter.HoldingFloat(0xC002), 1.02f);
    EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
    EXPECT_FLOAT_EQ(snr->PVal(), 0.3f);
    EXPECT_EQ(snr->MainK(), mainK);
    EXPECT_EQ(snr->MainP(), mainP);
    ASSERT_FALSE(rowsUpdated.empty());
    EXPECT_EQ(rowsUpdated.back(), 1);

    // Taken by the meter, the pair is the row's.
    meter.SetProtected(false);
    w->lblTtl_Click(SplListF::kWrite);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(0xC002), static_cast<float>(w->K()));
    EXPECT_FLOAT_EQ(snr->KVal(), static_cast<float>(w->K()));
    EXPECT_FLOAT_EQ(snr->PVal(), static_cast<float>(w->P()));
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
  }
}

// The meter takes the first request of the range window's write and its answers are lost from there on: heard again
// while the failure is on the screen, the range window reads the table back and the row shows the meter's pair;
// silent, the operator is told that the meter could not be read and the row is left without a pair.
TEST_F(ResultsGt77Test, ARangeWriteTakenUnheardReadsTheMeterBack) {
  MeterPair(1.02f, 0.3f);
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  CloseAfterSuccess();
  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  snr->UseRangePrj(0);
  SplPubV::Lists().CalcType = 0;
  range.Show();
  range.ReadPrm();
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  const float k = static_cast<float>(w->K());
  ASSERT_GT(std::fabs(k - 1.02f), 1e-3f);

  // The answers the meter gives before the write's first request, from a good write.
  meter.ClearRequests();
  w->lblTtl_Click(SplListF::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_FLOAT_EQ(snr->KVal(), k);
  const auto reqs = meter.Requests();
  const auto first = std::find_if(reqs.begin(), reqs.end(), [](const Bytes& q) { return q.size() > 1 && q[1] == 16; });
  ASSERT_NE(first, reqs.end());
  const int pass = static_cast<int>(first - reqs.begin());

  MeterPair(1.02f, 0.3f);
  range.ReadPrm();
  meter.SetDropAnswers(pass, 1000);
  ui->ExpectMsgBox(ui::Containing("Ошибка при записи в прибор."), ui::vbOK).Then([this] {
    meter.SetDropAnswers(0, 0);
  });
  // The window stops at the first unanswered request: the meter took its K, not its P, and the read-back says so.
  ui->ExpectMsgBox(ui::Containing("Прибор не принял записанные коэффициенты.\r\nЗаписано: K="), ui::vbOK)
      .WithTitle(ui::Exactly("Запись в прибор"));
  w->lblTtl_Click(SplListF::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(snr->KVal(), meter.HoldingFloat(0xC002));
  EXPECT_FLOAT_EQ(snr->PVal(), meter.HoldingFloat(0xC004));
  EXPECT_NE(snr->KTxt(), "");

  meter.SetDropAnswers(pass, 100000);
  ui->ExpectMsgBox(ui::Containing("Ошибка при записи в прибор."), ui::vbOK);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи с прибором"), ui::vbOK).WithTitle(ui::Exactly("CheckConnect"));
  ui->ExpectMsgBox(ui::Containing("Ошибка связи при чтении прибора"), ui::vbOK).WithTitle(ui::Exactly("ReadPrm"));
  w->lblTtl_Click(SplListF::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(snr->KTxt(), "");
  EXPECT_EQ(snr->PTxt(), "");
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);
  meter.SetDropAnswers(0, 0);
}

}  // namespace
