// The results window writing its pair into the device over the line on the simulated rig: a GT10 meter behind the
// simulated counter unit's channel switch, and a driver of the tests' own that logs its calls and answers as told
// (the rows with ranges, written through the range window: splistf_range_write_test.cpp). A write that does not
// reach the device leaves the row's K and P as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/splpubv.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/register.h"
#include "drivers/ultrasonic/register.h"
#include "link/device/devconm.h"
#include "platform/basic/format.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "sim/pty_pair.h"
#include "tests/link/windows/range_fixture.h"
#include "tests/runs/results_fixture.h"
#include "tests/runs/write_fixture.h"

namespace {

using namespace resultstest;
using devtest::Close;
using devtest::kAddr;
using devtest::kCommonChannel;
using devtest::kOwnChannel;
using devtest::Switches;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kGt10K = 0xC002;
constexpr uint16_t kGt10P = 0xC004;

// The row on a driver of the tests' own that logs its calls, on its own channel, holding K 1.02 and P 0.3.
std::shared_ptr<devtest::TestDriver> PutLoggingRow(OvSensor& row) {
  auto drv = devtest::PutDriver(3);
  row.Connected(3);
  row.RSmode(11);
  row.ConChannel(kOwnChannel);
  row.Direction(1);
  row.UseRangePrj(-1);
  row.KVal(1.02f);
  row.PVal(0.3f);
  return drv;
}

using ResultsWriteTest = WriteFixture<devtest::RigTest>;

// The first-generation meter, identified and read as the device commands do.
TEST_F(ResultsWriteTest, TheFittedPairGoesIntoAGt10AndItsRow) {
  stx::sim::Gt10Sim meter(0, kAddr);
  ASSERT_NO_FATAL_FAILURE(ConnectGt10(meter));
  ASSERT_EQ(snr->RSmode(), 15);

  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  sim.ClearReceived();
  rowsUpdated.clear();
  gridUpdated.clear();
  w->lblTtl_Click(SplListF::kWrite);
  EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{devtest::Open(kCommonChannel, 15), Close(kCommonChannel)}));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), static_cast<float>(w->Kc()));
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10P), static_cast<float>(w->Pc()));
  EXPECT_NEAR(snr->KVal(), 1.0123564, 1e-6);
  EXPECT_NEAR(snr->PVal(), 0.2419075, 1e-6);
  EXPECT_EQ(snr->MainK(), snr->KTxt());
  // The device table's row of the device is rebuilt last (the driver's re-read may refresh it on its own before).
  ASSERT_FALSE(rowsUpdated.empty());
  EXPECT_EQ(rowsUpdated.back(), 1);
  EXPECT_EQ(gridUpdated.back(), -1);
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);
  EXPECT_EQ(focused, 1);

  // The hand pair as the operator typed it: it changes what the meter reads by half again, and is asked about.
  w->EditKP.Text(0, "1.5");
  w->EditKP.OnEditFinished(0);
  w->lblTtl_Click(SplListF::kHand);
  ui->ExpectMsgBox(ui::Containing("изменят показания прибора на 48.16 % против коэффициентов прибора (K 1.012356, P "),
                   ui::vbYes);
  w->lblTtl_Click(SplListF::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.5f);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10P), static_cast<float>(w->Ph()));
  EXPECT_FLOAT_EQ(snr->KVal(), 1.5f);

  // A protected meter keeps its pair, and so does the row; it is told so before any question about the pair, as the
  // device table's write tells it.
  meter.SetProtected(true);
  const std::string mainK = snr->MainK();
  w->lblTtl_Click(SplListF::kCalc);
  ui->ExpectMsgBox(ui::Exactly("Устройство защищено от записи"), ui::vbOK);
  w->lblTtl_Click(SplListF::kWrite);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.5f);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.5f);
  EXPECT_EQ(snr->MainK(), mainK);

  // No device selected: no exchange at all.
  CurDev().reset();
  sim.ClearReceived();
  w->lblTtl_Click(SplListF::kWrite);
  EXPECT_TRUE(sim.Commands().empty());
}

// What the window never writes: a fit whose K the chosen runs do not determine (runs at one flow after the meter
// was left with K 0) shows no K and says so at the write, a hand-entered K of 0 or below is refused, and a K that
// moves the meter's by more than half again either way is written only after the operator's Yes.
TEST_F(ResultsWriteTest, NoKOfZeroIsWrittenAndAFarKAsksFirst) {
  stx::sim::Gt10Sim meter(0, kAddr);
  ASSERT_NO_FATAL_FAILURE(ConnectGt10(meter));

  // The newest run made while the meter held K 0, an older one at the same flow.
  const int32_t beg = AddRuns({{60, 49.957, 49.95, 0.0f, 49.95f}, {60, 49.957, 49.12, 1.02f, 0.3f}});
  Open(beg, beg + 1);
  EXPECT_EQ(w->Result(), CalcKPC::kNoK);
  EXPECT_EQ(w->LblKP.Text(0), "не определен");
  EXPECT_EQ(w->LblKP.Text(1), "");
  EXPECT_TRUE(TextsIn(SplListF::kRecalcColor).empty()) << "an error column for a pair nobody may write";
  // A value refused is refused without a word to the meter; one asked about is asked once the meter is found to
  // take a write (its channel opened and closed again), and "Нет" sends nothing.
  const auto nothingWritten = [&](const char* why, bool asked = false) {
    if (asked)
      EXPECT_EQ(Switches(sim.Commands()),
                (std::vector<Bytes>{devtest::Open(kCommonChannel, 15), Close(kCommonChannel)}))
          << why;
    else
      EXPECT_TRUE(sim.Commands().empty()) << why;
    EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.02f) << why;
    EXPECT_FLOAT_EQ(snr->KVal(), 1.02f) << why;
    EXPECT_FLOAT_EQ(snr->PVal(), 0.3f) << why;
  };
  sim.ClearReceived();
  ui->ExpectMsgBox(ui::Exactly("Выбранные точки не определяют коэффициент K."), ui::vbOK)
      .WithTitle(ui::Exactly("Запись в прибор"));
  w->lblTtl_Click(SplListF::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  nothingWritten("the fit without K");
  // With the newest record's K the meter's again, the same runs keep that K, shown as a number again.
  At(beg).KVal = 1.02f;
  w->lblTtl_Click(SplListF::kCalc);
  EXPECT_EQ(w->Result(), 0);
  EXPECT_EQ(w->LblKP.Text(0), "1.02");
  EXPECT_FALSE(TextsIn(SplListF::kRecalcColor).empty());

  const auto writeHand = [this](const char* k) {
    w->EditKP.Text(0, k);
    w->EditKP.OnEditFinished(0);
    w->lblTtl_Click(SplListF::kHand);
    w->lblTtl_Click(SplListF::kWrite);
  };
  for (const char* k : {"0", "-1.02"}) {
    SCOPED_TRACE(k);
    ui->ExpectMsgBox(ui::Exactly("Коэффициент K должен быть больше 0."), ui::vbOK)
        .WithTitle(ui::Exactly("Запись в прибор"));
    writeHand(k);
    ASSERT_TRUE(ui->VerifyScript());
    nothingWritten("a hand-entered K of 0 or below");
  }

  // Half again either way asks; "Нет" writes nothing, "Да" writes.
  struct Far {
    const char* k;
    const char* shown;
  };
  for (const Far& f : {Far{"1.55", "1.55"}, Far{"0.67", "0.67"}}) {
    SCOPED_TRACE(f.k);
    ui->ExpectMsgBox(ui::Containing(std::string("Новый коэффициент K (") + f.shown +
                                    ") отличается от коэффициента прибора (1.02) более чем в полтора раза.\r\nПри "
                                    "расходе "),
                     ui::vbNo)
        .WithTitle(ui::Exactly("Запись в прибор"));
    sim.ClearReceived();
    writeHand(f.k);
    ASSERT_TRUE(ui->VerifyScript());
    nothingWritten("answered No", true);
  }
  // Within half again the ratio says nothing, but the reading changes by nearly half: asked about that alone.
  ui->ExpectMsgBox(ui::Containing("При расходе "), ui::vbYes);
  writeHand("1.5");
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().back().prompt.find("полтора"), std::string::npos);
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.5f);
  ui->ExpectMsgBox(ui::Containing("более чем в полтора раза"), ui::vbYes);
  writeHand("0.98");
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 0.98f);
  EXPECT_FLOAT_EQ(snr->KVal(), 0.98f);

  // A K pasted into the row is not the meter's: a write is measured against the K the meter holds, which it
  // replaces. 1.2 is within half again of the meter's 0.98 (asked about the change alone), far from the pasted 3.
  snr->KVal(3.0f);
  ASSERT_FALSE(snr->PairIsMeters());
  ui->ExpectMsgBox(ui::Containing("против коэффициентов прибора (K 0.98,"), ui::vbYes);
  writeHand("1.2");
  EXPECT_EQ(ui->Boxes().back().prompt.find("полтора"), std::string::npos);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.2f);
  // And one within half again of the pasted K but far from the meter's asks.
  snr->KVal(3.0f);
  ui->ExpectMsgBox(ui::Containing("отличается от коэффициента прибора (1.2)"), ui::vbNo);
  writeHand("2.5");
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.2f);
}

// The question lets the window system run: what the operator changes while it is up (the pair recalculated or
// typed anew, another row chosen, the row dropped) drops the write, whatever the answer, and "Нет" is the default.
TEST_F(ResultsWriteTest, AChangeWhileTheQuestionIsUpDropsTheWrite) {
  stx::sim::Gt10Sim meter(0, kAddr);
  ASSERT_NO_FATAL_FAILURE(ConnectGt10(meter));
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  auto other = std::make_shared<OvSensor>();
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"another hand K typed and chosen",
       [&] {
         w->EditKP.Text(0, "1.1");
         w->EditKP.OnEditFinished(0);
         w->lblTtl_Click(SplListF::kHand);
       }},
      {"the hand P typed anew",
       [&] {
         w->EditKP.Text(1, "0.5");
         w->EditKP.OnEditFinished(1);
         w->lblTtl_Click(SplListF::kHand);
       }},
      {"the fitted pair chosen", [&] { w->lblTtl_Click(SplListF::kCalc); }},
      {"another row chosen", [&] { CurDev() = other; }},
      {"no row chosen", [&] { CurDev().reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurDev() = snr;
    w->EditKP.Text(0, "1.9");
    w->EditKP.OnEditFinished(0);
    w->EditKP.Text(1, "0.3");
    w->EditKP.OnEditFinished(1);
    w->lblTtl_Click(SplListF::kHand);
    ASSERT_FLOAT_EQ(static_cast<float>(w->K()), 1.9f);
    meter.ClearRequests();
    sim.ClearReceived();
    int buttons = 0;
    ui->ExpectMsgBox(ui::Containing("Новый коэффициент K (1.9)"), ui::vbYes)
        .WithTitle(ui::Exactly("Запись в прибор"))
        .Then(c.change);
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    buttons = ui->Boxes().back().buttons;
    EXPECT_NE(buttons & ui::vbDefaultButton2, 0) << "Enter answers No";
    // The meter was asked whether it takes a write before the question, and got none.
    for (const Bytes& q : meter.Requests()) EXPECT_TRUE(q.size() > 1 && q[1] != 6 && q[1] != 16) << "a write went out";
    EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.02f);
    EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10P), 0.3f);
    EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
  }
  // Unchanged, the same answer writes.
  CurDev() = snr;
  w->EditKP.Text(0, "1.9");
  w->EditKP.OnEditFinished(0);
  w->lblTtl_Click(SplListF::kHand);
  ui->ExpectMsgBox(ui::Containing("Новый коэффициент K (1.9)"), ui::vbYes);
  w->lblTtl_Click(SplListF::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(meter.HoldingFloat(kGt10K), 1.9f);
}

// A W020 that takes the write of its channel's block and whose answers are lost from there on (the rig's other
// families are in the end-to-end tests): heard again for the read back, one box says what the meter holds, the pair
// it took, and the row shows it (before, a box told the write's failure first); silent, the row is left without a
// pair.
TEST_F(ResultsWriteTest, AW020ThatTakesTheWriteUnheard) {
  UsDrivers::RegisterW020();
  DevBinding::CreateDrivers();
  snr->BdRate(19200);
  snr->NetAddr(1);
  snr->Link(2);
  stx::sim::OlderUsSim meter(stx::sim::OlderUsSim::Model::W020, 0, 1);
  meter.SetLong(8, 20457);
  meter.SetFloat(131, 0.985f);
  meter.SetFloat(135, 0.25f);
  Attach(kOwnChannel, meter);
  IdentTries() = 3;
  ASSERT_TRUE(DevConM::SetConnect(*snr));
  CloseAfterSuccess();
  int32_t cmd = 3;
  DevConM::DevCmd(snr, cmd);
  ASSERT_FLOAT_EQ(snr->KVal(), 0.985f);
  const int32_t beg = AddRuns(kWorked);
  Open(beg, beg + 3);
  const auto writeHand = [this](const char* k) {
    w->EditKP.Text(0, k);
    w->EditKP.OnEditFinished(0);
    w->EditKP.Text(1, "0.25");
    w->EditKP.OnEditFinished(1);
    w->lblTtl_Click(SplListF::kHand);
    w->lblTtl_Click(SplListF::kWrite);
  };
  // The answers the meter gives before the write's first request, from a good write.
  meter.ClearRequests();
  writeHand("1.01");
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_FLOAT_EQ(meter.Float(131), 1.01f);
  const auto reqs = meter.Requests();
  const auto first =
      std::find_if(reqs.begin(), reqs.end(), [](const Bytes& q) { return q.size() > 1 && (q[1] == 16 || q[1] == 6); });
  ASSERT_NE(first, reqs.end());
  const int pass = static_cast<int>(first - reqs.begin());

  // Every answer to a write is lost, from the write's first request on; the meter acts on each, and the read back
  // is answered.
  meter.SetAnswerRewrite(pass, [](const Bytes& a) { return a.size() > 1 && (a[1] == 16 || a[1] == 6) ? Bytes{} : a; });
  // The meter took the pair; only its replies were lost: one box says what it holds, not that the write failed.
  ui->ExpectMsgBox(ui::Exactly("Ответ прибора на запись не получен, но прибор принял записанные коэффициенты.\r\n"
                               "В приборе: K=1.02, P=0.25"),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Запись в прибор"));
  writeHand("1.02");
  meter.SetAnswerRewrite(0, nullptr);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().size(), 1u);
  EXPECT_FLOAT_EQ(meter.Float(131), 1.02f);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
  EXPECT_FLOAT_EQ(snr->PVal(), 0.25f);

  meter.SetDropAnswers(pass, 100000);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи при чтении прибора"), ui::vbOK).WithTitle(ui::Exactly("ReadRSV"));
  ui->ExpectMsgBox(ui::Containing("Ошибка связи при записи в прибор"), ui::vbOK).WithTitle(ui::Exactly("WriteRSV"));
  writeHand("1.03");
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(meter.Float(131), 1.03f);
  EXPECT_EQ(snr->KTxt(), "");
  EXPECT_EQ(snr->PTxt(), "");
  EXPECT_FALSE(DevLine().IsOpen());
  EXPECT_LE(OpenChannel(), 0);
  meter.SetDropAnswers(0, 0);
}

// Each way a write over the line can end, with a driver that logs its calls: the calls in their order, the box,
// and the row's pair afterwards. A write the device never got leaves the row's pair; one that failed on its way
// reads the device back, and leaves the row without a pair when that read fails too.
TEST_F(ResultsWriteTest, EachEndOfAWriteOverTheLine) {
  enum class Row { Written, Kept, ReadBack, Empty };
  struct Case {
    const char* what;
    std::function<void(devtest::TestDriver&, OvSensor&)> setup;
    const char* box;  // nullptr: none
    const char* title;
    std::vector<std::string> calls;
    Row row;
    const char* box2 = nullptr;  // a second box, titled box2Title
    const char* box2Title = "ReadRSV";
  };
  const std::vector<std::string> all = {"CheckConnect", "WrtSts", "WriteRSV", "ReadRSV FF"};
  const Case cases[] = {
      {"written", [](devtest::TestDriver&, OvSensor&) {}, nullptr, "", all, Row::Written},
      // A row that names no meter on a line says why nothing is written.
      {"no link mode",
       [](devtest::TestDriver&, OvSensor& s) { s.RSmode(0); },
       "Прибор не подключен: записать коэффициенты некуда.",
       "Запись в прибор",
       {},
       Row::Kept},
      {"no driver bound",
       [](devtest::TestDriver&, OvSensor& s) { s.Connected(0); },
       "Прибор не подключен: записать коэффициенты некуда.",
       "Запись в прибор",
       {},
       Row::Kept},
      {"no switch", [](devtest::TestDriver&, OvSensor& s) { s.ConChannel(99); }, nullptr, "", {}, Row::Kept},
      {"line not opened",
       [](devtest::TestDriver&, OvSensor&) { DevLine().NumPort(239); },
       "",
       "Запись в прибор",
       {},
       Row::Kept},
      {"no answer",
       [](devtest::TestDriver& d, OvSensor&) { d.checkConnect = -1; },
       "Ошибка связи с прибором",
       "CheckConnect",
       {"CheckConnect"},
       Row::Kept},
      {"another device",
       [](devtest::TestDriver& d, OvSensor&) { d.checkConnect = 1; },
       "Ошибочное подключение",
       "Запись в прибор",
       {"CheckConnect"},
       Row::Kept},
      {"no answer to the status",
       [](devtest::TestDriver& d, OvSensor&) { d.wrtSts = -1; },
       "Ошибка связи с прибором",
       "Запись в прибор",
       {"CheckConnect", "WrtSts"},
       Row::Kept},
      {"written in its service window alone",
       [](devtest::TestDriver& d, OvSensor&) { d.wrtSts = DeviceDriver::kWrittenInView; },
       "Параметры этого прибора записываются в окне \"Дополнительно\"",
       "Запись в прибор",
       {"CheckConnect", "WrtSts"},
       Row::Kept},
      {"protected",
       [](devtest::TestDriver& d, OvSensor&) { d.wrtSts = 1; },
       "Устройство защищено от записи",
       "Запись в прибор",
       {"CheckConnect", "WrtSts"},
       Row::Kept},
      // The test's driver reads no pair: the row read back holds the pair sent, which the meter is then told to
      // hold, in the one box.
      {"write refused", [](devtest::TestDriver& d, OvSensor&) { d.writeRSV = false; },
       "Ответ прибора на запись не получен, но прибор принял записанные коэффициенты.", "Запись в прибор", all,
       Row::ReadBack},
      // Neither read: the read's failure, then the write's.
      {"write refused, the device not read back",
       [](devtest::TestDriver& d, OvSensor&) {
         d.writeRSV = false;
         d.readRSV = false;
       },
       "Ошибка связи при чтении прибора", "ReadRSV", all, Row::Empty, "Ошибка связи при записи в прибор", "WriteRSV"},
  };
  stx::sim::FuncPeer peer(0, Quiet());
  Attach(kOwnChannel, peer);
  // The port of the line that does not open: one the computer does not have.
  const stx::sim::MissingPort absent(239);
  RefreshComPortNames();
  const int32_t beg = AddRuns(kWorked);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto drv = PutLoggingRow(*snr);
    DevLine().NumPort(devtest::kDevCom);
    const std::string mainK = snr->MainK(), mainP = snr->MainP();
    const std::string kPrev = snr->Kprm()->ValuePrev().Txt;
    c.setup(*drv, *snr);
    Open(beg, beg + 3);
    drv->calls.clear();
    sim.ClearReceived();
    if (c.box) {
      auto& e = ui->ExpectMsgBox(ui::Containing(c.box), ui::vbOK);
      if (*c.title) e.WithTitle(ui::Exactly(c.title));
    }
    if (c.box2) ui->ExpectMsgBox(ui::Containing(c.box2), ui::vbOK).WithTitle(ui::Exactly(c.box2Title));
    w->lblTtl_Click(SplListF::kWrite);
    // The record's own write steps around the driver's write are its business, not the window's.
    std::vector<std::string> calls;
    for (const std::string& call : drv->calls)
      if (call != "StandartSet") calls.push_back(call);
    EXPECT_EQ(calls, c.calls);
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
    ASSERT_FALSE(rowsUpdated.empty());
    EXPECT_EQ(rowsUpdated.back(), 1);
    if (c.row == Row::Written || c.row == Row::ReadBack) {
      // The test's driver reads no pair: the row keeps the one it was given before the write.
      EXPECT_NEAR(snr->KVal(), 1.0123564, 1e-6);
      EXPECT_NEAR(snr->PVal(), 0.2419075, 1e-6);
      if (c.row == Row::Written) {
        EXPECT_EQ(snr->MainK(), snr->KTxt());
      }
      EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{devtest::Open(kOwnChannel, 11), Close(kOwnChannel)}));
    } else if (c.row == Row::Empty) {
      EXPECT_EQ(snr->KTxt(), "");
      EXPECT_EQ(snr->PTxt(), "");
      EXPECT_EQ(snr->MainK(), "");
      EXPECT_EQ(snr->MainP(), "");
    } else {
      EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
      EXPECT_FLOAT_EQ(snr->PVal(), 0.3f);
      EXPECT_EQ(snr->MainK(), mainK);
      EXPECT_EQ(snr->MainP(), mainP);
      EXPECT_EQ(snr->Kprm()->ValuePrev().Txt, kPrev);
    }
    ASSERT_TRUE(ui->VerifyScript());
  }
}

// The over-line rig of a driver of the tests' own that logs its calls, for the cases of a table.
class ResultsOwnDriverTest : public ResultsWriteTest {
 protected:
  void SetUp() override {
    ResultsWriteTest::SetUp();
    Attach(kOwnChannel, peer);
  }
  // The row on the logging driver, holding K 1.02 and P 0.3, and the journal holding the runs alone.
  void Prepare(const std::vector<RunRec>& runs) {
    drv = PutLoggingRow(*snr);
    PrtclFun::ProtRecords().clear();
    PrtclFun::ProtIndex().clear();
    const int32_t beg = AddRuns(runs);
    Open(beg, beg + static_cast<int32_t>(runs.size()) - 1);
    drv->calls.clear();
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const std::string& call : drv->calls)
      if (call != "StandartSet") calls.push_back(call);
    return calls;
  }
  stx::sim::FuncPeer peer{0, Quiet()};
  std::shared_ptr<devtest::TestDriver> drv;
  const std::vector<std::string> written = {"CheckConnect", "WrtSts", "WriteRSV", "ReadRSV FF"};
  // The meter found to take a write, and the pair then declined.
  const std::vector<std::string> checked = {"CheckConnect", "WrtSts"};
};

// Two runs some per cent apart near the top of the rig's flows, one read a few tenths of a per cent off, and a run
// at 50 l/min left out of the fit: the pair is determined at the two runs and used at 50 l/min too. Where it changes
// what the meter reads there by more than the rule's bound, the write asks, naming the flow and the change against
// the meter's pair, "Нет" the default; "Нет" writes nothing, "Да" writes. Within the bound it writes without a word.
// The same pair typed by hand is judged alike, over the flows of the runs too.
TEST_F(ResultsOwnDriverTest, APairFromAFewFlowsAsksWhereItChangesTheReadingsElsewhere) {
  struct Case {
    double spread, err;
    int answer;  // to the question, where it comes
  };
  const Case cases[] = {{0.126, 0.003, ui::vbNo}, {0.126, 0.001, ui::vbYes}, {0.126, 0.0, ui::vbNo},
                        {0.05, 0.003, ui::vbNo},  {0.08, 0.005, ui::vbNo},   {0.20, 0.001, ui::vbNo},
                        {0.20, -0.005, ui::vbNo}, {0.15, 0.0005, ui::vbNo},  {0.05, -0.001, ui::vbNo}};
  // The bound the operator is told of: 5 %.
  constexpr double kBound = 0.05, q1 = 261.9, kHeldK = 1.02f, kHeldP = 0.3f;
  // The meter reads its flows 0.5 % low with 0.2 l/min on top, with the pair it holds.
  const auto reading = [](double q) { return q * 0.995 + 0.2; };
  bool asked = false, quiet = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spread * 100) + " % apart, " + std::to_string(c.err * 100) + " % off");
    const double q2 = q1 * (2 + c.spread) / (2 - c.spread);
    Prepare({{60, q2, reading(q2) * (1 + c.err)}, {60, 50, reading(50), 1.02f, 0.3f, 0, false}, {60, q1, reading(q1)}});
    ASSERT_GE(w->Result(), 0);
    // The change at 50 l/min: the raw flow the meter reads 50 from with its pair, under the new one.
    const double change = (w->Kc() * (50 - kHeldP) / kHeldK + w->Pc()) / 50 - 1;
    ASSERT_GT(std::fabs(std::fabs(change) - kBound), 1e-4) << "a case on the bound";
    const bool asks = std::fabs(change) > kBound;
    if (asks) {
      ui->ExpectMsgBox(
            ui::Exactly("Расчетные коэффициенты определены при расходах 261.900 - " + stx::Format(q2, "0.000") +
                        " л/мин.\r\nПри расходе 50.000 л/мин новые коэффициенты (K " +
                        SplPubV::FormatSignif(w->Kc(), 7) + ", P " + SplPubV::FormatSignif(w->Pc(), 7) +
                        ") изменят показания прибора на " + stx::Format(change * 100, "0.00") +
                        " % против коэффициентов прибора (K 1.02, P 0.3).\r\n\r\nВсе равно записать в прибор?"),
            c.answer)
          .WithTitle(ui::Exactly("Запись в прибор"));
    }
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    if (asks) {
      asked = true;
      ASSERT_FALSE(ui->Boxes().empty());
      EXPECT_EQ(ui->Boxes().back().buttons & ui::vbDefaultButton2, ui::vbDefaultButton2) << "Enter answers Нет";
    } else {
      quiet = true;
    }
    if (asks && c.answer == ui::vbNo) {
      EXPECT_EQ(Calls(), checked);
      EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
      EXPECT_FLOAT_EQ(snr->PVal(), 0.3f);
    } else {
      EXPECT_EQ(Calls(), written);
      EXPECT_FLOAT_EQ(snr->KVal(), static_cast<float>(w->Kc()));
    }
    // The same pair typed by hand: judged alike (the flows of its runs are no proof of a typed pair).
    snr->KVal(1.02f);
    snr->PVal(0.3f);
    drv->calls.clear();
    w->EditKP.Text(0, SplPubV::FormatSignif(w->Kc(), 7));
    w->EditKP.OnEditFinished(0);
    w->EditKP.Text(1, SplPubV::FormatSignif(w->Pc(), 7));
    w->EditKP.OnEditFinished(1);
    w->lblTtl_Click(SplListF::kHand);
    if (asks) ui->ExpectMsgBox(ui::Containing("При расходе 50.000 л/мин новые коэффициенты"), ui::vbYes);
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Calls(), written);
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(quiet);
}

// The bound of 5 % pinned by a hand pair worked out by hand: over the meter's K 1.02, P 0.3, a P 2.49 higher changes
// what the meter reads at the rig's slow run of 50 l/min by 2.49 / 50 = 4.98 %, and less at every faster flow:
// written without a word; 2.51 higher, 5.02 %: asked, naming 50 l/min and the change.
TEST_F(ResultsOwnDriverTest, APairJustInsideTheBoundIsWrittenAndOneJustOutsideAsked) {
  struct Case {
    const char* p;
    const char* change;  // "" not asked
  };
  for (const Case& c : {Case{"2.79", ""}, Case{"2.81", "5.02"}}) {
    SCOPED_TRACE(c.p);
    Prepare({{60, 297.3, 297.3}, {60, 50, 50}});
    snr->DiameterVal(50);
    drv->calls.clear();
    w->EditKP.Text(0, "1.02");
    w->EditKP.OnEditFinished(0);
    w->EditKP.Text(1, c.p);
    w->EditKP.OnEditFinished(1);
    w->lblTtl_Click(SplListF::kHand);
    if (*c.change != 0) {
      ui->ExpectMsgBox(ui::Exactly(std::string("При расходе 50.000 л/мин новые коэффициенты (K 1.02, P ") + c.p +
                                   ") изменят показания прибора на " + c.change +
                                   " % против коэффициентов прибора (K 1.02, P 0.3).\r\n\r\nВсе равно записать в "
                                   "прибор?"),
                       ui::vbNo);
    }
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Calls(), *c.change != 0 ? checked : written);
  }
}

// A meter with a real offset, 4 l/min low, run at 50 and 300 l/min: the pair fitted through both runs reads them
// true, 8.7 % more than the meter's pair at 50 l/min, and is proved there by the runs; beyond them it changes the
// reading by 1.35 % at most. The write asks nothing, neither the window nor the row's write under it, and writes.
TEST_F(ResultsOwnDriverTest, TheFlowsAPairWasDeterminedAtAreNotJudged) {
  const auto reading = [](double q) { return q - 4; };
  Prepare({{60, 300, reading(300)}, {60, 50, reading(50)}});
  snr->DiameterVal(50);
  ASSERT_GE(w->Result(), 0);
  drv->calls.clear();
  w->lblTtl_Click(SplListF::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Calls(), written);
  EXPECT_FLOAT_EQ(snr->KVal(), static_cast<float>(w->Kc()));
}

// The meter's working range takes the flows the rig calibrates meters of its size at: runs of other 50 mm meters at
// 50 l/min that the rig returned to (two records) make 50 l/min a flow the pair will be used at, and so does one
// run of the meter itself; one record of another meter is a stray and counts for nothing, nor does a 25 mm meter's
// run. Without them the range is the meter's own bore down to its slow runs' 0.5 m/s (58.905 l/min); a meter of no
// known size and no maximum flow has no range but its runs, where the pair was determined.
TEST_F(ResultsOwnDriverTest, TheRigsRunsOfMetersOfItsSizeBelongToItsRange) {
  struct Case {
    const char* what;
    double diameter;       // the meter's
    double otherDiameter;  // 0: no other run
    int otherRuns;         // how many
    bool own;              // the runs are the meter's own (its model and serial number)
    const char* flow;      // where it asks, "" nowhere
  };
  const Case cases[] = {{"two runs of another 50 mm meter", 50, 50, 2, false, "50.000"},
                        {"one run of another 50 mm meter", 50, 50, 1, false, "58.905"},
                        {"one run of the meter itself", 50, 50, 1, true, "50.000"},
                        {"two runs of a 25 mm meter", 50, 25, 2, false, "58.905"},
                        {"none", 50, 0, 0, false, "58.905"},
                        {"none, the meter of no known size", 0, 0, 0, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare({});
    snr->DiameterVal(static_cast<float>(c.diameter));
    snr->DevName("GT10");
    snr->DevNumTxt("1234");
    for (int i = 0; i < c.otherRuns; ++i) {
      const int32_t other = AddRuns({{60, 50 + 0.1 * i, 50.1}});
      At(other).Diameter = c.otherDiameter;
      At(other).RunTime = i / (24.0 * 60);  // a minute apart
      std::string_view texts[static_cast<int>(ProtText::Count)] = {};
      texts[static_cast<int>(ProtText::DevName)] = "GT10";
      texts[static_cast<int>(ProtText::DevNum)] = c.own ? "1234" : "1235";
      At(other).SetTexts(texts);
    }
    // Two runs 12.6 % apart, the second read 0.3 % off.
    const int32_t beg = AddRuns({{60, 297.3, 297.3 * 1.003}, {60, 261.9, 261.9}});
    Open(beg, beg + 1);
    ASSERT_GE(w->Result(), 0);
    drv->calls.clear();
    const bool asks = *c.flow != 0;
    if (asks)
      ui->ExpectMsgBox(ui::Containing(std::string("При расходе ") + c.flow + " л/мин новые коэффициенты"), ui::vbNo);
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Calls(), asks ? checked : written);
  }
}

// A healthy write asks nothing whatever the journal holds of other meters: one record of another 50 mm meter at
// 2 l/min (a test of a stray meter) leaves a pair that corrects an offset of 0.2 l/min silent, where a flow of 2 l/min
// would make it a tenth of the reading, and so does one run of three meters there (three records of one moment). The
// rig returning to 2 l/min (three runs) or the meter's own run there makes the flow the meter's, and the same pair is
// asked about at it.
TEST_F(ResultsOwnDriverTest, AStrayRecordOfAnotherMeterDoesNotDragTheRange) {
  struct Case {
    const char* what;
    int records;
    bool own;
    bool asks;
    bool oneRun = false;  // the records of one moment
  };
  const Case cases[] = {{"one record of another meter", 1, false, false},
                        {"three runs of other meters", 3, false, true},
                        {"one run of three other meters", 3, false, false, true},
                        {"one record of the meter itself", 1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare({});
    snr->DiameterVal(50);
    snr->DevName("FB");
    snr->DevNumTxt("77");
    for (int i = 0; i < c.records; ++i) {
      const int32_t at = AddRuns({{600, 20 + 0.2 * i, 20}});  // 2 l/min and a little more
      At(at).RunTime = c.oneRun ? 0 : i / (24.0 * 60);
      std::string_view texts[static_cast<int>(ProtText::Count)] = {};
      texts[static_cast<int>(ProtText::DevName)] = "FB";
      texts[static_cast<int>(ProtText::DevNum)] = c.own ? "77" : "78";
      At(at).SetTexts(texts);
    }
    const KPGuard::Command command("Записать");
    if (c.asks) ui->ExpectMsgBox(ui::Containing("При расходе 2.000 л/мин новые коэффициенты"), ui::vbNo);
    EXPECT_EQ(KPGuard::LetPair(snr.get(), 1, 0, 0.996, 0.2), !c.asks);
    ASSERT_TRUE(ui->VerifyScript());
  }
}

// A calculated pair that is none (no chosen run holds a K of the meter's, as a mass meter's runs do, or a type with
// no method) is not shown as a pair, and its write says why and writes nothing.
TEST_F(ResultsOwnDriverTest, NoCalculatedPairShowsNoneAndItsWriteSaysWhy) {
  struct Case {
    const char* what;
    int32_t type;
    std::vector<RunRec> runs;
    const char* shown;
    const char* box;
  };
  const Case cases[] = {
      {"runs with K 0",
       0,
       {{60, 100, 100.5, 0.0f, 0.0f}, {60, 50, 50.2, 0.0f, 0.0f}},
       "нет точек",
       "Расчетных коэффициентов нет: среди отмеченных точек нет ни одной, снятой с коэффициентом K прибора."},
      {"no run chosen",
       0,
       {{60, 100, 100.5, 1.02f, 0.3f, 0, false}},
       "нет точек",
       "Расчетных коэффициентов нет: среди отмеченных точек нет ни одной, снятой с коэффициентом K прибора."},
      {"a type without a method", 12, kWorked, "не рассчитываются",
       "Для этого типа расчета коэффициенты не рассчитываются."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplPubV::Lists().CalcType = c.type;
    Prepare(c.runs);
    EXPECT_LT(w->Result(), 0);
    EXPECT_EQ(w->LblKP.Text(0), c.shown);
    EXPECT_EQ(w->LblKP.Text(1), "");
    ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_TRUE(Calls().empty());
    EXPECT_FLOAT_EQ(snr->KVal(), 1.02f);
    // The hand pair is written as ever.
    w->lblTtl_Click(SplListF::kHand);
    w->lblTtl_Click(SplListF::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Calls(), written);
  }
  SplPubV::Lists().CalcType = 0;
}

}  // namespace
