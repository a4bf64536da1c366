// The moving average, the array holder, the workbook keeper on the recording office backend, and the shared unit
// and diameter tables.
#include <gtest/gtest.h>

#include "base/lists.h"
#include "base/unittables.h"
#include "config/arrobjc.h"
#include "config/handlewb.h"
#include "config/skiavec.h"
#include "platform/office/recording.h"

namespace {

TEST(SkiAveC, RunningMeanThenMovingMean) {
  SkiAveC ave;
  EXPECT_EQ(ave.LenArr(), 3);
  std::vector<double> got;
  for (double x : {1.0, 2.0, 3.0, 4.0}) got.push_back(ave.NewVal(x));
  EXPECT_EQ(got, (std::vector<double>{1, 1.5, 2, 3}));
  EXPECT_EQ(ave.CntD(), 3);

  for (int n : {0, -5}) {
    ave.LenArr(n);
    EXPECT_EQ(ave.LenArr(), 3);
    EXPECT_EQ(ave.CntD(), 0);
  }
  ave.LenArr(10);
  EXPECT_EQ(ave.NewVal(5), 5);
  EXPECT_EQ(ave.CntD(), 1);

  ave.LenArr(4);
  for (int i = 0; i < 10; ++i) ave.NewVal(i);
  ave.Clear();
  EXPECT_EQ(ave.CntD(), 0);
  EXPECT_EQ(ave.NewVal(7.5), 7.5);
}

TEST(ArrObjC, BoundsAndItems) {
  ArrObjC a;
  EXPECT_EQ(a.Lbnd(), 0);
  EXPECT_EQ(a.Ubnd(), -1);
  EXPECT_TRUE(a.Item(0).IsEmpty());
  a.Arr(stx::Variant("no array"));
  EXPECT_EQ(a.Ubnd(), -1);
  a.Arr(stx::Variant(stx::Variant::Array{stx::Variant(1), stx::Variant("b"), stx::Variant(3.5)}), 1);
  EXPECT_EQ(a.Lbnd(), 1);
  EXPECT_EQ(a.Ubnd(), 3);
  EXPECT_EQ(a.Item(2).AsString(), "b");
  a.Item(3, stx::Variant("c"));
  a.Item(4, stx::Variant("lost"));
  EXPECT_EQ(a.Item(3).AsString(), "c");
  EXPECT_TRUE(a.Item(0).IsEmpty());
  EXPECT_EQ(a.Arr().AsArray().size(), 3u);
}

TEST(HandleWB, SavesOrDropsChangesAndQuitsWithTheLastWorkbook) {
  auto app = stx::office::RecordingApplication::Create();
  auto changed = app->Open("/w/a.xls");
  auto other = app->Open("/w/b.xls");
  changed->Change();
  HandleWB keeper;
  keeper.CloseWB(true);  // nothing held: nothing happens
  keeper.WB(changed);
  keeper.CloseWB(true);
  EXPECT_EQ(changed->SaveCount(), 1);
  EXPECT_FALSE(changed->IsOpen());
  EXPECT_FALSE(app->HasQuit()) << "one of two closed: the application stays";
  EXPECT_EQ(keeper.WB(), nullptr);

  keeper.WB(other);
  keeper.CloseWB(true);
  EXPECT_EQ(other->SaveCount(), 0) << "an unchanged workbook is not saved again";
  EXPECT_TRUE(app->HasQuit());

  auto app2 = stx::office::RecordingApplication::Create();
  auto dropped = app2->Open("/w/c.xls");
  dropped->Change();
  keeper.WB(dropped);
  keeper.CloseWB(false);
  EXPECT_EQ(dropped->SaveCount(), 0);
  EXPECT_EQ(app2->Log(), (std::vector<std::string>{"Open /w/c.xls", "Saved /w/c.xls=True", "Close /w/c.xls",
                                                   "BeforeClose /w/c.xls", "Quit", "Closed /w/c.xls"}));
}

TEST(HandleWB, OperatorCloseHandOverAndRelease) {
  auto app = stx::office::RecordingApplication::Create();
  auto first = app->Open("/w/1.xls");
  auto second = app->Open("/w/2.xls");
  {
    HandleWB keeper;
    keeper.WB(first);
    first->OperatorClose();  // closed in the office by the operator
    EXPECT_EQ(keeper.WB(), nullptr);
    EXPECT_EQ(first->HandlerCount(), 0);
    second->Change();
    keeper.WB(second);
    auto third = app->Open("/w/3.xls");
    keeper.WB(third);  // the second is saved and closed first
    EXPECT_EQ(second->SaveCount(), 1);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_EQ(keeper.WB(), third);
  }  // released: saves and closes what it holds
  EXPECT_TRUE(app->HasQuit());
}

TEST(UnitTables, CodesNamesFactorsAndTheMissingDensityFactor) {
  SplPubV::InitUnitTables();
  auto& mass = SplPubV::MassUnits();
  ASSERT_EQ(mass.Codes.size(), 20u);
  ASSERT_EQ(mass.Names.size(), 20u);
  ASSERT_EQ(mass.Factors.size(), 20u);
  int32_t i = mass.Find(79);
  EXPECT_EQ(mass.Name(i), "т/сутки");
  EXPECT_EQ(mass.Factor(i), 41.66666667);
  auto& vol = SplPubV::VolUnits();
  ASSERT_EQ(vol.Codes.size(), 26u);
  EXPECT_EQ(vol.Factor(vol.Find(25)), 4.16666667E-05);
  EXPECT_EQ(vol.Name(vol.Find(134)), "баррель/час");
  auto& dens = SplPubV::DensUnits();
  EXPECT_EQ(dens.Codes.size(), 11u);
  EXPECT_EQ(dens.Factors.size(), 10u);
  EXPECT_EQ(dens.Find(104), 10);
  EXPECT_EQ(dens.Name(10), "градусы АНИ");
  EXPECT_FALSE(dens.Factor(10).has_value()) << "a code without a factor has none";
  EXPECT_EQ(dens.Factor(9), 1.186552843);
  EXPECT_EQ(dens.Find(100), -1);
  EXPECT_FALSE(dens.Factor(-1).has_value());
  EXPECT_EQ(SplPubV::TempUnitNames().size(), 4u);
}

TEST(UnitTables, DiameterTablesFallBackToTheirBuiltInRows) {
  SplPubV::SetDefaultDnTabTexts();
  EXPECT_EQ(SplPubV::DnTabText(17), SplPubV::DnTabText(1));
  SplPubV::DnTabText(1) = "10,15,20";
  SplPubV::DnTabText(2) = "1,2,3,4,5,6,7,8,9,10,11,12,13,14";
  SplPubV::DnTabText(9) = "9,9,9,9,9,9,9,9,9,9,9,9,9,9,9";
  SplPubV::SensorModelText() = "Д-614";
  SplPubV::InitUnitTables();
  EXPECT_EQ(SplPubV::DnList().size(), 15u);
  EXPECT_EQ(SplPubV::DnList()[14], 300);
  EXPECT_EQ(SplPubV::DnTab(2)[10], 1.3) << "14 numbers: the built-in row";
  EXPECT_EQ(SplPubV::DnTab(9)[0], 9);
  EXPECT_EQ(SplPubV::DnTab(17).size(), 15u) << "the diameter row as its default text";
  SplPubV::DnTabText(18) = "";
  SplPubV::InitUnitTables();
  EXPECT_TRUE(SplPubV::DnTab(18).empty()) << "its built-in row is empty";
  EXPECT_EQ(SplPubV::SensorModelText(), SplPubV::kDefaultSensorModels);
  EXPECT_EQ(SplPubV::SensorModelList().size(), 6u);
  EXPECT_TRUE(SplPubV::DnTab(21).empty());
}

TEST(SharedLists, InitLists) {
  SplPubV::InitLists();
  auto& l = SplPubV::Lists();
  EXPECT_EQ(l.BitMasks[0], 1);
  EXPECT_EQ(l.BitMasks[30], 1 << 30);
  EXPECT_EQ(static_cast<uint32_t>(l.BitMasks[31]), 0x80000000u);
  EXPECT_EQ(l.BaudNames.size(), 16u);
  EXPECT_EQ(l.StopBitsNames, (std::vector<std::string>{"1", "2", "1.5"}));
  EXPECT_EQ(l.DriveKindNames.size(), 4u);
  EXPECT_EQ(l.DriveKindNames[3], "VLT 6000 (Danfoss)");
  EXPECT_EQ(l.IndicatorFilter, 3);
  EXPECT_EQ(EnumComM::ComPortList().find(' '), std::string::npos);
}

}  // namespace
