// The panel controls drawn by the Qt display under the offscreen platform: a filled panel, a normal and a marked
// push button, a marked value box, and a command drawn inverted while its event runs. The grabbed pictures stay in
// the test's folder as panel_controls.png and panel_pressed.png.
#include <QImage>

#include <gtest/gtest.h>

#include "controls/panel/editprm.h"
#include "controls/panel/pbutton.h"
#include "controls/panel/valbox.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("panel_qt_test");

constexpr ui::Color kNormal = ui::RGB(200, 220, 255), kMarked = ui::RGB(255, 200, 0);
constexpr ui::Color kCommand = ui::RGB(0, 0, 128), kCommandBack = ui::RGB(230, 230, 230);

class PanelsF : public ui::Form {
 public:
  PanelsF() : Form("PanelsF") {}
  OvEditPr::EditPrm prm{this, "prmPump"};
  OvValBox::PButton btnRun{this, "btnRun"};
  OvValBox::PButton btnStop{this, "btnStop"};
  OvValBox::ValBox vbFlow{this, "vbFlow"};

 protected:
  void Design() override {
    Caption("Панели");
    Move(0, 0, 6000, 6000);
    BackColor(ui::vbWhite);
  }
};

// The pixel of a grabbed form as &HBBGGRR, at a point given in twips of the form's client area.
ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

class PanelQtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    if (HasFatalFailure()) return;
    f.Show();
    auto& prm = f.prm;
    prm.Move(150, 150, 4500, 500);
    prm.BorderStyle(OvEditPr::BStyleVal::FixedSingle);
    prm.BackColor(ui::RGB(245, 245, 235));
    prm.Caption("Насос");
    prm.ColorCommand(kCommand);
    prm.ColorCommandBack(kCommandBack);
    prm.Clear();
    prm.AddPrm("Частота, Гц", Variant(50.0), OvEditPr::kRowDouble);
    prm.AddPrm("Адрес", Variant(300), OvEditPr::kRowByte);
    prm.AddPrm("Режим", Variant(true), OvEditPr::kRowYesNo);
    prm.AddCmd("Пуск");
    prm.AddCmd("Стоп");
    prm.RePaint();
    prm.Text(0, "48.5");

    for (auto* b : {&f.btnRun, &f.btnStop}) {
      b->ColorBack(kNormal);
      b->ColorBackM(kMarked);
    }
    f.btnRun.Move(150, 3300, 1800, 450);
    f.btnRun.Caption("Пуск");
    f.btnStop.Move(2100, 3300, 1800, 450);
    f.btnStop.Caption("Стоп");
    f.btnStop.Alignment(0);
    f.btnStop.Mark(true);

    f.vbFlow.Move(150, 3900, 3000, 810);
    f.vbFlow.Caption("Расход, м³/ч");
    f.vbFlow.Value("12.5");
    f.vbFlow.SetMark(1);
    stx::qt::SyncNow();
  }
  PanelsF f;
};

TEST_F(PanelQtTest, TheControlsDrawTheirColoursAndMarks) {
  const QImage img = stx::qt::GrabForm(f);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save("panel_controls.png"));
  // Just inside the left end of each back shape (the captions lie further in).
  auto shapeLeft = [&](OvValBox::PButton& b) {
    return PixelAt(img, b.Left() + b.shpBack.Left() + 4 * 15, b.Top() + b.shpBack.Top() + 4 * 15);
  };
  EXPECT_EQ(shapeLeft(f.btnRun), kNormal);
  EXPECT_EQ(shapeLeft(f.btnStop), kMarked);
  // The desk frame around the shape.
  EXPECT_EQ(PixelAt(img, f.btnRun.Left() + 7, f.btnRun.Top() + 7), ui::ResolveColor(ui::vbButtonFace));
  // The value box's mark is a filled red oval.
  const auto& m = f.vbFlow.sMark;
  EXPECT_EQ(PixelAt(img, f.vbFlow.Left() + m.Left() + m.Width() / 2, f.vbFlow.Top() + m.Top() + m.Height() / 2),
            ui::vbRed);
  // A command label at rest: opaque in its back colour.
  const auto& c = f.prm.lblCommand[0];
  EXPECT_EQ(PixelAt(img, f.prm.Left() + 30 + c.Left() + 30, f.prm.Top() + 30 + c.Top() + 30), kCommandBack);
}

TEST_F(PanelQtTest, APressedCommandIsDrawnInvertedWhileItsEventRuns) {
  QImage pressed;
  f.prm.OnCmdPress = [&](int16_t) {
    stx::qt::SyncNow();
    pressed = stx::qt::GrabForm(f);
  };
  ASSERT_TRUE(ui::input::Click(f.prm.lblCommand[1]));
  ASSERT_FALSE(pressed.isNull());
  ASSERT_TRUE(pressed.save("panel_pressed.png"));
  const auto& c = f.prm.lblCommand[1];
  const double x = f.prm.Left() + 30 + c.Left() + 30, y = f.prm.Top() + 30 + c.Top() + 30;
  EXPECT_EQ(PixelAt(pressed, x, y), kCommand);
  stx::qt::SyncNow();
  EXPECT_EQ(PixelAt(stx::qt::GrabForm(f), x, y), kCommandBack);
}

}  // namespace
