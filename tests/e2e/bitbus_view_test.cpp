// The BitBus meters' service windows from end to end: the operator connects the NOK, the FB and the ZD of the
// built-in rig through the counter unit's channel switch, opens each one's window with "Дополнительно", changes rows,
// writes them, reads again, and finds the meter holding what was written; the next opening shows it too.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drivers/bitbus_mass/fb/viewffb.h"
#include "drivers/bitbus_mass/nok/viewfnok.h"
#include "drivers/bitbus_mass/zd/viewfzd.h"
#include "link/device/devconm.h"
#include "platform/ui/text_layout.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

// The two port numbers go to the base fixture and differ from those of the calibration tests.
constexpr int kCounterCom = 205;
constexpr int kDevCom = 206;
constexpr int kNokRow = 18, kFbRow = 19, kZdRow = 20;

// The test body starts with all three meters connected: a fatal failure in SetUp makes gtest skip
// it.
class BitBusViews : public RigProgram {
 protected:
  BitBusViews() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it must be looked
    // for here before any row is touched.
    if (HasFatalFailure()) return;
    // kZdRow is the highest of the three rows, so this one check covers them all.
    ASSERT_GE(DevRowCount(), kZdRow);
    for (int row : {kNokRow, kFbRow, kZdRow}) {
      SCOPED_TRACE(row);
      // The connect command below names no row; it acts on the one selected here.
      SelectDevice(row);
      Row(row).Link(1);
      IdentTries() = 1;
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(row).Connected(), 0) << "not connected";
    }
  }
  static void Press(bb::BbView& w, int16_t cmd) { ASSERT_TRUE(input::Click(w.Param.lblCommand[cmd])); }
  // Types as an operator does: the click opens the one editor EditVal on the row, the whole old
  // text is selected so that typing replaces it, and Return ends the entry. A failed assertion
  // leaves only this helper, not the test.
  static void Enter(OvEditPr::EditPrm& p, int16_t row, const std::string& text) {
    ASSERT_TRUE(input::Click(p.lblValue[row]));
    ASSERT_EQ(p.EditRow(), row);
    p.EditVal.SelStart(0);
    p.EditVal.SelLength(int(ui::CharCount(p.EditVal.Text())));
    input::TypeOn(p.EditVal, text);
    input::KeyOn(p.EditVal, ui::vbKeyReturn);
  }
  // A cell that does not parse gives -1, which matches none of the expected values.
  static double Num(const OvEditPr::EditPrm& p, int16_t row) { return stx::CDbl(p.Value(row)).value_or(-1); }
};

TEST_F(BitBusViews, EachWindowWritesWhatTheMeterThenHolds) {
  InWindow<ViewFNOK>(kNokRow, "ViewFNOK", [&](ViewFNOK& w) {
    EXPECT_EQ(w.DevNumTxt(), Row(kNokRow).DevNumTxt());
    Enter(w.Param, ViewFNOK::kRowPeriod, "77");
    // The row's value is not the meter's code: 4 set here is shown as "(2)" and arrives in the
    // meter as modeCode 2.
    w.Param.Value(ViewFNOK::kRowMode, stx::Variant(int16_t{4}));
    Press(w, bb::BbView::kCmdWrite);
    // Overwrites the cell without writing it, so the 77 expected below can only come from the
    // read.
    w.Param.Text(ViewFNOK::kRowPeriod, "1");
    Press(w, bb::BbView::kCmdRead);
    EXPECT_EQ(w.Param.Text(ViewFNOK::kRowPeriod), "77");
    EXPECT_EQ(w.Param.Text(ViewFNOK::kRowMode), "(2) Реж.В-0");
  });
  // Looks into the simulated meter itself, independently of what the window shows.
  EXPECT_EQ(rig->BbMeter(kNokRow)->Service().period, 77);
  EXPECT_EQ(rig->BbMeter(kNokRow)->Service().modeCode, 2);

  InWindow<ViewFFB>(kFbRow, "ViewFFB", [&](ViewFFB& w) {
    Enter(w.Param, bb::BbView::kRowCutDown, "1.2");
    Enter(w.Param, ViewFFB::kRowSmoothing, "33");
    w.Param.Value(ViewFFB::kRowShowTime, stx::Variant(true));
    Press(w, bb::BbView::kCmdWrite);
    Press(w, bb::BbView::kCmdRead);
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutDown), 1.2);
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowSmoothing), "33");
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowShowTime), "Да");
  });
  // The meter keeps the cut-off in tenths: 1.2 in the window is 12 here.
  EXPECT_EQ(rig->BbMeter(kFbRow)->Service().cutDown, 12);
  EXPECT_EQ(rig->BbMeter(kFbRow)->Service().smoothing, 33);

  InWindow<ViewFZD>(kZdRow, "ViewFZD", [&](ViewFZD& w) {
    Enter(w.Param, bb::BbView::kRowCutUp, "0.8");
    Enter(w.Param, ViewFZD::kRowPeriod, "40");
    Press(w, bb::BbView::kCmdWrite);
    Press(w, bb::BbView::kCmdRead);
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutUp), 0.8);
    EXPECT_EQ(w.Param.Text(ViewFZD::kRowPeriod), "40");
  });
  // Tenths again: 0.8 is held as 8.
  EXPECT_EQ(rig->BbMeter(kZdRow)->Service().cutUp, 8);
  EXPECT_EQ(rig->BbMeter(kZdRow)->Service().period, 40);

  // A new opening reads what the meter holds.
  InWindow<ViewFFB>(kFbRow, "ViewFFB", [&](ViewFFB& w) {
    // No read is pressed in this window, so opening it must fill the rows.
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutDown), 1.2);
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowSmoothing), "33");
  });
}

}  // namespace
}  // namespace e2e
