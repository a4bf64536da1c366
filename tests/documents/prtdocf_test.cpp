// The documents window on the headless display: its rows and captions from the settings, the checker edit with
// its search, its layout when the operator sizes it, the dispatch of the command buttons and the checks the
// commands make before any office is started.
#include <cmath>

#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/ui/system.h"
#include "tests/documents/docs_fixture.h"

namespace {

using namespace docstest;
namespace input = stx::ui::input;

using PrtDocFTest = DocsTest;

std::vector<std::string> Rows(PrtDocF& w) {
  std::vector<std::string> r;
  for (int i = 0; i < 5; ++i) r.push_back(w.lblValue[i].Caption());
  return r;
}

// Rows, unit and captions as the settings give them.
TEST_F(PrtDocFTest, DefaultsRowsAndCaptions) {
  struct Case {
    bool protocol;
    const char* pdf;
    const char* print0;
    const char* print1;
  };
  const Case cases[] = {{true, "", "Печать", "Печать 2-x экз."},
                        {false, "", "Печать", "Печать 2-x экз."},
                        {true, "Принтер", "Печать на обычный принтер", "Печать на PDF-принтер"},
                        {true, "PDF", "Печать на обычный принтер", "Печать на PDF-принтер"}};
  ui->SetPrinters({{"Принтер", 210, 297, false}, {"PDF", 210, 297, false}}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pdf) + (c.protocol ? " with" : " without") + " Protocol.txt");
    if (!c.protocol) std::filesystem::remove(dir + "/Protocol.txt");
    pdfPrinter = c.pdf;
    PrtDocF& d = Open();
    // Wide enough for the test's folder whole: a narrower row shows its end only.
    d.Width(20000);
    const std::vector<std::string> want = {" ", " " + dir + "/", c.protocol ? " Protocol.txt" : " ", " ",
                                           " Не показывать"};
    EXPECT_EQ(Rows(d), want);
    EXPECT_EQ(d.DataFile(), c.protocol ? dir + "/Protocol.txt" : "");
    EXPECT_TRUE(d.opUnitM[0].Value());
    EXPECT_EQ(d.opUnitM[0].Caption(), "л/мин");
    EXPECT_EQ(Cfg().FlowUnit, 0);
    EXPECT_EQ(d.pbCmd[0].Caption(), c.print0);
    EXPECT_EQ(d.pbCmd[1].Caption(), c.print1);
    EXPECT_EQ(d.pbCmd[2].Caption(), "Просмотр");
    EXPECT_FALSE(d.pbCmd[3].Enabled());  // "Паспорта"
    EXPECT_FALSE(d.txtChecker.Visible());
    EXPECT_FALSE(d.lstChecker.Visible());
    EXPECT_EQ(d.BackColor(), PrtDocF::kBackColor);
    w->UnloadSilently();
    Touch(dir + "/Protocol.txt");
  }
}

// A designated PDF printer that is not installed keeps the design captions and is told once a start, at the first
// load; installed later, the next load offers the PDF output without a word.
TEST_F(PrtDocFTest, ANamedPdfPrinterNotInstalledIsToldOncePerStart) {
  ui->SetPrinters({{"Принтер", 210, 297, false}}, 0);
  pdfPrinter = "PDF-очередь";
  const std::string told = "PDF-принтер PDF-очередь не установлен!";
  auto load = [this](const char* print1) {
    PrtDocF& d = Open();
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(d.pbCmd[0].Caption(), std::string(print1) == "Печать 2-x экз." ? "Печать" : "Печать на обычный принтер");
    EXPECT_EQ(d.pbCmd[1].Caption(), print1);
    w->UnloadSilently();
  };
  ui->ExpectMsgBox(ui::Exactly(told), ui::vbOK);
  load("Печать 2-x экз.");
  load("Печать 2-x экз.");  // a second box would fail the test
  // The next start tells it again.
  PrtDocF::SetShell(PrtDocF::GetShell());
  ui->ExpectMsgBox(ui::Exactly(told), ui::vbOK);
  load("Печать 2-x экз.");
  // Installed meanwhile: the next load offers the PDF output; the second print button takes it.
  ui->SetPrinters({{"Принтер", 210, 297, false}, {"PDF-очередь", 210, 297, false}}, 0);
  load("Печать на PDF-принтер");
}

// The unit buttons set the flow unit, the reference row toggles, and a saved unit is selected at load.
TEST_F(PrtDocFTest, UnitButtonsAndReferenceToggle) {
  Cfg().FlowUnit = 2;
  PrtDocF& d = Open();
  EXPECT_TRUE(d.opUnitM[2].Value());
  EXPECT_EQ(Cfg().FlowVolDiv, 1000);
  input::Click(d.opUnitM[3]);
  EXPECT_EQ(Cfg().FlowUnit, 3);
  EXPECT_EQ(Cfg().FlowTimeMul, 1);
  input::Click(d.lblValue[4]);
  EXPECT_EQ(Cfg().TmplShow, 1);
  EXPECT_EQ(d.lblValue[4].Caption(), " Показывать");
  input::Click(d.lblValue[4]);
  EXPECT_EQ(Cfg().TmplShow, 0);
  EXPECT_EQ(d.lblValue[4].Caption(), " Не показывать");
}

// Data file and journal through the open-file dialog; a cancelled dialog changes nothing.
TEST_F(PrtDocFTest, DataFileAndJournalChoices) {
  std::filesystem::create_directories(dir + "/arch");
  Touch(dir + "/arch/01021030.026");
  PrtDocF& d = Open();
  d.Width(20000);  // the chosen paths shown whole
  ui->ExpectFileDialog(ui::Exactly(" Выбор файла"), std::nullopt);
  input::Click(d.lblValue[2]);
  EXPECT_EQ(d.DataFile(), dir + "/Protocol.txt");
  EXPECT_TRUE(d.OpenDialogExists());
  ui->ExpectFileDialog(ui::Exactly(" Выбор файла"), dir + "/arch/01021030.026");
  input::Click(d.lblValue[1]);
  EXPECT_EQ(d.DataFile(), dir + "/arch/01021030.026");
  EXPECT_EQ(d.lblValue[1].Caption(), " " + dir + "/arch/");
  EXPECT_EQ(d.lblValue[2].Caption(), " 01021030.026");
  EXPECT_EQ(d.dlgOpen.InitDir(), dir + "/");
  EXPECT_EQ(d.dlgOpen.Filter(),
            "Текстовые файлы|*.txt|Архивные протоколы(*.0*)|*.0*|Специальные(*.m*,*.w*,*.g*)|*.m*;*.w*;*.g*|"
            "Все файлы|*.*");

  Cfg().JournalFile = dir + "/old.xls";
  ui->ExpectFileDialog(ui::Exactly(" Выбор файла журнала"), std::nullopt);
  input::Click(d.lblValue[3]);
  EXPECT_EQ(Cfg().JournalFile, dir + "/old.xls");
  EXPECT_FALSE(d.OpenDialogExists());
  ui->ExpectFileDialog(ui::Exactly(" Выбор файла журнала"), dir + "/journal.xls");
  input::Click(d.lblValue[3]);
  EXPECT_EQ(Cfg().JournalFile, dir + "/journal.xls");
  EXPECT_EQ(d.lblValue[3].Caption(), " " + dir + "/journal.xls");
  EXPECT_EQ(d.dlgOpen.Filter(), "Книга Excel|*.xls;*.xlt");
  // The next data-file choice sets the dialog up anew.
  ui->ExpectFileDialog(ui::Exactly(" Выбор файла"), std::nullopt);
  input::Click(d.lblValue[2]);
  EXPECT_EQ(d.dlgOpen.Filter().rfind("Текстовые", 0), 0u);
}

// ---------------------------------------------------------------------------------------------------- checker edit

class CheckerTest : public DocsTest {
 protected:
  PrtDocF& Edit(std::vector<std::string> names, int32_t index) {
    Cfg().CheckerList = std::move(names);
    Cfg().CheckerIndex = index;
    PrtDocF& d = Open();
    input::Click(d.lblValue[0]);
    EXPECT_TRUE(d.txtChecker.Visible());
    EXPECT_TRUE(d.txtChecker.HasFocus());
    return d;
  }
  // The operator replaces the edit's text.
  void TypeName(PrtDocF& d, const std::string& text) {
    d.txtChecker.SelStart(0);
    d.txtChecker.SelLength(1000);
    if (text.empty()) {
      input::KeyOn(d.txtChecker, ui::vbKeyDelete);
      return;
    }
    input::TypeOn(d.txtChecker, text);
  }
  static std::vector<std::string> Names(PrtDocF& d) {
    std::vector<std::string> n;
    for (int i = 0; i < d.lstChecker.ListCount(); ++i) n.push_back(d.lstChecker.List(i));
    return n;
  }
};

TEST_F(CheckerTest, SavedIndexBeyondTheNamesShowsNoChecker) {
  Cfg().CheckerList = {"Петров", "Иванов"};
  Cfg().CheckerIndex = 2;
  PrtDocF& d = Open();
  EXPECT_EQ(Cfg().CheckerIndex, -1);
  EXPECT_EQ(d.lstChecker.ListIndex(), -1);
  EXPECT_EQ(d.lblValue[0].Caption(), " ");
  EXPECT_EQ(VerifierName(), "");
  // A good index selects its name in the sorted list.
  w->UnloadSilently();
  Cfg().CheckerIndex = 1;
  Open();
  EXPECT_EQ(VerifierName(), "Петров");
  EXPECT_EQ(w->lblValue[0].Caption(), " Петров");
}

// First letters in the other case select the listed name; Enter takes it whole.
TEST_F(CheckerTest, FirstLettersSelectAListedNameInAnyCase) {
  PrtDocF& d = Edit({"Сидоров", "Иванов", "Петров"}, -1);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Иванов", "Петров", "Сидоров"}));
  TypeName(d, "пЕ");
  EXPECT_EQ(d.lstChecker.ListIndex(), 1);
  EXPECT_EQ(d.MatchIndex(), 1);
  EXPECT_TRUE(d.NameMatched());
  EXPECT_EQ(d.txtChecker.ForeColor(), PrtDocF::kNameMatched);
  EXPECT_EQ(d.txtChecker.Text(), "пЕ");  // the search leaves the typing alone
  input::KeyOn(d.txtChecker, ui::vbKeyReturn);
  EXPECT_FALSE(d.txtChecker.Visible());
  EXPECT_FALSE(d.lstChecker.Visible());
  EXPECT_EQ(VerifierName(), "Петров");
  EXPECT_EQ(Cfg().CheckerIndex, 1);
  EXPECT_EQ(d.lblValue[0].Caption(), " Петров");
  // A text that begins a listed name cannot become a new name.
  input::Click(d.lblValue[0]);
  TypeName(d, "Сид");
  input::KeyOn(d.txtChecker, ui::vbKeyReturn);
  EXPECT_EQ(VerifierName(), "Сидоров");
  EXPECT_EQ(Names(d).size(), 3u);
}

// A new name is typed in its own colour and joins the list at its sorted place.
TEST_F(CheckerTest, NewNameJoinsAtItsSortedPlace) {
  PrtDocF& d = Edit({"Иванов", "Сидоров"}, 0);
  EXPECT_EQ(d.txtChecker.Text(), "Иванов");
  TypeName(d, "Кузнецов");
  EXPECT_FALSE(d.NameMatched());
  EXPECT_EQ(d.txtChecker.ForeColor(), PrtDocF::kNameNew);
  EXPECT_EQ(d.lstChecker.ListIndex(), -1);
  EXPECT_EQ(d.MatchIndex(), -1);
  d.txtChecker.Text("  Кузнецов ");
  input::KeyOn(d.txtChecker, ui::vbKeyReturn);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Иванов", "Кузнецов", "Сидоров"}));
  EXPECT_EQ(VerifierName(), "Кузнецов");
  EXPECT_EQ(Cfg().CheckerIndex, 1);
  EXPECT_EQ(d.lstChecker.ListIndex(), 1);
  // Matching again gives the matched colour back.
  input::Click(d.lblValue[0]);
  TypeName(d, "Ж");
  EXPECT_EQ(d.txtChecker.ForeColor(), PrtDocF::kNameNew);
  TypeName(d, "и");
  EXPECT_EQ(d.txtChecker.ForeColor(), PrtDocF::kNameMatched);
  EXPECT_TRUE(d.NameMatched());
  // The names reach the settings when the window closes.
  input::KeyOn(d.txtChecker, ui::vbKeyEscape);
  ASSERT_TRUE(w->Unload());
  EXPECT_EQ(Cfg().CheckerList, (std::vector<std::string>{"Иванов", "Кузнецов", "Сидоров"}));
  EXPECT_EQ(Cfg().CheckerIndex, 1);
}

TEST_F(CheckerTest, EnterOnABlankTextLeavesNoChecker) {
  PrtDocF& d = Edit({"Иванов"}, 0);
  TypeName(d, "");
  EXPECT_EQ(d.txtChecker.Text(), "");
  EXPECT_EQ(d.MatchIndex(), -1);
  input::KeyOn(d.txtChecker, ui::vbKeyReturn);
  EXPECT_EQ(VerifierName(), "");
  EXPECT_EQ(Cfg().CheckerIndex, -1);
  EXPECT_EQ(d.lblValue[0].Caption(), " ");
  EXPECT_EQ(Names(d).size(), 1u);
}

// Delete in the list: nothing without a selection, the last name's removal selects the new last one; Esc keeps
// both globals while the deletions stay.
TEST_F(CheckerTest, DeleteAndEscape) {
  PrtDocF& d = Edit({"Алексеев", "Борисов", "Васильев"}, 1);
  TypeName(d, "Я");
  ASSERT_EQ(d.lstChecker.ListIndex(), -1);
  input::KeyOn(d.lstChecker, ui::vbKeyDelete);
  EXPECT_EQ(Names(d).size(), 3u);
  d.lstChecker.ListIndex(2);
  EXPECT_EQ(d.txtChecker.Text(), "Васильев");  // a click on a name copies it
  input::KeyOn(d.lstChecker, ui::vbKeyDelete);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Алексеев", "Борисов"}));
  EXPECT_EQ(d.lstChecker.ListIndex(), 1);
  EXPECT_EQ(d.MatchIndex(), 1);
  input::KeyOn(d.lstChecker, ui::vbKeyUp);
  input::KeyOn(d.lstChecker, ui::vbKeyDelete);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Борисов"}));
  EXPECT_EQ(d.lstChecker.ListIndex(), 0);
  input::KeyOn(d.lstChecker, ui::vbKeyEscape);
  EXPECT_FALSE(d.lstChecker.Visible());
  EXPECT_EQ(VerifierName(), "Борисов");
  // The checker is kept by name where the deletions moved it.
  EXPECT_EQ(Cfg().CheckerIndex, 0);
  EXPECT_EQ(d.lstChecker.ListIndex(), 0);
  ASSERT_TRUE(w->Unload());
  EXPECT_EQ(Cfg().CheckerList, (std::vector<std::string>{"Борисов"}));
  EXPECT_EQ(Cfg().CheckerIndex, 0);
}

// A name sorted before the checker, deleted during an edit the operator then cancels, leaves the checker the one
// chosen: at once and at the next load, whether the kept index would now lie beyond the list or on the next name.
// The checker's own name deleted leaves none.
TEST_F(CheckerTest, ACancelledEditKeepsTheCheckerByName) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int32_t index;
    std::string deleted;
    int32_t kept;
    std::string nextLoad;
  };
  const Case cases[] = {
      {"the index would lie beyond the list", {"Алексеев", "Борисов"}, 1, "Алексеев", 0, "Борисов"},
      {"the index would name the next one", {"Алексеев", "Борисов", "Васильев"}, 1, "Алексеев", 0, "Борисов"},
      {"a name after it", {"Алексеев", "Борисов", "Васильев"}, 1, "Васильев", 1, "Борисов"},
      {"the checker's own name", {"Алексеев", "Борисов", "Васильев"}, 1, "Борисов", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrtDocF& d = Edit(c.names, c.index);
    ASSERT_EQ(VerifierName(), "Борисов");
    const auto at = std::find(c.names.begin(), c.names.end(), c.deleted) - c.names.begin();
    d.lstChecker.ListIndex(static_cast<int>(at));
    input::KeyOn(d.lstChecker, ui::vbKeyDelete);
    input::KeyOn(d.lstChecker, ui::vbKeyEscape);
    EXPECT_EQ(VerifierName(), "Борисов");
    EXPECT_EQ(d.lblValue[0].Caption(), " Борисов");
    EXPECT_EQ(Cfg().CheckerIndex, c.kept);
    EXPECT_EQ(d.lstChecker.ListIndex(), c.kept);
    if (c.kept >= 0) {
      EXPECT_EQ(d.lstChecker.Text(), "Борисов");
    }
    ASSERT_TRUE(w->Unload());
    EXPECT_EQ(Cfg().CheckerIndex, c.kept);
    PrtDocF& again = Open();
    EXPECT_EQ(VerifierName(), c.nextLoad);
    EXPECT_EQ(again.lblValue[0].Caption(), " " + c.nextLoad);
    w->UnloadSilently();
  }
}

// Up and Down move the selection into the list; a double click takes the name.
TEST_F(CheckerTest, ArrowsAndDoubleClick) {
  PrtDocF& d = Edit({"А", "Б", "В"}, 0);
  input::KeyOn(d.txtChecker, ui::vbKeyDown);
  EXPECT_EQ(d.lstChecker.ListIndex(), 1);
  EXPECT_TRUE(d.lstChecker.HasFocus());
  EXPECT_EQ(d.txtChecker.Text(), "Б");
  d.txtChecker.SetFocus();
  input::KeyOn(d.txtChecker, ui::vbKeyUp);
  input::KeyOn(d.txtChecker, ui::vbKeyUp);
  EXPECT_EQ(d.lstChecker.ListIndex(), 0);
  d.lstChecker.ListIndex(2);
  input::DblClick(d.lstChecker);
  EXPECT_EQ(VerifierName(), "В");
  EXPECT_EQ(Cfg().CheckerIndex, 2);
}

// ---------------------------------------------------------------------------------------------------- layout

TEST_F(PrtDocFTest, LayoutKeepsTheLeastWidthAndTheHeight) {
  PrtDocF& d = Open();
  const int tpp = ui::TwipsPerPixelX();
  EXPECT_DOUBLE_EQ(d.ContentHeight(), 120 + 4440 + 480);
  EXPECT_DOUBLE_EQ(d.FixedWidth(), 2 * 120 + 1440 + (d.Width() - d.ScaleWidth()));
  const double height = d.Height();
  EXPECT_DOUBLE_EQ(d.ScaleHeight(), d.ContentHeight());
  struct Case {
    double width, height;
  };
  for (const Case& c : {Case{2000, 9000}, Case{d.FixedWidth() + 3000, 100}, Case{11111, 5040}, Case{8000, 3000}}) {
    SCOPED_TRACE(c.width);
    d.InputMove(d.Left(), d.Top(), c.width, c.height);
    EXPECT_DOUBLE_EQ(d.Width(), std::max(c.width, d.FixedWidth() + 3000));
    EXPECT_DOUBLE_EQ(d.Height(), height);
    const double w = d.Width() - d.FixedWidth();
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(d.lblValue[i].Width(), w);
    EXPECT_DOUBLE_EQ(d.txtChecker.Width(), w);
    EXPECT_DOUBLE_EQ(d.lstChecker.Width(), w);
    EXPECT_DOUBLE_EQ(d.lblValue[0].Left() + w + 120, d.ScaleWidth());
    double right = d.lblValue[0].Left();
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(d.opUnitM[i].Left(), right);
      if (i < 3) {
        EXPECT_EQ(std::fmod(d.opUnitM[i].Width(), tpp), 0) << i;
      }
      right += d.opUnitM[i].Width();
    }
    EXPECT_DOUBLE_EQ(right, d.lblValue[0].Left() + d.lblValue[0].Width());
    const double C = (d.ScaleWidth() - 240) / 2, M = 120 + C;
    for (int i : {0, 1, 2}) EXPECT_DOUBLE_EQ(d.pbCmd[i].Left(), 120);
    for (int i : {4, 5, 6, 9}) EXPECT_DOUBLE_EQ(d.pbCmd[i].Left(), M);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 9, 10}) EXPECT_DOUBLE_EQ(d.pbCmd[i].Width(), C);
    EXPECT_DOUBLE_EQ(d.pbCmd[7].Width(), C / 2);
    EXPECT_DOUBLE_EQ(d.pbCmd[8].Left(), M - C / 2);
    EXPECT_DOUBLE_EQ(d.pbCmd[8].Width(), C / 2);
  }
  // Its place is kept in its slot.
  d.InputMove(300, 400, 9000, 5000);
  ASSERT_TRUE(w->Unload());
  EXPECT_FLOAT_EQ(WinPos()[PrtDocF::kSlot].Left, 300);
  EXPECT_FLOAT_EQ(WinPos()[PrtDocF::kSlot].Width, 9000);
  Open();
  EXPECT_DOUBLE_EQ(w->Left(), 300);
  EXPECT_DOUBLE_EQ(w->Width(), 9000);
}

// The window is moved by a drag on its background.
TEST_F(PrtDocFTest, DragOnTheBackgroundMovesTheWindow) {
  PrtDocF& d = Open();
  d.Move(600, 600);
  input::MouseDown(d, ui::vbLeftButton, 0, 60, 60);
  EXPECT_EQ(d.MousePointer(), ui::vbSizeAll);
  input::MouseMove(d, ui::vbLeftButton, 0, 360, 160);
  EXPECT_DOUBLE_EQ(d.Left(), 900);
  EXPECT_DOUBLE_EQ(d.Top(), 700);
  input::MouseUp(d, ui::vbLeftButton, 0, 360, 160);
  EXPECT_EQ(d.MousePointer(), ui::vbDefault);
}

// ---------------------------------------------------------------------------------------------------- dispatch

// Every button sets the date of the documents, with the window and the menu bar disabled while it runs; the
// commands without inputs stop at their first check.
TEST_F(PrtDocFTest, EveryButtonSetsTheDocumentDate) {
  std::filesystem::remove(dir + "/Protocol.txt");
  std::filesystem::remove(dir + "/WBReport.ots");
  PrtDocF& d = Open();
  const std::string today = stx::Format(stx::Today(), "dd.mm.yyyy");
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    DocDate() = "";
    shellLog.clear();
    const char* box = i <= 2 ? "Нужно указать фамилию госповерителя!"
                      : (i == 3 || i == 9 || i == 10) ? nullptr
                                                      : "Не указан файл данных!";
    if (box)
      ui->ExpectMsgBox(ui::Exactly(box), ui::vbOK).WithTitle(ui::Exactly(ui::AppTitle()));
    else if (i == 9)
      ui->ExpectMsgBox(ui::Exactly("Файл шаблона " + dir + "/WBReport.ots не найден!"), ui::vbOK);
    d.CommandClick(i);
    EXPECT_EQ(DocDate(), today);
    EXPECT_EQ(shellLog, (std::vector<std::string>{"bar off", "bar on"}));
    EXPECT_TRUE(d.Enabled());
    EXPECT_FALSE(d.pbCmd[i].Mark());
    EXPECT_FALSE(ui::Hourglass());
  }
  for (const auto& b : ui->Boxes()) EXPECT_EQ(b.buttons, ui::vbOKOnly | ui::vbSystemModal) << b.prompt;
  EXPECT_TRUE(apps.empty());
}

// The checks of each command in their order, each shown without icon, before any office starts.
TEST_F(PrtDocFTest, ChecksInOrderStartNoOffice) {
  const std::string data = dir + "/Protocol.txt";
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::function<void(PrtDocF&)> command;
    std::string message;
    bool verifier = false;  // a checker chosen
  };
  auto print = [](PrtDocF& d) { d.PrintReport(0); };
  auto monitor = [](PrtDocF& d) { d.ShowRunMonitors(); };
  auto adc = [](PrtDocF& d) { d.ShowAdcCodes(); };
  auto journal = [](PrtDocF& d) { d.RunProtocolMacro(3); };
  auto split = [](PrtDocF& d) { d.RunProtocolMacro(0); };
  auto points = [](PrtDocF& d) { d.EditControlPoints(); };
  auto noData = [this] { std::filesystem::remove(dir + "/Protocol.txt"); };
  const std::vector<Case> cases = {
      {"verifier first, even without data", noData, print, "Нужно указать фамилию госповерителя!"},
      {"no data file", noData, print, "Не указан файл данных!", true},
      {"data file gone after its choice", [] {}, print, "deleted", true},
      {"report template", [&] { std::filesystem::remove(dir + "/WBReport.ots"); }, print,
       "Файл шаблона " + dir + "/WBReport.ots не найден!", true},
      {"monitor without data", noData, monitor, "Не указан файл данных!"},
      {"monitor data gone", [] {}, monitor, "deleted"},
      {"monitor template", [&] { std::filesystem::remove(dir + "/wbSpill.ots"); }, monitor,
       "Файл шаблона " + dir + "/wbSpill.ots не найден!"},
      {"adc template", [&] { std::filesystem::remove(dir + "/wbTune.ots"); }, adc,
       "Файл шаблона " + dir + "/wbTune.ots не найден!"},
      {"protocols data gone", [] {}, split, "deleted"},
      {"journal without data first", [&] { noData(); }, journal, "Не указан файл данных!"},
      {"journal unset", [] {}, journal, "Не указан файл журнала!"},
      {"journal missing", [&] { Cfg().JournalFile = dir + "/j.xls"; }, journal, "Файл " + dir + "/j.xls не найден!"},
      {"journal's template",
       [&] {
         Cfg().JournalFile = dir + "/j.xls";
         Touch(dir + "/j.xls");
         std::filesystem::remove(dir + "/WBReport.ots");
       },
       journal, "Файл шаблона " + dir + "/WBReport.ots не найден!"},
      {"control points need only the template",
       [&] {
         noData();
         std::filesystem::remove(dir + "/WBReport.ots");
       },
       points, "Файл шаблона " + dir + "/WBReport.ots не найден!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Touch(data);
    for (const char* t : {"/WBReport.ots", "/wbSpill.ots", "/wbTune.ots"}) Touch(dir + t);
    VerifierName().clear();
    Cfg().JournalFile.clear();
    c.setup();
    PrtDocF& d = Open();
    if (c.verifier) VerifierName() = "Иванов";
    std::string message = c.message;
    if (message == "deleted") {
      std::filesystem::remove(data);
      message = "Файл " + data + " не найден!";
    }
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Exactly(message), ui::vbOK);
    c.command(d);
    ASSERT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(ui->Boxes()[0].buttons, ui::vbOKOnly | ui::vbSystemModal);
    EXPECT_FALSE(ui::Hourglass());
    EXPECT_TRUE(apps.empty());
    w->UnloadSilently();
  }
}

}  // namespace
