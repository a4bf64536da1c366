// The channel window on the Qt display (offscreen platform): the window is the ellipse inscribed in it, stays on
// top of the others without a frame or a task-bar entry, and shows its colour and its number.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/windows/channelf.h"
#include "config/settings.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("channel_qt_test");

using ChannelQtTest = stx::qttest::QtTest;

TEST_F(ChannelQtTest, TheWindowIsAnEllipseThatStaysOnTop) {
  ResetCounterUnit();
  OpenChannel() = 0;
  Cfg().ExtChannel = 17;
  WinPos()[ChannelF::kSlot] = {1500, 1500, 1710, 1695};
  ChannelF w;
  w.Show();
  stx::qt::SyncNow();
  QWidget* v = stx::qt::ViewOf(w);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(v->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(v->windowFlags() & Qt::Tool) << "no task-bar entry";
  EXPECT_TRUE(v->testAttribute(Qt::WA_ShowWithoutActivating));
  const int side = v->width();
  EXPECT_EQ(side, v->height());
  const QRegion mask = v->mask();
  ASSERT_FALSE(mask.isEmpty());
  EXPECT_TRUE(mask.contains(QPoint(side / 2, side / 2)));
  EXPECT_TRUE(mask.contains(QPoint(side / 2, 2)));
  EXPECT_TRUE(mask.contains(QPoint(2, side / 2)));
  for (const QPoint corner : {QPoint(1, 1), QPoint(side - 2, 1), QPoint(1, side - 2), QPoint(side - 2, side - 2)})
    EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();

  // The green of no open channel, and the number in white on it.
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixelColor(side / 2, img.height() - 12), QColor(0x40, 0xD0, 0x40));
  bool white = false;
  const int y0 = static_cast<int>(w.txtChannel.Top() / ui::TwipsPerPixelY());
  const int y1 = static_cast<int>((w.txtChannel.Top() + w.txtChannel.Height()) / ui::TwipsPerPixelY());
  for (int y = y0; y < y1 && !white; ++y)
    for (int x = 0; x < img.width() && !white; ++x) white = img.pixelColor(x, y) == QColor(Qt::white);
  EXPECT_TRUE(white);
  w.ChIsOpen(true);
  stx::qt::SyncNow();
  const QImage open = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(open.pixelColor(side / 2, open.height() - 12), QColor(0xC0, 0, 0));
  w.ChIsOpen(false);  // no counter unit answers here: the close must not switch a channel
  w.Unload();
}

}  // namespace
