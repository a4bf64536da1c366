#pragma once
// A window hosting a row editor on the headless backend, with text metrics the tests can count on: every character
// 50 twips wide, a line 20 twips per point high (8.25 pt: 165 twips, so a label of that font is 11 + 2 pixels =
// 195 twips high, see LabelHeight). The screen has 15 twips per pixel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/text_layout.h"

namespace rowedit_test {

namespace ui = stx::ui;

constexpr double kCharWidth = 50;
constexpr double kTwipsPerPoint = 20;

inline void InstallMetrics(ui::HeadlessBackend& backend) {
  backend.SetTextMetrics(
      [](const ui::Font&, std::string_view line) { return double(ui::CharCount(line)) * kCharWidth; },
      [](const ui::Font& f) { return f.size * kTwipsPerPoint; });
}

// The label height of a font under these metrics: the "Hg" height in whole pixels plus two pixels.
inline double LabelHeight(double points) {
  const long long h = static_cast<long long>(points * kTwipsPerPoint);
  return 15.0 * double(h / 15 + 2);
}

inline ui::Font FontOf(double points, std::string name = "Arial") {
  ui::Font f;
  f.name = std::move(name);
  f.size = points;
  return f;
}

template <class Editor>
class HostF : public ui::Form {
 public:
  HostF() : Form("HostF") {}
  Editor edt{this, "edtPrm"};
  double editorWidth = 3000;

 protected:
  void Design() override {
    Move(0, 0, 9000, 9000);
    edt.Move(0, 0, editorWidth, 3000);
  }
};

// A constituent control of the editor, found as the display finds it: by name and index among its controls.
template <class T = ui::Label>
T& Part(ui::Container& editor, std::string_view name, int index = -1) {
  for (ui::Control* c : editor.AllControls())
    if (c->Name() == name && c->Index() == index) return static_cast<T&>(*c);
  throw std::runtime_error("no constituent " + std::string(name) + "(" + std::to_string(index) + ")");
}

// Types text over a row's value as the operator does: a double click opens the editor box, the text replaces what
// it holds, Return commits it.
inline void TypeInto(ui::Container& editor, int16_t row, const std::string& text) {
  ASSERT_TRUE(ui::input::DblClick(Part(editor, "lblValue", row)));
  auto& box = Part<ui::TextBox>(editor, "EditVal");
  ASSERT_TRUE(box.Visible());
  box.SelStart(0);
  box.SelLength(static_cast<int>(ui::CharCount(box.Text())));
  ui::input::TypeOn(box, text);
  ui::input::KeyOn(box, ui::vbKeyReturn);
}

// Picks entry `entry` of a closed-list row as the operator does: a double click opens the list over the row, the
// entry is selected, Return takes it. Fails the test when the row opens no list (a locked row, a read-only editor).
inline void ChooseEntry(ui::Form& form, ui::Container& editor, int16_t row, int entry) {
  ui::input::DblClick(Part(editor, "lblValue", row));
  auto& list = Part<ui::ListBox>(editor, "EditLst");
  ASSERT_TRUE(list.Visible()) << "row " << row << " opens no list";
  list.ListIndex(entry);
  ui::input::Key(form, ui::vbKeyReturn);
}

// A fixture: scripted headless backend with the metrics above.
class EditorTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override { InstallMetrics(*ui); }
};

}  // namespace rowedit_test
