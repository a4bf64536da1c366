/*
 * Runs a panel of title and value rows with a set of command labels. A row lives in several places
 * at once: its two labels, its entries in mValues and mTypes, and, for lists, the chosen item's
 * number in the value label's Tag; mRowCount says how many rows count. TitlePrm and AddPrm build
 * rows, Text and Value read and write them by row type, and clicks and keys start, end or cancel
 * the editing of one row. Removing rows or setting one closes an open editor first or along with
 * it. Loading properties holds the layout back through mLayoutOn.
 */
#include "controls/panel/editprm.h"

#include <algorithm>

#include "controls/panel/editprm_internal.h"
#include "controls/panel/rowvalue.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/ui/form.h"
#include "platform/ui/services.h"

namespace OvEditPr {

namespace ui = stx::ui;
namespace panel = stx::panel;
using stx::Variant;
using internal::ItemsOf;

namespace {

constexpr const char* kTitle0 = "Назв.";
constexpr const char* kValue0 = "Знач.";
constexpr const char* kCommand0 = "Применить";
constexpr const char* kNo = "Нет";
constexpr const char* kYes = "Да";
constexpr float kDefaultSpace = 120.0f;
constexpr ui::Color kDefaultColor = ui::vbButtonText;  // the saved colours' default
constexpr ui::Color kDefaultCmdMark = ui::vbYellow;
constexpr ui::Color kDefaultCmdBack = ui::vbButtonFace;
constexpr ui::Color kDefaultValMark = ui::vbRed;

// The pointer over the value cells: a small pen, pointing down to the left (where the hot spot is).
ui::Picture PenPointer() {
  ui::Picture p;
  p.width = p.height = 16;
  p.pixels.assign(16 * 16, 0x00000000u);
  // Draws a diagonal stroke from x 2, y 13 up to x 14, y 1, three pixels high in each column; the
  // first three columns, the tip, are black.
  for (int i = 0; i < 13; ++i) {
    const int x = 2 + i, y = 13 - i;
    for (int d = -1; d <= 1; ++d) {
      const int yy = y + d;
      if (yy >= 0 && yy < 16) p.pixels[size_t(yy) * 16 + size_t(x)] = i < 3 ? 0xFF000000u : 0xFF1F4FBFu;
    }
  }
  return p;
}

// The order matters: No is item 0 and Yes is item 1, so the selection number doubles as the truth
// value that AddPrm sets and Value tests.
Variant YesNoList() { return Variant(Variant::Array{Variant(kNo), Variant(kYes)}); }

}  // namespace

// ---------------------------------------------------------------------------------------------------- life cycle

EditPrm::EditPrm(ui::Container* parent, std::string name, int index)
    : UserControl(parent, std::move(name), index) {
  Wire();
  // On a form the design runs when the form loads; a panel made by name runs it at once.
  if (!ParentForm()) ResetToDefaults();
}

EditPrm::~EditPrm() {
  // The handlers are told before Clear, while the rows and their texts still exist, so they can
  // read the last values.
  if (OnFinita) OnFinita();
  std::vector<Variant> none;
  RaiseDispEvent(kEvFinita, none);
  // The labels of a form that is not loaded are left alone: touching them would load it.
  const ui::Form* f = ParentForm();
  if (!f || f->IsLoaded()) Clear();
}

// Connects the labels and the two editors to the editing steps. The label arrays pass the element
// number, which is the row or command number, because element 0 is used as the first row and the
// first command.
void EditPrm::Wire() {
  lblValue.On(&ui::Label::OnClick, [this](int i) { StartEdit(int16_t(i)); });
  lblCommand.On(&ui::Label::OnClick, [this](int i) {
    int16_t k = int16_t(i);
    lblCommand_Click(k);
  });
  EditVal.OnKeyUp = [this](int& keyCode, int) {
    switch (keyCode) {
      case ui::vbKeyDown:
      case ui::vbKeyUp: {
        // The arrow keys move the editing to the neighbouring row and stop at the ends: Up in row
        // 0 gives -1 and Down in the last row gives mRowCount, and both are ignored. ListVal has
        // no such case, since a list uses these keys for its own items.
        const int next = mEditRow + (keyCode == ui::vbKeyDown ? 1 : -1);
        if (mEditRow >= 0 && next >= 0 && next < mRowCount) StartEdit(int16_t(next));
        break;
      }
      case ui::vbKeyReturn: EndEdit(); break;
      case ui::vbKeyEscape: CancelEdit(); break;
      default: break;
    }
  };
  ListVal.OnKeyUp = [this](int& keyCode, int) {
    if (keyCode == ui::vbKeyReturn) {
      EndEdit();
    } else if (keyCode == ui::vbKeyEscape) {
      CancelEdit();
    }
  };
  ListVal.OnDblClick = [this] { EndEdit(); };
}

void EditPrm::Design() {
  // A fresh instance: no rows, no commands, layout held back until the properties are in.
  mRowCount = mCmdCount = 0;
  mValues.clear();
  mTypes.clear();
  mEditRow = -1;
  mEditor = nullptr;
  mMarked = false;
  // Stays off until InitProperties, called at the end, has set fonts and colours and turns it on
  // again.
  mLayoutOn = false;
  mCmdTextWidth = 0;
  mSpaceFld = 0;
  mTitlePrm.clear();
  mTitleCmd.clear();
  mCmdWidths.clear();
  mColorCommand = mColorValue = kDefaultColor;
  mColorCmdMark = kDefaultCmdMark;
  mColorCommandBack = kDefaultCmdBack;
  mColorValMark = kDefaultValMark;

  lblCaption.Alignment(ui::vbCenter);
  lblCaption.BackStyle(ui::vbTransparent);
  lblCaption.Caption("");
  ui::Label& t0 = lblTitle[0];
  t0.Alignment(ui::vbLeftJustify);
  t0.BackStyle(ui::vbTransparent);
  t0.UseMnemonic(false);
  t0.Caption(kTitle0);
  ui::Label& v0 = lblValue[0];
  v0.Alignment(ui::vbLeftJustify);
  v0.BackStyle(ui::vbTransparent);
  v0.UseMnemonic(false);
  v0.MouseIcon(PenPointer());
  v0.MousePointer(ui::vbCustom);
  v0.Caption(kValue0);
  // A Tag of -1 means that no item is chosen; Selection reads it back as a number.
  v0.Tag("-1");
  ui::Label& c0 = lblCommand[0];
  c0.Alignment(ui::vbCenter);
  c0.BackStyle(ui::vbOpaque);
  c0.Caption(kCommand0);
  EditVal.BorderStyle(0);
  EditVal.Visible(false);
  ListVal.Visible(false);

  InitProperties();
}

void EditPrm::CopyFrom(const ui::Control& other) {
  UserControl::CopyFrom(other);
  // The cast is unchecked, so other must be an EditPrm.
  panel::CopySavedProperties(static_cast<const EditPrm&>(other), *this);
}

void EditPrm::SizeChanged() {
  UserControl::SizeChanged();
  Layout();
}

// ---------------------------------------------------------------------------------------------------- properties

void EditPrm::InitProperties() {
  // The font setters below each call Layout; with the flag off the panel is laid out once, by the
  // call at the end, when all properties are in.
  mLayoutOn = false;
  mSpaceFld = kDefaultSpace;
  const ui::Font ambient = AmbientFont();
  FontTitle(ambient);
  FontValue(ambient);
  FontCommand(ambient);
  BackColor(AmbientBackColor());
  mColorCommand = kDefaultColor;
  mColorCmdMark = kDefaultCmdMark;
  mColorCommandBack = kDefaultCmdBack;
  lblTitle[0].ForeColor(AmbientForeColor());
  mColorValue = AmbientForeColor();
  mColorValMark = kDefaultValMark;
  lblCaption.ForeColor(kDefaultColor);
  lblCaption.Caption(AmbientDisplayName());
  Widget::Enabled(true);
  mMarked = false;
  mLayoutOn = true;
  Layout();
}

void EditPrm::ReadProperties(const ui::PropertyBag& bag) {
  mLayoutOn = false;
  mSpaceFld = stx::CSng(bag.ReadProperty("SpaceFld", Variant(kDefaultSpace))).value_or(kDefaultSpace);
  Widget::Enabled(stx::CBool(bag.ReadProperty("Enabled", Variant(true))).value_or(true));
  // The control's own font is the default for the three label fonts, and WriteProperties compares
  // with the same one. Both sides must use the same default for a key, or a property left out of
  // the bag would read back changed.
  const ui::Font own = GetFont();
  FontCommand(bag.ReadFont("FontCommand", own));
  FontTitle(bag.ReadFont("FontTitle", own));
  FontValue(bag.ReadFont("FontValue", own));
  // The panel takes any colour it is given, saved or set.
  auto color = [&](const char* name, ui::Color def) {
    return panel::LongOf(bag.ReadProperty(name, Variant::FromLong(def)), def);
  };
  Widget::BackColor(color("BackColor", kDefaultColor));
  ForeColor(color("ForeColor", kDefaultColor));
  ColorCommand(color("ColorCommand", kDefaultColor));
  // The two mark colours go straight into their fields, since no label has to be repainted for
  // them; the other label colours use setters that also paint the labels.
  mColorCmdMark = color("ColorCmdMark", kDefaultCmdMark);
  ColorCommandBack(color("ColorCommandBack", kDefaultCmdBack));
  ColorTitle(color("ColorTitle", kDefaultColor));
  ColorValue(color("ColorValue", kDefaultColor));
  mColorValMark = color("ColorValMark", kDefaultValMark);
  Control::BorderStyle(stx::CInt(bag.ReadProperty("BorderStyle", Variant(int16_t(0)))).value_or(0));
  // Rebuilds the rows from their titles alone: each becomes a free-text row with a placeholder
  // value, because row types and values are not among the saved properties.
  TitlePrm(stx::CStr(bag.ReadProperty("TitlePrm", Variant(""))));
  TitleCmd(stx::CStr(bag.ReadProperty("TitleCmd", Variant(""))));
  lblCaption.Caption(stx::CStr(bag.ReadProperty("Caption", Variant(""))));
  mLayoutOn = true;
  Layout();
}

// Mirrors ReadProperties key by key. Title colour, fonts and caption are read from the labels,
// which are their only store, while the value and command colours come from fields, because a
// marked label may show another colour at the time.
void EditPrm::WriteProperties(ui::PropertyBag& bag) const {
  auto& self = const_cast<EditPrm&>(*this);  // reading a constituent may load the host form, as VB does
  const ui::Font own = GetFont();
  bag.WriteProperty("SpaceFld", Variant(mSpaceFld), Variant(kDefaultSpace));
  bag.WriteProperty("Enabled", Variant(Enabled()), Variant(true));
  bag.WriteFont("FontCommand", self.lblCommand[0].GetFont(), own);
  bag.WriteFont("FontTitle", self.lblTitle[0].GetFont(), own);
  bag.WriteFont("FontValue", self.lblValue[0].GetFont(), own);
  bag.WriteProperty("BackColor", Variant::FromLong(BackColor()), Variant::FromLong(kDefaultColor));
  bag.WriteProperty("ForeColor", Variant::FromLong(ForeColor()), Variant::FromLong(kDefaultColor));
  bag.WriteProperty("ColorCommand", Variant::FromLong(mColorCommand), Variant::FromLong(kDefaultColor));
  bag.WriteProperty("ColorCmdMark", Variant::FromLong(mColorCmdMark), Variant::FromLong(kDefaultCmdMark));
  bag.WriteProperty("ColorCommandBack", Variant::FromLong(mColorCommandBack), Variant::FromLong(kDefaultCmdBack));
  bag.WriteProperty("ColorTitle", Variant::FromLong(self.lblTitle[0].ForeColor()), Variant::FromLong(kDefaultColor));
  bag.WriteProperty("ColorValue", Variant::FromLong(mColorValue), Variant::FromLong(kDefaultColor));
  bag.WriteProperty("ColorValMark", Variant::FromLong(mColorValMark), Variant::FromLong(kDefaultValMark));
  bag.WriteProperty("BorderStyle", Variant(int16_t(Control::BorderStyle())), Variant(int16_t(0)));
  bag.WriteProperty("TitlePrm", Variant(mTitlePrm), Variant(""));
  bag.WriteProperty("TitleCmd", Variant(mTitleCmd), Variant(""));
  bag.WriteProperty("Caption", Variant(self.lblCaption.Caption()), Variant(""));
}

std::string EditPrm::Caption() const { return const_cast<EditPrm*>(this)->lblCaption.Caption(); }

void EditPrm::Caption(std::string_view NewValue) {
  lblCaption.Caption(NewValue);
  PropertyChanged("Caption");
  Layout();
}

void EditPrm::SpaceFld(float NewValue) {
  // Negative values become 0, and so does NaN, since its comparison with 0 is false.
  mSpaceFld = NewValue > 0 ? NewValue : 0;
  PropertyChanged("SpaceFld");
}

void EditPrm::Enabled(bool NewValue) {
  UserControl::Enabled(NewValue);
  PropertyChanged("Enabled");
}

// Measures one line of text in the given font. TextHeight works with the control's own font, so
// that font is swapped for the measurement and put back before returning; H and g together cover
// the height above and below the baseline. DoEvents lets waiting events run while the swapped font
// is still set.
double EditPrm::HgHeight(const ui::Font& font) {
  const ui::Font own = GetFont();
  SetFont(font);
  ui::DoEvents();
  const double h = TextHeight("Hg");
  SetFont(own);
  return h;
}

ui::Font EditPrm::FontTitle() const { return const_cast<EditPrm*>(this)->lblTitle[0].GetFont(); }
ui::Font EditPrm::FontValue() const { return const_cast<EditPrm*>(this)->lblValue[0].GetFont(); }
ui::Font EditPrm::FontCommand() const { return const_cast<EditPrm*>(this)->lblCommand[0].GetFont(); }

void EditPrm::FontTitle(const ui::Font& NewValue) {
  // Measured once before the loop, because HgHeight swaps fonts and runs events; all labels then
  // get the same height.
  const double h = HgHeight(NewValue);
  lblTitle.ForEach([&](ui::Label& l) {
    l.SetFont(NewValue);
    l.Height(h);
  });
  PropertyChanged("FontTitle");
  Layout();
}

void EditPrm::FontValue(const ui::Font& NewValue) {
  const double h = HgHeight(NewValue);
  lblValue.ForEach([&](ui::Label& l) {
    l.SetFont(NewValue);
    l.Height(h);
  });
  // The editors take the font of the value labels, so a text looks the same while it is edited.
  EditVal.SetFont(NewValue);
  ListVal.SetFont(NewValue);
  PropertyChanged("FontValue");
  Layout();
}

void EditPrm::FontCommand(const ui::Font& NewValue) {
  const double h = HgHeight(NewValue);
  lblCommand.ForEach([&](ui::Label& l) {
    l.SetFont(NewValue);
    l.Height(h);
  });
  // The caption has no font property of its own and follows the commands.
  lblCaption.SetFont(NewValue);
  lblCaption.Height(h);
  PropertyChanged("FontCommand");
  Layout();
}

void EditPrm::BackColor(ui::Color NewValue) {
  Widget::BackColor(NewValue);
  PropertyChanged("BackColor");
}

void EditPrm::ForeColor(ui::Color NewValue) {
  Widget::ForeColor(NewValue);
  lblCaption.ForeColor(NewValue);
  PropertyChanged("ForeColor");
}

ui::Color EditPrm::ColorTitle() const { return const_cast<EditPrm*>(this)->lblTitle[0].ForeColor(); }

void EditPrm::ColorTitle(ui::Color NewValue) {
  // Needs no field of its own: MarkClear does not touch the titles, so label 0 always tells the
  // colour that was set.
  lblTitle.ForEach([&](ui::Label& l) { l.ForeColor(NewValue); });
  PropertyChanged("ColorTitle");
}

void EditPrm::ColorValue(ui::Color NewValue) {
  // Kept apart from the labels because MarkClear and Clear take the normal colour from here after
  // a mark has painted over it.
  mColorValue = NewValue;
  lblValue.ForEach([&](ui::Label& l) { l.ForeColor(NewValue); });
  PropertyChanged("ColorValue");
}

void EditPrm::ColorValMark(ui::Color NewValue) {
  mColorValMark = NewValue;
  PropertyChanged("ColorValMark");
}

void EditPrm::ColorCommand(ui::Color NewValue) {
  mColorCommand = NewValue;
  lblCommand.ForEach([&](ui::Label& l) { l.ForeColor(NewValue); });
  PropertyChanged("ColorCommand");
}

void EditPrm::ColorCmdMark(ui::Color NewValue) {
  mColorCmdMark = NewValue;
  PropertyChanged("ColorCmdMark");
}

void EditPrm::ColorCommandBack(ui::Color NewValue) {
  mColorCommandBack = NewValue;
  lblCommand.ForEach([&](ui::Label& l) { l.BackColor(NewValue); });
  PropertyChanged("ColorCommandBack");
}

// Repaints all value and command labels in their normal colours rather than looking for the marked
// one, so it does no harm when nothing is marked.
void EditPrm::MarkClear() {
  lblValue.ForEach([&](ui::Label& l) { l.ForeColor(mColorValue); });
  lblCommand.ForEach([&](ui::Label& l) { l.ForeColor(mColorCommand); });
  mMarked = false;
}

void EditPrm::BorderStyle(BStyleVal NewValue) {
  Control::BorderStyle(int(NewValue));
  PropertyChanged("BorderStyle");
}

// ---------------------------------------------------------------------------------------------------- rows

int16_t EditPrm::RowTypeOf(int16_t Index) const {
  // Outside the rows the answer is 0, which keeps callers from indexing mTypes with a bad number.
  return Index >= 0 && Index < mRowCount ? mTypes[size_t(Index)] : int16_t(0);
}

int EditPrm::Selection(int16_t Index) const {
  if (Index < 0 || Index >= mRowCount) return -1;
  // A Tag that does not read as a number counts as no selection.
  const auto n = stx::CLng(Variant(const_cast<EditPrm*>(this)->lblValue[Index].Tag()));
  return n ? *n : -1;
}

void EditPrm::SetSelection(int r, int sel) { lblValue[r].Tag(std::to_string(sel)); }

void EditPrm::MakeRowLabels(int r) {
  lblTitle.Load(r);
  lblValue.Load(r);
}

// Closes the editor without taking its text into the row: whatever was typed is lost. It may be
// called when no edit is open.
void EditPrm::DropEdit() {
  if (mEditor) mEditor->Visible(false);
  mEditor = nullptr;
  mEditRow = -1;
}

// Removes all rows but keeps element 0 of both label arrays, only hidden, since it belongs to the
// design and becomes row 0 of the next set. That is why MakeRowLabels is called only for rows
// above 0.
void EditPrm::RemoveRows() {
  for (auto* arr : {&lblTitle, &lblValue}) {
    arr->ForEach([](ui::Label& l) { l.Visible(false); });
    for (int i : arr->Indexes())
      if (i != 0) arr->Unload(i);
  }
  mRowCount = 0;
  mValues.clear();
  mTypes.clear();
  DropEdit();
}

void EditPrm::RemoveCommands() {
  lblCommand.ForEach([](ui::Label& l) { l.Visible(false); });
  for (int i : lblCommand.Indexes())
    if (i != 0) lblCommand.Unload(i);
  mCmdCount = 0;
}

// Builds rows from a comma-separated list and keeps the trimmed form: "A, B" is stored as "A,B"
// and gives two rows. A text without a comma gives no rows and an empty property, although the old
// rows are already gone.
void EditPrm::TitlePrm(std::string_view NewValue) {
  RemoveRows();
  mTitlePrm.clear();
  const std::string text = stx::Trim(NewValue);
  const std::vector<std::string> items = stx::Split(text, ",");
  if (!text.empty() && items.size() >= 2) {
    for (size_t i = 0; i < items.size(); ++i) {
      const int r = int(i);
      if (r > 0) {
        MakeRowLabels(r);
        mTitlePrm += ",";
      }
      const std::string title = stx::Trim(items[i]);
      mTitlePrm += title;
      lblTitle[r].Caption(title);
      mValues.resize(i + 1);
      mTypes.resize(i + 1);
      mTypes[i] = kRowFreeText;
      const std::string shown = kValue0 + std::to_string(i);
      mValues[i] = Variant(shown);
      lblValue[r].Caption(shown);
      SetSelection(r, -1);
      // Raised last, when the labels, value, type and selection of the row are in place, so that
      // every row below mRowCount is complete.
      mRowCount = r + 1;
    }
  }
  PropertyChanged("TitlePrm");
  Layout();
}

// Follows the same rule as TitlePrm: at least two titles, trimmed, or no commands at all. Rows and
// an open edit are left alone.
void EditPrm::TitleCmd(std::string_view NewValue) {
  RemoveCommands();
  mTitleCmd.clear();
  const std::string text = stx::Trim(NewValue);
  const std::vector<std::string> items = stx::Split(text, ",");
  if (!text.empty() && items.size() >= 2) {
    for (size_t i = 0; i < items.size(); ++i) {
      const int k = int(i);
      if (k > 0) {
        lblCommand.Load(k);
        mTitleCmd += ",";
      }
      const std::string title = stx::Trim(items[i]);
      lblCommand[k].Caption(title);
      mTitleCmd += title;
      mCmdCount = k + 1;
    }
  }
  PropertyChanged("TitleCmd");
  Layout();
}

// Index has two meanings. With an array in v it is the item chosen at first, and one outside the
// array means none: 5 with three items gives -1 and an empty caption. With any other value it is
// the row type, where -1 stands for free text. The new row goes to the end; a refused value
// returns kErrTypeMismatch and changes nothing.
int EditPrm::AddPrm(std::string_view prmTitle, const Variant& v, int16_t Index) {
  const bool list = v.IsArray();
  const int16_t code = list ? int16_t(kRowList) : (Index == -1 ? int16_t(kRowFreeText) : Index);
  // The checks come first, so that a refused row leaves no labels behind.
  std::optional<int32_t> byteOf;
  std::optional<bool> yesNo;
  if (!list && code == kRowByte) {
    byteOf = stx::CLng(v);
    if (!byteOf) return panel::kErrTypeMismatch;
  }
  // Any number other than 0 means Yes, so 2.5 does too; a text that is not numeric is refused.
  if (!list && code == kRowYesNo) {
    if (!stx::IsNumeric(v)) return panel::kErrTypeMismatch;
    const auto x = stx::CDbl(v);
    if (!x) return panel::kErrTypeMismatch;
    yesNo = *x != 0;
  }

  const int r = mRowCount;
  if (r > 0) MakeRowLabels(r);
  lblTitle[r].Caption(prmTitle);
  mValues.resize(size_t(r) + 1);
  mTypes.resize(size_t(r) + 1);
  ui::Label& lv = lblValue[r];

  Variant items;
  int sel = -1;
  if (list) {
    const int last = int(v.AsArray().size()) - 1;
    sel = (Index >= 0 && Index <= last) ? Index : -1;
    items = v;
    mTypes[size_t(r)] = kRowList;
  } else if (code == kRowYesNo) {
    // The check above has returned if yesNo was not set, so it holds a value here. The row is
    // stored as kRowYesNoList with its two texts, and from here on it is filled like any list row.
    sel = *yesNo ? 1 : 0;
    items = YesNoList();
    mTypes[size_t(r)] = kRowYesNoList;
  } else {
    mTypes[size_t(r)] = code;
    lv.Caption(code == kRowByte ? rows::ByteText(uint8_t(*byteOf & 0xFF)) : stx::CStr(v));
    SetSelection(r, -1);
    mValues[size_t(r)] = v;
    mRowCount = r + 1;
    return panel::kErrNone;
  }
  SetSelection(r, sel);
  const std::vector<std::string> texts = ItemsOf(items);
  // An empty array has last = -1, so sel is -1 and no text is looked up.
  lv.Caption(sel >= 0 ? texts[size_t(sel)] : std::string());
  mValues[size_t(r)] = items;
  mRowCount = r + 1;
  return panel::kErrNone;
}

// Command 0 uses the design's label, and only later ones are loaded. The count grows after the
// label is ready; mTitleCmd and the layout are not touched.
void EditPrm::AddCmd(std::string_view cmdTitle) {
  if (mCmdCount > 0) lblCommand.Load(mCmdCount);
  lblCommand[mCmdCount].Caption(cmdTitle);
  ++mCmdCount;
}

void EditPrm::Clear() {
  for (auto* arr : {&lblTitle, &lblValue, &lblCommand}) {
    arr->ForEach([](ui::Label& l) { l.Visible(false); });
    for (int i : arr->Indexes())
      if (i != 0) arr->Unload(i);
  }
  // Element 0 survives the unloading and would carry a mark colour into the next row or command,
  // so its normal colour is set by hand.
  lblValue[0].ForeColor(mColorValue);
  lblCommand[0].ForeColor(mColorCommand);
  mRowCount = 0;
  mCmdCount = 0;
  mMarked = false;
  mTypes.clear();
  mValues.clear();
  DropEdit();
}

std::string EditPrm::Text(int16_t Index) const {
  if (Index < 0 || Index >= mRowCount) return {};
  return const_cast<EditPrm*>(this)->lblValue[Index].Caption();
}

void EditPrm::Text(int16_t Index, std::string_view s) {
  // Comes before the range check, so even a call with a bad index closes an open edit.
  DropEdit();
  if (Index < 0 || Index >= mRowCount) return;
  const int16_t code = mTypes[size_t(Index)];
  ui::Label& lv = lblValue[Index];
  if (IsListRow(code)) {
    const std::vector<std::string> items = ItemsOf(mValues[size_t(Index)]);
    const auto it = std::find(items.begin(), items.end(), s);
    lv.Caption(s);
    // A text that is not among the items is still shown, but with no selection; Value then answers
    // "-1" for a plain list row and False for a yes/no row. With equal items the first one is
    // chosen.
    SetSelection(Index, it == items.end() ? -1 : int(it - items.begin()));
    return;
  }
  Variant v;
  std::string shown;
  // A text that does not fit the row type leaves both the stored value and the caption as they
  // were.
  if (!rows::FromText(code, s, v, shown)) return;
  mValues[size_t(Index)] = std::move(v);
  lv.Caption(shown);
}

Variant EditPrm::Value(int16_t Index) const {
  if (Index < 0 || Index >= mRowCount) return Variant::Null();
  const int16_t code = mTypes[size_t(Index)];
  // Tested before the list case, because a yes/no row is also a list row. It answers a Boolean, a
  // plain list row the item number as text, such as "2", and other rows the stored value; an index
  // outside the rows gives Null.
  if (IsYesNoRow(code)) return Variant(Selection(Index) == 1);
  if (IsListRow(code)) return Variant(std::to_string(Selection(Index)));
  return mValues[size_t(Index)];
}

void EditPrm::Value(int16_t Index, const Variant& pv) {
  DropEdit();
  if (Index < 0 || Index >= mRowCount) return;
  const int16_t code = mTypes[size_t(Index)];
  ui::Label& lv = lblValue[Index];
  if (IsListRow(code)) {
    // List rows are set by item number, not by item text; a value that is not numeric leaves the
    // row unchanged, though an open edit is closed already.
    if (!stx::IsNumeric(pv)) return;
    const std::vector<std::string> items = ItemsOf(mValues[size_t(Index)]);
    int sel;
    if (IsYesNoRow(code)) {
      const auto x = stx::CDbl(pv);
      sel = x && *x != 0 ? 1 : 0;
    } else {
      const auto n = stx::CLng(pv);
      // A number outside the list clears the selection: 7 with three items gives -1.
      sel = (n && *n >= 0 && size_t(*n) < items.size()) ? int(*n) : -1;
    }
    SetSelection(Index, sel);
    if (sel >= 0 && size_t(sel) < items.size()) lv.Caption(items[size_t(sel)]);
    return;
  }
  Variant v;
  std::string shown;
  // Value and caption change together or not at all: v and shown are filled first and taken over
  // only when the conversion succeeds.
  if (!rows::FromValue(code, pv, v, shown)) return;
  mValues[size_t(Index)] = std::move(v);
  lv.Caption(shown);
}

}  // namespace OvEditPr
