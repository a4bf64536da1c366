// The Qt display of the window model, under the offscreen platform: every control kind renders at its twips
// geometry, input on the widgets reaches the model, drawing replays, boxes and modal forms run their own loops, a
// form grabbed to PNG shows what the model holds (the PNG stays in the test's folder), and a window first shown
// beyond the screen's edges comes inside it with its own border and caption where no window manager says its frame.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/raster.h"
#include "platform/ui/ui.h"

namespace stx::ui {
namespace {

// The desktop of this test program speaks no Russian: its boxes must speak Russian all the same.
const bool kCDesktop = [] {
  setenv("LANG", "C", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANGUAGE");
  return true;
}();
const auto* const kEnvironment = stx::qttest::UseOffscreenQt("qt_bridge_test");

using stx::qttest::QtTest;

// A knob drawn by itself, standing for the panel libraries' controls.
class Knob : public UserControl {
 public:
  using UserControl::UserControl;
  Label lblCaption{this, "lblCaption"};

 protected:
  void Design() override {
    lblCaption.Caption("Knob");
    lblCaption.BackStyle(vbTransparent);
  }
};

class SampleF : public Form {
 public:
  SampleF() : Form("SampleF") {
    cmdOk.OnClick = [this] { ++okClicks; };
    lblMenu.On(&Label::OnClick, [this](int index) { menuClicks.push_back(index); });
    picDraw.OnPaint = [this] { picDraw.Line(15, 15, 450, 300, vbRed, true, true); };
  }
  Label lblTitle{this, "lblTitle"};
  ControlArray<Label> lblMenu{this, "lblMenu", 2};
  TextBox txtValue{this, "txtValue"};
  ListBox lstItems{this, "lstItems"};
  ComboBox cboKind{this, "cboKind"};
  CheckBox chkOn{this, "chkOn"};
  Frame fraGroup{this, "fraGroup"};
  OptionButton optA{&fraGroup, "optA"}, optB{&fraGroup, "optB"};
  CommandButton cmdOk{this, "cmdOk"};
  PictureBox picDraw{this, "picDraw"};
  Image imgLogo{this, "imgLogo"};
  Shape shpRing{this, "shpRing"};
  LineControl linSep{this, "linSep"};
  Timer tmrTick{this, "tmrTick"};
  HScrollBar hsbPos{this, "hsbPos"};
  VScrollBar vsbPos{this, "vsbPos"};
  CommonDialog dlgOpen{this, "dlgOpen"};
  Grid grdTable{this, "grdTable"};
  Knob knob{this, "knob"};
  int okClicks = 0;
  std::vector<int> menuClicks;

 protected:
  void Design() override {
    Caption("Образец");
    BorderStyle(vbFixedSingle);
    Move(0, 0, 9000 + 90, 6000 + 25 * 15);
    BackColor(0xC0C0C0);
    lblTitle.Move(150, 150, 3000, 300);
    lblTitle.Caption("Заголовок окна");
    lblTitle.BackColor(vbYellow);
    lblTitle.FontName("Arial");
    lblTitle.FontSize(9.75);
    for (int i = 0; i < 2; ++i) {
      lblMenu[i].Move(3300 + i * 1200, 150, 1050, 300);
      lblMenu[i].Caption(i ? " Выход " : " Приборы ");
      lblMenu[i].BackStyle(vbTransparent);
    }
    txtValue.Move(150, 600, 2100, 330);
    txtValue.Text("");
    lstItems.Move(150, 1050, 2100, 1200);
    for (const char* s : {"GT10", "GT77", "PEL"}) lstItems.AddItem(s);
    cboKind.Move(2400, 600, 1800, 330);
    cboKind.Style(vbComboDropDownList);
    cboKind.AddItem("RS232");
    cboKind.AddItem("RS485");
    chkOn.Move(2400, 1050, 1800, 300);
    chkOn.Caption("Включено");
    fraGroup.Move(2400, 1500, 1800, 1050);
    fraGroup.Caption("Режим");
    optA.Move(150, 300, 1500, 300);
    optB.Move(150, 630, 1500, 300);
    cmdOk.Move(4350, 600, 1200, 450);
    cmdOk.Caption("OK");
    picDraw.Move(4350, 1200, 1500, 1050);
    picDraw.BackColor(vbWhite);
    imgLogo.Move(6000, 150, 600, 600);
    shpRing.Move(6750, 150, 1200, 1200);
    shpRing.ShapeKind(vbShapeCircle);
    shpRing.BorderWidth(3);
    shpRing.BorderStyle(vbBSInsideSolid);
    shpRing.BorderColor(0xC000);
    shpRing.FillStyle(vbFSSolid);
    shpRing.FillColor(0xFF0000);
    linSep.SetEnds(150, 2400, 8850, 2400);
    linSep.BorderColor(vbBlue);
    tmrTick.Interval(0);
    hsbPos.Move(150, 2550, 3000, 255);
    vsbPos.Move(8550, 1500, 255, 900);
    grdTable.Move(150, 3000, 6000, 2700);
    grdTable.Rows(12);
    grdTable.Cols(4);
    grdTable.FormatString(">№|>Прибор|>Зав. №|>Канал");
    grdTable.TextMatrix(1, 1, "GT10");
    grdTable.BackColor(0xC0FFC0);
    knob.Move(6450, 3000, 1500, 600);
    knob.BackColor(0x404000);
  }
};

QPoint Centre(QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }

void SendClick(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void SendKey(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &up);
}

// The pixel of a grabbed form as &HBBGGRR.
Color PixelAt(const QImage& img, int x, int y) {
  QColor c = img.pixelColor(x, y);
  return RGB(c.red(), c.green(), c.blue());
}

TEST_F(QtTest, EveryControlKindRendersAtItsTwipsGeometry) {
  SampleF f;
  f.Show();
  qt::SyncNow();
  QWidget* fv = qt::ViewOf(f);
  ASSERT_NE(fv, nullptr);
  EXPECT_TRUE(fv->isVisible());
  EXPECT_EQ(fv->size(), QSize(int(f.ScaleWidth() / 15), int(f.ScaleHeight() / 15)));
  EXPECT_EQ(fv->windowTitle(), QString::fromUtf8("Образец"));
  int checked = 0;
  for (Control* c : f.Controls()) {
    QWidget* v = qt::ViewOf(*c);
    if (c->Kind() == ControlKind::Timer || c->Kind() == ControlKind::CommonDialog) {
      EXPECT_EQ(v, nullptr) << c->Name();
      continue;
    }
    ASSERT_NE(v, nullptr) << c->Name();
    EXPECT_TRUE(v->isVisibleTo(fv)) << c->Name();
    if (c->Kind() == ControlKind::Shape || c->Kind() == ControlKind::Line) continue;
    const QRect want(int(c->Left() / 15), int(c->Top() / 15), int(c->Width() / 15), int(c->Height() / 15));
    QRect got = v->geometry();
    // Children of a frame or box count from its inner corner.
    if (c->Parent() != &f) {
      auto* box = static_cast<Control*>(&c->Parent()->Self());
      const int b = ControlBorderPixels(box->Kind(), box->BorderStyle());
      got.translate(-b, -b);
    }
    EXPECT_EQ(got, want) << c->Name() << " (" << KindName(c->Kind()) << ")";
    ++checked;
  }
  EXPECT_EQ(checked, 18);
  // A shape's widget holds its bounds (inside outline: exactly them).
  EXPECT_EQ(qt::ViewOf(f.shpRing)->geometry(), QRect(450, 10, 80, 80));
  EXPECT_EQ(f.shpRing.BoundsPx(), (Rect{450, 10, 530, 90}));
}

TEST_F(QtTest, ClicksAndKeysOnTheWidgetsReachTheModel) {
  SampleF f;
  f.Show();
  qt::SyncNow();
  SendClick(qt::ViewOf(f.cmdOk), Centre(qt::ViewOf(f.cmdOk)));
  EXPECT_EQ(f.okClicks, 1);
  SendClick(qt::ViewOf(f.lblMenu[1]), QPoint(3, 3));
  EXPECT_EQ(f.menuClicks, (std::vector<int>{1}));
  SendClick(qt::ViewOf(f.chkOn), QPoint(5, 10));
  EXPECT_EQ(f.chkOn.Value(), vbChecked);
  SendClick(qt::ViewOf(f.optB), QPoint(5, 10));
  EXPECT_TRUE(f.optB.Value());

  // Keys go to the form's window and from there to the focused control, through KeyPress.
  f.txtValue.OnKeyPress = [](int& ch) {
    if (ch == ',') ch = '.';
  };
  SendClick(qt::ViewOf(f.txtValue), QPoint(5, 5));
  EXPECT_EQ(f.ActiveControl(), &f.txtValue);
  QWidget* fv = qt::ViewOf(f);
  SendKey(fv, Qt::Key_1, "1");
  SendKey(fv, Qt::Key_Comma, ",");
  SendKey(fv, Qt::Key_5, "5");
  EXPECT_EQ(f.txtValue.Text(), "1.5");
  SendKey(fv, Qt::Key_Tab, "\t");
  EXPECT_NE(f.ActiveControl(), &f.txtValue);
  // A cell of the grid.
  const double y = *f.grdTable.RowTopShown(3) + 30;
  const double x = *f.grdTable.ColLeftShown(2) + 30;
  SendClick(qt::ViewOf(f.grdTable), QPoint(int(x / 15), int(y / 15)));
  EXPECT_EQ(f.grdTable.Row(), 3);
  EXPECT_EQ(f.grdTable.Col(), 2);
  SendKey(fv, Qt::Key_Down, "");
  EXPECT_EQ(f.grdTable.Row(), 4);
}

// Delete comes with the text DEL from the window system: it types nothing (a name typed with it would carry the
// control character into the settings and every record), and the text box still deletes with it.
TEST_F(QtTest, DeleteTypesNoCharacter) {
  SampleF f;
  f.Show();
  qt::SyncNow();
  std::vector<int> typed;
  f.txtValue.OnKeyPress = [&typed](int& ch) { typed.push_back(ch); };
  SendClick(qt::ViewOf(f.txtValue), QPoint(5, 5));
  ASSERT_EQ(f.ActiveControl(), &f.txtValue);
  f.txtValue.Text("12");
  f.txtValue.SelStart(0);
  QWidget* fv = qt::ViewOf(f);
  SendKey(fv, Qt::Key_Delete, QString(QChar(0x7F)));
  EXPECT_EQ(typed, std::vector<int>{});
  EXPECT_EQ(f.txtValue.Text(), "2");
  SendKey(fv, Qt::Key_3, "3");
  EXPECT_EQ(typed, std::vector<int>{'3'});
}

TEST_F(QtTest, ScrollBarWidgetsDriveTheModel) {
  SampleF f;
  f.hsbPos.Max(100);
  f.hsbPos.LargeChange(10);
  f.Show();
  qt::SyncNow();
  auto* bar = qt::ViewOf(f.hsbPos)->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  int changes = 0;
  f.hsbPos.OnChange = [&] { ++changes; };
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(f.hsbPos.Value(), 10);
  EXPECT_EQ(changes, 1);
  f.hsbPos.Value(50);
  qt::SyncNow();
  EXPECT_EQ(bar->value(), 50);
}

// A list box holding more items than it shows has a scroll bar at its right inner edge that brings the last ones into
// view; one that holds no more than it shows has none.
TEST_F(QtTest, AListWithMoreItemsThanItShowsScrollsByItsBar) {
  SampleF f;
  f.Show();
  qt::SyncNow();
  ListBox& lb = f.lstItems;
  QWidget* view = qt::ViewOf(lb);
  ASSERT_NE(view, nullptr);
  auto* bar = view->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible()) << lb.ListCount() << " items of " << lb.VisibleCount();
  for (const char* s : {"GT77-2", "GT77-4", "GT77-5", "5xx", "1xx", "7xx"}) lb.AddItem(s);
  ASSERT_GT(lb.ListCount(), lb.VisibleCount());
  qt::SyncNow();
  ASSERT_TRUE(bar->isVisible());
  const int b = ControlBorderPixels(lb.Kind(), lb.BorderStyle());
  EXPECT_EQ(bar->geometry().right(), view->width() - b - 1);
  EXPECT_EQ(bar->geometry().top(), b);
  EXPECT_EQ(bar->maximum(), lb.ListCount() - lb.VisibleCount());
  int scrolls = 0;
  lb.OnScroll = [&] { ++scrolls; };
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(lb.TopIndex(), lb.ListCount() - lb.VisibleCount()) << "the last item at the bottom";
  EXPECT_EQ(scrolls, 1);
  SendClick(bar, QPoint(bar->width() / 2, bar->height() / 2));
  EXPECT_EQ(lb.ListIndex(), -1) << "a click on the bar picks no item";
  // Scrolled by the keys, the bar follows.
  lb.TopIndex(0);
  lb.ListIndex(lb.ListCount() - 1);
  qt::SyncNow();
  EXPECT_EQ(bar->value(), lb.TopIndex());
  EXPECT_GT(bar->value(), 0);
  lb.OnScroll = nullptr;
}

// A picture of several deflate blocks, every pixel its own, read back by the toolkit's own decoder, which checks the
// chunks' CRCs and the data's Adler sum: the picture file is written in one pass, its blocks, sums and checks
// without copies.
TEST_F(QtTest, ASavedPictureReadsBackPixelForPixel) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{163, 101}, std::pair{300, 220}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Picture p;
    p.width = w;
    p.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        p.pixels.push_back(0xFF000000u | uint32_t(x * 7 + y) << 16 | uint32_t(x ^ y) << 8 | uint32_t(x * y & 0xFF));
    ASSERT_TRUE(SavePng(p, "pixels.png"));
    QImage img("pixels.png");
    ASSERT_FALSE(img.isNull()) << "the decoder refused the file";
    ASSERT_EQ(img.width(), w);
    ASSERT_EQ(img.height(), h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += img.pixel(x, y) != p.At(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(QtTest, DrawingSurfacesReplayAndTheGrabbedPngShowsTheModel) {
  SampleF f;
  Picture logo;
  logo.width = logo.height = 40;
  logo.pixels.assign(1600, 0xFF00FF00u);
  ASSERT_TRUE(SavePng(logo, "qt_logo.png"));
  f.imgLogo.SetPicture(LoadPicture("qt_logo.png"));
  f.AutoRedraw(true);
  f.Show();
  f.Line(0, 5700, 9000, 5985, vbMagenta, true, true);  // on the form itself
  qt::SyncNow();
  QImage img = qt::GrabForm(f);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save("qt_sample_form.png"));

  EXPECT_EQ(PixelAt(img, 5, 5), 0xC0C0C0);                     // the form's back colour
  EXPECT_EQ(PixelAt(img, 12, 12), vbYellow);                   // the title label, opaque
  EXPECT_EQ(PixelAt(img, 290 + 2 + 5, 80 + 2 + 5), vbRed);     // the picture box's Paint drawing
  EXPECT_EQ(PixelAt(img, 400 + 20, 10 + 20), vbGreen);         // the image's picture
  EXPECT_EQ(PixelAt(img, 490, 50), 0xFF0000);                  // the ring's fill
  EXPECT_EQ(PixelAt(img, 450 + 1, 50), 0xC000);                // its outline, inside the bounds
  EXPECT_EQ(PixelAt(img, 10, 160), vbBlue);                    // the line
  EXPECT_EQ(PixelAt(img, 100, 395), vbMagenta);                // the form's own drawing
  EXPECT_EQ(PixelAt(img, 430 + 10, 200 + 10), 0x404000);       // the user control's desk
  // The grid: the caption row in the fixed colour, a data cell in the grid's back colour.
  const int gx = 10, gy = 200;
  EXPECT_EQ(PixelAt(img, gx + int(*f.grdTable.ColLeftShown(1) / 15) + 3, gy + 4), ResolveColor(vbButtonFace));
  EXPECT_EQ(PixelAt(img, gx + int(*f.grdTable.ColLeftShown(3) / 15) + 3,
                    gy + int(*f.grdTable.RowTopShown(5) / 15) + 3),
            0xC0FFC0);
  // The capture for printing has the form's outer size: the frame drawn around the client area.
  Picture captured = CaptureForm(f);
  EXPECT_EQ(captured.width, int(f.Width() / 15));
  EXPECT_EQ(captured.height, int(f.Height() / 15));
  EXPECT_EQ(captured.At(3 + 12, 3 + 19 + 12), ToArgb(vbYellow));
}

// A menu bar of labels on a picture box, as the main window has: disabled, its entries are drawn greyed (none keeps
// its live text colour), and enabled again they are drawn live again.
class BarF : public Form {
 public:
  BarF() : Form("BarF") {}
  PictureBox bar{this, "bar"};
  Label entry{&bar, "entry"};

 protected:
  void Design() override {
    Move(0, 0, 6000, 3000);
    bar.Move(0, 0, 6000, 600);
    bar.BackColor(0x800000);
    entry.Move(150, 120, 2400, 360);
    entry.BackStyle(vbTransparent);
    entry.ForeColor(vbWhite);
    entry.FontName("Arial");
    entry.FontSize(12);
    entry.FontBold(true);
    entry.Caption(" Приборы ");
  }
};

TEST_F(QtTest, TheEntriesOfADisabledBarAreDrawnGreyed) {
  BarF f;
  f.Show();
  auto live = [&] {
    qt::SyncNow();
    const QImage img = qt::GrabForm(f);
    for (int y = 8; y < 8 + 24; ++y)
      for (int x = 10; x < 10 + 160; ++x)
        if (PixelAt(img, x, y) == vbWhite) return true;
    return false;
  };
  for (const bool enabled : {true, false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    f.bar.Enabled(enabled);
    EXPECT_EQ(live(), enabled);
  }
}

TEST_F(QtTest, TextMetricsComeFromQtFonts) {
  Font arial{"Arial", 9.75};
  QFontMetricsF fm(qt::ToQFont(arial));
  EXPECT_EQ(MeasureTextWidth(arial, "Подключить"), std::round(fm.horizontalAdvance(QString::fromUtf8("Подключить"))) * 15);
  EXPECT_EQ(MeasureTextHeight(arial, "a\r\nb"), 2 * std::round(fm.height()) * 15);
  EXPECT_EQ(qt::ToQFont(Font{"Courier New", 10}).family(), "Liberation Mono");
  EXPECT_EQ(QFontInfo(qt::ToQFont(Font{"Arial Narrow", 10})).family(), "Liberation Sans Narrow");
  Font bold = arial;
  bold.bold = true;
  EXPECT_GT(MeasureTextWidth(bold, "abcdefgh"), MeasureTextWidth(arial, "abcdefgh"));
}

TEST_F(QtTest, MessageBoxRunsItsOwnLoopAndReturnsTheAnswer) {
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Занести результаты\nв протокол?"));
    EXPECT_EQ(box->windowTitle(), "StendixR");
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(MsgBox("Занести результаты\r\nв протокол?", vbYesNo | vbQuestion), vbNo);
}

TEST_F(QtTest, ModalFormRunsANestedLoopUntilItIsHidden) {
  SampleF dlg;
  bool ran = false;
  QTimer::singleShot(50, [&] {
    ran = true;
    EXPECT_TRUE(dlg.IsModal());
    EXPECT_EQ(qt::ViewOf(dlg)->windowModality(), Qt::ApplicationModal);
    SendClick(qt::ViewOf(dlg.cmdOk), QPoint(5, 5));
    dlg.Hide();
  });
  dlg.Show(vbModal);
  EXPECT_TRUE(ran);
  EXPECT_EQ(dlg.okClicks, 1);
  EXPECT_FALSE(dlg.IsModal());
}

// A modal window goes on the screen once, already modal: taken off and put back to be made modal, it would race
// the window manager, which may not have put it up yet and then never shows it (the login window at start-up).
TEST_F(QtTest, AModalFormGoesOnTheScreenOnceAndModal) {
  struct ShowsAndHides : QObject {
    std::vector<std::pair<QObject*, QEvent::Type>> seen;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show || e->type() == QEvent::Hide) seen.emplace_back(o, e->type());
      return false;
    }
  } filter;
  QApplication::instance()->installEventFilter(&filter);
  for (const bool topmost : {false, true}) {
    SCOPED_TRACE(topmost ? "topmost" : "plain");
    filter.seen.clear();
    SampleF dlg;
    dlg.Load();
    dlg.Topmost(topmost);
    bool ran = false;
    QTimer::singleShot(50, [&] {
      ran = true;
      QWidget* v = qt::ViewOf(dlg);
      ASSERT_NE(v, nullptr);
      EXPECT_TRUE(v->isVisible());
      EXPECT_EQ(v->windowModality(), Qt::ApplicationModal);
      std::vector<QEvent::Type> own;
      for (auto& [o, t] : filter.seen)
        if (o == v) own.push_back(t);
      EXPECT_EQ(own, std::vector<QEvent::Type>{QEvent::Show}) << "shown, hidden and shown again";
      dlg.Hide();
    });
    dlg.Show(vbModal);
    EXPECT_TRUE(ran);
  }
  QApplication::instance()->removeEventFilter(&filter);
}

TEST_F(QtTest, TimersAndDescriptorWatchesRunOnTheQtLoop) {
  int ticks = 0;
  TimerId t = StartTimer(10, [&] { ++ticks; });
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string got;
  WatchId w = WatchFd(p[0], [&] {
    char buf[16];
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
  });
  ASSERT_EQ(write(p[1], "ping", 4), 4);
  const int64_t start = NowMs();
  while ((ticks < 3 || got.empty()) && NowMs() - start < 3000) Wait(20);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(got, "ping");
  StopTimer(t);
  UnwatchFd(w);
  close(p[0]);
  close(p[1]);

  // A form's Timer control too.
  SampleF f;
  int formTicks = 0;
  f.tmrTick.OnTimer = [&] { ++formTicks; };
  f.tmrTick.Interval(15);
  const int64_t t0 = NowMs();
  while (formTicks < 2 && NowMs() - t0 < 3000) Wait(20);
  EXPECT_GE(formTicks, 2);
}

TEST_F(QtTest, TopmostAndTheEllipticRegionReachTheWindow) {
  Form f("ChannelF");
  f.BorderStyle(vbBSNone);
  f.Move(0, 0, 1710, 1710);
  f.Show();
  f.Topmost(true);
  f.SetEllipticRegion(Rect{0, 0, 114, 114});
  qt::SyncNow();
  QWidget* v = qt::ViewOf(f);
  EXPECT_TRUE(v->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(v->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(v->mask().isEmpty());
  EXPECT_TRUE(v->mask().contains(QPoint(57, 57)));
  EXPECT_FALSE(v->mask().contains(QPoint(1, 1)));
}

class MainF : public MDIForm {
 public:
  MainF() : MDIForm("MainF") {}
  PictureBox MainBar{this, "MainBar"};

 protected:
  void Design() override {
    Move(0, 0, 12000, 8000);
    MainBar.Align(vbAlignTop);
    MainBar.Height(450);
    MainBar.BackColor(0x800000);
  }
};

class ChildF : public Form {
 public:
  ChildF() : Form("ChildF") {}
  Label lbl{this, "lbl"};

 protected:
  void Design() override {
    MDIChild(true);
    Move(300, 300, 4500, 3000);
  }
};

TEST_F(QtTest, MdiChildrenLiveInTheParentsClientArea) {
  MainF main;
  ChildF child;
  child.Show();
  qt::SyncNow();
  QWidget* mv = qt::ViewOf(main);
  QWidget* cv = qt::ViewOf(child);
  ASSERT_NE(mv, nullptr);
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cv->window(), mv);
  EXPECT_EQ(cv->parentWidget()->mapTo(mv, QPoint(0, 0)).y(), 30);  // below the bar
  EXPECT_EQ(cv->geometry(), QRect(20, 20, 300, 200));
  // The child's label sits inside the frame the child draws.
  EXPECT_EQ(qt::ViewOf(child.lbl)->pos(), QPoint(4, 4 + 19));
  EXPECT_TRUE(Unload(main));
  DoEvents();
  EXPECT_EQ(qt::ViewOf(main), nullptr);
}

// A left-button drag on a widget, from one point to another (widget pixels), through the events the window system
// gives.
void Drag(QWidget* w, QPoint from, QPoint to) {
  // The widget moves under the pointer: the global points are what the drag follows.
  const QPoint globalFrom = w->mapToGlobal(from);
  QMouseEvent press(QEvent::MouseButtonPress, from, globalFrom, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  const QPoint globalMid = globalFrom + (to - from) / 2;
  QMouseEvent move1(QEvent::MouseMove, w->mapFromGlobal(globalMid), globalMid, Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &move1);
  const QPoint globalTo = globalFrom + (to - from);
  QMouseEvent move2(QEvent::MouseMove, w->mapFromGlobal(globalTo), globalTo, Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &move2);
  QMouseEvent release(QEvent::MouseButtonRelease, w->mapFromGlobal(globalTo), globalTo, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  qt::SyncNow();
}

struct FrameDrag {
  const char* what;
  int borderStyle;
  bool moveable;
  QPoint from;            // in the child's view; the view is 300 x 200 px with a 4 px border and a 19 px caption
  QPoint by;
  double left, top, width, height;  // the model's rectangle afterwards, twips
  int resizes;
};

TEST_F(QtTest, TheOperatorMovesAChildByItsCaptionAndSizesItByItsBorder) {
  const FrameDrag cases[] = {
      {"caption moves", vbSizable, true, {100, 12}, {40, 30}, 900, 750, 4500, 3000, 0},
      {"caption never above the work area", vbSizable, true, {100, 12}, {-40, -100}, 0, 0, 4500, 3000, 0},
      {"corner sizes", vbSizable, true, {298, 198}, {60, 45}, 300, 300, 5400, 3675, 2},
      {"left edge sizes from the left", vbSizable, true, {1, 100}, {20, 0}, 600, 300, 4200, 3000, 2},
      {"top edge", vbSizable, true, {150, 1}, {0, -10}, 300, 150, 4500, 3150, 2},
      {"a fixed border does not size", vbFixedSingle, true, {298, 198}, {60, 45}, 300, 300, 4500, 3000, 0},
      {"a fixed window still moves", vbFixedSingle, true, {100, 12}, {10, 10}, 450, 450, 4500, 3000, 0},
      {"not moveable", vbSizable, false, {100, 12}, {40, 30}, 300, 300, 4500, 3000, 0},
  };
  for (const FrameDrag& c : cases) {
    SCOPED_TRACE(c.what);
    MainF main;
    ChildF child;
    child.Load();
    child.BorderStyle(c.borderStyle);
    child.Moveable(c.moveable);
    int resizes = 0;
    child.OnResize = [&] { ++resizes; };
    child.Show();
    qt::SyncNow();
    resizes = 0;
    QWidget* cv = qt::ViewOf(child);
    ASSERT_NE(cv, nullptr);
    Drag(cv, c.from, c.from + c.by);
    EXPECT_EQ(child.Left(), c.left);
    EXPECT_EQ(child.Top(), c.top);
    EXPECT_EQ(child.Width(), c.width);
    EXPECT_EQ(child.Height(), c.height);
    EXPECT_EQ(resizes, c.resizes);
    // The display follows the model.
    EXPECT_EQ(cv->geometry(), QRect(int(c.left / 15), int(c.top / 15), int(c.width / 15), int(c.height / 15)));
    EXPECT_TRUE(Unload(main));
    DoEvents();
  }
}

// A child whose design has a control box has a close button at the right end of its caption bar: a click on it asks
// the window to close as the window system's close does (its close request may refuse); a child without a control box
// has none, and the same spot is only the caption.
TEST_F(QtTest, AChildWithAControlBoxClosesByTheButtonOnItsCaption) {
  struct Case {
    const char* what;
    bool controlBox, refuse, closed;
    int state = vbNormal;
  };
  for (const Case& c : {Case{"control box", true, false, true}, Case{"close refused", true, true, false},
                        Case{"no control box", false, false, false},
                        Case{"maximized, its bar over the work area", true, false, true, vbMaximized},
                        Case{"maximized, close refused", true, true, false, vbMaximized}}) {
    SCOPED_TRACE(c.what);
    MainF main;
    ChildF child;
    child.Load();
    child.ControlBox(c.controlBox);
    child.WindowState(c.state);
    int asked = 0, mode = -1;
    child.OnQueryUnload = [&](int& cancel, int unloadMode) {
      ++asked;
      mode = unloadMode;
      cancel = c.refuse;
    };
    child.Show();
    qt::SyncNow();
    QWidget* cv = qt::ViewOf(child);
    ASSERT_NE(cv, nullptr);
    if (c.controlBox && !c.refuse) {
      EXPECT_TRUE(qt::GrabForm(main).save("mdi_child_close_box.png"));
    }
    const int b = child.BorderPixels(), cap = child.CaptionPixels(), side = cap - 5;
    const QPoint button(cv->width() - b - 2 - side / 2, b + 2 + side / 2);
    SendClick(cv, button);
    DoEvents();
    EXPECT_EQ(child.IsLoaded(), !c.closed);
    EXPECT_EQ(asked, c.controlBox ? 1 : 0);
    if (c.controlBox) {
      EXPECT_EQ(mode, vbFormControlMenu);
    }
    if (c.state == vbNormal) {
      EXPECT_EQ(child.Left(), 300) << "a click on the button moves nothing";
    } else if (!c.closed) {
      EXPECT_EQ(child.WindowState(), c.state) << "a click on the button changes nothing else";
    }
    child.OnQueryUnload = nullptr;
    EXPECT_TRUE(Unload(main));
    DoEvents();
  }
}

TEST_F(QtTest, AClickInTheClientAreaIsNoDrag) {
  MainF main;
  ChildF child;
  int downs = 0;
  child.OnMouseDown = [&](int, int, double, double) { ++downs; };
  child.Show();
  qt::SyncNow();
  Drag(qt::ViewOf(child), {100, 100}, {140, 130});
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(child.Left(), 300);
  EXPECT_EQ(child.Top(), 300);
}

class TallF : public Form {
 public:
  TallF() : Form("TallF") {}
  Label lblLast{this, "lblLast"};

 protected:
  void Design() override {
    MDIChild(true);
    Move(600, 300, 4500, 12000);
    lblLast.Move(300, 10800, 3000, 300);
    lblLast.Caption("The last row");
  }
};

TEST_F(QtTest, TheWorkAreaScrollsToAChildBeyondIt) {
  MainF main;
  ChildF small;
  small.Show();
  qt::SyncNow();
  auto* area = qobject_cast<QScrollArea*>(qt::ViewOf(small)->parentWidget()->parentWidget()->parentWidget());
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());

  TallF tall;
  tall.Show();
  qt::SyncNow();
  DoEvents();
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  ASSERT_TRUE(qt::ViewOf(main)->grab().save("qt_mdi_scroll_top.png"));

  QWidget* last = qt::ViewOf(tall.lblLast);
  const QRect viewport(QPoint(0, 0), area->viewport()->size());
  const auto shown = [&] { return viewport.contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())); };
  EXPECT_FALSE(shown());
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  DoEvents();
  EXPECT_TRUE(shown());
  ASSERT_TRUE(qt::ViewOf(main)->grab().save("qt_mdi_scroll_bottom.png"));

  // Scrolling moves the view, never the windows.
  EXPECT_EQ(tall.Top(), 300);
  tall.Unload();
  qt::SyncNow();
  DoEvents();
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}

struct BoxButtons {
  int buttons;
  std::vector<const char*> texts;
};

TEST_F(QtTest, BoxesSpeakRussianWhateverTheDesktopLanguage) {
  ASSERT_TRUE(kCDesktop);
  ASSERT_STREQ(getenv("LANG"), "C");
  const BoxButtons cases[] = {
      // The toolkit's own Russian keeps "OK" in Latin letters.
      {vbOKOnly, {"OK"}},
      {vbOKCancel, {"OK", "Отмена"}},
      {vbYesNo, {"Да", "Нет"}},
      {vbYesNoCancel, {"Да", "Нет", "Отмена"}},
      // The toolkit's own Russian says "Повторить" where the rig's old desktop said "Повтор".
      {vbRetryCancel, {"Повторить", "Отмена"}},
      {vbAbortRetryIgnore, {"Прервать", "Повторить", "Пропустить"}},
  };
  for (const BoxButtons& c : cases) {
    std::vector<std::string> seen;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* b : box->buttons()) seen.push_back(b->text().remove(QLatin1Char('&')).toStdString());
      if (c.buttons == vbYesNo) box->grab().save("qt_box_yes_no.png");
      if (c.buttons == vbRetryCancel) box->grab().save("qt_box_retry_cancel.png");
      box->buttons().front()->click();
    });
    MsgBox("Повторить взвешивание?", c.buttons | vbQuestion, "Весы");
    std::vector<std::string> want(c.texts.begin(), c.texts.end());
    std::sort(seen.begin(), seen.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want) << "buttons " << c.buttons;
  }
}

TEST_F(QtTest, ABoxStandsOverTheWindowThatRaisedIt) {
  SampleF f;
  f.Move(9000, 6000, 4500, 3000);
  f.Show();
  qt::SyncNow();
  QWidget* v = qt::ViewOf(f);
  const QPoint centre = v->frameGeometry().center();
  QPoint boxCentre;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    boxCentre = box->frameGeometry().center();
    box->buttons().front()->click();
  });
  MsgBox("Нет связи", vbOKOnly | vbExclamation, "Весы");
  EXPECT_LE(std::abs(boxCentre.x() - centre.x()), 20);
  EXPECT_LE(std::abs(boxCentre.y() - centre.y()), 20);
}

// A window of a given border and caption, at a place and size of its own.
class EdgeF : public Form {
 public:
  EdgeF(int border, std::string caption, double left, double top, double width, double height)
      : Form("EdgeF"), border_(border), caption_(std::move(caption)), place_{left, top, width, height} {}

 protected:
  void Design() override {
    BorderStyle(border_);
    Caption(caption_);
    ControlBox(!caption_.empty());  // without either, no title bar
    Move(place_[0], place_[1], place_[2], place_[3]);
  }

 private:
  int border_;
  std::string caption_;
  double place_[4];
};

// Without a window manager that says what frame it will put round a window (none runs on this display), the form's
// own border and caption stand for that frame as the window first goes on the screen: a window placed beyond the
// screen's edges comes inside with them, its title bar included, and the form is told its place.
TEST_F(QtTest, WithoutTheManagersFrameTheFormsBorderAndCaptionGoOnTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  enum Edge { kTopLeft, kBottomRight, kWhole };
  const struct {
    const char* what;
    int border;
    const char* caption;
    double left, top, width, height;
    Edge expect;
  } cases[] = {
      {"captioned, beyond the top left", vbFixedSingle, "Окно", -3000, -3000, 4500, 3000, kTopLeft},
      {"a border alone, beyond the top left", vbFixedSingle, "", -3000, -3000, 4500, 3000, kTopLeft},
      {"captioned, beyond the bottom right", vbFixedSingle, "Окно", (area.right() - 20) * tx, (area.bottom() - 20) * ty,
       4500, 3000, kBottomRight},
      {"sizable, larger than the screen", vbSizable, "Окно", 0, 0, (area.width() + 100) * tx,
       (area.height() + 100) * ty, kWhole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EdgeF f(c.border, c.caption, c.left, c.top, c.width, c.height);
    f.Show();
    qt::SyncNow();
    QWidget* v = qt::ViewOf(f);
    ASSERT_NE(v, nullptr);
    const int b = f.BorderPixels(), cap = f.CaptionPixels();
    EXPECT_GT(b, 0);
    EXPECT_EQ(cap > 0, *c.caption != 0);
    // The client area as the display put it, and round it the form's border and caption.
    const QRect client = v->geometry();
    const QRect outer = client.adjusted(-b, -b - cap, b, b);
    SCOPED_TRACE(testing::Message() << "the window with its border and caption at " << outer.x() << "," << outer.y()
                                    << " " << outer.width() << "x" << outer.height());
    switch (c.expect) {
      case kTopLeft:
        EXPECT_EQ(outer.topLeft(), area.topLeft());
        break;
      case kBottomRight:
        EXPECT_EQ(outer.bottomRight(), area.bottomRight());
        break;
      case kWhole:
        EXPECT_EQ(outer, area);
        break;
    }
    EXPECT_EQ(f.Left(), outer.left() * tx);
    EXPECT_EQ(f.Top(), outer.top() * ty);
    EXPECT_EQ(f.Width(), outer.width() * tx);
    EXPECT_EQ(f.Height(), outer.height() * ty);
    f.Unload();
    qt::SyncNow();
  }
}

// A box over a window at the screen's corner, on a display whose window manager does not say which frame it puts round
// a box (none here): room is kept above and beside it for a title bar and borders, by which the operator could not take
// it, were they off the screen. (Openbox's title bar, the lowest of the operators' managers', is 20 pixels.)
TEST_F(QtTest, ABoxAtTheScreensCornerLeavesRoomForAFrameNoManagerSaid) {
  SampleF f;
  f.Move(0, 0, 1500, 600);
  f.Show();
  qt::SyncNow();
  QRect client;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    client = box->geometry();
    box->buttons().front()->click();
  });
  MsgBox("Параметры управления частотным преобразователем были изменены.", vbOKOnly | vbExclamation);
  ASSERT_FALSE(client.isEmpty());
  EXPECT_GE(client.top(), 20) << "the box's client area at " << client.x() << "," << client.y();
  EXPECT_GE(client.left(), 1) << "the box's client area at " << client.x() << "," << client.y();
}

TEST_F(QtTest, ArrayElementsGetAndLoseTheirWidgets) {
  SampleF f;
  f.Show();
  Label& extra = f.lblMenu.Load(5);
  extra.Visible(true);
  extra.Move(150, 5000, 900, 300);
  qt::SyncNow();
  QWidget* v = qt::ViewOf(extra);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->geometry(), QRect(10, 333, 60, 20));
  f.lblMenu.Unload(5);
  DoEvents();
  EXPECT_EQ(f.lblMenu.Count(), 2);
}

}  // namespace
}  // namespace stx::ui
