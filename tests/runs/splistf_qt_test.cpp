// The results window drawn by the Qt display under the offscreen platform: a device's runs in two groups (the older
// one taken in multi-range mode), the fitted pair chosen beside a hand pair of its own. The grabbed picture stays in
// the test's folder as splistf.png.
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "tests/runs/results_fixture.h"

namespace {

using namespace resultstest;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("runs_results_qt_test");

class ResultsQtTest : public ResultsFixture<stx::qttest::QtTest> {};

ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

// Whether some pixel of the rectangle (twips) passes the test.
bool Any(const QImage& img, double x1, double y1, double x2, double y2, const std::function<bool(const QColor&)>& is) {
  for (int y = int(y1 / ui::TwipsPerPixelY()); y < int(y2 / ui::TwipsPerPixelY()) && y < img.height(); ++y)
    for (int x = int(x1 / ui::TwipsPerPixelX()); x < int(x2 / ui::TwipsPerPixelX()) && x < img.width(); ++x)
      if (is(img.pixelColor(x, y))) return true;
  return false;
}

TEST_F(ResultsQtTest, RunsInGroupsWithBothPairs) {
  std::vector<RunRec> runs = kWorked;
  runs.push_back({60, 30, 30.3, 1.01f, 0.2f, 1, false});
  runs.push_back({120, 40, 40.2, 1.01f, 0.2f, 1, false});
  const int32_t beg = AddRuns(runs);
  dev->KVal(1.015f);
  dev->PVal(0.25f);
  Open(beg, beg + 5);
  ASSERT_NE(stx::qt::ViewOf(*w), nullptr);
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(*w).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save("splistf.png"));
  EXPECT_EQ(w->EditKP.Text(0), "1.015");
  EXPECT_EQ(w->LblKP.Text(0), "1.012356");

  // The frame in the normal colour, the list white below its last line, the chosen pair's title highlighted.
  EXPECT_EQ(PixelAt(img, w->B() / 2, w->HeaderHeight() + 60), w->NormalColor());
  EXPECT_EQ(PixelAt(img, w->ScrollX() - 2 * ui::TwipsPerPixelX(), w->ListBottom() - 2 * ui::TwipsPerPixelY()),
            SplListF::kBackColor);
  EXPECT_EQ(w->lblTtl[SplListF::kWrite].ForeColor(), w->lblTtl[SplListF::kHand].ForeColor());
  const ui::Label& calc = w->lblTtl[SplListF::kCalc];
  EXPECT_EQ(PixelAt(img, calc.Left() + 2 * ui::TwipsPerPixelX(), calc.Top() + 2 * ui::TwipsPerPixelY()),
            w->HighlightColor());
  // Recomputed errors in dark green under "Усл.", the multi-range flows in dark red.
  const double top = w->HeaderHeight(), bottom = w->ListBottom();
  EXPECT_TRUE(Any(img, w->Col4(), top, w->ScrollX(), bottom, [](const QColor& c) {
    return c.green() >= 40 && c.green() <= 100 && c.red() < 40 && c.blue() < 40;
  }));
  EXPECT_TRUE(Any(img, w->Col2(), top, w->Col3(), bottom,
                  [](const QColor& c) { return c.red() >= 140 && c.green() < 60 && c.blue() < 60; }));
}

// The foot under the list measured with the display's own fonts: read whole as the window opens and on a list
// half as wide as the foot.
TEST_F(ResultsQtTest, TheFootIsReadWholeWithTheDisplaysFonts) {
  const std::string text = "Расчетные определены при расходах 282.084 - 296.192 л/мин, K сохранен";
  const int32_t beg = AddRuns({{60, 296.192, 295.3}, {60, 282.084, 281.5}});
  Open(beg, beg + 1);
  stx::qt::SyncNow();
  ASSERT_GE(w->Result(), 0);
  ExpectFootWhole(text);
  ListRoom(0.5 * w->TextWidth(text));
  stx::qt::SyncNow();
  ExpectFootWhole(text);
  EXPECT_GT(FootLines().size(), 1U);
}

}  // namespace
