// The document-selection window as its caller uses it: the caller's entries shared by reference in DocList,
// DocSelPsp and DocSelOther, the window shown on the headless display and driven by the operator's clicks and keys,
// and the result read back from the entries, DocOutput, DocDate and the settings.
#include "documents/selectpsp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/text/vbstring.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/ui_testing.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using stx::Variant;

const std::string kNbsp = "\u00A0";
constexpr int32_t kNa = -1;

struct Device {
  int32_t psp, ins, sticker;
  std::string label;
};

class SelectPspTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    Cfg() = CfgGlobals{};
    WinPos()[SelectPsp::kSlot] = {};
    DocDate() = "15.12.2026";
    // A result left over from an earlier opening, which the window must not let stand.
    DocOutput() = 77;
    ui->SetPrinters({{"HP LaserJet"}, {"PDF"}, {"Zebra"}}, 1);
  }
  void TearDown() override {
    if (w) w->UnloadSilently();
    w.reset();
    DocList().reset();
    DocSelPsp().reset();
    DocSelOther().reset();
  }

  // The caller's side: the entries it keeps, shared with the three lists.
  void Prepare(const std::vector<Device>& devices, size_t companions = SIZE_MAX) {
    docs.clear();
    stickers.clear();
    inserts.clear();
    DocList() = std::make_shared<DocEntries>();
    DocSelPsp() = std::make_shared<DocEntries>();
    DocSelOther() = std::make_shared<DocEntries>();
    for (const Device& d : devices) {
      docs.push_back(std::make_shared<DocEntry>(
          DocEntry{{-5, Variant(d.psp)}, {-4, Variant(d.ins)}, {-3, Variant(d.sticker)}, {0, Variant(d.label)}}));
      DocList()->push_back(docs.back());
    }
    for (size_t i = 0; i < std::min(companions, devices.size()); ++i) {
      stickers.push_back(std::make_shared<DocEntry>());
      inserts.push_back(std::make_shared<DocEntry>());
      DocSelPsp()->push_back(stickers.back());
      DocSelOther()->push_back(inserts.back());
    }
  }
  SelectPsp& Open() {
    w = std::make_unique<SelectPsp>();
    w->Show();
    return *w;
  }
  // The three devices of most tests: each kind not available on one of them.
  SelectPsp& OpenThree() {
    Prepare({{1, 0, kNa, "ЭМ 41 12345"}, {0, kNa, 0, "ПРИБОР"}, {kNa, 1, 1, "УЗ 7"}});
    return Open();
  }

  int32_t Value(size_t row, int col) const { return stx::CLng(docs[row]->At(col - 5)).value_or(-99); }
  std::string Cell(int row, int col) const { return w->ListPsp.TextMatrix(row, col); }

  // The operator's click in the middle of a grid cell.
  void ClickCell(int row, int col) {
    ui::Grid& g = w->ListPsp;
    input::Click(g, g.BorderTwips() + g.ColPos(col) + g.ColWidth(col) / 2,
                 g.BorderTwips() + g.RowPos(row) + g.RowHeight(row) / 2);
  }
  void ClickPrinterRow(int row) {
    ui::ListBox& l = w->ListPrn;
    // The row where the list shows it, as far as it has scrolled.
    input::Click(l, l.Width() / 2, (row - l.TopIndex() + 0.5) * l.ItemHeight() + ui::TwipsPerPixelY() * 2);
  }
  void KeyOnGrid(int keyCode) { input::KeyOn(w->ListPsp, keyCode); }

  std::unique_ptr<SelectPsp> w;
  std::vector<DocEntryRef> docs, stickers, inserts;
};

// ---------------------------------------------------------------------------------------------------- loading

TEST_F(SelectPspTest, LoadShowsTheMarksLabelsDateAndPrinters) {
  SelectPsp& f = OpenThree();
  ASSERT_TRUE(f.IsLoaded());
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.Caption(), "Выберите нужные");
  EXPECT_EQ(DocOutput(), 0);
  EXPECT_EQ(f.WinSlot(), SelectPsp::kSlot);
  ASSERT_EQ(f.ListPsp.Rows(), 3);

  const char* marks[3][3] = {{SelectPsp::kMarkChosen, SelectPsp::kMarkFree, SelectPsp::kMarkUnavailable},
                             {SelectPsp::kMarkFree, SelectPsp::kMarkUnavailable, SelectPsp::kMarkFree},
                             {SelectPsp::kMarkUnavailable, SelectPsp::kMarkChosen, SelectPsp::kMarkChosen}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
      EXPECT_EQ(Cell(r, c), marks[r][c]);
      const bool na = std::string(marks[r][c]) == SelectPsp::kMarkUnavailable;
      EXPECT_EQ(f.ListPsp.Cell(r, c).foreColor, na ? SelectPsp::kUnavailableColor : 0u);
      EXPECT_EQ(f.ListPsp.CellFontOf(r, c).name, SelectPsp::kMarkFont);
    }
  // Four marks that cannot be taken for one another.
  const std::vector<std::string> all = {SelectPsp::kMarkChosen, SelectPsp::kMarkFree, SelectPsp::kMarkUnavailable,
                                        SelectPsp::kMarkCleared};
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);

  // The last blank parts type and serial number; a label without one is all type.
  EXPECT_EQ(Cell(0, 3), " ЭМ 41");
  EXPECT_EQ(Cell(0, 4), "12345");
  EXPECT_EQ(Cell(1, 3), " ПРИБОР");
  EXPECT_EQ(Cell(1, 4), "");
  EXPECT_EQ(Cell(2, 3), " УЗ");
  EXPECT_EQ(Cell(2, 4), "7");

  EXPECT_EQ(f.ListPsp.Row(), 0);
  EXPECT_EQ(f.ListPsp.Col(), 0);
  EXPECT_EQ(f.txtDate.Text(), "15.12.2026");
  EXPECT_EQ(f.cmdAuto.Caption(), "Упр. печатью ручное");
  EXPECT_EQ(f.cmdStickerMode.Caption(), "Наклейка большая");

  // No printer chosen yet: each kind takes the default printer.
  EXPECT_EQ(f.PrinterNames(), (std::vector<std::string>{"HP LaserJet", "PDF", "Zebra"}));
  EXPECT_EQ(Cfg().PspPrinter, 1);
  EXPECT_EQ(Cfg().StickerPrinter, 1);
  EXPECT_EQ(Cfg().InsertPrinter, 1);
  ASSERT_EQ(f.ListPrn.ListCount(), 3);
  EXPECT_EQ(f.ListPrn.List(0), kNbsp + "ПАСПОРТА:" + kNbsp + kNbsp + "PDF");
  EXPECT_EQ(f.ListPrn.List(1), kNbsp + "НАКЛЕЙКИ:" + kNbsp + kNbsp + kNbsp + "PDF");
  EXPECT_EQ(f.ListPrn.List(2), kNbsp + "ВКЛАДЫШИ:" + kNbsp + "PDF");
  EXPECT_EQ(f.ListPrn.ListIndex(), -1);
  EXPECT_FALSE(f.ListWork.Visible());
  EXPECT_TRUE(f.cmdPrint.Enabled());
}

TEST_F(SelectPspTest, AMissingOrEmptyListClosesTheWindowWithNothingToDo) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty list" : "no list");
    DocOutput() = 5;
    if (empty) {
      Prepare({});
    } else {
      DocList().reset();
      DocSelPsp() = std::make_shared<DocEntries>();
    }
    Open();
    EXPECT_FALSE(w->IsLoaded());
    for (const auto& [form, event] : ui->Notifications())
      EXPECT_FALSE(form == "SelectPsp" && event == ui::FormEvent::Shown) << "shown before it closed";
    EXPECT_EQ(DocList(), nullptr);
    // The caller reads 0, not what an earlier opening left.
    EXPECT_EQ(DocOutput(), 0);
    // Nothing was shown, so no place was kept.
    EXPECT_LE(WinPos()[SelectPsp::kSlot].Width, 0);
  }
}

TEST_F(SelectPspTest, ChosenPrintersStayAndTheDefaultFillsOnlyTheUnset) {
  Cfg().PspPrinter = 0;
  Cfg().InsertPrinter = 2;
  SelectPsp& f = OpenThree();
  EXPECT_EQ(Cfg().PspPrinter, 0);
  EXPECT_EQ(Cfg().StickerPrinter, 1);
  EXPECT_EQ(Cfg().InsertPrinter, 2);
  EXPECT_EQ(f.ListPrn.List(0), kNbsp + "ПАСПОРТА:" + kNbsp + kNbsp + "HP LaserJet");
  EXPECT_EQ(f.ListPrn.List(2), kNbsp + "ВКЛАДЫШИ:" + kNbsp + "Zebra");
}

TEST_F(SelectPspTest, WithoutPrintersPrintIsDisabledAndPreviewStillWorks) {
  ui->SetPrinters({}, -1);
  SelectPsp& f = OpenThree();
  EXPECT_FALSE(f.cmdPrint.Enabled());
  EXPECT_EQ(f.ListPrn.ListCount(), 0);
  EXPECT_TRUE(f.PrinterNames().empty());
  EXPECT_EQ(Cfg().PspPrinter, -1);
  input::Click(f.cmdPrint);
  EXPECT_TRUE(f.IsLoaded());
  input::Click(f.cmdView);
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(DocOutput(), SelectPsp::kPassports | SelectPsp::kInserts | SelectPsp::kStickers | SelectPsp::kPreview);
}

// ---------------------------------------------------------------------------------------------------- choices

TEST_F(SelectPspTest, ACellNotAvailableNeverChanges) {
  SelectPsp& f = OpenThree();
  // The cells not available: (row 0, stickers), (row 1, inserts), (row 2, passports).
  const int naCells[3][2] = {{0, 2}, {1, 1}, {2, 0}};
  auto unchanged = [&] {
    for (const auto& rc : naCells) {
      SCOPED_TRACE(testing::Message() << "row " << rc[0] << " col " << rc[1]);
      EXPECT_EQ(Value(size_t(rc[0]), rc[1]), kNa);
      EXPECT_EQ(Cell(rc[0], rc[1]), SelectPsp::kMarkUnavailable);
      EXPECT_EQ(f.ListPsp.Cell(rc[0], rc[1]).foreColor, SelectPsp::kUnavailableColor);
    }
  };
  for (const auto& rc : naCells) {
    ClickCell(rc[0], rc[1]);
    unchanged();
    KeyOnGrid(ui::vbKeySpace);
    KeyOnGrid(ui::vbKeyA);
    unchanged();
  }
  // Head clicks both ways: every other cell of the column changes, the unavailable one does not.
  for (int head = 0; head < 3; ++head)
    for (int twice = 0; twice < 2; ++twice) {
      input::Click(f.lblToggle[head]);
      unchanged();
    }
}

TEST_F(SelectPspTest, AHeadClickClearsAChosenColumnElseChoosesItAndClearsTheOtherKind) {
  SelectPsp& f = OpenThree();
  // Passports: row 0 is chosen, so the head clears the column.
  input::Click(f.lblToggle[0]);
  EXPECT_EQ(Value(0, 0), 0);
  EXPECT_EQ(Value(1, 0), 0);
  EXPECT_EQ(Cell(0, 0), SelectPsp::kMarkFree);
  EXPECT_EQ(Value(2, 1), 1) << "clearing passports leaves the inserts";
  // Now none is chosen: the head chooses every available passport and clears those rows' inserts.
  input::Click(f.lblToggle[0]);
  EXPECT_EQ(Value(0, 0), 1);
  EXPECT_EQ(Value(1, 0), 1);
  EXPECT_EQ(Cell(1, 0), SelectPsp::kMarkChosen);
  EXPECT_EQ(Value(0, 1), 0);
  EXPECT_EQ(Cell(0, 1), SelectPsp::kMarkFree);
  EXPECT_EQ(Value(2, 1), 1) << "row 2 has no passport, so its insert stays";

  // Inserts: row 2 chosen, so a click clears; the next chooses rows 0 and 2 and clears their passports.
  input::Click(f.lblToggle[1]);
  EXPECT_EQ(Value(2, 1), 0);
  input::Click(f.lblToggle[1]);
  EXPECT_EQ(Value(0, 1), 1);
  EXPECT_EQ(Value(2, 1), 1);
  EXPECT_EQ(Value(0, 0), 0);
  EXPECT_EQ(Cell(0, 0), SelectPsp::kMarkFree);
  EXPECT_EQ(Value(1, 0), 1) << "row 1 has no insert, so its passport stays";

  // Stickers touch no other column.
  input::Click(f.lblToggle[2]);
  EXPECT_EQ(Value(1, 2), 0);
  EXPECT_EQ(Value(2, 2), 0);
  input::Click(f.lblToggle[2]);
  EXPECT_EQ(Value(1, 2), 1);
  EXPECT_EQ(Value(2, 2), 1);
  EXPECT_EQ(Value(0, 1), 1);
  EXPECT_EQ(Value(1, 0), 1);

  // The type and serial heads choose nothing.
  input::Click(f.lblToggle[3]);
  input::Click(f.lblToggle[4]);
  EXPECT_EQ(Value(1, 2), 1);
}

TEST_F(SelectPspTest, AClickChoosesAPassportAndMarksTheRowsInsertCleared) {
  Prepare({{0, 1, 0, "A 1"}, {1, 0, 1, "B 2"}});
  SelectPsp& f = Open();
  ClickCell(0, 0);
  EXPECT_EQ(Value(0, 0), 1);
  EXPECT_EQ(Cell(0, 0), SelectPsp::kMarkChosen);
  EXPECT_EQ(Value(0, 1), 0);
  EXPECT_EQ(Cell(0, 1), SelectPsp::kMarkCleared);
  EXPECT_EQ(Value(0, 2), 0) << "the sticker is not the passport's other kind";
  // A chosen cell is cleared and nothing else moves.
  ClickCell(1, 0);
  EXPECT_EQ(Value(1, 0), 0);
  EXPECT_EQ(Cell(1, 0), SelectPsp::kMarkFree);
  EXPECT_EQ(Value(1, 1), 0);
  EXPECT_EQ(Cell(1, 1), SelectPsp::kMarkFree);
  // The insert's click clears the passport the same way.
  ClickCell(0, 1);
  EXPECT_EQ(Value(0, 1), 1);
  EXPECT_EQ(Value(0, 0), 0);
  EXPECT_EQ(Cell(0, 0), SelectPsp::kMarkCleared);
  // Choosing a sticker clears nothing.
  ClickCell(1, 2);
  EXPECT_EQ(Value(1, 2), 0);
  ClickCell(1, 2);
  EXPECT_EQ(Value(1, 2), 1);
  EXPECT_EQ(f.ListPsp.Rows(), 2);
}

TEST_F(SelectPspTest, TypeAndSerialStandForTheStickerAndAnyCharacterToggles) {
  Prepare({{0, 0, 0, "ЭМ 41 12345"}, {0, 0, 1, "УЗ 7"}});
  SelectPsp& f = Open();
  ClickCell(0, 3);
  EXPECT_EQ(f.ListPsp.Col(), 2);
  EXPECT_EQ(Value(0, 2), 1);
  ClickCell(1, 4);
  EXPECT_EQ(f.ListPsp.Col(), 2);
  EXPECT_EQ(Value(1, 2), 0);
  // Moving onto the serial with the keys lands on the sticker too.
  input::KeyOn(f.ListPsp, ui::vbKeyRight);
  EXPECT_EQ(f.ListPsp.Col(), 2);
  // Every key that gives a character toggles the current cell; one that gives none does not.
  struct KeyCase {
    int key;
    int32_t after;
  };
  for (const KeyCase& k : {KeyCase{ui::vbKeySpace, 1}, KeyCase{ui::vbKeyA + ('x' - 'a'), 0}, KeyCase{ui::vbKey0 + 5, 1},
                           KeyCase{ui::vbKeyF2, 1}, KeyCase{ui::vbKeyReturn, 0}}) {
    SCOPED_TRACE(k.key);
    KeyOnGrid(k.key);
    EXPECT_EQ(Value(1, 2), k.after);
  }
  // The keys move among the choice cells.
  input::KeyOn(f.ListPsp, ui::vbKeyLeft);
  input::KeyOn(f.ListPsp, ui::vbKeyLeft);
  KeyOnGrid(ui::vbKeyA + ('p' - 'a'));
  EXPECT_EQ(Value(1, 0), 1);
  EXPECT_EQ(Cell(1, 1), SelectPsp::kMarkCleared);
}

TEST_F(SelectPspTest, AClickBelowTheRowsChoosesNothing) {
  Prepare({{0, 0, 0, "A 1"}});
  SelectPsp& f = Open();
  const ui::Grid& g = f.ListPsp;
  input::Click(w->ListPsp, g.BorderTwips() + g.ColWidth(0) / 2, g.Height() - 3 * ui::TwipsPerPixelY());
  EXPECT_EQ(Value(0, 0), 0);
}

// ---------------------------------------------------------------------------------------------------- printers

TEST_F(SelectPspTest, ThePrinterChooserTakesEachSelectionAndEscPutsBackTheFirst) {
  SelectPsp& f = OpenThree();
  ClickPrinterRow(0);
  ASSERT_TRUE(f.ListWork.Visible());
  EXPECT_EQ(f.ListWork.ListCount(), 3);
  EXPECT_EQ(f.ListWork.ListIndex(), 1);
  EXPECT_EQ(f.SavedPrinter(), 1);
  EXPECT_EQ(f.ActiveControl(), &f.ListWork);
  EXPECT_DOUBLE_EQ(f.ListWork.Top() + f.ListWork.Height(), f.ListPrn.Top());
  // Rewritten, the passports row has one no-break space after its title.
  EXPECT_EQ(f.ListPrn.List(0), kNbsp + "ПАСПОРТА:" + kNbsp + "PDF");

  input::Key(f, ui::vbKeyDown);
  EXPECT_EQ(Cfg().PspPrinter, 2);
  EXPECT_EQ(f.ListPrn.List(0), kNbsp + "ПАСПОРТА:" + kNbsp + "Zebra");
  input::Key(f, ui::vbKeyHome);
  EXPECT_EQ(Cfg().PspPrinter, 0);
  input::Key(f, ui::vbKeyEscape);
  EXPECT_FALSE(f.ListWork.Visible());
  EXPECT_EQ(Cfg().PspPrinter, 1);
  EXPECT_EQ(f.ListPrn.List(0), kNbsp + "ПАСПОРТА:" + kNbsp + "PDF");
  EXPECT_EQ(Cfg().StickerPrinter, 1);
  EXPECT_EQ(Cfg().InsertPrinter, 1);

  // Enter keeps the choice; the rows of the other kinds keep their form.
  ClickPrinterRow(2);
  ASSERT_TRUE(f.ListWork.Visible());
  EXPECT_EQ(f.ListWork.Tag(), "INSERT");
  input::Key(f, ui::vbKeyUp);
  input::Key(f, ui::vbKeyReturn);
  EXPECT_FALSE(f.ListWork.Visible());
  EXPECT_EQ(Cfg().InsertPrinter, 0);
  EXPECT_EQ(f.ListPrn.List(2), kNbsp + "ВКЛАДЫШИ:" + kNbsp + "HP LaserJet");
  EXPECT_EQ(f.ListPrn.List(1), kNbsp + "НАКЛЕЙКИ:" + kNbsp + kNbsp + kNbsp + "PDF");
  EXPECT_EQ(Value(0, 0), 1) << "the keys went to the chooser, not the grid";

  // Losing the focus keeps the choice too; the printers are settings and outlive "Закрыть".
  ClickPrinterRow(1);
  ASSERT_TRUE(f.ListWork.Visible());
  input::Click(f.ListWork, f.ListWork.Width() / 2, 2.5 * f.ListWork.ItemHeight() + 30);
  EXPECT_EQ(Cfg().StickerPrinter, 2);
  ClickCell(1, 0);
  EXPECT_FALSE(f.ListWork.Visible());
  input::Click(f.cmdClose);
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(Cfg().StickerPrinter, 2);
  EXPECT_EQ(Cfg().InsertPrinter, 0);
}

TEST_F(SelectPspTest, ARowMissingForAnUnsetPrinterShiftsNoOtherKind) {
  // The default printer is not among the installed ones, so the passports keep no printer.
  ui->SetPrinters({{"HP LaserJet"}, {"PDF"}, {"Zebra"}}, -1);
  Cfg().StickerPrinter = 2;
  Cfg().InsertPrinter = 0;
  SelectPsp& f = OpenThree();
  EXPECT_EQ(Cfg().PspPrinter, -1);
  ASSERT_EQ(f.ListPrn.ListCount(), 2);
  EXPECT_EQ(f.ListPrn.List(0), kNbsp + "НАКЛЕЙКИ:" + kNbsp + kNbsp + kNbsp + "Zebra");
  ClickPrinterRow(0);
  EXPECT_EQ(f.ListWork.Tag(), "STICKER");
  input::Key(f, ui::vbKeyUp);
  EXPECT_EQ(Cfg().StickerPrinter, 1);
  EXPECT_EQ(Cfg().PspPrinter, -1);
  EXPECT_EQ(f.ListPrn.List(0), kNbsp + "НАКЛЕЙКИ:" + kNbsp + kNbsp + kNbsp + "PDF");
  input::DblClick(f.ListWork, f.ListWork.Width() / 2, 0.5 * f.ListWork.ItemHeight() + 30);
  EXPECT_FALSE(f.ListWork.Visible());
  EXPECT_EQ(Cfg().StickerPrinter, 0);
  EXPECT_EQ(Cfg().InsertPrinter, 0);
  EXPECT_EQ(f.ListPrn.List(1), kNbsp + "ВКЛАДЫШИ:" + kNbsp + "HP LaserJet");
}

// ---------------------------------------------------------------------------------------------------- commands

TEST_F(SelectPspTest, TheModeButtonsFlipTheirSettings) {
  SelectPsp& f = OpenThree();
  input::Click(f.cmdAuto);
  EXPECT_EQ(Cfg().DuplexCtrl, 1);
  EXPECT_EQ(f.cmdAuto.Caption(), "Упр. печатью автоматическое");
  input::Click(f.cmdAuto);
  EXPECT_EQ(Cfg().DuplexCtrl, 0);
  EXPECT_EQ(f.cmdAuto.Caption(), "Упр. печатью ручное");

  const std::string box = std::string("Для того чтобы изменения типа наклеек вступили в силу") + stx::vbCrLf +
                          "нужно закрыть окно \"Паспорта\" и открыть его снова.";
  ui->ExpectMsgBox(ui::Exactly(box), ui::vbOK).Times(2);
  input::Click(f.cmdStickerMode);
  EXPECT_EQ(Cfg().StickerMode, 1);
  EXPECT_EQ(f.cmdStickerMode.Caption(), "Наклейка малая");
  input::Click(f.cmdStickerMode);
  EXPECT_EQ(Cfg().StickerMode, 0);
  EXPECT_EQ(f.cmdStickerMode.Caption(), "Наклейка большая");
  // Closed without output, the modes keep what the operator set.
  input::Click(f.cmdAuto);
  input::Close(f);
  EXPECT_EQ(Cfg().DuplexCtrl, 1);
}

TEST_F(SelectPspTest, TheDateBoxIsReadBeforeAnyOutput) {
  struct DateCase {
    const char* text;
    bool accepted;
    const char* docDate;
  };
  for (const DateCase& c :
       {DateCase{"", true, ""}, DateCase{"1.2.2025", true, "01.02.2025"}, DateCase{"03-04-2024", true, "03.04.2024"},
        DateCase{"32.13.2024", false, "15.12.2026"}, DateCase{"завтра", false, "15.12.2026"}}) {
    SCOPED_TRACE(c.text);
    DocDate() = "15.12.2026";
    SelectPsp& f = OpenThree();
    f.txtDate.Text(c.text);
    if (!c.accepted)
      ui->ExpectMsgBox(ui::Exactly(std::string("Неверно введена дата.") + stx::vbCrLf + "Исправьте, пожалуйста."),
                       ui::vbOK);
    input::Click(f.cmdPrint);
    EXPECT_EQ(DocDate(), c.docDate);
    EXPECT_EQ(f.IsLoaded(), !c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(DocOutput(), 0);
      EXPECT_TRUE(stickers[0]->At(-2).IsEmpty()) << "nothing was copied";
      EXPECT_EQ(f.ListPsp.TextMatrix(0, 0), SelectPsp::kMarkChosen);
      const auto& box = ui->Boxes().back();
      EXPECT_EQ(box.buttons, ui::vbExclamation | ui::vbSystemModal);
    }
    ui->VerifyScript();
    w->UnloadSilently();
  }
}

TEST_F(SelectPspTest, PrintAndPreviewLeaveTheChoicesForTheCaller) {
  struct OutputCase {
    const char* name;
    std::vector<Device> devices;
    bool preview;
    int32_t output;
  };
  const std::vector<OutputCase> cases = {
      {"passport only", {{1, 0, 0, "A 1"}, {0, kNa, 0, "B 2"}}, false, SelectPsp::kPassports},
      {"sticker only", {{0, 0, 1, "A 1"}}, false, SelectPsp::kStickers},
      {"insert only", {{kNa, 0, kNa, "A 1"}, {0, 1, 0, "B 2"}}, false, SelectPsp::kInserts},
      {"all kinds", {{1, 0, 1, "A 1"}, {0, 1, kNa, "B 2"}}, false, 7},
      {"preview", {{1, 0, 0, "A 1"}, {0, 0, 1, "B 2"}}, true, SelectPsp::kPassports | SelectPsp::kStickers | 8},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.devices);
    const DocListRef list = DocList();
    Open();
    input::Click(c.preview ? w->cmdView : w->cmdPrint);
    EXPECT_FALSE(w->IsLoaded());
    EXPECT_EQ(DocOutput(), c.output);
    EXPECT_EQ(DocDate(), "15.12.2026");
    // The lists stay, and the companions got each device's sticker and insert choice.
    EXPECT_EQ(DocList(), list);
    ASSERT_NE(DocSelPsp(), nullptr);
    ASSERT_NE(DocSelOther(), nullptr);
    for (size_t i = 0; i < c.devices.size(); ++i) {
      EXPECT_EQ(stx::CLng(stickers[i]->At(-2)), c.devices[i].sticker);
      EXPECT_EQ(stx::CLng(inserts[i]->At(-3)), c.devices[i].ins);
      EXPECT_EQ(stx::CLng(docs[i]->At(-5)), c.devices[i].psp);
    }
  }
}

TEST_F(SelectPspTest, NothingChosenTellsSoAndLeavesNothingToDo) {
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "Просмотр" : "Печать");
    Prepare({{1, 0, kNa, "A 1"}, {0, kNa, 0, "B 2"}});
    Open();
    ClickCell(0, 0);  // the only chosen one
    ui->ExpectMsgBox(ui::Exactly("Нет документов для вывода"), ui::vbOK);
    input::Click(preview ? w->cmdView : w->cmdPrint);
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbSystemModal);
    EXPECT_FALSE(w->IsLoaded());
    EXPECT_EQ(DocOutput(), 0) << "no preview bit without a document";
    EXPECT_NE(DocList(), nullptr);
    EXPECT_EQ(stx::CLng(inserts[0]->At(-3)), 0);
    EXPECT_EQ(stx::CLng(stickers[0]->At(-2)), kNa);
    ui->VerifyScript();
  }
}

TEST_F(SelectPspTest, EveryOtherCloseReleasesTheListsAndLeavesNothingToDo) {
  const std::vector<std::pair<const char*, std::function<void(SelectPsp&)>>> closes = {
      {"Закрыть", [](SelectPsp& f) { input::Click(f.cmdClose); }},
      {"close box", [](SelectPsp& f) { input::Close(f); }},
      {"session end", [](SelectPsp& f) { f.Unload(ui::vbAppWindows); }},
      {"by code", [](SelectPsp& f) { f.Unload(); }},
  };
  for (const auto& [name, close] : closes) {
    SCOPED_TRACE(name);
    SelectPsp& f = OpenThree();
    ClickCell(1, 0);
    DocDate() = "01.01.2020";
    close(f);
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(DocList(), nullptr);
    EXPECT_EQ(DocSelPsp(), nullptr);
    EXPECT_EQ(DocSelOther(), nullptr);
    EXPECT_EQ(DocOutput(), 0);
    EXPECT_EQ(DocDate(), "01.01.2020");
    // The caller's own references keep the entries, with the operator's change in them.
    EXPECT_EQ(Value(1, 0), 1);
  }
}

TEST_F(SelectPspTest, ACallerShowsItModallyAndReadsTheResultWhenItReturns) {
  Prepare({{0, 0, 0, "A 1"}, {kNa, 0, 0, "B 2"}});
  ui->ExpectModal("SelectPsp", [](ui::Form& f) {
    auto& s = static_cast<SelectPsp&>(f);
    input::Click(s.lblToggle[2]);
    input::Click(s.cmdView);
  });
  w = std::make_unique<SelectPsp>();
  w->Show(ui::vbModal);
  EXPECT_FALSE(w->IsLoaded());
  EXPECT_EQ(DocOutput(), SelectPsp::kStickers | SelectPsp::kPreview);
  EXPECT_EQ(stx::CLng(stickers[0]->At(-2)), 1);
  EXPECT_EQ(stx::CLng(stickers[1]->At(-2)), 1);
  EXPECT_EQ(stx::CLng(inserts[1]->At(-3)), 0);
}

TEST_F(SelectPspTest, ShortCompanionListsGetNoEntryPastTheirEnd) {
  Prepare({{1, 0, 1, "A 1"}, {0, 1, 1, "B 2"}, {0, 0, 1, "C 3"}}, 1);
  Open();
  input::Click(w->cmdPrint);
  EXPECT_EQ(DocOutput(), 7);
  EXPECT_EQ(DocSelPsp()->size(), 1u);
  EXPECT_EQ(DocSelOther()->size(), 1u);
  EXPECT_EQ(stx::CLng(stickers[0]->At(-2)), 1);
  EXPECT_EQ(stx::CLng(inserts[0]->At(-3)), 0);
}

// ---------------------------------------------------------------------------------------------------- layout

TEST_F(SelectPspTest, TheLayoutFollowsTheWindowAndKeepsItsLeastSize) {
  SelectPsp& f = OpenThree();
  const double m = 60;
  auto check = [&] {
    EXPECT_DOUBLE_EQ(f.ListPsp.Top(), f.lblToggle[0].Top() + f.lblToggle[0].Height());
    EXPECT_DOUBLE_EQ(f.cmdPrint.Top(), f.ListPsp.Top() + f.ListPsp.Height());
    EXPECT_DOUBLE_EQ(f.cmdView.Top(), f.cmdPrint.Top());
    EXPECT_DOUBLE_EQ(f.txtDate.Top(), f.cmdPrint.Top() + f.cmdPrint.Height() + m);
    EXPECT_DOUBLE_EQ(f.cmdAuto.Top(), f.txtDate.Top() + f.txtDate.Height() + m);
    EXPECT_DOUBLE_EQ(f.ListPrn.Top(), f.cmdAuto.Top() + f.cmdAuto.Height() + m);
    EXPECT_DOUBLE_EQ(f.cmdStickerMode.Top(), f.ListPrn.Top() + f.ListPrn.Height() + m);
    EXPECT_DOUBLE_EQ(f.Height(), f.FrameHeight() + f.cmdStickerMode.Top() + f.cmdStickerMode.Height() + 2 * m);
    const double gw = f.ListPsp.Width();
    EXPECT_DOUBLE_EQ(gw, f.ScaleWidth() - 2 * f.ListPsp.Left());
    for (const ui::Control* c :
         std::initializer_list<const ui::Control*>{&f.txtDate, &f.cmdAuto, &f.cmdStickerMode, &f.ListPrn, &f.ListWork})
      EXPECT_DOUBLE_EQ(c->Width(), gw) << c->Name();
    double cols = 0;
    for (int c = 0; c < 5; ++c) cols += f.ListPsp.ColWidth(c);
    EXPECT_DOUBLE_EQ(cols, gw);
    EXPECT_DOUBLE_EQ(f.lblToggle[3].Width(), f.ListPsp.ColWidth(3));
    EXPECT_DOUBLE_EQ(f.lblToggle[4].Left(), f.lblToggle[3].Left() + f.lblToggle[3].Width());
    // The three buttons share the grid's width, side by side.
    EXPECT_DOUBLE_EQ(f.cmdView.Left(), f.cmdPrint.Left() + f.cmdPrint.Width());
    EXPECT_DOUBLE_EQ(f.cmdClose.Left(), f.cmdView.Left() + f.cmdView.Width());
    EXPECT_NEAR(f.cmdClose.Left() + f.cmdClose.Width() - f.cmdPrint.Left(), gw, 2);
  };
  EXPECT_EQ(f.MinGridWidth(), 1020 + 1320 + 1260);
  EXPECT_DOUBLE_EQ(f.ListPsp.Left(), 120);
  EXPECT_DOUBLE_EQ(f.lblToggle[1].Left(), 450);
  EXPECT_DOUBLE_EQ(f.lblToggle[2].Left(), 780);
  check();

  // Wider and higher: the grid takes the room.
  const double grid = f.ListPsp.Height();
  f.InputMove(f.Left(), f.Top(), 7000, f.Height() + 900);
  EXPECT_DOUBLE_EQ(f.ListPsp.Height(), grid + 900);
  check();

  // Lower than its content: the grid keeps three rows and the window fits it again.
  f.InputMove(f.Left(), f.Top(), 7000, 2000);
  EXPECT_DOUBLE_EQ(f.ListPsp.Height(), 3 * f.ListPsp.RowHeight(0));
  EXPECT_GT(f.Height(), 2000);
  check();

  // Narrower than the buttons: it springs back to them, its height staying.
  const double height = f.Height();
  f.InputMove(f.Left(), f.Top(), 1500, height);
  EXPECT_DOUBLE_EQ(f.Width(), 2 * 120 + f.FrameWidth() + f.MinGridWidth());
  EXPECT_DOUBLE_EQ(f.Height(), height);
  EXPECT_DOUBLE_EQ(f.cmdPrint.Width(), 1020);
  check();
}

TEST_F(SelectPspTest, ThePlaceIsKeptAndASavedPlaceOffTheScreenOpensInsideIt) {
  {
    SelectPsp& f = OpenThree();
    // An unsaved place: the slot stays empty until the shown window closes, so that a session ended meanwhile
    // keeps no place the window had before the operator saw it.
    EXPECT_EQ(WinPos()[SelectPsp::kSlot].Width, 0);
    f.InputMove(900, 800, 6000, f.Height());
    input::Close(f);
    EXPECT_EQ(f.WinSlot(), -1);
    EXPECT_EQ(WinPos()[SelectPsp::kSlot].Left, 900);
    EXPECT_EQ(WinPos()[SelectPsp::kSlot].Top, 800);
    EXPECT_EQ(WinPos()[SelectPsp::kSlot].Width, 6000);
  }
  ui->SetScreen(800, 600, 15);  // 12000 x 9000 twips
  WinPos()[SelectPsp::kSlot] = {10000, -300, 6000, 8600};
  SelectPsp& f = OpenThree();
  EXPECT_DOUBLE_EQ(f.Left(), 12000 - 6000);
  EXPECT_DOUBLE_EQ(f.Top(), 0);
  EXPECT_DOUBLE_EQ(f.Width(), 6000);
  EXPECT_LE(f.Top() + f.Height(), 9000);
  // A maximised or minimised window keeps the place it had.
  f.InputWindowState(ui::vbMinimized);
  WinPos()[SelectPsp::kSlot] = {1, 2, 3000, 4000};
  input::Close(f);
  EXPECT_EQ(WinPos()[SelectPsp::kSlot].Left, 1);
}

}  // namespace
