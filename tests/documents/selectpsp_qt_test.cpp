// The document-selection window drawn by the Qt display under the offscreen platform: three devices, one of them
// without a sticker, and the rows of the three printers. The grabbed picture stays in the test's folder as
// selectpsp.png.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

#include "config/settings.h"
#include "documents/prtdocf.h"
#include "documents/selectpsp.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("documents_selectpsp_qt_test");

class SelectPspQtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    Cfg() = CfgGlobals{};
    WinPos()[SelectPsp::kSlot] = {};
    DocDate() = "15.12.2026";
    // The display of this machine may have no printer queue; the window takes these as the system's.
    SelectPsp::SetPrinterSource([] {
      return SelectPsp::PrinterSet{{"HP LaserJet", "PDF", "Zebra"}, std::string("PDF")};
    });
  }
  void TearDown() override {
    SelectPsp::SetPrinterSource({});
    DocList().reset();
    DocSelPsp().reset();
    DocSelOther().reset();
    QtTest::TearDown();
  }
  // The pixel of the grabbed client area as &HBBGGRR, at a point in twips.
  static ui::Color PixelAt(const QImage& img, double x, double y) {
    const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
    return ui::RGB(c.red(), c.green(), c.blue());
  }
};

TEST_F(SelectPspQtTest, ThreeDevicesACellNotAvailableAndThreePrinters) {
  DocList() = std::make_shared<DocEntries>();
  DocSelPsp() = std::make_shared<DocEntries>();
  DocSelOther() = std::make_shared<DocEntries>();
  const struct {
    int psp, ins, sticker;
    const char* label;
  } devices[] = {{1, 0, 1, "ЭМ 41 12345"}, {0, 1, -1, "УЗ 7 20871"}, {0, 0, 0, "МК 5 3344"}};
  for (const auto& d : devices) {
    DocList()->push_back(std::make_shared<DocEntry>(
        DocEntry{{-5, Variant(d.psp)}, {-4, Variant(d.ins)}, {-3, Variant(d.sticker)}, {0, Variant(d.label)}}));
    DocSelPsp()->push_back(std::make_shared<DocEntry>());
    DocSelOther()->push_back(std::make_shared<DocEntry>());
  }
  Cfg().StickerPrinter = 2;
  Cfg().InsertPrinter = 0;
  SelectPsp w;
  w.Show();
  ASSERT_TRUE(w.IsLoaded());
  ASSERT_EQ(w.ListPrn.ListCount(), 3);
  EXPECT_EQ(Cfg().PspPrinter, 1);

  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save("selectpsp.png"));
  EXPECT_EQ(PixelAt(img, 30, 30), SelectPsp::kBackColor);
  EXPECT_EQ(PixelAt(img, w.lblToggle[3].Left() + w.lblToggle[3].Width() - 30, w.lblToggle[3].Top() + 30),
            SelectPsp::kHeadColor);
  w.Unload();
}

}  // namespace
