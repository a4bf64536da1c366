// The LIM meter's service window drawn by the Qt display under the offscreen platform, after a reading of the
// simulated meter on a pseudo-terminal. The grabbed pictures stay in the test's folder: viewflim_zscheme.png (the
// geometry of a Z-scheme), viewflim_ubend.png (the three rows of the U-bend) and viewflim_template.png (the pipe
// template editor in place of the geometry).
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/datetime.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/peer.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_lim_view_qt_test");

class Window : public ViewFLIM {
 public:
  using ViewFLIM::EditTemplate;
  using ViewFLIM::ViewFLIM;
};

class LimViewQtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    stx::qttest::QtTest::SetUp();
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    SplPubV::SensorModelList() = {"Д-614", "Д-619", "Д-605"};
    WinPos()[ViewFLIM::kSlot] = {};
  }
};

// Grabs a shown form into file; the picture is as wide as the form's inner area.
void Grab(ui::Form& f, const std::string& file) {
  f.Show();
  ASSERT_NE(stx::qt::ViewOf(f), nullptr);
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(f).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(QString::fromStdString(file)));
  EXPECT_EQ(img.width(), int(f.ScaleWidth() / ui::TwipsPerPixelX()));
}

// The window on a meter of the scheme, grabbed after its reading (with the template editor open when asked).
void Picture(int scheme, bool tmpl, const std::string& file) {
  stx::sim::LimSim meter(235, 1);
  meter.SetChannelHolding(0, 162, static_cast<uint16_t>(scheme));
  meter.SetChannelHolding(0, 164, 2);
  meter.SetChannelFloat(0, 175, 172.8f);
  meter.SetChannelFloat(0, 185, 52.0f);
  meter.SetChannelInputFloat(0, 195, 56.5f);
  meter.SetInput(304, 5);
  // The device clock three hours ahead of the computer's.
  meter.SetHoldingLong(5, static_cast<int32_t>((stx::Now() - 25569.0) * 86400.0) + 10800);
  meter.SetBlock(0, lim::PackNames({"Стенд 1", "Линия DN50", "Объект 1"}));
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(235);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  OvLIMC drv;
  drv.CommDev(line);
  drv.RepeatCount(1);
  OvSensor row;
  row.DevName("ЛИМ-1");
  row.Link(1);
  row.Feature(1);
  row.UnOutN(0);
  {
    Window w(drv);
    w.CreateView(row);
    EXPECT_TRUE(w.ReadOk());
    if (tmpl) w.EditTemplate();
    Grab(w, file);
    w.Unload();
  }
  WinPos()[ViewFLIM::kSlot] = {};
  drv.CommDev(nullptr);
  line->DevStop();
}

TEST_F(LimViewQtTest, ZScheme) { Picture(1, false, "viewflim_zscheme.png"); }

TEST_F(LimViewQtTest, UBend) { Picture(5, false, "viewflim_ubend.png"); }

TEST_F(LimViewQtTest, TemplateEditor) { Picture(1, true, "viewflim_template.png"); }

}  // namespace
