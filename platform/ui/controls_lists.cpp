/*
 * Keeps the items, selection and scroll position of list and combo boxes consistent while program
 * code and user input change them. ListControl owns the shared items and indexes, and its searches
 * all go through FindListItem. A change of selection normally passes through each kind's Select,
 * which ignores the index already chosen and raises OnClick only on request. A list box also
 * scrolls the chosen row into view, while a combo box copies its text into the edit field. An
 * index of -1 means no item.
 */
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/controls_internal.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

namespace stx::ui {

// ---------------------------------------------------------------------------------------------------- lists

int FindListItem(const std::vector<ListItem>& items, std::string_view text, int startAfter, bool exact) {
  const int n = int(items.size());
  if (n == 0) return -1;
  // A start outside the list counts as -1, so the search begins at the first item.
  int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
  for (int k = 1; k <= n; ++k) {
    // The search wraps round and tests the start item last: with 5 items and startAfter 3 the
    // order is 4, 0, 1, 2, 3. Each item is tested once.
    int i = (start + k) % n;
    const std::string& t = items[size_t(i)].text;
    if (exact ? CompareNoCase(t, text) == 0 : StartsWithNoCase(t, text)) return i;
  }
  return -1;
}

namespace {
// Gives the place before the first greater item, ignoring case, so equal texts stay in the order
// they were added. It relies on the items already being in order.
int SortedPlace(const std::vector<ListItem>& items, std::string_view text) {
  int i = 0;
  while (i < int(items.size()) && CompareNoCase(items[size_t(i)].text, text) <= 0) ++i;
  return i;
}
}  // namespace

ListControl::ListControl(Container* parent, std::string name, int index, ControlKind kind)
    : Control(parent, std::move(name), index, kind, true) {}

void ListControl::ResetToDefaults() {
  Control::ResetToDefaults();
  items_.clear();
  listIndex_ = newIndex_ = -1;
  sorted_ = false;
}

void ListControl::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const ListControl&>(other);
  items_ = o.items_;
  listIndex_ = o.listIndex_;
  newIndex_ = o.newIndex_;
  sorted_ = o.sorted_;
}

int ListControl::InsertItem(std::string_view text, int index) {
  int pos = index;
  // Only a negative index asks for the sorted place; a valid index is obeyed even in a sorted
  // list, and one past the end appends.
  if (pos < 0 || pos > int(items_.size())) pos = sorted_ && index < 0 ? SortedPlace(items_, text) : int(items_.size());
  items_.insert(items_.begin() + pos, ListItem{std::string(text), 0, false});
  newIndex_ = pos;
  // Keeps the same item selected: with item 2 chosen, an insertion at 1 moves the selection to 3.
  // A selection of -1 stays, as pos is never negative. Calling Changed is left to the caller.
  if (listIndex_ >= pos) ++listIndex_;
  return pos;
}

std::string ListControl::List(int index) const {
  Use();
  return ItemOk(index) ? items_[size_t(index)].text : std::string();
}

int32_t ListControl::ItemData(int index) const {
  Use();
  return ItemOk(index) ? items_[size_t(index)].itemData : 0;
}

void ListControl::ItemData(int index, int32_t value) {
  Use();
  if (!ItemOk(index)) return;
  // Changed is not called, unlike for a new item text.
  items_[size_t(index)].itemData = value;
}

void ListControl::ListIndex(int index) {
  Use();
  // -1 is accepted and clears the selection; other indexes outside the list are ignored.
  if (index < -1 || index >= int(items_.size())) return;
  Select(index, true);
}

int ListControl::FindString(std::string_view prefix, int startAfter) const {
  Use();
  return FindListItem(items_, prefix, startAfter, false);
}

int ListControl::FindStringExact(std::string_view text, int startAfter) const {
  Use();
  return FindListItem(items_, text, startAfter, true);
}

void ListControl::SelectTyped(int keyAscii) {
  if (keyAscii < 32) return;
  // The search starts after the current item, so repeating a letter steps through its matches.
  // With Apple, Avocado and Banana and Apple chosen, "a" picks Avocado and a second "a" wraps back
  // to Apple.
  int found = FindListItem(items_, ToUtf8(char32_t(keyAscii)), listIndex_, false);
  if (found >= 0) Select(found, true);
}

// ---------------------------------------------------------------------------------------------------- ListBox

ListBox::ListBox(Container* parent, std::string name, int index)
    : ListControl(parent, std::move(name), index, ControlKind::ListBox) {
  ListBox::ResetToDefaults();
}

void ListBox::ResetToDefaults() {
  ListControl::ResetToDefaults();
  c_.backColor = vbWindowBackground;
  c_.foreColor = vbWindowText;
  c_.borderStyle = 1;
  topIndex_ = 0;
  style_ = vbListBoxStandard;
  multiSelect_ = 0;
}

void ListBox::CopyFrom(const Control& other) {
  ListControl::CopyFrom(other);
  const auto& o = static_cast<const ListBox&>(other);
  topIndex_ = o.topIndex_;
  style_ = o.style_;
  multiSelect_ = o.multiSelect_;
}

void ListBox::AddItem(std::string_view text, int index) {
  Use();
  InsertItem(text, index);
  Changed();
}

void ListBox::RemoveItem(int index) {
  Use();
  if (!ItemOk(index)) return;
  items_.erase(items_.begin() + index);
  if (listIndex_ == index) {
    // Removing the chosen item leaves nothing selected and raises no click; removing one above it
    // moves the index down by one.
    listIndex_ = -1;
  } else if (listIndex_ > index) {
    --listIndex_;
  }
  // The inner max keeps the upper limit at 0 for an emptied list, since std::clamp needs a limit
  // that is not below the lower one.
  topIndex_ = std::clamp(topIndex_, 0, std::max(0, int(items_.size()) - 1));
  newIndex_ = -1;
  Changed();
}

void ListBox::Clear() {
  Use();
  items_.clear();
  listIndex_ = -1;
  topIndex_ = 0;
  newIndex_ = -1;
  Changed();
}

void ListBox::List(int index, std::string_view text) {
  Use();
  if (!ItemOk(index)) return;
  items_[size_t(index)].text = std::string(text);
  Changed();
}

// The index must be -1 or valid, which callers check beforehand.
void ListBox::Select(int index, bool raise) {
  if (index == listIndex_) return;
  listIndex_ = index;
  // Can raise OnScroll through TopIndex, so the new listIndex_ is stored first and a scroll
  // handler already sees it.
  if (index >= 0) EnsureVisible(index);
  Changed();
  if (raise) Raise(OnClick);
}

// With nothing selected, List receives -1 and gives an empty text.
std::string ListBox::Text() const { return List(ListIndex()); }

void ListBox::SetCurSel(int index) {
  Use();
  if (index < -1 || index >= int(items_.size())) return;
  // Selects without a click event, where ListIndex raises one.
  Select(index, false);
}

int ListBox::SelectPrefix(std::string_view prefix) {
  Use();
  if (prefix.empty()) return -1;
  // Starting one before the current item makes that item the first one tested: with item 3 chosen
  // the search starts after 2. A prefix that grows letter by letter thus stays on the item while
  // it still matches.
  const int found = FindListItem(items_, prefix, listIndex_ < 0 ? -1 : listIndex_ - 1, false);
  if (found >= 0) Select(found, false);
  return found;
}

double ListBox::ItemHeight() const { return MeasureTextHeight(c_.font, ""); }

int ListBox::VisibleCount() const {
  const double inner = c_.height - 2 * BorderTwipsY(Kind(), c_.borderStyle);
  const double ih = ItemHeight();
  // Counts whole rows only: an inner height of 1000 with rows of 195 gives 5. The minimum of 1
  // matters to EnsureVisible, which with 0 would scroll past the wanted row.
  return ih > 0 ? std::max(1, int(inner / ih)) : 1;
}

bool ListBox::VScrollShown() const { return int(items_.size()) > VisibleCount(); }

int ListBox::MaxTopIndex() const { return std::max(0, int(items_.size()) - VisibleCount()); }

// Scrolling by the user stops at the last full page, whereas TopIndex lets program code go on to
// the last item. With 20 items and 8 visible rows the limits are 12 and 19.
void ListBox::InputScrollTo(int top) { TopIndex(std::clamp(top, 0, MaxTopIndex())); }

void ListBox::EnsureVisible(int index) {
  const int vis = VisibleCount();
  int top = topIndex_;
  if (index < top) top = index;
  // Scrolls no further than needed: with 5 rows visible from 0, item 7 makes the top 7 - 5 + 1 =
  // 3, so rows 3 to 7 show.
  if (index >= top + vis) top = index - vis + 1;
  if (top != topIndex_) TopIndex(top);
}

void ListBox::TopIndex(int index) {
  Use();
  index = std::clamp(index, 0, std::max(0, int(items_.size()) - 1));
  if (index == topIndex_) return;
  topIndex_ = index;
  Changed();
  Raise(OnScroll);
}

bool ListBox::Selected(int index) const {
  Use();
  if (!ItemOk(index)) return false;
  // With check boxes or multiple selection each item carries its own mark, independent of
  // listIndex_; otherwise the one selected item is listIndex_.
  if (style_ == vbListBoxCheckbox || multiSelect_) return items_[size_t(index)].selected;
  return index == listIndex_;
}

void ListBox::Selected(int index, bool on) {
  Use();
  if (!ItemOk(index)) return;
  if (style_ == vbListBoxCheckbox || multiSelect_) {
    if (items_[size_t(index)].selected == on) return;
    items_[size_t(index)].selected = on;
    Changed();
    // Only the check box style reports a changed mark; with plain multiple selection it changes
    // without an event.
    if (style_ == vbListBoxCheckbox && OnItemCheck) OnItemCheck(index);
    return;
  }
  if (on) {
    Select(index, true);
  } else if (listIndex_ == index) {
    // Deselecting bypasses Select and raises no click.
    listIndex_ = -1;
    Changed();
  }
}

int ListBox::SelCount() const {
  Use();
  if (style_ == vbListBoxCheckbox || multiSelect_)
    return int(std::count_if(items_.begin(), items_.end(), [](const ListItem& i) { return i.selected; }));
  return listIndex_ >= 0 ? 1 : 0;
}

void ListBox::InputKeyDown(int& keyCode, int shift) {
  Widget::InputKeyDown(keyCode, shift);
  // A key code of 0 after the base call means the key was used up. Past this line there is at
  // least one item, so n - 1 is a valid index.
  if (keyCode == 0 || items_.empty()) return;
  const int n = int(items_.size()), li = listIndex_, page = VisibleCount();
  int to = li;
  switch (keyCode) {
    case vbKeyUp: to = std::max(0, li - 1); break;
    case vbKeyDown: to = std::min(n - 1, li + 1); break;
    case vbKeyHome: to = 0; break;
    case vbKeyEnd: to = n - 1; break;
    // Paging moves one row less than a page, so one row stays in common: with 5 rows, item 7 goes
    // up to 3 or down to 11. With nothing selected, paging down counts from item 0.
    case vbKeyPageUp: to = std::max(0, li - page + 1); break;
    case vbKeyPageDown: to = std::min(n - 1, std::max(0, li) + page - 1); break;
    default: return;
  }
  Select(to, true);
}

void ListBox::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == 0) return;
  // Space toggles the mark in the check box style; in other styles it goes on to the typed search
  // like a letter.
  if (keyAscii == vbKeySpace && style_ == vbListBoxCheckbox && listIndex_ >= 0) {
    Selected(listIndex_, !items_[size_t(listIndex_)].selected);
    return;
  }
  SelectTyped(keyAscii);
}

void ListBox::InputMouseDown(int button, int shift, double x, double y) {
  // The window system's own work follows the event only while the list is still there.
  const WidgetWatch watch(*this);
  Widget::InputMouseDown(button, shift, x, y);
  if (watch.Gone()) return;
  const double ih = ItemHeight();
  if (ih <= 0) return;
  // The scroll bar's own press scrolls (the display's bar does that); it picks no item.
  if (VScrollShown() && x >= c_.width - BorderTwipsX(Kind(), c_.borderStyle) - VScrollWidth()) return;
  // Rows count from the first visible item: with topIndex_ 3, a border of 30 and rows of 200, y =
  // 430 gives 3 + 2 = 5. The check below turns away clicks under the last item.
  const int row = topIndex_ + int((y - BorderTwipsY(Kind(), c_.borderStyle)) / ih);
  if (row < 0 || row >= int(items_.size())) return;
  // The check box of an item is as wide as a line is high.
  if (style_ == vbListBoxCheckbox && x - BorderTwipsX(Kind(), c_.borderStyle) < ih)
    Selected(row, !items_[size_t(row)].selected);
  Select(row, true);
}

// ---------------------------------------------------------------------------------------------------- ComboBox

ComboBox::ComboBox(Container* parent, std::string name, int index)
    : ListControl(parent, std::move(name), index, ControlKind::ComboBox) {
  ComboBox::ResetToDefaults();
}

void ComboBox::ResetToDefaults() {
  ListControl::ResetToDefaults();
  c_.backColor = vbWindowBackground;
  c_.foreColor = vbWindowText;
  edit_ = TextEdit{name_, 0, 0};
  style_ = vbComboDropDown;
  locked_ = dropped_ = false;
}

void ComboBox::CopyFrom(const Control& other) {
  ListControl::CopyFrom(other);
  const auto& o = static_cast<const ComboBox&>(other);
  edit_ = o.edit_;
  style_ = o.style_;
  locked_ = o.locked_;
  // A copy starts with its list closed, whatever the source shows.
  dropped_ = false;
}

void ComboBox::AddItem(std::string_view text, int index) {
  Use();
  InsertItem(text, index);
  // A list-only box never shows a text that is no item (its design text).
  if (style_ == vbComboDropDownList && listIndex_ < 0) edit_ = TextEdit{};
  Changed();
}

void ComboBox::RemoveItem(int index) {
  Use();
  if (!ItemOk(index)) return;
  items_.erase(items_.begin() + index);
  if (listIndex_ == index) {
    listIndex_ = -1;
    // An editable box keeps its text when the chosen item goes; a list-only box may show only
    // items and is emptied.
    if (style_ == vbComboDropDownList) edit_ = TextEdit{};
  } else if (listIndex_ > index) {
    --listIndex_;
  }
  Changed();
}

void ComboBox::Clear() {
  Use();
  items_.clear();
  listIndex_ = newIndex_ = -1;
  edit_ = TextEdit{};
  Changed();
}

void ComboBox::List(int index, std::string_view text) {
  Use();
  if (!ItemOk(index)) return;
  items_[size_t(index)].text = std::string(text);
  // The edit field holds its own copy of the chosen text, so it must follow a renamed item.
  if (index == listIndex_) edit_ = TextEdit{std::string(text), 0, 0};
  Changed();
}

void ComboBox::Select(int index, bool raise) {
  if (index == listIndex_) return;
  listIndex_ = index;
  // Index -1 empties the edit field. Other indexes must be valid, as they are used unchecked.
  edit_ = TextEdit{index >= 0 ? items_[size_t(index)].text : std::string(), 0, 0};
  Changed();
  if (raise) Raise(OnClick);
}

void ComboBox::Text(std::string_view text) {
  Use();
  if (style_ == vbComboDropDownList) {
    // Only an item's text can be shown; it selects that item.
    int i = FindListItem(items_, text, -1, true);
    // In a list-only box this raises Click, not Change; a text matching no item is ignored.
    if (i >= 0) Select(i, true);
    return;
  }
  if (edit_.text == text) return;
  edit_ = TextEdit{std::string(text), 0, 0};
  // The index follows the text without a click. Case is ignored in the match, so "apple" can
  // select Apple while the field keeps the spelling given.
  listIndex_ = FindListItem(items_, text, -1, true);
  Changed();
  Raise(OnChange);
}

void ComboBox::SelStart(int v) {
  Use();
  edit_.selStart = v;
  edit_.selLength = 0;
  edit_.Clamp();
  Changed();
}

void ComboBox::SelLength(int v) {
  Use();
  edit_.selLength = v;
  edit_.Clamp();
  Changed();
}

void ComboBox::InputDropDown() {
  if (dropped_) return;
  // Set before the event, so that a handler filling the list sees it open and a nested call
  // returns at once.
  dropped_ = true;
  Changed();
  Raise(OnDropDown);
}

void ComboBox::InputChoose(int index) {
  // The list closes before the click is raised. An index outside the list, such as -1, only closes
  // it.
  dropped_ = false;
  Changed();
  if (index >= 0 && index < int(items_.size())) Select(index, true);
}

void ComboBox::InputKeyDown(int& keyCode, int shift) {
  Widget::InputKeyDown(keyCode, shift);
  if (keyCode == 0) return;
  const int n = int(items_.size());
  if (n == 0) return;
  if (keyCode == vbKeyUp) Select(std::max(0, listIndex_ - 1), true);
  if (keyCode == vbKeyDown) Select(std::min(n - 1, listIndex_ + 1), true);
  // In a box with an edit field, Home and End leave the selection alone.
  if (style_ != vbComboDropDownList) return;
  if (keyCode == vbKeyHome) Select(0, true);
  if (keyCode == vbKeyEnd) Select(n - 1, true);
}

void ComboBox::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == 0) return;
  if (style_ == vbComboDropDownList) {
    SelectTyped(keyAscii);
    return;
  }
  if (locked_) return;
  TextEdit e = edit_;
  e.Clamp();
  if (keyAscii == vbKeyBack) {
    e.Backspace();
  } else if (keyAscii < 32 || keyAscii == 127) {
    return;
  } else {
    e.ReplaceSelection(ToUtf8(char32_t(keyAscii)));
  }
  // A key that alters nothing, such as Backspace at the start of the text, raises no event.
  if (e.text == edit_.text) return;
  edit_ = e;
  // Typed text belongs to no item, even if it happens to equal one.
  listIndex_ = -1;
  Changed();
  Raise(OnChange);
}

void ComboBox::InputMouseDown(int button, int shift, double x, double y) {
  const WidgetWatch watch(*this);
  Widget::InputMouseDown(button, shift, x, y);
  if (watch.Gone()) return;
  const double arrow = HScrollHeight();
  // A list-only box opens from a click anywhere; otherwise only the arrow at the right edge
  // reacts.
  if (style_ == vbComboDropDownList || x >= c_.width - arrow) {
    if (dropped_) {
      InputChoose(-1);
    } else {
      InputDropDown();
    }
  }
}

}  // namespace stx::ui
