#pragma once
// The operator's steps in a row editor of a window, as several end-to-end programs take them: typing into a row and
// finding a row by its caption. A unit of its own so that the programs that type into windows share one way of doing
// it, and the row editor's test helpers stay out of the programs that do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "controls/rowedit/qrnedit.h"
#include "tests/controls/rowedit/rowedit_testing.h"

namespace e2e {

// The operator types text into a row of an editor; an editor that refuses it is left with Escape.
template <class Editor>
void TypeIntoEditor(Editor& editor, int16_t row, const std::string& text) {
  rowedit_test::TypeInto(editor, row, text);
  auto& box = rowedit_test::Part<stx::ui::TextBox>(editor, "EditVal");
  if (box.Visible()) stx::ui::input::KeyOn(box, stx::ui::vbKeyEscape);
  ASSERT_FALSE(box.Visible()) << "the edit stays open";
}

// The row of an editor with the caption; a failure of the test, and 0, when it has none.
inline int16_t RowOf(const QRNEdit& t, const std::string& caption) {
  for (int16_t i = 0; i < t.ItemCount(); ++i)
    if (t.ItemCaption(i) == caption) return i;
  ADD_FAILURE() << "no row " << caption;
  return 0;
}

}  // namespace e2e
