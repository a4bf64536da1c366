// The row editor drawn by the Qt display under the offscreen platform: a dozen typed rows and three commands, every
// label at its twips position, measured with Qt's own font metrics. The grabbed pictures stay in the test's folder:
// rowedit_qt.png (the filled editor) and rowedit_qt_list.png (an open-list row being edited).
#include <QImage>
#include <QWidget>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "controls/rowedit/qrnedit.h"
#include "platform/basic/datetime.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;

// Initialised with the file's other statics, so the offscreen setup runs before main starts any
// test body; nothing reads the pointer later.
const auto* const kEnvironment = stx::qttest::UseOffscreenQt("rowedit_qt_test");

// Fill sets these colours and the pixel checks look for them. kCmdFore has to differ from
// kCmdBack, or the search for live command text would match the background.
constexpr ui::Color kBack = ui::RGB(250, 250, 235), kCmdBack = ui::RGB(0, 64, 128), kCmdFore = ui::vbWhite;

Variant Code(int32_t c) { return Variant::FromLong(c); }
// The order of the entries matters: a list row's value is a zero-based index into them, so value 1
// of the unit list shows "л/с".
Variant Texts(std::initializer_list<const char*> items) {
  Variant::Array a;
  for (const char* s : items) a.emplace_back(s);
  return Variant(std::move(a));
}

class ServiceF : public ui::Form {
 public:
  ServiceF() : Form("ServiceF") {}
  QRNEdit edt{this, "edtPrm"};

 protected:
  void Design() override {
    Caption("Прибор");
    BackColor(ui::vbButtonFace);
    Move(0, 0, 6600, 7200);
    edt.Move(150, 150, 6000, 3000);
  }
};

int Px(double twips) { return int(std::lround(twips / 15)); }

// Drops the alpha channel so that a grabbed pixel compares directly with a ui::Color.
ui::Color PixelAt(const QImage& img, QPoint p) {
  const QColor c = img.pixelColor(p);
  return ui::RGB(c.red(), c.green(), c.blue());
}

// Where a constituent of the editor stands in the grabbed form, in pixels.
QPoint InForm(const QRNEdit& e, const ui::Control& c, double dx, double dy) {
  // The offsets dx and dy are in twips, and each sum is rounded once. With the editor at 150, a
  // constituent at 0 and dx 30, x is 180 / 15 = 12.
  return QPoint(Px(e.Left() + c.Left() + dx), Px(e.Top() + c.Top() + dy));
}

// The tests address rows and commands by the order in which they are added here: row 3 is the
// kLong row, row 5 the open list, command 2 the last one. Inserting a row shifts those indices and
// the label count.
void Fill(QRNEdit& e) {
  ui::Font arial;
  arial.name = "Arial";
  arial.size = 10;
  e.FontCaption(arial);
  e.FontTitle(arial);
  e.FontValue(arial);
  arial.bold = true;
  e.FontCommand(arial);
  e.ColorBack(kBack);
  e.ColorBkSlt(ui::RGB(255, 255, 160));
  e.ColorCmdBk(kCmdBack);
  e.ColorCmdFr(kCmdFore);
  e.ColorValueLock(ui::RGB(128, 128, 128));
  e.BorderWidth(1);
  e.Caption("Параметры прибора");
  e.Clear();
  e.AddItem("Расход, м3/ч", Variant(12.5), Code(QRNItemC::kDouble));
  e.AddItem("Коэффициент K", Variant(1.000234), Code(QRNItemC::kSingle));
  e.FloatFormat(1, 5);
  e.SetItem(1, "Коэффициент K", Variant(1.000234));
  e.AddItem("Сетевой адрес", Variant(17), Code(QRNItemC::kInteger));
  e.AddItem("Импульсов на литр", Variant(100000), Code(QRNItemC::kLong));
  e.AddItem("Режим выхода", Variant(1), Texts({"Имп", "Ток", "Весы"}));
  e.AddItem("Единица", Variant(0), Code(QRNItemC::kOpenList));
  // The row was added without entries; they are supplied first, then value 1 picks the entry that
  // the open-list test expects in the text box.
  e.ListVal(5, Texts({"м3/ч", "л/с", "т/ч"}));
  e.Value(5, Variant(1));
  e.AddItem("Флаг пустой трубы", Variant(true), Code(QRNItemC::kYesNo));
  e.AddItem("Слово состояния", Variant(0x1F0), Code(QRNItemC::kWordHex));
  e.AddItem("Дата поверки", Variant::FromDate(stx::Date{45400}), Code(QRNItemC::kDate));
  e.AddItem("Время", Variant::FromDate(stx::Date{0.5}), Code(QRNItemC::kTime));
  e.AddItem("Заводской номер", Variant("А-1024"), Code(QRNItemC::kText));
  e.AddItem("Примечание", Variant("правится в окне"), Code(QRNItemC::kHostText));
  e.CanEdit(2, false);
  e.ItemColorVal(0, ui::vbRed);
  e.AddCmd("Читать");
  e.AddCmd("Записать");
  e.AddCmd("Закрыть");
  e.RePaint();
}

TEST(RowEditQt, TheEditorDrawsItsRowsAndCommandsAtTheirTwipsPositions) {
  ServiceF f;
  f.Show();
  QRNEdit& e = f.edt;
  Fill(e);
  e.CurItem(3);
  e.SetFocus();
  // Brings the Qt widgets up to date with the control changes above before their geometry is read.
  stx::qt::SyncNow();

  QWidget* ev = stx::qt::ViewOf(e);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->geometry(), QRect(Px(e.Left()), Px(e.Top()), Px(e.Width()), Px(e.Height())));
  int checked = 0;
  for (ui::Control* c : e.AllControls()) {
    // The editor's constituents also include its text box and list, which are not labels and are
    // left out of the count.
    if (!c->Visible() || c->Kind() != ui::ControlKind::Label) continue;
    QWidget* v = stx::qt::ViewOf(*c);
    ASSERT_NE(v, nullptr) << c->Name() << "(" << c->Index() << ")";
    EXPECT_TRUE(v->isVisibleTo(ev)) << c->Name() << "(" << c->Index() << ")";
    // A widget's geometry is relative to its parent, so the constituent's own position is compared
    // without adding the editor's.
    EXPECT_EQ(v->geometry(), QRect(Px(c->Left()), Px(c->Top()), Px(c->Width()), Px(c->Height())))
        << c->Name() << "(" << c->Index() << ")";
    ++checked;
  }
  // 28 labels in all; without this count the loop would also pass if labels were hidden or
  // missing.
  EXPECT_EQ(checked, 1 + 12 * 2 + 3);  // caption, titles and values, commands
  // The command row ends on the inner edge of the right border, within a pixel per command.
  const double right = e.ScaleWidth() - 15;
  const ui::Control* last = nullptr;
  for (ui::Control* c : e.AllControls())
    if (c->Name() == "lblCommand" && c->Index() == 2) last = c;
  ASSERT_NE(last, nullptr);
  EXPECT_GE(last->Left() + last->Width(), right);
  // Allows fewer than 45 twips beyond the edge: if right were 5985, the last command could end
  // anywhere from 5985 up to, but not including, 6030.
  EXPECT_LT(last->Left() + last->Width(), right + 3 * 15);

  const QImage img = stx::qt::GrabForm(f);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save("rowedit_qt.png"));
  // Three pixels in from the corner clears the border, whose width Fill sets to 1; the next check
  // samples the left border column itself.
  EXPECT_EQ(PixelAt(img, QPoint(Px(e.Left()) + 3, Px(e.Top()) + 3)), kBack);               // the margin
  EXPECT_EQ(PixelAt(img, QPoint(Px(e.Left()), Px(e.Top()) + 40)), 0);                       // the border
  EXPECT_EQ(PixelAt(img, InForm(e, *last, 30, 30)), kCmdBack);                             // a command
  for (ui::Control* c : e.AllControls()) {
    if (c->Name() == "lblValue" && c->Index() == 3) {
      EXPECT_EQ(PixelAt(img, InForm(e, *c, c->Width() - 30, 30)), ui::RGB(255, 255, 160));  // the current row
    }
  }
}

TEST(RowEditQt, AnOpenListEditShowsItsListUnderTheRow) {
  ServiceF f;
  f.Show();
  QRNEdit& e = f.edt;
  Fill(e);
  e.StartEdit(5);
  stx::qt::SyncNow();
  ui::ListBox* list = nullptr;
  ui::TextBox* box = nullptr;
  for (ui::Control* c : e.AllControls()) {
    if (c->Name() == "EditLst") list = static_cast<ui::ListBox*>(c);
    if (c->Name() == "EditVal") box = static_cast<ui::TextBox*>(c);
  }
  ASSERT_TRUE(list && box);
  ASSERT_TRUE(list->Visible());
  ASSERT_TRUE(box->Visible());
  // The selection comes from the row's value, 1, which Fill set.
  EXPECT_EQ(list->ListIndex(), 1);
  EXPECT_EQ(list->TopIndex(), 0);  // the list shows from its first entry
  EXPECT_EQ(box->Text(), "л/с");
  QWidget* lv = stx::qt::ViewOf(*list);
  ASSERT_NE(lv, nullptr);
  // Unlike isVisibleTo, isVisible also requires every ancestor up to the window to be shown.
  EXPECT_TRUE(lv->isVisible());
  EXPECT_EQ(lv->geometry(), QRect(Px(list->Left()), Px(list->Top()), Px(list->Width()), Px(list->Height())));
  const QImage img = stx::qt::GrabForm(f);
  ASSERT_TRUE(img.save("rowedit_qt_list.png"));
  // Samples 4 pixels from the right edge and 2 from the bottom, below the selected middle entry,
  // so the plain edit background is expected.
  EXPECT_EQ(PixelAt(img, InForm(e, *list, list->Width() - 60, list->Height() - 30)), e.ColorEditBk());
  e.EndEdit(false);
}

// A table its host disabled draws its commands greyed: no command shows its live text colour until the table is
// enabled again. The grabbed picture stays as rowedit_qt_disabled.png.
TEST(RowEditQt, TheCommandsOfADisabledTableAreDrawnGreyed) {
  ServiceF f;
  f.Show();
  QRNEdit& e = f.edt;
  Fill(e);
  std::vector<const ui::Control*> commands;
  for (ui::Control* c : e.AllControls())
    if (c->Name() == "lblCommand" && c->Visible()) commands.push_back(c);
  // Guards the loop at the end, which would pass without checking anything if no command were
  // found.
  ASSERT_EQ(commands.size(), 3u);
  // Looks for one pixel of exactly the live colour; blended edge pixels do not count. A 2-pixel
  // margin is skipped, so a label 13 pixels high is scanned from y = 2 to 10. The factor 15.0
  // turns pixels back into the twips InForm takes.
  auto liveText = [&](const QImage& img, const ui::Control& c) {
    for (int y = 2; y < Px(c.Height()) - 2; ++y)
      for (int x = 2; x < Px(c.Width()) - 2; ++x)
        if (PixelAt(img, InForm(e, c, x * 15.0, y * 15.0)) == kCmdFore) return true;
    return false;
  };
  // The enabled pass shows that the search can find the live colour at all, which gives the
  // disabled pass its meaning, and that the greying is undone.
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    e.Enabled(enabled);
    stx::qt::SyncNow();
    const QImage img = stx::qt::GrabForm(f);
    ASSERT_FALSE(img.isNull());
    if (!enabled) {
      ASSERT_TRUE(img.save("rowedit_qt_disabled.png"));
    }
    for (const ui::Control* c : commands) EXPECT_EQ(liveText(img, *c), enabled) << c->Index();
  }
}

}  // namespace
