// The service windows of the multi-channel meters and the passport drawn by the Qt display under the offscreen
// platform, each after a reading of its simulated meter on a pseudo-terminal. The grabbed pictures stay in the
// test's folder: viewfdk5xx_4ch.png, viewfdk1xx_pair.png, viewfdk7xx_4beams.png and passport5xx.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/multichannel/common/mc_passport.h"
#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/editprmf.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "sim/meters/multichannel/mc_sim.h"

namespace {

namespace ui = stx::ui;
using Series = stx::sim::McMeterSim::Series;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("drivers_multichannel_view_qt_test");

class McViewQtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    stx::qttest::QtTest::SetUp();
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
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

// The window W of driver D on a meter of the series, grabbed after its reading.
template <typename W, typename D>
void Picture(Series s, int com, int channels, int config, int link, int feature, const std::string& file,
             bool passport = false) {
  stx::sim::McMeterSim meter(s, com, 1, channels, config);
  meter.SetInput(s == Series::S1xx ? 210 : 31, 2);
  meter.SetSerial(4711);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(com);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  D drv;
  drv.CommDev(line);
  auto row = std::make_shared<OvSensor>();
  row->DevName("Ультразвуковой расходомер");
  row->Link(link);
  row->Feature(feature);
  CurDev() = row;
  WinPos()[W::kSlot] = {};
  if constexpr (!std::is_same_v<D, OvDK7xxC>) drv.DecodeConfig(-1);
  {
    W w(drv);
    w.CreateView(*row);
    EXPECT_TRUE(w.DevRead());
    // Every error lamp shows its whole number, lit (bold) as well as dark: a two-digit one broken over two lines
    // would show its first digit only.
    for (int j : w.lblErr.Indexes()) {
      ui::Label& lamp = w.lblErr[j];
      EXPECT_EQ(lamp.Caption(), std::to_string(j));
      for (bool lit : {false, true}) {
        lamp.FontBold(lit);
        EXPECT_EQ(lamp.DisplayLines(), std::vector<std::string>{lamp.Caption()}) << file << " lamp " << j;
      }
      lamp.FontBold(false);
    }
    Grab(w, file);
    w.Unload();
  }
  if (passport) {
    drv.OpenPassportForTest();
    ASSERT_NE(drv.PassportNow()->Window(), nullptr);
    Grab(*drv.PassportNow()->Window(), "passport5xx.png");
    drv.PassportNow()->CmdPress(2);
  }
  WinPos()[W::kSlot] = {};
  CurDev().reset();
  drv.CommDev(nullptr);
  line->DevStop();
}

TEST_F(McViewQtTest, FiveHundredFourChannelsAndItsPassport) {
  Picture<ViewFDK5xx, OvDK5xxC>(Series::S5xx, 247, 4, 3, 2, 0, "viewfdk5xx_4ch.png", true);
}

TEST_F(McViewQtTest, OneHundredPair) {
  Picture<ViewFDK1xx, OvDK1xxC>(Series::S1xx, 248, 2, 1, 1, 0, "viewfdk1xx_pair.png");
}

TEST_F(McViewQtTest, SevenHundredFourBeams) {
  Picture<ViewFDK7xx, OvDK7xxC>(Series::S7xx, 249, 4, 3, 1, 4, "viewfdk7xx_4beams.png");
}

}  // namespace
