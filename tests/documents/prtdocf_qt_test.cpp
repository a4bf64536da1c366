// The documents window drawn by the Qt display under the offscreen platform: with the settings' defaults, during a
// checker edit (the edit and the list over the rows), with the captions of a designated PDF printer, and while a
// command runs (its button marked). The grabbed pictures stay in the test's folder as prtdocf.png,
// prtdocf_checker.png, prtdocf_pdf.png and prtdocf_marked_<index>.png.
#include <QImage>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/office/recording.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/input.h"
#include "platform/ui/system.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("documents_qt_test");

class PrtDocFQtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("stx-docs-qt-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Protocol.txt") << "x\n";
    Cfg() = CfgGlobals{};
    CfgSaveM::SetAppFolder(dir);
    CfgSaveM::SetAppPaths();
    WinPos()[PrtDocF::kSlot] = {};
    Cfg().CheckerList = {"Сидоров", "Иванов", "Петров"};
    Cfg().CheckerIndex = 1;
    PrtDocF::SetShell({});
  }
  void TearDown() override {
    PrtDocF::SetShell({});
    QtTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  QImage Grab(PrtDocF& w, const char* file) {
    stx::qt::SyncNow();
    const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(file));
    return img;
  }
  // The pixel of the grabbed client area as &HBBGGRR, at a point in twips.
  static ui::Color PixelAt(const QImage& img, double x, double y) {
    const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
    return ui::RGB(c.red(), c.green(), c.blue());
  }
  std::string dir;
};

TEST_F(PrtDocFQtTest, DefaultsCheckerEditAndPdfCaptions) {
  {
    PrtDocF w;
    w.Show();
    const QImage img = Grab(w, "prtdocf.png");
    EXPECT_EQ(PixelAt(img, 60, 60), PrtDocF::kBackColor);
    EXPECT_EQ(PixelAt(img, w.lblValue[3].Left() + w.lblValue[3].Width() - 60, w.lblValue[3].Top() + 60), 0xC0E0FF);
    EXPECT_EQ(w.lblValue[0].Caption(), " Петров");
    EXPECT_EQ(w.pbCmd[0].Caption(), "Печать");

    ui::input::Click(w.lblValue[0]);
    ui::input::TypeOn(w.txtChecker, "и");
    ASSERT_TRUE(w.lstChecker.Visible());
    const QImage edit = Grab(w, "prtdocf_checker.png");
    // The list lies over the rows below the checker's.
    EXPECT_NE(PixelAt(edit, w.lblValue[3].Left() + w.lblValue[3].Width() - 60, w.lblValue[3].Top() + 60), 0xC0E0FF);
    w.Unload();
  }
  // The Qt display lists the system's printers: the first one stands for the PDF printer. Without one there is no
  // PDF output to draw (the notice of a missing printer is a box, checked on the headless display).
  const std::vector<std::string> printers = ui::Printers();
  if (printers.empty()) return;
  const std::string pdf = printers.front();
  PrtDocF::SetShell({.MainEnabled = {},
                     .MainBarEnabled = {},
                     .PdfPrinterName = [pdf] { return pdf; },
                     .StartOffice = {},
                     .PrintSheetsToPdf = {},
                     .PrintToFile = {}});
  PrtDocF w;
  w.Show();
  EXPECT_EQ(w.pbCmd[1].Caption(), "Печать на PDF-принтер");
  Grab(w, "prtdocf_pdf.png");
  w.Unload();
}

// While a command runs the window is disabled, and its button shows the marked colours: the marked back and the
// marked text (RGB 192,0,0; RGB 0,128,0 on "Наклейки"), not the grey of a disabled control. The picture is taken
// when the command starts its office.
TEST_F(PrtDocFQtTest, AMarkedButtonKeepsItsColoursWhileItsCommandRuns) {
  std::ofstream(dir + "/WBReport.ots") << "x\n";
  PrtDocF w;
  QImage during;
  bool disabled = false;
  std::string file;
  PrtDocF::SetShell({.MainEnabled = {},
                     .MainBarEnabled = {},
                     .PdfPrinterName = {},
                     .StartOffice = [&]() -> stx::office::Result<std::shared_ptr<stx::office::Application>> {
                       disabled = !w.Enabled();
                       during = Grab(w, file.c_str());
                       auto app = stx::office::RecordingApplication::Create();
                       app->SetFileSheets(dir + "/WBReport.ots", {"Таблица"});
                       // The report leaves no workbook (nothing printed, no box); the stickers leave one shown.
                       app->RegisterMacro("ReportN_Prt", 5, [](stx::office::RecordingWorkbook&,
                                                               const std::vector<stx::Variant>&) {
                         return stx::Variant();
                       });
                       app->RegisterMacro("Resum_Prt", 1, [a = app.get()](stx::office::RecordingWorkbook&,
                                                                          const std::vector<stx::Variant>&) {
                         (void)a->Add();
                         return stx::Variant();
                       });
                       return std::shared_ptr<stx::office::Application>(app);
                     },
                     .PrintSheetsToPdf = {},
                     .PrintToFile = {}});
  w.Show();
  // Pixels of the button's face within 40 of a colour in each channel.
  auto count = [&](const OvValBox::PButton& b, ui::Color want) {
    int n = 0;
    const int x0 = int(b.Left() / ui::TwipsPerPixelX()), x1 = int((b.Left() + b.Width()) / ui::TwipsPerPixelX());
    const int y0 = int(b.Top() / ui::TwipsPerPixelY()), y1 = int((b.Top() + b.Height()) / ui::TwipsPerPixelY());
    const QColor c(int(want & 0xFF), int((want >> 8) & 0xFF), int((want >> 16) & 0xFF));
    for (int y = y0; y < y1 && y < during.height(); ++y)
      for (int x = x0; x < x1 && x < during.width(); ++x) {
        const QColor p = during.pixelColor(x, y);
        if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
            std::abs(p.blue() - c.blue()) < 40)
          ++n;
      }
    return n;
  };
  struct Case {
    int index;
    ui::Color text;
  };
  for (const Case& c : {Case{0, 0x0000C0}, Case{7, 0x008000}}) {
    SCOPED_TRACE(w.pbCmd[c.index].Caption());
    file = "prtdocf_marked_" + std::to_string(c.index) + ".png";
    during = QImage();
    w.CommandClick(c.index);
    ASSERT_FALSE(during.isNull()) << "the command started no office";
    EXPECT_TRUE(disabled);
    EXPECT_GT(count(w.pbCmd[c.index], 0xFFFF00), 100) << "the marked back";
    EXPECT_GT(count(w.pbCmd[c.index], c.text), 5) << "the marked text";
    EXPECT_EQ(count(w.pbCmd[c.index], 0xE0E0E0), 0) << "the text of an unmarked button";
    EXPECT_FALSE(w.pbCmd[c.index].Mark());
    EXPECT_TRUE(w.Enabled());
  }
  w.Unload();
}

}  // namespace
