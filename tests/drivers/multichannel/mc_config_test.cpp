// Identification, configurations and universal outputs of the multi-channel drivers, from the image alone: the
// decoding of the configuration code for the current row's channel, the model names and the boxes of a
// configuration that cannot be right.
#include <gtest/gtest.h>

#include <memory>

#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/testing/ui_testing.h"

namespace mctest {
namespace {

namespace ui = stx::ui;

// Checks how the drivers turn register values and version texts into a channel section, universal
// outputs and model names, with no line to a meter. The fixture makes its row the current device
// and fills the driver's image directly; DecodeConfig then finds the section holding the row's
// channel, and ChBeg, ChEnd, the UnOut getters and SelUnOut report that last decoding. The image
// and the row's link therefore have to be set before it. The tests of names, masks and 7xx outputs
// do without a row.
class McConfigTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override { CurDev() = row; }
  void TearDown() override { CurDev().reset(); }
  // The 5xx image as the meter reports n channels, code, and the two slot kinds; the row's channel b (from 0).
  void Meter5(int n, int code, int slot1, int slot2, int b) {
    dk5.RChr.Set(26, static_cast<int16_t>(n));
    dk5.RChr.Set(27, static_cast<int16_t>(code));
    dk5.MRegWChr(6, static_cast<int16_t>(slot1));
    dk5.MRegWChr(7, static_cast<int16_t>(slot2));
    row->Link(b + 1);
  }
  std::shared_ptr<OvSensor> row = std::make_shared<OvSensor>();
  OvDK5xxC dk5;
  OvDK1xxC dk1;
};

TEST_F(McConfigTest, SectionsAndOutputsOf5xx) {
  struct Case {
    const char* what;
    // b and the channels in sel count from 0, while Link counts from 1; chBeg and chEnd are both
    // inclusive.
    int n, code, slot1, slot2, b;
    int chBeg, chEnd, mode, outBeg, outCnt;
    std::vector<std::pair<int, int>> sel;  // channel, output
  };
  // With slot 1 set channel c has output 1 + c, with slot 2 output 5 + c, so the section 2..3 of
  // code 7 starts at output 3 or 7. With neither set the whole section shares output 0 and the
  // count is 1.
  const Case cases[] = {
      {"code 4, the single channel", 3, 4, 0, 0, 2, 2, 2, 0, 0, 1, {{2, 0}, {1, -1}}},
      {"code 4, the pair", 3, 4, 0, 0, 1, 0, 1, 0, 0, 1, {{0, 0}, {1, 0}, {2, -1}}},
      {"code 7, slot 1", 4, 7, 1, 0, 3, 2, 3, 1, 3, 2, {{2, 3}, {3, 4}, {1, -1}}},
      {"code 7, slot 2", 4, 7, 0, 1, 3, 2, 3, 2, 7, 2, {{2, 7}, {3, 8}}},
      {"one channel whatever the slots", 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, {{0, 0}}},
      {"code 5, a single channel", 4, 5, 1, 0, 3, 3, 3, 1, 4, 1, {{3, 4}, {2, -1}}},
      {"code 6, the triple", 4, 6, 0, 0, 2, 0, 2, 0, 0, 1, {{2, 0}}},
      {"code 3, all four", 4, 3, 1, 0, 0, 0, 3, 1, 1, 4, {{0, 1}, {3, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Meter5(c.n, c.code, c.slot1, c.slot2, c.b);
    // The second pass decodes the same image again, so a result that built on the previous one
    // would show.
    for (int twice = 0; twice < 2; ++twice) {
      ASSERT_TRUE(dk5.DecodeConfig(0));
      EXPECT_EQ(dk5.ChBeg(), c.chBeg);
      EXPECT_EQ(dk5.ChEnd(), c.chEnd);
      EXPECT_EQ(dk5.UnOutMode(), c.mode);
      EXPECT_EQ(dk5.UnOutBeg(), c.outBeg);
      EXPECT_EQ(dk5.UnOutCnt(), c.outCnt);
      EXPECT_EQ(dk5.UnOutBeg(), dk5.SelUnOut(dk5.ChBeg()));
      // -1 marks a channel outside the decoded section, even if it belongs to another section of
      // the same meter.
      for (const auto& [ch, out] : c.sel) EXPECT_EQ(dk5.SelUnOut(ch), out) << ch;
    }
  }
  dk5.DecodeConfig(-1);
  EXPECT_EQ(dk5.ChBeg(), -1);
  EXPECT_EQ(dk5.UnOutCnt(), 0);
  EXPECT_EQ(dk5.SelUnOut(0), -1);
}

TEST_F(McConfigTest, ConfigurationsThatCannotBeRightShowTheirBox) {
  const std::string crlf = ui::vbCrLf;
  struct Case {
    int n, code;
    std::string box;
  };
  // The box names the beam count the code implies: code 2 needs three channels and the image
  // reports four, code 1 needs two and it reports three. Code 9 matches no configuration and gets
  // a text of its own.
  const Case cases[] = {
      {4, 2,
       "Несоответствие числа каналов 4" + crlf + " и конфигурации пробора (3-х лучевой)." + crlf +
           "Прибор нужно перепрошить!"},
      {3, 1,
       "Несоответствие числа каналов 3" + crlf + " и конфигурации пробора (2-х лучевой)." + crlf +
           "Прибор нужно перепрошить!"},
      {2, 9, "В регистр конфигурации прибора записана ерунда." + crlf + "Прибор нужно перепрошить!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Meter5(c.n, c.code, 1, 0, 0);
    ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK);
    EXPECT_FALSE(dk5.DecodeConfig(0));
    ASSERT_FALSE(ui->Boxes().empty());
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbCritical);
    // Slot 1 is set in the image, yet a refused configuration leaves neither a section nor
    // outputs.
    EXPECT_EQ(dk5.ChBeg(), -1);
    EXPECT_EQ(dk5.UnOutCnt(), 0);
  }
  // 1xx: code 1 needs two channels.
  dk1.RChr.Set(15, 1);
  dk1.RChr.Set(16, 1);
  row->Link(1);
  ui->ExpectMsgBox(ui::Exactly("Несоответствие числа каналов 1" + crlf + " и конфигурации пробора (2-х лучевой)." +
                               crlf + "Прибор нужно перепрошить!"),
                   ui::vbOK);
  EXPECT_FALSE(dk1.DecodeConfig(0));
}

TEST_F(McConfigTest, ARowChannelOutsideTheSeriesFailsWithoutABox) {
  struct Case {
    int link;
    bool ok5, ok1;
  };
  // Links 3 and 4 tell the series apart: they exist among the four channels of the 5xx image but
  // not among the two of the 1xx one.
  const Case cases[] = {{0, false, false}, {1, true, true},   {2, true, true},   {3, true, false},
                        {4, true, false},  {5, false, false}, {-3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Meter5(4, 0, 0, 0, 0);
    dk1.RChr.Set(15, 2);
    dk1.RChr.Set(16, 0);
    // This has to follow Meter5, which links the row to channel 1 itself.
    row->Link(c.link);
    EXPECT_EQ(dk5.DecodeConfig(0), c.ok5);
    EXPECT_EQ(dk1.DecodeConfig(0), c.ok1);
    if (!c.ok5) {
      // Link 5 comes after link 4 has decoded, so -1 there shows that a failure drops the previous
      // section.
      EXPECT_EQ(dk5.ChBeg(), -1);
    }
    if (c.ok1) {
      EXPECT_EQ(dk1.SelUnOut(c.link - 1), c.link - 1);
    }
  }
  // No current row counts as channel 1.
  CurDev().reset();
  Meter5(2, 1, 0, 0, 0);
  EXPECT_TRUE(dk5.DecodeConfig(0));
  EXPECT_EQ(dk5.ChEnd(), 1);
}

TEST(McNames, ModelNamesAndVersions) {
  struct Case {
    int md, cnt;
    int64_t ver;
    bool flag;
    const char* name;
  };
  // Versions 76020042 and 76020043 stand on the two sides of the step at which the 5xx name gains
  // its Ж. Configuration 8 has no model and gives an empty name.
  const Case cases[] = {
      {0, 2, 76020042, false, "ДК520"},
      {0, 2, 76020043, false, "ДК520Ж"},
      {0, 3, 76020105, true, "ДК530Ж (3 канала)"},
      {0, 6, 76020105, true, "ДК560Ж"},
      {7, 4, 76020105, true, "ДК542Ж (два 2-x лучевых)"},
      {4, 3, 76020042, true, "ДК522+1 (2-x лучевой + 1)"},
      {8, 4, 76020105, true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OvDK5xxC::DevModification(c.md, c.cnt, c.ver, c.flag), c.name) << c.name;
  EXPECT_EQ(OvDK1xxC::DevModification(0, 2, true), "ДК120Ж (2 канала)");
  EXPECT_EQ(OvDK1xxC::DevModification(0, 3, true), "ДК130Ж");
  EXPECT_EQ(OvDK1xxC::DevModification(1, 2, true), "ДК122Ж (2-x лучевой)");
  EXPECT_EQ(OvDK1xxC::DevModification(2, 2, false), "");

  OvDK5xxC dk5;
  OvDK1xxC dk1;
  OvDK7xxC dk7;
  struct Ver {
    mc::McDriver* d;
    std::string text;
    int32_t v;
  };
  // The last two groups make the number: 01.05 gives 1 * 100 + 5 = 105 and 00.42 gives 42. A
  // foreign prefix such as 75.02 or a group that is not numeric gives 0.
  const Ver vers[] = {
      {&dk5, "Ультразвук-4 76.02.01.05", 105},   {&dk5, "Ультразвук-4 76.02.00.42", 42},
      {&dk5, "Ультразвук-4 75.02.01.05", 0},     {&dk5, "Ультразвук-4 76.02.0x.05", 0},
      {&dk7, "Многолучевой-7 77.00.01.05", 105}, {&dk7, "Многолучевой-7 78.00.01.05", 0},
      {&dk1, "Многолучевой 37.00.01.04", 0},
  };
  for (auto v : vers) EXPECT_EQ(v.d->DevVer(v.text), v.v) << v.text;
}

// A mask has one low bit per channel, so 4 channels give 15; zero channels count as one. A
// negative count, or one above the 31 bits of a positive 32-bit value, gives no mask.
TEST(McNames, ChannelMasksKeepToTheRegister) {
  EXPECT_EQ(mc::ChannelMask(0), 1);
  EXPECT_EQ(mc::ChannelMask(1), 1);
  EXPECT_EQ(mc::ChannelMask(2), 3);
  EXPECT_EQ(mc::ChannelMask(4), 15);
  EXPECT_EQ(mc::ChannelMask(31), 0x7FFFFFFF);
  EXPECT_EQ(mc::ChannelMask(32), std::nullopt);
  EXPECT_EQ(mc::ChannelMask(-1), std::nullopt);
  EXPECT_EQ(mc::ChannelMask(-32768), std::nullopt);
}

TEST(McOutputs, SevenHundredLinksFindTheirBeam) {
  OvDK7xxC dk7;
  // Output 0 pulses the dosing of beam 1 (8), output 1 follows the reverse flow of beam 1 (5).
  dk7.MRegWChr(8, 2);
  dk7.MRegWChr(35, 8);
  dk7.MRegWChr(9, 3);
  dk7.MRegWChr(27, 5);
  EXPECT_EQ(dk7.FindUnOut(1), 1);
  // Output 0's volume links 5..7 are beam 1's.
  dk7.MRegWChr(35, 6);
  // Output 1 still follows beam 1, so both outputs match now and the lower number wins.
  EXPECT_EQ(dk7.FindUnOut(1), 0);
  EXPECT_EQ(dk7.FindUnOut(0), -1);
  // Registers 35 and 27 keep their links to beam 1; changing the kinds in 8 and 9 is enough to
  // lose the match.
  dk7.MRegWChr(8, 1);
  dk7.MRegWChr(9, 0);
  EXPECT_EQ(dk7.FindUnOut(1), -1);
  for (const auto& [nc, out] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {-1, -1}, {-3, -1}})
    EXPECT_EQ(OvDK7xxC::SelUnOut(nc), out) << nc;
}

}  // namespace
}  // namespace mctest
