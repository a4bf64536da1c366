// The small windows of the core: login, value input, message window and about box, and the printing of a window.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace apptest {
namespace {

using DialogTest = ProgramTest;

ui::TextBox& ValueEditor(ui::Form& f) { return static_cast<ui::TextBox&>(*f.FindControl("EditVal")); }

TEST_F(DialogTest, InputValuesEditsTitledRowsAndCopiesBackOnlyWhenAccepted) {
  std::vector<stx::Variant> none;
  EXPECT_FALSE(InpMdl::InputValues("A", none));  // nothing shown

  std::vector<stx::Variant> values{stx::Variant(1.5), stx::Variant(2.0), stx::Variant(std::string("x"))};
  ui->ExpectModal("InpPrmF", [](ui::Form& f) {
    auto& d = static_cast<InpPrmF&>(f);
    EXPECT_TRUE(d.Topmost());
    ASSERT_EQ(d.EdBox.ItemCount(), 3);
    EXPECT_EQ(d.EdBox.ItemCaption(0), "A");
    EXPECT_EQ(d.EdBox.ItemCaption(1), "B");
    EXPECT_EQ(d.EdBox.ItemCaption(2), "");
    EXPECT_EQ(d.EdBox.CmdCaption(0), "Принять");
    EXPECT_EQ(d.EdBox.CmdCaption(1), "Отмена");
    d.EdBox.Text(0, "7.25");
    d.EdBox.lblCommand_Click(1);
  });
  EXPECT_FALSE(InpMdl::InputValues("A|B", values));
  EXPECT_DOUBLE_EQ(values[0].AsDouble(), 1.5);

  ui->ExpectModal("InpPrmF", [](ui::Form& f) {
    auto& d = static_cast<InpPrmF&>(f);
    d.EdBox.Text(0, "7.25");
    d.EdBox.lblCommand_Click(0);
  });
  EXPECT_TRUE(InpMdl::InputValues("A|B|C|D", values));
  EXPECT_DOUBLE_EQ(values[0].AsDouble(), 7.25);
  EXPECT_EQ(values[2].AsString(), "x");
}

TEST_F(DialogTest, AValueTheRowRefusesKeepsTheDialogOpen) {
  std::vector<stx::Variant> values{stx::Variant(1.5)};
  ui->ExpectModal("InpPrmF", [](ui::Form& f) {
    auto& d = static_cast<InpPrmF&>(f);
    d.EdBox.StartEdit(0);
    ui::TextBox& editor = ValueEditor(f);
    ASSERT_TRUE(editor.Visible());
    editor.Text("abc");
    d.EdBox.lblCommand_Click(0);
    EXPECT_TRUE(d.Visible());  // still open for correction
    EXPECT_TRUE(editor.Visible());
    ui::input::KeyOn(editor, ui::vbKeyEscape);  // the edit is dropped, then the dialog cancelled
    d.EdBox.lblCommand_Click(1);
  });
  EXPECT_FALSE(InpMdl::InputValues("Число", values));
  EXPECT_DOUBLE_EQ(values[0].AsDouble(), 1.5);
}

// What the operator types into the value dialog, and how the dialog is left: a comma is the decimal mark the
// editor shows as a point, and "Отмена" leaves the dialog whatever the editor holds.
TEST_F(DialogTest, ACommaIsTheDecimalPointAndCancelAlwaysLeaves) {
  struct Case {
    const char* what;
    const char* typed;
    bool enterFirst;  // Enter in the editor before the command
    int command;      // 0 "Принять", 1 "Отмена"
    bool accepted;
    double value;  // the caller's value afterwards
  };
  const Case cases[] = {
      {"comma, Принять", "21,5", false, 0, true, 21.5},
      {"comma, Enter, Принять", "21,5", true, 0, true, 21.5},
      {"point, Принять", "21.5", false, 0, true, 21.5},
      {"comma, Отмена", "21,5", false, 1, false, 20},
      {"no number, Отмена", "abc", false, 1, false, 20},
      {"no number, Enter, Отмена", "abc", true, 1, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<stx::Variant> values{stx::Variant(20.0)};
    bool left = false;
    ui->ExpectModal("InpPrmF", [&](ui::Form& f) {
      auto& d = static_cast<InpPrmF&>(f);
      d.EdBox.StartEdit(0);
      ui::TextBox& editor = ValueEditor(f);
      ASSERT_TRUE(editor.Visible());
      editor.Text(c.typed);
      if (c.enterFirst) ui::input::KeyOn(editor, ui::vbKeyReturn);
      ASSERT_TRUE(ui::input::Click(static_cast<ui::Label&>(*f.FindControl("lblCommand", c.command))));
      left = !d.Visible();
      if (!left) d.Hide();  // not the program's way out: the test's, so that the next case runs
    });
    EXPECT_EQ(InpMdl::InputValues("Температура воздуха, °C", values), c.accepted);
    EXPECT_TRUE(left) << "the dialog was left by its command";
    EXPECT_DOUBLE_EQ(stx::CDbl(values[0]).value_or(-1), c.value);
  }
}

TEST_F(DialogTest, TheDialogTakesItsSlotCutToTheScreen) {
  ui->SetScreen(800, 600, 15);  // 12000 x 9000 twips
  WinPos()[InpPrmF::kSlot] = {11000, 8800, 20000, 500};
  std::vector<stx::Variant> values{stx::Variant(1.0)};
  ui->ExpectModal("InpPrmF", [](ui::Form& f) {
    EXPECT_EQ(f.Width(), 12000);
    EXPECT_EQ(f.Left(), 0);
    EXPECT_LE(f.Top() + f.Height(), 9000);
    static_cast<InpPrmF&>(f).EdBox.lblCommand_Click(0);
  });
  EXPECT_TRUE(InpMdl::InputValues("A", values));
  EXPECT_EQ(WinPos()[InpPrmF::kSlot].Width, 12000);
}

// Without a kept place the login window and the conditions dialog open in the screen's middle, the dialog with the rows
// it holds (placed by its designed height and grown after, it stood below the middle by half its rows), on whole pixels
// of the screen, where the display puts them: a place between two pixels was kept in the slot as computed, and the
// window came back from it half a pixel off where it had been shown.
TEST_F(DialogTest, WithoutAKeptPlaceTheLoginAndTheDialogOpenInTheScreensMiddleOnWholePixels) {
  const struct {
    int width, height, twipsPerPixel;
  } screens[] = {{1600, 1000, 15}, {1366, 768, 15}, {1280, 1023, 12}, {1921, 1081, 9}, {801, 601, 20}};
  for (const auto& s : screens) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", " + std::to_string(s.twipsPerPixel));
    ui->SetScreen(s.width, s.height, s.twipsPerPixel);
    const double tpp = s.twipsPerPixel;
    const auto inTheMiddle = [&](const ui::Form& f) {
      EXPECT_NEAR(f.Left() + f.Width() / 2, s.width * tpp / 2, tpp) << f.Name();
      EXPECT_NEAR(f.Top() + f.Height() / 2, s.height * tpp / 2, tpp) << f.Name();
      EXPECT_EQ(std::fmod(f.Left(), tpp), 0) << f.Name() << " at " << f.Left();
      EXPECT_EQ(std::fmod(f.Top(), tpp), 0) << f.Name() << " at " << f.Top();
    };
    WinPos()[ExecutorF::kSlot] = {};
    WinPos()[InpPrmF::kSlot] = {};
    ui->ExpectModal("ExecutorF", [&](ui::Form& f) {
      inTheMiddle(f);
      ui::input::KeyOn(static_cast<ExecutorF&>(f).InpExecutor, ui::vbKeyEscape);
    });
    {
      ExecutorF login;
      login.Show(ui::vbModal);
    }
    std::vector<stx::Variant> values{stx::Variant(20.0), stx::Variant(60.0), stx::Variant(101.3)};
    bool shown = false;
    ui->ExpectModal("InpPrmF", [&](ui::Form& f) {
      shown = true;
      EXPECT_GT(f.Height(), 525) << "the rows, below its designed height";
      inTheMiddle(f);
      static_cast<InpPrmF&>(f).EdBox.lblCommand_Click(1);
    });
    InpMdl::InputValues("Температура воздуха, °C|Влажность воздуха, %|Атмосферное давление, кПа", values);
    EXPECT_TRUE(shown) << "the dialog was not shown";
  }
}

TEST_F(DialogTest, TheLoginKeys) {
  Cfg().OperatorList = {"Петров", "Сидоров"};
  Cfg().OperatorIndex = 5;  // outside the list
  ui->SetScreen(800, 600, 15);
  WinPos()[ExecutorF::kSlot] = {11000, 8800, 5430, 2640};
  ui->ExpectModal("ExecutorF", [](ui::Form& f) {
    auto& login = static_cast<ExecutorF&>(f);
    EXPECT_EQ(Cfg().OperatorIndex, -1);
    EXPECT_EQ(login.InpExecutor.Text(), "");
    EXPECT_EQ(login.Left(), 12000 - login.Width());
    EXPECT_EQ(login.Top(), 9000 - login.Height());
    ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);  // an empty text: nothing
    EXPECT_TRUE(login.IsLoaded());
    login.InpExecutor.ListIndex(0);
    EXPECT_EQ(login.InpExecutor.Text(), "Петров");
    ui::input::KeyOn(login.InpExecutor, ui::vbKeyDelete);
    EXPECT_EQ(login.InpExecutor.List(0), "");
    // The entry is blanked, the name shown with it: Enter does not bring the deleted name back.
    EXPECT_EQ(login.InpExecutor.Text(), "");
    ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
    EXPECT_TRUE(login.IsLoaded());
    // The window system gives Delete the text DEL; a control character never enters the name.
    login.InpExecutor.Text("Козлов");
    login.InpExecutor.SelStart(static_cast<int>(ui::CharCount("Козлов")));
    ui::input::Type(login, "\x7f\x01");
    EXPECT_EQ(login.InpExecutor.Text(), "Козлов");
    login.InpExecutor.Text("Коз\x7fлов\t");
    ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
  });
  ExecutorF login;
  login.Show(ui::vbModal);
  EXPECT_EQ(Cfg().Operator, "Козлов");
  EXPECT_EQ(Cfg().OperatorList[0], "");
  EXPECT_EQ(OrvantGf::FindOrAddName(Cfg().Operator, Cfg().OperatorList), 1);
  EXPECT_EQ(Cfg().OperatorList, (std::vector<std::string>{"Сидоров", "Козлов"}));
}

// The login's picture box shows the program's own picture, filling it: more than one colour, not all of them the box's
// blue.
TEST_F(DialogTest, TheLoginShowsTheProgramsPicture) {
  ui->ExpectModal("ExecutorF", [](ui::Form& f) {
    auto& login = static_cast<ExecutorF&>(f);
    const ui::Picture& p = login.OvIco.GetPicture();
    ASSERT_FALSE(p.Empty());
    EXPECT_DOUBLE_EQ(p.width * ui::TwipsPerPixelX(), login.OvIco.Width());
    EXPECT_DOUBLE_EQ(p.height * ui::TwipsPerPixelY(), login.OvIco.Height());
    std::set<uint32_t> colours(p.pixels.begin(), p.pixels.end());
    EXPECT_GE(colours.size(), 3u);
    const uint32_t boxBlue = 0xFF0000FF;  // the box's background, (0, 0, 255)
    EXPECT_GT(std::count_if(p.pixels.begin(), p.pixels.end(), [&](uint32_t c) { return c != boxBlue && c >> 24; }),
              static_cast<std::ptrdiff_t>(p.pixels.size() / 2));
    ui::input::KeyOn(login.InpExecutor, ui::vbKeyEscape);
  });
  ExecutorF login;
  login.Show(ui::vbModal);
}

TEST_F(DialogTest, TheMessageWindowFitsItsTextAndHoldsTheHourglass) {
  SplPubV::ShowMsg("");
  EXPECT_EQ(MsgWin(), nullptr);
  SplPubV::ShowMsg("Идет чтение\r\nдиапазонов прибора", -1, -1);
  ASSERT_NE(MsgWin(), nullptr);
  MsgF& m = *MsgWin();
  EXPECT_TRUE(m.Visible());
  EXPECT_TRUE(m.Topmost());
  EXPECT_EQ(m.ScaleWidth(), m.TextWidth("диапазонов прибора"));
  EXPECT_EQ(m.ScaleHeight(), 2 * m.TextHeight("x"));
  EXPECT_NEAR(m.Left(), (ui::ScreenWidth() - m.Width()) / 2, 1);
  EXPECT_NEAR(m.Top(), (ui::ScreenHeight() - m.Height()) / 2, 1);
  EXPECT_EQ(ui::ScreenMousePointer(), ui::vbHourglass);
  int texts = 0;
  for (const auto& op : m.DrawOps()) texts += op.kind == ui::DrawOp::kText;
  EXPECT_EQ(texts, 2);
  SplPubV::ShowMsg("Одна строка");
  EXPECT_EQ(m.Left(), 0);
  EXPECT_EQ(m.Top(), 0);
  SplPubV::ShowMsg("");
  EXPECT_FALSE(m.IsLoaded());
  EXPECT_EQ(ui::ScreenMousePointer(), ui::vbDefault);
}

TEST_F(DialogTest, PrintingAWindowAsksThenPrintsAtScreenSizeOrTurned) {
  ui->SetPrinters({{"A4", 200, 287, false}}, 0);
  ui::Form empty("Empty");
  empty.Move(0, 0, 0, 3000);
  OrvantGf::PrintFormImage(empty, 1);  // no width: no question
  EXPECT_TRUE(ui->PrintJobs().empty());

  ui::Form small("Small");
  small.Caption("Диапазоны");
  small.Move(0, 0, 3000, 1500);
  ui->ExpectMsgBox(ui::Exactly("Распечатать форму\r\n<Диапазоны>?"), ui::vbNo);
  OrvantGf::PrintFormImage(small, 1);
  EXPECT_TRUE(ui->PrintJobs().empty());
  ui->ExpectMsgBox(ui::Containing("<Диапазоны>"), ui::vbYes);
  OrvantGf::PrintFormImage(small, 1);
  ASSERT_EQ(ui->PrintJobs().size(), 1u);
  const ui::PrintPlacement& at = ui->PrintJobs()[0].at;
  EXPECT_EQ(at.leftMm, 35);
  EXPECT_EQ(at.topMm, 15);
  EXPECT_NEAR(at.widthMm, 200.0 / ui::ScreenPixelsPerMmX(), 0.01);  // 200 pixels at their size on the screen
  EXPECT_FALSE(at.landscape);

  // Wide and low: larger on the turned page, and only for this print.
  ui::Form wide("Wide");
  wide.Move(0, 0, 60000, 6000);
  ui->ExpectMsgBox(ui::Containing("Распечатать форму"), ui::vbYes).Times(2);
  OrvantGf::PrintFormImage(wide, 1);
  ASSERT_EQ(ui->PrintJobs().size(), 2u);
  EXPECT_TRUE(ui->PrintJobs()[1].at.landscape);
  EXPECT_NEAR(ui->PrintJobs()[1].at.widthMm, 287 - 45, 0.01);
  OrvantGf::PrintFormImage(small, 1);
  EXPECT_FALSE(ui->PrintJobs()[2].at.landscape);

  // No printer: the operator who asked for the print is told.
  ui->SetPrinters({}, -1);
  ui->ExpectMsgBox(ui::Containing("Распечатать форму"), ui::vbYes);
  ui->ExpectMsgBox(ui::Exactly("Форма <Диапазоны> не распечатана.\r\nПринтер не установлен."), ui::vbOK);
  OrvantGf::PrintFormImage(small, 1);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(ui->PrintJobs().size(), 3u);
}

TEST_F(DialogTest, MarkLabelSwitchesTheBackStyle) {
  ui::Form f("F");
  ui::Label l(&f, "l");
  SplPubV::MarkLabel(&l, 1);
  EXPECT_EQ(l.BackStyle(), ui::vbOpaque);
  SplPubV::MarkLabel(&l, 0);
  EXPECT_EQ(l.BackStyle(), ui::vbTransparent);
  SplPubV::MarkLabel(nullptr, 1);
}

}  // namespace
}  // namespace apptest
