/*
 * Turns clicks, key presses and assignments from program code into state changes and Click events
 * for check boxes, option buttons and command buttons. For the first two, input ends in Value,
 * which ignores a value already held, stores the new one, calls Changed and raises OnClick last,
 * so a handler sees the finished state. A command button keeps no pressed state and raises the
 * event directly.
 */
#include "platform/ui/controls.h"

namespace stx::ui {

// ---------------------------------------------------------------------------------------------------- CheckBox

CheckBox::CheckBox(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::CheckBox, true) {
  CheckBox::ResetToDefaults();
}

void CheckBox::ResetToDefaults() {
  Control::ResetToDefaults();
  caption_ = name_;
  value_ = vbUnchecked;
  alignment_ = vbLeftJustify;
}

void CheckBox::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const CheckBox&>(other);
  caption_ = o.caption_;
  value_ = o.value_;
  alignment_ = o.alignment_;
}

void CheckBox::Value(int v) {
  Use();
  // A value out of range or already held is dropped without an event, so a handler that assigns
  // the same value again does not loop.
  if (v < vbUnchecked || v > vbGrayed || v == value_) return;
  value_ = v;
  Changed();
  Raise(OnClick);
}

// A grayed box becomes unchecked, since only vbUnchecked leads to vbChecked.
void CheckBox::InputClick() { Value(value_ == vbUnchecked ? vbChecked : vbUnchecked); }

void CheckBox::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  // Tested after the base call, which takes keyAscii by reference and may change it.
  if (keyAscii == vbKeySpace) InputClick();
}

// ---------------------------------------------------------------------------------------------------- OptionButton

OptionButton::OptionButton(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::OptionButton, true) {
  OptionButton::ResetToDefaults();
}

void OptionButton::ResetToDefaults() {
  Control::ResetToDefaults();
  caption_ = name_;
  value_ = false;
  alignment_ = vbLeftJustify;
}

void OptionButton::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const OptionButton&>(other);
  caption_ = o.caption_;
  // The choice is not copied: this path bypasses Value and could leave two options chosen in one
  // container.
  value_ = false;
  alignment_ = o.alignment_;
}

void OptionButton::Value(bool v) {
  Use();
  if (v == value_) return;
  value_ = v;
  Changed();
  // Clearing an option raises no click and chooses no other in its place.
  if (!v) return;
  // One option of a container is chosen at a time.
  if (Container* p = Parent()) {
    for (Control* c : p->Children()) {
      if (c == this || c->Kind() != ControlKind::OptionButton) continue;
      auto* o = static_cast<OptionButton*>(c);
      if (o->value_) {
        // The former choice goes before this option's click is raised, so the handler finds one
        // option chosen.
        o->value_ = false;
        o->Changed();
      }
    }
  }
  Raise(OnClick);
}

void OptionButton::InputClick() { Value(true); }

// ---------------------------------------------------------------------------------------------------- CommandButton

CommandButton::CommandButton(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::CommandButton, true) {
  CommandButton::ResetToDefaults();
}

void CommandButton::ResetToDefaults() {
  Control::ResetToDefaults();
  caption_ = name_;
  default_ = cancel_ = false;
  style_ = 0;
  picture_ = Picture{};
}

void CommandButton::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const CommandButton&>(other);
  caption_ = o.caption_;
  default_ = false;
  cancel_ = false;
  style_ = o.style_;
  picture_ = o.picture_;
}

void CommandButton::Value(bool v) {
  Use();
  if (v) Raise(OnClick);
}

void CommandButton::InputKeyPress(int& keyAscii) {
  Widget::InputKeyPress(keyAscii);
  if (keyAscii == vbKeySpace || keyAscii == vbKeyReturn) Raise(OnClick);
}

}  // namespace stx::ui
