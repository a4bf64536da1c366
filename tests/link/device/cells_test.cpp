// The device record as a row of the device table: what each cell shows and what an edit of it stores.
#include "device_fixture.h"
#include "base/devcolumns.h"

namespace devtest {
namespace {

// Checks the device record as the table sees it: text goes in through Text(col, text), Ok tells
// whether it was accepted, and Text(col) gives what the cell shows. Edit runs these three steps on
// one record that lives for the whole test, so each edit starts from what the earlier ones left.
// Accepted does not mean stored as typed, since some cells round, normalise or replace the value.
// Changes of the calculation mode also reach the rest of the program through the DevCore hooks,
// which the tests replace with loggers.
class CellTest : public DeviceTest {
 protected:
  // Types text into a cell and gives back Ok and what the cell shows afterwards.
  std::pair<bool, std::string> Edit(int16_t col, std::string_view text) {
    snr.Text(col, text);
    // Ok is read before the cell; a braced list is evaluated left to right, so reading the cell
    // cannot disturb the flag.
    return {snr.Ok(), snr.Text(col)};
  }
  OvSensor snr;
};

TEST_F(CellTest, EditsOfNumericCells) {
  struct Case {
    int16_t col;
    const char* typed;
    bool ok;
    const char* shown;
  };
  // The order matters, as a refused text shows the value of an earlier case: abc leaves the 2 that
  // 2.5 was cut to, and 247 leaves address 12. A text can also be accepted and changed: 10000 baud
  // is stored as 9600, and 9 in ColUnOutN shows -1.
  const Case cases[] = {
      {ColEntryNum, "12", true, "12 "},
      {ColEntryNum, "2.5", true, "2 "},
      {ColEntryNum, "abc", false, "2 "},
      {ColNetAddr, "x", false, "0 "},
      {ColNetAddr, "300", false, "0 "},
      {ColNetAddr, "0", false, "0 "},
      {ColNetAddr, "12", true, "12 "},
      {ColNetAddr, "247", false, "12 "},
      {ColNetAddr0, "500", false, "12 "},
      {ColNetAddr0, "30", true, "30 "},
      {ColConChIndex, "5", false, "0 "},
      {ColConChIndex, "2", true, "2 "},
      {ColConChIndex, "1.5", false, "2 "},
      {ColConChIndex, "-1", false, "2 "},
      {ColErrSet, "1.5", true, "1.50 "},
      // The decimal comma of the operator's keyboard is the point; a text with more is no number.
      {ColErrSet, "2,5", true, "2.50 "},
      {ColErrSet, "1,5,0", false, "2.50 "},
      {ColErrSet, "1,5.0", false, "2.50 "},
      {ColKprm, "1,5", true, "1.5"},
      {ColKprm, " 1.25 ", true, "1.25"},
      {ColVolume, "123.456789", true, "123.46"},
      {ColSpendS2, "0.000123456789", true, "0.00012345679"},
      {ColBdRate, "10000", true, "9600 "},
      {ColUnOutN, "9", true, "-1"},
      {ColGrNum, "-4", true, "-1 "},
      {ColDirection, "-3", true, "-1 "},
      {ColImpulseCnt, "12345", true, "12345"},
      {ColDiameter, "32", true, "32."},
      {ColDrtReal, "-1", true, "-1"},
      {ColDrtReal, "z", false, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kDevColumnCaptions[static_cast<size_t>(c.col)]) + " <- " + c.typed);
    const auto [ok, shown] = Edit(c.col, c.typed);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(shown, c.shown);
  }
  EXPECT_EQ(snr.NetAddr(), 12);
  EXPECT_EQ(snr.NetAddr0(), 30);
  EXPECT_EQ(snr.MainK(), "") << "the K cell does not change the run's K";
}

TEST_F(CellTest, MeasuringChannelOfAnIdentifiedDeviceMustBeOneOfItsChannels) {
  snr.Link(1);
  EXPECT_EQ(Edit(ColLink, "40"), std::make_pair(true, std::string("1 ")));
  EXPECT_EQ(Edit(ColLink, "0"), std::make_pair(true, std::string("0 "))) << "unidentified: 0 is stored";
  EXPECT_EQ(Edit(ColLink, "-2"), std::make_pair(true, std::string("-2 ")));
  PutDriver(3);
  snr.Connected(3);
  // The value acts as one bit per channel: 3 is binary 11, so channels 1 and 2 can be chosen and 3
  // cannot.
  snr.LinkVar(3);
  snr.Link(1);
  EXPECT_EQ(Edit(ColLink, "3").second, "1 ");
  EXPECT_EQ(Edit(ColLink, "2").second, "2 ");
  EXPECT_EQ(Edit(ColLink, "0").second, "2 ");
  EXPECT_EQ(Edit(ColLink, "40").second, "2 ");
  EXPECT_EQ(Edit(ColLink, "32").second, "2 ");
}

TEST_F(CellTest, SignalModeIsChosenByName) {
  EXPECT_EQ(Edit(ColSignalMode, "Ручн"), std::make_pair(true, std::string("Ручн")));
  EXPECT_EQ(snr.SignalMode(), 3);
  EXPECT_EQ(Edit(ColSignalMode, "ток+м").second, "Ток+М");
  // An unknown name is not refused: it is accepted and selects mode 0.
  EXPECT_EQ(Edit(ColSignalMode, "нет такого"), std::make_pair(true, std::string("Имп")));
  EXPECT_EQ(snr.SignalMode(), 0);
}

TEST_F(CellTest, MarksAndTexts) {
  EXPECT_EQ(Edit(ColReverse, "  +  ").second, "+");
  EXPECT_TRUE(snr.Reverse());
  // The plus has to be the first character after the blanks; with x before it the mark is cleared.
  EXPECT_EQ(Edit(ColReverse, "x+").second, "");
  EXPECT_EQ(Edit(ColLblFLK, "№ 5").second, "#");
  EXPECT_EQ(Edit(ColLblFLK, " #").second, "#");
  EXPECT_EQ(Edit(ColLblFLK, "-").second, "");
  EXPECT_EQ(Edit(ColEntryName, " Вход 3 ").second, " Вход 3 ");
  EXPECT_EQ(Edit(ColDevNum, "A-1").second, "A-1");
  EXPECT_EQ(Edit(ColDevName, "=4+2").second, "= 4 + 2");
  EXPECT_EQ(Edit(ColDMode, "abc").second, "АВС");
  EXPECT_EQ(snr.Text(41), "???");
  EXPECT_EQ(snr.Text(-1), "???");
  // An edit of a column outside the table is passed over without an error, so Ok stays true.
  snr.Text(41, "1");
  EXPECT_TRUE(snr.Ok());
}

TEST_F(CellTest, CalculationModeResetsK3OnlyWhenItChanges) {
  std::vector<int32_t> types;
  DevCore().SetCalcType = [&](int32_t t) { types.push_back(t); };
  snr.CoeffK3(0.3);
  Edit(ColCalcMode, "0");
  // The mode is already 0, so K3 survives, yet SetCalcType is still called, which is why the list
  // below starts with 0.
  EXPECT_EQ(snr.CoeffK3(), 0.3);
  Edit(ColCalcMode, "12");
  EXPECT_EQ(snr.CoeffK3(), 0);
  EXPECT_EQ(snr.CalcMode(), 12) << "the cell stores the number as given";
  EXPECT_EQ(types, (std::vector<int32_t>{0, 12}));
}

TEST_F(CellTest, CalculationModeLetRefreshesTheRow) {
  std::vector<std::string> log;
  DevCore().WorkType = [] { return 3; };
  DevCore().ResultsWinExists = [] { return true; };
  DevCore().SetCalcType = [&](int32_t t) { log.push_back("SetCalcType " + std::to_string(t)); };
  DevCore().ResultsCalcFlagTrue = [&] { log.push_back("CalcFlag"); };
  DevCore().TableUpdateRow = [&](OvSensor&, int32_t n) { log.push_back("UpdateRow " + std::to_string(n)); };
  DevCore().TabWinUpdateRow = [&](int32_t g) { log.push_back("GridRow " + std::to_string(g)); };
  snr.DevIndex(4);
  snr.CalcMode(10);
  EXPECT_TRUE(log.empty());
  snr.CalcMode(7);
  // Row 4 is the record's DevIndex; the grid row is -1 because TabRow was not set here.
  EXPECT_EQ(log, (std::vector<std::string>{"SetCalcType 7", "CalcFlag", "UpdateRow 4", "GridRow -1"}));
}

}  // namespace
}  // namespace devtest
