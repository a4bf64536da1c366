// Drawing surfaces, text metrics, colours, fonts and the capture of a form, on the headless backend.
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/raster.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"

namespace stx::ui {
namespace {

class DrawingTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    // Round numbers: each character 100 twips wide, each line 200 high.
    ui->SetTextMetrics([](const Font&, std::string_view s) { return 100.0 * double(CharCount(s)); },
                       [](const Font&) { return 200.0; });
  }
};

TEST_F(DrawingTest, OperationsAreRecordedInOrderWithThePenOfTheirTime) {
  Form f("F");
  f.AutoRedraw(true);
  f.Show();
  f.ForeColor(vbBlue);
  f.DrawWidth(2);
  f.Line(0, 0, 100, 100);
  EXPECT_EQ(f.CurrentX(), 100);
  f.LineTo(200, 50, vbRed);
  f.FillStyle(vbFSSolid);
  f.FillColor(vbGreen);
  f.Line(10, 10, 50, 50, vbRed, true);         // B: outline red, filled with the fill colour
  f.Line(60, 60, 90, 90, vbYellow, true, true);  // BF: filled with the line colour
  f.PSet(5, 6);
  f.Circle(300, 300, 150, vbBlack);
  f.FontName("Arial");
  f.FontSize(9.75);
  f.CurrentX(120);
  f.CurrentY(240);
  f.Print("ab");
  EXPECT_EQ(f.CurrentX(), 0);
  EXPECT_EQ(f.CurrentY(), 440);
  f.Print("cd", false);
  EXPECT_EQ(f.CurrentX(), 200);
  f.Print("x\r\ny");
  EXPECT_EQ(f.CurrentY(), 840);

  const auto& ops = f.DrawOps();
  ASSERT_EQ(ops.size(), 10u);
  std::vector<DrawOp::Kind> kinds;
  for (const DrawOp& op : ops) kinds.push_back(op.kind);
  EXPECT_EQ(kinds, (std::vector<DrawOp::Kind>{DrawOp::kLine, DrawOp::kLine, DrawOp::kBox, DrawOp::kFilledBox,
                                               DrawOp::kPoint, DrawOp::kCircle, DrawOp::kText, DrawOp::kText,
                                               DrawOp::kText, DrawOp::kText}));
  EXPECT_EQ(ops[0].color, vbBlue);
  EXPECT_EQ(ops[0].drawWidth, 2);
  EXPECT_EQ(ops[1].x1, 100);  // Line -(x, y) starts at the pen's position
  EXPECT_EQ(ops[1].color, vbRed);
  EXPECT_EQ(ops[2].fillStyle, vbFSSolid);
  EXPECT_EQ(ops[2].fillColor, vbGreen);
  EXPECT_EQ(ops[3].fillColor, vbYellow);
  EXPECT_EQ(ops[4].color, vbBlue);
  EXPECT_EQ(ops[5].x2, 150);
  EXPECT_EQ(ops[6].text, "ab");
  EXPECT_EQ(ops[6].x1, 120);
  EXPECT_EQ(ops[6].y1, 240);
  EXPECT_EQ(ops[6].font.name, "Arial");
  EXPECT_EQ(ops[6].font.size, 9.75);
  EXPECT_EQ(ops[7].y1, 440);
  EXPECT_EQ(ops[8].x1, 200);  // after "cd";
  EXPECT_EQ(ops[9].x1, 0);
  EXPECT_EQ(ops[9].y1, 640);

  f.Cls();
  EXPECT_TRUE(f.DrawOps().empty());
  EXPECT_EQ(f.CurrentX(), 0);
  EXPECT_EQ(f.CurrentY(), 0);
}

TEST_F(DrawingTest, TextWidthAndHeightOfSingleAndMultiLineText) {
  Form f("F");
  struct Row {
    std::string text;
    double width, height;
  };
  const Row rows[] = {{"", 0, 200},        {"Hg", 200, 200},           {"ab\r\nlonger", 600, 400},
                      {"a\nb\rc", 100, 600}, {"строка", 600, 200}, {"x\r\n", 100, 400}};
  for (const Row& r : rows) {
    EXPECT_EQ(f.TextWidth(r.text), r.width) << r.text;
    EXPECT_EQ(f.TextHeight(r.text), r.height) << r.text;
  }
}

TEST(HeadlessMetrics, TheStatedRule) {
  // Half the font size per character, 1.2 x the size per line, in whole pixels of 15 twips.
  Font f;
  f.size = 8.25;
  EXPECT_EQ(HeadlessTextHeight(f, 15), 13 * 15);
  EXPECT_EQ(HeadlessTextWidth(f, "Hg", 15), 11 * 15);
  f.size = 9.75;
  EXPECT_EQ(HeadlessTextHeight(f, 15), 16 * 15);
  EXPECT_EQ(HeadlessTextWidth(f, "абв", 15), 20 * 15);
  EXPECT_EQ(HeadlessTextWidth(f, "абв", 12), 24 * 12);
}

TEST_F(DrawingTest, SurfaceWithoutAutoRedrawIsDrawnAgainByPaint) {
  Form f("F");
  int paints = 0;
  f.OnPaint = [&] {
    ++paints;
    f.Line(0, 0, 10, 10);
  };
  f.Show();
  EXPECT_EQ(paints, 1);
  f.Print("transient");
  EXPECT_EQ(f.DrawOps().size(), 2u);
  f.Refresh();
  EXPECT_EQ(paints, 2);
  ASSERT_EQ(f.DrawOps().size(), 1u);  // what was drawn outside Paint is gone
  EXPECT_EQ(f.DrawOps()[0].kind, DrawOp::kLine);

  PictureBox pic{&f, "pic"};
  pic.AutoRedraw(true);
  int picPaints = 0;
  pic.OnPaint = [&] { ++picPaints; };
  pic.Print("kept");
  pic.Refresh();
  EXPECT_EQ(picPaints, 0);
  EXPECT_EQ(pic.DrawOps().size(), 1u);
}

TEST(Colours, SystemColoursResolveThroughThePalette) {
  EXPECT_EQ(ResolveColor(vbButtonFace), RGB(212, 208, 200));
  EXPECT_EQ(ResolveColor(vbWindowBackground), vbWhite);
  EXPECT_EQ(ResolveColor(int32_t(0x80000018)), RGB(255, 255, 225));
  EXPECT_EQ(ResolveColor(0xC0FFC0), 0xC0FFC0);
  EXPECT_EQ(ResolveColor(int32_t(0x01FF0000)), vbBlue);  // high byte ignored
  EXPECT_TRUE(IsSystemColor(vbHighlight));
  EXPECT_FALSE(IsSystemColor(0x800080));
  EXPECT_EQ(RGB(160, 255, 160), 0xA0FFA0);
  EXPECT_EQ(ToArgb(0x0000FF), 0xFFFF0000u);
}

TEST(Fonts, StandInFaces) {
  struct Row {
    const char* face;
    const char* standIn;
  };
  const Row rows[] = {{"Arial", "Liberation Sans"},         {"arial", "Liberation Sans"},
                      {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
                      {"Arial Narrow", "Liberation Sans Narrow"}, {"MS Sans Serif", "Liberation Sans"},
                      {"Garamond", "Liberation Serif"},        {"Wingdings 2", "Wingdings 2"}};
  for (const Row& r : rows) EXPECT_EQ(StandInFace(r.face), r.standIn) << r.face;
}

TEST_F(DrawingTest, CaptureShowsTheModelAndIsWrittenAsPng) {
  Form f("F");
  f.BorderStyle(vbFixedSingle);
  f.Move(0, 0, 3000, 2000);
  f.BackColor(0xC00000);
  f.AutoRedraw(true);
  Shape s{&f, "s"};
  s.Move(150, 150, 600, 600);
  s.FillStyle(vbFSSolid);
  s.FillColor(vbRed);
  Label opaque{&f, "opaque"};
  opaque.Move(1500, 150, 600, 300);
  opaque.BackColor(vbYellow);
  f.Show();
  f.Line(1500, 1200, 1800, 1500, vbGreen, true, true);

  Picture p = CaptureForm(f);
  ASSERT_EQ(p.width, 200);
  ASSERT_EQ(p.height, 133);
  const int cx = 3, cy = 3 + 19;  // the client's origin inside the frame
  EXPECT_EQ(p.At(cx + 2, cy + 30), ToArgb(0xC00000));
  EXPECT_EQ(p.At(cx + 20, cy + 20), ToArgb(vbRed));
  EXPECT_EQ(p.At(cx + 110, cy + 15), ToArgb(vbYellow));
  EXPECT_EQ(p.At(cx + 110, cy + 90), ToArgb(vbGreen));
  EXPECT_EQ(p.At(1, 1), ToArgb(vbActiveBorder));

  ASSERT_TRUE(SavePng(p, "headless_capture.png"));
  std::ifstream in("headless_capture.png", std::ios::binary);
  std::string head(24, '\0');
  in.read(head.data(), 24);
  EXPECT_EQ(head.substr(1, 3), "PNG");
  EXPECT_EQ(uint8_t(head[19]), 200);
  EXPECT_EQ(uint8_t(head[23]), 133);
}

TEST_F(DrawingTest, PrintingGoesToTheDefaultPrinter) {
  ui->SetPrinters({PrinterInfo{"PDF", 210, 297, false}, PrinterInfo{"Duplex", 190, 270, true}}, 1);
  auto def = DefaultPrinter();
  ASSERT_TRUE(def);
  EXPECT_EQ(def->name, "Duplex");
  EXPECT_TRUE(def->duplex);
  EXPECT_EQ(Printers(), (std::vector<std::string>{"PDF", "Duplex"}));
  Form f("F");
  const PrintPlacement at{35, 15, 80, 60, true};
  EXPECT_TRUE(PrintPicture(CaptureForm(f), "F", at));
  ASSERT_EQ(ui->PrintJobs().size(), 1u);
  EXPECT_EQ(ui->PrintJobs()[0].printer, "Duplex");
  EXPECT_EQ(ui->PrintJobs()[0].at, at);
  EXPECT_EQ(ui->PrintJobs()[0].picture.width, 320);
  ui->SetPrinters({}, -1);
  EXPECT_FALSE(DefaultPrinter());
  EXPECT_FALSE(PrintPicture(CaptureForm(f), "F"));
}

TEST(LoadPicture, SizeFromTheHeader) {
  Picture p;
  p.width = 3;
  p.height = 2;
  p.pixels.assign(6, 0xFF112233u);
  ASSERT_TRUE(SavePng(p, "tiny.png"));
  Picture back = LoadPicture("tiny.png");
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.file, "tiny.png");
  EXPECT_EQ(LoadPicture("missing.png").width, 0);
}

}  // namespace
}  // namespace stx::ui

namespace stx::ui {
namespace {

// Line breaking as a message box does it, with a character a unit wide: ordinary text breaks at its last blank (one
// just beyond the width too); a line spaced out for emphasis only at its wider gaps, each word whole on its line.
TEST(WrapForReader, BreaksBetweenWordsOnly) {
  const auto measure = [](std::string_view t) { return double(CharCount(t)); };
  struct Case {
    std::string text;
    double width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Файл рабочей книги не найден", 12, {"Файл рабочей", "книги не", "найден"}},
      {"П А Р А М Е Т Р О В   Н Е В О З М О Ж Н О !", 36, {"П А Р А М Е Т Р О В", "Н Е В О З М О Ж Н О !"}},
      {"З Н А Ч Е Н И Й   П А Р А М Е Т Р О В   Н Е В О З М О Ж Н О !",
       40,
       {"З Н А Ч Е Н И Й   П А Р А М Е Т Р О В", "Н Е В О З М О Ж Н О !"}},
      // Lone letters in ordinary text are words: a single blank still breaks there.
      {"и в т о м числе", 5, {"и в т", "о м", "числе"}},
      {"строка\r\n\r\nА Б   В Г", 6, {"строка", "", "А Б", "В Г"}},
      // A spaced-out word keeps its last lone character, where the line is full just before it.
      {"А Б   В Г", 8, {"А Б", "В Г"}},
      {"П А Р А М Е Т Р О В   Н Е В О З М О Ж Н О !", 42, {"П А Р А М Е Т Р О В", "Н Е В О З М О Ж Н О !"}},
      // Ordinary text whose lone letters stand side by side is still no spaced-out line.
      {"Расход в л/мин и К в имп/л", 18, {"Расход в л/мин и К", "в имп/л"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapForReader(c.text, c.width, measure), c.lines);
  }
}

}  // namespace
}  // namespace stx::ui
