#pragma once
// Caption-less child windows: their frame, and moving them by a press on their face. The rig's small panels (pump,
// scales, ranges, water, inputs, relay module) have no caption of their own, so the operator drags them by any free
// spot of the window or of its title label. A window keeps one FormDrag and routes its mouse events to it; the object
// remembers the grab point and keeps a move from re-entering itself when the display reports the move back as a
// mouse move.
#include <vector>

namespace stx::ui {

class Form;
class Widget;

// Gives f the frame of such a panel: an MDI child with sizable borders and neither caption nor caption buttons.
void DesignCaptionlessChild(Form& f);

class FormDrag {
 public:
  // pointer: the mouse pointer shown while dragging (and on the extra widgets given to ShowPointerOn).
  explicit FormDrag(Form& form, int pointer);

  // Widgets that show the drag pointer beside the window itself (a title label that also takes the drag).
  void ShowPointerOn(Widget& w) { extra_.push_back(&w); }
  // Routes the window's (and the given widgets') mouse events to the drag, after what they already do with them.
  void Attach();
  void Attach(Widget& w);

  // Left button only; other buttons leave the drag as it is.
  void Down(int button, float x, float y);
  void Move(float x, float y);
  void Up(int button);
  // Forgets a drag in progress (the window is unloading).
  void Stop();
  bool Dragging() const { return dragging_; }

 private:
  void Pointer(int p);

  Form& form_;
  int pointer_;
  std::vector<Widget*> extra_;
  double grabX_ = 0, grabY_ = 0;
  bool dragging_ = false, inMove_ = false;
};

}  // namespace stx::ui
