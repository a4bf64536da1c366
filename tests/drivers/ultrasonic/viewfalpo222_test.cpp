// The two-channel meter's service window against the simulated meter: the channel it opens on and the switch that
// sends nothing, the commands by the meter's mode, the change-journal warning, the address row, the lists from the
// image, what a write sends and what "Установить" puts into the rows.
#include <cmath>

#include "viewfalpo222_fixture.h"

namespace us222test {
namespace {

using stx::Variant;

// Checks the helpers that need no window or meter. Entry i of the frequency list is 10 / (50 - i)
// MHz to three decimals: 10 / 50 = 0.200 at index 0, 10 / 49 = 0.204 at index 1, 10 / 5 = 2.000 at
// index 45.
TEST(View222Texts, ProbeFrequenciesAndSeconds) {
  const auto f = ViewFALPO222::ProbeFrequencies();
  ASSERT_EQ(f.size(), 46u);
  EXPECT_EQ(f[0], "0.200МГц");
  EXPECT_EQ(f[1], "0.204МГц");
  EXPECT_EQ(f[2], "0.208МГц");
  // 10 / 32 = 0.3125: the half goes up.
  EXPECT_EQ(f[18], "0.313МГц");
  EXPECT_EQ(f[42], "1.250МГц");
  EXPECT_EQ(f[43], "1.429МГц");
  EXPECT_EQ(f[44], "1.667МГц");
  EXPECT_EQ(f[45], "2.000МГц");
  // The ending follows the last digit except for numbers ending in 11 to 14: 21 and 101 take the
  // singular, 11 and 111 do not.
  const struct {
    int n;
    const char* text;
  } cases[] = {{0, " секунд"},  {1, " секунда"},  {2, " секунды"},  {4, " секунды"},  {5, " секунд"},
               {11, " секунд"}, {12, " секунд"},  {20, " секунд"},  {21, " секунда"}, {22, " секунды"},
               {50, " секунд"}, {111, " секунд"}, {101, " секунда"}};
  for (const auto& c : cases) EXPECT_EQ(ViewFALPO222::Seconds(c.n), c.text) << c.n;
  // Rows with a fixed number of decimals, in the editor's significant digits.
  const struct {
    double x;
    int decimals, digits;
  } fixed[] = {{85.537, 2, 4}, {328.33, 2, 5}, {1.4823456, 7, 8}, {0.5, 2, 2},
               {0.0675, 2, 1}, {0, 3, 4},      {-12.5, 5, 7}};
  for (const auto& f : fixed) EXPECT_EQ(ViewFALPO222::DigitsFor(f.x, f.decimals), f.digits) << f.x;
}

// The link number counts from 1 and Channel() from 0, so link 2 opens channel 1. A single read at
// opening brings the values of both channels; the switch redraws from them, which is why the
// request log stays empty.
TEST_F(View222Test, OpensOnTheRowsChannelAndSwitchesWithoutAnExchange) {
  meter.SetHoldingFloat(155, 40.0f);
  meter.SetHoldingFloat(157, 96.0f);
  auto& v = Open(2);
  EXPECT_EQ(v.Channel(), 1);
  EXPECT_EQ(v.Caption(), std::string(kName) + "   канал №2");
  EXPECT_EQ(v.ParamDev.CmdCaption(v.mCmdSwitch), "Перекл. на №1");
  EXPECT_DOUBLE_EQ(Num(v.ParamDev, v.mRowDiam), 96.0);
  v.ParamDev.OnCmdPress(v.mCmdSwitch);
  EXPECT_TRUE(meter.Requests().empty());
  EXPECT_EQ(v.Channel(), 0);
  EXPECT_EQ(v.ParamDev.CmdCaption(v.mCmdSwitch), "Перекл. на №2");
  EXPECT_EQ(v.Caption(), std::string(kName) + "   канал №1");
  EXPECT_DOUBLE_EQ(Num(v.ParamDev, v.mRowDiam), 40.0);
  v.ParamDev.OnCmdPress(v.mCmdSwitch);
  EXPECT_EQ(v.Channel(), 1);
  EXPECT_TRUE(meter.Requests().empty());
}

// Values below, above and negative all fall back to the first channel instead of being taken as an
// index.
TEST_F(View222Test, ALinkOutsideTheChannelsOpensChannelOne) {
  for (int link : {0, 3, -1}) {
    SCOPED_TRACE(link);
    auto& v = Open(link);
    EXPECT_EQ(v.Channel(), 0);
    EXPECT_EQ(v.ParamDev.CmdCaption(v.mCmdSwitch), "Перекл. на №2");
    w->Unload();
  }
}

// A row number of -1 means the row is absent. The rows after it then move up by one, which is why
// rows are addressed through the window's mRow members and not by fixed numbers.
TEST_F(View222Test, WithoutAChecksumRowTheMeasuredListStartsWithTheMode) {
  auto& v = Open();
  EXPECT_EQ(v.mRowCrc, -1);
  EXPECT_EQ(v.mRowMode, 0);
  EXPECT_EQ(v.ParamExt.ItemCaption(0), "Режим работы");
  EXPECT_EQ(v.ParamDev.ItemCount(), 29);
  EXPECT_EQ(v.ParamDev.ItemCaption(v.mRowKp), "Kонстанта преобразования Кр, имп/л");
  EXPECT_EQ(v.ParamExt.ItemCaption(v.mRowSpread), "Разборс скорости УЗС, %");
}

// The sensor's CRC16LSTnr picks the entry of the checksum list that gives both the expected sum
// and the register to read it from. The row shows what the meter answered, 0 if it did not answer,
// and is red whenever that differs from the expected sum.
TEST_F(View222Test, TheChecksumRowFromTheList) {
  const struct {
    const char* name;
    bool answers;
    int32_t expected;
    const char* shown;
    bool red;
  } cases[] = {
      {"as listed", true, 0xBEEF, "0xBEEF", false},
      {"another", true, 0x1234, "0xBEEF", true},
      {"not answered", false, 0x1234, "0x0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Input 400 lies outside the meter's map: the meter answers it with an exception.
    Crc16List() = {Crc16Row{"Ультразвук-2", c.expected, c.answers ? 338 : 400, 0}};
    meter.SetInput(338, 0xBEEF);
    snr->CRC16LSTnr(0);
    // The box comes up while the window is being created, so its answer has to be queued before
    // Open.
    if (!c.answers)
      ui->ExpectMsgBox(ui::Containing("\r\n\r\nОшибка при чтении контрольной суммы из прибора."), ui::vbOK)
          .WithTitle(ui::Exactly("VerId"));
    auto& v = Open();
    EXPECT_TRUE(ui->VerifyScript());
    ASSERT_EQ(v.mRowCrc, 0);
    EXPECT_EQ(v.ParamExt.ItemCaption(0), "Контрольная сумма ПО");
    EXPECT_EQ(v.ParamExt.Text(v.mRowCrc), c.shown);
    EXPECT_EQ(v.ParamExt.ItemColorVal(v.mRowCrc) == ViewFALPO222::kRed, c.red);
    EXPECT_FALSE(v.ParamExt.CanEdit(v.mRowCrc));
    w->Unload();
  }
  // The list is shared by the whole program. It is emptied and the sensor's choice taken back to
  // -1, so that windows opened later have no checksum row.
  Crc16List().clear();
  snr->CRC16LSTnr(-1);
}

// Input register 210 holds the mode. Mode 0 allows reading and switching, mode 1 adds writing the
// settings, and mode 2 adds the standard settings, the calibration and writing the range table.
TEST_F(View222Test, CommandsFollowTheModeAndTheLastExchange) {
  const struct {
    int mode;
    bool write, set;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Set before Open, because the window takes the mode from its opening read.
    meter.SetInput(210, static_cast<uint16_t>(c.mode));
    auto& v = Open();
    EXPECT_TRUE(v.ReadOk());
    EXPECT_TRUE(v.ParamDev.CmdEnabled(v.mCmdRead));
    EXPECT_TRUE(v.ParamDev.CmdEnabled(v.mCmdSwitch));
    EXPECT_EQ(v.ParamDev.CmdEnabled(v.mCmdWrite), c.write);
    EXPECT_EQ(v.ParamDev.CmdEnabled(v.mCmdSet), c.set);
    EXPECT_EQ(v.lblInit.Enabled(), c.set);
    EXPECT_EQ(v.RangePrm.CmdEnabled(v.mRangeWrite), c.set);
    // Mode 0, in which nothing can be written, is marked in dark red; the other modes keep the
    // table's own colour for locked values.
    EXPECT_EQ(v.ParamExt.ItemColorVal(v.mRowMode), c.mode == 0 ? ViewFALPO222::kDarkRed : v.ParamExt.ColorValueLock());
    w->Unload();
  }
  // A failed read leaves only "Читать" of the settings' commands; the lists keep what they showed.
  auto& v = Open();
  // Kept to show that a failed read leaves the settings rows alone.
  const double diam = Num(v.ParamDev, v.mRowDiam);
  meter.SetDeaf(true);
  ui->ExpectMsgBox(ui::Containing("\r\n\r\nОшибка при чтении из прибора."), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  v.ParamDev.OnCmdPress(v.mCmdRead);
  meter.SetDeaf(false);
  EXPECT_FALSE(v.ReadOk());
  for (int16_t cmd : {v.mCmdSwitch, v.mCmdWrite, v.mCmdSet}) EXPECT_FALSE(v.ParamDev.CmdEnabled(cmd));
  EXPECT_TRUE(v.ParamDev.CmdEnabled(v.mCmdRead));
  EXPECT_FALSE(v.lblInit.Enabled());
  EXPECT_DOUBLE_EQ(Num(v.ParamDev, v.mRowDiam), diam);
  // The mode row is the exception: it falls to -1, so the mode of an earlier read is not shown as
  // current. The fallback of 0 makes a row without a number fail the check.
  EXPECT_EQ(stx::CLng(v.ParamExt.Value(v.mRowMode)).value_or(0), -1);
}

// The limit is tried on both sides: 540 entries pass without a word, 541 bring the box and the
// dark red row. The box appears during Open, so it is scripted first.
TEST_F(View222Test, AFullJournalIsWarnedAfterTheListsAreFilled) {
  meter.SetInput(324, 540);
  auto& v = Open();
  EXPECT_EQ(v.ParamExt.ItemColorVal(v.mRowJournal), v.ParamExt.ColorValueLock());
  w->Unload();
  meter.SetInput(324, 541);
  ui->ExpectMsgBox(ui::Exactly("     П Р Е Д У П Р Е Ж Д Е Н И Е ! ! !\r\n\r\nВ ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ "
                               "ИЗМЕНЕНИЙ.\r\n\r\nНИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!\r\n\r\n     ПРИБОР НЕСЕМ В "
                               "РЕМОНТ!!!"),
                   ui::vbOK);
  auto& v2 = Open();
  EXPECT_EQ(Num(v2.ParamExt, v2.mRowJournal), 541);
  EXPECT_EQ(v2.ParamExt.ItemColorVal(v2.mRowJournal), ViewFALPO222::kDarkRed);
}

// The accepted range is 1 to 246, tried just outside at 0 and 247 and just inside at 246. A
// refused entry is stopped in the change event, so the row keeps the meter's address and is not
// coloured as changed.
TEST_F(View222Test, AnAddressOutsideTheMetersRangeIsRefusedWithWords) {
  auto& v = Open();
  ASSERT_EQ(Num(v.ParamDev, v.mRowNode), 1);
  for (int a : {0, 247, -3}) {
    SCOPED_TRACE(a);
    ui->ExpectMsgBox(ui::Exactly("Значение \"Сетевой адрес прибора\" (" + std::to_string(a) + ") вне пределов, которые может хранить прибор: от 1 до 246."), ui::vbOK)
        .WithTitle(ui::Exactly("Запись в прибор"));
    Type(v.ParamDev, v.mRowNode, Variant(static_cast<int16_t>(a)));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Num(v.ParamDev, v.mRowNode), 1);
    EXPECT_NE(v.ParamDev.ItemColorVal(v.mRowNode), ViewFALPO222::kRed);
  }
  // After three refusals no row counts as changed, so the write command sends nothing.
  v.ParamDev.OnCmdPress(v.mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty());
  Type(v.ParamDev, v.mRowNode, Variant(int16_t{246}));
  EXPECT_EQ(Num(v.ParamDev, v.mRowNode), 246);
  EXPECT_EQ(v.ParamDev.ItemColorVal(v.mRowNode), ViewFALPO222::kRed);
}

// Registers 40 and 41 hold the error bits of channels 1 and 2, and lamp i stands for bit i of the
// channel shown. Channel 2 has bits 0 and 10 set, so lamps 0 and 10 light until the switch to
// channel 1, whose word is 0.
TEST_F(View222Test, ErrorLampsAndTheirTipsFollowTheChannelAndConfiguration) {
  meter.SetInput(40, 0);
  meter.SetInput(41, 1 << 0 | 1 << 10);
  meter.SetHolding(393, 1);
  auto& v = Open(2);
  EXPECT_EQ(v.lblErr[0].ForeColor(), ui::RGB(255, 0, 0));
  EXPECT_TRUE(v.lblErr[10].GetFont().bold);
  EXPECT_EQ(v.lblErr[1].ForeColor(), ui::RGB(128, 128, 128));
  // With 1 in register 393 the tips name a channel of their own, whichever channel the window
  // shows; with 0 the same lamps have other meanings and other texts, so the tips have to be set
  // anew after a read.
  EXPECT_EQ(v.lblErr[0].ToolTipText(), "Нет УЗС в канале 1");
  EXPECT_EQ(v.lblErr[3].ToolTipText(), "Ошибка оператора в канале 2");
  v.ParamDev.OnCmdPress(v.mCmdSwitch);
  EXPECT_EQ(v.lblErr[0].ForeColor(), ui::RGB(128, 128, 128));
  meter.SetHolding(393, 0);
  v.ParamDev.OnCmdPress(v.mCmdRead);
  EXPECT_EQ(v.lblErr[0].ToolTipText(), "Нет УЗС");
  EXPECT_EQ(v.lblErr[1].ToolTipText(), "???");
}

// The limits belong to the allowed range: 0.009 and 5.0 keep the normal title colour, while
// -0.0095 and 5.5 turn it red. The sign of dT0 does not matter.
TEST_F(View222Test, OutOfLimitTitlesAndTheRowsUpperFlow) {
  // Channel 1: dT0 and delay beyond their limits; channel 2 on them.
  meter.SetHoldingFloat(211, -0.0095f);
  meter.SetHoldingFloat(213, 0.009f);
  meter.SetHoldingFloat(215, 5.5f);
  meter.SetHoldingFloat(217, 5.0f);
  meter.SetHoldingFloat(79, 60.0f);
  meter.SetHoldingFloat(81, 30.0f);
  auto& v = Open();
  EXPECT_EQ(v.ParamExt.ItemColorTtl(v.mRowDt0), ViewFALPO222::kRed);
  EXPECT_EQ(v.ParamExt.ItemColorTtl(v.mRowDelay), ViewFALPO222::kRed);
  // The sensor's upper flow is the register's value times 1000 / 60: 60 gives 1000 and 30 gives
  // 500. It follows the channel shown, so the switch alone changes it.
  EXPECT_NEAR(snr->MaxQ(), 1000, 1e-6);
  v.ParamDev.OnCmdPress(v.mCmdSwitch);
  EXPECT_EQ(v.ParamExt.ItemColorTtl(v.mRowDt0), v.ParamExt.ColorTitle());
  EXPECT_EQ(v.ParamExt.ItemColorTtl(v.mRowDelay), v.ParamExt.ColorTitle());
  EXPECT_NEAR(snr->MaxQ(), 500, 1e-6);
  EXPECT_EQ(v.ParamDev.ItemColorTtl(v.mRowBase), ui::RGB(0, 0, 0));
}

// The spread is the standard deviation of the table speed and the two measured speeds, divided by
// their mean, in percent. For 1.480, 1.481 and 1.482 the deviation is 0.001 and the mean 1.481,
// which gives 0.0675; 1.480, 1.482 and 1.485 give 0.17, which is marked in dark red.
TEST_F(View222Test, TheSpreadOfTheSoundSpeeds) {
  const struct {
    float t, v1, v2;
    double spread;
    bool dark;
  } cases[] = {{1.480f, 1.481f, 1.482f, 0.0675, false}, {1.480f, 1.482f, 1.485f, 0.17, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v2);
    meter.SetInputFloat(56, c.v1);
    meter.SetInputFloat(58, c.v2);
    auto& v = Open();
    // The table speed is put straight into its row, then a read works the spread out anew from the
    // row and the meter's two speeds.
    v.ParamExt.Value(v.mRowTabSpeed, Variant(c.t));
    v.ReadDevice(0);
    EXPECT_NEAR(Num(v.ParamExt, v.mRowSpread), c.spread, 0.003);
    EXPECT_EQ(v.ParamExt.ItemColorVal(v.mRowSpread), c.dark ? ViewFALPO222::kDarkRed : v.ParamExt.ColorValueLock());
    w->Unload();
  }
  // A counter unit that does not answer: both water rows 0, the spread from a table speed of 0.
  SplPubV::Inputs().UseTempInput = 1;
  meter.SetInputFloat(56, 1.5f);
  meter.SetInputFloat(58, 1.5f);
  auto& v = Open();
  EXPECT_EQ(Num(v.ParamExt, v.mRowTemp), 0);
  EXPECT_EQ(Num(v.ParamExt, v.mRowTabSpeed), 0);
  // The speeds 0, 1.5 and 1.5 have the mean 1.0 and deviations of 1, 0.5 and 0.5, so the spread is
  // about 86.6 percent.
  EXPECT_NEAR(Num(v.ParamExt, v.mRowSpread), 100 * std::sqrt((1.0 + 0.25 + 0.25) / 2) / 1.0, 1e-3);
  // The setting is shared by the whole program, so it is switched off again before the test ends.
  SplPubV::Inputs().UseTempInput = 0;
}

// The temperature of 20 comes from the water setting made in the fixture. Typing another goes
// through the change event, which fills the table speed row without asking the meter.
TEST_F(View222Test, TheWaterTemperatureGivesTheTableSpeed) {
  auto& v = Open();
  EXPECT_NEAR(Num(v.ParamExt, v.mRowTemp), 20, 1e-6);
  Type(v.ParamExt, v.mRowTemp, Variant(0.0));
  EXPECT_NEAR(Num(v.ParamExt, v.mRowTabSpeed), 1.4023842, 1e-6);
}

TEST_F(View222Test, NothingChangedSendsNothing) {
  auto& v = Open();
  v.ParamDev.OnCmdPress(v.mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty());
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(View222Test, PairRowsWriteBothChannelsAndSingleRowsTheirOwn) {
  // The filters alike in both channels: the pair rule leaves them as they are.
  meter.SetHolding(261, 3);
  meter.SetHolding(262, 3);
  meter.SetHoldingFloat(213, 0.002f);
  auto& v = Open(2);
  // Channel 2 switched on: both registers, the median filters from the image.
  Type(v.ParamDev, v.mRowMeasOn, Variant(int16_t{1}));
  v.ParamDev.OnCmdPress(v.mCmdWrite);
  ASSERT_FALSE(Reqs().empty());
  // One frame of four registers from 259 carries both switches and both median filters. The three
  // values the operator did not touch come from the last read, so they must go out as the meter
  // holds them.
  EXPECT_EQ(Reqs()[0], (Req{16, 259, 4}));
  EXPECT_EQ(meter.Holding(259), 1);
  EXPECT_EQ(meter.Holding(260), 1);
  EXPECT_EQ(meter.Holding(261), 3);
  EXPECT_EQ(meter.Holding(262), 3);
  EXPECT_NE(v.ParamDev.ItemColorVal(v.mRowMeasOn), ViewFALPO222::kRed);
  // dT0 of channel 1: its own register, channel 2's as it was.
  v.ParamDev.OnCmdPress(v.mCmdSwitch);
  // Cleared so that the first logged request is again the write under test.
  meter.ClearRequests();
  Type(v.ParamExt, v.mRowDt0, Variant(0.004f));
  v.ParamDev.OnCmdPress(v.mCmdWrite);
  ASSERT_FALSE(Reqs().empty());
  // The frame covers both channels, two registers for each float, so channel 2's 0.002 is sent
  // along from the last read and must come through unchanged.
  EXPECT_EQ(Reqs()[0], (Req{16, 211, 4}));
  EXPECT_EQ(meter.HoldingFloat(211), 0.004f);
  EXPECT_EQ(meter.HoldingFloat(213), 0.002f);
  // The pulse constant is kept in pulses per cubic metre (near the weight the runs count with: not asked about).
  meter.ClearRequests();
  snr->ImpulseWOutVal(2.0f);
  Type(v.ParamDev, v.mRowKp, Variant(2.5f));
  v.ParamDev.OnCmdPress(v.mCmdWrite);
  // 2.5 pulses per litre are 2500 per cubic metre, and both channels receive the value although
  // one was shown.
  EXPECT_EQ(meter.HoldingFloat(55), 2500.0f);
  EXPECT_EQ(meter.HoldingFloat(57), 2500.0f);
}

// A changed serial number is written only in mode 2, when it is not zero and the operator confirms
// it. In the other cases the row goes back to the number in the meter, and the rest of the changed
// rows are still written.
TEST_F(View222Test, TheSerialNumberRule) {
  meter.SetHoldingLong(389, 1234);
  const struct {
    const char* name;
    int mode;
    int32_t number;
    const char* box;
    int answer;
    int32_t kept;
  } cases[] = {
      {"service mode", 1, 777, "Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!", ui::vbOK, 1234},
      {"zero", 2, 0, "Электронный номер не может быть нулем!", ui::vbOK, 1234},
      {"refused", 2, 777, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?", ui::vbNo, 1234},
      {"confirmed", 2, 777, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?", ui::vbYes, 777},
  };
  int16_t arith = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The meter keeps the value written by the case before, so the number must be a new one each
    // time or the row would not count as changed.
    ++arith;
    meter.SetHoldingLong(389, 1234);
    meter.SetInput(210, static_cast<uint16_t>(c.mode));
    auto& v = Open();
    Type(v.ParamDev, v.mRowSerial, Variant::FromLong(c.number));
    // The other changed rows are written all the same.
    Type(v.ParamDev, v.mRowArith, Variant(arith));
    ui->ExpectMsgBox(ui::Exactly(c.box), c.answer).WithTitle(ui::Exactly("Запись параметров в прибор"));
    v.ParamDev.OnCmdPress(v.mCmdWrite);
    EXPECT_EQ(meter.HoldingLong(389), c.kept);
    EXPECT_EQ(meter.Holding(263), arith);
    EXPECT_EQ(Num(v.ParamDev, v.mRowSerial), c.kept);
    w->Unload();
  }
  // No to the question and nothing else changed: nothing is sent.
  auto& v = Open();
  Type(v.ParamDev, v.mRowSerial, Variant::FromLong(55));
  ui->ExpectMsgBox(ui::Containing("Вы изменили электронный номер!"), ui::vbNo);
  v.ParamDev.OnCmdPress(v.mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty());
}

// The links typed, 1 and 2, are overridden by the configuration: the first becomes 3 in both
// cases, the second 0 for configuration 1 and 6 for configuration 0. The rows must show the forced
// values, not the typed ones.
TEST_F(View222Test, TheConfigurationForcesTheOutputLinks) {
  const struct {
    int config;
    uint16_t link2;
  } cases[] = {{1, 0}, {0, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    // The meter starts with the opposite configuration, so the value typed is a real change and
    // gets written.
    meter.SetHolding(393, static_cast<uint16_t>(1 - c.config));
    auto& v = Open();
    Type(v.ParamDev, v.mRowConfig, Variant(static_cast<int16_t>(c.config)));
    Type(v.ParamDev, v.mRowLink1, Variant(int16_t{1}));
    Type(v.ParamDev, v.mRowLink2, Variant(int16_t{2}));
    v.ParamDev.OnCmdPress(v.mCmdWrite);
    // Changing the configuration costs exactly one wait of 1200 ms; the recording sleeper keeps
    // the test from spending it.
    EXPECT_EQ(slept, std::vector<uint32_t>{1200});
    EXPECT_EQ(meter.Holding(393), c.config);
    EXPECT_EQ(meter.Holding(35), 3);
    EXPECT_EQ(meter.Holding(36), c.link2);
    EXPECT_EQ(Num(v.ParamDev, v.mRowLink1), 3);
    EXPECT_EQ(Num(v.ParamDev, v.mRowLink2), c.link2);
    w->Unload();
  }
}

// ReadOk tells of the last exchange, not just of reading: a write that got no answer clears it
// too, and writing stays closed until a read succeeds. The window must be usable again after the
// box.
TEST_F(View222Test, AFailedWriteIsReportedAndLeavesOnlyReading) {
  auto& v = Open();
  Type(v.ParamDev, v.mRowArith, Variant(int16_t{7}));
  meter.SetDeaf(true);
  ui->ExpectMsgBox(ui::Exactly("Ошибка при записи в прибор"), ui::vbOK)
      .WithTitle(ui::Exactly("Запись параметров в прибор"));
  v.ParamDev.OnCmdPress(v.mCmdWrite);
  meter.SetDeaf(false);
  EXPECT_FALSE(v.ReadOk());
  EXPECT_FALSE(v.ParamDev.CmdEnabled(v.mCmdWrite));
  EXPECT_TRUE(v.Enabled());
  EXPECT_EQ(v.BackColor(), ui::RGB(192, 192, 255));
}

// One press both fills the rows and writes the meter, with no separate write command. The upper
// flow fits the 12.6 expected in register 203 taken as a speed through the bore: 12.6 * 3.1416 / 4
// * 0.049 * 0.049 * 3600 = 85.537 for 49 mm.
TEST_F(View222Test, StandardSettingsByTheInnerDiameter) {
  const struct {
    float inner;
    double base, axial, qmax, kp;
  } cases[] = {
      {49, 56.6, 28.3, 85.537, 221},
      {35, 40.4, 20.2, 43.641, 433},
      {96, 102.53, 39.66, 328.33, 58},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    // Both channels on one pipe: the set-up keeps what they hold.
    meter.SetHoldingFloat(155, c.inner);
    meter.SetHoldingFloat(157, c.inner);
    auto& v = Open();
    v.ParamDev.OnCmdPress(v.mCmdSet);
    EXPECT_NEAR(meter.HoldingFloat(155), c.inner, 1e-4);
    EXPECT_NEAR(meter.HoldingFloat(157), c.inner, 1e-4);
    EXPECT_NEAR(meter.HoldingFloat(159), c.base, 1e-4);
    EXPECT_NEAR(meter.HoldingFloat(163), c.axial, 1e-4);
    EXPECT_NEAR(meter.HoldingFloat(79), c.qmax, 0.01);
    EXPECT_NEAR(meter.HoldingFloat(365), c.qmax, 0.01);
    // The row holds pulses per litre and the register pulses per cubic metre, hence the factor
    // 1000: 221 in the row is 221000 in the meter.
    EXPECT_NEAR(meter.HoldingFloat(55), 1000 * c.kp, 1e-2);
    EXPECT_NEAR(Num(v.ParamDev, v.mRowKp), c.kp, 1e-4);
    EXPECT_EQ(meter.Holding(2), 20);
    EXPECT_EQ(meter.Holding(3), 5);
    EXPECT_EQ(meter.Holding(31), 3);
    EXPECT_EQ(meter.Holding(36), 6);
    EXPECT_EQ(meter.Holding(269), 44);
    EXPECT_EQ(meter.Holding(296), 42);
    EXPECT_EQ(meter.Holding(299), 44);
    EXPECT_EQ(meter.HoldingFloat(203), 12.6f);
    w->Unload();
  }
  meter.SetHoldingFloat(155, 49);
  meter.SetHoldingFloat(157, 49);
  auto& v = Open();
  v.ParamDev.OnCmdPress(v.mCmdSet);
  // The row rounds 85.537 to two decimals for show; the register was compared with the finer value
  // above.
  EXPECT_EQ(v.ParamDev.Text(v.mRowQhi), "85.54");
}

// 41 has no standard values, so the window asks for a nominal diameter and repeats the question,
// quoting the last answer, until it gets one it knows. 20 is turned down; "50 мм" is taken with
// its unit and gives an inner diameter of 49.
TEST_F(View222Test, ANominalDiameterWithoutStandardValuesIsAskedFor) {
  meter.SetHoldingFloat(155, 41);
  auto& v = Open();
  const std::string prompt = "Неверное значение условного диаметра (41)\r\nВведите правильное значение";
  ui->ExpectInputBox(ui::Exactly(prompt), std::string("20")).WithTitle(ui::Exactly("Условный диаметр"));
  ui->ExpectInputBox(ui::Exactly("Неверное значение условного диаметра (20)\r\nВведите правильное значение"),
                     std::string("50 мм"));
  // The inner diameter of the nominal one answered is not the meter's 41: the bore it gives is asked about.
  ui->ExpectMsgBox(ui::Containing("Новый диаметр (Ду 49) отличается от диаметра прибора (Ду 41)."), ui::vbYes);
  v.ParamDev.OnCmdPress(v.mCmdSet);
  EXPECT_NEAR(meter.HoldingFloat(155), 49, 1e-4);
  EXPECT_TRUE(ui->VerifyScript());
  // An empty answer changes nothing.
  meter.SetHoldingFloat(155, 41);
  v.ParamDev.OnCmdPress(v.mCmdRead);
  meter.ClearRequests();
  // No value stands for a closed input box. The set-up then ends with a message, sends nothing and
  // leaves the row at 41.
  ui->ExpectInputBox(ui::Exactly(prompt), std::nullopt);
  ui->ExpectMsgBox(ui::Exactly("Значения параметров по умолчанию не установлены."), ui::vbOK);
  v.ParamDev.OnCmdPress(v.mCmdSet);
  EXPECT_TRUE(meter.Requests().empty());
  EXPECT_NEAR(Num(v.ParamDev, v.mRowDiam), 41, 1e-6);
}

// Changing the mode in the meter does not reach the window by itself: writing the range table
// opens once the settings have been read again and the new mode is known.
TEST_F(View222Test, TheRangeTableIsReadForTheShownChannelAndWrittenInSetUp) {
  meter.SetInput(210, 1);
  auto& v = Open();
  EXPECT_FALSE(v.RangePrm.CmdEnabled(v.mRangeWrite));
  meter.SetInput(210, 2);
  v.ParamDev.OnCmdPress(v.mCmdRead);
  v.RangePrm.OnCmdPress(v.mRangeRead);
  EXPECT_TRUE(v.RangePrm.CmdEnabled(v.mRangeWrite));
  EXPECT_EQ(v.RangePrm.ColorBack(), ui::RGB(0, 128, 128));
}

// A saved place far outside the screen must still give a window that is wholly visible. One twip
// is allowed at the right and bottom edges for rounding.
TEST_F(View222Test, TheSavedPlaceIsPulledBackOntoTheScreen) {
  WinPos()[ViewFALPO222::kSlot] = {100000, 100000, 5000, 5000};
  auto& v = Open();
  EXPECT_LE(v.Left() + v.Width(), ui::ScreenWidth() + 1);
  EXPECT_LE(v.Top() + v.Height(), ui::ScreenHeight() + 1);
  EXPECT_GE(v.Left(), 0);
  EXPECT_GE(v.Top(), 0);
  v.Show();  // a place is kept only from a window shown since its load, as ViewDev shows it
  v.Move(300, 450, v.Width(), v.Height());
  // Unloading is what stores the place, so the saved values are looked at after it.
  v.Unload();
  EXPECT_EQ(WinPos()[ViewFALPO222::kSlot].Left, 300);
  EXPECT_EQ(WinPos()[ViewFALPO222::kSlot].Top, 450);
  // The saved places are shared by the whole program; the slot is cleared so that a window opened
  // later does not start from this one.
  WinPos()[ViewFALPO222::kSlot] = {};
}

}  // namespace
}  // namespace us222test
