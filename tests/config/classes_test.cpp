// The moving average, the array holder, the workbook keeper on the recording office backend, the shared unit and
// diameter tables, and the rule by which a window opens at the place saved in its slot.
#include <gtest/gtest.h>

#include <limits>

#include "base/handlewb.h"
#include "base/lists.h"
#include "base/unittables.h"
#include "config/arrobjc.h"
#include "config/settings.h"
#include "config/skiavec.h"
#include "platform/office/recording.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"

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

// One rule for every saved place, the main window's and the child windows': the values the window takes must be
// there, the width is cut to the screen and the place moved inside it (right or bottom edge onto the screen, then
// never beyond the left or top edge), with the window's own size where it keeps none in the slot. The slot keeps
// the corrected values; a slot that gives nothing is cleared.
TEST(SavedPlace, IsCutToTheScreenAndMovedInsideItByWhatTheWindowTakes) {
  namespace ui = stx::ui;
  stx::uitest::HeadlessUi headless;
  headless->SetScreen(1600, 1000, 15);  // 24000 x 15000 twips
  ui::Form f("PlaceF");
  f.Move(0, 0, 6000, 3000);
  const double frameW = 2.0 * f.BorderPixels() * 15, frameH = (2.0 * f.BorderPixels() + f.CaptionPixels()) * 15;
  struct Case {
    const char* what;
    PlaceKept kept;
    WinPosRec slot;
    bool usable;
    WinPosRec slotAfter;  // also where the window opens (its own size where it takes none)
  };
  using K = PlaceKept;
  const Case cases[] = {
      {"inside", K::All, {1200, 900, 9000, 4000}, true, {1200, 900, 9000, 4000}},
      // The main window as the window system left it beyond the screen's top and wider and higher than the screen.
      {"maximised by the window system", K::All, {-120, -315, 24120, 15120}, true, {0, 0, 24000, 15000}},
      {"beyond the right and bottom edges", K::All, {20000, 12000, 9000, 4000}, true, {15000, 11000, 9000, 4000}},
      {"wholly left of the screen", K::All, {-30000, 900, 9000, 4000}, true, {0, 900, 9000, 4000}},
      {"wholly below the screen", K::All, {1200, 40000, 9000, 4000}, true, {1200, 11000, 9000, 4000}},
      {"no height where the window keeps it", K::All, {100, 200, 6000, 0}, false, {}},
      {"no height where the window keeps none", K::LeftTopWidth, {100, 200, 6000, 0}, true, {100, 200, 6000, 0}},
      {"its own height moves it up", K::LeftTopWidth, {100, 14000, 6000, 0}, true, {100, 12000, 6000, 0}},
      {"width cut, height left", K::LeftTopWidth, {100, 200, 30000, 500}, true, {0, 200, 24000, 500}},
      {"its own width moves it left", K::LeftTop, {23000, 200, 9000, 4000}, true, {18000, 200, 9000, 4000}},
      {"width 0", K::LeftTopWidth, {100, 200, 0, 0}, false, {}},
      {"narrower than the frame", K::LeftTopWidth, {100, 200, float(frameW), 0}, false, {}},
      {"lower than the frame", K::All, {100, 200, 6000, float(frameH)}, false, {}},
      {"not a number", K::LeftTopWidth, {std::numeric_limits<float>::quiet_NaN(), 200, 6000, 0}, false, {}},
      {"infinite", K::All, {100, 200, 6000, std::numeric_limits<float>::infinity()}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinPos()[3] = c.slot;
    const WinPosRec* p = SavedPlace(3, f, c.kept);
    ASSERT_EQ(p != nullptr, c.usable);
    const WinPosRec& after = WinPos()[3];
    EXPECT_FLOAT_EQ(after.Left, c.slotAfter.Left);
    EXPECT_FLOAT_EQ(after.Top, c.slotAfter.Top);
    EXPECT_FLOAT_EQ(after.Width, c.slotAfter.Width);
    EXPECT_FLOAT_EQ(after.Height, c.slotAfter.Height);
    if (p) {
      EXPECT_EQ(p, &WinPos()[3]);
    }
    EXPECT_DOUBLE_EQ(f.Left(), 0) << "the window itself is not moved";
  }
  WinPos()[3] = {};
}

// A window keeps its place only from a showing since it was last loaded: loaded hidden it has the design's place or
// the program's, which the operator never saw. A window shown once, closed and loaded again is such a window until
// it is shown again: a session ended meanwhile (a signal, at a dialog over it) keeps the place it had before.
TEST(StorePlace, KeepsOnlyAPlaceTheWindowWasShownAtSinceItWasLoaded) {
  namespace ui = stx::ui;
  stx::uitest::HeadlessUi headless;
  headless->SetScreen(1600, 1000, 15);
  class PlaceF : public ui::Form {
   public:
    PlaceF() : Form("PlaceF") {}

   protected:
    void Design() override { Move(0, 0, 6000, 3000); }
  } f;
  auto slot = [] { return WinPos()[3]; };
  WinPos()[3] = {};
  f.Load();
  StorePlace(3, f);
  EXPECT_EQ(slot().Width, 0) << "loaded, never shown";
  f.Show();
  f.InputMove(1200, 900, 7000, 4000);
  StorePlace(3, f);
  EXPECT_EQ(slot().Left, 1200);
  EXPECT_EQ(slot().Width, 7000);
  ASSERT_TRUE(f.Unload());
  f.Load();  // its design's place again
  StorePlace(3, f);
  EXPECT_EQ(slot().Left, 1200) << "shown before its last load only";
  EXPECT_EQ(slot().Width, 7000);
  f.Show();
  f.InputMove(2400, 600, 6500, 3500);
  StorePlace(3, f);
  EXPECT_EQ(slot().Left, 2400) << "shown again";
  EXPECT_EQ(slot().Width, 6500);
  f.UnloadSilently();
  WinPos()[3] = {};
}

}  // namespace
