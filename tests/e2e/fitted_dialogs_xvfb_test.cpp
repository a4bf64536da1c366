// The dialogs that fit their height to their rows and open in the screen's middle, on an X display of the test's own
// under a window manager: each is mapped at the size it is then shown at. One mapped at its designed height and grown
// by its first resize had, on a loaded machine, the manager's word on the mapped rectangle come after the program's
// on the grown one, took that place and stood half its growth below the middle (the conditions dialog, 37 px).
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/dialogs.h"
#include "barcode/inpstripf.h"
#include "config/settings.h"
#include "platform/qt/testing/xvfb_testing.h"
#include "platform/ui/form.h"
#include "platform/ui/ui.h"
#include "runs/inpdatf.h"
#include "tests/barcode/options_window.h"

namespace {

namespace ui = stx::ui;
namespace xt = stx::xtest;
using namespace std::chrono_literals;

auto* const kFittedX = xt::UseXDisplay("e2e_fitted_dialogs_xvfb_test");
const QRect kFittedScreen(0, 0, 1600, 1000);

// What the display showed of one dialog: the size its window had as the toolkit first showed it (the size the
// manager is asked to map) and its client area once the manager showed it and it held still.
struct Shown {
  std::optional<QSize> mapped;
  QRect client;
  QSize form;  // the size its form has then, fitted to its rows
};

// Watches the first showing of the window of the dialog `is` picks, and looks at the dialog once the manager has
// shown it and it has held its place and size for a second; then closes it with `close`. A dialog that is not active
// within `bound` of the watch's start is closed all the same and the reason kept in `failure`: left open, the modal
// showing would hold the test until CTest's time-out, and the time-out names no dialog.
class Watch : public QObject {
 public:
  Watch(std::function<bool(ui::Form&)> is, std::function<void(ui::Form&)> close,
        std::chrono::milliseconds bound = std::chrono::seconds(60))
      : is_(std::move(is)), close_(std::move(close)), bound_(bound) {
    qApp->installEventFilter(this);
    since_.start();
    look_.setInterval(50);
    QObject::connect(&look_, &QTimer::timeout, [this] { Look(); });
    look_.start();
  }
  ~Watch() override { qApp->removeEventFilter(this); }
  Shown seen;
  std::string failure;  // empty while the dialog was looked at as it should be

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Show || seen.mapped) return false;
    for (ui::Form* f : ui::Forms())
      if (is_(*f) && stx::qt::ViewOf(*f) == watched) seen.mapped = static_cast<QWidget*>(watched)->size();
    return false;
  }

 private:
  void Look() {
    if (since_.elapsed() > bound_.count()) {
      look_.stop();
      bool open = false;
      for (ui::Form* f : ui::Forms()) {
        if (!is_(*f) || !f->IsLoaded()) continue;
        open = true;
        failure = std::string(f->Visible() ? "shown but never activated" : "loaded but never shown") + " within " +
                  std::to_string(bound_.count() / 1000) + " s";
        close_(*f);
        break;
      }
      if (!open) failure = "never loaded within " + std::to_string(bound_.count() / 1000) + " s";
      return;
    }
    for (ui::Form* f : ui::Forms()) {
      // Looked at once its showing has gone as far as its activation: the waits for the window manager inside the
      // showing run this timer too, before the dialog's first resize.
      if (!f->Visible() || !is_(*f) || ui::ActiveForm() != f) continue;
      QWidget* v = stx::qt::ViewOf(*f);
      if (!v) return;
      look_.stop();
      seen.client = xt::XPlaceOnceStill(std::to_string(v->winId()));
      if (!seen.client.isNull()) {
        seen.form = QSize(int(std::lround(f->ScaleWidth() / ui::TwipsPerPixelX())),
                          int(std::lround(f->ScaleHeight() / ui::TwipsPerPixelY())));
      }
      close_(*f);
      return;
    }
  }

  std::function<bool(ui::Form&)> is_;
  std::function<void(ui::Form&)> close_;
  std::chrono::milliseconds bound_;
  QElapsedTimer since_;
  QTimer look_;
};

class FittedDialogsXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kFittedX->missing.empty()) GTEST_SKIP() << kFittedX->missing;
    ASSERT_TRUE(kFittedX->ready);
  }
};

// Opens the order-option window of a meter whose order code is `variant`, as a device row does.
void OpenOrderOptions(const char* variant) {
  OptionsWindow options(variant);
  options.win.Show(ui::vbModal);
}

template <class T>
bool Is(ui::Form& f) {
  return dynamic_cast<T*>(&f) != nullptr;
}

struct Dialog {
  const char* name;
  bool (*is)(ui::Form&);
  std::function<void()> open;  // as the program opens it; returns once it is closed
};

TEST_F(FittedDialogsXvfb, EachIsMappedAtTheSizeItIsShownAtInTheMiddle) {
  const std::vector<Dialog> dialogs = {
      {"the conditions dialog", Is<InpPrmF>,
       [] {
         WinPos()[static_cast<size_t>(InpPrmF::kSlot)] = {};
         std::vector<stx::Variant> values = {stx::Variant(21.5), stx::Variant(55.0), stx::Variant(100.9)};
         InpMdl::InputValues("Температура воздуха, °C|Влажность воздуха, %|Атмосферное давление, кПа", values);
       }},
      // A meter without options (the LIM), whose window keeps its designed width and shrinks to its empty editor,
      // and one with many, whose window grows to them.
      {"the order options of a LIM", Is<InpStripF>, [] { OpenOrderOptions("ЛИМ"); }},
      {"the order options of a 410", Is<InpStripF>, [] { OpenOrderOptions("410Л+"); }},
      {"the run's data", Is<InpDatF::Window>,
       [] {
         WinPos()[static_cast<size_t>(InpDatF::Window::kSlot)] = {};
         double br = 1, bu = 2, w = 3;
         InpDatF::GetNewData(br, bu, w, "Пролив");
       }},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.name);
    Watch watch(d.is, [](ui::Form& f) { f.Hide(); });
    d.open();
    ASSERT_EQ(watch.failure, "");
    const Shown& o = watch.seen;
    ASSERT_TRUE(o.mapped) << "its window was never shown";
    ASSERT_FALSE(o.client.isNull()) << "it was never shown by the manager";
    EXPECT_EQ(*o.mapped, o.client.size()) << "mapped at " << o.mapped->width() << "x" << o.mapped->height()
                                          << ", shown at " << xt::RectText(o.client);
    EXPECT_EQ(o.form, o.client.size()) << "the form is " << o.form.width() << "x" << o.form.height() << ", shown at "
                                       << xt::RectText(o.client);
    const QPoint off = o.client.center() - kFittedScreen.center();
    EXPECT_LE(std::abs(off.x()), 1) << "shown at " << xt::RectText(o.client) << ", off the screen's middle";
    EXPECT_LE(std::abs(off.y()), 1) << "shown at " << xt::RectText(o.client) << ", off the screen's middle";
  }
}

}  // namespace
