// The service windows of the later meters drawn by the Qt display under the offscreen platform, each after a
// reading of its simulated meter on a pseudo-terminal, and their range tables after a "Читать" that failed. The
// grabbed pictures stay in the test's folder: viewfpel.png, viewfgt77_<variant>.png and the range tables'
// <window>_range_read.png and <window>_range_failed.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/splmainm.h"
#include "config/settings.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/gt77/viewfgt77.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "drivers/electromagnetic/pel/viewfpel.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/drivers/common/range_look_qt.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_electromagnetic_view_qt_test");

using ViewFQtTest = stx::qttest::QtTest;

ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

// Opens the window on the meter, grabs it to file and checks the two columns' backgrounds.
// bounds: the first of the six bound registers (hundredths of a per cent); coeffs: K+ of range I, the twelve floats
// K+, P+, K-, P- of the three ranges following it.
template <typename W, typename D>
void Picture(stx::sim::EmMeterSim& meter, int com, int32_t variant, uint16_t bounds, uint16_t coeffs,
             const std::string& file) {
  meter.SetHoldings(bounds, {0, 2500, 2500, 6000, 6000, 10000});
  for (uint16_t i = 0; i < 12; ++i)
    meter.SetHoldingFloat(static_cast<uint16_t>(coeffs + 2 * i), i % 2 == 0 ? 1.0f + 0.01f * i : 0.5f * i);
  meter.SetSerial(4711);
  meter.SetQmax(36.0f);
  meter.SetFlow(12.5f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(com);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 50)) << line->ErrMsg();
  D drv;
  drv.CommDev(line);
  // The range table is read for the current row, as the main window's selection makes it.
  auto row = std::make_shared<OvSensor>();
  OvSensor& snr = *row;
  snr.DevName("Электромагнитный расходомер");
  snr.DevVer(variant);
  CurDev() = row;
  WinPos()[W::kSlot] = {};
  {
    W w(drv);
    w.CreateView(snr);
    EXPECT_TRUE(w.LinkOk());
    w.Show();
    ASSERT_NE(stx::qt::ViewOf(w), nullptr);
    stx::qt::SyncNow();
    const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(QString::fromStdString(file)));
    EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
    // The range table's teal at its left edge halfway down, the window's lilac below the register title.
    EXPECT_EQ(PixelAt(img, w.RangePrm.Left() + 30, w.RangePrm.Top() + w.RangePrm.Height() / 2), ui::RGB(0, 128, 128));
    EXPECT_EQ(PixelAt(img, w.ParamRO.Width() + 30, 20), ui::RGB(192, 192, 255));
    // The bounds as the meter keeps them, in per cent.
    EXPECT_DOUBLE_EQ(stx::CDbl(w.RangePrm.Value(2)).value_or(0), 25.0);
    w.Unload();
  }
  WinPos()[W::kSlot] = {};
  CurDev().reset();
  drv.CommDev(nullptr);
  line->DevStop();
}

TEST_F(ViewFQtTest, PelAfterAReading) {
  constexpr int kCom = 244;
  stx::sim::PelSim meter(kCom, 1);
  meter.SetMode(1);
  meter.SetInputFloat(0xC040, 1500.0f);
  meter.SetInputFloat(0xC036, 1480.0f);
  Picture<ViewFPEL, OvPELC>(meter, kCom, 0, 0x4017, 0xC0D2, "viewfpel.png");
}

TEST_F(ViewFQtTest, Gt77VariantsAfterAReading) {
  int com = 245;
  for (int variant : {0, 2, 4, 5, 7}) {
    SCOPED_TRACE(variant);
    stx::sim::Gt77Sim meter(variant, com, 1);
    meter.SetMode(1);
    meter.SetHoldingFloat(0xC048, 5000.0f);
    meter.SetInputFloat(0xC002, 5010.0f);
    Picture<ViewFGT77, OvGT77C>(meter, com, variant, 0x4005, 0xC002, "viewfgt77_" + std::to_string(variant) + ".png");
    ++com;
  }
}

// The range table of the window, read as the window opens, then with the meter gone silent, then heard again: the
// failed read is not drawn as the good one (the table draws its read values white on its dark ground).
template <typename W, typename D>
void FailedRangeRead(stx::sim::EmMeterSim& meter, int com, int32_t variant, const std::string& file) {
  meter.SetSerial(4711);
  meter.SetQmax(36.0f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(com);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 50)) << line->ErrMsg();
  D drv;
  drv.CommDev(line);
  auto row = std::make_shared<OvSensor>();
  row->DevName("Электромагнитный расходомер");
  row->DevVer(variant);
  CurDev() = row;
  WinPos()[W::kSlot] = {};
  {
    W w(drv);
    w.CreateView(*row);
    ASSERT_TRUE(w.LinkOk());
    w.Show();
    drvtest::ExpectFailedReadDrawnOtherwise(
        w, w.RangePrm, [&w] { w.RangePrm.lblCommand_Click(w.RangeReadCmd()); }, [&meter] { meter.SetSilent(-1); },
        [&meter] { meter.SetSilent(0); }, file);
    w.Unload();
  }
  WinPos()[W::kSlot] = {};
  CurDev().reset();
  drv.CommDev(nullptr);
  line->DevStop();
}

TEST_F(ViewFQtTest, RangeTablesAfterAFailedReadAreNotDrawnAsRead) {
  {
    SCOPED_TRACE("PEL");
    stx::sim::PelSim meter(252, 1);
    meter.SetMode(1);
    FailedRangeRead<ViewFPEL, OvPELC>(meter, 252, 0, "viewfpel_range");
  }
  {
    SCOPED_TRACE("GT77");
    stx::sim::Gt77Sim meter(6, 253, 1);
    meter.SetMode(1);
    FailedRangeRead<ViewFGT77, OvGT77C>(meter, 253, 6, "viewfgt77_range");
  }
}

}  // namespace
