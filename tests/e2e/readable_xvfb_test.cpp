// What the operator reads, on a real X display of the test's own (Xvfb, 1600x1000, openbox) with the fonts the
// display has: the view "Таблица настройки приборов" of the device table with negative coefficients and long
// model names, the order-option window, and the passports of a DK5 and a W010 meter read from their simulated
// meters on pseudo-terminals. Every text is measured with the display's own font metrics against the room the
// window gives it: each reads whole on one line, and a value narrowed by the operator is cut at its end, its
// start kept. The screenshots stay beside the test: readable_devtable.png, readable_options.png,
// readable_dk5_passport.png and readable_w010_passport.png.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/ovtabf.h"
#include "app/core/tabprmc.h"
#include "barcode/inpstripf.h"
#include "base/devcolumns.h"
#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "controls/rowedit/editctl.h"
#include "drivers/multichannel/common/mc_passport.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "drivers/ultrasonic/w010/ovw010c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/editprmf.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/input.h"
#include "platform/ui/system.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "sim/peer.h"
#include "tests/barcode/options_window.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

auto* const kX = xt::UseXDisplay("e2e_readable_xvfb_test");

class ReadableXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kX->missing.empty()) GTEST_SKIP() << kX->missing;
    ASSERT_TRUE(kX->ready) << "no X display";
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    ResetDeviceGlobals();
    host_ = std::make_unique<xt::HostF>(0, 0, ui::ScreenWidth(), ui::ScreenHeight() - 1500);
    host_->Show();
    ASSERT_TRUE(xt::PumpUntil([this] { return !xt::OnScreen(*host_).isEmpty(); }));
  }
  void TearDown() override {
    ResetDeviceGlobals();
    ui::ResetUi();
    ui::DoEvents();
  }

  // The main window the program's child windows open in, as wide as the screen.
  std::unique_ptr<xt::HostF> host_;

  // The window as the screen shows it, once the display has settled, saved as a PNG picture. It is brought to the
  // top left of the main window first, so that none of it lies beyond the screen.
  static void Screenshot(ui::Form& f, const std::string& png) {
    f.Move(600, 600, f.Width(), f.Height());
    ASSERT_TRUE(xt::PumpUntil([&] { return stx::qt::ViewOf(f) && !xt::OnScreen(f).isEmpty(); }));
    auto screen = xt::SettledScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ui::SavePng(xt::Crop(*screen, xt::OnScreen(f)), png)) << png;
  }

  // Every title, value and the caption of a row editor read whole on one line of their labels.
  static void ExpectWhole(ui::Container& editor, const std::string& what) {
    int labels = 0;
    for (ui::Control* c : editor.AllControls()) {
      auto* l = dynamic_cast<ui::Label*>(c);
      if (!l || !l->Visible() || l->Caption().empty()) continue;
      if (l->Name() != "lblTitle" && l->Name() != "lblValue" && l->Name() != "lblCaption") continue;
      ++labels;
      EXPECT_EQ(l->DisplayLines().size(), 1u) << what << ": \"" << l->Caption() << "\" is broken over lines";
      EXPECT_LE(ui::MeasureTextWidth(l->GetFont(), l->Caption()), l->Width())
          << what << ": \"" << l->Caption() << "\" is wider than its label";
    }
    EXPECT_GT(labels, 10) << what;
  }

  // The editor, its commands at the bottom included, lies whole inside the window's inner area.
  static void ExpectInside(const ui::Form& f, const ui::Control& editor, const std::string& what) {
    EXPECT_LE(editor.Left() + editor.Width(), f.ScaleWidth() + 15) << what;
    EXPECT_LE(editor.Top() + editor.Height(), f.ScaleHeight() + 15) << what;
  }
};

// ---------------------------------------------------------------------------------------------------- device table

struct Meter {
  const char* name;
  const char* model;
  const char* k;
  const char* p;
};
constexpr Meter kMeters[] = {
    {"1", "Счетчик-4 76.02.03.11", "0.9920443", "-0.1974542"},
    {"2", "Ультразвуковой 37.00.01.04", "1.0000731", "-0.00017253"},
    {"3", "MASSMETER CMF050M", "0.99873", "-0.001852509"},
    {"4", "ЛОРК", "-1.0023", "0.0012"},
};

// The device table of the meters above as device rows 1 to 4, with the rows to show (the title row first).
std::shared_ptr<TabPrmC> MetersTable(std::vector<int16_t>& rows) {
  auto table = std::make_shared<TabPrmC>();
  if (!table->CreateTab(40, 4)) return nullptr;
  for (int c = 0; c <= 40; ++c) table->Item(0, c, ColumnCaption(c));
  DevRows().resize(5);
  rows = {0};
  for (int r = 1; r <= 4; ++r) {
    auto row = std::make_shared<OvSensor>();
    const Meter& m = kMeters[r - 1];
    row->EntryName(m.name);
    row->DevName(m.model);
    row->KTxt(m.k);
    row->PTxt(m.p);
    DevRows()[size_t(r)] = row;
    table->UpdateRow(*row, r);
    rows.push_back(static_cast<int16_t>(r));
  }
  return table;
}

TEST_F(ReadableXvfb, TheDeviceTableShowsEveryValueWhole) {
  std::vector<int16_t> rows;
  auto table = MetersTable(rows);
  ASSERT_NE(table, nullptr);
  // The stored width of the model column is the caption's, as a first start leaves it.
  table->ColWidth(ColDevName, 0);
  table->ColWidth(ColPprm, 600);

  OvTabF win;
  win.Load();
  ASSERT_TRUE(win.ShowTab(table, rows,
                          {ColEntryName, ColDevName, ColDevNum, ColLink, ColCalcMode, ColDMode, ColKprm, ColPprm}));
  // Room for every column: the window shrinks to the table's size.
  win.Move(600, 600, 22000, 5000);
  win.Show();
  const ui::Grid& g = win.Grid;
  for (int r = 0; r < g.Rows(); ++r)
    for (int c = 0; c < g.Cols(); ++c) {
      const std::string text = g.TextMatrix(r, c);
      EXPECT_LE(ui::MeasureTextWidth(g.CellFontOf(r, c), text), g.TextRoom(c)) << "\"" << text << "\" is cut";
      EXPECT_EQ(g.ShownAlignment(r, c), g.EffectiveAlignment(r, c)) << text;
    }
  EXPECT_EQ(g.TextMatrix(1, 7).front(), '-');
  Screenshot(win, "readable_devtable.png");

  // A column the operator narrows below its values shows their starts: the sign and the leading digits.
  win.Grid.ColWidth(7, 600);
  for (int r = 1; r < g.Rows(); ++r) {
    if (ui::MeasureTextWidth(g.CellFontOf(r, 7), g.TextMatrix(r, 7)) > g.TextRoom(7)) {
      EXPECT_EQ(g.ShownAlignment(r, 7) / 3, 0) << g.TextMatrix(r, 7) << " is drawn from its start";
    }
  }
  win.UnloadSilently();
}

// A value typed into a cell after the view was shown, longer than the column's others: the column widens with it.
TEST_F(ReadableXvfb, AValueTypedIntoACellWidensItsColumn) {
  std::vector<int16_t> rows;
  auto table = MetersTable(rows);
  ASSERT_NE(table, nullptr);
  OvTabF win;
  win.Load();
  ASSERT_TRUE(win.ShowTab(table, rows, {ColEntryName, ColDevName, ColKprm, ColPprm}));
  win.Move(600, 600, 22000, 5000);
  win.Show();
  ASSERT_TRUE(xt::PumpUntil([&] { return stx::qt::ViewOf(win) && !xt::OnScreen(win).isEmpty(); }));
  ui::Grid& g = win.Grid;
  const std::string typed = "-0.0018525091234";
  g.Row(1);
  g.Col(3);
  ui::input::KeyOn(g, ui::vbKeyReturn);
  ASSERT_TRUE(win.CellEdit.Visible()) << "no cell edit";
  win.CellEdit.Text(typed);
  ui::input::KeyOn(win.CellEdit, ui::vbKeyReturn);
  ASSERT_EQ(g.TextMatrix(1, 3), typed);
  EXPECT_LE(ui::MeasureTextWidth(g.CellFontOf(1, 3), typed), g.TextRoom(3)) << "\"" << typed << "\" is cut";
  win.UnloadSilently();
}

// ---------------------------------------------------------------------------------------------------- options

TEST_F(ReadableXvfb, TheOrderOptionWindowOpensWideEnoughToReadItsValues) {
  OptionsWindow options("410Л+");
  InpStripF& win = options.win;
  win.Show();
  ASSERT_TRUE(xt::PumpUntil([&] { return stx::qt::ViewOf(win) != nullptr; }));
  EXPECT_GT(win.Width(), InpStripF::kDesignWidth);
  EXPECT_LE(win.Width(), ui::ScreenWidth());
  ExpectWhole(win.EdBox, "the order options");
  ExpectInside(win, win.EdBox, "the order options");
  Screenshot(win, "readable_options.png");
}

// ---------------------------------------------------------------------------------------------------- passports

TEST_F(ReadableXvfb, TheDk5PassportReadsWholeAndIsNamedByItsMeter) {
  constexpr int kCom = 246;
  using Series = stx::sim::McMeterSim::Series;
  stx::sim::McMeterSim meter(Series::S5xx, kCom, 1, 4, 3);
  meter.SetSerial(4711);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  {
    OvDK5xxC drv;
    drv.CommDev(line);
    auto row = std::make_shared<OvSensor>();
    row->DevName("Ультразвуковой расходомер");
    row->Link(2);
    CurDev() = row;
    drv.DecodeConfig(-1);
    WinPos()[28] = {};
    drv.OpenPassportForTest();
    ASSERT_NE(drv.PassportNow(), nullptr);
    EditPrmF* w = drv.PassportNow()->Window();
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->Width(), EditPrmF::kDesignWidth);
    EXPECT_EQ(w->Caption(), w->EditPrm.Caption()) << "\"Печать\" names the form by its caption";
    EXPECT_NE(w->Caption().find(",  зав.№ 4711"), std::string::npos) << w->Caption();
    ExpectWhole(*w, "the DK5 passport");
    ExpectInside(*w, w->EditPrm, "the DK5 passport");
    Screenshot(*w, "readable_dk5_passport.png");
    drv.PassportNow()->CmdPress(2);
    CurDev().reset();
    drv.CommDev(nullptr);
  }
  // A width the operator left in the slot stays.
  WinPos()[28] = {};
  line->DevStop();
}

TEST_F(ReadableXvfb, TheW010PassportReadsWholeAndAKeptWidthStays) {
  constexpr int kCom = 247;
  stx::sim::OlderUsSim meter(stx::sim::OlderUsSim::Model::W010, kCom, 1);
  meter.SetFloat(94, 3.0f);
  RefreshComPortNames();
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  auto cur = std::make_shared<OvSensor>();
  cur->DevNum()->SetText("4711");
  CurDev() = cur;
  WinPos()[OvW010C::kPassportSlot] = {};
  {
    OvW010C drv;
    drv.CommDev(line);
    drv.ViewDev(*cur);
    EditPrmF* w = drv.PassportWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->Width(), EditPrmF::kDesignWidth);
    EXPECT_EQ(w->Caption(), w->EditPrm.Caption());
    EXPECT_NE(w->Caption().find(",  зав.№ "), std::string::npos) << w->Caption();
    ExpectWhole(*w, "the W010 passport");
    ExpectInside(*w, w->EditPrm, "the W010 passport");
    Screenshot(*w, "readable_w010_passport.png");
    w->EditPrm.OnCmdPress(2);
    ASSERT_EQ(drv.PassportWindow(), nullptr);

    // The operator's width, kept in the slot, is the width the passport opens at.
    WinPos()[OvW010C::kPassportSlot] = {300, 200, 4000, 0};
    drv.ViewDev(*cur);
    ASSERT_NE(drv.PassportWindow(), nullptr);
    EXPECT_EQ(drv.PassportWindow()->Width(), 4000);
    drv.PassportWindow()->EditPrm.OnCmdPress(2);
    drv.CommDev(nullptr);
  }
  CurDev().reset();
  WinPos()[OvW010C::kPassportSlot] = {};
  line->DevStop();
}

}  // namespace
