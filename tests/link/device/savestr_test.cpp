// The device row as the settings file keeps it: one line of 46 comma-separated fields.
#include <bit>
#include <limits>
#include <map>

#include "barcode/catalogue.h"
#include "base/devcolumns.h"
#include "device_fixture.h"
#include "link/device/kpchange.h"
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
  // The bits of a double, so that values the same to 15 digits tell apart.
  static std::string Bits(double v) { return std::to_string(std::bit_cast<uint64_t>(v)); }
  // The significant digits of a number written in general form.
  static size_t SignificantDigits(std::string_view text) {
    std::string digits;
    for (char c : text.substr(0, text.find('E')))
      if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits.push_back(c);
    while (!digits.empty() && digits.back() == '0' && text.find('.') != std::string_view::npos) digits.pop_back();
    return digits.size();
  }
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
      {39, "2",
       [](OvSensor& s) {
         EXPECT_EQ(s.UseRangePrj(), 2);
         EXPECT_EQ(s.MainK(), "") << "with ranges in use the K text does not apply";
         EXPECT_EQ(s.UseRangeDev(), 1);
       }},
      {5, "12",
       [](OvSensor& s) {
         EXPECT_EQ(s.Connected(), 12) << "no driver object of the model: the code is kept for the next save";
         EXPECT_EQ(s.Device(), nullptr);
       }},
      {5, "25",
       [](OvSensor& s) {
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

// Every value a field can hold comes back from its saved row: the record read back holds the same value and writes
// the same line. The edges are those of the field's type and of the rule its let keeps.
TEST_F(SaveStrTest, EveryFieldReadsBackWhatWasWritten) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // A value and the one its saved row reads back: the row holds up to 15 significant digits.
  const std::pair<double, double> kDoubles[] = {{0, 0},
                                                {-1.5, -1.5},
                                                {1e-5, 1e-5},
                                                {0.1 + 0.2, 0.3},
                                                {1.0 / 3.0, 0.333333333333333},
                                                {123456789012345678.0, 1.23456789012346e17},
                                                {1e15, 1e15},
                                                {-2.5e-300, -2.5e-300},
                                                {std::numeric_limits<double>::max(), 1.79769313486231e308},
                                                {-std::numeric_limits<double>::max(), -1.79769313486231e308},
                                                {std::numeric_limits<double>::denorm_min(), 4.94065645841247e-324},
                                                {std::numeric_limits<double>::min(), 2.2250738585072e-308}};
  using Set = std::function<void(OvSensor&)>;
  using Get = std::function<std::string(const OvSensor&)>;
  struct Field {
    const char* name;
    std::vector<std::pair<std::string, Set>> values;  // a label and how the record gets the value
    Get get;
  };
  // For a Double: how a record gets the value its saved row reads back (the others read back as they were).
  std::map<std::string, Set> readBack;
  auto wholes = [&](std::function<void(OvSensor&, int32_t)> set, std::vector<int32_t> values) {
    std::vector<std::pair<std::string, Set>> out;
    for (int32_t v : values) out.push_back({std::to_string(v), [set, v](OvSensor& s) { set(s, v); }});
    return out;
  };
  auto reals = [&](const char* name, std::function<void(OvSensor&, double)> set) {
    std::vector<std::pair<std::string, Set>> out;
    for (const auto& kv : kDoubles) {
      // Named copies: clang before 16 does not capture structured bindings.
      const double v = kv.first, back = kv.second;
      readBack[name + (" = " + stx::CStr(v) + " " + Bits(v))] = [set, back](OvSensor& s) { set(s, back); };
      out.push_back({stx::CStr(v) + " " + Bits(v), [set, v](OvSensor& s) { set(s, v); }});
    }
    return out;
  };
  auto texts = [&](std::function<void(OvSensor&, std::string)> set) {
    std::vector<std::pair<std::string, Set>> out;
    for (const char* v : {"", "x", "Вход 12", "a b;c|d", "  #+ "})
      out.push_back({v, [set, v](OvSensor& s) { set(s, v); }});
    return out;
  };
  auto flags = [&](std::function<void(OvSensor&, bool)> set) {
    return std::vector<std::pair<std::string, Set>>{{"True", [set](OvSensor& s) { set(s, true); }},
                                                    {"False", [set](OvSensor& s) { set(s, false); }}};
  };
  auto num = [](auto v) { return stx::CStr(v) + (std::is_floating_point_v<decltype(v)> ? " " + Bits(v) : ""); };
  // The direction with the reversal allowed and not: 0 is "not set yet"; a meter marked as not reversing after
  // its direction was set keeps it.
  std::vector<std::pair<std::string, Set>> directions;
  for (bool can : {true, false})
    for (int32_t d : {-1, 0, 1})
      directions.push_back({std::to_string(d) + (can ? "" : " fixed"), [can, d](OvSensor& s) {
                              s.Direction(d);
                              s.CanReverse(can);
                            }});

  const Field fields[] = {
      {"IndexText", texts([](OvSensor& s, std::string v) { s.IndexText(v); }), [](auto& s) { return s.IndexText(); }},
      {"EntryName", texts([](OvSensor& s, std::string v) { s.EntryName(v); }), [](auto& s) { return s.EntryName(); }},
      {"EntryNum", wholes([](OvSensor& s, int32_t v) { s.EntryNum(v); }, {kMin, -1, 0, 1, kMax}),
       [&](auto& s) { return num(s.EntryNum()); }},
      {"ConChannel", wholes([](OvSensor& s, int32_t v) { s.ConChannel(v); }, {kMin, -1, 0, 56, kMax}),
       [&](auto& s) { return num(s.ConChannel()); }},
      {"NetAddr", wholes([](OvSensor& s, int32_t v) { s.NetAddr(v); }, {1, 2, 245, 246}),
       [&](auto& s) { return num(s.NetAddr()) + "/" + num(s.NetAddr0()); }},
      {"CanReverse", flags([](OvSensor& s, bool v) { s.CanReverse(v); }), [&](auto& s) { return num(s.CanReverse()); }},
      {"CanRdWOut", flags([](OvSensor& s, bool v) { s.CanRdWOut(v); }), [&](auto& s) { return num(s.CanRdWOut()); }},
      {"LinkVar", wholes([](OvSensor& s, int32_t v) { s.LinkVar(v); }, {kMin, 0, 3, kMax}),
       [&](auto& s) { return num(s.LinkVar()); }},
      {"ChgDmrLst", wholes([](OvSensor& s, int32_t v) { s.ChgDmrLst(v); }, {kMin, -1, 0, kMax}),
       [&](auto& s) { return num(s.ChgDmrLst()); }},
      {"DevName", texts([](OvSensor& s, std::string v) { s.DevName(v); }), [](auto& s) { return s.DevName(); }},
      {"DevNum", texts([](OvSensor& s, std::string v) { s.DevNumTxt(v); }), [](auto& s) { return s.DevNumTxt(); }},
      {"SnrNum", texts([](OvSensor& s, std::string v) { s.SnrNum(v); }), [](auto& s) { return s.SnrNum(); }},
      {"Diameter", texts([](OvSensor& s, std::string v) { s.DiameterTxt(v); }),
       [](auto& s) { return s.DiameterTxt(); }},
      {"ImpulseWOut", texts([](OvSensor& s, std::string v) { s.ImpulseWOutTxt(v); }),
       [](auto& s) { return s.ImpulseWOutTxt(); }},
      {"K", texts([](OvSensor& s, std::string v) { s.KTxt(v); }), [](auto& s) { return s.KTxt(); }},
      {"P", texts([](OvSensor& s, std::string v) { s.PTxt(v); }), [](auto& s) { return s.PTxt(); }},
      {"Link", wholes([](OvSensor& s, int32_t v) { s.Link(v); }, {kMin, -1, 0, 31, 32, kMax}),
       [&](auto& s) { return num(s.Link()); }},
      {"Direction", directions, [&](auto& s) { return num(s.Direction()) + "/" + num(s.CanReverse()); }},
      {"GrNum", wholes([](OvSensor& s, int32_t v) { s.GrNum(v); }, {-1, 0, 1, kMax}),
       [&](auto& s) { return num(s.GrNum()); }},
      {"TmlNum", wholes([](OvSensor& s, int32_t v) { s.TmlNum(v); }, {kMin, 0, kMax}),
       [&](auto& s) { return num(s.TmlNum()); }},
      {"ErrSet", reals("ErrSet", [](OvSensor& s, double v) { s.ErrSet(v); }), [&](auto& s) { return num(s.ErrSet()); }},
      {"BdRate", wholes([](OvSensor& s, int32_t v) { s.BdRate(v); }, {110, 9600, 128000, 256000}),
       [&](auto& s) { return num(s.BdRate()); }},
      {"SignalMode", wholes([](OvSensor& s, int32_t v) { s.SignalMode(v); }, {0, 5}),
       [&](auto& s) { return num(s.SignalMode()); }},
      {"Imin", reals("Imin", [](OvSensor& s, double v) { s.Imin(v); }), [&](auto& s) { return num(s.Imin()); }},
      {"Imax", reals("Imax", [](OvSensor& s, double v) { s.Imax(v); }), [&](auto& s) { return num(s.Imax()); }},
      {"QminForI", reals("QminForI", [](OvSensor& s, double v) { s.QminForI(v); }),
       [&](auto& s) { return num(s.QminForI()); }},
      {"QmaxForI", reals("QmaxForI", [](OvSensor& s, double v) { s.QmaxForI(v); }),
       [&](auto& s) { return num(s.QmaxForI()); }},
      {"GrpDflt", wholes([](OvSensor& s, int32_t v) { s.GrpDflt(v); }, {kMin, 0, kMax}),
       [&](auto& s) { return num(s.GrpDflt()); }},
      {"CalcMode", wholes([](OvSensor& s, int32_t v) { s.Text(ColCalcMode, std::to_string(v)); }, {kMin, 0, 9, kMax}),
       [&](auto& s) { return num(s.CalcMode()); }},
      {"CoeffK3", reals("CoeffK3", [](OvSensor& s, double v) { s.CoeffK3(v); }),
       [&](auto& s) { return num(s.CoeffK3()); }},
      {"CoeffP0", reals("CoeffP0", [](OvSensor& s, double v) { s.CoeffP0(v); }),
       [&](auto& s) { return num(s.CoeffP0()); }},
      {"RSmode",
       wholes([](OvSensor& s, int32_t v) { s.RSmode(v); },
              {kMin, -32768, -1, 0, 11, 15, 32767, 32768, 40000, 65535, 65536, kMax}),
       [&](auto& s) { return num(s.RSmode()); }},
      {"ConChIndex", wholes([](OvSensor& s, int32_t v) { s.ConChIndex(v); }, {0, 3}),
       [&](auto& s) { return num(s.ConChIndexStored()); }},
      {"UnOutN", wholes([](OvSensor& s, int32_t v) { s.UnOutN(v); }, {-1, 0, 8}),
       [&](auto& s) { return num(s.UnOutN()); }},
      {"Reverse", flags([](OvSensor& s, bool v) { s.Reverse(v); }), [&](auto& s) { return num(s.Reverse()); }},
      {"UseRangePrj", wholes([](OvSensor& s, int32_t v) { s.UseRangePrj(v); }, {-1, 0, 1, kMax}),
       [&](auto& s) { return num(s.UseRangePrj()); }},
      {"OverPrm", texts([](OvSensor& s, std::string v) { s.OverPrm(v); }), [](auto& s) { return s.OverPrm(); }},
      {"Feature", wholes([](OvSensor& s, int32_t v) { s.Feature(v); }, {kMin, 0, 1, kMax}),
       [&](auto& s) { return num(s.Feature()); }},
      {"MaxQ", reals("MaxQ", [](OvSensor& s, double v) { s.MaxQ(v); }), [&](auto& s) { return num(s.MaxQ()); }},
      {"NetAddr0",
       wholes(
           [](OvSensor& s, int32_t v) {
             s.NetAddr(1);
             s.Text(ColNetAddr0, std::to_string(v));
           },
           {1, 246}),
       [&](auto& s) { return num(s.NetAddr0()); }},
      {"LblFLK", flags([](OvSensor& s, bool v) { s.LblFLK(v); }), [&](auto& s) { return num(s.LblFLK()); }},
  };
  for (const Field& field : fields) {
    for (const auto& [label, set] : field.values) {
      SCOPED_TRACE(std::string(field.name) + " = " + label);
      OvSensor a;
      set(a);
      const std::string line = a.SaveStr();
      ASSERT_EQ(Fields(line), 46u) << line;
      OvSensor back;
      const auto rounded = readBack.find(field.name + (" = " + label));
      (rounded == readBack.end() ? set : rounded->second)(back);
      OvSensor b;
      b.SaveStr(line);
      EXPECT_EQ(field.get(b), field.get(back)) << line;
      EXPECT_EQ(b.SaveStr(), line);
    }
  }
}

// The interface mode keeps the form older files hold: "&H" and the hexadecimal digits of the mode.
TEST_F(SaveStrTest, TheInterfaceModeIsWrittenInHexadecimal) {
  const std::pair<int32_t, const char*> cases[] = {{0, "&H0"},        {11, "&HB"},       {15, "&HF"},
                                                   {32768, "&H8000"}, {65535, "&HFFFF"}, {-1, "&HFFFFFFFF"}};
  for (const auto& [mode, text] : cases) {
    OvSensor snr;
    snr.RSmode(mode);
    EXPECT_EQ(Field(snr.SaveStr(), 34), text);
  }
  // Decimal modes and lower-case digits read as well; a text that is no mode keeps the record's.
  std::vector<std::string> f = stx::Split(kFullLine, ",");
  for (const auto& [text, mode] : std::vector<std::pair<std::string, int32_t>>{
           {"15", 15}, {"&hff", 255}, {" &H8000 ", 32768}, {"&H100000000", 11}, {"&HX", 11}, {"", 11}}) {
    SCOPED_TRACE(text);
    OvSensor snr;
    snr.RSmode(11);
    f[34] = text;
    snr.SaveStr(stx::Join(f, ","));
    EXPECT_EQ(snr.RSmode(), mode);
  }
}

// Doubles are written in the shortest general form with up to 15 significant digits, the form CStr gives; the
// largest doubles, which 15 digits rounded would carry past the range, are cut instead.
TEST_F(SaveStrTest, DoublesKeepTheirShortForm) {
  const std::pair<double, const char*> cases[] = {{0.5, "0.5"},
                                                  {1e-5, "1E-05"},
                                                  {1500, "1500"},
                                                  {-0.25, "-0.25"},
                                                  {1e15, "1E+15"},
                                                  {0.1 + 0.2, "0.3"},
                                                  {2.0 / 3.0, "0.666666666666667"},
                                                  {static_cast<double>(-0.0123f), "-0.0122999995946884"},
                                                  {123456789012345678.0, "1.23456789012346E+17"},
                                                  {std::numeric_limits<double>::max(), "1.79769313486231E+308"},
                                                  {-std::numeric_limits<double>::max(), "-1.79769313486231E+308"}};
  for (const auto& [v, text] : cases) {
    OvSensor snr;
    snr.CoeffK3(v);
    const std::string line = snr.SaveStr();
    EXPECT_EQ(Field(line, 32), text);
    for (size_t i : {21u, 24u, 25u, 26u, 27u, 32u, 33u, 43u})
      EXPECT_LE(SignificantDigits(Field(line, i)), 15u) << "field " << i << " of " << line;
  }
}

// Rows saved with up to 17 significant digits (the exact value of a coefficient read as a Single) still load: the
// record holds the value those digits stand for, and the row is written back in its short form.
TEST_F(SaveStrTest, RowsSavedWithSeventeenDigitsStillLoad) {
  struct Case {
    size_t field;
    const char* text;
    double value;
    std::function<double(const OvSensor&)> get;
    const char* written;
  };
  const Case cases[] = {
      {32, "-0.012299999594688416", -0.012299999594688416, [](auto& s) { return s.CoeffK3(); }, "-0.0122999995946884"},
      {33, "0.30000000000000004", 0.30000000000000004, [](auto& s) { return s.CoeffP0(); }, "0.3"},
      {21, "1.7976931348623157E+308", std::numeric_limits<double>::max(), [](auto& s) { return s.ErrSet(); },
       "1.79769313486231E+308"},
      {43, "2.2250738585072014E-308", std::numeric_limits<double>::min(), [](auto& s) { return s.MaxQ(); },
       "2.2250738585072E-308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> f = stx::Split(kFullLine, ",");
    f[c.field] = c.text;
    OvSensor snr;
    snr.SaveStr(stx::Join(f, ","));
    EXPECT_EQ(Bits(c.get(snr)), Bits(c.value));
    f[c.field] = c.written;
    EXPECT_EQ(snr.SaveStr(), stx::Join(f, ","));
  }
}

// A line break in a text field would end the row in the settings file and shift the next rows.
TEST_F(SaveStrTest, TextFieldsCarryNoLineBreak) {
  OvSensor a;
  a.EntryName("Вход\r\n1");
  a.SnrNum("S\n9");
  const std::string line = a.SaveStr();
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  OvSensor b;
  b.SaveStr(line);
  EXPECT_EQ(b.EntryName(), "Вход  1");
  EXPECT_EQ(b.SnrNum(), "S 9");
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

// A row read, saved and read again is the same row: the first read already gives the options the record keeps of
// an order code (its options, the request number and, for family 263, the variant), whether or not the line goes on
// to the fields after the code.
TEST_F(SaveStrTest, AnOrderCodeReadsTheSameTheFirstTimeAsAfterASave) {
  BarCodeM::BuildCatalogue();
  std::vector<std::string> full = stx::Split(kFullLine, ",");
  full[37] = "ЛОРК";
  full[40] = "NNNN123032400042|00083C08";  // family 263 with options other than the catalogue's
  struct Case {
    size_t fields;
    int32_t devVer;  // the record's before the line
  };
  for (const Case c : {Case{41, 0}, Case{42, 0}, Case{46, 0}, Case{41, 2}, Case{46, 1}}) {
    SCOPED_TRACE(testing::Message() << c.fields << " fields, variant " << c.devVer);
    const std::vector<std::string> f(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.fields));
    OvSensor a;
    a.DevVer(c.devVer);
    a.SaveStr(stx::Join(f, ","));
    ASSERT_EQ(a.DType(), 263);
    const std::string saved = a.SaveStr();
    OvSensor b;
    b.DevVer(c.devVer);
    b.SaveStr(saved);
    EXPECT_EQ(a.BarCode2(), b.BarCode2());
    EXPECT_EQ(a.RequestN(), 42);
    EXPECT_EQ(b.RequestN(), 42);
    EXPECT_EQ(a.DevVer(), b.DevVer());
    EXPECT_EQ(b.SaveStr(), saved);
    // The options of the code, not the defaults of the catalogue: the text applied again keeps them.
    OvSensor fresh;
    fresh.DevVer(a.DevVer());
    fresh.DMode("ЛОРК");
    EXPECT_NE(a.BarCode2(), fresh.BarCode2());
    EXPECT_NE(a.BarCode2().find("00083C08"), std::string::npos) << a.BarCode2();
  }
}

// The order code's first part is made of the serial number, whose text may hold a bar, the mark that ends that part:
// the row read back keeps the options and the request number of its code, not the catalogue's defaults, and the
// serial keeps its bar.
TEST_F(SaveStrTest, ABarInTheSerialNumberKeepsTheOrderCodesOptions) {
  BarCodeM::BuildCatalogue();
  std::vector<std::string> full = stx::Split(kFullLine, ",");
  full[37] = "ЛОРК";
  full[40] = "NNNN123032400042|00083C08";  // family 263 with options other than the catalogue's
  OvSensor fresh;
  fresh.DMode("ЛОРК");
  for (const char* serial : {"12|34", "1234567|", "|", "A|B|C"}) {
    SCOPED_TRACE(serial);
    OvSensor a;
    a.SaveStr(stx::Join(full, ","));
    a.DevNumTxt(serial);
    ASSERT_EQ(a.DType(), 263);
    ASSERT_NE(a.BarCode2(), fresh.BarCode2()) << "the options are the catalogue's to begin with";
    const std::string saved = a.SaveStr();
    ASSERT_EQ(Fields(saved), 46u);
    OvSensor b;
    b.SaveStr(saved);
    EXPECT_EQ(b.DType(), 263);
    EXPECT_EQ(b.BarCode2(), a.BarCode2()) << "the options of the code read back";
    EXPECT_EQ(b.RequestN(), 42);
    EXPECT_EQ(b.DevNumTxt(), serial);
    EXPECT_EQ(b.SaveStr(), saved);
  }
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

// A pair typed or pasted into a connected row is not the one its meter holds: the row says so, a run takes the
// meter's, and the settings file keeps both, so that the next start knows it too. Any other row keeps the line it
// always had, and a line without the field holds the meter's pair.
TEST_F(SaveStrTest, APairThatIsNotTheMetersIsKeptWithTheMeters) {
  OvSensor snr;
  snr.SaveStr(kFullLine);
  ASSERT_EQ(snr.Connected(), 3);
  EXPECT_TRUE(snr.PairIsMeters()) << "a saved row without the field";
  EXPECT_EQ(snr.SaveStr(), kFullLine);

  struct Edit {
    const char* what;
    int16_t col;
    const char* text;
  };
  for (const Edit& e : {Edit{"K typed", ColKprm, "1.05"}, Edit{"P typed", ColPprm, "0.75"}}) {
    SCOPED_TRACE(e.what);
    OvSensor row;
    row.SaveStr(kFullLine);
    row.Text(e.col, e.text);
    EXPECT_FALSE(row.PairIsMeters());
    EXPECT_EQ(row.RunK(), 1.0123f);
    EXPECT_EQ(row.RunP(), -0.25f);
    const std::string line = row.SaveStr();
    ASSERT_EQ(Fields(line), 47u) << line;
    EXPECT_EQ(Field(line, e.col == ColKprm ? 15 : 16), e.text) << "the row's own pair where it always stood";
    OvSensor next;
    next.SaveStr(line);
    EXPECT_FALSE(next.PairIsMeters()) << "the next start";
    EXPECT_EQ(next.RunK(), 1.0123f);
    EXPECT_EQ(next.RunP(), -0.25f);
    EXPECT_EQ(next.Text(e.col), e.text);
    EXPECT_EQ(next.SaveStr(), line);
    // Typed back to the meter's value, the row is the meter's again and its line what it was.
    next.Text(e.col, e.col == ColKprm ? "1.0123" : "-0.25");
    EXPECT_TRUE(next.PairIsMeters());
    EXPECT_EQ(next.SaveStr(), kFullLine);
  }

  // The meter read (a write's read-back among them) makes the row's pair the meter's, whatever was typed.
  OvSensor row;
  row.SaveStr(kFullLine);
  row.Text(ColKprm, "1.05");
  row.Direction(1);  // as the meter reads it: no box about the direction
  gt10->meterKP = std::pair(1.05f, -0.25f);
  EXPECT_TRUE(row.ReadRSV(false, false));
  EXPECT_TRUE(row.PairIsMeters());
  EXPECT_EQ(row.RunK(), 1.05f);
  row.Text(ColPprm, "0.5");
  EXPECT_FALSE(row.PairIsMeters());
  EXPECT_EQ(row.RunP(), -0.25f) << "the pair read";
  row.ForgetMeterPair();
  EXPECT_TRUE(row.PairIsMeters()) << "nothing known of the meter";

  // A row without a meter on a line has no pair but its own; an unreadable field is no meter's pair.
  std::string unbound = kFullLine;
  unbound.replace(unbound.find(",5,3,"), 5, ",5,0,");
  for (const std::string& line : {unbound + ",1|0", std::string(kFullLine) + ",1;0", std::string(kFullLine) + ",x|0"}) {
    SCOPED_TRACE(line);
    OvSensor other;
    other.SaveStr(line);
    EXPECT_TRUE(other.PairIsMeters());
    EXPECT_EQ(Fields(other.SaveStr()), 46u);
  }
}

// The diameter the meter told is held through reads that do not ask for it (the results window reads the pair
// alone after its write): a diameter typed into the row after it is not the meter's, and the range and the row rule
// of a pair stay the meter's 50 mm. A read that asks for it again takes what the meter tells.
TEST_F(SaveStrTest, TheDiameterTheMeterToldIsHeldThroughAReadOfThePairAlone) {
  OvSensor row;
  row.SaveStr(kFullLine);
  row.Direction(1);  // as the meter reads it: no box about the direction
  gt10->meterKP = std::pair(1.0f, 0.0f);
  gt10->meterD = 50;
  ASSERT_TRUE(row.ReadRSV(true, true));
  EXPECT_EQ(KPChange::HeldDiameter(row), 50);
  ASSERT_TRUE(row.ReadRSV(false, false));
  row.Text(ColDiameter, "500");
  EXPECT_EQ(row.DiameterVal(), 500.0f);
  EXPECT_EQ(KPChange::HeldDiameter(row), 50) << "the typed diameter taken for the meter's";
  gt10->meterD = 65;
  ASSERT_TRUE(row.ReadRSV(true, true));
  EXPECT_EQ(KPChange::HeldDiameter(row), 65);
}

}  // namespace
}  // namespace devtest
