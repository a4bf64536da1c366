// The check list of the PDF output drawn by the Qt display under the offscreen platform: three result sheets, the
// second rejected. The grabbed picture stays in the test's folder as selectpdf.png.
#include <QImage>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "documents/pdf_route.h"
#include "documents/selectpdf.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/system.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("documents_selectpdf_qt_test");

class SelectPdfQtTest : public stx::qttest::QtTest {
 protected:
  void TearDown() override {
    PdfSheetList() = stx::office::Block();
    QtTest::TearDown();
  }
};

// The window shown and drawn; its picture stays in the test's folder under the name given.
QImage ShownPicture(SelectPDF& w, const char* file) {
  w.Show();
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(img.save(file));
  return img;
}

TEST_F(SelectPdfQtTest, ThreeRowsOneRejected) {
  WinPos()[SelectPDF::kSlot] = {};
  stx::office::Block table(3, 3);
  const char* names[] = {"ЭМ-100 1001", "ЭМ-200 2002", "УЗ-50 3003"};
  for (int i = 1; i <= 3; ++i) {
    table(i, 1) = stx::Variant(names[i - 1]);
    table(i, 2) = stx::Variant(names[i - 1]);
    table(i, 3) = stx::Variant(i == 2 ? 0 : 1);
  }
  PdfSheetList() = table;
  SelectPDF w;
  const QImage img = ShownPicture(w, "selectpdf.png");
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(w.CheckLst[2].Caption(), "ЭМ-200 2002   БРАК");
  // The window's own colour below the buttons, the panel's behind the rows.
  auto pixel = [&](double x, double y) {
    const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
    return ui::RGB(c.red(), c.green(), c.blue());
  };
  EXPECT_EQ(pixel(30, w.ScaleHeight() - 30), SelectPDF::kBackColor);
  EXPECT_NE(pixel(90, 90), SelectPDF::kBackColor);
  w.Unload();
}

// A meter whose model has no allowance: unticked, its mark "   НЕ ОЦЕНЕН" drawn whole beside the box, never
// "   БРАК". The picture stays as selectpdf_not_assessed.png.
TEST_F(SelectPdfQtTest, AMeterNotAssessedIsMarkedSo) {
  WinPos()[SelectPDF::kSlot] = {};
  stx::office::Block table(2, 4);
  table(1, 1) = table(1, 2) = stx::Variant("ЭМ-100 1001");
  table(1, 3) = table(1, 4) = stx::Variant(1);
  table(2, 1) = table(2, 2) = stx::Variant("Расходомер электромаг 100001");
  table(2, 3) = stx::Variant(0);
  table(2, 4) = stx::Variant(-1);
  PdfSheetList() = table;
  SelectPDF w;
  const QImage img = ShownPicture(w, "selectpdf_not_assessed.png");
  ASSERT_FALSE(img.isNull());
  ui::CheckBox& box = w.CheckLst[2];
  EXPECT_EQ(box.Caption(), "Расходомер электромаг 100001   НЕ ОЦЕНЕН");
  EXPECT_EQ(box.Value(), ui::vbUnchecked);
  EXPECT_GE(box.Width(), ui::MeasureTextWidth(box.GetFont(), box.Caption()) + ui::TwipsX(13 + 4));
  w.Unload();
}

}  // namespace
