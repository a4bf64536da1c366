// The monitor's statistics and velocity, the monitor record and the test file's header block, and the log file: the
// lines written and read back in code page 1251, and a file that cannot be opened or written reported once with its
// path.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/device/ovsensor.h"
#include "platform/basic/datetime.h"
#include "platform/files/files.h"
#include "platform/ui/testing/ui_testing.h"
#include "runs/runfiles.h"

namespace {

namespace ui = stx::ui;
namespace fs = std::filesystem;

TEST(MonitorStatistics, FlowsOverCyclesGiveMeanSpreadAndVariation) {
  OvSensor s;
  const std::vector<double> flows = {10, 12, 11};
  std::vector<double> means;
  for (size_t i = 0; i < flows.size(); ++i) {
    const double m = RunFiles::MonStatStep(s, flows[i], static_cast<int32_t>(i + 1));
    if (i == 0) {
      // The first cycle: the flow is minimum, maximum and mean; no spread yet.
      EXPECT_EQ(s.SpendMin(), 10);
      EXPECT_EQ(s.SpendMax(), 10);
      EXPECT_EQ(s.SpendS2(), 0);
      EXPECT_EQ(s.SpendVar(), 0);
    }
    EXPECT_EQ(s.Spend(), flows[i]);
    means.push_back(m);
    s.SpendAve(m);  // the run manager takes the new means after every row is done
  }
  EXPECT_EQ(means, (std::vector<double>{10, 11, 11}));
  EXPECT_DOUBLE_EQ(s.SpendS2(), 2);
  EXPECT_DOUBLE_EQ(s.SpendSgm(), 1);
  EXPECT_EQ(RunFiles::Num(s.SpendVar()), "9.09090909090909");
  EXPECT_EQ(s.SpendMin(), 10);
  EXPECT_EQ(s.SpendMax(), 12);

  // A mean of 0 leaves the variation 0 rather than dividing by it.
  OvSensor z;
  RunFiles::MonStatStep(z, 1, 1);
  z.SpendAve(1);
  EXPECT_EQ(RunFiles::MonStatStep(z, -1, 2), 0);
  EXPECT_EQ(z.SpendVar(), 0);
}

TEST(MonitorStatistics, VelocityInThePipe) {
  EXPECT_EQ(RunFiles::Num(RunFiles::FlowVelocity(60, 50, 1, 60)), "0.509295817894065") << "DN 50 at 60 л/мин";
  EXPECT_EQ(RunFiles::FlowVelocity(60, 0, 1, 60), 0);
  EXPECT_EQ(RunFiles::FlowVelocity(60, -5, 1, 60), 0);
  // 3.6 m3/h is 1 l/s whatever the unit it is given in.
  EXPECT_NEAR(RunFiles::FlowVelocity(3.6, 50, 1000, 3600), RunFiles::FlowVelocity(60, 50, 1, 60), 1e-12);
}

TEST(MonitorRecord, ThirteenFieldsInTheGeneralNumberFormat) {
  OvSensor s;
  s.DevName("Расходомер 77");
  s.DevNumTxt("0004711");
  s.Link(3);
  s.Spend(60.35);
  s.SpendVar(100.0 / 11);
  s.SpendMax(61);
  s.SpendMin(59.5);
  s.SpendS2(0.125);
  s.ErrCur(-1.01);
  s.DiameterVal(50);
  const stx::Date when = *stx::DateSerial(2026, 12, 14) + stx::TimeSerial(9, 5, 7);
  EXPECT_EQ(RunFiles::MonitorRecord(when, s, 60.1),
            "14.12.2026,09:05:07,Расходомер 77,0004711,3,60.35,60.1,9.09090909090909,61,59.5,0.125,-1.01,50");
}

TEST(TestFileHeads, OneColumnPerDeviceInTheBlock) {
  RunFiles::TestHeads h;
  for (const char* n : {"0000001", "0000002"}) {
    OvSensor s;
    s.DevNumTxt(n);
    s.ImpulseWOutTxt("100");
    s.KTxt("1.0123");
    s.PTxt("0.3");
    h.Add(s);
  }
  const auto block = h.Block(*stx::DateSerial(2026, 12, 14) + stx::TimeSerial(15, 0, 1));
  ASSERT_EQ(block.size(), 7u);
  EXPECT_EQ(block[0], "");
  EXPECT_EQ(block[1], "14.12.2026 15:00:01");
  EXPECT_EQ(block[2], "имп/л,100,100");
  EXPECT_EQ(block[3], "Коэф. К,1.0123,1.0123");
  EXPECT_EQ(block[4], "Коэф. Р,0.3,0.3");
  EXPECT_EQ(block[5], "");
  EXPECT_EQ(block[6], "N,№0000001,№0000002");
}

// The header holds the pair each meter counts with: the one it holds where the row shows another, typed or pasted
// and not written; the row's own where it is the meter's or the row has no meter on a line.
TEST(TestFileHeads, ThePairOfEachMeterIsTheOneItHolds) {
  struct Case {
    const char* what;
    int16_t connected;
    const char *meterK, *meterP;  // nullptr: nothing read from the meter
    const char *rowK, *rowP;
    const char *headK, *headP;
  };
  const Case cases[] = {
      {"read, unchanged", 10, "1.05", "-0.2", "1.05", "-0.2", "1.05", "-0.2"},
      {"a K typed", 10, "1.05", "-0.2", "1.2", "-0.2", "1.05", "-0.2"},
      {"a P typed", 10, "1.05", "-0.2", "1.05", "0.4", "1.05", "-0.2"},
      {"a pair pasted", 3, "0.98", "0.1", "1.02", "0.5", "0.98", "0.1"},
      {"no meter on a line", 0, "1.05", "-0.2", "1.2", "0.4", "1.2", "0.4"},
      {"nothing read", 10, nullptr, nullptr, "1.2", "0.4", "1.2", "0.4"},
  };
  RunFiles::TestHeads h;
  std::string k = "Коэф. К", p = "Коэф. Р";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OvSensor s;
    s.Connected(c.connected);
    s.DevNumTxt("1");
    if (c.meterK) {
      s.KTxt(c.meterK);
      s.PTxt(c.meterP);
      s.Kprm()->SetValueDev(s.Kprm()->ValueCur());
      s.Pprm()->SetValueDev(s.Pprm()->ValueCur());
    }
    s.KTxt(c.rowK);
    s.PTxt(c.rowP);
    h.Add(s);
    k.append(",").append(c.headK);
    p.append(",").append(c.headP);
    const auto block = h.Block(*stx::DateSerial(2026, 12, 14));
    ASSERT_EQ(block.size(), 7u);
    EXPECT_EQ(block[3], k);
    EXPECT_EQ(block[4], p);
  }
}

class LogFileTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("stx_runfiles_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(LogFileTest, LinesAreAppendedInCodePage1251WithCrLf) {
  const std::string path = (dir / "Monitor.txt").string();
  {
    RunFiles::LogFile f([&] { return path; });
    ASSERT_TRUE(f.Write({"14.12.2026,Расходомер,1"}));
    EXPECT_TRUE(f.IsOpen());
    ASSERT_TRUE(f.Write({"второй", "третий"}));
    f.Close();
  }
  RunFiles::LogFile again([&] { return path; });
  ASSERT_TRUE(again.Write({"после"}));
  again.Close();
  const auto bytes = stx::files::ReadFileBytes(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "14.12.2026,\xD0\xE0\xF1\xF5\xEE\xE4\xEE\xEC\xE5\xF0,1\r\n\xE2\xF2\xEE\xF0\xEE\xE9\r\n"
                    "\xF2\xF0\xE5\xF2\xE8\xE9\r\n\xEF\xEE\xF1\xEB\xE5\r\n");
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedIsReportedOnceWithItsPathUntilClosed) {
  const std::string path = (dir / "missing" / "Watch.txt").string();
  RunFiles::LogFile f([&] { return path; });
  ui->ExpectMsgBox(ui::Exactly("Не удалось открыть файл <" + path + ">."), ui::vbOK);
  EXPECT_FALSE(f.Write({"1,2"}));
  EXPECT_FALSE(f.Write({"2,3"})) << "no second box";
  EXPECT_TRUE(ui->VerifyScript());
  f.Close();
  ui->ExpectMsgBox(ui::Exactly("Не удалось открыть файл <" + path + ">."), ui::vbOK);
  EXPECT_FALSE(f.Open());
  EXPECT_TRUE(ui->VerifyScript());
  // Once the folder is there the same object writes.
  fs::create_directories(dir / "missing");
  EXPECT_TRUE(f.Write({"3,4"}));
}

}  // namespace
