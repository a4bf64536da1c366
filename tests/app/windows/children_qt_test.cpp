// The program's own child windows on the Qt display (offscreen platform), in the main window at its design size:
// the operator drags the device table by its caption and by its corner and the window model follows, and the work
// area scrolls to the end of the settings page; the device table's list of the six signal modes scrolls to its last
// ones by its bar; the documents page shows its folder on one line, whole or cut before a folder. The pictures stay in
// the test's folder: children_devtable.png, children_settings_top.png, children_settings_bottom.png,
// children_signal_list.png and children_documents_<case>.png.
#include <stdlib.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/core/appwindows.h"
#include "app/core/ovtabf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "base/devcolumns.h"
#include "base/splmainm.h"
#include "config/cfgsavem.h"
#include "config/dialog/splprmf.h"
#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/system.h"

namespace {

namespace ui = stx::ui;
namespace qt = stx::qt;

// The Qt application is this test program's one environment, registered by channel_qt_test.cpp beside it.

// The program state without the login: the defaults (which load the hidden main window), then a page opened as the
// menu opens it, and the main window shown at its design size.
class ChildrenQtTest : public stx::qttest::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    std::string tmpl = (TempRoot() / "stx-children-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    const std::filesystem::path app = std::filesystem::path(dir_) / AppSubfolder();
    std::filesystem::create_directories(app);
    CfgSaveM::SetAppFolder(app.string());
    WinPos() = {};
    SplMainM::RegisterCore();
    SplPrmF::Register();
    ASSERT_TRUE(CfgSaveM::SetDefaults());
    ASSERT_NE(MainWin(), nullptr);
  }
  void TearDown() override {
    SplMainM::ResetProgramState();
    CfgSaveM::SetAppFolder({});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    QtTest::TearDown();
  }

  // A folder inside the test's own that the program keeps its files in (its paths are values of the settings page).
  virtual std::string AppSubfolder() const { return {}; }
  // Where the test's own folder is made.
  virtual std::filesystem::path TempRoot() const { return std::filesystem::temp_directory_path(); }

  SplMainF& Open(int16_t page) {
    SplMainF& m = *MainWin();
    m.WorkTypeSet(page);
    m.Show();
    qt::SyncNow();
    ui::DoEvents();
    return m;
  }
  QScrollArea* WorkArea() { return qt::ViewOf(*MainWin())->findChild<QScrollArea*>(); }

 private:
  std::string dir_;
};

// A left-button drag on a widget from one point to another (widget pixels), through the events the window system
// gives; the global points are what the drag follows, since the widget moves under the pointer.
void Drag(QWidget* w, QPoint from, QPoint to) {
  const QPoint globalFrom = w->mapToGlobal(from);
  QMouseEvent press(QEvent::MouseButtonPress, from, globalFrom, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  for (int step = 1; step <= 2; ++step) {
    const QPoint global = globalFrom + (to - from) * step / 2;
    QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }
  const QPoint globalTo = globalFrom + (to - from);
  QMouseEvent release(QEvent::MouseButtonRelease, w->mapFromGlobal(globalTo), globalTo, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  qt::SyncNow();
  ui::DoEvents();
}

TEST_F(ChildrenQtTest, TheDeviceTableMovesByItsCaptionAndSizesByItsCorner) {
  SplMainF& m = Open(1);
  OvTabF* tab = m.FrmDevTab();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(tab->Visible());
  ASSERT_EQ(tab->Caption(), "Таблица устройств");
  QWidget* view = qt::ViewOf(*tab);
  ASSERT_NE(view, nullptr);
  const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();

  // The caption, well left of the frame's corner: the window moves and keeps its size.
  const double left = tab->Left(), top = tab->Top(), width = tab->Width(), height = tab->Height();
  Drag(view, {100, 12}, {140, 42});
  EXPECT_DOUBLE_EQ(tab->Left(), left + 40 * tx);
  EXPECT_DOUBLE_EQ(tab->Top(), top + 30 * ty);
  EXPECT_DOUBLE_EQ(tab->Width(), width);
  EXPECT_DOUBLE_EQ(tab->Height(), height);
  EXPECT_EQ(view->pos(), QPoint(int(tab->Left() / tx), int(tab->Top() / ty)));

  // The lower right corner: the window grows, its grid follows, and its place stays.
  const double gridWidth = tab->Grid.Width();
  const QPoint corner(view->width() - 2, view->height() - 2);
  Drag(view, corner, corner + QPoint(60, 45));
  EXPECT_DOUBLE_EQ(tab->Left(), left + 40 * tx);
  EXPECT_DOUBLE_EQ(tab->Top(), top + 30 * ty);
  EXPECT_DOUBLE_EQ(tab->Width(), width + 60 * tx);
  EXPECT_DOUBLE_EQ(tab->Height(), height + 45 * ty);
  EXPECT_GT(tab->Grid.Width(), gridWidth) << "the table's own resize handling ran";
  EXPECT_EQ(view->size(), QSize(int(tab->Width() / tx), int(tab->Height() / ty)));
  ASSERT_TRUE(qt::ViewOf(m)->grab().save("children_devtable.png"));

  // The view's slot takes the new rectangle when the page closes.
  m.CloseAllForm();
  const WinPosRec& p = WinPos()[TabViews()[1].Slot];
  EXPECT_FLOAT_EQ(p.Left, static_cast<float>(left + 40 * tx));
  EXPECT_FLOAT_EQ(p.Top, static_cast<float>(top + 30 * ty));
  EXPECT_FLOAT_EQ(p.Width, static_cast<float>(width + 60 * tx));
  EXPECT_FLOAT_EQ(p.Height, static_cast<float>(height + 45 * ty));
}

// The settings page with the program's folder at a short path, and at one whose paths make the page's values wider
// than the work area: the page, taller than the area, keeps clear of the area's vertical bar (in the second the dialog
// opened as wide as the whole area, its right edge under the bar), so a scroll down alone shows its end whole and no
// horizontal bar is needed, whatever folder the program was started from.
class SettingsPageQtTest : public ChildrenQtTest, public ::testing::WithParamInterface<int> {
 protected:
  std::string AppSubfolder() const override { return std::string(static_cast<size_t>(GetParam()), 'w'); }
};

INSTANTIATE_TEST_SUITE_P(FolderNameLengths, SettingsPageQtTest, ::testing::Values(0, 90));

TEST_P(SettingsPageQtTest, TheWorkAreaScrollsToTheEndOfTheSettingsPage) {
  SplMainF& m = Open(5);
  ASSERT_NE(AppWindows::Settings(), nullptr);
  auto& d = static_cast<SplPrmF&>(*AppWindows::Settings());
  ASSERT_TRUE(d.Visible());
  // The main window at its design size, as narrow as the screen where the screen is narrower (a window the operator
  // may size is made to fit the screen when it first goes on it).
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_DOUBLE_EQ(m.Width(), std::min(15165.0, static_cast<double>(screen.width() * ui::TwipsPerPixelX())));
  ASSERT_EQ(m.Height(), 5955);
  QScrollArea* area = WorkArea();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << "the page is taller than the work area";
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the page reaches under the vertical bar";

  ui::Label* command = nullptr;
  for (ui::Control* c : d.PrgParam.AllControls())
    if (c->Name() == "lblCommand" && c->Index() == 0) command = static_cast<ui::Label*>(c);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Caption(), "Установить пути к файлам по умолчанию");
  QWidget* last = qt::ViewOf(*command);
  ASSERT_NE(last, nullptr);
  const auto shown = [&] {
    const QRect viewport(QPoint(0, 0), area->viewport()->size());
    return viewport.contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size()));
  };
  EXPECT_FALSE(shown());
  ASSERT_TRUE(qt::ViewOf(m)->grab().save("children_settings_top.png"));

  const double top = d.Top();
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  ui::DoEvents();
  EXPECT_TRUE(shown());
  ASSERT_TRUE(qt::ViewOf(m)->grab().save("children_settings_bottom.png"));
  EXPECT_DOUBLE_EQ(d.Top(), top) << "scrolling moves the view, never the window";
}

// The "Сигн." cell offers six modes in a list that shows four: its scroll bar brings the last ones into view.
TEST_F(ChildrenQtTest, TheSignalModeListScrollsToItsLastEntriesByItsBar) {
  SplMainF& m = Open(1);
  OvTabF* tab = m.FrmDevTab();
  ASSERT_NE(tab, nullptr);
  int col = -1;
  for (int b = 0; b < tab->Grid.Cols(); ++b)
    if (tab->Grid.ColData(b) == ColSignalMode) col = b;
  ASSERT_GE(col, 0) << "the view shows no signal-mode column";
  tab->Grid.Row(1);
  tab->Grid.Col(col);
  ui::input::KeyOn(tab->Grid, ui::vbKeyReturn);
  ui::ListBox& list = tab->CellList;
  ASSERT_TRUE(list.Visible());
  ASSERT_EQ(list.ListCount(), 6);
  ASSERT_LT(list.VisibleCount(), list.ListCount()) << "the list's design height shows fewer";
  qt::SyncNow();
  QWidget* view = qt::ViewOf(list);
  ASSERT_NE(view, nullptr);
  auto* bar = view->findChild<QScrollBar*>();
  ASSERT_TRUE(bar && bar->isVisible()) << "no scroll bar on the list";
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(list.TopIndex() + list.VisibleCount(), list.ListCount()) << "the last mode shows";
  EXPECT_EQ(list.List(list.ListCount() - 1), "Ток+М");
  qt::SyncNow();
  ASSERT_TRUE(qt::ViewOf(m)->grab().save("children_signal_list.png"));
  ui::input::KeyOn(list, ui::vbKeyEscape);
}

// The documents page with the program's folder at a short path, at one whose last name alone is wider than the work
// area, and at one as long of short names. The page opens as wide as its values need within the work area, clear of
// the area's vertical bar; a folder wider than that is cut before one of its folders, "..." standing for the leading
// ones, and only a name too wide alone is cut inside. A label wraps a text wider than itself between characters, and
// the second line lay below the row: every row stays one line, also once the operator narrows the page.
struct DocumentsCase {
  const char* name;
  std::string subfolder;
  enum Shown { kWhole, kCutBeforeAFolder, kCutInsideTheLastName } shown;
};
// The case by its name: printed as bytes, its text's address would make the registered name differ at every run.
void PrintTo(const DocumentsCase& c, std::ostream* os) { *os << c.name; }

class DocumentsPageQtTest : public ChildrenQtTest, public ::testing::WithParamInterface<DocumentsCase> {
 protected:
  void SetUp() override {
    ChildrenQtTest::SetUp();
    AppWindows::SetDocumentsFactory([] { return std::make_shared<PrtDocF>(); });
    PrtDocF::SetShell({});
  }
  void TearDown() override {
    AppWindows::SetDocumentsFactory({});
    ChildrenQtTest::TearDown();
  }
  std::string AppSubfolder() const override { return GetParam().subfolder; }
  // The folder's length is the case's, not the checkout's: the temporary folder of the test command stands in the
  // checkout, which a user's home folder may put deep, and the short folder would no longer be short.
  std::filesystem::path TempRoot() const override { return "/tmp"; }
};

std::string ShortNames() {
  std::string s(10, 'w');
  for (int i = 0; i < 8; ++i) s += "/" + std::string(9, 'w');
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    FolderNameLengths, DocumentsPageQtTest,
    ::testing::Values(DocumentsCase{"short", "", DocumentsCase::kWhole},
                      DocumentsCase{"one_long_name", std::string(90, 'w'), DocumentsCase::kCutInsideTheLastName},
                      DocumentsCase{"short_names", ShortNames(), DocumentsCase::kCutBeforeAFolder}),
    [](const ::testing::TestParamInfo<DocumentsCase>& info) { return std::string(info.param.name); });

TEST_P(DocumentsPageQtTest, TheFolderShowsOnOneLineWholeOrCutBeforeAFolder) {
  const DocumentsCase& c = GetParam();
  // The operator opens the page from the menu of the main window on the screen, as it is after the login.
  SplMainF& m = *MainWin();
  m.Show();
  qt::SyncNow();
  ui::DoEvents();
  Open(4);
  ASSERT_NE(AppWindows::DocWin(), nullptr);
  auto& d = static_cast<PrtDocF&>(*AppWindows::DocWin());
  ASSERT_TRUE(d.Visible());
  ASSERT_EQ(d.lblTitle[1].Caption(), "Директорий");
  std::string folder = Cfg().WorkDir;
  if (folder.empty() || folder.back() != '/') folder += "/";
  ASSERT_EQ(d.DataFolder(), folder);
  QScrollArea* area = WorkArea();
  ASSERT_NE(area, nullptr);
  QWidget* view = qt::ViewOf(d);
  ASSERT_NE(view, nullptr);

  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    qt::SyncNow();
    ui::DoEvents();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(d.lblValue[i].DisplayLines().size(), 1u) << "row " << i << " wraps: " << d.lblValue[i].Caption();
      EXPECT_LE(d.lblValue[i].Left() + d.lblValue[i].Width(), d.ScaleWidth()) << "row " << i;
    }
    const std::string shown = d.lblValue[1].Caption();
    if (c.shown == DocumentsCase::kWhole) {
      EXPECT_EQ(shown, " " + folder);
    } else {
      ASSERT_EQ(shown.rfind(" ...", 0), 0u) << shown;
      const std::string tail = shown.substr(4);
      EXPECT_LT(tail.size(), folder.size());
      EXPECT_EQ(folder.compare(folder.size() - tail.size(), tail.size(), tail), 0) << "the folder's end: " << shown;
      // As much of the folder as the row holds: one more folder (one more letter of a name too wide alone) would
      // not fit it.
      size_t more = folder.size() - tail.size() - 1;
      if (c.shown == DocumentsCase::kCutBeforeAFolder) {
        EXPECT_EQ(tail.front(), '/') << shown;
        more = folder.rfind('/', more);
        ASSERT_NE(more, std::string::npos);
      }
      const double room = d.lblValue[1].Width() - ui::MeasureTextWidth(d.lblValue[1].GetFont(), "  ");
      EXPECT_GT(ui::MeasureTextWidth(d.lblValue[1].GetFont(), " ..." + folder.substr(more)), room) << shown;
    }
    const QRect viewport(QPoint(0, 0), area->viewport()->size());
    const QRect place(view->mapTo(area->viewport(), QPoint(0, 0)), view->size());
    EXPECT_GE(place.left(), viewport.left());
    EXPECT_LE(place.right(), viewport.right()) << "the page reaches beyond the work area or under its vertical bar";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  };
  check("as opened");
  ASSERT_TRUE(qt::ViewOf(m)->grab().save(("children_documents_" + std::string(c.name) + ".png").c_str()));
  if (c.shown == DocumentsCase::kWhole) {
    // Whether the design width holds the rows depends on where the tree is checked out: the page is as wide as they
    // need, so no row of a folder that fits the work area is cut.
    for (int i = 0; i < 5; ++i)
      EXPECT_NE(d.lblValue[i].Caption().rfind(" ...", 0), 0u) << "row " << i << " cut: " << d.lblValue[i].Caption();
    return;
  }
  {
    const QPoint right = view->mapTo(area->viewport(), QPoint(view->width(), 0));
    EXPECT_GE(right.x(), area->viewport()->width() - 8) << "the page takes the work area's width";
  }

  // The operator narrows the page to its least width: the folder is cut anew to the narrower row.
  const std::string wide = d.lblValue[1].Caption();
  d.Width(d.FixedWidth() + 3000);
  check("narrowed");
  EXPECT_LT(d.lblValue[1].Caption().size(), wide.size());
}

}  // namespace
