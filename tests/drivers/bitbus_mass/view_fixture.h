/*
 * Sets up a mass-meter window test on top of the line fixture: window metrics, fixed water and air
 * values, test limits, workbook paths in a scratch directory and an office starter that hands out
 * recording applications. Open builds the window over mass and snr and keeps it in w, and a test
 * then works its rows through Press, Num and the row-edit helpers. TearDown closes the window
 * first, while the workbook wrapper, the starter and the directory still exist, and runs the base
 * teardown last.
 */
#pragma once
// The transmitter's service window on the headless window model, against the simulated transmitter, with the
// recording office standing in for the workbooks.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/handlewb.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "platform/office/recording.h"
#include "platform/ui/input.h"
#include "rig/rulm.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/drivers/bitbus_mass/mass_fixture.h"

namespace masstest {

using rowedit_test::ChooseEntry;
using rowedit_test::TypeInto;

// A cell that does not convert to a number gives -12345, so a comparison fails visibly instead of
// reading an empty optional.
inline double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }

class ViewTest : public MassLineTest {
 protected:
  void SetUp() override {
    MassLineTest::SetUp();
    rowedit_test::InstallMetrics(*ui);
    RulM::Register();
    auto& w = SplPubV::Water();
    w.WaterTempSet = 22;
    w.WaterPressureSet = 0.13;
    SplPubV::Ambient().AirPressure = 101.325;
    SplPubV::Inputs().UseTempInput = 0;
    SplPubV::Inputs().UsePressInput = 0;
    Cfg().MassTestInterval = 10;
    Cfg().MassTestCount = 3;
    Cfg().MassTestErrT = 0.1;
    Cfg().MassTestErrDens = 0.0005;
    // The process id keeps test processes running side by side out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("stx-mass-view-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Cfg().MassPrmFile = (dir / "MMISavePrm.xls").string();
    Cfg().MassTestFile = (dir / "MMITestTD.xls").string();
    WorkbookWrapper() = std::make_shared<HandleWB>();
    // The starter captures this, so TearDown has to clear it before the fixture goes. Each start
    // adds its application to apps, in order of starting.
    SplPubV::SetOfficeStarter([this]() -> stx::office::Result<std::shared_ptr<stx::office::Application>> {
      auto app = stx::office::RecordingApplication::Create();
      apps.push_back(app);
      return std::shared_ptr<stx::office::Application>(app);
    });
    snr->MaxQ(136);
    snr->SignalMode(4);
  }
  void TearDown() override {
    // w is null in a test that never called Open.
    if (w) w->UnloadSilently();
    w.reset();
    WorkbookWrapper().reset();
    SplPubV::SetOfficeStarter(nullptr);
    std::filesystem::remove_all(dir);
    MassLineTest::TearDown();
  }
  // The window opened on the row and shown (modeless here, so the test can work it).
  ViewFMass& Open() {
    w = std::make_unique<ViewFMass>(mass);
    w->CreateView(*snr);
    w->Show();
    return *w;
  }
  void Press(QRNEdit& t, int16_t cmd) { t.lblCommand_Click(cmd); }

  std::unique_ptr<ViewFMass> w;
  std::filesystem::path dir;
  std::vector<std::shared_ptr<stx::office::RecordingApplication>> apps;
};

}  // namespace masstest
