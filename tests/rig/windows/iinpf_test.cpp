// The current-input window on the headless window model: the four rows from the globals, the checks of an entry,
// where an accepted entry goes (the global and the current row, or the global alone), its place on the screen,
// staying on top, and dragging.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/water.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "rig/windows/iinpf.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;

class IinpTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    ui->SetScreen(1024, 768, 15);
    WinPos()[IinpF::kSlot] = {};
    SplPubV::InputsState& in = SplPubV::Inputs();
    in.CurImin = 4;
    in.CurImax = 20;
    in.CurQmin = 0;
    in.CurQmax = 1000;
    dev = std::make_shared<OvSensor>();
    dev->Imin(4);
    dev->Imax(20);
    dev->QminForI(0);
    dev->QmaxForI(1000);
    CurDev() = dev;
  }
  void TearDown() override {
    if (w.IsLoaded()) w.Unload();
    CurDev().reset();
    WinPos()[IinpF::kSlot] = {};
  }
  // The operator clicks a value, replaces its text and presses Enter.
  void Enter(int16_t row, const std::string& text) {
    ASSERT_TRUE(input::Click(w.EPIinp.lblValue[row]));
    ASSERT_EQ(w.EPIinp.EditRow(), row);
    w.EPIinp.EditVal.SelStart(0);
    w.EPIinp.EditVal.SelLength(int(ui::CharCount(w.EPIinp.EditVal.Text())));
    input::TypeOn(w.EPIinp.EditVal, text);
    input::KeyOn(w.EPIinp.EditVal, ui::vbKeyReturn);
  }
  static double Global(int16_t row) {
    const SplPubV::InputsState& in = SplPubV::Inputs();
    const double v[] = {in.CurImin, in.CurImax, in.CurQmin, in.CurQmax};
    return v[row];
  }
  static double OfRow(const OvSensor& d, int16_t row) {
    const double v[] = {d.Imin(), d.Imax(), d.QminForI(), d.QmaxForI()};
    return v[row];
  }

  std::shared_ptr<OvSensor> dev;
  IinpF w;
};

TEST_F(IinpTest, TheRowsShowTheGlobalsAndFollowThem) {
  w.Show();
  const char* titles[] = {"Ток мин., (mA)", "Ток макс., (mA)", "Расход мин., (л/мин)", "Расход макс., (л/мин)"};
  ASSERT_EQ(w.EPIinp.RowCount(), 4);
  EXPECT_EQ(w.EPIinp.Caption(), "Токовые входы");
  for (int16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w.EPIinp.lblTitle[i].Caption(), titles[i]);
    EXPECT_EQ(w.EPIinp.RowTypeOf(i), OvEditPr::kRowDouble);
    EXPECT_EQ(stx::CDbl(w.EPIinp.Value(i)).value_or(-1), Global(i)) << i;
  }
  // The window is the panel with a margin on each side.
  EXPECT_DOUBLE_EQ(w.ScaleWidth(), w.EPIinp.Width() + 2 * w.EPIinp.Left());
  EXPECT_DOUBLE_EQ(w.ScaleHeight(), w.EPIinp.Height() + 2 * w.EPIinp.Top());

  SplPubV::InputsState& in = SplPubV::Inputs();
  in.CurImin = 0;
  in.CurImax = 5;
  in.CurQmin = 1.5;
  in.CurQmax = 250;
  w.UpDatePrm();
  for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(stx::CDbl(w.EPIinp.Value(i)).value_or(-1), Global(i)) << i;
  EXPECT_EQ(w.EPIinp.Text(3), "250");
}

TEST_F(IinpTest, EntriesTheChecksRefuseChangeNothing) {
  struct Case {
    const char* what;
    int16_t row;
    const char* text;
  };
  const Case cases[] = {
      {"Imax equal to Imin", IinpF::kRowImax, "4"}, {"Imax below Imin", IinpF::kRowImax, "3.5"},
      {"Qmax 0 with Qmin 0", IinpF::kRowQmax, "0"}, {"negative Imin", IinpF::kRowImin, "-1"},
      {"negative Imax", IinpF::kRowImax, "-20"},    {"negative Qmin", IinpF::kRowQmin, "-0.5"},
      {"negative Qmax", IinpF::kRowQmax, "-1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Show();
    Enter(c.row, c.text);
    // The entry stays open for a correction; nothing reached the globals or the row.
    EXPECT_EQ(w.EPIinp.EditRow(), c.row);
    const double before[] = {4, 20, 0, 1000};
    for (int16_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Global(i), before[i]) << i;
      EXPECT_EQ(OfRow(*dev, i), before[i]) << i;
    }
    input::KeyOn(w.EPIinp.EditVal, ui::vbKeyEscape);
    w.Unload();
  }
}

TEST_F(IinpTest, AcceptedEntriesGoIntoTheGlobalAndTheCurrentRow) {
  w.Show();
  struct Case {
    int16_t row;
    const char* text;
    double value;
  };
  // A minimum above the present maximum is taken: only the maxima are compared with the row before.
  const Case cases[] = {{IinpF::kRowImin, "25", 25},
                        {IinpF::kRowImax, "30", 30},
                        {IinpF::kRowQmin, "0.25", 0.25},
                        {IinpF::kRowQmax, "12.5", 12.5},
                        {IinpF::kRowImin, "0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Enter(c.row, c.text);
    EXPECT_EQ(w.EPIinp.EditRow(), -1);
    EXPECT_EQ(Global(c.row), c.value);
    EXPECT_EQ(OfRow(*dev, c.row), c.value);
    // The marks of the change are cleared at once.
    EXPECT_FALSE(w.EPIinp.Marked());
  }
  EXPECT_EQ(dev->Imin(), 0);
  EXPECT_EQ(dev->Imax(), 30);

  // Without a current row only the global changes.
  CurDev().reset();
  Enter(IinpF::kRowQmax, "700");
  EXPECT_EQ(SplPubV::Inputs().CurQmax, 700);
  EXPECT_EQ(dev->QmaxForI(), 12.5);
}

TEST_F(IinpTest, StaysOnTopInsideTheScreenAndKeepsItsPlace) {
  // Never stored: the slot takes where the window stands.
  w.Show();
  EXPECT_TRUE(w.Topmost());
  EXPECT_EQ(w.BorderStyle(), ui::vbBSNone);
  EXPECT_FALSE(w.ShowInTaskbar());
  EXPECT_EQ(WinPos()[IinpF::kSlot].Left, float(w.Left()));
  EXPECT_EQ(WinPos()[IinpF::kSlot].Top, float(w.Top()));
  w.Move(1500, 1200);
  const double width = w.Width();
  w.Unload();
  EXPECT_EQ(WinPos()[IinpF::kSlot].Left, 1500);
  EXPECT_EQ(WinPos()[IinpF::kSlot].Top, 1200);
  EXPECT_EQ(WinPos()[IinpF::kSlot].Width, float(width));
  EXPECT_FALSE(w.IsLoaded());

  // Stored places: inside the screen they are taken, partly beyond its right or lower edge moved back, never above
  // or left of it.
  const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight();
  struct Case {
    const char* what;
    float left, top;
    double wantLeft, wantTop;  // negative: the screen's size less the window's
  };
  const Case cases[] = {{"inside", 3000, 2000, 3000, 2000},
                        {"partly right and below", float(sw - 500), float(sh - 300), -1, -1},
                        {"left and above", -600, -900, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinPos()[IinpF::kSlot] = {c.left, c.top, 3000, 2000};
    w.Show();
    EXPECT_EQ(w.Left(), c.wantLeft < 0 ? sw - w.Width() : c.wantLeft);
    EXPECT_EQ(w.Top(), c.wantTop < 0 ? sh - w.Height() : c.wantTop);
    w.Unload();
  }
}

TEST_F(IinpTest, DraggedByItsBackground) {
  w.Show();
  w.Move(1000, 1000);
  ASSERT_TRUE(input::MouseDown(w, ui::vbLeftButton, 0, 30, 30));
  EXPECT_TRUE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbSizeAll);
  input::MouseMove(w, ui::vbLeftButton, 0, 330, 130);
  EXPECT_EQ(w.Left(), 1300);
  EXPECT_EQ(w.Top(), 1100);
  input::MouseUp(w, ui::vbLeftButton, 0, 330, 130);
  EXPECT_FALSE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbDefault);
  // A right button drags nothing.
  input::MouseDown(w, ui::vbRightButton, 0, 30, 30);
  input::MouseMove(w, ui::vbRightButton, 0, 530, 30);
  EXPECT_EQ(w.Left(), 1300);
}

}  // namespace
