// The two-channel meter's service window drawn by the Qt display under the offscreen platform, after a reading of
// its simulated meter on a pseudo-terminal, on each channel, and its range table after a "Читать" that failed. The
// grabbed pictures stay in the test's folder: viewfalpo222_1.png, viewfalpo222_2.png, viewfalpo222_range_read.png
// and viewfalpo222_range_failed.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "tests/drivers/common/range_look_qt.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_ultrasonic_222_view_qt_test");

using View222QtTest = stx::qttest::QtTest;

ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

TEST_F(View222QtTest, BothChannelsAfterAReading) {
  constexpr int kCom = 228;
  SplPubV::SetDefaultDnTabTexts();
  SplPubV::InitUnitTables();
  stx::sim::Alpo222Sim meter(kCom, 1);
  meter.SetInput(210, 2);
  meter.SetHoldingFloat(155, 49.0f);
  meter.SetHoldingFloat(157, 96.0f);
  meter.SetHoldingFloat(79, 85.54f);
  meter.SetHoldingFloat(81, 328.33f);
  meter.SetInput(41, 1 << 5);
  meter.SetInputFloat(56, 1.4815f);
  meter.SetInputFloat(58, 1.4822f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 50)) << line->ErrMsg();
  OvALPO222C drv;
  drv.CommDev(line);
  auto row = std::make_shared<OvSensor>();
  row->DevName("Ультразвук-2 37.10.02.00");
  CurDev() = row;
  WinPos()[ViewFALPO222::kSlot] = {};
  for (int link : {1, 2}) {
    SCOPED_TRACE(link);
    row->Link(link);
    ViewFALPO222 w(drv);
    w.CreateView(*row);
    EXPECT_TRUE(w.ReadOk());
    EXPECT_EQ(w.Caption(), "Ультразвук-2 37.10.02.00   канал №" + std::to_string(link));
    w.Show();
    ASSERT_NE(stx::qt::ViewOf(w), nullptr);
    stx::qt::SyncNow();
    const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(QString::fromStdString("viewfalpo222_" + std::to_string(link) + ".png")));
    EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
    // The range table's teal halfway down its left edge; the lilac of the window beside the lamps' title.
    EXPECT_EQ(PixelAt(img, w.RangePrm.Left() + 30, w.RangePrm.Top() + w.RangePrm.Height() / 2), ui::RGB(0, 128, 128));
    // The lists lie side by side, the range table at the bottom of the right column, the command label under
    // the settings.
    EXPECT_DOUBLE_EQ(w.ParamExt.Left(), w.ParamDev.Width());
    EXPECT_DOUBLE_EQ(w.RangePrm.Top() + w.RangePrm.Height(), w.lblInit.Top() + w.lblInit.Height());
    EXPECT_DOUBLE_EQ(stx::CDbl(w.ParamDev.Value(w.mRowDiam)).value_or(0), link == 1 ? 49.0 : 96.0);
    EXPECT_EQ(w.ParamDev.Text(w.mRowQhi), link == 1 ? "85.54" : "328.33");
    w.Unload();
  }
  WinPos()[ViewFALPO222::kSlot] = {};
  CurDev().reset();
  drv.CommDev(nullptr);
  line->DevStop();
}

// The range table read as the window opens, then with the meter gone silent, then heard again: the failed read is
// not drawn as the good one (the table draws its read values white on its dark ground).
TEST_F(View222QtTest, RangeTableAfterAFailedReadIsNotDrawnAsRead) {
  constexpr int kCom = 229;
  SplPubV::SetDefaultDnTabTexts();
  SplPubV::InitUnitTables();
  stx::sim::Alpo222Sim meter(kCom, 1);
  meter.SetHoldingFloat(557, 1.0123f);
  meter.SetHoldingFloat(565, 1.0456f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 50)) << line->ErrMsg();
  OvALPO222C drv;
  drv.CommDev(line);
  auto row = std::make_shared<OvSensor>();
  row->DevName("Ультразвук-2 37.10.02.00");
  row->Link(1);
  CurDev() = row;
  WinPos()[ViewFALPO222::kSlot] = {};
  {
    ViewFALPO222 w(drv);
    w.CreateView(*row);
    w.Show();
    drvtest::ExpectFailedReadDrawnOtherwise(
        w, w.RangePrm, [&w] { w.RangePrm.OnCmdPress(w.mRangeRead); }, [&meter] { meter.SetSilent(-1); },
        [&meter] { meter.SetSilent(0); }, "viewfalpo222_range");
    w.Unload();
  }
  WinPos()[ViewFALPO222::kSlot] = {};
  CurDev().reset();
  drv.CommDev(nullptr);
  line->DevStop();
}

}  // namespace
