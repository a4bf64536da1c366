// The range tables of both ultrasonic drivers in a row editor on a form, against a plain ModBus slave: the rows and
// the operator's edits, and the reads and writes of the coefficients with their failure boxes.
#include <cmath>
#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "platform/ui/form.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "us_fixture.h"

namespace ustest {
namespace {

using stx::Variant;
constexpr ui::Color kRed = 0x0000FF;

class TableF : public ui::Form {
 public:
  TableF() : Form("TableF") {}
  QRNEdit ed{this, "RangePrm"};

 protected:
  void Design() override {
    Move(0, 0, 9000, 16000);
    ed.Move(0, 0, 6000, 15000);
  }
};

// Rows of the single-channel table; the two-channel one has Kл at 6 and the rest one further.
enum Row : int16_t { kVel = 0, kFlow, kK1, kP1, kK2, kP2, kSep, kDevMode, kWrite };

class UsRangeTest : public UsLineTest {
 protected:
  void SetUp() override {
    UsLineTest::SetUp();
    f.Show();
    PutFloat(0xC0F0, 1.01f);
    PutFloat(0xC0F2, 0.1f);
    PutFloat(0xC0F4, 1.01f);
    PutFloat(0xC0F6, 0.1f);
    PutInputFloat(0xC002, 1.2f);
    PutInputFloat(0xC004, 8.0f);
    snr->DiameterVal(50);
  }
  float Val(int16_t row) { return stx::CSng(f.ed.Value(row)).value_or(-999.0f); }
  void Change(DeviceDriver& d, int16_t row, const Variant& v) {
    Variant x = v;
    std::string s;
    bool ok = true;
    int16_t i = row;
    d.RangePrmChange(f.ed, i, x, s, ok);
  }
  TableF f;
};

TEST_F(UsRangeTest, TheWindowsTableAndTheServiceWindowsTable) {
  for (bool flg : {true, false}) {
    SCOPED_TRACE(flg);
    ASSERT_TRUE(d311.MakeRangePrm(f.ed, flg));
    EXPECT_EQ(f.ed.ItemCount(), 9);
    EXPECT_EQ(f.ed.ListVal(kWrite).AsArray().size(), flg ? 2u : 3u);
    EXPECT_EQ(f.ed.CanEdit(kVel), flg);
    EXPECT_EQ(f.ed.CanEdit(kFlow), flg);
    EXPECT_FALSE(f.ed.CanEdit(kDevMode));
    ASSERT_TRUE(d222.MakeRangePrm(f.ed, flg));
    EXPECT_EQ(f.ed.ItemCount(), 10);
    EXPECT_FALSE(f.ed.CanEdit(kVel));
  }
}

// The coefficient rows of both drivers' tables, in the range window's table and in the service window's, refuse a
// text their type cannot take with the coefficient rule's reason, titled as the rule titles its boxes; the row
// keeps its value and nothing reaches the meter.
TEST_F(UsRangeTest, CoefficientRowsSayWhyTheyRefuseAText) {
  struct Cell {
    const char* title;
    const char* text;
    const char* why;
  };
  const Cell cells[] = {
      {"Коэффициент К1", "1e40", "Коэффициент К1 (1E+40) вне пределов, которые может хранить прибор."},
      {"Коэффициент К1", "abc", "Коэффициент К1 должен быть числом."},
      {"Коэффициент Р1", "-1e39", "Коэффициент Р1 (-1E+39) вне пределов, которые может хранить прибор."},
      {"Коэффициент К2", "1e40", "Коэффициент К2 (1E+40) вне пределов, которые может хранить прибор."},
      {"Коэффициент Р2", "p", "Коэффициент Р2 должен быть числом."},
      {"Коэффициент Кл", "1e40", "Коэффициент Кл (1E+40) вне пределов, которые может хранить прибор."},
  };
  for (DeviceDriver* d : {static_cast<DeviceDriver*>(&d311), static_cast<DeviceDriver*>(&d222)}) {
    for (bool flg : {true, false}) {
      SCOPED_TRACE(testing::Message() << (d == &d311 ? "311" : "222") << (flg ? ", range window" : ", service window"));
      ASSERT_TRUE(d->MakeRangePrm(f.ed, flg));
      f.ed.RePaint();
      const size_t requests = slave.RequestCount();
      for (const Cell& c : cells) {
        int16_t row = -1;
        for (int16_t i = 0; i < f.ed.ItemCount(); ++i)
          if (f.ed.ItemCaption(i) == c.title) row = i;
        if (row < 0) continue;  // Кл is the two-channel meter's alone
        SCOPED_TRACE(testing::Message() << c.title << " \"" << c.text << "\"");
        const std::string before = f.ed.Text(row);
        ui->ExpectMsgBox(ui::Exactly(c.why), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
        rowedit_test::TypeInto(f.ed, row, c.text);
        ASSERT_TRUE(ui->VerifyScript());
        f.ed.EndEdit(false);
        EXPECT_EQ(f.ed.Text(row), before);
      }
      EXPECT_EQ(slave.RequestCount(), requests);
    }
  }
}

TEST_F(UsRangeTest, EditsOfTheWriteModeAndTheTransitionPoint) {
  d311.MakeRangePrm(f.ed, false);
  f.ed.Value(kK1, Variant(1.05f));
  f.ed.Value(kP1, Variant(0.2f));
  Change(d311, kWrite, Variant::FromLong(2));
  EXPECT_EQ(snr->UseRangePrj(), -1);
  EXPECT_EQ(Val(kK2), 0.0f);
  Change(d311, kWrite, Variant::FromLong(1));
  EXPECT_EQ(snr->UseRangePrj(), 1);
  Change(d311, kWrite, Variant::FromLong(0));
  EXPECT_EQ(snr->UseRangePrj(), 0);
  EXPECT_EQ(Val(kK2), 1.05f);
  EXPECT_EQ(Val(kP2), 0.2f);
  EXPECT_EQ(f.ed.ItemColorVal(kK2), kRed);

  Change(d311, kVel, Variant(1.5));
  EXPECT_EQ(Val(kFlow), static_cast<float>(1.5 * 2500 * 0.002827433));
  EXPECT_EQ(f.ed.ItemColorVal(kFlow), kRed);
  EXPECT_EQ(f.ed.ItemColorVal(kVel), kRed);
  // Without a diameter the other row stays as it was.
  snr->DiameterVal(0);
  Change(d311, kFlow, Variant(3.0));
  EXPECT_EQ(Val(kVel), 0.0f);
}

TEST_F(UsRangeTest, CoefficientsOfTheTable) {
  d311.MakeRangePrm(f.ed, true);
  snr->UseRangePrj(1);
  float k = 1.07f;
  d311.ChgCoeffK(f.ed, k);
  EXPECT_EQ(Val(kK1), 1.07f);
  EXPECT_EQ(Val(kK2), 0.0f);
  snr->UseRangePrj(-1);
  d311.ChgCoeffK(f.ed, k);
  EXPECT_EQ(Val(kK2), 1.07f);
  int32_t i = 3;
  EXPECT_EQ(d311.CoefficientK(f.ed, i), 0.0f);
  i = 2;
  EXPECT_EQ(d311.CoefficientK(f.ed, i), 1.07f);
  for (int32_t rdm : {0, 3}) {
    d311.RangeDModeUpdate(f.ed, rdm);
    EXPECT_EQ(f.ed.Text(kDevMode), "ОШИБКА");
  }
  // K1 and K2 a last bit apart are two ranges.
  d311.MRegWSng(120, 1.0f);
  d311.MRegWSng(122, std::nextafter(1.0f, 2.0f));
  d311.MRegWSng(121, 0.0f);
  d311.MRegWSng(123, 0.0f);
  EXPECT_EQ(d311.RangeDMode(snr.get()), 2);
  EXPECT_EQ(snr->UseRangeDev(), 1);
}

TEST_F(UsRangeTest, ReadAndWriteOfTheSingleChannelTable) {
  d311.MakeRangePrm(f.ed, true);
  ASSERT_EQ(d311.ReadRange(f.ed, true), true);
  EXPECT_EQ(Val(kK1), 1.01f);
  EXPECT_EQ(Val(kFlow), static_cast<float>(1.01f * 8.0f + 0.1f));
  EXPECT_EQ(f.ed.Text(kDevMode), "Один диапазон");
  EXPECT_EQ(snr->UseRangeDev(), 0);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.01f);

  // Nothing changed: nothing written, no re-read.
  slave.ClearRequests();
  ASSERT_EQ(d311.WriteRange(f.ed, true), true);
  EXPECT_EQ(slave.RequestCount(), 0u);

  // Only P2 changed: one single to 0xC0F6, a re-read, the standard settings due.
  f.ed.Value(kP2, Variant(0.3f));
  // The standard settings become due only for a row bound to its driver.
  snr->Device(std::shared_ptr<DeviceDriver>(&d311, [](DeviceDriver*) {}));
  snr->StandartSet(0);
  ASSERT_EQ(d311.WriteRange(f.ed, true), true);
  EXPECT_EQ(slave.Requests().front(), WithCrc(Hex("01 10 C0 F6 00 02 04 3E 99 99 9A")));
  EXPECT_EQ(Float(0xC0F6), 0.3f);
  EXPECT_GT(slave.RequestCount(), 1u);
  EXPECT_EQ(snr->StandartSet(), -1);
  EXPECT_EQ(f.ed.Text(kDevMode), "Много диапазонов");
}

TEST_F(UsRangeTest, FailedReadsAndWritesShowTheirBoxes) {
  d311.MakeRangePrm(f.ed, true);
  ASSERT_EQ(d311.ReadRange(f.ed, true), true);
  snr->UseRangeDev(0);
  ExceptionsFromNow(4);
  ui->ExpectMsgBox(ui::Exactly("Ошибка при чтении из прибора.\r\n\r\nОшибка передачи данных."), ui::vbOK)
      .WithTitle(ui::Exactly("ReadRange"));
  EXPECT_EQ(d311.ReadRange(f.ed, true), false);
  EXPECT_EQ(snr->UseRangeDev(), -1);
  EXPECT_EQ(Val(kK1), 1.01f);

  // The write that failed leaves the image as the meter holds it: the next write sends the value again.
  f.ed.Value(kK1, Variant(1.02f));
  ui->ExpectMsgBox(ui::Exactly("Ошибка при записи в прибор.\r\n\r\nОшибка передачи данных."), ui::vbOK)
      .WithTitle(ui::Exactly("WriteRange"));
  EXPECT_EQ(d311.WriteRange(f.ed, true), false);
  EXPECT_EQ(d311.MRegWSng(120), 1.01f);
  slave.SetRawHook(nullptr);
  slave.ClearRequests();
  EXPECT_EQ(d311.WriteRange(f.ed, true), true);
  EXPECT_EQ(Float(0xC0F0), 1.02f);
}

class Us222RangeTest : public UsRangeTest {
 protected:
  void SetUp() override {
    UsRangeTest::SetUp();
    for (int c = 0; c < 2; ++c) {
      PutFloat(static_cast<uint16_t>(557 + 2 * c), c ? 1.02f : 1.01f);
      PutFloat(static_cast<uint16_t>(561 + 2 * c), c ? 0.2f : 0.1f);
      PutFloat(static_cast<uint16_t>(565 + 2 * c), c ? 1.02f : 1.01f);
      PutFloat(static_cast<uint16_t>(569 + 2 * c), c ? 0.2f : 0.1f);
    }
    PutFloat(573, 1.0f);
    d222.MakeRangePrm(f.ed, false);
  }
};

TEST_F(Us222RangeTest, AnotherChannelsTableLeavesTheRowsCoefficients) {
  snr->KVal(1.5f);
  snr->PVal(0.5f);
  ASSERT_TRUE(d222.ReadRange(f.ed, false, true, 1));
  EXPECT_EQ(Val(kK1), 1.02f);
  EXPECT_EQ(snr->UseRangeDev(), -1);
  EXPECT_FLOAT_EQ(snr->KVal(), 1.5f);
  EXPECT_FLOAT_EQ(snr->PVal(), 0.5f);
  ASSERT_TRUE(d222.ReadRange(f.ed, false, true, 0));
  EXPECT_FLOAT_EQ(snr->KVal(), 1.01f);
  EXPECT_EQ(snr->UseRangeDev(), 0);
  // Without reading nothing is sent and the row still follows.
  slave.ClearRequests();
  ASSERT_TRUE(d222.ReadRange(f.ed, false, false, -1));
  EXPECT_EQ(slave.RequestCount(), 0u);
}

TEST_F(Us222RangeTest, EqualKsWithDifferentPsAreTwoRanges) {
  PutFloat(569, 0.15f);
  ASSERT_TRUE(d222.ReadRange(f.ed, false, true, -1));
  EXPECT_EQ(f.ed.Text(kDevMode + 1), "Много диапазонов");
  EXPECT_EQ(snr->UseRangeDev(), 1);
  // "Один диапазон" copies K1 and P1 into the table's range 2; "Записать" then sends only what differs: P2.
  Change(d222, kWrite + 1, Variant::FromLong(0));
  slave.ClearRequests();
  ASSERT_TRUE(d222.WriteRange(f.ed, false, -1));
  std::vector<int> regs;
  for (const Bytes& q : slave.Requests())
    if (q[1] == 16) regs.push_back(q[2] << 8 | q[3]);
  EXPECT_EQ(regs, std::vector<int>{569});
  EXPECT_EQ(Float(569), 0.1f);
}

TEST_F(Us222RangeTest, OneMeterWritesChannelOneIntoBothAndKlAlone) {
  slave.SetHolding(393, 1);
  snr->Link(2);
  ASSERT_TRUE(d222.ReadRange(f.ed, false, true, -1));
  f.ed.Value(kK1, Variant(1.03f));
  ASSERT_TRUE(d222.WriteRange(f.ed, false, -1));
  EXPECT_EQ(Float(557), 1.03f);
  EXPECT_EQ(Float(559), 1.03f);
  EXPECT_EQ(Float(561), 0.2f);  // channel 2's P1 from the table into channel 1, then both
  EXPECT_EQ(Float(563), 0.2f);

  slave.ClearRequests();
  f.ed.Value(7 - 1, Variant(1.1f));  // Kл
  // Кл multiplies both channels' readings: 10 % more is asked about first.
  ui->ExpectMsgBox(ui::Containing("изменит показания прибора на 10.00 %"), ui::vbYes);
  ASSERT_TRUE(d222.WriteRange(f.ed, false, -1));
  ASSERT_TRUE(ui->VerifyScript());
  int writes = 0;
  for (const Bytes& q : slave.Requests())
    if (q[1] == 16) {
      ++writes;
      EXPECT_EQ(q[2] << 8 | q[3], 573);
    }
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(Float(573), 1.1f);
}

// The linear coefficient Кл multiplies what both channels read in every range: a new one is judged against the one
// the meter holds by its ratio, as a coefficient the reading is proportional to. A small correction goes without a
// word; a change beyond the bound is asked with its figure, "Нет" the default, and "Нет" sends nothing; one the meter
// cannot hold is refused with words. Refused or declined, the row shows the meter's Кл again.
TEST_F(Us222RangeTest, KlIsJudgedAsTheFactorOfWhatBothChannelsRead) {
  struct Case {
    const char* typed;
    const char* box;  // "" none
    int answer;
    float held;  // the meter's Кл afterwards
  };
  const Case cases[] = {
      {"1.04", "", 0, 1.04f},
      {"1.1", "Новый коэффициент Кл (1.1) изменит показания прибора на 10.00 % при любом расходе", ui::vbNo, 1.0f},
      {"0.5", "изменит показания прибора на -50.00 %", ui::vbYes, 0.5f},
      {"0", "Коэффициент Кл должен быть больше 0.", ui::vbOK, 1.0f},
      {"-1", "Коэффициент Кл должен быть больше 0.", ui::vbOK, 1.0f},
  };
  constexpr int16_t kKl = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PutFloat(573, 1.0f);
    ASSERT_TRUE(d222.ReadRange(f.ed, false, true, -1));
    f.ed.Value(kKl, Variant(std::string(c.typed)));
    slave.ClearRequests();
    if (*c.box) ui->ExpectMsgBox(ui::Containing(c.box), c.answer);
    const bool written = d222.WriteRange(f.ed, false, -1);
    ASSERT_TRUE(ui->VerifyScript());
    if (*c.box && c.answer == ui::vbNo) {
      EXPECT_EQ(ui->Boxes().back().buttons & ui::vbDefaultButton2, ui::vbDefaultButton2) << "Enter must keep it";
    }
    EXPECT_EQ(Float(573), c.held);
    EXPECT_EQ(Val(kKl), c.held) << "the row is not the meter's";
    if (c.held == 1.0f) {
      EXPECT_FALSE(written);
      EXPECT_EQ(slave.RequestCount(), 0u) << "a refused or declined Кл sent something";
    }
  }
}

// The row of channel 2 writes channel 2's pair, judged against channel 2's pair in the meter, not channel 1's: a K
// near channel 2's goes without a word though far from channel 1's, and one near channel 1's but far from channel
// 2's is asked about.
TEST_F(Us222RangeTest, EachChannelsPairIsJudgedAgainstItsOwn) {
  PutFloat(559, 1.6f);
  snr->Link(2);
  ASSERT_TRUE(d222.ReadRange(f.ed, false, true, -1));
  ASSERT_EQ(Val(kK1), 1.6f);
  f.ed.Value(kK1, Variant(1.62f));
  ASSERT_TRUE(d222.WriteRange(f.ed, false, -1));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(Float(559), 1.62f);
  EXPECT_EQ(Float(557), 1.01f);
  ui->ExpectMsgBox(ui::Containing("(К1 1.05, Р1 0.2) изменят показания прибора на "), ui::vbNo);
  f.ed.Value(kK1, Variant(1.05f));
  EXPECT_FALSE(d222.WriteRange(f.ed, false, -1));
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_NE(ui->Boxes().back().prompt.find("против коэффициентов прибора (К1 1.62, Р1 0.2)"), std::string::npos)
      << ui->Boxes().back().prompt;
  EXPECT_EQ(Float(559), 1.62f);
}

TEST_F(Us222RangeTest, AFailedWriteOfOneMeterPutsBackAllEight) {
  slave.SetHolding(393, 1);
  ASSERT_TRUE(d222.ReadRange(f.ed, false, true, -1));
  f.ed.Value(kP2, Variant(0.4f));
  slave.SetRawHook([](const Bytes& q) -> std::optional<Bytes> {
    if (q[1] == 16) return Bytes{q[0], 0x90, 4};
    return std::nullopt;
  });
  ui->ExpectMsgBox(ui::Exactly("Ошибка при записи в прибор.\r\n\r\nОшибка передачи данных."), ui::vbOK)
      .WithTitle(ui::Exactly("WriteRange"));
  snr->Device(std::shared_ptr<DeviceDriver>(&d222, [](DeviceDriver*) {}));
  snr->StandartSet(0);
  EXPECT_FALSE(d222.WriteRange(f.ed, false, -1));
  for (int k = 0; k < 8; ++k) EXPECT_EQ(d222.MRegWSng(78 + k), Float(static_cast<uint16_t>(557 + 2 * k))) << k;
  EXPECT_EQ(snr->StandartSet(), -1);
}

}  // namespace
}  // namespace ustest
