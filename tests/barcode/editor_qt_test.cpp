// The order-option window drawn by the Qt display under the offscreen platform, with Qt's own font metrics. The
// grabbed pictures stay in the test's folder: inpstripf_37.png (family 37 as opened), inpstripf_48_food.png (family
// 48 after "Пищевое"), inpstripf_581.png (family 581) and inpstripf_wrong_dn.png (a diameter that is no number).
// The first is at the designed width; the others are widened as the operator does to read whole values.
#include <QImage>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "barcode/inpstripf.h"
#include "config/settings.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/input.h"
#include "tests/barcode/test_support.h"

namespace {

namespace ui = stx::ui;
using R = BarCodeC::RowKind;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("barcode_editor_qt_test");

int Px(double twips) { return int(std::lround(twips / 15)); }

ui::Color PixelAt(const QImage& img, QPoint p) {
  const QColor c = img.pixelColor(p);
  return ui::RGB(c.red(), c.green(), c.blue());
}

class OptionWindowQt : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    BarCodeM::ResetModuleState();
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    WinPos()[InpStripF::kSlot] = {};
    snr.devNum = "1234";
    snr.requestN = 123;
  }
  void TearDown() override {
    bc.EdCtrl(nullptr, nullptr);
    win.Unload();
    QtTest::TearDown();
  }

  void Open(const std::string& code, const std::string& diameter) {
    BarCodeC o;
    o.DefPrm(BarCodeM::FindVariant(code), snr);
    bc = o;
    snr.diameterTxt = diameter;
    win.Load();
    bc.EdCtrl(&snr, &win.EdBox);
    win.Show();
    win.Form_Resize();
  }

  // Grabs the window, checks what every picture must show and saves it.
  void Save(const char* file, double width = 0) {
    if (width > 0) win.Width(width);
    stx::qt::SyncNow();
    ASSERT_NE(stx::qt::ViewOf(win), nullptr);
    const QImage img = stx::qt::GrabForm(win).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(file));
    EXPECT_EQ(img.height(), Px(win.ScaleHeight()));
    EXPECT_EQ(PixelAt(img, QPoint(1, 1)), InpStripF::kBackColor) << "the margin around the editor";
    // The window fits the editor and its margins, whatever the fonts gave it.
    EXPECT_NEAR(win.ScaleHeight() - win.EdBox.Height(), 2 * win.EdBox.Top(), 15);
    EXPECT_NEAR(win.ScaleWidth() - win.EdBox.Width(), 2 * win.EdBox.Left(), 15);
  }

  FakeSensor snr;
  InpStripF win;
  BarCodeC bc;
};

TEST_F(OptionWindowQt, Family37AsOpened) {
  Open("410Л+", "50");
  EXPECT_EQ(win.EdBox.Caption(), "ГТЛН-410Л+ №1234");
  EXPECT_EQ(win.EdBox.ItemCaption(5), "Наличие модуля активных выходов");
  EXPECT_EQ(win.EdBox.ItemCaption(15), "BarCode");
  Save("inpstripf_37.png");
}

TEST_F(OptionWindowQt, Family48AfterFoodGrade) {
  Open("ОСЕХ", "50");
  const auto row = static_cast<int16_t>(bc.ItemIndex(R::kRowDuty));
  for (ui::Control* c : win.EdBox.AllControls())
    if (c->Name() == "lblValue" && c->Index() == row) ui::input::DblClick(*c);
  for (ui::Control* c : win.EdBox.AllControls())
    if (c->Name() == "EditLst") static_cast<ui::ListBox*>(c)->ListIndex(2);
  ui::input::Key(win, ui::vbKeyReturn);
  EXPECT_EQ(win.EdBox.Text(row), "Пищевое");
  EXPECT_EQ(win.EdBox.Text(static_cast<int16_t>(bc.ItemIndex(R::kRowConnect))), "Резьбовое");
  Save("inpstripf_48_food.png", 8000);
}

TEST_F(OptionWindowQt, Family581) {
  Open("010", "25");
  EXPECT_EQ(win.EdBox.Caption(), "ГТ-010 №1234");
  EXPECT_FALSE(win.EdBox.CanEdit(static_cast<int16_t>(bc.ItemIndex(R::kRowModel))));
  Save("inpstripf_581.png", 8000);
}

TEST_F(OptionWindowQt, AWrongDiameter) {
  Open("111", "abc");
  EXPECT_EQ(win.EdBox.Text(static_cast<int16_t>(bc.ItemIndex(R::kRowDn))), "Ошибочный ДУ");
  EXPECT_FALSE(win.EdBox.CanEditValue());
  Save("inpstripf_wrong_dn.png", 8000);
}

}  // namespace
