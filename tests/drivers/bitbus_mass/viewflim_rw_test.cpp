// The LIM window reading and writing the simulated meter: the device clock by its shift, the electronic number,
// the names block, the output rows, the rows' own corrections, the standard settings with the pipe template, and
// the names it offers for a transducer model.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "lim_view_fixture.h"
#include "rig/rulm.h"

namespace limview {
namespace {

using LimRwTest = LimViewTest;

TEST_F(LimRwTest, TheDeviceClockByItsShift) {
  struct Case {
    const char* name;
    int32_t offset;  // device clock minus now, s
    double shown;
    bool titleDark, valueRed;
    double entered;   // < -100: nothing entered
    int32_t written;  // the device clock after the write, minus now (s); -1: nothing sent
  } cases[] = {
      {"three hours, then 3.5", 10800, 3, false, false, 3.5, 12600},
      {"17 hours behind", -61200, 0, true, true, -1000, 0},
      {"10 s off a half hour", 10810, 3, false, true, -1000, 10800},
      {"in step", 1800, 0.5, false, false, -1000, -1},
      {"8 hours ahead, the last shift shown", 28800, 8, false, false, -1000, -1},
      {"8 hours and a second ahead", 28801, 0, true, true, -1000, 0},
  };
  // The meter's clock runs on from what it is given: held on one second, it answers what the case gave it.
  meter.HoldLocalTime(NowSeconds());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetHoldingLong(5, NowSeconds() + c.offset);
    auto w = Open();
    EXPECT_NEAR(w->TimeShift(), c.offset / 1800.0, 1e-6);
    EXPECT_EQ(Num(w->ParamDev, w->mRowShift), c.shown);
    EXPECT_EQ(w->ParamDev.ItemColorTtl(w->mRowShift) == ViewFLIM::kDarkRed, c.titleDark);
    EXPECT_EQ(w->ParamDev.ItemColorVal(w->mRowShift) == ViewFLIM::kRed, c.valueRed);
    if (c.entered > -100) Enter(w->ParamDev, w->mRowShift, Variant(c.entered));
    meter.ClearRequests();
    w->ParamDev.OnCmdPress(w->mCmdWrite);
    if (c.written < 0) {
      EXPECT_TRUE(meter.Requests().empty()) << ::testing::PrintToString(Asked());
    } else {
      EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{16, 5}}));
      EXPECT_EQ(meter.HoldingLong(5), NowSeconds() + c.written);
    }
    EXPECT_TRUE(w->ReadOk());
  }
}

// A read that takes its time on a loaded machine: the computer's clock moves 5 s with every request the meter gets
// after its clock's. The meter's clock, exactly three hours ahead when it answered, is compared with the computer's
// time of that answer, so neither the read nor the write that follows takes it for a drifting clock.
TEST_F(LimRwTest, ASlowReadIsNoDriftingClock) {
  meter.SetHoldingLong(5, NowSeconds() + 10800);
  OvLIMC::SetClock([this] {
    const std::vector<std::pair<int, int>> asked = Asked();
    const auto clock = std::find(asked.begin(), asked.end(), std::pair{3, 5});
    const auto after = clock == asked.end() ? 0 : asked.end() - clock - 1;
    return Now() + static_cast<double>(after) * 5 / 86400;
  });
  meter.ClearRequests();
  auto w = Open();
  ASSERT_GT(Asked().size(), 10u) << "the read goes on after the clock";
  EXPECT_EQ(Num(w->ParamDev, w->mRowShift), 3);
  EXPECT_NE(w->ParamDev.ItemColorVal(w->mRowShift), ViewFLIM::kRed);
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty()) << ::testing::PrintToString(Asked());
  EXPECT_EQ(meter.HoldingLong(5), NowSeconds() + 10800);
}

TEST_F(LimRwTest, TheShiftRowCorrectsWhatIsTypedToHalfHours) {
  auto w = Open();
  for (const auto& [typed, shown] : {std::pair{3.3, 3.5}, {3.2, 3.0}, {3.25, 3.5}}) {
    SCOPED_TRACE(typed);
    Enter(w->ParamDev, w->mRowShift, Variant(typed));
    EXPECT_EQ(Num(w->ParamDev, w->mRowShift), shown);
    EXPECT_EQ(w->ParamDev.ItemColorVal(w->mRowShift), ViewFLIM::kRed);
  }
}

// The address and the two filter lengths take only what the meter keeps: anything else is refused with words under
// the write's title, the row keeps its value unmarked and the write sends nothing; the bounds themselves, and the
// meter's own 0 for no filter, are taken as typed (never made the longest, the shortest or 1).
TEST_F(LimRwTest, RowsRefuseWhatTheMeterDoesNotKeepWithWords) {
  struct Case {
    int16_t ViewFLIM::*row;
    const char* title;
    int32_t typed;
    const char* range;  // "" taken
  };
  const Case cases[] = {
      {&ViewFLIM::mRowMedian, "Длина медианного фильтра", 999, "от 0 до 15"},
      {&ViewFLIM::mRowMedian, "Длина медианного фильтра", 16, "от 0 до 15"},
      {&ViewFLIM::mRowMedian, "Длина медианного фильтра", -1, "от 0 до 15"},
      {&ViewFLIM::mRowArith, "Длина арифметического фильтра", 999, "от 0 до 400"},
      {&ViewFLIM::mRowArith, "Длина арифметического фильтра", 401, "от 0 до 400"},
      {&ViewFLIM::mRowArith, "Длина арифметического фильтра", -1, "от 0 до 400"},
      {&ViewFLIM::mRowNode, "Сетевой адрес прибора", 0, "от 1 до 246"},
      {&ViewFLIM::mRowNode, "Сетевой адрес прибора", 247, "от 1 до 246"},
      {&ViewFLIM::mRowNode, "Сетевой адрес прибора", -3, "от 1 до 246"},
      {&ViewFLIM::mRowMedian, "Длина медианного фильтра", 0, ""},
      {&ViewFLIM::mRowMedian, "Длина медианного фильтра", 15, ""},
      {&ViewFLIM::mRowArith, "Длина арифметического фильтра", 0, ""},
      {&ViewFLIM::mRowArith, "Длина арифметического фильтра", 400, ""},
      {&ViewFLIM::mRowNode, "Сетевой адрес прибора", 1, ""},
      {&ViewFLIM::mRowNode, "Сетевой адрес прибора", 246, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.title << " " << c.typed);
    auto fresh = Open();
    const int16_t row = fresh.get()->*c.row;
    ASSERT_EQ(fresh->ParamDev.ItemCaption(row), c.title);
    const double before = Num(fresh->ParamDev, row);
    const bool refused = *c.range != 0;
    if (refused) {
      ui->ExpectMsgBox(ui::Exactly("Значение \"" + std::string(c.title) + "\" (" + std::to_string(c.typed) +
                                   ") вне пределов, которые может хранить прибор: " + c.range + "."),
                       ui::vbOK)
          .WithTitle(ui::Exactly("Запись в прибор"));
    }
    std::string s = std::to_string(c.typed);
    Variant v(static_cast<int16_t>(c.typed));
    bool ok = true;
    fresh->ParamDev.OnChange(row, v, s, ok);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ok, !refused);
    if (!refused) {
      fresh->ParamDev.Value(row, v);
      EXPECT_EQ(Num(fresh->ParamDev, row), c.typed);
      continue;
    }
    EXPECT_EQ(Num(fresh->ParamDev, row), before);
    EXPECT_NE(fresh->ParamDev.ItemColorVal(row), ViewFLIM::kRed);
    meter.ClearRequests();
    fresh->ParamDev.OnCmdPress(fresh->mCmdWrite);
    EXPECT_TRUE(meter.Requests().empty());
  }
}

TEST_F(LimRwTest, TheElectronicNumber) {
  struct Case {
    const char* name;
    uint16_t access;
    int32_t typed;
    const char* box;
    int answer;
    int32_t kept;
  } cases[] = {
      {"full access, confirmed", 1, 4711, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?",
       ui::vbYes, 4711},
      {"full access, refused", 1, 4711, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?", ui::vbNo,
       23001},
      {"zero", 1, 0, "Электронный номер не может быть нулем!", ui::vbOK, 23001},
      {"limited access", 0, 4711, "Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!", ui::vbOK, 23001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetHoldingLong(14, 23001);
    meter.SetInput(7, c.access);
    auto w = Open();
    w->ParamDev.Value(w->mRowSerial, Variant::FromLong(c.typed));
    // Another change is written whatever the number's fate.
    w->ParamDev.Value(w->mRowAnsDelay, Variant(static_cast<int16_t>(15)));
    ui->ExpectMsgBox(ui::Exactly(c.box), c.answer).WithTitle(ui::Exactly("Запись параметров в прибор"));
    w->ParamDev.OnCmdPress(w->mCmdWrite);
    EXPECT_EQ(meter.HoldingLong(14), c.kept);
    EXPECT_EQ(meter.Holding(3), 15);
    EXPECT_TRUE(w->ReadOk());
  }
}

TEST_F(LimRwTest, TheNamesBlock) {
  meter.SetBlock(0, lim::PackNames({"Группа A", "", "Объект 1"}));
  auto w = Open();
  EXPECT_EQ(w->ParamDev.Text(w->mRowGroup), "Группа A");
  EXPECT_EQ(w->ParamDev.Text(w->mRowObject), "Объект 1");
  // Only the subgroup: the names block and its counter, no register.
  meter.ClearRequests();
  w->ParamDev.Text(w->mRowSubgroup, "Линия 2");
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{3, 2998}, {0x45, 0}, {16, 2998}}));
  EXPECT_EQ(lim::UnpackNames(meter.Block(0, 122)), (lim::Names{"Группа A", "Линия 2", "Объект 1"}));
  EXPECT_EQ(w->SubgroupName(), "Линия 2");
  // Nothing changed: nothing sent.
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty());
  // All three cleared: 122 zero bytes, read back as three empty names.
  for (int16_t r : {w->mRowGroup, w->mRowSubgroup, w->mRowObject}) w->ParamDev.Text(r, "");
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_EQ(meter.Block(0, 122), Bytes(122, 0));
  w->ParamDev.OnCmdPress(w->mCmdRead);
  EXPECT_EQ(w->ParamDev.Text(w->mRowGroup), "");
  EXPECT_EQ(w->ObjectName(), "");
}

TEST_F(LimRwTest, FailedWritesDisableTheCommands) {
  struct Case {
    const char* name;
    std::set<uint16_t> refused;
    const char* box;
    bool withTitle;
  } cases[] = {
      {"names block", {2998}, "Ошибка при записи имен группы, подгуппы и объекта", false},
      {"register", {126}, "Ошибка при записи в прибор", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetRefused({});
    auto w = Open();
    w->ParamDev.Text(w->mRowObject, "Новый");
    w->ParamDev.Value(w->mRowMeasOn, Variant::FromLong(0));
    meter.SetRefused(c.refused);
    meter.ClearRequests();
    auto& box = ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK);
    if (c.withTitle) box.WithTitle(ui::Exactly("Запись параметров в прибор"));
    w->ParamDev.OnCmdPress(w->mCmdWrite);
    EXPECT_FALSE(w->ReadOk());
    EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
    EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdSet));
    EXPECT_FALSE(w->ParamGmc.CmdEnabled(w->mCmdCal));
    // After a failed names block no register is tried.
    if (c.refused.count(2998)) {
      EXPECT_FALSE(Sent(16, 126));
    }
  }
  meter.SetRefused({});
}

TEST_F(LimRwTest, TheOutputTypeBringsItsLinkChoices) {
  meter.SetChannelHolding(0, 3100, 3);
  meter.SetChannelHolding(0, 3113, 2);
  meter.SetChannelHolding(0, 3115, 4);
  auto w = Open();
  EXPECT_EQ(w->ParamDev.Text(w->mRowOutLink), "Q-");
  Enter(w->ParamDev, w->mRowOutType, Variant::FromLong(1));
  EXPECT_EQ(w->ParamDev.Item(w->mRowOutLink)->ListVal(),
            (std::vector<std::string>{"Нет", "Знак потока", "Нет УЗС", "Q > Qв.у.", "Q < Qн.у."}));
  EXPECT_EQ(w->ParamDev.Text(w->mRowOutLink), "Q < Qн.у.");
  w->ParamDev.Value(w->mRowOutLink, Variant::FromLong(2));
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_TRUE(Sent(16, 3100));
  EXPECT_TRUE(Sent(16, 3115));
  EXPECT_FALSE(Sent(16, 3113));
  EXPECT_EQ(meter.ChannelHolding(0, 3115), 2);
  EXPECT_EQ(meter.ChannelHolding(0, 3100), 1);
  // Type 0: one blank choice.
  Enter(w->ParamDev, w->mRowOutType, Variant::FromLong(0));
  EXPECT_EQ(w->ParamDev.Item(w->mRowOutLink)->ListVal(), (std::vector<std::string>{" "}));
}

TEST_F(LimRwTest, TheFrequencyVariantBringsItsOwnSetAndWritesThere) {
  meter.SetChannelHolding(0, 144, 3);
  meter.SetChannelHolding(0, 145, 10);
  meter.SetChannelHolding(0, 150, 6);
  meter.SetChannelHolding(0, 151, 44);
  meter.SetChannelFloat(0, 146, 3.25f);
  auto w = Open();
  EXPECT_EQ(Num(w->ParamDev, w->mRowProbes), 3);
  EXPECT_EQ(w->ParamDev.Text(w->mRowProbeF), "250 кГц");
  Enter(w->ParamDev, w->mRowVariant, Variant::FromLong(1));
  EXPECT_EQ(Num(w->ParamDev, w->mRowProbes), 6);
  EXPECT_EQ(w->ParamDev.Text(w->mRowProbeF), "1667 кГц");
  EXPECT_NEAR(Num(w->ParamGmc, w->mGeoPhase), 3.25, 1e-6);
  // The pair goes to the registers of the new variant, the phase velocity to 146; the old set stays.
  w->ParamDev.Value(w->mRowProbes, Variant(static_cast<int16_t>(7)));
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_EQ(meter.ChannelHolding(0, 139), 1);
  EXPECT_EQ(meter.ChannelHolding(0, 150), 7);
  EXPECT_EQ(meter.ChannelHolding(0, 144), 3);
  EXPECT_FALSE(Sent(16, 140));
}

TEST_F(LimRwTest, StandardSettingsFollowTheInnerDiameter) {
  struct Case {
    float D;
    int32_t feature;
    float qhi, kp;
    int16_t probe;
  } cases[] = {{100.0f, 0, 299.70793915247f, 60.0f, 40}, {20.0f, 5, 11.988317566f, 999.0f, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.D);
    meter.SetChannelFloat(0, 181, c.D);
    meter.SetChannelHolding(0, 162, 3);
    snr->Feature(c.feature);
    auto w = Open();
    w->ParamDev.OnCmdPress(w->mCmdSet);
    EXPECT_TRUE(w->ReadOk());
    EXPECT_EQ(meter.ChannelHolding(0, 162), 2) << "a V-scheme unless Z or V";
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 221), c.qhi);
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 3111), c.qhi);
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 3102), c.kp * 1000);
    EXPECT_NEAR(Num(w->ParamDev, w->mRowKp), c.kp, 1e-4);
    EXPECT_NEAR(Num(w->ParamDev, w->mRowQhi), c.qhi, 1e-3);
    EXPECT_EQ(meter.ChannelHolding(0, 3100), 3);
    EXPECT_EQ(meter.ChannelHolding(0, 3113), 3);
    EXPECT_EQ(meter.ChannelHolding(0, 139), 1);
    EXPECT_EQ(meter.ChannelHolding(0, 151), c.probe);
    EXPECT_EQ(meter.ChannelHolding(0, 150), 5);
    EXPECT_EQ(meter.ChannelHolding(0, 135), 7);
    EXPECT_EQ(meter.ChannelHolding(0, 136), 200);
    EXPECT_EQ(meter.ChannelHolding(0, 152), 3000);
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 146), 3.85f);
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 197), 10.6f);
    EXPECT_EQ(meter.Holding(3), Cfg().RtsDelay);
    EXPECT_EQ(meter.Holding(2), 5);
    EXPECT_NEAR(snr->MaxQ(), static_cast<double>(c.qhi) * 16.6666666666667, 1e-3);
  }
}

TEST_F(LimRwTest, TheTemplateOfTheMeasuringSection) {
  Cfg().TmplGroup = "Стенд";
  Cfg().TmplCircumference = {314.0f, 0};
  Cfg().TmplWall = {4.5f, 0};
  Cfg().TmplMaterial = {1, -1};
  Cfg().TmplAxialBase = {0, 77.0f};
  struct Case {
    int32_t section;
    bool applied;
  } cases[] = {{0, true}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    meter.SetChannelFloat(0, 175, 150.0f);
    meter.SetChannelFloat(0, 169, 3.5f);
    meter.SetChannelHolding(0, 163, 0);
    meter.SetBlock(0, Bytes(122, 0));
    snr->UnOutN(c.section);
    auto w = Open();
    EXPECT_EQ(Num(w->ParamExt, w->mRowSection), c.section);
    meter.ClearRequests();
    // The template's circumference gives the meter another bore (314 / π less twice the wall, against the 50 mm it
    // holds): asked as any diameter written, and agreed to.
    if (c.applied)
      ui->ExpectMsgBox(ui::Containing("Новый диаметр (Ду 90.9493) отличается от диаметра прибора (Ду 50)."), ui::vbYes);
    w->SetDefaults();
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 175), c.applied ? 314.0f : 150.0f);
    EXPECT_FLOAT_EQ(meter.ChannelFloat(0, 169), c.applied ? 4.5f : 3.5f);
    EXPECT_EQ(meter.ChannelHolding(0, 163), c.applied ? 1 : 0);
    // Neither diameter is sent with the template: the meter derives them.
    EXPECT_FALSE(Sent(16, 177));
    EXPECT_FALSE(Sent(16, 181));
    // The group from the template where the meter has none, whatever the section.
    EXPECT_EQ(lim::UnpackNames(meter.Block(0, 122))[0], "Стенд");
  }
}

TEST_F(LimRwTest, AChosenTransducerModelSuggestsTheObjectsName) {
  struct Case {
    lim::Names names;
    int32_t model;
    std::string object;
  } cases[] = {
      {{"", "", ""}, 0, "Цепи"},
      {{"", "", ""}, 4, "Линейка"},
      {{"", "", "Объект 1"}, 2, "Малая линейка"},
      {{"Группа", "", "Объект 1"}, 1, "Объект 1"},
      {{"", "П", "Объект 1"}, 5, "Объект 1"},
      {{"", "", "Цех"}, 3, "Цех"},
      {{"Группа", "", ""}, 3, "Цепи"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[2] + " " + std::to_string(c.model));
    meter.SetBlock(0, lim::PackNames(c.names));
    auto w = Open();
    Enter(w->ParamExt, w->mRowModel, Variant::FromLong(c.model));
    EXPECT_EQ(w->ParamDev.Text(w->mRowObject), c.object);
    EXPECT_EQ(w->ParamDev.ItemColorVal(w->mRowObject) == ViewFLIM::kRed, c.object != c.names[2]);
  }
}

TEST_F(LimRwTest, AModelOutsideTheListShowsARedTitle) {
  snr->Feature(-1);
  auto w = Open();
  EXPECT_EQ(w->ParamExt.Text(w->mRowModel), "");
  EXPECT_EQ(w->ParamExt.ItemColorTtl(w->mRowModel), ViewFLIM::kRed);
}

TEST_F(LimRwTest, TheTemperatureBringsTheTableValuesAndTheSectionTheRow) {
  auto w = Open();
  Enter(w->ParamExt, w->mRowTemp, Variant(40.0f));
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTabSpeed), RulM::WaterSoundSpeed(40.0), 1e-6);
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTabVisc), RulM::WaterKinVisc(40.0), 1e-6);
  Enter(w->ParamExt, w->mRowSection, Variant::FromLong(1));
  EXPECT_EQ(w->MeasSection(), 1);
  EXPECT_EQ(snr->UnOutN(), 1);
}

}  // namespace
}  // namespace limview
