// The indicator board on the headless window model, with text metrics proportional to the font size so that the
// layout's arithmetic can be followed: the digit size from the board's size, the hint, the unit and the digits'
// band, a value shown with three significant digits, the keys and the close that end the indicator, and the board's
// place in its slot (maximized once closed maximized).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/ui.h"
#include "runs/tablof.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;

// A character is as wide as its font is high in points times 10 twips; a line 20 twips per point.
constexpr double kWidthPerPoint = 10, kHeightPerPoint = 20;

class TabloTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    ui->SetScreen(1600, 1000, 15);
    ui->SetTextMetrics(
        [](const ui::Font& f, std::string_view line) {
          return double(ui::CharCount(line)) * f.size * kWidthPerPoint;
        },
        [](const ui::Font& f) { return f.size * kHeightPerPoint; });
    WinPos()[TabloF::kSlot] = {};
  }
  void TearDown() override { WinPos()[TabloF::kSlot] = {}; }

  // A board at a saved place of the given size, so that it opens in normal state.
  void Saved(double width, double height) { WinPos()[TabloF::kSlot] = {600, 300, float(width), float(height)}; }

  static std::vector<ui::DrawOp> Texts(const TabloF& b) {
    std::vector<ui::DrawOp> r;
    for (const ui::DrawOp& op : b.DrawOps())
      if (op.kind == ui::DrawOp::kText) r.push_back(op);
    return r;
  }
};

TEST_F(TabloTest, TheDigitsFitSixWideCharactersAndTwoLinesNeverBelowSize12) {
  struct Case {
    const char* name;
    double width, height;  // the saved outer size
  };
  const Case cases[] = {{"wide", 12000, 6000}, {"tall and narrow", 3000, 9000}, {"a strip", 800, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Saved(c.width, c.height);
    TabloF b;
    b.FormStart("Эталон:  л/мин");
    ASSERT_EQ(b.WindowState(), ui::vbNormal);
    const double sw = b.ScaleWidth(), sh = b.ScaleHeight();
    // The first layout starts from the design size 48: six characters 480 wide, a line 960 high.
    const double expected = std::max(12.0, std::floor(48 * std::min(sw / (6 * 480), sh / (2 * 960))));
    EXPECT_EQ(b.DigitSize(), expected);
    if (std::string(c.name) == "a strip") {
      EXPECT_EQ(b.DigitSize(), 12);
    }

    // The hint at (100, 100) in size 12, the unit centred at the bottom in 0.3 of the digit size.
    const auto t = Texts(b);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, TabloF::kHint);
    EXPECT_EQ(t[0].font.size, 12);
    EXPECT_EQ(t[0].x1, 100);
    EXPECT_EQ(t[0].y1, 100);
    EXPECT_EQ(t[1].text, "Эталон:  л/мин ");
    const double us = 0.3 * b.DigitSize();
    EXPECT_DOUBLE_EQ(t[1].font.size, us);
    EXPECT_DOUBLE_EQ(t[1].x1, std::max(0.0, (sw - 15 * us * kWidthPerPoint) / 2));
    const double unitTop = std::max(0.0, sh - us * kHeightPerPoint - 100);
    EXPECT_DOUBLE_EQ(t[1].y1, unitTop);
    // The digits' band lies midway between the hint's line and the unit.
    const double h3 = b.DigitSize() * kHeightPerPoint;
    EXPECT_DOUBLE_EQ(b.DigitsTop(), (unitTop + 100 + 12 * kHeightPerPoint - h3) / 2);
    EXPECT_DOUBLE_EQ(b.DigitsBottom(), b.DigitsTop() + h3);
    b.Unload();
  }
}

TEST_F(TabloTest, AValueClearsFromTheTopEdgeAndShowsThreeSignificantDigitsCentred) {
  Saved(12000, 6000);
  TabloF b;
  b.FormStart("Эталон:  л/мин");
  const size_t before = b.DrawOps().size();
  for (const auto& [v, text] : std::vector<std::pair<double, std::string>>{{12.3456, "12.3"}, {0.0123456, "0.0123"},
                                                                           {1234.5, "1235"}}) {
    SCOPED_TRACE(text);
    b.Indicate(v);
    const auto& ops = b.DrawOps();
    ASSERT_GE(ops.size(), 2u);
    const ui::DrawOp& fill = ops[ops.size() - 2];
    EXPECT_EQ(fill.kind, ui::DrawOp::kFilledBox);
    EXPECT_EQ(fill.x1, 0);
    EXPECT_EQ(fill.y1, 0) << "the hint goes with the first value";
    EXPECT_EQ(fill.x2, b.ScaleWidth());
    EXPECT_EQ(fill.y2, b.DigitsBottom());
    EXPECT_EQ(fill.color, TabloF::kBackColor);
    const ui::DrawOp& digits = ops.back();
    EXPECT_EQ(digits.text, text);
    EXPECT_EQ(digits.font.size, b.DigitSize());
    EXPECT_DOUBLE_EQ(digits.x1, (b.ScaleWidth() - double(text.size()) * b.DigitSize() * kWidthPerPoint) / 2);
    EXPECT_EQ(digits.y1, b.DigitsTop());
    EXPECT_EQ(digits.color, TabloF::kForeColor);
  }
  EXPECT_GT(b.DrawOps().size(), before);
}

// Enter, Escape and a double click end the indicator, as the operator's close does; the run manager's own unload
// of the board does not call it back.
TEST_F(TabloTest, KeysDoubleClickAndTheOperatorsCloseEndTheIndicator) {
  Saved(9000, 6000);
  int ends = 0;
  TabloF b;
  b.OnFinita = [&] { ++ends; };
  b.FormStart("Q ");
  input::Key(b, ui::vbKeyReturn);
  EXPECT_EQ(ends, 1);
  input::Key(b, ui::vbKeyEscape);
  EXPECT_EQ(ends, 2);
  input::Key(b, ui::vbKeySpace);
  EXPECT_EQ(ends, 2);
  input::DblClick(b);
  EXPECT_EQ(ends, 3);
  b.Unload();
  EXPECT_EQ(ends, 3);
  b.FormStart("Q ");
  EXPECT_TRUE(input::Close(b));
  EXPECT_EQ(ends, 4);
  EXPECT_FALSE(b.IsLoaded());
}

TEST_F(TabloTest, TheBoardKeepsItsPlaceAndOpensMaximizedOnceClosedMaximized) {
  {
    // No saved place: the board opens maximized.
    TabloF b;
    b.FormStart("Q ");
    EXPECT_EQ(b.WindowState(), ui::vbMaximized);
    b.Unload();
  }
  Saved(9000, 6000);
  {
    TabloF b;
    b.FormStart("Q ");
    EXPECT_EQ(b.WindowState(), ui::vbNormal);
    EXPECT_EQ(b.Left(), 600);
    EXPECT_EQ(b.Width(), 9000);
    EXPECT_EQ(b.Height(), 6000);
    b.Move(900, 450, 8000, 5000);
    b.Unload();
    EXPECT_EQ(WinPos()[TabloF::kSlot].Left, 900);
    EXPECT_EQ(WinPos()[TabloF::kSlot].Height, 5000);
    // Closed maximized: the slot forgets the size, so the next board is maximized again.
    b.FormStart("Q ");
    b.WindowState(ui::vbMaximized);
    b.Unload();
    EXPECT_EQ(WinPos()[TabloF::kSlot].Width, 0);
  }
  TabloF next;
  next.FormStart("Q ");
  EXPECT_EQ(next.WindowState(), ui::vbMaximized);
}

}  // namespace
