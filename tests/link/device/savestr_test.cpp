// The device row as the settings file keeps it: one line of 46 comma-separated fields.
#include "barcode/catalogue.h"
#include "device_fixture.h"
#include "platform/text/vbstring.h"

namespace devtest {
namespace {

class SaveStrTest : public DeviceTest {
 protected:
  void SetUp() override {
    gt10 = PutDriver(3);
    DevCore().SaveDate = [] {
      using namespace std::chrono;
      return year_month_day{year{2024} / March / 14};
    };
  }
  static size_t Fields(const std::string& line) { return stx::Split(line, ",").size(); }
  static std::string Field(const std::string& line, size_t i) { return stx::Split(line, ",").at(i); }
  std::shared_ptr<TestDriver> gt10;
};

const char* const kFullLine =
    "1,Вход 1,1,1,5,3,True,False,3,-1,ЭМ-1,12345,S-9,50,2.5,1.0123,-0.25,2,-1,1,0,0.5,9600,1,4,20,0,1000,0,1,0,3,"
    "0.001,1E-05,&HB,2,-1,,,0,,x|y|1,0,1500,5,#";

TEST_F(SaveStrTest, AFullLineRoundTripsByteForByte) {
  OvSensor snr;
  snr.SaveStr(kFullLine);
  EXPECT_EQ(snr.SaveStr(), kFullLine);
  EXPECT_EQ(snr.Connected(), 3);
  EXPECT_EQ(snr.Device(), gt10);
  EXPECT_EQ(snr.NetAddr(), 5);
  EXPECT_EQ(snr.Direction(), -1);
  EXPECT_FALSE(snr.Reverse()) << "field 38 applies the reverse mark after the direction set it";
  EXPECT_EQ(snr.RSmode(), 11);
  EXPECT_EQ(snr.CoeffP0(), 1e-5);
  EXPECT_EQ(snr.MainK(), "1.0123") << "no ranges: the K text applies to runs";
  EXPECT_EQ(snr.UseRangeDev(), -1);
  EXPECT_TRUE(snr.LblFLK());
  EXPECT_EQ(snr.TotalTM(), 300) << "binding field 5 applied the model's time-outs";
}

TEST_F(SaveStrTest, AShortLineSetsItsFieldsAndLeavesTheRest) {
  OvSensor snr;
  snr.DevNumTxt("999");
  snr.SnrNum("keep");
  snr.UseRangeDev(1);
  snr.SaveStr("7,Вход 7,7,8,9,3,False,True,1,4");
  EXPECT_EQ(snr.IndexText(), "7");
  EXPECT_EQ(snr.EntryName(), "Вход 7");
  EXPECT_EQ(snr.EntryNum(), 7);
  EXPECT_EQ(snr.ConChannel(), 8);
  EXPECT_EQ(snr.NetAddr(), 9);
  EXPECT_EQ(snr.NetAddr0(), 9);
  EXPECT_EQ(snr.Connected(), 3);
  EXPECT_FALSE(snr.CanReverse());
  EXPECT_TRUE(snr.CanRdWOut());
  EXPECT_EQ(snr.LinkVar(), 1);
  EXPECT_EQ(snr.ChgDmrLst(), 4);
  EXPECT_EQ(snr.DevNumTxt(), "999");
  EXPECT_EQ(snr.SnrNum(), "keep");
  EXPECT_EQ(snr.UseRangeDev(), -1);
}

TEST_F(SaveStrTest, FieldRules) {
  std::vector<std::string> f = stx::Split(kFullLine, ",");
  auto line = [&] { return stx::Join(f, ","); };
  struct Case {
    size_t field;
    const char* text;
    std::function<void(OvSensor&)> check;
  };
  const Case cases[] = {
      {34, "&HF", [](OvSensor& s) { EXPECT_EQ(s.RSmode(), 15); }},
      {34, "15", [](OvSensor& s) { EXPECT_EQ(s.RSmode(), 15); }},
      {23, "9", [](OvSensor& s) { EXPECT_EQ(s.SignalMode(), 0); }},
      {23, "5", [](OvSensor& s) { EXPECT_EQ(s.SignalMode(), 5); }},
      {22, "10000", [](OvSensor& s) { EXPECT_EQ(s.BdRate(), 9600); }},
      {2, "2.5", [](OvSensor& s) { EXPECT_EQ(s.EntryNum(), 2); }},
      {2, "3.5", [](OvSensor& s) { EXPECT_EQ(s.EntryNum(), 4); }},
      {2, "x", [](OvSensor& s) { EXPECT_EQ(s.EntryNum(), 77); }},
      {6, "maybe", [](OvSensor& s) { EXPECT_FALSE(s.CanReverse()); }},
      {6, "-1", [](OvSensor& s) { EXPECT_TRUE(s.CanReverse()); }},
      {43, "-3", [](OvSensor& s) { EXPECT_EQ(s.MaxQ(), 0); }},
      {44, "300", [](OvSensor& s) { EXPECT_EQ(s.NetAddr0(), 5); }},
      {45, " # ", [](OvSensor& s) { EXPECT_TRUE(s.LblFLK()); }},
      {38, " +x", [](OvSensor& s) { EXPECT_TRUE(s.Reverse()); }},
      {39, "2", [](OvSensor& s) {
         EXPECT_EQ(s.UseRangePrj(), 2);
         EXPECT_EQ(s.MainK(), "") << "with ranges in use the K text does not apply";
         EXPECT_EQ(s.UseRangeDev(), 1);
       }},
      {5, "12", [](OvSensor& s) {
         EXPECT_EQ(s.Connected(), 12) << "no driver object of the model: the code is kept for the next save";
         EXPECT_EQ(s.Device(), nullptr);
       }},
      {5, "25", [](OvSensor& s) {
         EXPECT_EQ(s.Connected(), 0);
         EXPECT_EQ(s.Device(), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " = " + c.text);
    OvSensor snr;
    snr.EntryNum(77);
    snr.CanReverse(false);
    snr.UseRangeDev(1);
    const std::string keep = f[c.field];
    f[c.field] = c.text;
    snr.SaveStr(line());
    c.check(snr);
    f[c.field] = keep;
  }
}

TEST_F(SaveStrTest, AnAddressOutOfRangeKeepsTheOldOneAsTheFirstAddress) {
  OvSensor snr;
  snr.NetAddr(12);
  std::vector<std::string> f = stx::Split(kFullLine, ",");
  f[4] = "300";
  f.resize(44);
  snr.SaveStr(stx::Join(f, ","));
  EXPECT_EQ(snr.NetAddr(), 12);
  EXPECT_EQ(snr.NetAddr0(), 12);
  f.push_back("33");
  snr.SaveStr(stx::Join(f, ","));
  EXPECT_EQ(snr.NetAddr(), 12);
  EXPECT_EQ(snr.NetAddr0(), 33);
}

TEST_F(SaveStrTest, AnEmptyLineOnlyFillsTheRunCoefficients) {
  OvSensor snr;
  snr.KTxt("3");
  snr.MainK("");
  snr.UseRangeDev(1);
  snr.SaveStr("");
  EXPECT_EQ(snr.MainK(), "3");
  EXPECT_EQ(snr.UseRangeDev(), -1);
}

TEST_F(SaveStrTest, TheOrderCodeKeepsTheRequestNumber) {
  BarCodeM::BuildCatalogue();
  std::string variant;
  for (int32_t i = 0; i <= BarCodeM::LstDMLast() && variant.empty(); ++i)
    if (BarCodeM::LstDM(i).Family == "40") variant = BarCodeM::LstDM(i).Code;
  ASSERT_FALSE(variant.empty());
  OvSensor a;
  a.SaveStr(kFullLine);
  a.DMode(variant);
  a.RequestN(42);
  a.DevNumTxt("123");
  const std::string line = a.SaveStr();
  ASSERT_EQ(Fields(line), 46u);
  EXPECT_EQ(Field(line, 40), "NNNN123032400042|" + a.BarCode2());

  OvSensor b;
  b.SaveStr(line);
  EXPECT_EQ(b.DType(), 40);
  EXPECT_EQ(b.RequestN(), 42);
  EXPECT_EQ(b.SaveStr(), line);

  // A record without a catalogue variant writes an empty order field.
  OvSensor c;
  EXPECT_EQ(Field(c.SaveStr(), 40), "");
}

// A comma in a text field would shift every later field of the saved row.
TEST_F(SaveStrTest, CommasInTextFieldsDoNotShiftTheRow) {
  OvSensor a;
  a.SaveStr(kFullLine);
  a.IndexText("1,a");
  a.EntryName("Вход, 1");
  a.DevName("ЭМ-1, исп. 2");
  a.DevNumTxt("12,345");
  a.SnrNum("S,9");
  a.DMode("АВ,С");
  a.OverPrm("x,y|1");
  const std::string line = a.SaveStr();
  ASSERT_EQ(Fields(line), 46u);
  EXPECT_EQ(a.DevName(), "ЭМ-1, исп. 2") << "the record itself keeps its texts";

  OvSensor b;
  b.SaveStr(line);
  EXPECT_EQ(b.EntryName(), "Вход; 1");
  EXPECT_EQ(b.DevName(), "ЭМ-1; исп. 2");
  EXPECT_EQ(b.DevNumTxt(), "12;345");
  EXPECT_EQ(b.SnrNum(), "S;9");
  EXPECT_EQ(b.OverPrm(), "x;y|1");
  EXPECT_EQ(b.Link(), 2);
  EXPECT_EQ(b.BdRate(), 9600);
  EXPECT_EQ(b.MaxQ(), 1500);
  EXPECT_EQ(b.NetAddr0(), 5);
  EXPECT_TRUE(b.LblFLK());
}

}  // namespace
}  // namespace devtest
