// The K and P of a run's record are the pair the meter held, on the built-in rig through the program's windows: a pair
// pasted or typed into a connected meter's row and not written stays the row's own, shown as not the meter's until a
// write or a read makes it so, and a write the session's end cut short leaves the row so at the next start. A run
// with rows that name no meter says so and records none of them; the results window's write into a row that names
// no meter says why it cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ovtabf.h"
#include "base/appstate.h"
#include "base/devcolumns.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 243;
constexpr int kDevCom = 244;
constexpr int kRefRow = 8;
constexpr int kGT10 = 1;
constexpr int kGT77 = 3;
constexpr uint16_t kGT10Coefficients = 0xC002;  // K+ and P+ of the GT10, floats

class MeterPair : public RigProgram {
 protected:
  MeterPair() : RigProgram(kCounterCom, kDevCom) {}

  // The back colour of the cell of a device row and column in the view shown; nullopt when the view has none.
  std::optional<ui::Color> CellColour(int row, int col) {
    OvTabF& t = Tab();
    for (int g = 1; g < t.Grid.Rows(); ++g) {
      if (t.Grid.RowData(g) != row) continue;
      for (int b = 0; b < t.Grid.Cols(); ++b) {
        if (t.Grid.ColData(b) != col) continue;
        // The current cell shows the selection; its own colour is what it gets back when left.
        if (g == t.Grid.Row() && b == t.Grid.Col()) return std::nullopt;
        return t.Grid.Cell(g, b).backColor;
      }
    }
    return std::nullopt;
  }
  // Whether the device table shows the row's pair as not its meter's (both cells agree).
  bool ShownAsNotTheMeters(int row) {
    const std::optional<ui::Color> k = CellColour(row, ColKprm), p = CellColour(row, ColPprm);
    EXPECT_TRUE(k && p) << "row " << row << " shows no K and P cells";
    EXPECT_EQ(k, p) << "row " << row;
    return k == OvTabF::kNotMetersColor;
  }
  void Connect(int row) {
    SelectDevice(row);
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(row).Connected(), 0) << "row " << row;
  }
  // One timed run to its end, its records taken.
  void RunOnce() {
    Command(SplMngF::kRun);
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    ASSERT_TRUE(ui->VerifyScript());
    Command(SplMngF::kSetup);
  }
  // The newest journal record of a meter, by its model name.
  std::vector<std::string> NewestRecordOf(const std::string& model) {
    const auto journal = Journal();
    for (auto it = journal.rbegin(); it != journal.rend(); ++it)
      if (it->size() > 25 && (*it)[2] == model) return *it;
    ADD_FAILURE() << "no record of " << model;
    return std::vector<std::string>(31);
  }
};

TEST_F(MeterPair, APastedOrTypedPairIsNotTheMetersUntilWrittenOrRead) {
  rig->EmMeter(kGT10)->SetHoldingFloat(kGT10Coefficients, 1.02f);
  rig->EmMeter(kGT10)->SetHoldingFloat(kGT10Coefficients + 2, 0.5f);
  Connect(kGT10);
  Connect(kGT77);
  ASSERT_EQ(Row(kGT10).KTxt(), "1.02");
  const std::string gt77K = Row(kGT77).KTxt(), gt77P = Row(kGT77).PTxt();
  ASSERT_NE(gt77K, "1.02");
  EXPECT_FALSE(ShownAsNotTheMeters(kGT10));
  EXPECT_FALSE(ShownAsNotTheMeters(kGT77));

  // GT10's pair pasted into GT77's row, nothing written into the GT77; a K typed into GT10's row.
  SelectDevice(kGT10);
  Tool(DevCmdM::kCopy);
  SelectDevice(kGT77);
  Tool(DevCmdM::kPaste);
  EXPECT_EQ(Row(kGT77).KTxt(), "1.02");
  EXPECT_EQ(Row(kGT77).PTxt(), "0.5");
  TypeIntoCell(kGT10, ColKprm, "1.01");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Row(kGT10).KTxt(), "1.01");
  SelectDevice(kRefRow);
  EXPECT_TRUE(ShownAsNotTheMeters(kGT77)) << "pasted";
  EXPECT_TRUE(ShownAsNotTheMeters(kGT10)) << "typed";
  EXPECT_FLOAT_EQ(rig->EmMeter(kGT10)->HoldingFloat(kGT10Coefficients), 1.02f) << "nothing was written";

  // A run records the pairs the meters hold, and leaves the rows as they were.
  DriveC* drive = nullptr;
  PrepareTimedRun(kRefRow, {}, drive);
  if (HasFatalFailure()) return;
  RunOnce();
  if (HasFatalFailure()) return;
  const std::vector<std::string> gt10 = NewestRecordOf(Row(kGT10).DevName());
  const std::vector<std::string> gt77 = NewestRecordOf(Row(kGT77).DevName());
  EXPECT_EQ(gt10[24], "1.02") << "K of the GT10's record";
  EXPECT_EQ(gt10[25], "0.5");
  EXPECT_EQ(gt10[8], "1.02") << "the main range's K";
  EXPECT_EQ(gt77[24], gt77K) << "K of the GT77's record";
  EXPECT_EQ(gt77[25], gt77P);
  EXPECT_EQ(gt77[8], gt77K);
  EXPECT_EQ(Row(kGT10).KTxt(), "1.01");
  EXPECT_EQ(Row(kGT77).KTxt(), "1.02");

  // Written, the GT10's typed K is its meter's; read, the GT77's row takes the meter's pair back.
  Menu(1);
  SelectDevice(kGT10);
  Tool(DevCmdM::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FLOAT_EQ(rig->EmMeter(kGT10)->HoldingFloat(kGT10Coefficients), 1.01f);
  SelectDevice(kGT77);
  Tool(DevCmdM::kRead);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Row(kGT77).KTxt(), gt77K);
  SelectDevice(kRefRow);
  EXPECT_FALSE(ShownAsNotTheMeters(kGT10)) << "written and read back";
  EXPECT_FALSE(ShownAsNotTheMeters(kGT77)) << "read";
  Menu(2);
  RunOnce();
  if (HasFatalFailure()) return;
  EXPECT_EQ(NewestRecordOf(Row(kGT10).DevName())[24], "1.01");
}

// "Записать" cut short by the session's end after the pulse weight and before K and P: the meter holds its old K,
// the close saves the row with the typed one, and the next start shows the row's pair as not the meter's.
TEST_F(MeterPair, AWriteCutByTheSessionsEndLeavesTheRowMarkedAtTheNextStart) {
  Connect(kGT10);
  TypeIntoCell(kGT10, ColKprm, "1.01");
  if (HasFatalFailure()) return;
  // The session ends while the meter has taken the pulse weight and not yet K and P: from the answer to the pulse
  // weight's write on, the meter takes nothing at K's register and above, and the write's failure box is where the
  // session's end finds the program.
  stx::sim::EmMeterSim* meter = rig->EmMeter(kGT10);
  meter->SetAnswerRewrite(0, [meter](const stx::sim::Bytes& answer) {
    if (answer.size() >= 4 && answer[1] == 0x10 && answer[2] == 0xC0 && answer[3] == 0x00) meter->SetLimit(0xC002);
    return answer;
  });
  ui->ExpectMsgBox(ui::Containing("Ошибка"), ui::vbOK).Then([] { SplMainM::EndSession(); });
  SelectDevice(kGT10);
  Tool(DevCmdM::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_EQ(MainWin(), nullptr) << "the session ended";
  meter->SetAnswerRewrite(0, {});
  meter->SetLimit(0x10000);
  EXPECT_FLOAT_EQ(rig->EmMeter(kGT10)->HoldingFloat(kGT10Coefficients), 1.0f) << "K was never written";
  EXPECT_FLOAT_EQ(rig->EmMeter(kGT10)->HoldingFloat(0xC000), 100.0f) << "the pulse weight was";

  const std::optional<std::string> text = stx::files::ReadText1251(Path("DevTab.cfg"));
  ASSERT_TRUE(text);
  const std::vector<std::string> lines = stx::files::SplitLines(*text);
  const auto rows = std::find(lines.begin(), lines.end(), "[SNRSETTINGS]");
  ASSERT_NE(rows, lines.end());
  ASSERT_LT(rows + kGT10, lines.end());
  const std::vector<std::string> saved = stx::Split(*(rows + kGT10), ",");
  ASSERT_EQ(saved.size(), 47u) << *(rows + kGT10);
  EXPECT_EQ(saved[15], "1.01") << "the row's K, where it always stood";
  EXPECT_EQ(saved[46], "1|0") << "the meter's pair";

  ASSERT_TRUE(Start()) << "the next start";
  RefreshComPortNames();
  CounterLine().NumPort(static_cast<int16_t>(kCounterCom));
  DevLine().NumPort(static_cast<int16_t>(kDevCom));
  EXPECT_EQ(Row(kGT10).KTxt(), "1.01");
  EXPECT_FALSE(Row(kGT10).PairIsMeters());
  EXPECT_EQ(Row(kGT10).RunK(), 1.0f) << "what a run would record";
  SelectDevice(kRefRow);
  EXPECT_TRUE(ShownAsNotTheMeters(kGT10));
}

// Rows turned on that name no meter (never connected, nothing typed) run, but the run's start names them and no
// record is made of them; the rig's references run as always.
TEST_F(MeterPair, ARunSaysWhichRowsNameNoMeterAndRecordsNoneOfThem) {
  for (const int row : {2, 9}) {
    Row(row).EntryName("Прибор " + std::to_string(row));
    Row(row).GrNum(1);
    Row(row).ImpulseWOutVal(100);
    Row(row).KTxt("1");
    Row(row).PTxt("0");
    ASSERT_FALSE(Row(row).NamesMeter());
    DevTablePtr()->UpdateRow(row);
  }
  DriveC* drive = nullptr;
  PrepareTimedRun(kRefRow, {kGT10}, drive);
  if (HasFatalFailure()) return;
  ui->ExpectMsgBox(ui::Containing("Прибор 2, Прибор 9"), ui::vbOK);
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
  Command(SplMngF::kRun);
  ASSERT_TRUE(ToTheEnd());
  ASSERT_TRUE(ui->VerifyScript());
  for (const ui::BoxRecord& box : ui->Boxes()) {
    if (box.prompt.find("Прибор 2, Прибор 9") != std::string::npos) {
      EXPECT_EQ(box.title, "Запуск");
    }
  }
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u) << "one record, the GT10's";
  EXPECT_EQ(journal[0][2], Row(kGT10).DevName());
  Command(SplMngF::kSetup);

  // A journal of before holds a run of the row that named no meter: the processing page shows the row, and the
  // results window's write into it says why nothing is written.
  PrtclFun::ProtSource src;
  src.Link = Row(2).Link();
  src.Direction = 1;
  src.KVal = 1;
  src.Volume = 100.4;
  PrtclFun::ProtRun old;
  old.Now = 46000.5;
  old.WorkTime = 60;
  old.TmlVolume = 100;
  old.WaterPart = "20.00|0.100";
  PrtclFun::ProtRecords().push_back(PrtclFun::ParseRecordLine(PrtclFun::RecordLine(src, old)));
  PrtclFun::ProtIndex().push_back(static_cast<int32_t>(PrtclFun::ProtRecords().size()) - 1);
  Row(2).CalcMode(0);
  Menu(3);
  auto* results = dynamic_cast<SplListF*>(AppWindows::Results().get());
  ASSERT_NE(results, nullptr);
  SelectDevice(2);
  ui->ClearBoxes();
  ui->ExpectMsgBox(ui::Containing("Прибор не подключен"), ui::vbOK);
  results->lblTtl_Click(SplListF::kHand);
  results->lblTtl_Click(SplListF::kWrite);
  EXPECT_TRUE(ui->VerifyScript());
}

}  // namespace
}  // namespace e2e
