// The order options of a device row as the operator sets them in the option window: they reach the row's order
// object, survive the window's close, the reverse flag, and a save and read of the settings row.
#include <functional>
#include <string>
#include <vector>

#include "barcode/barcode.h"
#include "barcode/catalogue.h"
#include "barcode/inpstripf.h"
#include "config/settings.h"
#include "device_fixture.h"
#include "platform/ui/input.h"
#include "platform/text/vbstring.h"
#include "tests/controls/rowedit/rowedit_testing.h"

namespace devtest {
namespace {

namespace input = stx::ui::input;

// The editor row with this title; -1 when none.
int16_t RowTitled(QRNEdit& ed, std::string_view title) {
  for (int16_t i = 0; i < ed.ItemCount(); ++i)
    if (ed.ItemCaption(i) == title) return i;
  return -1;
}

using rowedit_test::Part;

// The operator picks entry `entry` of the list row titled `title`.
void Choose(InpStripF& w, std::string_view title, int entry) {
  const int16_t row = RowTitled(w.EdBox, title);
  ASSERT_GE(row, 0) << title;
  rowedit_test::ChooseEntry(w, w.EdBox, row, entry);
}

void PressClose(InpStripF& w) { input::Click(Part(w.EdBox, "lblCommand", 0)); }

class EditStripTest : public DeviceTest {
 protected:
  void SetUp() override {
    BarCodeM::ResetModuleState();
    WinPos()[InpStripF::kSlot] = {};
    DevCore().SaveDate = [] {
      using namespace std::chrono;
      return year_month_day{year{2024} / March / 14};
    };
  }
  void TearDown() override { BarCodeM::ResetModuleState(); }

  // Opens the row's option window; act runs while it is up, with the window.
  void Edit(OvSensor& row, const std::function<void(InpStripF&)>& act) {
    ui->ExpectModal("InpStripF", [&](ui::Form& f) { act(static_cast<InpStripF&>(f)); });
    EXPECT_EQ(row.EditStrip(), 0);
  }
  static std::string Part1(const std::string& code) { return code.substr(code.find('|') + 1); }
};

TEST_F(EditStripTest, ChosenOptionsSurviveCloseSaveAndRestart) {
  struct Case {
    std::string code;
    std::vector<std::pair<std::string, int>> choices;
  };
  const Case cases[] = {
      {"410Л", {{"Наличие индикатора", 1}, {"Поворот измерительного блока", 2}, {"Наличие реверса", 1},
                {"Наличие КМЧ", 0}}},
      {"440ЛА", {{"Наличие индикатора", 1}, {"Наличие реверса", 1}, {"Коэфициент преобразования Кр", 1}}},
      {"111", {{"Материал фланцев ППРЭ", 1}, {"Интерфейс", 3}, {"Наличие реверса", 1}}},
      {"ОС", {{"Исполнение по IP", 1}, {"Поворот индикатора", 3}, {"Исполнение по давлению", 2}}},
      {"010", {{"Кнопка обнуления", 1}, {"Поворот индикатора", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    OvSensor a;
    a.DevNumTxt("1234");
    a.DiameterTxt("50");
    a.DMode(c.code);
    ASSERT_NE(a.DType(), 0);
    const std::string defaults = a.BarCode2();
    std::string shown;
    Edit(a, [&](InpStripF& w) {
      for (const auto& [title, entry] : c.choices) Choose(w, title, entry);
      shown = w.EdBox.Text(static_cast<int16_t>(w.EdBox.ItemCount() - 1));
      PressClose(w);
    });
    EXPECT_NE(a.BarCode2(), defaults) << "the options were changed";
    EXPECT_EQ(a.BarCode2(), Part1(shown)) << "the window's code is the row's after the close";

    const std::string line = a.SaveStr();
    OvSensor b;
    b.SaveStr(line);
    EXPECT_EQ(b.DType(), a.DType());
    EXPECT_EQ(b.DMode(), a.DMode());
    EXPECT_EQ(b.BarCode2(), a.BarCode2());
    EXPECT_EQ(b.SaveStr(), line);
  }
}

TEST_F(EditStripTest, TheReverseOptionKeepsEditingTheRowsOwnOrder) {
  for (const std::string code : {"410Л", "440ЛА"}) {
    SCOPED_TRACE(code);
    OvSensor a;
    a.DevNumTxt("77");
    a.DiameterTxt("40");
    a.DMode(code);
    Edit(a, [&](InpStripF& w) {
      Choose(w, "Наличие индикатора", 1);
      Choose(w, "Наличие реверса", 1);
      EXPECT_TRUE(a.Reverse());
      // The option chosen before the reverse flag is still the row's, and what follows reaches the row.
      EXPECT_EQ(a.BarCodePrmV(2), 1);
      Choose(w, "Поворот измерительного блока", 3);
      EXPECT_EQ(a.BarCodePrmV(11), 3);
      EXPECT_EQ(Part1(w.EdBox.Text(static_cast<int16_t>(w.EdBox.ItemCount() - 1))), a.BarCode2());
      PressClose(w);
    });
    EXPECT_EQ(a.BarCodePrmV(2), 1);
    EXPECT_EQ(a.BarCodePrmV(10), 1);
    EXPECT_EQ(a.BarCodePrmV(11), 3);
    EXPECT_EQ(a.DMode(), code == "440ЛА" ? "440ЛАР" : "510Л") << "family 36 names its indicator in the text";
  }
}

TEST_F(EditStripTest, ATextGivenAnewTakesTheCatalogueDefaults) {
  OvSensor a;
  a.DMode("410Л");
  const std::string defaults = a.BarCode2();
  a.BarCodePrmV(2, 1);
  a.Reverse(true);
  EXPECT_EQ(a.BarCodePrmV(2), 1) << "the reverse flag keeps the options";
  EXPECT_EQ(a.BarCodePrmV(10), 1) << "and the reverse option follows it";
  a.DMode("410Л");
  EXPECT_EQ(a.BarCodePrmV(2), 0);
  a.Reverse(false);
  EXPECT_EQ(a.BarCode2(), defaults);
}

TEST_F(EditStripTest, ReadingARowKeepsTheOptionsOfItsOrderCode) {
  OvSensor a;
  a.DMode("510Ф");
  a.RequestN(42);
  for (auto [field, value] : {std::pair{2, 1}, {11, 2}, {13, 1}}) a.BarCodePrmV(field, value);
  std::vector<std::string> f = stx::Split(a.SaveStr(), ",");
  OvSensor b;
  b.SaveStr(stx::Join(f, ","));
  EXPECT_EQ(b.BarCode2(), a.BarCode2()) << "field 42 applies the text again and keeps what field 40 gave";
  EXPECT_EQ(b.RequestN(), 42);

  // A code of another family is not the row's: the catalogue defaults of its text stand.
  OvSensor c;
  c.DMode("111");
  f[40] = "NNNNNNN032400042|" + c.BarCode2();
  OvSensor d;
  d.SaveStr(stx::Join(f, ","));
  OvSensor fresh;
  fresh.DMode("510Ф");
  EXPECT_EQ(d.BarCode2(), fresh.BarCode2());
}

TEST_F(EditStripTest, TheFeatureCodeRewritesOnlyTheConnectionOfFamily38) {
  OvSensor a;
  a.DevVer(6);
  a.Feature(0);
  a.DMode("440ЛА");
  ASSERT_EQ(a.DMode(), "440ФА");
  a.BarCodePrmV(2, 1);
  std::vector<std::string> f = stx::Split(a.SaveStr(), ",");
  f[42] = "1";
  OvSensor b;
  b.DevVer(6);
  b.SaveStr(stx::Join(f, ","));
  EXPECT_EQ(b.DMode(), "440ЛА");
  EXPECT_EQ(b.BarCodePrmV(1), 0) << "the connection follows the feature code";
  EXPECT_EQ(b.BarCodePrmV(2), 1) << "the indicator stays as chosen";
}

TEST_F(EditStripTest, ARowWithoutCatalogueVariantOpensNothing) {
  OvSensor a;
  a.DMode("XYZ");
  EXPECT_EQ(a.EditStrip(), 0);  // an unexpected window would fail the test
}

TEST_F(EditStripTest, ClosingByOtherMeansDropsTheTypedValueAndKeepsThePlace) {
  OvSensor a;
  a.DiameterTxt("50");
  a.DMode("410Л");
  a.RequestN(5);
  Edit(a, [&](InpStripF& w) {
    const int16_t row = RowTitled(w.EdBox, "Номер заявки");
    input::DblClick(Part(w.EdBox, "lblValue", row));
    input::TypeOn(Part<ui::TextBox>(w.EdBox, "EditVal"), "9");
    w.Move(600, 300, 5500, w.Height());
    EXPECT_TRUE(input::Close(w));
  });
  EXPECT_EQ(a.RequestN(), 5);
  EXPECT_EQ(WinPos()[InpStripF::kSlot].Left, 600);
  EXPECT_EQ(WinPos()[InpStripF::kSlot].Width, 5500);
}

// Without a kept place the option window opens in the screen's middle, where the login window and the conditions dialog
// open, not at the screen's corner over the main window's menu.
TEST_F(EditStripTest, WithoutAKeptPlaceTheWindowOpensInTheScreensMiddle) {
  OvSensor a;
  a.DiameterTxt("50");
  a.DMode("410Л");
  Edit(a, [&](InpStripF& w) {
    const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
    EXPECT_NEAR(w.Left() + w.Width() / 2, ui::ScreenWidth() / 2, tx);
    EXPECT_NEAR(w.Top() + w.Height() / 2, ui::ScreenHeight() / 2, ty);
    PressClose(w);
  });
}

}  // namespace
}  // namespace devtest
