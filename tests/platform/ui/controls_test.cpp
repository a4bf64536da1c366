// Controls of the window model through the headless backend: control arrays, focus and z-order, and each control
// kind's own behaviour.
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"

namespace stx::ui {
namespace {

using ControlsTest = uitest::UiTest;

class ToolsF : public Form {
 public:
  ToolsF() : Form("ToolsF") {
    lblTools.On(&Label::OnClick, [this](int index) { clicks.push_back(index); });
    lblTools.On(&Label::OnMouseDown, [this](int index, int button, int, float x, float) {
      downs.push_back(index * 100 + button + int(x) * 0);
    });
  }
  PictureBox WorkBar{this, "WorkBar"};
  ControlArray<Label> lblTools{&WorkBar, "lblTools", 1};
  std::vector<int> clicks, downs;

 protected:
  void Design() override {
    WorkBar.Align(vbAlignBottom);
    WorkBar.Height(600);
    lblTools[0].Caption("Подключить");
    lblTools[0].Move(0, 0, 1155, 240);
    lblTools[0].ForeColor(RGB(160, 255, 160));
    lblTools[0].Alignment(vbCenter);
  }
};

TEST_F(ControlsTest, ArrayElementsLoadAsHiddenCopiesAndTheirEventsCarryTheIndex) {
  ToolsF f;
  f.Show();
  Label& l3 = f.lblTools.Load(3);
  EXPECT_EQ(l3.Index(), 3);
  EXPECT_EQ(l3.Name(), "lblTools");
  EXPECT_FALSE(l3.Visible());
  EXPECT_EQ(l3.Caption(), "Подключить");
  EXPECT_EQ(l3.Width(), 1155);
  EXPECT_EQ(l3.ForeColor(), RGB(160, 255, 160));
  EXPECT_EQ(l3.Alignment(), vbCenter);
  EXPECT_EQ(l3.Parent(), &f.WorkBar);
  EXPECT_EQ(f.lblTools.Count(), 2);
  EXPECT_EQ(f.lblTools.UBound(), 3);

  EXPECT_FALSE(input::Click(l3));  // hidden: takes no click
  l3.Visible(true);
  EXPECT_TRUE(input::Click(l3));
  EXPECT_TRUE(input::Click(f.lblTools[0]));
  EXPECT_EQ(f.clicks, (std::vector<int>{3, 0}));
  EXPECT_EQ(f.downs, (std::vector<int>{301, 1}));

  EXPECT_FALSE(f.lblTools.Unload(0));  // design-time elements stay
  EXPECT_TRUE(f.lblTools.Unload(3));
  EXPECT_FALSE(f.lblTools.Exists(3));
  EXPECT_THROW(f.lblTools[3], std::out_of_range);

  // Run-time elements go with the form.
  f.lblTools.Load(5);
  Unload(f);
  f.Show();
  EXPECT_EQ(f.lblTools.Indexes(), (std::vector<int>{0}));
}

// Arrays of a drawn control and of two windowed controls whose own mouse work follows the event; every element logs
// its mouse events, and the handler of one event may act on the form.
class GoneF : public Form {
 public:
  GoneF() : Form("GoneF") {
    Log(lblItem);
    Log(lstItem);
    Log(txtItem);
  }
  ControlArray<Label> lblItem{this, "lblItem", 1};
  ControlArray<ListBox> lstItem{this, "lstItem", 1};
  ControlArray<TextBox> txtItem{this, "txtItem", 1};
  std::vector<std::string> log;
  std::string when;  // the event whose handler acts
  std::function<void(GoneF&, int)> act;

 private:
  template <class T>
  void Log(ControlArray<T>& a) {
    a.On(&T::OnMouseDown, [this](int i, int, int, float, float) { Event("MouseDown", i); });
    a.On(&T::OnMouseUp, [this](int i, int, int, float, float) { Event("MouseUp", i); });
    a.On(&T::OnClick, [this](int i) { Event("Click", i); });
    a.On(&T::OnDblClick, [this](int i) { Event("DblClick", i); });
  }
  // Nothing of the handler is touched after the act: it may have destroyed the element that holds it.
  void Event(const std::string& name, int index) {
    log.push_back(name);
    if (name == when && act) act(*this, index);
  }
};

TEST_F(ControlsTest, AClickEndsWhereAHandlerUnloadsTheFormOrTheControl) {
  enum class Kind { Label, List, Text };
  // What a click raises; a list raises Click when the button selects an item, not for the click itself.
  auto stepsOf = [](bool dbl, Kind k) {
    std::vector<std::string> steps{"MouseDown", "MouseUp", "Click"};
    if (k == Kind::List) steps = {"MouseDown", "Click", "MouseUp"};
    if (dbl) steps.insert(steps.end(), {"DblClick", "MouseUp"});
    return steps;
  };
  auto element = [](GoneF& f, Kind k, int i) -> Control& {
    if (k == Kind::Label) return f.lblItem.Exists(i) ? f.lblItem[i] : f.lblItem.Load(i);
    if (k == Kind::List) return f.lstItem.Exists(i) ? f.lstItem[i] : f.lstItem.Load(i);
    return f.txtItem.Exists(i) ? f.txtItem[i] : f.txtItem.Load(i);
  };
  struct Act {
    const char* name;
    std::function<void(GoneF&, Kind, int)> act;
    bool loadedAfter;
    bool designElement;  // may act on the design element 0 (an element cannot unload itself)
  };
  const Act acts[] = {
      {"nothing", [](GoneF&, Kind, int) {}, true, true},
      {"unloads the element",
       [](GoneF& f, Kind k, int i) {
         if (k == Kind::Label) f.lblItem.Unload(i);
         if (k == Kind::List) f.lstItem.Unload(i);
         if (k == Kind::Text) f.txtItem.Unload(i);
       },
       true, false},
      {"unloads the form", [](GoneF& f, Kind, int) { f.Unload(); }, false, true},
      {"unloads the form and shows it again",
       [](GoneF& f, Kind, int) {
         f.Unload();
         f.Show();
       },
       true, true},
  };
  for (const bool dbl : {false, true}) {
    const char* helper = dbl ? "DblClick" : "Click";
    for (const Act& a : acts) {
      for (Kind kind : {Kind::Label, Kind::List, Kind::Text}) {
        const std::vector<std::string> steps = stepsOf(dbl, kind);
        for (int index : {0, 1}) {
          if (index == 0 && !a.designElement) continue;
          for (const std::string& when : steps) {
            SCOPED_TRACE(std::string(helper) + ": the " + when + " handler of element " + std::to_string(index) +
                         " of kind " + std::to_string(int(kind)) + " " + a.name);
            GoneF f;
            f.Show();
            Control& c = element(f, kind, index);
            c.Visible(true);
            c.Move(0, 0, 1200, 1200);
            if (kind == Kind::List)
              for (const char* item : {"a", "b", "c", "d", "e", "f", "g", "h"}) static_cast<ListBox&>(c).AddItem(item);
            f.when = when;
            f.act = [&a, kind](GoneF& g, int i) { a.act(g, kind, i); };
            const bool taken = dbl ? input::DblClick(c) : input::Click(c);
            EXPECT_TRUE(taken);
            std::vector<std::string> expected = steps;
            if (std::string(a.name) != "nothing")
              expected.resize(size_t(std::find(steps.begin(), steps.end(), when) - steps.begin()) + 1);
            EXPECT_EQ(f.log, expected);
            EXPECT_EQ(f.IsLoaded(), a.loadedAfter) << "a control of an unloaded form was touched";
          }
        }
      }
    }
  }
}

TEST_F(ControlsTest, DisabledDrawnControlPassesTheMouseToItsContainer) {
  ToolsF f;
  f.Show();
  int barDowns = 0;
  f.WorkBar.OnMouseDown = [&](int, int, float x, float y) {
    ++barDowns;
    EXPECT_EQ(x, 100 + 10);
    EXPECT_EQ(y, 0 + 20);
  };
  f.lblTools[0].Move(100, 0);
  f.lblTools[0].Enabled(false);
  EXPECT_TRUE(input::MouseDown(f.lblTools[0], vbLeftButton, 0, 10, 20));
  EXPECT_EQ(barDowns, 1);
  EXPECT_TRUE(f.downs.empty());
}

TEST_F(ControlsTest, DisabledOrHiddenWindowTakesNoInput) {
  Form f("F");
  CommandButton b{&f, "b"};
  TextBox t{&f, "t"};
  int clicks = 0;
  b.OnClick = [&] { ++clicks; };
  f.Show();
  b.Enabled(false);
  EXPECT_FALSE(input::Click(b));
  f.Enabled(false);  // a disabled form disables what it holds
  b.Enabled(true);
  EXPECT_FALSE(input::Click(b));
  f.Enabled(true);
  EXPECT_TRUE(input::Click(b));
  EXPECT_EQ(clicks, 1);
  t.Enabled(false);
  t.Text("");
  input::TypeOn(t, "x");  // cannot take the focus: nothing typed
  EXPECT_EQ(t.Text(), "");
}

// What a disabled frame or picture box holds looks disabled, at any depth; a window or user control disabled around a
// control takes its input but leaves its look (a window is disabled for the moment of a command, a user control draws
// its own parts). Enabled again, the group's controls are drawn again as they are.
TEST_F(ControlsTest, WhatADisabledGroupHoldsLooksDisabled) {
  Form f("GroupsF");
  PictureBox bar{&f, "bar"};
  Label inBar{&bar, "inBar"};
  Frame frame{&bar, "frame"};
  Label inFrame{&frame, "inFrame"};
  Label onForm{&f, "onForm"};
  UserControl knob{&f, "knob"};
  Label inKnob{&knob, "inKnob"};
  f.Show();
  struct Case {
    const char* what;
    Widget* disabled;
    std::vector<const Label*> grey, live;
  };
  const Case cases[] = {
      {"nothing", nullptr, {}, {&inBar, &inFrame, &onForm, &inKnob}},
      {"the label itself", &onForm, {&onForm}, {&inBar, &inFrame, &inKnob}},
      {"the picture box", &bar, {&inBar, &inFrame}, {&onForm, &inKnob}},
      {"the frame inside it", &frame, {&inFrame}, {&inBar, &onForm, &inKnob}},
      {"the window", &f, {}, {&inBar, &inFrame, &onForm, &inKnob}},
      {"the user control", &knob, {}, {&inBar, &inFrame, &onForm, &inKnob}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.disabled) c.disabled->Enabled(false);
    for (const Label* l : c.grey) EXPECT_FALSE(l->LooksEnabled()) << l->Name();
    for (const Label* l : c.live) EXPECT_TRUE(l->LooksEnabled()) << l->Name();
    if (!c.disabled) continue;
    // The display draws again what the change greys or gives back.
    for (Label* l : {&inBar, &inFrame, &onForm, &inKnob}) l->ClearDirty();
    c.disabled->Enabled(true);
    for (const Label* l : c.grey) EXPECT_TRUE(l->Dirty()) << l->Name();
  }
}

TEST_F(ControlsTest, FocusMovesWithGotAndLostFocus) {
  Form f("F");
  TextBox a{&f, "a"}, b{&f, "b"};
  Label l{&f, "l"};
  std::string log;
  a.OnGotFocus = [&] { log += "+a"; };
  a.OnLostFocus = [&] { log += "-a"; };
  b.OnGotFocus = [&] { log += "+b"; };
  f.Show();
  EXPECT_EQ(log, "+a");
  EXPECT_TRUE(b.SetFocus());
  EXPECT_EQ(log, "+a-a+b");
  EXPECT_FALSE(l.SetFocus());  // a label takes no focus
  a.Enabled(false);
  EXPECT_FALSE(a.SetFocus());
  b.Visible(false);  // the focused control hidden: nothing has the focus
  EXPECT_EQ(f.ActiveControl(), nullptr);
}

TEST_F(ControlsTest, ZOrderAndMove) {
  Form f("F");
  Label a{&f, "a"}, b{&f, "b"}, c{&f, "c"};
  a.ZOrder(vbBringToFront);
  EXPECT_EQ(f.Children(), (std::vector<Control*>{&b, &c, &a}));
  c.ZOrder(vbSendToBack);
  EXPECT_EQ(f.Children(), (std::vector<Control*>{&c, &b, &a}));
  b.Move(10, 20, 30, 40);
  EXPECT_EQ(b.Left(), 10);
  EXPECT_EQ(b.Height(), 40);
  b.Move(5);
  EXPECT_EQ(b.Left(), 5);
  EXPECT_EQ(b.Top(), 20);
}

TEST_F(ControlsTest, LabelAutoSizeAndWordWrapWithInjectedMetrics) {
  ui->SetTextMetrics([](const Font&, std::string_view s) { return 100.0 * double(CharCount(s)); },
                     [](const Font&) { return 200.0; });
  Form f("F");
  Label l{&f, "l"};
  l.Caption("&Да && нет");
  EXPECT_EQ(l.DisplayText(), "Да & нет");
  l.UseMnemonic(false);
  EXPECT_EQ(l.DisplayText(), "&Да && нет");
  l.UseMnemonic(true);
  l.AutoSize(true);
  EXPECT_EQ(l.Width(), 800);
  EXPECT_EQ(l.Height(), 200);
  l.Caption("две\r\nстроки");
  EXPECT_EQ(l.Width(), 600);
  EXPECT_EQ(l.Height(), 400);
  // With word wrap the width stays and the height follows the lines.
  l.Caption("раз два три");
  l.WordWrap(true);
  l.Width(800);
  EXPECT_EQ(l.DisplayLines(), (std::vector<std::string>{"раз два", "три"}));
  EXPECT_EQ(l.Height(), 400);
  l.Width(300);
  EXPECT_EQ(l.Height(), 600);
}

TEST_F(ControlsTest, TextBoxTypingGoesThroughKeyPressWhichMayChangeOrDropTheCharacter) {
  Form f("F");
  TextBox t{&f, "t"};
  int changes = 0;
  t.OnChange = [&] { ++changes; };
  t.OnKeyPress = [](int& ch) {
    if (ch == ',') ch = '.';           // a comma becomes the decimal point
    if (ch >= 'a' && ch <= 'z') ch = 0;  // letters are dropped
  };
  f.Show();
  t.Text("");
  changes = 0;
  input::TypeOn(t, "1,5x7");
  EXPECT_EQ(t.Text(), "1.57");
  EXPECT_EQ(changes, 4);
  input::KeyOn(t, vbKeyBack);
  EXPECT_EQ(t.Text(), "1.5");
  t.SelStart(0);
  t.SelLength(1);
  EXPECT_EQ(t.SelText(), "1");
  input::Type(f, "2");
  EXPECT_EQ(t.Text(), "2.5");
  input::KeyOn(t, vbKeyHome);
  input::KeyOn(t, vbKeyDelete);
  EXPECT_EQ(t.Text(), ".5");
  t.Locked(true);
  input::Type(f, "9");
  EXPECT_EQ(t.Text(), ".5");
  t.Locked(false);
  t.MaxLength(3);
  input::KeyOn(t, vbKeyEnd);
  input::Type(f, "99");
  EXPECT_EQ(t.Text(), ".59");
  // Setting the same text raises no Change.
  changes = 0;
  t.Text(".59");
  EXPECT_EQ(changes, 0);
  // Characters, not bytes.
  t.MaxLength(0);
  t.Text("Привет");
  t.SelStart(3);
  t.SelLength(2);
  EXPECT_EQ(t.SelText(), "ве");
}

TEST_F(ControlsTest, ListBoxItemsSelectionAndSearch) {
  Form f("F");
  ListBox lb{&f, "lb"};
  std::vector<std::string> log;
  lb.OnClick = [&] { log.push_back("click " + std::to_string(lb.ListIndex())); };
  lb.Sorted(true);
  for (const char* s : {"Весы", "абв", "Насос", "весна"}) lb.AddItem(s);
  EXPECT_EQ(lb.List(0), "абв");
  EXPECT_EQ(lb.List(1), "весна");
  EXPECT_EQ(lb.List(2), "Весы");
  EXPECT_EQ(lb.List(3), "Насос");
  EXPECT_EQ(lb.NewIndex(), 1);
  lb.ItemData(lb.NewIndex(), 77);
  EXPECT_EQ(lb.ItemData(1), 77);
  lb.ListIndex(1);
  lb.ListIndex(1);  // the same item again: no Click
  EXPECT_EQ(log, (std::vector<std::string>{"click 1"}));
  EXPECT_EQ(lb.Text(), "весна");

  // Prefix search starts after the given item and wraps round; exact search ignores case too.
  struct Row {
    std::string text;
    int after;
    bool exact;
    int want;
  };
  const Row rows[] = {{"вес", -1, false, 1}, {"вес", 1, false, 2}, {"вес", 2, false, 1}, {"ВЕСНА", -1, true, 1},
                      {"вес", -1, true, -1}, {"я", -1, false, -1},  {"", 0, false, 1}};
  for (const Row& r : rows)
    EXPECT_EQ(r.exact ? lb.FindStringExact(r.text, r.after) : lb.FindString(r.text, r.after), r.want)
        << r.text << " after " << r.after;

  lb.RemoveItem(0);
  EXPECT_EQ(lb.ListIndex(), 0);  // the selection follows its item
  lb.RemoveItem(0);
  EXPECT_EQ(lb.ListIndex(), -1);
  lb.Clear();
  EXPECT_EQ(lb.ListCount(), 0);
  EXPECT_EQ(lb.List(0), "");
}

// The search of an edit box that drives the list: from the selection on (the selected item included), wrapping,
// any letter case; found or not, no Click; an empty text finds nothing.
TEST_F(ControlsTest, ListBoxPrefixSelectionFromTheSelectionWithoutClick) {
  Form f("F");
  ListBox lb{&f, "lb"};
  int clicks = 0;
  lb.OnClick = [&] { ++clicks; };
  for (const char* s : {"Иванов", "иванова", "Петров", "Ёлкин", "Smith"}) lb.AddItem(s);
  struct Row {
    int selected;
    std::string text;
    int want;      // the search's result
    int selAfter;  // the selection afterwards
  };
  const Row rows[] = {{-1, "ИВА", 0, 0}, {1, "иван", 1, 1}, {2, "Иван", 0, 0}, {0, "иванова", 1, 1},
                      {4, "п", 2, 2},    {3, "s", 4, 4},    {1, "ЁЛ", 3, 3},   {2, "Ж", -1, 2},
                      {-1, "", -1, -1},  {1, "SMI", 4, 4}};
  for (const Row& r : rows) {
    lb.SetCurSel(r.selected);
    EXPECT_EQ(lb.SelectPrefix(r.text), r.want) << r.text << " from " << r.selected;
    EXPECT_EQ(lb.ListIndex(), r.selAfter) << r.text << " from " << r.selected;
  }
  lb.SetCurSel(7);  // outside the items: ignored
  EXPECT_EQ(lb.ListIndex(), 4);
  lb.SetCurSel(-1);
  EXPECT_EQ(lb.ListIndex(), -1);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ControlsTest, CheckBoxStyleListRaisesItemCheck) {
  Form f("F");
  ListBox lb{&f, "lb"};
  lb.Style(vbListBoxCheckbox);
  lb.Move(0, 0, 2000, 1000);
  for (const char* s : {"a", "b", "c"}) lb.AddItem(s);
  std::vector<int> checks;
  lb.OnItemCheck = [&](int item) { checks.push_back(item); };
  f.Show();
  lb.Selected(1, true);
  lb.Selected(1, true);
  const double ih = lb.ItemHeight();
  input::Click(lb, 30, 30 + 2 * ih);  // on item 2's check box
  input::KeyOn(lb, vbKeySpace);       // toggles the current item (2) again
  EXPECT_EQ(checks, (std::vector<int>{1, 2, 2}));
  EXPECT_TRUE(lb.Selected(1));
  EXPECT_FALSE(lb.Selected(2));
  EXPECT_EQ(lb.SelCount(), 1);
}

TEST_F(ControlsTest, ListBoxKeysAndScrolling) {
  Form f("F");
  ListBox lb{&f, "lb"};
  for (int i = 0; i < 20; ++i) lb.AddItem("item " + std::to_string(i));
  lb.Move(0, 0, 2000, lb.ItemHeight() * 5 + 60);
  int scrolls = 0;
  lb.OnScroll = [&] { ++scrolls; };
  f.Show();
  EXPECT_EQ(lb.VisibleCount(), 5);
  input::KeyOn(lb, vbKeyDown);
  EXPECT_EQ(lb.ListIndex(), 0);
  input::KeyOn(lb, vbKeyEnd);
  EXPECT_EQ(lb.ListIndex(), 19);
  EXPECT_EQ(lb.TopIndex(), 15);
  EXPECT_EQ(scrolls, 1);
  input::KeyOn(lb, int('I'));  // prefix search by the typed letter
  EXPECT_EQ(lb.ListIndex(), 0);
}

// More items than fit bring the scroll bar: a press on its strip picks nothing, and the bar's position is the top item,
// from the first to the one that shows the last item at the bottom.
TEST_F(ControlsTest, AListWithMoreItemsThanItShowsHasAScrollBarThatPicksNothing) {
  for (const int items : {4, 5, 6, 20}) {
    SCOPED_TRACE(std::to_string(items) + " items");
    Form f("F");
    ListBox lb{&f, "lb"};
    lb.Move(0, 0, 2000, lb.ItemHeight() * 5 + 60);
    for (int i = 0; i < items; ++i) lb.AddItem("item " + std::to_string(i));
    int scrolls = 0;
    lb.OnScroll = [&] { ++scrolls; };
    f.Show();
    ASSERT_EQ(lb.VisibleCount(), 5);
    EXPECT_EQ(lb.VScrollShown(), items > 5);
    EXPECT_EQ(lb.MaxTopIndex(), std::max(0, items - 5));
    input::Click(lb, 2000 - VScrollWidth() / 2, lb.ItemHeight() / 2 + 30);  // where the bar is when it is there
    EXPECT_EQ(lb.ListIndex(), items > 5 ? -1 : 0);
    lb.InputScrollTo(items);
    EXPECT_EQ(lb.TopIndex(), std::max(0, items - 5)) << "the last item shows at the bottom";
    EXPECT_EQ(scrolls, items > 5 ? 1 : 0);
    lb.InputScrollTo(-3);
    EXPECT_EQ(lb.TopIndex(), 0);
  }
}

TEST_F(ControlsTest, ComboBoxStyles) {
  Form f("F");
  ComboBox editable{&f, "editable"}, listOnly{&f, "listOnly"};
  listOnly.Style(vbComboDropDownList);
  for (ComboBox* c : {&editable, &listOnly})
    for (const char* s : {"RS232", "RS485"}) c->AddItem(s);
  EXPECT_EQ(listOnly.Text(), "");
  std::string log;
  listOnly.OnClick = [&] { log += "click;"; };
  editable.OnChange = [&] { log += "change;"; };
  listOnly.ListIndex(1);
  EXPECT_EQ(listOnly.Text(), "RS485");
  listOnly.Text("nothing");  // no item: a list-only box keeps its text
  EXPECT_EQ(listOnly.Text(), "RS485");
  listOnly.Text("rs232");
  EXPECT_EQ(listOnly.ListIndex(), 0);
  editable.Text("RS485");
  EXPECT_EQ(editable.ListIndex(), 1);
  f.Show();
  editable.SetFocus();
  editable.SelStart(5);
  input::Type(f, "x");
  EXPECT_EQ(editable.Text(), "RS485x");
  EXPECT_EQ(editable.ListIndex(), -1);
  input::Click(listOnly);
  EXPECT_TRUE(listOnly.DroppedDown());
  listOnly.InputChoose(1);
  EXPECT_FALSE(listOnly.DroppedDown());
  EXPECT_EQ(listOnly.Text(), "RS485");
  EXPECT_EQ(log, "click;click;change;change;click;");
}

TEST_F(ControlsTest, CheckAndOptionButtons) {
  Form f("F");
  Frame fr{&f, "fr"};
  OptionButton o1{&f, "o1"}, o2{&f, "o2"}, inFrame{&fr, "inFrame"};
  CheckBox cb{&f, "cb"};
  int cbClicks = 0, o2Clicks = 0;
  cb.OnClick = [&] { ++cbClicks; };
  o2.OnClick = [&] { ++o2Clicks; };
  f.Show();
  input::Click(cb);
  EXPECT_EQ(cb.Value(), vbChecked);
  cb.Value(vbGrayed);
  input::Click(cb);
  EXPECT_EQ(cb.Value(), vbUnchecked);
  cb.Value(vbUnchecked);  // unchanged: no Click
  EXPECT_EQ(cbClicks, 3);
  o1.Value(true);
  inFrame.Value(true);
  input::Click(o2);
  EXPECT_FALSE(o1.Value());
  EXPECT_TRUE(o2.Value());
  EXPECT_TRUE(inFrame.Value());  // another container, another group
  EXPECT_EQ(o2Clicks, 1);
}

TEST_F(ControlsTest, TimerControlTicksInsideDoEventsWhileItsFormIsLoaded) {
  Form f("F");
  Timer tm{&f, "tm"};
  int ticks = 0;
  tm.OnTimer = [&] { ++ticks; };
  tm.Interval(320);
  EXPECT_TRUE(f.IsLoaded());  // touching the timer loaded the form
  EXPECT_TRUE(tm.Running());
  Wait(1000);
  EXPECT_EQ(ticks, 3);
  tm.Enabled(false);
  Wait(1000);
  EXPECT_EQ(ticks, 3);
  tm.Enabled(true);  // counts from now
  ui->Advance(319);
  DoEvents();
  EXPECT_EQ(ticks, 3);
  ui->Advance(1);
  DoEvents();
  EXPECT_EQ(ticks, 4);
  Unload(f);
  EXPECT_FALSE(tm.Running());
  EXPECT_EQ(ui->TimerCount(), 0);
}

TEST_F(ControlsTest, ScrollBarChangeAndScroll) {
  Form f("F");
  VScrollBar sb{&f, "sb"};
  sb.Min(0);
  sb.Max(10);
  sb.LargeChange(4);
  std::string log;
  sb.OnChange = [&] { log += "c" + std::to_string(sb.Value()); };
  sb.OnScroll = [&] { log += "s" + std::to_string(sb.Value()); };
  sb.Value(20);
  sb.InputStep(-1);
  sb.InputPage(-1);
  sb.InputDragTo(2);
  EXPECT_EQ(log, "c10c9c5s2c2");
}

TEST_F(ControlsTest, OpenFileDialogIsScripted) {
  Form f("F");
  CommonDialog dlg{&f, "dlg"};
  dlg.DialogTitle("Шаблон отчёта");
  dlg.Filter("Шаблоны (*.xlt)|*.xlt");
  ui->ExpectFileDialog(Containing("Шаблон"), "/data/templates/WBReport.xlt");
  ui->ExpectFileDialog(Containing("Шаблон"), std::nullopt);
  EXPECT_TRUE(dlg.ShowOpen());
  EXPECT_EQ(dlg.FileName(), "/data/templates/WBReport.xlt");
  EXPECT_EQ(dlg.FileTitle(), "WBReport.xlt");
  EXPECT_FALSE(dlg.ShowOpen());
  EXPECT_EQ(dlg.FileName(), "/data/templates/WBReport.xlt");
}

TEST_F(ControlsTest, AlignedBoxesFollowTheirFormsWidth) {
  Form f("F");
  PictureBox top{&f, "top"}, bottom{&f, "bottom"};
  top.Height(300);
  top.Align(vbAlignTop);
  bottom.Height(500);
  bottom.Align(vbAlignBottom);
  f.Move(0, 0, 6000, 4000);
  EXPECT_EQ(top.Width(), f.ScaleWidth());
  EXPECT_EQ(bottom.Top(), f.ScaleHeight() - 500);
  bottom.Height(700);
  EXPECT_EQ(bottom.Top(), f.ScaleHeight() - 700);
  EXPECT_EQ(top.ScaleWidth(), top.Width() - 60);  // the 2-pixel border on each side
}

TEST_F(ControlsTest, ShapeBoundsAndOutlineInside) {
  Form f("F");
  Shape s{&f, "s"};
  s.Move(0, 0, 1680, 1665);
  s.ShapeKind(vbShapeCircle);
  EXPECT_EQ(s.BoundsPx(), (Rect{0, 0, 111, 111}));
  s.BorderWidth(3);
  s.BorderStyle(vbBSInsideSolid);
  Shape::Outline o = s.OutlinePx();
  EXPECT_DOUBLE_EQ(o.left, 1.5);
  EXPECT_DOUBLE_EQ(o.right, 109.5);
  s.BorderStyle(vbBSSolid);
  EXPECT_DOUBLE_EQ(s.OutlinePx().left, 0.5);
  s.BorderWidth(0);
  EXPECT_EQ(s.BorderWidth(), 1);
}

class Knob : public UserControl {
 public:
  using UserControl::UserControl;
  Label lblCaption{this, "lblCaption"};
  int designs = 0;

 protected:
  void Design() override {
    ++designs;
    lblCaption.Caption(AmbientDisplayName());
  }
};

class KnobsF : public Form {
 public:
  KnobsF() : Form("KnobsF") {}
  ControlArray<Knob> knobs{this, "PButton", 1};
};

TEST_F(ControlsTest, UserControlsRunTheirDesignAndCanBeArrayElements) {
  KnobsF f;
  f.Show();
  EXPECT_EQ(f.knobs[0].lblCaption.Caption(), "PButton(0)");
  Knob& k = f.knobs.Load(2);
  EXPECT_EQ(k.lblCaption.Caption(), "PButton(2)");
  EXPECT_EQ(k.designs, 1);
  std::vector<std::string> changed;
  k.OnPropertyChanged = [&](const std::string& p) { changed.push_back(p); };
  k.PropertyChanged("Mark");
  EXPECT_EQ(changed, (std::vector<std::string>{"Mark"}));
  EXPECT_EQ(k.AmbientBackColor(), f.BackColor());
  EXPECT_EQ(f.Controls().size(), 4u);  // two knobs and their captions
}

}  // namespace
}  // namespace stx::ui
