// The single-channel meter's service window against its simulated meter: the rows of each layout, the enabling
// rules, the operator's edits, where it opens, and what its reads and writes show and send.
#include <algorithm>
#include <string>
#include <vector>

#include "drivers/ultrasonic/register.h"
#include "link/counter/rs232c.h"
#include "rig/impcntc.h"
#include "sim/pty_pair.h"
#include "us311_view_fixture.h"

namespace us311 {
namespace {

// Lists the captions in row order, so that a test can ask whether a layout has a row at all
// without knowing its index. The index is int16_t like the row members of the window.
std::vector<std::string> Titles(const QRNEdit& t) {
  std::vector<std::string> r;
  for (int16_t i = 0; i < t.ItemCount(); ++i) r.push_back(t.ItemCaption(i));
  return r;
}
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// ---------------------------------------------------------------------------------------------------- layout
TEST_F(View311Test, RowsOfEachLayout) {
  // dev and ext are the full row counts expected of the two tables, for the variant started with
  // or without a checksum in the meter.
  struct Case {
    int variant;
    bool crc;
    int dev, ext;
  };
  // The checksum adds one row to the right table: 16 against 15 for variants 0 and 1, 10 against 9
  // for 3 and 5. The left table has 32 rows in all four cases, although some of its captions
  // differ between the layouts.
  for (const Case& c : {Case{0, true, 32, 16}, Case{1, false, 32, 15}, Case{3, true, 32, 10}, Case{5, false, 32, 9}}) {
    SCOPED_TRACE(c.variant);
    Start(c.variant, c.crc);
    Window& w = Open();
    EXPECT_EQ(w.ParamDev.ItemCount(), c.dev);
    EXPECT_EQ(w.ParamExt.ItemCount(), c.ext);
    EXPECT_EQ(w.ParamDev.CmdCount(), 3);
    EXPECT_EQ(w.ParamDev.CmdCaption(w.mCmdSet), "Установить");
    EXPECT_EQ(w.RangePrm.CmdCaption(w.mRangeWrite), "Записать");
    const auto dev = Titles(w.ParamDev), ext = Titles(w.ParamExt);
    // Texts with Latin letters inside Cyrillic words keep them.
    EXPECT_TRUE(Has(dev, "K" "онстанта преобр. выхода №1, имп/л"));
    // The layouts divide between variants 2 and 3. This caption, the two after it and the delay
    // limit all change there, so a new variant has to be put on the right side of each of these
    // comparisons.
    EXPECT_EQ(Has(dev, "Осевая база, мм"), c.variant > 2);
    EXPECT_EQ(Has(dev, "Эталонная дл. полуволны, мкс"), c.variant <= 2);
    EXPECT_EQ(Has(ext, "Выч. частота УЗC, МГц"), c.variant <= 2);
    EXPECT_EQ(Has(ext, "Контрольная сумма ПО"), c.crc);
    EXPECT_EQ(w.DelayLimit(), c.variant > 2 ? 10.0f : 5.0f);
    EXPECT_FALSE(w.ParamDev.CanEdit(w.mRowDate));
    EXPECT_FALSE(w.ParamDev.CanEdit(w.mRowTime));
    EXPECT_TRUE(w.ParamExt.CanEdit(w.mRowTemp));
    EXPECT_EQ(w.ParamExt.CanEdit(w.mRowMaxQ), c.variant == 5);
    // The half-wave, second amplitude and calculated frequency rows are looked at in the early
    // layouts alone; their row members are not used for variants above 2.
    if (c.variant <= 2) {
      EXPECT_FALSE(w.ParamDev.CanEdit(w.mRowHalf1));
      EXPECT_EQ(w.ParamExt.ItemColorTtl(w.mRowAmp2), ViewFALPO311::kNoResult);
      EXPECT_EQ(w.ParamExt.Text(w.mRowFreqCalc), "");
    }
    EXPECT_EQ(w.Caption(), snr->DevName());
    EXPECT_TRUE(w.Topmost());
    // The window goes first, then the driver is taken off the line, and the line is stopped last.
    // The next pass starts another variant within the same test, and w must not be used once win
    // is reset.
    w.Unload();
    win.reset();
    d311.CommDev(nullptr);
    line->DevStop();
  }
}

// Together with the layout test, which finds the row locked for variants 0, 1 and 3, this sets the
// edge at variant 4.
TEST_F(View311Test, TheMaximumFlowIsEditableOnlyWhereTheMeterKeepsIt) {
  for (int v : {4, 5}) {
    Start(v);
    // Open fills win, and win is read in the argument of the same expression. C++17 evaluates the
    // object before the arguments, so the window exists by then; moving Open into the argument
    // list would break this.
    EXPECT_TRUE(Open().ParamExt.CanEdit(win->mRowMaxQ));
    win.reset();
    d311.CommDev(nullptr);
    line->DevStop();
  }
}

TEST_F(View311Test, ColumnsLineUp) {
  Start(0, true);
  Window& w = Open();
  EXPECT_EQ(w.ParamExt.Left(), w.ParamDev.Width());
  EXPECT_EQ(w.ParamExt.Top(), 0);
  EXPECT_EQ(w.lblErrTtl.Top(), w.ParamExt.Height() + 30);
  EXPECT_EQ(w.lblErr.UBound(), 5);
  // The step is the width left beside the title divided by 6.5. Six labels, indices 0 to 5, take
  // six steps and leave half a step over.
  EXPECT_NEAR(w.lblErr[1].Left() - w.lblErr[0].Left(), (w.ParamExt.Width() - w.lblErrTtl.Width()) / 6.5, 1e-6);
  EXPECT_EQ(w.lblErr[5].ToolTipText(), "Принижение нижнего порога по расходу, заданного для УВ №1");
  EXPECT_EQ(w.RangePrm.Left(), w.ParamExt.Left());
  EXPECT_EQ(w.RangePrm.Width(), w.ParamExt.Width());
  // Both columns end on one line: the range table's bottom meets the bottom of lblInit, which
  // itself stands directly under the left table. The form's inner height is checked against the
  // same edge below.
  EXPECT_NEAR(w.RangePrm.Top() + w.RangePrm.Height(), w.lblInit.Top() + w.lblInit.Height(), 1e-6);
  EXPECT_NEAR(w.lblInit.Top(), w.ParamDev.Top() + w.ParamDev.Height(), 1e-6);
  EXPECT_GE(w.RangePrm.Top(), w.lblErrTtl.Top() + w.lblErrTtl.Height() + 30 - 1e-6);
  EXPECT_NEAR(w.ScaleHeight(), w.lblInit.Top() + w.lblInit.Height(), 1);
}

TEST_F(View311Test, PlaceFromTheSlotOrTheDesign) {
  Start(3);
  Window& w = Open();
  EXPECT_EQ(w.Left(), 1200);
  EXPECT_EQ(w.Top(), 900);
  w.Show();  // a place is kept only from a window shown since its load, as ViewDev shows it
  const double width = w.Width();
  w.Move(2400, 1500, width, w.Height());
  int cancel = 0;
  // The place is stored at the query to unload, so the handler is called by hand before the window
  // is destroyed. The next Open then takes 2400 and 1500 from the slot in place of the design's
  // 1200 and 900.
  w.OnQueryUnload(cancel, 0);
  EXPECT_EQ(WinPos()[ViewFALPO311::kSlot].Left, 2400);
  win.reset();
  Window& again = Open();
  EXPECT_EQ(again.Left(), 2400);
  EXPECT_EQ(again.Top(), 1500);
  EXPECT_EQ(again.Width(), width);
}

TEST_F(View311Test, AFailedChecksumReadIsReportedAndShown) {
  Start(0, true);
  // The checksum is read while the window opens, so both the register that gets no answer and the
  // expected box have to be in place before Open.
  Crc16List()[0].Register = 8;  // not answered
  ui->ExpectMsgBox(ui::Containing("\r\n\r\nОшибка при чтении контрольной суммы из прибора."), ui::vbOK)
      .WithTitle(ui::Exactly("VerId"));
  Window& w = Open();
  ASSERT_FALSE(ui->Boxes().empty());
  const std::string prompt = ui->Boxes().front().prompt;
  // Cutting at the first line break proves that the text ahead of it is a single line and that
  // nothing follows the sentence. The looser match in the script would let both pass.
  EXPECT_EQ(prompt.substr(prompt.find("\r\n")), "\r\n\r\nОшибка при чтении контрольной суммы из прибора.");
  EXPECT_EQ(w.DevCRC(), 0);
  // A failed read leaves the checksum 0 and still prints it, so the red value is what tells it
  // from a checksum that was read.
  EXPECT_EQ(w.ParamExt.Text(w.mRowCrc), "0x0");
  EXPECT_EQ(w.ParamExt.ItemColorVal(w.mRowCrc), ViewFALPO311::kRed);
}

TEST_F(View311Test, TheChecksumShowsInHexadecimal) {
  Start(4, true);
  Window& w = Open();
  EXPECT_EQ(w.ParamExt.Text(w.mRowCrc), "0x1A2B");
  EXPECT_EQ(w.ParamExt.ItemColorVal(w.mRowCrc), w.ParamExt.ColorValue());
}

// ---------------------------------------------------------------------------------------------------- enabling
TEST_F(View311Test, CommandsFollowTheModeAndTheCalibrationResults) {
  struct Case {
    uint16_t mode;
    float dt0, delay, half;
    bool write, set, cal;
  };
  // Write is enabled in modes 1 to 3 and the defaults command in 2 and 3. The calibration label
  // goes out only in the third case, where all three results are nonzero: a delay of 0 in the
  // fourth or a half wave of 0 in the last is enough to keep it on.
  const Case cases[] = {
      {0, 0, 0, 0, false, false, true},          {1, 0, 0, 0, true, false, true},
      {2, 0.001f, 1, 1, true, true, false},      {3, 0.001f, 0, 1, true, true, true},
      {7, 0, 0, 0, false, false, true},          {2, 0.001f, 1, 0, true, true, true},
  };
  Start(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The registers are set before Open because the window reads the meter as it opens, and the
    // enabling follows from that first read. Each case gets a new window for the same reason.
    meter->SetInput(102, c.mode);
    meter->SetHoldingFloat(0xC0C8, c.dt0);
    meter->SetHoldingFloat(0xC0D4, c.delay);
    meter->SetHoldingFloat(0xC0E4, c.half);
    Window& w = Open();
    EXPECT_EQ(w.ParamDev.CmdEnabled(w.mCmdWrite), c.write);
    EXPECT_EQ(w.ParamDev.CmdEnabled(w.mCmdSet), c.set);
    EXPECT_EQ(w.lblInit.Enabled(), c.cal);
    EXPECT_TRUE(w.ParamDev.CmdEnabled(w.mCmdRead));
    // The range table is stricter than the device table: in mode 1 the device settings can be
    // written but the ranges cannot.
    EXPECT_EQ(w.RangePrm.CmdEnabled(w.mRangeWrite), c.mode == 2 || c.mode == 3);
    // A mode above 3, here 7, has no text of its own and leaves the row blank.
    if (c.mode > 3) {
      EXPECT_EQ(w.ParamExt.Text(w.mRowMode), "");
    }
    EXPECT_EQ(w.ParamExt.ItemColorVal(w.mRowMode), c.mode == 0 ? ViewFALPO311::kDarkRed : w.ParamExt.ColorValueLock());
    // EnableCommands(false) overrides the calibration results: the label goes out even in the
    // cases that had it enabled.
    w.EnableCommands(false);
    EXPECT_FALSE(w.lblInit.Enabled());
    win.reset();
  }
}

// ---------------------------------------------------------------------------------------------------- edits
TEST_F(View311Test, EditsOfTheSettings) {
  Start(3);
  // The output starts as type 3, so entering type 1 below is a real change that has to bring other
  // link texts.
  meter->SetHolding(19, 3);
  Window& w = Open();
  // The output type brings its link texts; the chosen entry stays.
  w.ParamDev.Value(w.mRowOutLink, Variant::FromLong(2));
  Enter(w.ParamDev, w.mRowOutType, Variant::FromLong(1));
  const auto texts = w.ParamDev.Item(w.mRowOutLink)->ListVal();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[1], "Ошибка \"Нет УЗС\"");
  EXPECT_EQ(texts[5], "Подключено вн. питание");
  EXPECT_EQ(Num(w.ParamDev, w.mRowOutLink), 2);
  EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowOutType), ViewFALPO311::kRed);
  Enter(w.ParamDev, w.mRowOutType, Variant::FromLong(0));
  // Type 0 leaves one blank entry in the list, in place of the six link texts.
  EXPECT_EQ(w.ParamDev.Item(w.mRowOutLink)->ListVal(), (std::vector<std::string>{" "}));
  // The shift in half hours, halves upwards.
  for (const auto& [in, out] : {std::pair{2.74, 2.5}, {-0.76, -1.0}, {0.25, 0.5}, {-0.25, 0.0}}) {
    // The value is doubled, rounded and halved. 2.74 gives 5.48, then 5, then 2.5; -0.76 gives
    // -1.52, then -2, then -1. Ties go up, not away from zero: 0.25 becomes 0.5 but -0.25 becomes
    // 0.
    Enter(w.ParamDev, w.mRowShift, Variant(in));
    EXPECT_EQ(Num(w.ParamDev, w.mRowShift), out) << in;
  }
  // An address the meter cannot answer at is refused with words and leaves the row as it was.
  for (int a : {0, 247, -3}) {
    ui->ExpectMsgBox(ui::Exactly("Значение \"Сетевой адрес прибора\" (" + std::to_string(a) + ") вне пределов, которые может хранить прибор: от 1 до 246."), ui::vbOK)
        .WithTitle(ui::Exactly("Запись в прибор"));
    // 247 is the first address above the range and 0 the first below it; 246 is taken further
    // down. The row has to read 1 after each refusal, so a refused number is not left over for the
    // next pass.
    Enter(w.ParamDev, w.mRowNode, Variant::FromLong(a));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Num(w.ParamDev, w.mRowNode), 1) << a;
  }
  Enter(w.ParamDev, w.mRowNode, Variant::FromLong(246));
  EXPECT_EQ(Num(w.ParamDev, w.mRowNode), 246);
  // The water temperature brings the table speed of sound.
  Enter(w.ParamExt, w.mRowTemp, Variant(20.0f));
  EXPECT_NEAR(Num(w.ParamExt, w.mRowTabSpeed), 1482.3, 0.5);
  // The power type goes to the device row and its order option.
  Enter(w.ParamExt, w.mRowPower, Variant::FromLong(1));
  EXPECT_EQ(snr->Feature(), 1);
  EXPECT_EQ(snr->BarCodePrmV(1), snr->BarCodePrmV(1) == 0 ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------------- read
TEST_F(View311Test, ReadShowsTheMeter) {
  Start(0);
  // 0x05 has bits 0 and 2 set. Labels 0 and 2 are therefore marked and label 1, between them,
  // stays plain.
  meter->SetInput(103, 0x05);
  // The values stand just past their limits and the second read puts them on the limits: 0.0081
  // against 0.008, taken without its sign, and 5.1 against 5.0. A value equal to its limit is
  // still good.
  meter->SetHoldingFloat(0xC0C8, -0.0081f);
  meter->SetHoldingFloat(0xC0D4, 5.1f);
  // These are input registers. The holding register of the same number, 0xC0D8, is another value,
  // the pulse constant, so the two setters must not be swapped. Against 1.0 here, 1.021 in 0xC0DA
  // turns the half-wave titles red and 1.02 does not.
  meter->SetInputFloat(0xC0D8, 1.0f);
  meter->SetInputFloat(0xC0DA, 1.021f);
  meter->SetInputFloat(0xC0DE, 2.0f);
  // One register carries two rows: the low bits give output type 3 and the 128 bit gives level 1.
  meter->SetHolding(19, 3 + 128);
  meter->SetHolding(20, 2);
  meter->SetHolding(9, 2);
  Window& w = Open();
  EXPECT_EQ(w.ParamDev.Text(w.mRowDt0), "-0.0081");
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowDt0), ViewFALPO311::kRed);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowDelay), ViewFALPO311::kRed);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowHalf1), ViewFALPO311::kRed);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowHalf2), ViewFALPO311::kRed);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowProbes), ViewFALPO311::kRed);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowBase), ViewFALPO311::kBlack);
  EXPECT_EQ(Num(w.ParamDev, w.mRowOutType), 3);
  EXPECT_EQ(Num(w.ParamDev, w.mRowOutLevel), 1);
  EXPECT_EQ(w.ParamDev.Text(w.mRowOutLink), "Расход-");
  EXPECT_NEAR(Num(w.ParamDev, w.mRowKp), 1, 1e-6);
  EXPECT_NEAR(Num(w.ParamExt, w.mRowFreqKK), 2 * 1.106, 1e-5);
  EXPECT_TRUE(w.lblErr[0].GetFont().bold);
  EXPECT_FALSE(w.lblErr[1].GetFont().bold);
  EXPECT_EQ(w.lblErr[2].ForeColor(), ViewFALPO311::kRed);

  // Within the limits: no red titles.
  meter->SetHoldingFloat(0xC0C8, 0.008f);
  meter->SetHoldingFloat(0xC0D4, 5.0f);
  meter->SetInputFloat(0xC0DA, 1.02f);
  meter->SetHolding(9, 0);
  // The new register values reach the rows only through a read, which must also take the red off
  // titles that the first read had coloured.
  w.ParamDev.OnCmdPress(w.mCmdRead);
  EXPECT_EQ(w.ParamDev.Text(w.mRowDt0), "0.0080");
  for (int16_t r : {w.mRowDt0, w.mRowDelay, w.mRowHalf1, w.mRowProbes})
    EXPECT_NE(w.ParamDev.ItemColorTtl(r), ViewFALPO311::kRed) << r;
}

// With a temperature input the water rows come from the counter unit after each good read; a unit that does not
// answer, and an operator who does not ask again, leave them 0.
TEST_F(View311Test, WaterRowsFromASilentCounterUnit) {
  // The counter unit's line is a terminal of the test's own that nothing answers on.
  constexpr int kUnitCom = 248;
  stx::sim::PtyPair silentUnit(kUnitCom);
  ASSERT_TRUE(silentUnit.Ok());
  // The counter line is put on the silent terminal and the unit reset before the window opens, so
  // that the request made later goes to this terminal.
  ResetCounterLine()->NumPort(kUnitCom);
  ResetCounterUnit();
  Start(0);
  SplPubV::Water().WaterTempSet = 20;
  Window& w = Open();
  EXPECT_EQ(Num(w.ParamExt, w.mRowTemp), 20) << "the hand-set temperature while no input is used";
  SplPubV::Inputs().UseTempInput = 1;
  // "Нет" ends the retries. The water rows then fall to 0 rather than keep the hand-set 20 shown
  // before.
  ui->ExpectMsgBox(ui::Containing("Повторить измерение?"), ui::vbNo);
  w.ParamDev.OnCmdPress(w.mCmdRead);
  // The switch is program-wide state and is put back as soon as the read is over, so that later
  // tests do not ask a counter unit.
  SplPubV::Inputs().UseTempInput = 0;
  // Reading the terminal's other end shows that a request really went out. Without it, zeros in
  // the rows could also come from a unit that was never asked.
  const stx::sim::Bytes asked = silentUnit.Read(2000);
  EXPECT_NE(std::find(asked.begin(), asked.end(), 0x75), asked.end()) << "the unit was asked for its inputs";
  EXPECT_EQ(Num(w.ParamExt, w.mRowTemp), 0);
  EXPECT_EQ(Num(w.ParamExt, w.mRowTabSpeed), 0);
  EXPECT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite)) << "the meter's reading stands";
  // The unit is released before its line is reset, and both before silentUnit closes the terminal
  // at the end of the test.
  ReleaseCounterUnit();
  ResetCounterLine();
}

// Variant 3 has the wider limit and the same rule at its edge: 10.0 is good and 10.01 is red,
// where variant 0 already marks 5.1.
TEST_F(View311Test, TheLateDelayLimitIsTen) {
  Start(3);
  meter->SetHoldingFloat(0xC0D4, 10.0f);
  Window& w = Open();
  EXPECT_NE(w.ParamDev.ItemColorTtl(w.mRowDelay), ViewFALPO311::kRed);
  meter->SetHoldingFloat(0xC0D4, 10.01f);
  w.ParamDev.OnCmdPress(w.mCmdRead);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowDelay), ViewFALPO311::kRed);
}

TEST_F(View311Test, AFailedReadKeepsTheRows) {
  Start(0);
  meter->SetHolding(1, 33);
  Window& w = Open();
  ASSERT_EQ(Num(w.ParamDev, w.mRowAnsDelay), 33);
  meter->SetDeaf(true);
  ui->ExpectMsgBox(ui::Containing("\r\n\r\nОшибка при чтении из прибора."), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  w.ParamDev.OnCmdPress(w.mCmdRead);
  EXPECT_EQ(Num(w.ParamDev, w.mRowAnsDelay), 33);
  // The settings keep what was last read, but the mode drops to -1, no entry, and the write and
  // calibration commands go off with it. The window itself stays enabled, so the operator can read
  // again.
  EXPECT_EQ(Num(w.ParamExt, w.mRowMode), -1);
  EXPECT_FALSE(w.ParamDev.CmdEnabled(w.mCmdWrite));
  EXPECT_FALSE(w.lblInit.Enabled());
  EXPECT_TRUE(w.Enabled());
}

TEST_F(View311Test, AClockFarOffShowsNoShiftAndIsSetByTheNextWrite) {
  Start(0);
  meter->SetClockOffset(20 * 3600);
  Window& w = Open();
  EXPECT_EQ(Num(w.ParamDev, w.mRowShift), 0);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowShift), ViewFALPO311::kDarkRed);
  EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowShift), ViewFALPO311::kRed);
  // No row was edited here. The write sets the clock because its offset fits no shift that can be
  // shown, and it goes to the shift of 0 in the row; the 3 s allow for the time the exchange
  // takes.
  w.WriteDevice();
  EXPECT_NEAR(meter->ClockOffset(), 0, 3);

  // Two half hours ahead: the shift shows 1 hour and the clock stays.
  meter->SetClockOffset(3600);
  w.ReadDevice();
  EXPECT_EQ(Num(w.ParamDev, w.mRowShift), 1);
  EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowShift), w.ParamDev.ColorTitle());
  // The log is cleared after the read, so an empty log means that this write sent nothing, the
  // clock included.
  meter->ClearRequests();
  w.WriteDevice();
  EXPECT_TRUE(meter->Requests().empty());
}

// The shift row at and either side of each of its edges, through the window, with the computer's time held on a
// whole second whose day fraction a date cannot hold exactly: a clock a quarter of an hour ahead is the half-hour
// rounding's edge, and rounds up; 8 hours ahead and 16 behind are the last shifts shown.
TEST_F(View311Test, TheClockShiftAtEachEdge) {
  Start(0);
  // 14.12.2026 12:00:02: the clock 900 s ahead, compared as dates or in seconds not rounded to the millisecond,
  // falls short of a quarter hour at this second.
  constexpr int64_t kLocal = 1'797'249'602;
  meter->HoldLocalTime(kLocal);
  // The program's clock is held at the same second as the meter's, as a date counted in days. The
  // lambda needs no capture because kLocal is constexpr.
  drv::SetClock([] { return drv::kEpochDate + static_cast<double>(kLocal) / 86400.0; });

  struct Case {
    int32_t offset;  // the meter's clock less the computer's, seconds
    double shown;    // hours; 0 out of range
    bool inRange;    // the normal title colour, not dark red
    bool red;        // the value red: more than 3.6 s off the shift shown
  };
  // The shift is the offset in half hours, rounded with ties upwards: 900 s is 0.5 of one and
  // gives 0.5 h, -900 s is -0.5 and gives 0, -901 s gives -0.5 h. The range is judged by the
  // offset before rounding, so 28801 s is out although it would round to 8 h. At 1800 s the clock
  // agrees with the shift shown and the value is not red; at 900 s it is 900 s off and red.
  const Case cases[] = {
      {899, 0, true, true},         {900, 0.5, true, true},     {901, 0.5, true, true},     {-899, 0, true, true},
      {-900, 0, true, true},        {-901, -0.5, true, true},   {1800, 0.5, true, false},   {27000, 7.5, true, false},
      {28799, 8, true, false},      {28800, 8, true, false},    {28801, 0, false, true},    {30600, 0, false, true},
      {-55800, -15.5, true, false}, {-57599, -16, true, false}, {-57600, -16, true, false}, {-57601, 0, false, true},
      {-59400, 0, false, true},
  };
  // One window serves all the cases, so each read also has to clear the colours of the one before:
  // -55800 is in range right after two cases that are not.
  Window& w = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    meter->SetClockOffset(c.offset);
    w.ReadDevice();
    EXPECT_EQ(Num(w.ParamDev, w.mRowShift), c.shown);
    EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowShift), c.inRange ? w.ParamDev.ColorTitle() : ViewFALPO311::kDarkRed);
    EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowShift) == ViewFALPO311::kRed, c.red);
  }
}

// ---------------------------------------------------------------------------------------------------- write
TEST_F(View311Test, NothingChangedSendsNothing) {
  Start(3);
  Window& w = Open();
  // Opening the window has already filled the log with reads; clearing it here leaves only what
  // the write command sends.
  meter->ClearRequests();
  w.ParamDev.OnCmdPress(w.mCmdWrite);
  EXPECT_TRUE(meter->Requests().empty());
  EXPECT_TRUE(w.Enabled());
}

TEST_F(View311Test, InServiceModeTheSetupRowsAreRefused) {
  Start(0);
  // The base is given a known value before the window reads it, so that an unchanged 100
  // afterwards proves the 120 was held back.
  meter->SetHoldingFloat(0xC0CA, 100.0f);
  Window& w = Open();
  Enter(w.ParamDev, w.mRowBase, Variant(120.0f));
  Enter(w.ParamDev, w.mRowMedian, Variant(int16_t{7}));
  ui->ExpectMsgBox(ui::Exactly("В режиме «СЕРВИС» не все измененные\r\nпараметры можно записать в прибор.\r\n\r\n"
                               "Прочитайте прибор, чтобы узнать, какие\r\nпараметры в прибор записаны, а какие нет."),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Запись параметров в прибор"));
  w.WriteDevice();
  EXPECT_EQ(meter->Holding(10), 7);
  EXPECT_EQ(meter->HoldingFloat(0xC0CA), 100.0f);
  // The median was written and the base was not, so the rows no longer tell what the meter holds.
  // Writing stays off until the next read, as the box asks.
  EXPECT_FALSE(w.ParamDev.CmdEnabled(w.mCmdWrite));
  EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowBase), ViewFALPO311::kRed);
}

// A setup-only row changed alone in "СЕРВИС": nothing goes to the meter, and the operator is told so rather than
// left with a red value he takes for written.
TEST_F(View311Test, ASetupRowChangedAloneInServiceModeIsToldToo) {
  Start(0);
  meter->SetHoldingFloat(0xC0CA, 100.0f);
  Window& w = Open();
  Enter(w.ParamDev, w.mRowBase, Variant(120.0f));
  ui->ExpectMsgBox(ui::Exactly("В режиме «СЕРВИС» не все измененные\r\nпараметры можно записать в прибор.\r\n\r\n"
                               "Прочитайте прибор, чтобы узнать, какие\r\nпараметры в прибор записаны, а какие нет."),
                   ui::vbOK)
      .WithTitle(ui::Exactly("Запись параметров в прибор"));
  meter->ClearRequests();
  w.WriteDevice();
  ASSERT_TRUE(ui->VerifyScript());
  // 16 is the Modbus function that writes several registers. The log shows that no attempt was
  // made, which the unchanged value alone would not prove.
  EXPECT_TRUE(Sent(16, 0xC0CA).empty());
  EXPECT_EQ(meter->HoldingFloat(0xC0CA), 100.0f);
  EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowBase), ViewFALPO311::kRed);
  EXPECT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite)) << "nothing was written: the commands stay";
}

TEST_F(View311Test, TheElectronicNumber) {
  struct Case {
    uint16_t mode;
    int32_t number;
    const char* box;
    int answer;
    int32_t kept;
  };
  // The first two cases are refused outright, by the mode and by the zero. The last two pass both
  // rules and depend on the operator's answer; only "Да" changes the number.
  const Case cases[] = {
      {1, 555, "Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!", ui::vbOK, 1234},
      {3, 0, "Электронный номер не может быть нулем!", ui::vbOK, 1234},
      {3, 555, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?", ui::vbYes, 555},
      {2, 556, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?", ui::vbNo, 1234},
  };
  Start(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    // The third case leaves 555 in the meter, so the number is put back to 1234 before each window
    // opens.
    meter->SetHoldingLong(0x8000, 1234);
    meter->SetInput(102, c.mode);
    Window& w = Open();
    Enter(w.ParamDev, w.mRowSerial, Variant::FromLong(c.number));
    ui->ExpectMsgBox(ui::Exactly(c.box), c.answer).WithTitle(ui::Exactly("Запись параметров в прибор"));
    w.WriteDevice();
    EXPECT_EQ(meter->HoldingLong(0x8000), c.kept);
    win.reset();
  }
}

TEST_F(View311Test, TheNetworkAddress) {
  Start(0);
  Window& w = Open();
  Enter(w.ParamDev, w.mRowNode, Variant::FromLong(9));
  ui->ExpectMsgBox(ui::Exactly("Прибор подключен через интерфейсную\r\nплату с внешним сетевым адресом?"), ui::vbYes)
      .WithTitle(ui::Exactly("Изменение сетевого адреса"));
  ui->ExpectMsgBox(ui::Exactly("При подключении с внешним сетевым адресом\r\nменять сетевой адрес не следует."),
                   ui::vbOK);
  w.WriteDevice();
  // "Да" cancels the change and puts the row back to the meter's address. That is why the 9 has to
  // be entered again before the second attempt.
  EXPECT_EQ(Num(w.ParamDev, w.mRowNode), 1);
  EXPECT_EQ(meter->Holding(0), 1);
  Enter(w.ParamDev, w.mRowNode, Variant::FromLong(9));
  ui->ExpectMsgBox(ui::Exactly("Прибор подключен через интерфейсную\r\nплату с внешним сетевым адресом?"), ui::vbNo);
  w.WriteDevice();
  EXPECT_EQ(meter->Holding(0), 9);
  EXPECT_EQ(snr->NetAddr(), 9);
  // The line follows the meter: the next read is answered.
  w.ReadDevice();
  // The meter now answers at address 9 only, so a read that still used 1 would fail and switch the
  // write command off.
  EXPECT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite));
}

TEST_F(View311Test, TheReferenceSpeedWaitsForNoDelay) {
  Start(0);
  meter->SetInput(102, 2);
  meter->SetHoldingFloat(0xC0D4, 1.5f);
  meter->SetHoldingFloat(0xC0D2, 1400.0f);
  Window& w = Open();
  Enter(w.ParamDev, w.mRowRefSpeed, Variant(1450.0f));
  w.WriteDevice();
  EXPECT_EQ(meter->HoldingFloat(0xC0D2), 1400.0f);
  // Only the delay is entered here. The 1450 held back by the first write is still in its row as a
  // change, and goes out with this write now that the delay is 0.
  Enter(w.ParamDev, w.mRowDelay, Variant(0.0f));
  w.WriteDevice();
  EXPECT_EQ(meter->HoldingFloat(0xC0D2), 1450.0f);
  EXPECT_EQ(meter->HoldingFloat(0xC0D4), 0.0f);
}

TEST_F(View311Test, AnOutputSwitchedOffSendsItsTypeAlone) {
  Start(0);
  meter->SetHolding(19, 3 + 128);
  meter->SetHolding(20, 1);
  Window& w = Open();
  Enter(w.ParamDev, w.mRowOutType, Variant::FromLong(0));
  meter->ClearRequests();
  w.WriteDevice();
  const auto q = Sent(16, 19);
  ASSERT_EQ(q.size(), 1u);
  // In a Modbus write of several registers, bytes 4 and 5 are the register count, high byte first.
  // A count of 1 means that the link in register 20 was not sent along with the type.
  EXPECT_EQ(q[0][5], 1) << "one register";
  // Only the type is cleared: 3 + 128 becomes 128, so the level bit is kept.
  EXPECT_EQ(meter->Holding(19), 128);
}

TEST_F(View311Test, AFailedWriteIsReported) {
  Start(0);
  Window& w = Open();
  Enter(w.ParamDev, w.mRowAnsDelay, Variant(int16_t{44}));
  meter->SetDeaf(true);
  ui->ExpectMsgBox(ui::Containing("\r\n\r\nОшибка при записи в прибор"), ui::vbOK)
      .WithTitle(ui::Exactly("Запись параметров в прибор"));
  w.WriteDevice();
  EXPECT_FALSE(w.ParamDev.CmdEnabled(w.mCmdWrite));
}

// ---------------------------------------------------------------------------------------------------- defaults
TEST_F(View311Test, StandardValuesByNominalSize) {
  // A kp below 0 means that the constant must be left alone, and a base of 0 that the base is not
  // checked.
  struct Case {
    int variant;
    float dn;
    float kp;
    float base;
  };
  const Case cases[] = {{0, 50, 169, 0}, {1, 80, 66, 0}, {0, 15, 200, 0}, {4, 20, 200, 82}, {3, 0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dn);
    Start(c.variant);
    meter->SetInput(102, 2);
    // The constant starts at 1000, a value none of the sizes gives, so the case without a size
    // shows that it was not touched.
    meter->SetHoldingFloat(0xC0D8, 1000.0f);
    snr->DiameterVal(c.dn);
    Window& w = Open();
    if (c.variant == 3 && c.dn == 0) {
      // No axial base for the size: the note after the write.
      ui->ExpectMsgBox(ui::Exactly("Для данного диаметра не задано значение\r\nпо умолчанию для осевой базы "
                                   "прибора.\r\nНе забудьте ввести правильное значение вручную."),
                       ui::vbOK);
    }
    w.ParamDev.OnCmdPress(w.mCmdSet);
    // The register holds a thousand times the row: 169 for size 50 in variant 0 is read back as
    // 169000.
    EXPECT_EQ(meter->HoldingFloat(0xC0D8), c.kp < 0 ? 1000.0f : c.kp * 1000) << "the pulse constant";
    EXPECT_EQ(meter->Holding(1), 20);
    EXPECT_EQ(meter->Holding(19), 3 + 128);
    EXPECT_EQ(meter->Holding(0x4067), c.variant > 2 ? 500 : 2000);
    if (c.base > 0) {
      EXPECT_EQ(meter->HoldingFloat(0xC0CA), c.base);
    }
    if (c.variant == 4) {
      EXPECT_EQ(meter->HoldingFloat(0xC144), 3.125f);
    }
    if (c.variant <= 2) {
      // These two levels are checked in the window's rows, not in the meter's registers.
      EXPECT_EQ(Num(w.ParamExt, w.mRowMinLevel), 145);
      EXPECT_EQ(Num(w.ParamExt, w.mRowMaxLevel), 210);
    }
    if (c.variant == 3) {
      EXPECT_EQ(meter->Holding(17), 30);
      EXPECT_EQ(meter->Holding(52), 25);
    }
    win.reset();
    d311.CommDev(nullptr);
    line->DevStop();
  }
}

TEST_F(View311Test, TheUpperBoundOfAHugeMaximumFlow) {
  Start(2);
  meter->SetInput(102, 2);
  // The defaults stop the bound at 1000 however large the meter's maximum flow is; 1e9 is far
  // beyond it.
  meter->SetInputFloat(0xC000, 1e9f);
  Window& w = Open();
  w.SetDefaults();
  EXPECT_EQ(meter->HoldingFloat(0xC0DE), 1000.0f);
}

TEST_F(View311Test, TheDriverOpensTheWindow) {
  UsDrivers::Register();
  Start(3);
  bool shown = false;
  // The callback runs while ViewDev is showing the window. Unloading the form there lets ViewDev
  // return, and shown proves that the callback ran at all; a form of another type would make the
  // cast throw.
  ui->ExpectModal("ViewFALPO311", [&](ui::Form& f) {
    shown = true;
    auto& w = dynamic_cast<ViewFALPO311&>(f);
    EXPECT_TRUE(w.Topmost());
    EXPECT_EQ(w.ParamDev.ItemCount(), 32);
    f.Unload();
  });
  d311.ViewDev(*snr);
  EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------------------------------------------- constant
// The pulse constant is a coefficient of the readings, kept by the meter in pulses per m3: a constant the register
// cannot hold is refused as it is entered, with the rule's reason, judged as the register will hold it (a thousand
// times the row); one far from the weight the runs count with is asked about at the write, "Нет" the default, and
// "Нет" sends it not and shows the meter's again; one near it is written.
TEST_F(View311Test, ThePulseConstantIsJudgedAsTheRegisterHoldsIt) {
  Start(0);
  // The register's 100000 is 100 in the row, equal to the weight set for the runs, so the test
  // starts with the two in agreement.
  meter->SetHoldingFloat(0xC0D8, 100000.0f);
  snr->ImpulseWOutVal(100.0f);
  Window& w = Open();
  const std::string title = w.ParamDev.ItemCaption(w.mRowKp);
  struct Entry {
    float typed;
    std::string why;
  };
  // 1e36 fits a float by itself, but a thousand times it is 1e39, above the float's limit of about
  // 3.4e38. This entry is refused only if the product is judged.
  const Entry refused[] = {
      {0.0f, "Значение \"" + title + "\" должно быть больше 0."},
      {-1.0f, "Значение \"" + title + "\" должно быть больше 0."},
      {1e36f, "Значение \"" + title + "\" (1E+36) вне пределов, которые может хранить прибор."},
  };
  for (const Entry& e : refused) {
    SCOPED_TRACE(e.typed);
    Variant v(e.typed);
    std::string s = stx::CStr(v);
    // ok starts true, so only the handler can make it false.
    bool ok = true;
    ui->ExpectMsgBox(ui::Exactly(e.why), ui::vbOK);
    w.ParamDev.OnChange(w.mRowKp, v, s, ok);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(ok);
  }
  struct Write {
    float typed;
    int answer;  // 0: no question
    float held;
  };
  // Against the weight of 100, ten times it and a tenth of it are both asked about, while 120 is
  // near enough to be written without a question.
  const Write writes[] = {{1000.0f, ui::vbNo, 100000.0f}, {10.0f, ui::vbNo, 100000.0f}, {120.0f, 0, 120000.0f}};
  for (const Write& c : writes) {
    SCOPED_TRACE(c.typed);
    // The value is put straight into the row, past the judgement made at entry, so that what is
    // tested here is the question asked by the write.
    w.ParamDev.Value(w.mRowKp, Variant(c.typed));
    meter->ClearRequests();
    if (c.answer != 0) ui->ExpectMsgBox(ui::Containing("Новое значение \"" + title + "\""), c.answer);
    w.WriteDevice();
    ASSERT_TRUE(ui->VerifyScript());
    if (c.answer != 0) {
      EXPECT_NE(ui->Boxes().back().buttons & ui::vbDefaultButton2, 0);
    }
    EXPECT_EQ(meter->HoldingFloat(0xC0D8), c.held);
    // After "Нет" the row must show the meter's 100 again, not the refused number, which the next
    // write would otherwise offer once more.
    EXPECT_NEAR(Num(w.ParamDev, w.mRowKp), c.held / 1000, 1e-4);
    if (c.answer != 0) {
      EXPECT_TRUE(Sent(16, 0xC0D8).empty());
    }
  }
}

}  // namespace
}  // namespace us311
