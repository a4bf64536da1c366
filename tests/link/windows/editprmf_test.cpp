// The extra-parameter window on the headless window model, filled as a driver fills it: the slot the driver names,
// the height that follows the editor's rows, the editor that follows the width, what closing stores, the edit
// dropped on close, and dragging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "link/windows/editprmf.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/ui_testing.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;

// Runs EditPrmF without a display and checks how its size, its editor and its stored place depend
// on one another. The fixture plays the driver: Open loads the window, names an entry of the
// WinPos() table, fills the editor and shows the result. The tests then act as the operator
// through InputMove, InputClose and the ui::input calls, and read back the window, the editor or
// the slot. WinPos() outlives the window, so the slot is emptied before and after each test.
constexpr int kSlot = 28;

class EditPrmTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override { WinPos()[kSlot] = {}; }
  // A test stopped by a failed ASSERT can leave the window loaded. The slot is cleared last, so
  // nothing written to it while unloading reaches the next test.
  void TearDown() override {
    if (w.IsLoaded()) w.UnloadSilently();
    WinPos()[kSlot] = {};
  }
  // As a driver opens it: loaded, the slot named, rows filled, shown.
  void Open(int rows, int32_t slot = kSlot) {
    w.Load();
    w.FrmObjNum(slot);
    Fill(rows);
    w.Show();
  }
  // Clearing first makes a refill replace the rows: Fill(4) after Open(1) leaves four rows, not
  // five.
  void Fill(int rows) {
    w.EditPrm.Clear();
    for (int i = 0; i < rows; ++i) w.EditPrm.AddItem("Параметр " + std::to_string(i), Variant::FromLong(i));
    w.EditPrm.AddCmd("Закрыть");
    w.EditPrm.RePaint();
  }
  // Outer width less the editor's width: the gap on both sides plus the frame. With the editor at
  // 120, a window 3000 wide leaves it 2760 less the frame.
  double MarginX() const { return 2 * w.EditPrm.Left() + (w.Width() - w.ScaleWidth()); }
  double MarginY() const { return 2 * w.EditPrm.Top() + (w.Height() - w.ScaleHeight()); }

  EditPrmF w;
};

TEST_F(EditPrmTest, DesignedLook) {
  Open(2);
  EXPECT_EQ(w.FrmObjNum(), kSlot);
  EXPECT_TRUE(w.MDIChild());
  EXPECT_FALSE(w.ControlBox());
  EXPECT_FALSE(w.MinButton());
  EXPECT_FALSE(w.MaxButton());
  EXPECT_EQ(w.BackColor(), EditPrmF::kBackColor);
  EXPECT_DOUBLE_EQ(w.EditPrm.Left(), 120);
  EXPECT_DOUBLE_EQ(w.EditPrm.Top(), 120);
  EXPECT_EQ(w.EditPrm.FontCaption().name, "Arial");
  EXPECT_TRUE(w.EditPrm.FontCaption().bold);
  EXPECT_TRUE(w.EditPrm.FontCaption().italic);
  EXPECT_EQ(w.EditPrm.FontTitle().name, "Arial Narrow");
  EXPECT_EQ(w.EditPrm.FontCommand().name, "Arial Narrow");
  EXPECT_EQ(w.EditPrm.FontValue().name, "Arial");
  EXPECT_TRUE(w.EditPrm.FontValue().bold);
  for (const ui::Font& f : {w.EditPrm.FontCaption(), w.EditPrm.FontTitle(), w.EditPrm.FontValue()}) {
    EXPECT_DOUBLE_EQ(f.size, 9.75);
    EXPECT_EQ(f.charset, 204);
  }
  EditPrmF fresh;
  EXPECT_EQ(fresh.FrmObjNum(), -1) << "no slot until a driver names one";
}

TEST_F(EditPrmTest, TheSlotPlacesTheWindowOnlyWhenItWasStored) {
  struct Case {
    const char* what;
    WinPosRec slot;
    double left, top, width;
  };
  // The records differ only in width, so a zero width is what marks a slot as never stored, even
  // with the other fields filled. The height of 5000 must be ignored in both.
  const Case cases[] = {
      {"never stored: the designed place", {800, 600, 0, 5000}, 0, 0, EditPrmF::kDesignWidth},
      {"stored", {800, 600, 4500, 5000}, 800, 600, 4500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinPos()[kSlot] = c.slot;
    Open(3);
    EXPECT_DOUBLE_EQ(w.Left(), c.left);
    EXPECT_DOUBLE_EQ(w.Top(), c.top);
    EXPECT_DOUBLE_EQ(w.Width(), c.width);
    EXPECT_DOUBLE_EQ(w.Height(), w.EditPrm.Height() + MarginY()) << "the height follows the editor, not the slot";
    w.UnloadSilently();
  }
  // A slot named on a loaded window with a stored place moves it at once; -1 leaves it.
  WinPos()[kSlot] = {300, 200, 4000, 2000};
  Open(1, -1);
  w.Move(50, 60);
  w.FrmObjNum(-1);
  EXPECT_DOUBLE_EQ(w.Left(), 50);
  w.FrmObjNum(kSlot);
  EXPECT_DOUBLE_EQ(w.Left(), 300);
  EXPECT_DOUBLE_EQ(w.Top(), 200);
  EXPECT_DOUBLE_EQ(w.Width(), 4000);
  // Minimised, the window stays where it is.
  w.Move(50, 60);
  w.WindowState(ui::vbMinimized);
  w.FrmObjNum(kSlot);
  // Back to normal before the check, so that a move merely postponed while minimised would show
  // too.
  w.WindowState(ui::vbNormal);
  EXPECT_DOUBLE_EQ(w.Left(), 50);
}

TEST_F(EditPrmTest, AddedRowsGrowTheWindowAndNarrowingNarrowsTheEditor) {
  Open(1);
  const double h1 = w.Height(), e1 = w.EditPrm.Height();
  EXPECT_DOUBLE_EQ(w.EditPrm.Width(), w.Width() - MarginX());
  // The driver adds rows; the window fits them at its next resize.
  Fill(4);
  const double e4 = w.EditPrm.Height();
  ASSERT_GT(e4, e1);
  // The height of 0 is no real request; the call only causes the resize at which the window takes
  // up the new rows.
  w.InputMove(w.Left(), w.Top(), w.Width(), 0);
  EXPECT_DOUBLE_EQ(w.Height() - h1, e4 - e1);
  for (double width : {3000.0, 2000.0, 6000.0}) {
    SCOPED_TRACE(width);
    w.InputMove(w.Left(), w.Top(), width, 9999);
    EXPECT_DOUBLE_EQ(w.EditPrm.Width(), width - MarginX());
    EXPECT_DOUBLE_EQ(w.Height(), e4 + MarginY()) << "the operator sets only the width";
  }
}

TEST_F(EditPrmTest, ClosingStoresThePlaceUnlessMinimisedOrWithoutASlot) {
  struct Case {
    const char* what;
    int32_t slot;
    int state;
    bool stored;
  };
  const Case cases[] = {
      {"normal", kSlot, ui::vbNormal, true},
      {"minimised", kSlot, ui::vbMinimized, false},
      {"no slot", -1, ui::vbNormal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The non-zero width makes this a stored place, and its values differ from the move below, so
    // an untouched slot can be told from a rewritten one.
    WinPos()[kSlot] = {1, 2, 3000, 2000};
    Open(2, c.slot);
    w.InputMove(900, 700, 4200, 0);
    // Read before the state changes and the window closes, as the height comes from the rows and
    // not from the 0 passed above.
    const double h = w.Height();
    w.WindowState(c.state);
    ASSERT_TRUE(w.InputClose());
    const WinPosRec& p = WinPos()[kSlot];
    if (c.stored) {
      EXPECT_EQ(p.Left, 900);
      EXPECT_EQ(p.Top, 700);
      EXPECT_EQ(p.Width, 4200);
      EXPECT_DOUBLE_EQ(p.Height, h);
    } else {
      EXPECT_EQ(p.Left, 1);
      EXPECT_EQ(p.Width, 3000);
    }
  }
}

TEST_F(EditPrmTest, ClosingMidEditDropsTheEdit) {
  Open(2);
  std::vector<std::string> changes;
  w.EditPrm.OnChange = [&](int16_t index, Variant&, std::string& s, bool&) {
    changes.push_back(std::to_string(index) + " " + s);
  };
  // Ended by the operator, the same edit would be taken.
  w.EditPrm.StartEdit(0);
  ui::input::Type(w, "55");
  // This accepted edit proves that the handler reports changes; without it, the empty list after
  // closing would prove nothing.
  w.EditPrm.EndEdit(true);
  EXPECT_EQ(changes, (std::vector<std::string>{"0 55"}));
  changes.clear();
  w.EditPrm.StartEdit(1);
  ui::input::Type(w, "66");
  ASSERT_TRUE(w.InputClose());
  EXPECT_TRUE(changes.empty());
}

TEST_F(EditPrmTest, DraggedByTheBackground) {
  Open(2);
  w.Move(500, 400);
  // The point 60, 60 lies in the margin, outside the editor that starts at 120, so the press
  // reaches the window itself.
  ASSERT_TRUE(ui::input::MouseDown(w, ui::vbLeftButton, 0, 60, 60));
  EXPECT_TRUE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbSizeAll);
  // The window moves by the pointer's distance from the press: 360 - 60 takes Left from 500 to
  // 800, and 10 - 60 takes Top from 400 to 350.
  ASSERT_TRUE(ui::input::MouseMove(w, ui::vbLeftButton, 0, 360, 10));
  EXPECT_DOUBLE_EQ(w.Left(), 800);
  EXPECT_DOUBLE_EQ(w.Top(), 350);
  ASSERT_TRUE(ui::input::MouseUp(w, ui::vbLeftButton, 0, 360, 10));
  EXPECT_FALSE(w.Dragging());
  EXPECT_EQ(w.MousePointer(), ui::vbDefault);
  ASSERT_TRUE(ui::input::MouseMove(w, 0, 0, 900, 900));
  EXPECT_DOUBLE_EQ(w.Left(), 800) << "no drag without the button";
}

}  // namespace
