// The order-option window on the headless window model: the rows each family shows, the diameter and closing rules
// applied when the editor is filled, the rules the operator's changes go through, what reaches the device, and how
// the window closes. The device is a stand-in; the device record's side is tested with the record.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "barcode/inpstripf.h"
#include "config/settings.h"
#include "controls/rowedit/qrnedit.h"
#include "platform/basic/datetime.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/ui_testing.h"
#include "tests/barcode/test_support.h"
#include "tests/controls/rowedit/rowedit_testing.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using R = BarCodeC::RowKind;

// Takes the platform's date apart and puts it back together as the calendar type OrderPart0
// expects. The month and day casts are needed because the chrono constructors take unsigned
// values.
std::chrono::year_month_day Today() {
  const stx::Date d = stx::Today();
  return std::chrono::year_month_day{std::chrono::year{stx::Year(d)},
                                     std::chrono::month{static_cast<unsigned>(stx::Month(d))},
                                     std::chrono::day{static_cast<unsigned>(stx::Day(d))}};
}

using rowedit_test::Part;

class OptionEditorTest : public BarCodeTest {
 protected:
  void SetUp() override {
    BarCodeTest::SetUp();
    // Closing a window writes its place into this shared slot, so it is emptied here. Otherwise
    // the place left by one test would decide where the next test's window opens.
    WinPos()[InpStripF::kSlot] = {};
    snr.devNum = "1234";
  }
  void TearDown() override {
    // The order object lets go of the device and the editor while both still exist; unloading the
    // window comes after that.
    bc.EdCtrl(nullptr, nullptr);
    win.Unload();
    BarCodeTest::TearDown();
  }

  // The order object of code for the device, bound to the shown window's editor.
  void Open(const std::string& code, const std::string& diameter) {
    // The defaults are taken from snr at this point, so devVer, feature and the numeric diameter
    // have to be set before Open is called. The diameter text matters later, when EdCtrl fills the
    // rows, which is why it may be assigned in between.
    bc = FromCatalogue(code, snr);
    snr.diameterTxt = diameter;
    win.Show();
    bc.EdCtrl(&snr, &ed);
  }
  // The index depends on the family bc holds at the moment: the contact material is row 5 for 410Л
  // but row 6 for 410Л+. It has to be asked for again after each Open rather than kept.
  int16_t Row(R kind) const { return static_cast<int16_t>(bc.ItemIndex(kind)); }
  std::string Shown(R kind) const { return ed.Text(Row(kind)); }
  bool Editable(R kind) const { return ed.CanEdit(Row(kind)); }
  // Reads the option value that goes into the order code, not the text on screen. The row index
  // doubles as the field index in bc.
  int32_t Field(R kind) const { return bc.PrmV(bc.ItemIndex(kind)); }

  // The operator opens a list row with a double click, picks an entry and presses Return.
  void Choose(R kind, int entry) {
    // A family without such a row fails here instead of clicking a control that does not exist.
    // The assertion leaves this helper, not the test that called it.
    ASSERT_GE(Row(kind), 0);
    rowedit_test::ChooseEntry(win, ed, Row(kind), entry);
  }
  // The operator types over a text or number row; Return commits unless commit is false.
  void Type(int16_t row, const std::string& text, bool commit = true) {
    input::DblClick(Part(ed, "lblValue", row));
    auto& box = Part<ui::TextBox>(ed, "EditVal");
    ASSERT_TRUE(box.Visible());
    // The old text is selected as a whole so that the typed characters replace it instead of being
    // added to it.
    box.SelStart(0);
    box.SelLength(static_cast<int>(box.Text().size()));
    input::TypeOn(box, text);
    // With commit false the box stays open with its text uncommitted, the state the closing test
    // needs.
    if (commit) input::KeyOn(box, ui::vbKeyReturn);
  }
  // The order code expected from the present state: device number, date and request number from
  // the device, then the bar and the options packed by bc. Comparing the BarCode row with it shows
  // that the editor rebuilt its row after a change.
  std::string Code() const { return BarCodeM::OrderPart0(snr.devNum, Today(), snr.requestN) + "|" + bc.CreateBC2(); }

  // The headless display is declared ahead of the window so that it is constructed first and
  // destroyed last.
  stx::uitest::HeadlessUi ui;
  FakeSensor snr;
  InpStripF win;
  // An alias into the window, so it has to be declared after win.
  QRNEdit& ed = win.EdBox;
  BarCodeC bc;
};

// The titles are samples; the row count closes the gap, since BarCode has to be the last row. For
// 410Л it is row 14, so 15 rows are expected. 410Л+ has one more option at row 5, which moves the
// contact material from 5 to 6, the last option from 13 to 14 and BarCode to 15.
TEST_F(OptionEditorTest, EachFamilyShowsItsRowsThenTheOrderCodeAndClose) {
  struct Case {
    std::string code;
    std::vector<std::pair<int, std::string>> titles;  // row, title
    int barCodeRow;
  };
  const Case cases[] = {
      {"410Л", {{0, "Номер заявки"}, {4, "Ду"}, {5, "Материал контактов"}, {13, "Наличие КМЧ"}}, 14},
      {"410Л+", {{5, "Наличие модуля активных выходов"}, {6, "Материал контактов"}, {14, "Наличие КМЧ"}}, 15},
      {"440ЛА", {{3, "Диапазон измерений"}, {10, "Наличие реверса"}, {13, "Наличие КМЧ"}}, 14},
      {"111", {{4, "Назначение"}, {15, "Наличие реверса"}, {17, "Наличие КМЧ"}}, 18},
      {"911А", {{15, "Наличие модуля Ethernet"}, {18, "Наличие КМЧ"}}, 19},
      {"113", {{3, "Диаметр расходомер/трубопровод"}, {7, "Наличие КМЧ"}}, 8},
      {"ОС", {{7, "Тип присоединения"}, {14, "Поворот индикатора"}, {16, "Наличие КМЧ"}}, 17},
      {"ЛОРК", {{1, "Вариант питания"}, {5, "Наличие КМЧ"}}, 6},
      {"РЛМ-222", {{1, "Диаметр расходомер/трубопровод"}, {2, "Наличие КМЧ"}}, 3},
      {"010", {{15, "Материал внутр. фланцев"}, {16, "Наличие индикатора"}}, 17},
      {"410", {{8, "Модуль сигнала направления потока"}, {10, "Наличие защитных колец"}}, 11},
  };
  // The same editor is filled again for each family. The exact row count and the single command
  // therefore also show that nothing of the previous family is left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Open(c.code, "50");
    for (const auto& [row, title] : c.titles) EXPECT_EQ(ed.ItemCaption(static_cast<int16_t>(row)), title);
    EXPECT_EQ(ed.ItemCount(), c.barCodeRow + 1);
    EXPECT_EQ(ed.ItemCaption(static_cast<int16_t>(c.barCodeRow)), "BarCode");
    EXPECT_EQ(bc.BarCodeIndex(), c.barCodeRow);
    ASSERT_EQ(ed.CmdCount(), 1);
    EXPECT_EQ(ed.CmdCaption(0), "Закрыть");
  }
}

TEST_F(OptionEditorTest, TheCaptionNamesTheVariantAndTheDevice) {
  const std::pair<std::string, std::string> cases[] = {
      {"410Л", "ГТЛН-410Л №1234"}, {"111", "ТРЕВИ-111 №1234"},   {"911А", "КОРВИНТ-911А №1234"},
      {"113", "РЛМ-113 №1234"},    {"ОС", "ПЕЛ-ОС №1234"},       {"ЛОРК", "АЛПО-311 №1234"},
      {"РЛМ-222", "АЛПО РЛМ-222 №1234"}, {"ДК400", "ДК400 №1234"}, {"010", "ГТ-010 №1234"},
      {"410", "ГТ-410 №1234"},
  };
  for (const auto& [code, caption] : cases) {
    Open(code, "50");
    EXPECT_EQ(ed.Caption(), caption);
  }
  // Firmware variant 2 changes the prefix in front of the same 311. It is set before Open, because
  // the caption is made when the editor is filled.
  snr.devVer = 2;
  Open("ЛОРК", "50");
  EXPECT_EQ(ed.Caption(), "KEL-311 №1234");
}

TEST_F(OptionEditorTest, AFamilyWithoutRowsLeavesTheEditorEmptyAndUnbound) {
  // A leftover row is put in first; on an editor that was empty from the start the zero counts
  // below would prove nothing.
  ed.AddItem("Старое", stx::Variant::FromLong(1), stx::Variant::FromLong(3));
  bc = FromCatalogue("ЛИМ", snr);
  bc.EdCtrl(&snr, &ed);
  // Although an editor was passed in, the order object does not hold on to it when its family has
  // no rows to show.
  EXPECT_EQ(bc.EdCtrl(), nullptr);
  EXPECT_EQ(ed.ItemCount(), 0);
  EXPECT_EQ(ed.CmdCount(), 0);
  EXPECT_EQ(ed.Caption(), "");
}

TEST_F(OptionEditorTest, APlasticTubeOfFamily36LocksItsLiningAndConnection) {
  snr.requestN = 123;
  Open("410Л", "50");
  EXPECT_EQ(Shown(R::kRowRequest), "123");
  EXPECT_EQ(Shown(R::kRowDn), "50");
  EXPECT_FALSE(Editable(R::kRowDn));
  EXPECT_EQ(Shown(R::kRowTube), "Пластик");
  // Nobody chose these values: the plastic tube brings the absent lining with it, and both the
  // lining and the connection are locked.
  EXPECT_EQ(Shown(R::kRowLining), "Футеровка отсутствует");
  EXPECT_FALSE(Editable(R::kRowLining));
  EXPECT_FALSE(Editable(R::kRowConnect));
  EXPECT_EQ(ed.ColorValueLock(), 0xFFFF80);
  // The first half of the code is laid out by position: characters 0 to 6 are the device number
  // padded on the left with N, 7 to 10 depend on the date, 11 to 15 are the request number padded
  // with zeros. The date part is cut out of a code made for an empty number and request 0, so the
  // other parts are spelled out here independently.
  EXPECT_EQ(ed.Text(bc.BarCodeIndex()), "NNN1234" + BarCodeM::OrderPart0("", Today(), 0).substr(7, 4) +
                                            "00123|0001200C1B00");
}

// For 410Л the diameters walk through the limits. At 15 and 65 only the tube is locked, to metal;
// at 100 the casing is locked too; at 200 the housing joins them and the connection turns into
// Фланцевое. Families 40, 41 and 48 have the connection locked at 15 or 200, where the diameter
// settles it.
TEST_F(OptionEditorTest, TheDiameterDecidesConnectionTubeCasingAndHousing) {
  struct Case {
    std::string code, diameter;
    int devVer, feature;
    std::string connect;
    bool connectEditable;
    std::optional<bool> tubeEditable, casingEditable, housingEditable;  // families 36-38 only
  };
  const Case cases[] = {
      {"410Л", "15", 0, 0, "Сэндвич", true, false, true, true},
      {"410Л", "200", 0, 0, "Фланцевое", true, false, false, false},
      {"410Л", "65", 0, 0, "Сэндвич", true, false, true, true},
      {"410Л", "100", 0, 0, "Сэндвич", true, false, false, true},
      {"410Ф+", "200", 0, 0, "Фланцевое", true, false, false, false},
      {"440ЛА", "50", 6, 1, "Сэндвич", false, {}, {}, {}},
      {"440ФА", "200", 6, 1, "Сэндвич", false, false, false, false},
      {"111", "15", 0, 0, "Сэндвич", false, {}, {}, {}},
      {"111", "200", 0, 0, "Фланцевое", false, {}, {}, {}},
      {"111", "50", 0, 0, "Сэндвич", true, {}, {}, {}},
      {"911А", "200", 0, 0, "Фланцевое", false, {}, {}, {}},
      {"ОС", "15", 0, 0, "Сэндвич", false, {}, {}, {}},
      {"ОС", "200", 0, 0, "Фланцевое", false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + c.diameter);
    // Both are assigned for every case, zeros included, so that no case inherits them from the one
    // before. Version 6 with feature 1 keeps the connection at a locked Сэндвич, even for 440ФА at
    // diameter 200, where 410Ф+ shows Фланцевое.
    snr.devVer = c.devVer;
    snr.feature = c.feature;
    Open(c.code, c.diameter);
    EXPECT_EQ(Shown(R::kRowConnect), c.connect);
    EXPECT_EQ(Editable(R::kRowConnect), c.connectEditable);
    // This asks whether the case states an expectation at all, not whether the row is editable;
    // the expected answer is the value inside the optional.
    if (c.tubeEditable) {
      EXPECT_EQ(Editable(R::kRowTube), *c.tubeEditable);
      if (!*c.tubeEditable) {
        EXPECT_EQ(Shown(R::kRowTube), "Металл");
      }
      EXPECT_EQ(Shown(R::kRowContacts), "Нерж. сталь") << "the closing step of 36-38";
    }
    if (c.casingEditable) {
      EXPECT_EQ(Editable(R::kRowCasing), *c.casingEditable);
    }
    if (c.housingEditable) {
      EXPECT_EQ(Editable(R::kRowHousing), *c.housingEditable);
    }
  }
}

TEST_F(OptionEditorTest, FoodGradeFixesRingsGasketsContactsProtectionAndConnection) {
  // Each pair holds a diameter and the connection expected once food grade is left again.
  for (const auto& [diameter, later] : {std::pair<std::string, std::string>{"15", "Сэндвич"},
                                        {"50", "Фланцевое"}, {"200", "Фланцевое"}}) {
    SCOPED_TRACE(diameter);
    Open("ОСЕХ", diameter);
    Choose(R::kRowDuty, 2);
    EXPECT_EQ(Shown(R::kRowDuty), "Пищевое");
    EXPECT_EQ(Shown(R::kRowRings), "Нет");
    EXPECT_EQ(Shown(R::kRowGaskets), "Отсутствуют");
    EXPECT_EQ(Shown(R::kRowContacts), "Нерж. сталь");
    EXPECT_EQ(Shown(R::kRowExProof), "Обычное");
    EXPECT_EQ(Shown(R::kRowConnect), "Резьбовое");
    for (R kind : {R::kRowRings, R::kRowContacts, R::kRowExProof, R::kRowConnect}) EXPECT_FALSE(Editable(kind));
    // The gaskets are changed to Отсутствуют like the other options but stay open to the operator,
    // which is why they are missing from the locked rows above.
    EXPECT_TRUE(Editable(R::kRowGaskets));
    EXPECT_EQ(Field(R::kRowGaskets), 2);

    // Leaving food grade unlocks the three options, but the threaded connection does not stay. At
    // 15 and 200 the diameter settles the connection and keeps it locked; at 50 it becomes
    // Фланцевое and can be changed.
    Choose(R::kRowDuty, 1);
    EXPECT_EQ(Shown(R::kRowConnect), later);
    EXPECT_EQ(Editable(R::kRowConnect), diameter == "50");
    for (R kind : {R::kRowRings, R::kRowContacts, R::kRowExProof}) EXPECT_TRUE(Editable(kind));
  }
}

TEST_F(OptionEditorTest, PlasticTubeSetsNoLiningAndNoLiningIsNotChosenDirectly) {
  Open("410Л", "25");
  // Entry 0 is the metal tube. It replaces the absent lining with a real one and opens both rows
  // that the plastic tube had locked.
  Choose(R::kRowTube, 0);
  EXPECT_EQ(Shown(R::kRowLining), "Фторопласт");
  EXPECT_TRUE(Editable(R::kRowLining));
  EXPECT_TRUE(Editable(R::kRowConnect));

  Choose(R::kRowLining, 2);  // refused: no box, row and field as they were
  EXPECT_EQ(Shown(R::kRowLining), "Фторопласт");
  EXPECT_EQ(Field(R::kRowLining), 1);

  // The lining value 2 that was refused as a direct choice is now set by the tube rule, so the
  // refusal must apply to the operator's choice and not to the field itself.
  Choose(R::kRowTube, 1);
  EXPECT_EQ(Shown(R::kRowTube), "Пластик");
  EXPECT_EQ(Shown(R::kRowLining), "Футеровка отсутствует");
  EXPECT_EQ(Field(R::kRowLining), 2);
  EXPECT_FALSE(Editable(R::kRowLining));
  EXPECT_FALSE(Editable(R::kRowConnect));
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(OptionEditorTest, WearResistantFamily40RefusesTantalum) {
  Open("111А", "50");
  ASSERT_EQ(Shown(R::kRowContacts), "Тантал");
  // Entry 2 changes a second row as well: the tantalum contacts, no longer allowed, give way to
  // titanium. Choosing entry 1 for the contacts afterwards is refused, and the field stays at 2.
  Choose(R::kRowPurpose, 2);
  EXPECT_EQ(Shown(R::kRowPurpose), "Износостойкое");
  EXPECT_EQ(Shown(R::kRowContacts), "Титан");
  Choose(R::kRowContacts, 1);
  EXPECT_EQ(Shown(R::kRowContacts), "Титан");
  EXPECT_EQ(Field(R::kRowContacts), 2);
  // Entry 0 goes further than refusing one material: it sets stainless steel and locks the row.
  Choose(R::kRowPurpose, 0);
  EXPECT_EQ(Shown(R::kRowContacts), "Нерж. сталь");
  EXPECT_FALSE(Editable(R::kRowContacts));
}

TEST_F(OptionEditorTest, Family582RangeDecidesSubVariantAndAccuracy) {
  Open("110", "50");
  // 110 belongs to sub-variant 1, where the model, range and accuracy are all fixed. The codes
  // below start from the other two sub-variants, 0 and 2.
  ASSERT_EQ(bc.SubVariant(), 1);
  EXPECT_FALSE(Editable(R::kRowModel));
  EXPECT_FALSE(Editable(R::kRowRange));
  EXPECT_FALSE(Editable(R::kRowAccuracy));

  for (const std::string code : {"410", "410С"}) {
    SCOPED_TRACE(code);
    Open(code, "50");
    EXPECT_TRUE(Editable(R::kRowModel));
    EXPECT_TRUE(Editable(R::kRowRange));
    // Range 2 moves 410С from sub-variant 2 to 0, so its text loses the С. The text 420 reads as 4
    // for no indicator, 2 for the range and 0. The accuracy follows the range: 2% here, 1% after
    // going back to range 0.
    Choose(R::kRowRange, 2);
    EXPECT_EQ(bc.SubVariant(), 0);
    EXPECT_EQ(Shown(R::kRowAccuracy), "2%");
    EXPECT_EQ(bc.CrtDMode(""), "420") << "no trailing С";
    Choose(R::kRowRange, 0);
    EXPECT_EQ(Shown(R::kRowAccuracy), "1%");
  }
}

TEST_F(OptionEditorTest, ANegativeRequestNumberIsTakenAsItsMagnitude) {
  Open("410Л", "50");
  Type(Row(R::kRowRequest), "-123");
  EXPECT_EQ(Shown(R::kRowRequest), "123");
  // Field 0 is the request number. The sign has to be gone in each of the four places checked
  // here: the row, the field, the device and the order code.
  EXPECT_EQ(bc.PrmV(0), 123);
  EXPECT_EQ(snr.requestN, 123);
  const std::string code = ed.Text(bc.BarCodeIndex());
  EXPECT_EQ(code.substr(11, 5), "00123");
  EXPECT_EQ(code, Code());
}

// The order code keeps five digits of the request number: a longer one is refused with a word, as is a text that is
// no number, which the row's kind leaves open in the editor.
TEST_F(OptionEditorTest, ARequestNumberTheOrderCodeCannotCarryIsRefusedWithAWord) {
  // A number that is too long and a text that is no number are refused differently. The first
  // closes the edit and brings back the old number; the second leaves the edit open for
  // correction. The limit applies to the magnitude: -99999 is taken as 99999, while 100000 is
  // already too long.
  struct Case {
    const char* typed;
    const char* box;  // the box's line after the number typed; none when the number is taken
    const char* shown;
    bool open;  // the edit stays open on the row
  };
  const std::string tooLong =
      "в код заказа входят только пять цифр номера заявки (не более 99999).\r\n"
      "Оставлен прежний номер.";
  const Case cases[] = {
      {"99999", nullptr, "99999", false},        {"12345", nullptr, "12345", false},
      {"-99999", nullptr, "99999", false},       {"123456", tooLong.c_str(), "77", false},
      {"100000", tooLong.c_str(), "77", false},  {"1234567", tooLong.c_str(), "77", false},
      {"-123456", tooLong.c_str(), "77", false}, {"abc", "номер заявки - целое число не более 99999.", "77", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Accepted numbers are written to the device, so each case has to start again from 77.
    snr.requestN = 77;
    Open("410Л", "50");
    const std::string code = ed.Text(bc.BarCodeIndex());
    if (c.box) {
      // The expectation is registered before typing, because the box appears while Return is being
      // handled. Its text repeats what was typed, including a minus sign.
      ui->ExpectMsgBox(stx::ui::Exactly(std::string("Номер заявки не принят:\r\n") + c.typed + "\r\n" + c.box),
                       stx::ui::vbOK);
    }
    Type(Row(R::kRowRequest), c.typed);
    EXPECT_EQ(Part<ui::TextBox>(ed, "EditVal").Visible(), c.open);
    // Drops the text still being edited, so that the row can be checked for its old value and the
    // next case starts without an open edit.
    if (c.open) ed.EndEdit(false);
    EXPECT_EQ(Shown(R::kRowRequest), c.shown);
    if (c.box) {
      ASSERT_FALSE(ui->Boxes().empty());
      EXPECT_EQ(ui->Boxes().back().buttons, stx::ui::vbExclamation | stx::ui::vbSystemModal);
      EXPECT_EQ(snr.requestN, 77) << "the device keeps its number";
      EXPECT_EQ(bc.PrmV(0), 77);
      EXPECT_EQ(ed.Text(bc.BarCodeIndex()), code) << "the order code is the one of before";
    } else {
      EXPECT_EQ(snr.requestN, std::stoi(c.shown));
      EXPECT_EQ(ed.Text(bc.BarCodeIndex()).substr(11, 5), std::string(c.shown).substr(0, 5));
      EXPECT_EQ(ed.Text(bc.BarCodeIndex()), Code());
    }
  }
}

TEST_F(OptionEditorTest, AnUnknownDiameterMakesTheEditorReadOnly) {
  struct Case {
    std::string code, diameter;
  };
  // 65 is a good diameter for 410Л but has no meter and pipe pair, so for 113 and РЛМ-222 it
  // counts as wrong just like a text that is no number.
  const Case cases[] = {{"410Л", "abc"}, {"111", ""}, {"113", "65"}, {"113", "abc"}, {"РЛМ-222", "65"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + c.diameter);
    Open(c.code, c.diameter);
    const R kind = c.code == "113" || c.code == "РЛМ-222" ? R::kRowDnPair : R::kRowDn;
    EXPECT_EQ(Shown(kind), "Ошибочный ДУ");
    EXPECT_EQ(ed.ItemColorVal(Row(kind)), 0x80C0FF);
    // The field is -1, which no entry of the list can have, so a wrong diameter cannot pass for
    // the first one.
    EXPECT_EQ(Field(kind), -1);
    EXPECT_FALSE(ed.CanEditValue());
    // The request number is normally open to the operator. A double click on it that opens no box
    // shows that the whole editor is locked, not just the diameter row.
    input::DblClick(Part(ed, "lblValue", Row(R::kRowRequest)));
    EXPECT_FALSE(Part<ui::TextBox>(ed, "EditVal").Visible());
  }
}

TEST_F(OptionEditorTest, TheMeterPipePairFollowsTheDiameter) {
  Open("113", "50");
  EXPECT_EQ(Shown(R::kRowDnPair), "50/100");
  EXPECT_TRUE(ed.CanEditValue());
  // The numeric diameter chooses the default pair when the order object is made, and the text is
  // used when the rows are filled, so both have to say 32.
  snr.diameter = 32;
  Open("РЛМ-222", "32");
  // Pair 1 replaces the default pair 0, and binding again runs the diameter rule a second time.
  // The rule must accept any pair whose meter is 32 and not fall back to the first.
  bc.PrmV(1, 1);
  bc.EdCtrl(&snr, &ed);
  EXPECT_EQ(Shown(R::kRowDnPair), "32/100") << "a pair of the same meter stays";
}

TEST_F(OptionEditorTest, APastedCodeOfTheFamilySetsEveryRowAndLeavesTheDevice) {
  BarCodeC other = FromCatalogue("510Ф");
  other.PrmV(2, 1);   // indicator
  other.PrmV(11, 2);  // rotation
  // The first half reads as device 999, date part 0105 and request 777, none of which match the
  // device under test. The second half is packed from the options set above.
  const std::string pasted = "NNNN999010500777|" + other.CreateBC2();
  // Differs from the pasted 777, so that a write to the device would show.
  snr.requestN = 5;
  Open("410Л", "50");
  const FakeSensor before = snr;
  Type(static_cast<int16_t>(bc.BarCodeIndex()), pasted);
  // The row keeps the pasted text itself, foreign device number and date included, instead of a
  // code rebuilt from the device.
  EXPECT_EQ(ed.Text(bc.BarCodeIndex()), pasted);
  EXPECT_EQ(Shown(R::kRowIndicator), "Есть");
  EXPECT_EQ(Shown(R::kRowRotation), "180");
  EXPECT_EQ(Shown(R::kRowConnect), "Фланцевое");
  EXPECT_EQ(Shown(R::kRowRequest), "777");
  EXPECT_EQ(bc.CreateBC2(), other.CreateBC2());
  // Unlike a number typed into its own row, the pasted request number appears in the editor but
  // does not reach the device.
  EXPECT_EQ(snr.requestN, before.requestN);
  EXPECT_EQ(snr.diameterTxt, before.diameterTxt);
  EXPECT_EQ(snr.reverse, before.reverse);
  EXPECT_EQ(snr.feature, before.feature);

  // Another family's code, or no code at all, is refused like any refused change, and the operator is told so: the
  // previous code stays, which a slip of typing would otherwise hide.
  const std::string bc2 = bc.CreateBC2();
  for (const std::string& text :
       {"NNNN999010500777|" + FromCatalogue("111").CreateBC2(), std::string("abc"), std::string("ABC|XYZ")}) {
    ui->ExpectMsgBox(stx::ui::Exactly("Код заказа не принят:\r\n" + text +
                                      "\r\nон не читается или относится к другому типу прибора.\r\n"
                                      "Оставлен прежний код."),
                     stx::ui::vbOK);
    Type(static_cast<int16_t>(bc.BarCodeIndex()), text);
    EXPECT_EQ(ed.Text(bc.BarCodeIndex()), pasted);
    EXPECT_EQ(bc.FamilyCode(), 36);
    EXPECT_EQ(bc.CreateBC2(), bc2);
  }
}

TEST_F(OptionEditorTest, OptionsMirroringTheDeviceAreWrittenBack) {
  Open("ЛОРК", "50");
  ASSERT_EQ(Shown(R::kRowPower), "Батарейка");
  // The value is mirrored with the opposite sense: power entry 0 corresponds to feature 1 in the
  // device.
  Choose(R::kRowPower, 0);
  EXPECT_EQ(snr.feature, 1);
  Open("410Л", "50");
  Choose(R::kRowReverse, 1);
  EXPECT_TRUE(snr.reverse);
  EXPECT_EQ(ed.Text(bc.BarCodeIndex()), Code());
}

TEST_F(OptionEditorTest, CloseCommitsATypedValueOtherClosingDropsIt) {
  Open("410Л", "50");
  // The number is left uncommitted on purpose; the click on the close command has to commit it
  // before the window goes.
  Type(Row(R::kRowRequest), "77", false);
  input::Click(Part(ed, "lblCommand", 0));
  EXPECT_FALSE(win.Visible());
  EXPECT_EQ(snr.requestN, 77);

  // The window can be shown again without another EdCtrl, since the order object is still bound to
  // its editor.
  win.Show();
  Type(Row(R::kRowRequest), "88", false);
  win.Move(300, 450, 6000, win.Height());
  // Closing the window itself unloads it and discards the typed 88, so the device keeps 77. The
  // place is stored all the same.
  EXPECT_TRUE(input::Close(win));
  EXPECT_FALSE(win.IsLoaded());
  EXPECT_EQ(snr.requestN, 77);
  const WinPosRec& p = WinPos()[InpStripF::kSlot];
  EXPECT_EQ(p.Left, 300);
  EXPECT_EQ(p.Top, 450);
  EXPECT_EQ(p.Width, 6000);
}

TEST_F(OptionEditorTest, TheWindowKeepsItsPlaceOnScreenAndFitsTheEditor) {
  // 800 by 600 pixels at 15 twips each make 12000 by 9000 twips. The kept width of 20000 is cut to
  // 12000, which leaves 0 as the only left position that fits, and the kept top of 8800 has to
  // move up.
  ui->SetScreen(800, 600, 15);
  WinPos()[InpStripF::kSlot] = {11000, 8800, 20000, 500};
  Open("410Л", "50");
  EXPECT_EQ(win.Width(), 12000) << "cut to the screen";
  EXPECT_EQ(win.Left(), 0);
  EXPECT_LE(win.Top() + win.Height(), 9000);
  EXPECT_TRUE(win.Topmost());
  EXPECT_FALSE(win.ShowInTaskbar());
  EXPECT_FALSE(win.ControlBox());
  win.Width(7000);
  // The editor is resized with the window so that equal margins remain on both sides; the last
  // term takes out the window's own frame.
  EXPECT_DOUBLE_EQ(win.Width() - ed.Width(), 2 * ed.Left() + (win.Width() - win.ScaleWidth()));
  EXPECT_DOUBLE_EQ(win.Height() - ed.Height(), 2 * ed.Top() + (win.Height() - win.ScaleHeight()));
}

// A kept place is where the window opens, not the screen's middle it opens at without one; one reaching beyond the
// screen's right or lower edge comes back inside at that edge, and one wider than the screen is cut to it. Without a
// kept place the slot stays empty while the window is shown, and its close keeps the place it was shown at.
TEST_F(OptionEditorTest, TheWindowOpensAtItsKeptPlaceBroughtInsideTheScreen) {
  ui->SetScreen(1600, 1000, 15);  // 24000 x 15000 twips
  Open("410Л", "50");
  const double width = win.Width(), height = win.Height();  // fitted to the options, at no kept place
  // The middle is rounded to whole pixels of 15 twips. A window 6000 wide, for example, would open
  // at (24000 - 6000) / 2 = 9000.
  EXPECT_DOUBLE_EQ(win.Left(), std::round((24000 - width) / 2 / 15) * 15);
  EXPECT_EQ(WinPos()[InpStripF::kSlot].Width, 0) << "the place at load was kept";
  const double middleTop = win.Top();
  EXPECT_TRUE(input::Close(win));
  EXPECT_DOUBLE_EQ(WinPos()[InpStripF::kSlot].Top, middleTop);
  struct Case {
    const char* what;
    WinPosRec kept;
    double left, top, width;  // where it opens; a top below 0: at the screen's lower edge
  };
  const Case cases[] = {
      {"inside the screen", {1500, 1200, static_cast<float>(width), 500}, 1500, 1200, width},
      {"beyond the right and lower edges", {20000, 14900, static_cast<float>(width), 500}, 24000 - width, -1, width},
      {"wider than the screen", {3000, 1200, 30000, 500}, 0, 1200, 24000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closing the previous case has just stored its own place, so the slot is overwritten before
    // the window is loaded again.
    WinPos()[InpStripF::kSlot] = c.kept;
    Open("410Л", "50");
    EXPECT_DOUBLE_EQ(win.Left(), c.left);
    if (c.top >= 0) {
      EXPECT_DOUBLE_EQ(win.Top(), c.top);
    } else {
      // Brought up by its designed height, which its rows may leave a few pixels lower.
      EXPECT_LE(win.Top() + win.Height(), 15000);
      EXPECT_GE(win.Top() + win.Height(), 15000 - 8 * 15);
    }
    EXPECT_DOUBLE_EQ(win.Width(), c.width);
    // The kept height of 500 has no effect: the height follows from the rows.
    EXPECT_DOUBLE_EQ(win.Height(), height);
    EXPECT_TRUE(input::Close(win));
  }
}

TEST_F(OptionEditorTest, DraggedByItsFaceAndPrintedByADoubleClick) {
  Open("410Л", "50");
  win.Move(1000, 1000);
  // The window is grabbed at 30, 30 and the pointer goes to 330, 180, so it moves by 300 and 150
  // twips, from 1000, 1000 to 1300, 1150.
  ASSERT_TRUE(input::MouseDown(win, ui::vbLeftButton, 0, 30, 30));
  EXPECT_TRUE(win.Dragging());
  EXPECT_EQ(win.MousePointer(), ui::vbSizePointer);
  ASSERT_TRUE(input::MouseMove(win, ui::vbLeftButton, 0, 330, 180));
  EXPECT_DOUBLE_EQ(win.Left(), 1300);
  EXPECT_DOUBLE_EQ(win.Top(), 1150);
  ASSERT_TRUE(input::MouseUp(win, ui::vbLeftButton, 0, 330, 180));
  EXPECT_FALSE(win.Dragging());
  EXPECT_EQ(win.MousePointer(), ui::vbDefault);
  ASSERT_TRUE(input::MouseDown(win, ui::vbRightButton, 0, 30, 30));
  EXPECT_FALSE(win.Dragging());

  std::vector<std::string> printed;
  InpStripF::SetPrintHook([&](ui::Form& f) { printed.push_back(f.Name()); });
  input::DblClick(win);
  // The hook is static and holds a reference to the local list, so it has to be removed before the
  // test ends. The double click after that must add nothing to the list.
  InpStripF::SetPrintHook(nullptr);
  input::DblClick(win);
  EXPECT_EQ(printed, std::vector<std::string>{"InpStripF"});
}

}  // namespace
