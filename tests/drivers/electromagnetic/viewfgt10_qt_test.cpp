// The first-generation meter's service window drawn by the Qt display under the offscreen platform, after a reading
// of the simulated meter on a pseudo-terminal. The grabbed picture stays in the test's folder as viewfgt10.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/electromagnetic/gt10/ovgt10c.h"
#include "drivers/electromagnetic/gt10/viewfgt10.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "sim/meters/electromagnetic/em_sim.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_electromagnetic_viewfgt10_qt_test");

using ViewFGT10QtTest = stx::qttest::QtTest;

ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

TEST_F(ViewFGT10QtTest, AfterAReading) {
  constexpr int kCom = 243;
  stx::sim::Gt10Sim meter(kCom, 1);
  meter.SetSerial(4711);
  meter.SetHoldings(0, {1, 0, 20, 12, 18, 0x00A1, 7, 150});
  meter.SetInputFloat(0xC000, 6.0f);
  meter.SetInputFloat(0xC002, 1234.567f);
  meter.SetInputFloat(0xC004, 12.5f);
  meter.SetInputFloat(0xC008, 3.14159f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 50)) << line->ErrMsg();
  OvGT10C drv;
  drv.CommDev(line);
  OvSensor snr;
  snr.DevName("Электромагнитный расходомер");
  WinPos()[ViewFGT10::kSlot] = {};
  {
    ViewFGT10 w(drv);
    w.CreateView(snr);
    ASSERT_TRUE(w.ReadComplete());
    w.Show();
    ASSERT_NE(stx::qt::ViewOf(w), nullptr);
    stx::qt::SyncNow();
    const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save("viewfgt10.png"));
    EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
    ASSERT_GE(img.height(), int((w.lblInit.Top() + w.lblInit.Height()) / ui::TwipsPerPixelY()));
    // The window's lilac background beside the first title, the black command label at the bottom.
    EXPECT_EQ(PixelAt(img, 30, 30), ui::RGB(192, 192, 255));
    EXPECT_EQ(PixelAt(img, 30, w.lblInit.Top() + 2 * ui::TwipsPerPixelY()), ui::RGB(0, 0, 0));
    EXPECT_EQ(w.lblValue[0].Caption(), SplPubV::FormatSignif(12.5f, 7));
    w.Unload();
  }
  WinPos()[ViewFGT10::kSlot] = {};
  drv.CommDev(nullptr);
  line->DevStop();
}

}  // namespace
