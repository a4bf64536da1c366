// The documents window drawn by the Qt display under the offscreen platform: with the settings' defaults, during a
// checker edit (the edit and the list over the rows), and with the captions of a designated PDF printer. The grabbed
// pictures stay in the test's folder as prtdocf.png, prtdocf_checker.png and prtdocf_pdf.png.
#include <QImage>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/input.h"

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
  PrtDocF::SetShell({.MainEnabled = {},
                     .MainBarEnabled = {},
                     .PdfPrinter = [] { return 0; },
                     .StartOffice = {},
                     .PrintSheetsToPdf = {},
                     .PrintToFile = {}});
  PrtDocF w;
  w.Show();
  EXPECT_EQ(w.pbCmd[1].Caption(), "Печать на PDF-принтер");
  Grab(w, "prtdocf_pdf.png");
  w.Unload();
}

}  // namespace
