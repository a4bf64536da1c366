// The hand-entry dialog asking the three values of a run end, and the countdown window with both commands and with
// "ОТКАЗ" alone, drawn by the Qt display under the offscreen platform while they are up. The grabbed pictures stay in
// the test's folder as inpdatf.png, startwaitf.png and startwaitf_cancel.png.
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/settings.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/ui.h"
#include "runs/inpdatf.h"
#include "runs/startwaitf.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("runs_dialogs_qt_test");

class DialogsQtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    WinPos()[InpDatF::Window::kSlot] = {};
    WinPos()[StartWaitF::Window::kSlot] = {};
  }
};

// The pixel of a grabbed form as &HBBGGRR, at a point given in twips of the form's client area.
ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

bool HasColour(const QImage& img, const ui::Control& c, ui::Color colour) {
  for (double y = c.Top(); y < c.Top() + c.Height(); y += ui::TwipsPerPixelY())
    for (double x = c.Left(); x < c.Left() + c.Width(); x += ui::TwipsPerPixelX())
      if (PixelAt(img, x, y) == colour) return true;
  return false;
}

QImage Grab(ui::Form& f, const char* file) {
  stx::qt::SyncNow();
  EXPECT_NE(stx::qt::ViewOf(f), nullptr);
  const QImage img = stx::qt::GrabForm(f).convertToFormat(QImage::Format_RGB32);
  EXPECT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(file)) << file;
  EXPECT_EQ(img.width(), int(f.ScaleWidth() / ui::TwipsPerPixelX()));
  EXPECT_EQ(img.height(), int(f.ScaleHeight() / ui::TwipsPerPixelY()));
  return img;
}

// Runs act from the event loop once the form is up (the modal show or the countdown runs that loop).
void WhenShown(ui::Form& f, std::function<void()> act) {
  auto id = std::make_shared<ui::TimerId>(0);
  *id = ui::StartTimer(20, [id, &f, act] {
    if (!f.IsLoaded() || !f.Visible()) return;
    ui::StopTimer(*id);
    act();
  });
}

TEST_F(DialogsQtTest, TheHandEntryDialogWithTheRowsOfARunEnd) {
  InpDatF::Window& d = InpDatF::Instance();
  bool drawn = false;
  WhenShown(d, [&] {
    drawn = true;
    const QImage img = Grab(d, "inpdatf.png");
    EXPECT_EQ(PixelAt(img, 30, 30), InpDatF::Window::kBackColor);
    OvEditPr::EditPrm& p = d.EditItem;
    // What the panel shows, in the window's coordinates.
    auto at = [&](const ui::Control& c, double dx, double dy) {
      return PixelAt(img, p.Left() + c.Left() + dx, p.Top() + c.Top() + dy);
    };
    auto shows = [&](const ui::Control& c, ui::Color colour) {
      for (double y = 0; y < c.Height(); y += ui::TwipsPerPixelY())
        for (double x = 0; x < c.Width(); x += ui::TwipsPerPixelX())
          if (at(c, x, y) == colour) return true;
      return false;
    };
    for (int16_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(shows(p.lblTitle[i], InpDatF::Window::kTitleColor));
      EXPECT_TRUE(shows(p.lblValue[i], InpDatF::Window::kValueColor));
    }
    for (int16_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(at(p.lblCommand[i], 2 * ui::TwipsPerPixelX(), 2 * ui::TwipsPerPixelY()), InpDatF::Window::kCommandBack);
      EXPECT_TRUE(shows(p.lblCommand[i], InpDatF::Window::kCommandColor));
    }
    input::Click(p.lblCommand[InpDatF::Window::kCmdCancel]);
  });
  double br = 100, bu = 10, w = 12.5;
  EXPECT_FALSE(InpDatF::GetNewData(br, bu, w, "Вход 3"));
  EXPECT_TRUE(drawn);
  EXPECT_EQ(w, 12.5);
}

TEST_F(DialogsQtTest, TheCountdownWithBothCommandsAndWithCancelAlone) {
  struct Case {
    int32_t vcmd;
    const char* file;
  } cases[] = {{StartWaitF::Window::kCmdBoth, "startwaitf.png"},
               {StartWaitF::Window::kCmdCancel, "startwaitf_cancel.png"}};
  StartWaitF::Window& sw = StartWaitF::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    bool drawn = false;
    WhenShown(sw, [&] {
      drawn = true;
      const QImage img = Grab(sw, c.file);
      EXPECT_EQ(PixelAt(img, 30, 30), StartWaitF::Window::kBackColor);
      EXPECT_TRUE(HasColour(img, sw.lblMsg, ui::vbBlack));
      for (int i : {0, 1}) {
        const ui::Label& cmd = sw.cmdStop[i];
        if (!cmd.Visible()) continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(PixelAt(img, cmd.Left() + 2 * ui::TwipsPerPixelX(), cmd.Top() + 2 * ui::TwipsPerPixelY()),
                  StartWaitF::Window::kCmdBackColor);
        EXPECT_TRUE(HasColour(img, cmd, StartWaitF::Window::kCmdTextColor));
      }
      // With "ОТКАЗ" alone the place left of it is the window's background.
      if (!sw.cmdStop[0].Visible()) {
        const ui::Label& cancel = sw.cmdStop[1];
        EXPECT_EQ(PixelAt(img, cancel.Left() - 10 * ui::TwipsPerPixelX(), cancel.Top() + cancel.Height() / 2),
                  StartWaitF::Window::kBackColor);
      }
      input::Click(sw.cmdStop[1]);
    });
    EXPECT_FALSE(StartWaitF::ShowMe(30, "До запуска проливки осталось", c.vcmd));
    EXPECT_TRUE(drawn);
  }
}

}  // namespace
