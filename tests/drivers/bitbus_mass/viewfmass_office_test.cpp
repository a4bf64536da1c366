// The transmitter's workbooks in a real office: the parameter save and restore in MMISavePrm.xls and the test
// protocol in MMITestTD.xls, read back by an independent reader of the 97-2003 format.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/office/lo/lo.h"
#include "tests/drivers/bitbus_mass/view_fixture.h"

namespace masstest {
namespace {

namespace ui = stx::ui;

// Reads until fread returns 0, so output longer than the buffer is gathered whole. When popen
// fails the result is an empty string, which no Has check matches. The command's exit status is
// dropped, so a failed script shows only through its text.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// What xlrd finds: one line per sheet, filled cell (value, format, bold), merge and bordered cell.
std::string XlsDump(const std::string& path) {
  // xlrd counts rows and columns from 0 and the script adds 1, as Excel numbers them. The upper
  // bounds of a merge are exclusive and so print unchanged: (0, 1, 0, 9) becomes "merge 1-1 1-9".
  // Borders are printed before empty cells are skipped, so an empty cell with a border is still
  // listed. %r quotes texts and prints numbers as floats, hence 75.0 in the checks.
  const std::string script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for s in b.sheets():
    print("sheet", s.name)
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            xf = b.xf_list[cell.xf_index]
            bd = xf.border
            if bd.left_line_style or bd.right_line_style or bd.top_line_style or bd.bottom_line_style:
                print("border %d,%d %d %d %d %d" % (r + 1, c + 1, bd.left_line_style, bd.top_line_style, bd.right_line_style, bd.bottom_line_style))
            if cell.ctype == 0: continue
            font = b.font_list[xf.font_index]
            fmt = b.format_map[xf.format_key].format_str
            print("cell %d,%d %r format=%s bold=%d" % (r + 1, c + 1, cell.value, fmt, font.weight >= 700))
    for m in sorted(s.merged_cells):
        print("merge %d-%d %d-%d" % (m[0] + 1, m[1], m[2] + 1, m[3]))
)PY";
  const std::string py = path + ".py";
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before Python opens it.
  std::ofstream(py) << script;
  // Error output is joined in, so a Python traceback becomes the dump and is printed by the checks
  // that append it to their message.
  return Output("/usr/bin/python3 " + py + " " + path + " 2>&1");
}

// The added newline ties the match to the end of a line: "sheet 777" does not match a sheet named
// 7771. The start is not tied.
bool Has(const std::string& dump, const std::string& line) { return dump.find(line + "\n") != std::string::npos; }

class OfficeViewTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // Set after the base SetUp and handed over as a function, so this fixture starts no office
    // itself. Headless keeps the office from opening windows on the test machine.
    SplPubV::SetOfficeStarter([] {
      stx::office::lo::StartOptions o;
      o.headless = true;
      return stx::office::lo::Start(o);
    });
  }
  void TearDown() override {
    // The application is taken from the workbook before the workbook is closed, because WB() can
    // be null afterwards and Quit would then have nothing to call. With no workbook open there is
    // nothing to close here.
    if (auto& k = WorkbookWrapper(); k && k->WB()) {
      auto app = k->WB()->App();
      k->CloseWB(false);
      if (app) app->Quit();
    }
    ViewTest::TearDown();
  }
};

TEST_F(OfficeViewTest, SaveAsksBeforeReplacingAndKeepsOneSheetPerTransmitter) {
  // 1234.5 is exact in a float, so the sheet's double prints as the same digits.
  sim.SetK(1234.5f);
  auto& v = Open();
  const std::string path = Cfg().MassPrmFile;
  ui->ExpectMsgBox(ui::Exactly("Текущие значения параметров\r\nзапомнены для последующнего восстановления"), ui::vbOK)
      .WithTitle(ui::Exactly("Сохранение значений параметров"));
  Press(v.ParamExt, v.mCmdSave);
  EXPECT_EQ(WorkbookWrapper()->WB(), nullptr) << "closed after the save";
  std::string dump = XlsDump(path);
  EXPECT_TRUE(Has(dump, "sheet 3112233")) << dump;
  // Each row holds a key in column 1, the value in column 2 and, as row 9 shows, a caption in
  // column 3.
  EXPECT_TRUE(Has(dump, "cell 1,1 'I13' format=General bold=0")) << dump;
  EXPECT_TRUE(Has(dump, "cell 3,2 75.0 format=General bold=0")) << dump;
  EXPECT_TRUE(Has(dump, "cell 8,1 'S1100' format=General bold=0")) << dump;
  EXPECT_TRUE(Has(dump, "cell 8,2 1234.5 format=General bold=0")) << dump;
  EXPECT_TRUE(Has(dump, "cell 9,3 'Сетевой адрес' format=General bold=0")) << dump;
  // Searched without Has, since any cell of row 10 would be wrong whatever its text: the save ends
  // at row 9.
  EXPECT_EQ(dump.find("cell 10,"), std::string::npos);

  // A second save: No keeps the old rows, Yes replaces them.
  mass.MRegWInt(MassC::kDirection, 3);
  ui->ExpectMsgBox(ui::Containing("Заменить сохраненные ранее значения параметров новыми данными?"), ui::vbNo);
  Press(v.ParamExt, v.mCmdSave);
  EXPECT_TRUE(Has(XlsDump(path), "cell 2,2 0.0 format=General bold=0"));
  // Yes brings two boxes, the question and then the confirmation; No above brings the question
  // alone.
  ui->ExpectMsgBox(ui::Containing("Заменить сохраненные ранее значения параметров новыми данными?"), ui::vbYes);
  ui->ExpectMsgBox(ui::Containing("запомнены"), ui::vbOK);
  Press(v.ParamExt, v.mCmdSave);
  // The direction was changed through the driver and no read was pressed in the window, yet the
  // save stores the new 3.
  EXPECT_TRUE(Has(XlsDump(path), "cell 2,2 3.0 format=General bold=0"));

  // Another transmitter adds its sheet.
  sim.SetSerial(777);
  // The read lets the window take up the new serial number, which names the sheet. No question
  // about replacing follows, as 777 has no sheet yet.
  Press(v.ParamTest, v.mCmdRead);
  ui->ExpectMsgBox(ui::Containing("запомнены"), ui::vbOK);
  Press(v.ParamExt, v.mCmdSave);
  dump = XlsDump(path);
  EXPECT_TRUE(Has(dump, "sheet 3112233")) << dump;
  EXPECT_TRUE(Has(dump, "sheet 777")) << dump;

  // Restoring what the transmitter holds writes nothing and reads again.
  ui->ExpectMsgBox(ui::Exactly("Предварительно сохраненные значения параметров успешно восстановлены."), ui::vbOK)
      .WithTitle(ui::Exactly("Восстановление значений параметров"));
  sim.ClearRequests();
  Press(v.ParamExt, v.mCmdRestore);
  const auto reqs = Reqs(sim.Requests());
  // Function 16 is the Modbus write of several registers. An empty list would pass this check too,
  // so the next one requires some requests.
  EXPECT_TRUE(std::none_of(reqs.begin(), reqs.end(), [](const Req& r) { return r.fn == 16; }));
  EXPECT_FALSE(reqs.empty()) << "the window read again";

  // A sheet for this transmitter is missing, then the file.
  sim.SetSerial(555);
  Press(v.ParamTest, v.mCmdRead);
  ui->ExpectMsgBox(ui::Containing("Для этого прибора предварительное сохранение параметров не производилось."),
                   ui::vbOK);
  Press(v.ParamExt, v.mCmdRestore);
  std::filesystem::remove(path);
  ui->ExpectMsgBox(ui::Containing("Не найден файл " + path + ",\r\n"), ui::vbOK);
  Press(v.ParamExt, v.mCmdRestore);
}

TEST_F(OfficeViewTest, ABrokenSheetLeavesOnlyTheRead) {
  auto& v = Open();
  ui->ExpectMsgBox(ui::Containing("запомнены"), ui::vbOK);
  Press(v.ParamExt, v.mCmdSave);
  // The operator alters the key of row 5 and the saved process and direction.
  {
    // Edited through the same workbook wrapper the window uses, then closed with true so that the
    // changes are in the file when the restore opens it.
    auto sheet = SplPubV::OpenWorkbook(Cfg().MassPrmFile, "3112233", false, "");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->Cells(5, 1).value()->Value(stx::Variant("I99")));
    ASSERT_TRUE(sheet->Cells(2, 2).value()->Value(stx::Variant(2.0)));
    WorkbookWrapper()->CloseWB(true);
  }
  ui->ExpectMsgBox(ui::Containing("Нарушения в структуре данных для восстановления значений параметров.\r\n\r\n"
                                  "В О С С Т А Н О В Л Е Н И Е   З Н А Ч Е Н И Й"),
                   ui::vbOK);
  sim.ClearRequests();
  Press(v.ParamExt, v.mCmdRestore);
  // The pair is function and register. Row 2 now holds 2, which differs from the transmitter, so
  // register 16 is written; the unknown key in row 5 then stops the restore. The exact list also
  // proves that no new read follows.
  EXPECT_EQ(Reqs(sim.Requests()), (std::vector<Req>{{16, 16}})) << "rows before the broken one are written";
  EXPECT_EQ(sim.Reg(16), 2);
  EXPECT_FALSE(v.CommandsEnabled());
  EXPECT_FALSE(v.ParamExt.CmdEnabled(v.mCmdSave)) << "nothing staged is saved before a read";
  EXPECT_TRUE(v.ParamTest.CmdEnabled(v.mCmdRead));
}

TEST_F(OfficeViewTest, RestoringTheAddressClosesTheWindow) {
  // The simulator's address, its register 312, the driver's node and the sensor's address must
  // agree before the window opens, or its first read would go to an address nobody answers.
  sim.SetAddress(23);
  sim.SetHolding(312, 23);
  mass.Node(23);
  snr->NetAddr(23);
  auto& v = Open();
  ui->ExpectMsgBox(ui::Containing("запомнены"), ui::vbOK);
  Press(v.ParamExt, v.mCmdSave);
  // The transmitter moved to another address since.
  TypeInto(v.ParamDev, v.mRowAddr, "31");
  Press(v.ParamTest, v.mCmdWrite);
  // Asserted, because the restores below talk to the transmitter at 31.
  ASSERT_EQ(sim.Address(), 31);
  ASSERT_EQ(mass.Node(), 31);
  // No leaves the address at 31 and the window open, so the same restore can be pressed again and
  // answered Yes.
  ui->ExpectMsgBox(ui::Exactly("Нужно ли восстановить значение сетевого адреса?"), ui::vbNo);
  ui->ExpectMsgBox(ui::Containing("кроме сетевого адреса, успешно восстановлены."), ui::vbOK);
  Press(v.ParamExt, v.mCmdRestore);
  EXPECT_TRUE(v.IsLoaded());
  ui->ExpectMsgBox(ui::Exactly("Нужно ли восстановить значение сетевого адреса?"), ui::vbYes);
  ui->ExpectMsgBox(ui::Containing("включая сетевой адрес, успешно восстановлены."), ui::vbOK);
  Press(v.ParamExt, v.mCmdRestore);
  EXPECT_EQ(sim.Address(), 23);
  EXPECT_EQ(mass.Node(), 23);
  EXPECT_EQ(snr->NetAddr(), 23);
  // The window may still be loaded when Press returns, so events are pumped until it has gone.
  EXPECT_TRUE(stx::uitest::PumpUntil([&] { return !v.IsLoaded(); })) << "the window closes";
}

TEST_F(OfficeViewTest, AFailedSaveShowsTheOfficeError) {
  // A folder that is a file: no office can save there.
  std::ofstream(dir / "not-a-folder") << "x";
  Cfg().MassPrmFile = (dir / "not-a-folder" / "MMISavePrm.xls").string();
  auto& v = Open();
  ui->ExpectMsgBox(ui::Containing("Значения параметров не сохранены."), ui::vbOK);
  Press(v.ParamExt, v.mCmdSave);
  EXPECT_FALSE(std::filesystem::exists(Cfg().MassPrmFile));
}

TEST_F(OfficeViewTest, TestProtocolOfOneReading) {
  // One reading gives one table row, row 14, which fixes the places of the verdict and the lines
  // below it.
  Cfg().MassTestCount = 1;
  sim.SetReadings(0, 0.9979f, 22.1f, 0);
  auto& v = Open();
  Press(v.ParamTest, v.mCmdTest);
  ASSERT_TRUE(std::filesystem::exists(Cfg().MassTestFile));
  const std::string dump = XlsDump(Cfg().MassTestFile);
  EXPECT_TRUE(Has(dump, "sheet 3112233")) << dump;
  EXPECT_TRUE(Has(dump, "cell 14,3 22.0 format=0.00 bold=0")) << dump;
  EXPECT_TRUE(Has(dump, "cell 14,9 0.0005 format=0.00000 bold=0")) << dump;
  EXPECT_TRUE(Has(dump, "cell 17,1 'Преобразователь расхода к дальнейшей эксплуатации годен.' format=General bold=0"))
      << dump;
  EXPECT_TRUE(Has(dump, "cell 1,1 'П Р О Т О К О Л   П О В Е Р К И' format=General bold=1")) << dump;
  EXPECT_TRUE(Has(dump, "merge 1-1 1-9")) << dump;
  EXPECT_TRUE(Has(dump, "merge 11-13 1-1")) << dump;
  EXPECT_TRUE(Has(dump, "merge 11-11 2-5")) << dump;
  EXPECT_TRUE(Has(dump, "merge 11-11 6-9")) << dump;
  EXPECT_TRUE(Has(dump, "merge 21-21 1-9")) << dump;
  EXPECT_TRUE(Has(dump, "merge 19-19 7-9")) << dump;
  // Only the beginning is compared, as the rest of the line carries more text than the test fixes.
  EXPECT_NE(dump.find("cell 21,1 'Дата поверки   "), std::string::npos) << dump;
  // E14 and G14 as numbers.
  auto value = [&](const std::string& cell) {
    // "cell " and the space after the address make 6 characters, so for "14,5" the number starts
    // 10 characters on; stod stops at the space before "format=". A missing cell gives -1, which
    // fails both comparisons below.
    const size_t at = dump.find("cell " + cell + " ");
    return at == std::string::npos ? -1.0 : std::stod(dump.substr(at + 6 + cell.size()));
  };
  EXPECT_NEAR(value("14,5"), 0.21, 1e-12);
  EXPECT_NEAR(value("14,7"), 0.9978269128917562, 1e-12);
  // The table's outline and the thin lines inside it (left, top, right, bottom line styles).
  EXPECT_TRUE(Has(dump, "border 14,1 1 1 1 1")) << dump;
  // An edge shared by two cells is carried by the left one: 14,1 has a right line and 14,5 no left
  // one. Cell 11,2 opens the merge over columns 2-5, so its right side lies inside the merge and
  // has no line.
  EXPECT_TRUE(Has(dump, "border 14,5 0 1 1 1")) << dump;
  EXPECT_TRUE(Has(dump, "border 14,9 0 1 1 1")) << dump;
  EXPECT_TRUE(Has(dump, "border 11,2 0 1 0 1")) << dump;
  // The dump shows the stored value, not the displayed 22.10: it is the float 22.1 widened to a
  // double.
  EXPECT_TRUE(Has(dump, "cell 14,2 22.100000381469727 format=0.00 bold=0")) << "within its allowance: not bold";
}

// A file under the workbook's name that the office does not read as a workbook (a damaged workbook, a text, another
// kind of document) is never saved over: "Запомнить" and "Тест" tell that nothing was kept, and the file stays as it
// was, byte for byte.
TEST_F(OfficeViewTest, AFileThatIsNoWorkbookIsNeverSavedOver) {
  auto& v = Open();
  // A workbook of two transmitters, then damaged in its middle.
  const std::string path = Cfg().MassPrmFile;
  ui->ExpectMsgBox(ui::Containing("запомнены"), ui::vbOK).Times(2);
  Press(v.ParamExt, v.mCmdSave);
  sim.SetSerial(777);
  Press(v.ParamTest, v.mCmdRead);
  Press(v.ParamExt, v.mCmdSave);
  ASSERT_TRUE(Has(XlsDump(path), "sheet 777"));
  std::string damaged;
  {
    std::ifstream in(path, std::ios::binary);
    damaged.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Guards the loop below, which overwrites the first 512 bytes. They hold the header of the
  // 97-2003 file, so the office can no longer recognise it, while the rest of the contents stays.
  ASSERT_GT(damaged.size(), 1024u);
  for (size_t i = 0; i < 512; ++i) damaged[i] = static_cast<char>(0xA5);

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a damaged workbook", damaged},
      {"a text", "Параметры: 1, 2, 3\n"},
      {"a text document", "{\\rtf1\\ansi Not a workbook.}\n"},
  };
  const auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream replaces the old contents and closes before the button is pressed, so
    // each case starts from its own bytes.
    std::ofstream(path, std::ios::binary) << c.bytes;
    ui->ExpectMsgBox(ui::Containing("Значения параметров не сохранены.\r\n\r\nФайл " + path +
                                    " не является книгой Excel"),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Сохранение значений параметров"));
    Press(v.ParamExt, v.mCmdSave);
    // Verified within the loop, so a box that did not appear is reported under its own case.
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbOKOnly);
    EXPECT_EQ(read(path), c.bytes);
    // The refusal must not leave a workbook open, as the test protocol and the next case use the
    // same wrapper.
    EXPECT_EQ(WorkbookWrapper()->WB(), nullptr);

    Cfg().MassTestCount = 1;
    // The same bytes go under the protocol's name, because "Тест" saves to a file of its own and
    // has its own message.
    std::ofstream(Cfg().MassTestFile, std::ios::binary) << c.bytes;
    ui->ExpectMsgBox(ui::Containing("Протокол тестирования не сохранен.\r\n\r\nФайл " + Cfg().MassTestFile +
                                    " не является книгой Excel"),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Тест"));
    Press(v.ParamTest, v.mCmdTest);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(read(Cfg().MassTestFile), c.bytes);
  }
}

}  // namespace
}  // namespace masstest
