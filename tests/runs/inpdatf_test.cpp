// The hand-entry dialog on the headless window model with scripted modal answers: the rows of the run end and of the
// calibration question, what reaches the caller's variables on "Принять" and on "Отмена" or another close, the
// question the calibration asks through the run globals, the window's slot, its place on the screen, its size
// following the panel, and dragging.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/basic/variant.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "runs/inpdatf.h"
#include "runs/run_globals.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using InpDatF::Window;

class InpDatTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    ui->SetScreen(1024, 768, 15);
    WinPos()[Window::kSlot] = {};
    InpDatF::Register(nullptr);
  }
  void TearDown() override {
    WinPos()[Window::kSlot] = {};
    InpDatF::SetGetCalibr(nullptr);
  }
  static Window& Dlg(ui::Form& f) { return static_cast<Window&>(f); }
  // The operator clicks a value, replaces its text and, with commit, presses Enter.
  static void Enter(Window& d, int16_t row, const std::string& text, bool commit = true) {
    ASSERT_TRUE(input::Click(d.EditItem.lblValue[row]));
    ASSERT_EQ(d.EditItem.EditRow(), row);
    d.EditItem.EditVal.SelStart(0);
    d.EditItem.EditVal.SelLength(int(ui::CharCount(d.EditItem.EditVal.Text())));
    input::TypeOn(d.EditItem.EditVal, text);
    if (commit) input::KeyOn(d.EditItem.EditVal, ui::vbKeyReturn);
  }
  static void Press(Window& d, Window::Command c) { ASSERT_TRUE(input::Click(d.EditItem.lblCommand[c])); }
  static std::vector<std::string> Titles(Window& d) {
    std::vector<std::string> t;
    for (int16_t i = 0; i < d.EditItem.RowCount(); ++i) t.push_back(d.EditItem.lblTitle[i].Caption());
    return t;
  }
  static std::vector<double> Values(Window& d) {
    std::vector<double> v;
    for (int16_t i = 0; i < d.EditItem.RowCount(); ++i) v.push_back(stx::CDbl(d.EditItem.Value(i)).value_or(-1));
    return v;
  }
};

TEST_F(InpDatTest, TheRunEndAsksVolumeFlowAndDivider) {
  double br = 100, bu = 10, w = 2.5;
  ui->ExpectModal("InpDatF", [](ui::Form& f) {
    Window& d = Dlg(f);
    EXPECT_TRUE(d.IsModal());
    EXPECT_TRUE(d.Topmost());
    EXPECT_EQ(d.EditItem.Caption(), "Вход 7");
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"Объем", "Расход", "Делитель"}));
    EXPECT_EQ(Values(d), (std::vector<double>{2.5, 10, 100}));
    for (int16_t i = 0; i < 3; ++i) EXPECT_EQ(d.EditItem.RowTypeOf(i), OvEditPr::kRowDouble) << i;
    ASSERT_EQ(d.EditItem.CmdCount(), 2);
    EXPECT_EQ(d.EditItem.lblCommand[0].Caption(), "Принять");
    EXPECT_EQ(d.EditItem.lblCommand[1].Caption(), "Отмена");
    Enter(d, 0, "12.75");
    Enter(d, 1, "0.5");
    Enter(d, 2, "250");
    EXPECT_FALSE(d.EditItem.Marked());  // each finished row clears the marks
    Press(d, Window::kCmdAccept);
  });
  EXPECT_TRUE(InpDatF::GetNewData(br, bu, w, "Вход 7"));
  EXPECT_EQ(w, 12.75);
  EXPECT_EQ(bu, 0.5);
  EXPECT_EQ(br, 250);
}

// "Отмена", and every other way the dialog goes without "Принять", leaves the caller's variables as they were, edited
// rows or not; a value still in its editor is taken by "Принять" as the panel commits it.
TEST_F(InpDatTest, OnlyAcceptGivesTheEditedValuesBack) {
  enum End { kAccept, kCancel, kClosed };
  struct Case {
    const char* name;
    bool commitLast;  // the last row's entry finished with Enter before the command
    End end;
    bool result;
    double w, bu, br;
  } cases[] = {
      {"cancel after edits", true, kCancel, false, 1, 2, 3},
      {"cancel with an entry open", false, kCancel, false, 1, 2, 3},
      {"closed by the program", true, kClosed, false, 1, 2, 3},
      {"accept with an entry open", false, kAccept, true, 4, 2, 6},
      {"accept", true, kAccept, true, 4, 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double br = 3, bu = 2, w = 1;
    ui->ExpectModal("InpDatF", [&](ui::Form& f) {
      Window& d = Dlg(f);
      Enter(d, 0, "4");
      Enter(d, 2, "6", c.commitLast);
      switch (c.end) {
        case kAccept:
          Press(d, Window::kCmdAccept);
          break;
        case kCancel:
          Press(d, Window::kCmdCancel);
          break;
        case kClosed:
          EXPECT_TRUE(d.Unload());
          break;
      }
    });
    EXPECT_EQ(InpDatF::GetNewData(br, bu, w, "Вход 1"), c.result);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(bu, c.bu);
    EXPECT_EQ(br, c.br);
    EXPECT_FALSE(InpDatF::Instance().IsLoaded());
  }
}

// A dialog closed without a command after an earlier one was accepted is no acceptance.
TEST_F(InpDatTest, AnEarlierAcceptDoesNotCarryOver) {
  double br = 100, bu = 10, w = 1;
  ui->ExpectModal("InpDatF", [](ui::Form& f) { Press(Dlg(f), Window::kCmdAccept); });
  EXPECT_TRUE(InpDatF::GetNewData(br, bu, w, "Вход 1"));
  ui->ExpectModal("InpDatF", [](ui::Form& f) {
    Enter(Dlg(f), 0, "9");
    EXPECT_TRUE(f.Unload());
  });
  EXPECT_FALSE(InpDatF::GetNewData(br, bu, w, "Вход 1"));
  EXPECT_EQ(w, 1);
}

// A question from an event that the open dialog lets run is refused; the open one goes on with its own rows.
TEST_F(InpDatTest, AQuestionWhileOneIsOpenIsRefused) {
  double br = 100, bu = 10, w = 1;
  ui->ExpectModal("InpDatF", [](ui::Form& f) {
    Window& d = Dlg(f);
    Enter(d, 0, "4");
    double cbr = 7, cbu = 8;
    EXPECT_FALSE(InpDatF::GetCalibr(cbr, cbu));
    EXPECT_EQ(cbr, 7);
    EXPECT_EQ(cbu, 8);
    EXPECT_TRUE(d.Visible());
    EXPECT_EQ(d.EditItem.Caption(), "Вход 5");
    EXPECT_EQ(Values(d), (std::vector<double>{4, 10, 100}));
    Press(d, Window::kCmdAccept);
  });
  EXPECT_TRUE(InpDatF::GetNewData(br, bu, w, "Вход 5"));
  EXPECT_EQ(w, 4);
  // Once it has ended, the next question is asked again.
  ui->ExpectModal("InpDatF", [](ui::Form& f) { Press(Dlg(f), Window::kCmdCancel); });
  EXPECT_FALSE(InpDatF::GetCalibr(br, bu));
}

TEST_F(InpDatTest, TheCalibrationAsksVoltageAndResistanceThroughTheRunGlobals) {
  struct Case {
    Window::Command cmd;
    bool result;
    double bu, br;
  } cases[] = {{Window::kCmdCancel, false, 10, 100}, {Window::kCmdAccept, true, 12.5, 99.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    double br = 100, bu = 10;
    ui->ExpectModal("InpDatF", [&](ui::Form& f) {
      Window& d = Dlg(f);
      EXPECT_EQ(d.EditItem.Caption(), "Измерение закончено");
      EXPECT_EQ(Titles(d), (std::vector<std::string>{"Напряжение (mV)", "Сопротивление (Ом)"}));
      EXPECT_EQ(Values(d), (std::vector<double>{10, 100}));
      Enter(d, 0, "12.5");
      Enter(d, 1, "99.75");
      Press(d, c.cmd);
    });
    EXPECT_EQ(InpDatF::GetCalibr(br, bu), c.result);
    EXPECT_EQ(bu, c.bu);
    EXPECT_EQ(br, c.br);
  }
}

TEST_F(InpDatTest, EachQuestionFillsTheRowsAnew) {
  double br = 100, bu = 10, w = 5;
  ui->ExpectModal("InpDatF", [](ui::Form& f) { Press(Dlg(f), Window::kCmdCancel); });
  EXPECT_FALSE(InpDatF::GetNewData(br, bu, w, "Вход 2"));
  double height3 = 0, height2 = 0;
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    Window& d = Dlg(f);
    EXPECT_EQ(d.EditItem.RowCount(), 2);
    EXPECT_EQ(d.EditItem.CmdCount(), 2);
    EXPECT_FALSE(d.EditItem.Marked());
    height2 = d.Height();
    Press(d, Window::kCmdCancel);
  });
  EXPECT_FALSE(InpDatF::GetCalibr(br, bu));
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    Window& d = Dlg(f);
    EXPECT_EQ(d.EditItem.RowCount(), 3);
    EXPECT_EQ(d.EditItem.Caption(), "Вход 3");
    // The window is its panel with the margins around it.
    EXPECT_DOUBLE_EQ(d.ScaleHeight(), d.EditItem.Height() + 2 * d.EditItem.Top());
    EXPECT_DOUBLE_EQ(d.ScaleWidth(), d.EditItem.Width() + 2 * d.EditItem.Left());
    height3 = d.Height();
    Press(d, Window::kCmdCancel);
  });
  EXPECT_FALSE(InpDatF::GetNewData(br, bu, w, "Вход 3"));
  EXPECT_GT(height3, height2);
}

TEST_F(InpDatTest, ItLivesInTheSlotItIsGiven) {
  std::shared_ptr<ui::Form> shellSlot;
  InpDatF::Register([&]() -> std::shared_ptr<ui::Form>& { return shellSlot; });
  double br = 1, bu = 2;
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    EXPECT_EQ(shellSlot.get(), &f);
    Press(Dlg(f), Window::kCmdAccept);
  });
  EXPECT_TRUE(InpDatF::GetCalibr(br, bu));
  ASSERT_NE(shellSlot, nullptr);
  EXPECT_EQ(&InpDatF::Instance(), shellSlot.get());
  // The shell releasing the window while the dialog is up: the question still ends on the window it showed.
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    shellSlot.reset();
    Press(Dlg(f), Window::kCmdCancel);
  });
  EXPECT_FALSE(InpDatF::GetCalibr(br, bu));
  EXPECT_EQ(shellSlot, nullptr);
  // The next question makes a new one in the slot.
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    EXPECT_EQ(shellSlot.get(), &f);
    Press(Dlg(f), Window::kCmdCancel);
  });
  EXPECT_FALSE(InpDatF::GetCalibr(br, bu));
  InpDatF::Register(nullptr);
}

TEST_F(InpDatTest, ASavedPlacePartlyOffTheScreenComesBackInside) {
  const double screenW = 1024 * 15, screenH = 768 * 15;
  struct Case {
    WinPosRec saved;
  } cases[] = {
      {{14000, 11000, 6000, 2000}}, {{-2000, 100, 6000, 2000}}, {{100, 200, 30000, 2000}}, {{3000, 2000, 6000, 2000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.saved.Left << "," << c.saved.Top << " " << c.saved.Width);
    WinPos()[Window::kSlot] = c.saved;
    double br = 1, bu = 2, w = 3;
    double left = -1, top = -1, width = -1;
    ui->ExpectModal("InpDatF", [&](ui::Form& f) {
      left = f.Left();
      top = f.Top();
      width = f.Width();
      EXPECT_GE(f.Left(), 0);
      EXPECT_GE(f.Top(), 0);
      EXPECT_LE(f.Left() + f.Width(), screenW);
      EXPECT_LE(f.Top() + f.Height(), screenH);
      Press(Dlg(f), Window::kCmdCancel);
    });
    InpDatF::GetNewData(br, bu, w, "Вход 1");
    const double wantW = std::min<double>(c.saved.Width, screenW);
    EXPECT_EQ(width, wantW);
    EXPECT_EQ(left, std::max(0.0, std::min<double>(c.saved.Left, screenW - wantW)));
    // Closing keeps the place it was shown at.
    EXPECT_EQ(WinPos()[Window::kSlot].Left, static_cast<float>(left));
    EXPECT_EQ(WinPos()[Window::kSlot].Top, static_cast<float>(top));
    EXPECT_EQ(WinPos()[Window::kSlot].Width, static_cast<float>(width));
  }
}

TEST_F(InpDatTest, ThePanelFollowsTheWidthAndTheWindowThePanel) {
  double br = 1, bu = 2, w = 3;
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    Window& d = Dlg(f);
    const double marginX = d.Width() - d.EditItem.Width();
    const double height = d.Height();
    d.InputMove(d.Left(), d.Top(), d.Width() + 1500, d.Height() + 3000);
    EXPECT_DOUBLE_EQ(d.EditItem.Width(), d.Width() - marginX);
    EXPECT_DOUBLE_EQ(d.Height(), height);
    // Sized near the bottom so that it would reach below the screen, it goes up to end at the bottom.
    d.InputMove(d.Left(), 768 * 15 - 100, d.Width(), d.Height() + 500);
    EXPECT_DOUBLE_EQ(d.Height(), height);
    EXPECT_DOUBLE_EQ(d.Top() + d.Height(), 768 * 15);
    Press(d, Window::kCmdCancel);
  });
  InpDatF::GetNewData(br, bu, w, "Вход 1");
}

TEST_F(InpDatTest, DraggedByItsBackground) {
  double br = 1, bu = 2, w = 3;
  ui->ExpectModal("InpDatF", [&](ui::Form& f) {
    Window& d = Dlg(f);
    d.Move(1000, 1000);
    ASSERT_TRUE(input::MouseDown(d, ui::vbLeftButton, 0, 30, 30));
    EXPECT_TRUE(d.Dragging());
    EXPECT_EQ(d.MousePointer(), ui::vbSizeAll);
    input::MouseMove(d, ui::vbLeftButton, 0, 330, 130);
    EXPECT_EQ(d.Left(), 1300);
    EXPECT_EQ(d.Top(), 1100);
    input::MouseUp(d, ui::vbLeftButton, 0, 330, 130);
    EXPECT_FALSE(d.Dragging());
    EXPECT_EQ(d.MousePointer(), ui::vbDefault);
    Press(d, Window::kCmdCancel);
  });
  InpDatF::GetNewData(br, bu, w, "Вход 1");
  EXPECT_EQ(WinPos()[Window::kSlot].Left, 1300);
  EXPECT_EQ(WinPos()[Window::kSlot].Top, 1100);
}

}  // namespace
