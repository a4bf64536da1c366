// The single-channel meter's service window drawn by the Qt display under the offscreen platform, after a reading
// of its simulated meter on a pseudo-terminal, in the early and the late layout, and its range table after a
// "Читать" that failed. The grabbed pictures stay in the test's folder: viewfalpo311_early.png,
// viewfalpo311_late.png, viewfalpo311_range_read.png and viewfalpo311_range_failed.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/peer.h"
#include "tests/drivers/common/range_look_qt.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_ultrasonic_311_view_qt_test");

class View311QtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    stx::qttest::QtTest::SetUp();
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
  }
};

void Picture(int variant, int com, const std::string& file) {
  stx::sim::Alpo311Sim meter(variant, com, 1);
  meter.SetInput(102, 2);
  meter.SetInput(103, 0x04);
  meter.SetHoldingLong(0x8000, 4711);
  meter.SetHoldingFloat(0xC0C8, 0.0123f);
  meter.SetInputFloat(0xC0D0, 1482.5f);
  meter.SetInputFloat(0xC0D8, 0.331f);
  meter.SetInputFloat(0xC0DA, 0.334f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(com);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  OvALPO311C drv;
  drv.CommDev(line);
  auto row = std::make_shared<OvSensor>();
  row->DevName(stx::sim::Alpo311Sim::TextOf(variant));
  row->DevVer(variant);
  row->Link(1);
  row->DiameterVal(50);
  CurDev() = row;
  WinPos()[ViewFALPO311::kSlot] = {};
  {
    ViewFALPO311 w(drv);
    w.CreateView(*row);
    EXPECT_EQ(w.ParamExt.Text(w.mRowMode), "НАСТРОЙКА");
    w.Show();
    ASSERT_NE(stx::qt::ViewOf(w), nullptr);
    stx::qt::SyncNow();
    const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(QString::fromStdString(file)));
    EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
    w.Unload();
  }
  WinPos()[ViewFALPO311::kSlot] = {};
  CurDev().reset();
  drv.CommDev(nullptr);
  line->DevStop();
}

TEST_F(View311QtTest, EarlyLayout) { Picture(1, 250, "viewfalpo311_early.png"); }

TEST_F(View311QtTest, LateLayout) { Picture(4, 251, "viewfalpo311_late.png"); }

// The range table read as the window opens, then with the meter gone silent, then heard again: the failed read is
// not drawn as the good one (the table draws its read values white on its dark ground).
TEST_F(View311QtTest, RangeTableAfterAFailedReadIsNotDrawnAsRead) {
  constexpr int kCom = 254;
  stx::sim::Alpo311Sim meter(4, kCom, 1);
  meter.SetHoldingLong(0x8000, 4711);
  meter.SetHoldingFloat(0xC0F0, 1.0123f);
  meter.SetHoldingFloat(0xC0F4, 1.0456f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  OvALPO311C drv;
  drv.CommDev(line);
  auto row = std::make_shared<OvSensor>();
  row->DevName(stx::sim::Alpo311Sim::TextOf(4));
  row->DevVer(4);
  row->Link(1);
  row->DiameterVal(50);
  CurDev() = row;
  WinPos()[ViewFALPO311::kSlot] = {};
  {
    ViewFALPO311 w(drv);
    w.CreateView(*row);
    w.Show();
    drvtest::ExpectFailedReadDrawnOtherwise(
        w, w.RangePrm, [&w] { w.RangePrm.OnCmdPress(w.mRangeRead); }, [&meter] { meter.SetSilent(-1); },
        [&meter] { meter.SetSilent(0); }, "viewfalpo311_range");
    w.Unload();
  }
  WinPos()[ViewFALPO311::kSlot] = {};
  CurDev().reset();
  drv.CommDev(nullptr);
  line->DevStop();
}

}  // namespace
