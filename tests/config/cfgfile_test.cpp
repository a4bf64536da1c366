// The settings file DevTab.cfg: what a save writes, the reader's rules per key, sections, bad input, and a save
// that cannot complete.
#include <functional>
#include <string>
#include <vector>

#include <algorithm>

#include "config_fixture.h"
#include "platform/basic/format.h"
#include "platform/ui/system.h"
#include "tests/platform/files/file_size_limit.h"

namespace cfgtest {
namespace {

using CfgSaveM::LoadConfig;
using CfgSaveM::ParseCfgLine;
using CfgSaveM::SaveConfig;

class SettingsFile : public ConfigTest {
 protected:
  static std::vector<std::string> FileLines(const std::string& bytes) {
    return stx::files::SplitLines(stx::Cp1251ToUtf8(bytes));
  }
};

TEST_F(SettingsFile, DefaultsSaveWritesTheSectionsInOrderInCodePage1251WithCrLf) {
  ASSERT_TRUE(SaveConfig());
  const std::string bytes = CfgBytes();
  // Every line ends in CR LF, and no lone LF or CR stands anywhere.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at " << i;
    }
    if (bytes[i] == '\r') {
      EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at " << i;
    }
  }
  // Cyrillic in code page 1251: "СЧЕТЧИК" is D1 D7 C5 D2 D7 C8 CA.
  EXPECT_NE(bytes.find("RS232=\xD1\xD7\xC5\xD2\xD7\xC8\xCA,1,19200,None,8,1,300\r\n"), std::string::npos);
  const std::string caption = "MAINCAPTION=Обслуживание поверочной установки\r\n";
  EXPECT_NE(bytes.find(stx::Utf8ToCp1251(caption)), std::string::npos);
  EXPECT_EQ(bytes.find(caption), std::string::npos) << "no UTF-8 on disk";

  const auto lines = FileLines(bytes);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "[PRMSETTINGS]");
  std::vector<std::string> keys;
  std::size_t snr = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == "[SNRSETTINGS]") {
      snr = i;
      break;
    }
    if (lines[i].empty()) continue;
    std::string key = lines[i].substr(0, lines[i].find('='));
    if (keys.empty() || keys.back() != key) keys.push_back(key);
  }
  const std::vector<std::string> order = {
      "CODECR",     "EXECUTOR",     "CHECKER",        "CHECKERIND",    "EXTRCOND",      "RS232",
      "GLBVALUE",   "DENSITYSTD",   "WAITWEIGHT",     "STARTWAIT",     "RANGEBOUNDS",   "MAXDELTAHALFLENCH",
      "MINDELTAHALFLENLEV", "MINLEVELCMP", "MAXLEVELCMP", "NULLLEVELCMP", "COEFFICIENTA", "RTSDELAY",
      "TMWAITSTOP", "COMMONCONCH",  "PRPWSHOW",       "CONCHSHOW",     "RELMOD",        "TIMECVT",
      "LENSAVE",    "EXTERNALCH",   "DRIVECNT",       "DRIVESHOWM",    "DRIVESLT",      "DUPLEXCTRL",
      "PSPPRINTER", "STICKERPRINTER", "INSERTPRINTER", "STICKERMODE",  "DIAGEMPTYPIPE", "MAINCAPTION",
      "WORKPATH",   "TEMPLATEPATH", "PROTOCOLARCH",   "MONITORARCH",   "MODESENSORLIM", "TMPLSHOW",
      "MMICONST",   "WINSTATE",     "COLWIDTH",       "IMPIN",         "TRMIN",         "SETPRS",
      "SETTRM"};
  EXPECT_EQ(keys, order);
  ASSERT_GT(snr, 0u);
  EXPECT_TRUE(lines[snr - 1].empty()) << "one empty line before the rows";
  EXPECT_EQ(lines.size() - snr - 1, 36u) << "36 device rows";

  auto line = [&](const std::string& key) {
    for (auto& l : lines)
      if (l.rfind(key + "=", 0) == 0) return l;
    return std::string();
  };
  EXPECT_EQ(line("GLBVALUE"), "GLBVALUE=36,1,56,0,0.13,22,1,300,2,0,0,0,0,-0.2");
  EXPECT_EQ(line("EXTRCOND"), "EXTRCOND=20,60,101.325");
  EXPECT_EQ(line("DENSITYSTD"), "DENSITYSTD=998.201260626607");
  EXPECT_EQ(line("RELMOD"), "RELMOD=-1,300,85");
  EXPECT_EQ(line("TIMECVT"), "TIMECVT=1.001245");
  EXPECT_EQ(line("DIAGEMPTYPIPE"), "DIAGEMPTYPIPE=0,1,1,1");
  EXPECT_EQ(line("TRMIN"), "TRMIN=800.000,5280.000,800.000,5280.000");
  EXPECT_EQ(line("SETPRS"), "SETPRS=0.,0.16,4,20,0");
  EXPECT_EQ(line("SETTRM"), "SETTRM=0,100,4,20,0");
  EXPECT_EQ(line("IMPIN"), "IMPIN=1,1600.000,10560.000");
  EXPECT_EQ(line("MODESENSORLIM"), "MODESENSORLIM=Д-614|Д-619|Д-605|Д-614Ex|Д-619Ex|Д-605Ex");
  EXPECT_EQ(line("PROTOCOLARCH"), "PROTOCOLARCH=" + dir.File("Arch"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("IMPIN=", 0) == 0; }), 56);
  EXPECT_EQ(line("JURNAL"), "") << "written only when set";
  EXPECT_EQ(line("PDFPRINTER"), "") << "written only when a PDF printer is designated";
  EXPECT_EQ(line("WINPOS"), "") << "no slot saved by the defaults";
}

// Each channel's current-input line gives its own offset and scale in "0.000", whatever the channel before it
// had: a value equal to the one before, equal but for its sign (0 and -0), a value that differs from the one before
// only past the third decimal or only in the last, a negative value, one beyond the fixed digits, and channels with
// no scale of their own.
TEST_F(SettingsFile, EveryCurrentInputLineFormatsItsOwnValues) {
  SplPubV::InputsState& in = SplPubV::Inputs();
  const std::vector<double> offsets = {1600, 1600, 0.0, -0.0, -0.0, 0.0, 1234.56789, 1234.5675, 1234.5675,
                                       -2.5, 1e20, 1e20, 1600, 1600, 0.0004999, 0.0005};
  const std::vector<double> scales = {10560, 10560, 10560, -0.0, 0.0, 0.0, 7.0005, 7.0005, 7.0004, -2.5, 1e-9,
                                      1e-9, 10560, 11000};
  in.CurInOffset = offsets;
  in.CurInScale = scales;
  ASSERT_TRUE(SaveConfig());
  std::vector<std::string> got;
  for (const std::string& l : FileLines(CfgBytes()))
    if (l.rfind("IMPIN=", 0) == 0) got.push_back(l);
  std::vector<std::string> want;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const double scale = k < scales.size() ? scales[k] : 0;
    want.push_back("IMPIN=" + std::to_string(in.CurInLow + static_cast<int32_t>(k)) + "," +
                   stx::Format(offsets[k], "0.000") + "," + stx::Format(scale, "0.000"));
  }
  EXPECT_EQ(got, want);
  // The texts the general formatting gives these values, so that equal texts above are no accident of both sides.
  // A value after a run of equal ones has its own text: the general formatting tells these neighbours apart.
  EXPECT_EQ(want[8], "IMPIN=9,1234.568,7.000");
  EXPECT_EQ(want[13], "IMPIN=14,1600.000,11000.000");
  EXPECT_EQ(want[15], "IMPIN=16,0.001,0.000");
}

TEST_F(SettingsFile, SaveAndLoadKeepEveryValueAndEveryRowByteForByte) {
  CfgGlobals& g = Cfg();
  g.RigCodeName = "СТ-1";
  g.OperatorList = {"Иванов", "", "Петров"};
  g.CheckerList = {"Сидоров"};
  g.CheckerIndex = 0;
  SplPubV::Ambient().AirTemp = 23.5;
  SplPubV::Ambient().AirPressure = 99.87;
  CounterLine().NumPort(3);
  CounterLine().Parity("Even");
  DevLine().BaudRate(9600);
  DevLine().StopBits(1.5);
  SplMainM::SetRowsCount(40);
  Counter()->MinNumCh(2);
  SplPubV::Water().WaterPressureSet = 0.25;
  SplPubV::SetWaterTemp(18.5);
  g.RunCount = 3;
  g.MainInterval = 120.5;
  CfgSaveM::SetFlowUnit(1);
  g.DiverterKind = 2;
  g.ErrLimitNok1 = 0.5;
  SplPubV::SetStdDensity(999.1);
  SplPubV::Lists().RangeBounds = {2.5, 1.75, 1.25, 3};
  g.MinLevelCmp = {150, 120};
  g.CoefficientA = 0.45;
  TmWaitStop() = 6000;
  CommonLinkCh() = {5, 0, 127};
  Relay().SetRelTime(450);
  Relay().SetRelAddr(17);
  g.RelModChannel = 12;
  SplPubV::CreateDrives(2);
  SplPubV::Drives().DriveStr = {"Насос 1|1|1|1|4|1|9600|8|1|0|10|50|0.005|3.7|0.027|0", "Насос 2|2"};
  SplPubV::SelectDrive(1);
  g.DiagEmptyPipe = {1, 0, 1, 0};
  g.MainCaption = "Стенд №2";
  g.JournalFile = "/data/журнал.xls";
  g.PdfPrinterName = "PDF-очередь";
  g.TmplGroup = "Группа А";
  g.TmplCircumference = {314.5f, 0};
  g.TmplMaterial = {2, -1};
  g.MainWinState = 2;
  table->ColWidth(5, 1500);
  WinPos()[0] = {100, 200, 9000, 7000};
  WinPos()[3] = {10.5f, 20.25f, 3000, 4000};
  SplPubV::Inputs().CurInOffset[1] = 1601.125;
  SplPubV::Inputs().InputRanges[1] = {700, 5000};
  SplPubV::Inputs().PressInScale = {0, 0, 4, 0, 20, 1.6, 0, 0, 2};
  SplPubV::Inputs().TempInScale = {0, 0, 4, -50, 20, 150, 0, 0, 1};
  auto& rows = DevRows();
  rows[1]->DevName("ОВ-ГТ-77");
  rows[1]->DevNumTxt("12345");
  rows[1]->Link(3);
  rows[2]->SnrNum("Д-77");
  rows[40]->GrpDflt(2);

  ASSERT_TRUE(SaveConfig());
  const std::string first = CfgBytes();
  std::vector<std::string> rowLines;
  for (int32_t r = 1; r <= 40; ++r) rowLines.push_back(rows[r]->SaveStr());

  Restart();
  EXPECT_TRUE(LoadConfig());
  ASSERT_TRUE(SaveConfig());
  EXPECT_EQ(CfgBytes(), first);

  ASSERT_EQ(DevRowCount(), 40);
  for (int32_t r = 1; r <= 40; ++r) {
    EXPECT_EQ(DevRows()[r]->SaveStr(), rowLines[r - 1]) << "row " << r;
    EXPECT_EQ(DevRowSaveStr()[r], rowLines[r - 1]) << "row " << r;
  }
  EXPECT_EQ(Cfg().OperatorList, (std::vector<std::string>{"Иванов", "", "Петров"}));
  EXPECT_EQ(Counter()->MinNumCh(), 2);
  EXPECT_EQ(CounterLine().NumPort(), 3);
  EXPECT_EQ(DevLine().StopBits(), 1.5);
  EXPECT_EQ(Cfg().FlowTimeMul, 3600);
  EXPECT_EQ(SplPubV::Water().WaterTempSet, 18.5);
  EXPECT_EQ(SplPubV::Drives().DriveSel, 1);
  EXPECT_EQ(SplPubV::Drives().DriveStr[1], "Насос 2|2");
  EXPECT_EQ(Cfg().DiagEmptyPipe, (std::array<int32_t, 4>{1, 0, 1, 0}));
  EXPECT_EQ(Cfg().PdfPrinterName, "PDF-очередь");
  EXPECT_EQ(WinPos()[3].Top, 20.25f);
  EXPECT_EQ(table->ColWidth(5), 1500);
  EXPECT_EQ(DevRows()[1]->DevName(), "ОВ-ГТ-77");
  // The scalings are derived after reading: pressure from input 2's range.
  const auto& press = SplPubV::Inputs().PressInScale;
  EXPECT_EQ(press.Zero, 700);
  EXPECT_EQ(press.Span, 5000);
  EXPECT_DOUBLE_EQ(press.Slope, (1.6 / 16) * 20 / 5000);
  EXPECT_EQ(SplPubV::Inputs().UsePressInput, 1);
  EXPECT_EQ(SplPubV::Inputs().UseAnyInput, 1);
}

struct KeyCase {
  const char* line;
  std::function<bool()> holds;
  const char* what;
};

TEST_F(SettingsFile, KeyRulesTakeOrRefuseEachValue) {
  SplPubV::Lists().IndicatorFilter = 5;
  ui->SetPrinters({{"A"}, {"B"}, {"C"}}, 0);
  SplPubV::CreateDrives(2);
  const auto& rb = SplPubV::Lists().RangeBounds;
  const KeyCase cases[] = {
      {"RANGEBOUNDS=2.125,word,100,1.25", [&] { return rb[0] == 2.13 && rb[1] == 2.86 && rb[2] == 1.25 && rb[3] == 1.25; },
       "half at the third decimal rounds up; a word and 100 are refused"},
      {"MINLEVELCMP=140,135", [] { return Cfg().MinLevelCmp[0] == 140 && Cfg().MinLevelCmp[1] == 140; }, "min levels"},
      {"MAXLEVELCMP=250,210", [] { return Cfg().MaxLevelCmp[0] == 250 && Cfg().MaxLevelCmp[1] == 210; }, "max levels"},
      {"COEFFICIENTA=0.39", [] { return Cfg().CoefficientA == 0.7; }, "0.39 refused"},
      {"COEFFICIENTA=0.81", [] { return Cfg().CoefficientA == 0.7; }, "0.81 refused"},
      {"COEFFICIENTA=0.4", [] { return Cfg().CoefficientA == 0.4; }, "0.4 taken"},
      {"COEFFICIENTA=0.8", [] { return Cfg().CoefficientA == 0.8; }, "0.8 taken"},
      {"RTSDELAY=9", [] { return Cfg().RtsDelay == 20; }, "9 refused"},
      {"RTSDELAY=101", [] { return Cfg().RtsDelay == 20; }, "101 refused"},
      {"RTSDELAY=10", [] { return Cfg().RtsDelay == 10; }, "10 taken"},
      {"RTSDELAY=100", [] { return Cfg().RtsDelay == 100; }, "100 taken"},
      {"TMWAITSTOP=4199", [] { return TmWaitStop() == 5000; }, "4199 refused"},
      {"TMWAITSTOP=4200", [] { return TmWaitStop() == 4200; }, "4200 taken"},
      {"LENSAVE=x", [] { return SplPubV::Lists().IndicatorFilter == 5; }, "a word keeps 5"},
      {"LENSAVE=0", [] { return SplPubV::Lists().IndicatorFilter == 3; }, "0 gives 3"},
      {"GLBVALUE=40,3,50", [] { return DevRowCount() == 40 && Counter()->MinNumCh() == 3 && Counter()->MaxNumCh() == 50 &&
                                       Cfg().RunCount == 1 && SplPubV::Water().WaterPressureSet == 0.13; },
       "three values: rows and channel range only"},
      {"GLBVALUE=36,1,56,0,0.13,22,1,300,2,0,0,True", [] { return Cfg().DiverterKind == -1; }, "True gives -1"},
      {"GLBVALUE=36,1,56,0,0.13,22,1,300,2,0,0,false", [] { return Cfg().DiverterKind == 0; }, "false gives 0"},
      {"GLBVALUE=36,1,56,0,0.13,22,1,300,2,0,0,7", [] { return Cfg().DiverterKind == 7; }, "a number is taken"},
      {"GLBVALUE=36,1,56,0,0.13,22,1,300,2,0,0,maybe", [] { return Cfg().DiverterKind == 7; }, "another word keeps it"},
      {"GLBVALUE=36,1,56,0,0.13,22,0,300,2,-5", [] { return Cfg().RunCount == 1 && Cfg().MaxVolume == 0; },
       "run count below 1 is 1, negative volume is 0"},
      {"DIAGEMPTYPIPE=1,0,5,0", [] { return Cfg().DiagEmptyPipe == std::array<int32_t, 4>{1, 1, 0, 0}; },
       "values go to elements 0, 3, 1, 2; non-zero is 1"},
      {"DRIVEM=2,x|y", [] { return SplPubV::Drives().DriveStr[0].empty() && SplPubV::Drives().DriveStr[1].empty(); },
       "converter 2 of 2 is ignored"},
      {"DRIVEM=1,a|b,rest", [] { return SplPubV::Drives().DriveStr[1] == "a|b"; }, "converter 1 takes value 1"},
      {"WINPOS=65,1,2,3,4", [] { return WinPos()[64].Width == 0; }, "slot 65 ignored"},
      {"WINPOS=3,11,22,33", [] { return WinPos()[3].Left == 11 && WinPos()[3].Top == 22 && WinPos()[3].Width == 33 &&
                                        WinPos()[3].Height == 0; },
       "three values set Left, Top, Width"},
      {"WINPOS=5,1e39,-1e300,7", [] { return WinPos()[5].Left == 0 && WinPos()[5].Top == 0 && WinPos()[5].Width == 7; },
       "beyond the range of a real32 refused"},
      {"SETPRS=1,1,4,20,1", [] { return SplPubV::Inputs().PressInScale.Y2 == 0.16; }, "y1 = y2 changes nothing"},
      {"SETPRS=0,1.6,4,20", [] { return SplPubV::Inputs().PressInScale.Y2 == 1.6 && SplPubV::Inputs().PressInput() == 0; },
       "no fifth value: input 0"},
      {"TRMIN=x,1,2,3", [] { return SplPubV::Inputs().InputRanges[0].Zero == 800; }, "first value no number: ignored"},
      {"TRMIN=700,6000,x,9000", [] { return SplPubV::Inputs().InputRanges[0].Zero == 700 &&
                                            SplPubV::Inputs().InputRanges[0].Span == 6000 &&
                                            SplPubV::Inputs().InputRanges[1].Span == 5280; },
       "third value no number: only input 1"},
      {"PSPPRINTER=3", [] { return Cfg().PspPrinter == -1; }, "index 3 of three printers is -1"},
      {"PSPPRINTER=2", [] { return Cfg().PspPrinter == 2; }, "index 2 taken"},
      {"RS232=счетчик,7", [] { return CounterLine().NumPort() == 7; }, "СЧЕТЧИК in any case: counter line"},
      {"RS232=ПРИБОРЫ,8", [] { return DevLine().NumPort() == 8; }, "device line"},
      {"RS232=что-то,9", [] { return DevLine().NumPort() == 9 && CounterLine().NumPort() == 7; }, "any other text"},
      {"CHECKERIND=-7", [] { return Cfg().CheckerIndex == -1; }, "negative is -1"},
      {"CHECKERIND=abc", [] { return Cfg().CheckerIndex == -1; }, "no number: unchanged"},
      {"MAINCAPTION=Стенд, второй", [] { return Cfg().MainCaption == "Стенд"; }, "cut at the comma"},
      {"JURNAL=", [] { return Cfg().JournalFile.empty(); }, "nothing after = changes nothing"},
      {"PDFPRINTER=PDF-очередь", [] { return Cfg().PdfPrinterName == "PDF-очередь"; }, "the PDF printer's name"},
      {"EXECUTOR=", [] { return Cfg().OperatorList.empty(); }, "no list"},
      {"  glbValue  =37", [] { return DevRowCount() == 37; }, "key trimmed and upper-cased"},
      {"GLBVALUE=40000", [] { return DevRowCount() == 37; }, "more rows than a 16-bit table holds refused"},
      {"GLBVALUE=3000000000", [] { return DevRowCount() == 37; }, "beyond 32 bits refused"},
      {"MINLEVELCMP=99999", [] { return Cfg().MinLevelCmp[0] == 140; }, "beyond 16 bits refused"},
      {"RELMOD=-5,200,300", [] { return Cfg().RelModChannel == -1 && Relay().GetRelTime() == 300 &&
                                        Relay().GetRelAddr() == 85; },
       "negative channel -1, short time and 8-bit overflow refused"},
      {"STICKERMODE=7", [] { return Cfg().StickerMode == 1; }, "any other number is 1"},
      {"DENSITYSTD=-3", [] { return SplPubV::Water().StdDensity == SplPubV::kStdDensity; }, "taken only above 0"},
  };
  for (const auto& c : cases) {
    ParseCfgLine(c.line);
    EXPECT_TRUE(c.holds()) << c.line << ": " << c.what;
  }
}

// A count beyond what its tables and windows can hold is a bad value like any other: the line is skipped and the
// setting keeps its value (before, a converter count of two milliards ended every start in an allocation failure).
TEST_F(SettingsFile, CountsBeyondTheirBoundsAreRefused) {
  SplPubV::Lists().IndicatorFilter = 5;
  const auto& drives = SplPubV::Drives();
  const KeyCase cases[] = {
      {"DRIVECNT=2000000000", [&] { return drives.DriveCount == -1 && drives.DriveStr.empty(); }, "far beyond"},
      {"DRIVECNT=32768", [&] { return drives.DriveCount == -1 && drives.DriveNames.empty(); }, "one beyond"},
      {"DRIVECNT=32767", [&] { return drives.DriveCount == 32767 && drives.DriveStr.size() == 32767u; },
       "as many as the selector lists"},
      {"DRIVECNT=3000000", [&] { return drives.DriveCount == 32767; }, "beyond keeps the count"},
      {"DRIVECNT=2", [&] { return drives.DriveCount == 2 && drives.DriveStr.size() == 2u; }, "fewer taken"},
      {"LENSAVE=16201", [] { return SplPubV::Lists().IndicatorFilter == 5; }, "filter longer than a run"},
      {"LENSAVE=16200", [] { return SplPubV::Lists().IndicatorFilter == 16200; }, "filter as long as a run"},
      {"MMICONST=20,65517,0.5",
       [] { return Cfg().MassTestCount == 3 && Cfg().MassTestInterval == 20 && Cfg().MassTestErrT == 0.5; },
       "readings beyond a sheet; the other values are read"},
      {"MMICONST=10,65516", [] { return Cfg().MassTestCount == 65516; }, "readings that fill a sheet"},
      {"GLBVALUE=32768", [] { return DevRowCount() == 36; }, "rows beyond a 16-bit table"},
  };
  for (const auto& c : cases) {
    ParseCfgLine(c.line);
    EXPECT_TRUE(c.holds()) << c.line << ": " << c.what;
  }

  // A whole file: the start goes on with the defaults, and the next save is as small as ever.
  Restart();
  WriteCfg({"[PRMSETTINGS]", "DRIVECNT=2000000000", "DRIVESHOWM=1", "DRIVEM=0,a|b", "LENSAVE=2000000000",
            "MMICONST=10,2000000000", "", "[SNRSETTINGS]"});
  EXPECT_TRUE(LoadConfig());
  EXPECT_EQ(SplPubV::Drives().DriveCount, -1);
  EXPECT_EQ(SplPubV::Drives().DriveShow, 0);
  EXPECT_EQ(SplPubV::Lists().IndicatorFilter, 3);
  EXPECT_EQ(Cfg().MassTestCount, 3);
  ASSERT_TRUE(SaveConfig());
  EXPECT_LT(CfgBytes().size(), 64u * 1024);
  EXPECT_EQ(KeyLine("DRIVECNT"), "DRIVECNT=-1");
}

// The names of the operator and checker lists are one value each, also when they hold a "," (a name such as
// "Иванов, И. И." came back as two names after a restart).
TEST_F(SettingsFile, ListNamesWithACommaStayOneName) {
  Cfg().OperatorList = {"Иванов, И. И.", "Петров", ",", ""};
  Cfg().CheckerList = {"Сидоров,С.", "Козлов"};
  Cfg().CheckerIndex = 1;
  ASSERT_TRUE(SaveConfig());
  EXPECT_EQ(KeyLine("EXECUTOR"), "EXECUTOR=Иванов; И. И.,Петров,;,");
  Restart();
  ASSERT_TRUE(LoadConfig());
  EXPECT_EQ(Cfg().OperatorList, (std::vector<std::string>{"Иванов; И. И.", "Петров", ";", ""}));
  EXPECT_EQ(Cfg().CheckerList, (std::vector<std::string>{"Сидоров;С.", "Козлов"}));
  EXPECT_EQ(Cfg().CheckerIndex, 1);
  // Saved again, the lines are the same: the names are stable from the first save on.
  EXPECT_EQ(KeyLine("EXECUTOR"), "EXECUTOR=Иванов; И. И.,Петров,;,");
  EXPECT_EQ(KeyLine("CHECKER"), "CHECKER=Сидоров;С.,Козлов");
}

TEST_F(SettingsFile, OlderKeysAreReadIntoTheCurrentSettings) {
  EXPECT_EQ(SplPubV::UpgradeDriveStr("2"), "Част. пр. №1|0|1|1|2|1|4800|7|1|0|12|50|0.005|3.7|0.027|0");
  EXPECT_EQ(SplPubV::UpgradeDriveStr(""), "");
  ParseCfgLine("PDRIVESHOW=1");
  EXPECT_EQ(SplPubV::Drives().DriveCount, 1);
  EXPECT_EQ(SplPubV::Drives().DriveShow, 1);
  ParseCfgLine("PDRIVE=3,3.5,0.02,10,45,0.01,1,2,5,9600,8,0,2,1");
  EXPECT_EQ(SplPubV::Drives().DriveStr[0], "Част. пр. №1|2|1|0|3|5|9600|8|2|1|10|45|0.01|3.5|0.02|1");
  ParseCfgLine("TEMLATEPATH=/opt/шаблоны");
  EXPECT_EQ(Cfg().TemplateDir, "/opt/шаблоны");
  ParseCfgLine("PRSSET=1,0,1,4,20,1");  // value 0 must be 0
  EXPECT_EQ(SplPubV::Inputs().PressInScale.Y2, 0.16);
  ParseCfgLine("PRSSET=0,0,1,4,20,1");
  EXPECT_EQ(SplPubV::Inputs().PressInScale.Y2, 1);
  EXPECT_EQ(SplPubV::Inputs().PressInput(), 1);
  ParseCfgLine("DRIVESHOW=-1");
  EXPECT_EQ(SplPubV::Drives().DriveCount, 0);
  EXPECT_EQ(SplPubV::Drives().DriveShow, 0);
}

TEST_F(SettingsFile, SectionLinesAndRowsFollowTheReadersRules) {
  // Lower case opens the settings; a trailing blank does not.
  WriteCfg({"[prmsettings]", "CODECR=A", "[PRMSETTINGS] ", "MAINCAPTION=не читается", "[SNRSETTINGS]"});
  EXPECT_TRUE(LoadConfig());
  EXPECT_EQ(Cfg().RigCodeName, "A");
  EXPECT_EQ(Cfg().MainCaption, "Обслуживание поверочной установки");

  // Only rows: they go into the default 36 rows; the checksum list is read.
  ASSERT_TRUE(stx::files::WriteFileAtomic(dir.File("CRC16.lst"), "ОВ-ГТ,0x1A2B,300001\r\n"));
  auto row = std::make_shared<OvSensor>();
  row->DevName("ОВ-ГТ-10");
  row->EntryName("7");
  const std::string rowLine = row->SaveStr();
  WriteCfg({"[SNRSETTINGS]", rowLine, rowLine});
  EXPECT_TRUE(LoadConfig());
  EXPECT_EQ(DevRowCount(), 36);
  EXPECT_EQ(DevRows()[2]->DevName(), "ОВ-ГТ-10");
  EXPECT_EQ(CurDev(), DevRows()[2]);
  EXPECT_EQ(table->Item(2, Columns().ColEntryName), "7");
  EXPECT_EQ(Crc16ListLast(), 0);

  // No rows section: True, settings read, no rows and no checksum list.
  Crc16List().clear();
  WriteCfg({"[PRMSETTINGS]", "CODECR=B"});
  const std::string third = DevRows()[3]->SaveStr();
  EXPECT_TRUE(LoadConfig());
  EXPECT_EQ(Cfg().RigCodeName, "B");
  EXPECT_EQ(Crc16ListLast(), -1);
  EXPECT_EQ(DevRows()[3]->SaveStr(), third);

  // More row lines than rows: the surplus is not read, and said (the file is kept first, as it is); an empty line
  // ends the rows, and lines after it are no rows.
  WriteCfg({"[PRMSETTINGS]", "GLBVALUE=2", "", "[SNRSETTINGS]", rowLine, rowLine, rowLine});
  ui->ExpectMsgBox(ui::Containing("В файле настроек строк приборов больше, чем приборов в таблице (2):\r\n" +
                                  CfgSaveM::ConfigPath() + "\r\nСтрока прибора 3 не прочитана.\r\n"),
                   ui::vbOK);
  EXPECT_TRUE(LoadConfig());
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(DevRowCount(), 2);
  WriteCfg({"[PRMSETTINGS]", "GLBVALUE=2", "", "[SNRSETTINGS]", rowLine, "", rowLine});
  EXPECT_TRUE(LoadConfig());

  // No file at all.
  ASSERT_TRUE(stx::files::DeleteFile(CfgSaveM::ConfigPath()));
  EXPECT_FALSE(LoadConfig());
}

// A row line with fewer fields than a row has (cut short, or edited by hand) is told as the surplus rows are, the
// file kept first: its missing fields keep the row's values (a GT10 from 100 pulses a litre and "Вкл" 1 read as the
// defaults), which the operator must know before a run. Every row with its fields, the meter's pair or not, is not.
TEST_F(SettingsFile, ARowWithTooFewFieldsIsToldAsTheSurplusRowsAre) {
  auto row = std::make_shared<OvSensor>();
  row->DevName("GT10");
  row->EntryName("7");
  const std::string whole = row->SaveStr();
  ASSERT_EQ(stx::Split(whole, ",").size(), 46u) << "the fields of a saved row";
  const std::string withPair = whole + ",1|0";
  // The row cut just after the 45th of its separators, and at its 14th field.
  const std::string cut45 = whole.substr(0, whole.rfind(','));
  const std::vector<std::string> fields = stx::Split(whole, ",");
  std::string cut14;
  for (std::size_t i = 0; i < 14; ++i) cut14 += (i ? "," : "") + fields[i];
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    int32_t count;
    std::string told;  // the lines after the path, before the copy's; "" no box
  };
  const Case cases[] = {
      {"one row cut short", {whole, cut14, whole}, 3, "Строка прибора 2 прочитана не полностью."},
      {"two rows cut short, one just before its last field",
       {cut45, whole, cut14},
       3,
       "Строки приборов 1, 3 прочитаны не полностью."},
      {"a row cut short and a surplus row",
       {cut14, whole, whole},
       2,
       "Строка прибора 3 не прочитана.\r\nСтрока прибора 1 прочитана не полностью."},
      {"every row whole, with the meter's pair or not", {whole, withPair, whole}, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines{"[PRMSETTINGS]", "GLBVALUE=" + std::to_string(c.count), "", "[SNRSETTINGS]"};
    lines.insert(lines.end(), c.rows.begin(), c.rows.end());
    WriteCfg(lines);
    ui->ClearBoxes();
    if (!c.told.empty())
      ui->ExpectMsgBox(ui::Containing("Файл настроек поврежден и прочитан не полностью:\r\n" + CfgSaveM::ConfigPath() +
                                      "\r\n" + c.told + "\r\nФайл в прежнем виде сохранен как\r\n"),
                       ui::vbOK);
    EXPECT_TRUE(LoadConfig());
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(ui->Boxes().size(), c.told.empty() ? 0u : 1u);
    if (!c.told.empty()) {
      EXPECT_TRUE(
          ui->Boxes()[0].prompt.ends_with("\r\nДля непрочитанных полей строк приборов действуют прежние настройки."));
    }
    EXPECT_EQ(DevRows()[2]->EntryName(), "7") << "what a row holds is read";
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      if (e.path().filename() != "DevTab.cfg" && e.path().extension() == ".cfg") std::filesystem::remove(e.path());
  }
}

// A store bound to the device rows makes the rows a row count adds, with their texts, and when a row line is read
// still finds the row's text from before the line.
TEST_F(SettingsFile, ABoundRowStoreMakesTheAddedRowsAndSeesEachRowsTextBeforeItsLine) {
  std::vector<int32_t> made;
  std::vector<std::string> before;
  SetDevRowIo({nullptr,
               [&before](int32_t row, std::string_view text) {
                 before.push_back(DevRowSaveStr()[static_cast<std::size_t>(row)]);
                 DevRows()[static_cast<std::size_t>(row)]->SaveStr(text);
               },
               [&made](int32_t row, std::string& text) {
                 made.push_back(row);
                 text = "made " + std::to_string(row);
                 return SplMainM::NewRow(row);
               }});
  const std::string first = DevRowSaveStr()[1], second = DevRowSaveStr()[2];
  auto row = std::make_shared<OvSensor>();
  row->EntryName("7");
  const std::string line = row->SaveStr();
  WriteCfg({"[PRMSETTINGS]", "GLBVALUE=38", "", "[SNRSETTINGS]", line, line});
  EXPECT_TRUE(LoadConfig());
  EXPECT_EQ(made, (std::vector<int32_t>{37, 38}));
  ASSERT_EQ(DevRowCount(), 38);
  EXPECT_EQ(DevRowSaveStr()[37], "made 37");
  EXPECT_EQ(DevRowSaveStr()[38], "made 38");
  EXPECT_EQ(DevRows()[38]->EntryNum(), 38);
  EXPECT_EQ(before, (std::vector<std::string>{first, second}));
  EXPECT_EQ(DevRowSaveStr()[1], line);
  EXPECT_EQ(DevRowSaveStr()[2], line);
  EXPECT_EQ(DevRows()[2]->EntryName(), "7");
}

TEST_F(SettingsFile, BadLinesLoseNothingThatWasGood) {
  std::vector<std::string> rowLines;
  for (int32_t r : {1, 2}) {
    DevRows()[r]->DevName("ОВ-ДК-510");
    DevRows()[r]->DevNumTxt(std::to_string(776 + r));
    rowLines.push_back(DevRows()[r]->SaveStr());
  }
  Restart();
  WriteCfg({"stray line before any section", "[PRMSETTINGS]", "=no key", "NOEQUALSIGN", "UNKNOWNKEY=1,2,3",
            "WAITWEIGHT=abc", "STARTWAIT=15", "CODECR=" + std::string(200000, 'x'), "MAINCAPTION=Стенд 5",
            "GLBVALUE=99999999999999999999", "COEFFICIENTA=1e400", "WINPOS=1e10,1,2,3,4",
            "IMPIN=999,1,2", "IMPIN=5,1700.5", "[GARBAGE]", "CODECR=ignored", "[SNRSETTINGS]", rowLines[0],
            rowLines[1]});
  // Lines that are no key lines ("=no key", "NOEQUALSIGN", the over-long one) are said once, and the file is kept.
  ui->ExpectMsgBox(ui::Containing("Файл настроек поврежден и прочитан не полностью:"), ui::vbOK);
  EXPECT_TRUE(LoadConfig());
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Cfg().WaitWeight, 100);
  EXPECT_EQ(Cfg().StartWait, 15);
  EXPECT_EQ(Cfg().RigCodeName, "") << "an over-long line is skipped whole";
  EXPECT_EQ(Cfg().MainCaption, "Стенд 5");
  EXPECT_EQ(DevRowCount(), 36);
  EXPECT_EQ(Cfg().CoefficientA, 0.7);
  EXPECT_EQ(SplPubV::Inputs().CurInOffset[4], 1700.5);
  EXPECT_EQ(SplPubV::Inputs().CurInScale[4], 10560);
  EXPECT_EQ(DevRows()[1]->SaveStr(), rowLines[0]);
  EXPECT_EQ(DevRows()[2]->SaveStr(), rowLines[1]);
}

// A slot whose window was not opened this time keeps what the file gave it; a place no window could open at
// (nothing left of its size, a negative height) is not written back, a good one is, also beyond the screen's edge.
TEST_F(SettingsFile, UnusableWindowPlacesAreNotWrittenBack) {
  const double w = stx::ui::ScreenWidth(), h = stx::ui::ScreenHeight();
  auto at = [](double v) { return stx::Format(v, "0"); };
  struct Case {
    int slot;
    std::string values;
    bool written;
  };
  // A place beyond the screen's edge is kept: the window that reads it moves it inside. So is a place without a
  // height, which the windows that keep none take.
  const Case cases[] = {
      {0, "1200,900,9000,4000", true},
      {1, "-600,-300,9000,4000", true},
      {2, "1200,900,9000", true},
      {3, "1200,900,0,4000", false},
      {4, "1200,900,9000,-4000", false},
      {5, "1200,900,15,15", false},
      {6, at(w) + ",900,9000,4000", true},
      {8, "-9000,900,9000,4000", true},
      {9, "1200," + at(h) + ",9000,4000", true},
      {10, "1200,-4000,9000,4000", true},
      {11, at(w - 15) + "," + at(h - 15) + ",9000,4000", true},
  };
  std::vector<std::string> lines{"[PRMSETTINGS]"};
  for (const Case& c : cases) lines.push_back("WINPOS=" + std::to_string(c.slot) + "," + c.values);
  lines.push_back("[SNRSETTINGS]");
  WriteCfg(lines);
  ASSERT_TRUE(LoadConfig());
  ASSERT_TRUE(SaveConfig());
  const std::string saved = CfgBytes();
  for (const Case& c : cases) {
    const std::string line = "WINPOS=" + std::to_string(c.slot) + ",";
    SCOPED_TRACE(line + c.values);
    EXPECT_EQ(saved.find("\r\n" + line) != std::string::npos, c.written);
    if (c.written) {
      // A line cut after the width is written whole, with the height 0 the slot holds.
      const std::string whole = std::count(c.values.begin(), c.values.end(), ',') == 2 ? c.values + ",0" : c.values;
      EXPECT_NE(saved.find("\r\n" + line + whole + "\r\n"), std::string::npos);
    }
  }
}

TEST_F(SettingsFile, ViewOnlyModeNeverWrites) {
  SplMainM::ViewOnlyMode() = true;
  EXPECT_FALSE(SaveConfig());
  EXPECT_FALSE(stx::files::FileExists(CfgSaveM::ConfigPath()));
}

// A save that cannot complete (here the file-size limit stops it) reports it and leaves the old file whole, with
// no temporary file left beside it.
TEST_F(SettingsFile, AFailedSaveKeepsTheOldFile) {
  WriteCfg({"[PRMSETTINGS]", "CODECR=old"});
  const std::string before = CfgBytes();
  Cfg().RigCodeName = "new";
  ui->ExpectMsgBox(ui::Containing("Не удалось записать файл настроек"), ui::vbOK);
  bool written = true;
  {
    const FileSizeLimit limit(512);
    ASSERT_TRUE(limit.Set());
    written = SaveConfig();
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(CfgBytes(), before);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file is left";
}

// A save killed part-way leaves its temporary file beside the settings: the next start or save removes it, and
// only the temporary files of this file. A view-only start writes nothing, so it removes nothing either.
TEST_F(SettingsFile, TemporaryFilesOfSavesKilledPartWayGoWithTheNextStartOrSave) {
  WriteCfg({"[PRMSETTINGS]", "CODECR=old"});
  const std::string path = CfgSaveM::ConfigPath();
  const std::vector<std::string> stale = {path + ".0123abcd.tmp", path + ".deadbeef.tmp"};
  const std::vector<std::string> others = {path + ".bak", path + ".0123abcg.tmp", path + ".tmp",
                                           stx::files::JoinPath(dir.path, "Other.cfg.0123abcd.tmp")};
  struct Case {
    const char* what;
    bool viewOnly;
    std::function<void()> step;
    bool removed;
  };
  const Case cases[] = {
      {"a start", false, [] { LoadConfig(); }, true},
      {"a save", false, [] { SaveConfig(); }, true},
      {"a view-only start", true, [] { LoadConfig(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& f : stale) ASSERT_TRUE(stx::files::WriteFileAtomic(f, "[PRMSETTINGS]\r\nCODECR=half"));
    for (const std::string& f : others) ASSERT_TRUE(stx::files::WriteFileAtomic(f, "x"));
    SplMainM::ViewOnlyMode() = c.viewOnly;
    c.step();
    SplMainM::ViewOnlyMode() = false;
    for (const std::string& f : stale) EXPECT_EQ(stx::files::FileExists(f), !c.removed) << f;
    for (const std::string& f : others) EXPECT_TRUE(stx::files::FileExists(f)) << f;
    EXPECT_TRUE(stx::files::FileExists(path));
  }
}

}  // namespace
}  // namespace cfgtest
