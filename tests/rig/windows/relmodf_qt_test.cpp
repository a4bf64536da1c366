// The relay-module window drawn by the Qt display under the offscreen platform: lit and dark lamps, the names in
// their colours, the commands on their dark red, the border. The grabbed picture stays in the test's folder as
// relmodf.png.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "rig/ctrlrelmodm.h"
#include "rig/impcntc.h"
#include "rig/windows/relmodf.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("relmodf_qt_test");

using RelModQtTest = stx::qttest::QtTest;

// The pixel of a grabbed form as &HBBGGRR, at a point given in twips of the form's client area.
ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

TEST_F(RelModQtTest, LampsNamesCommandsAndBorder) {
  // No relay channel: the read at load sends nothing.
  Cfg().RelModChannel = -1;
  ResetCounterUnit();
  WinPos()[RelModF::kSlot] = {};
  RelModF w;
  w.Show();
  CtrlRelModM::SetRelState(0x05);
  w.DspIndicator();
  stx::qt::SyncNow();
  ASSERT_NE(stx::qt::ViewOf(w), nullptr);
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save("relmodf.png"));
  EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
  EXPECT_EQ(img.height(), int(w.ScaleHeight() / ui::TwipsPerPixelY()));

  auto centre = [&](const ui::Control& c) { return PixelAt(img, c.Left() + c.Width() / 2, c.Top() + c.Height() / 2); };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(centre(w.Lamp[i]), (i == 0 || i == 2) ? RelModF::kLampOnColor : RelModF::kLampOffColor);
  }
  // The names' letters in white for the lit relays, in grey for the others.
  auto hasColour = [&](const ui::Control& c, ui::Color colour) {
    for (double y = c.Top(); y < c.Top() + c.Height(); y += ui::TwipsPerPixelY())
      for (double x = c.Left(); x < c.Left() + c.Width(); x += ui::TwipsPerPixelX())
        if (PixelAt(img, x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(w.lblName[0], RelModF::kNameOnColor));
  EXPECT_FALSE(hasColour(w.lblName[0], RelModF::kNameOffColor));
  EXPECT_TRUE(hasColour(w.lblName[1], RelModF::kNameOffColor));
  EXPECT_FALSE(hasColour(w.lblName[1], RelModF::kNameOnColor));
  EXPECT_TRUE(hasColour(w.lblTitle, ui::vbWhite));
  for (int i = 0; i < 3; ++i) {
    const auto& c = w.lblCmd[i];
    EXPECT_EQ(PixelAt(img, c.Left() + 2 * ui::TwipsPerPixelX(), c.Top() + 2 * ui::TwipsPerPixelY()), RelModF::kCmdColor)
        << i;
    EXPECT_TRUE(hasColour(c, ui::vbWhite)) << i;
  }
  EXPECT_EQ(PixelAt(img, w.ScaleWidth() / 2, 0), RelModF::kBorderColor);
  EXPECT_EQ(PixelAt(img, 0, w.ScaleHeight() / 2), RelModF::kBorderColor);
  EXPECT_EQ(PixelAt(img, w.ScaleWidth() / 2, w.lblTitle.Top() - 2 * ui::TwipsPerPixelY()), RelModF::kBackColor);
  w.Unload();
  CtrlRelModM::SetRelState(0);
}

}  // namespace
