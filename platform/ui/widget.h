#pragma once
// The base of the window model: what forms and controls share (identity, geometry in twips, colours, font,
// visibility, the common events), containers of controls, and the drawing surface of forms and picture boxes.
//
// Properties are pairs of a getter and a setter of the same name: `lbl.Caption("Стенд")`, `lbl.Caption()`.
// Events are std::function members named On + the event: `btn.OnClick = [this] { ... };`. Arguments a handler may
// change (Cancel, KeyAscii, KeyCode) are references. Touching a control of a form that is not loaded loads the
// form first, as referring to a form does.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/constants.h"
#include "platform/ui/types.h"

namespace stx::ui {

template <class... A>
using Event = std::function<void(A...)>;

class Form;
class Control;
class Container;
class ArrayBase;

// Declares a property with a plain getter and a setter that records the change.
#define STX_UI_PROP(Type, Name, field)   \
  Type Name() const {                    \
    Use();                               \
    return field;                        \
  }                                      \
  void Name(Type value) {                \
    Use();                               \
    if (!(field == value)) {             \
      field = value;                     \
      Changed();                         \
    }                                    \
  }
#define STX_UI_PROP_REF(Type, Name, field) \
  const Type& Name() const {               \
    Use();                                 \
    return field;                          \
  }                                        \
  void Name(const Type& value) {           \
    Use();                                 \
    if (!(field == value)) {               \
      field = value;                       \
      Changed();                           \
    }                                      \
  }

// What forms and controls have in common.
struct WidgetProps {
  double left = 0, top = 0, width = 0, height = 0;  // twips
  bool visible = true;
  bool enabled = true;
  Color backColor = vbButtonFace;
  Color foreColor = vbButtonText;
  Font font;
  std::string tag;
  std::string toolTipText;
  int mousePointer = vbDefault;
  Picture mouseIcon;
  int tabIndex = 0;
  bool tabStop = true;
  int borderStyle = 0;
};

class Widget {
 public:
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget();

  const std::string& Name() const { return name_; }
  // The window handle: nonzero for forms and windowed controls, 0 for drawn (windowless) controls.
  int64_t hWnd() const { return hwnd_; }
  // The form this lives on (itself for a form; the host form for a control inside a user control).
  virtual Form* ParentForm() = 0;
  const Form* ParentForm() const { return const_cast<Widget*>(this)->ParentForm(); }
  virtual bool IsForm() const { return false; }

  // Geometry in twips (for a form: the outer rectangle on the screen, or in the MDI client area for a child).
  double Left() const { Use(); return c_.left; }
  double Top() const { Use(); return c_.top; }
  double Width() const { Use(); return c_.width; }
  double Height() const { Use(); return c_.height; }
  void Left(double v) { Move(v, c_.top, c_.width, c_.height); }
  void Top(double v) { Move(c_.left, v, c_.width, c_.height); }
  void Width(double v) { Move(c_.left, c_.top, v, c_.height); }
  void Height(double v) { Move(c_.left, c_.top, c_.width, v); }
  void Move(double left) { Move(left, c_.top, c_.width, c_.height); }
  void Move(double left, double top) { Move(left, top, c_.width, c_.height); }
  void Move(double left, double top, double width) { Move(left, top, width, c_.height); }
  virtual void Move(double left, double top, double width, double height);

  bool Visible() const { Use(); return c_.visible; }
  virtual void Visible(bool v);
  bool Enabled() const { Use(); return c_.enabled; }
  virtual void Enabled(bool v);
  STX_UI_PROP(Color, BackColor, c_.backColor)
  STX_UI_PROP(Color, ForeColor, c_.foreColor)
  const Font& GetFont() const { Use(); return c_.font; }
  virtual void SetFont(const Font& f);
  // Font parts, as FontName/FontSize/FontBold... of the window system.
  void FontName(std::string_view name);
  void FontSize(double size);
  void FontBold(bool on);
  void FontItalic(bool on);
  void FontUnderline(bool on);
  void FontCharset(int charset);
  STX_UI_PROP_REF(std::string, Tag, c_.tag)
  STX_UI_PROP_REF(std::string, ToolTipText, c_.toolTipText)
  STX_UI_PROP(int, MousePointer, c_.mousePointer)
  STX_UI_PROP_REF(Picture, MouseIcon, c_.mouseIcon)

  // Whether this and every container up to its form are visible / enabled.
  bool IsShown() const;
  bool IsEnabledAll() const;
  // Whether it is drawn enabled: its own Enabled, and no frame or picture box holding it disabled, so that what a
  // disabled group holds looks as dead as it is. A window disabled around it, or a user control, leaves its look
  // alone: a window is disabled only for the moment of a command (a pressed command keeps its colours meanwhile),
  // and a user control draws the look of its own parts.
  bool LooksEnabled() const;

  // The window system repaints it (for a drawing surface without AutoRedraw: Paint is raised).
  virtual void Refresh();

  // Common events.
  Event<> OnClick, OnDblClick;
  Event<int, int, float, float> OnMouseDown, OnMouseMove, OnMouseUp;  // Button, Shift, X, Y (twips)
  Event<int&, int> OnKeyDown, OnKeyUp;                                 // KeyCode, Shift
  Event<int&> OnKeyPress;                                              // KeyAscii (a character code)
  Event<> OnGotFocus, OnLostFocus;

  // The display follows the model through these marks; a backend clears them when it has drawn the change.
  bool Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }
  uint64_t Revision() const { return revision_; }

  // ---- input from the operator (the display backend, or a test): raise the events and do what the window system
  // does on its own (focus, check marks, list selection, caret...). Coordinates in this widget's twips.
  virtual void InputMouseDown(int button, int shift, double x, double y);
  virtual void InputMouseMove(int button, int shift, double x, double y);
  virtual void InputMouseUp(int button, int shift, double x, double y);
  virtual void InputClick();
  virtual void InputDblClick();
  // Key input arrives at the focused control (or the form) after the form's preview.
  virtual void InputKeyDown(int& keyCode, int shift);
  virtual void InputKeyPress(int& keyAscii);
  virtual void InputKeyUp(int& keyCode, int shift);

 protected:
  friend class WidgetWatch;
  Widget(std::string name, bool windowed);
  // The form's window went (it unloaded): what watched it sees it gone, as the display's views of it are.
  void EndWindow() { life_ = std::make_shared<char>(0); }
  // Loads the form this lives on when it is not loaded (referring to a control loads its form).
  void Use() const;
  // Records a change the display must follow.
  void Changed();
  void Raise(const Event<>& e) {
    if (e) e();
  }

  WidgetProps c_;
  std::string name_;

 private:
  int64_t hwnd_ = 0;
  bool dirty_ = true;
  uint64_t revision_ = 0;
  std::shared_ptr<const void> life_ = std::make_shared<char>(0);
};

// Taken before raising an event whose handler may unload the form or destroy the widget (an element of a control
// array): Gone() then tells that the widget or its form's window went meanwhile, and that nothing of it may be
// touched any more (touching a control of an unloaded form would load the form again). The display stops an
// operator's action at the same point, as its view of the widget is dropped.
class WidgetWatch {
 public:
  explicit WidgetWatch(const Widget& w);
  bool Gone() const;

 private:
  std::weak_ptr<const void> widget_, window_;
  bool onForm_ = false;
};

// A widget that holds controls: forms, frames, picture boxes, user controls.
class Container {
 public:
  virtual ~Container();
  // The controls directly inside, bottom of the z-order first.
  const std::vector<Control*>& Children() const { return children_; }
  // The inner size, in which children are placed (twips).
  virtual double ScaleWidth() const = 0;
  virtual double ScaleHeight() const = 0;
  virtual Widget& Self() = 0;
  const Widget& Self() const { return const_cast<Container*>(this)->Self(); }
  Form* ContainerForm() { return Self().ParentForm(); }
  // Every control inside, depth first, in z-order.
  std::vector<Control*> AllControls() const;
  // Unloads the control array elements loaded at run time, here and in every container inside.
  void TrimArrays();

 protected:
  friend class Control;
  friend class ArrayBase;
  friend class Form;
  friend void ResetTree(Control&);
  friend class PictureBox;
  friend class UserControl;
  virtual void ChildAdded(Control&) {}
  virtual void ChildRemoved(Control&) {}
  // Lays out children aligned to its edges (picture boxes with Align) in the area they share.
  void LayoutAligned();
  virtual double AlignAreaWidth() const { return ScaleWidth(); }
  virtual double AlignAreaHeight() const { return ScaleHeight(); }
  std::vector<Control*> children_;
  std::vector<ArrayBase*> arrays_;
  bool layingOut_ = false;
};

// One recorded drawing operation, in the surface's twips.
struct DrawOp {
  enum Kind { kLine, kBox, kFilledBox, kText, kPoint, kCircle, kPicture } kind = kLine;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends or box corners; circle: centre (x1, y1), radius x2
  Color color = 0;                         // line, border, text or point colour
  int drawWidth = 1;                       // pixels
  int drawStyle = vbSolid;
  int fillStyle = vbFSTransparent;         // boxes and circles drawn with B (no F) and circles
  Color fillColor = 0;
  std::string text;
  Font font;
  bool fontTransparent = true;
  Color backColor = 0;                     // behind text when not transparent
  double start = 0, end = 0, aspect = 1;   // circle: arc in radians (0, 0 = whole), aspect ratio
  Picture picture;                         // kPicture: drawn at x1, y1 sized x2 - x1, y2 - y1
  bool operator==(const DrawOp&) const = default;
};

// The drawing surface of forms, picture boxes and user controls.
class Drawable {
 public:
  virtual ~Drawable() = default;

  void Cls();
  // Line (x1, y1)-(x2, y2), color; box = B, filled = BF.
  void Line(double x1, double y1, double x2, double y2, std::optional<Color> color = {}, bool box = false,
            bool filled = false);
  // Line -(x2, y2): from CurrentX, CurrentY.
  void LineTo(double x2, double y2, std::optional<Color> color = {});
  void PSet(double x, double y, std::optional<Color> color = {});
  void Circle(double x, double y, double radius, std::optional<Color> color = {}, double start = 0, double end = 0,
              double aspect = 1);
  // Print text at CurrentX, CurrentY; newline false is the trailing ";" that keeps the position after the text.
  void Print(std::string_view text = {}, bool newline = true);
  void PaintPicture(const Picture& picture, double x, double y, double width, double height);
  // Width of the widest line and height of all lines, in the surface's font (twips).
  double TextWidth(std::string_view text) const;
  double TextHeight(std::string_view text) const;

  double CurrentX() const { return curX_; }
  void CurrentX(double v) { curX_ = v; }
  double CurrentY() const { return curY_; }
  void CurrentY(double v) { curY_ = v; }
  int DrawWidth() const { return drawWidth_; }
  void DrawWidth(int v) { drawWidth_ = v < 1 ? 1 : v; }
  int DrawStyle() const { return drawStyle_; }
  void DrawStyle(int v) { drawStyle_ = v; }
  int DrawMode() const { return drawMode_; }
  void DrawMode(int v) { drawMode_ = v; }
  int FillStyle() const { return fillStyle_; }
  void FillStyle(int v) { fillStyle_ = v; }
  Color FillColor() const { return fillColor_; }
  void FillColor(Color v) { fillColor_ = v; }
  bool FontTransparent() const { return fontTransparent_; }
  void FontTransparent(bool v) { fontTransparent_ = v; }
  bool AutoRedraw() const { return autoRedraw_; }
  void AutoRedraw(bool v);

  // What was drawn since the last Cls, in order.
  const std::vector<DrawOp>& DrawOps() const { return ops_; }

 protected:
  virtual Font SurfaceFont() const = 0;
  virtual Color SurfaceForeColor() const = 0;
  virtual Color SurfaceBackColor() const = 0;
  virtual void SurfaceChanged() = 0;
  // A repaint of a surface without AutoRedraw: what was drawn is gone and Paint draws it again.
  void BeginPaint();
  void ResetSurface();

 private:
  void Add(DrawOp op);
  std::vector<DrawOp> ops_;
  double curX_ = 0, curY_ = 0;
  int drawWidth_ = 1, drawStyle_ = vbSolid, drawMode_ = 13, fillStyle_ = vbFSTransparent;
  Color fillColor_ = 0;
  bool fontTransparent_ = true;
  bool autoRedraw_ = false;
};

// The kinds of controls, for backends that draw them.
enum class ControlKind {
  Label, TextBox, ListBox, ComboBox, CheckBox, OptionButton, CommandButton, Frame, PictureBox, Image, Shape, Line,
  Timer, HScrollBar, VScrollBar, CommonDialog, Grid, UserControl,
};
const char* KindName(ControlKind kind);

class Control : public Widget {
 public:
  ~Control() override;

  ControlKind Kind() const { return kind_; }
  // The element's index in its control array; -1 when it is no array element.
  int Index() const { return index_; }
  Container* Parent() const { return parent_; }
  // Moves the control into another container (the Container property).
  void SetContainer(Container& container);
  Form* ParentForm() override;
  using Widget::ParentForm;

  STX_UI_PROP(int, TabIndex, c_.tabIndex)
  STX_UI_PROP(bool, TabStop, c_.tabStop)
  STX_UI_PROP(int, BorderStyle, c_.borderStyle)

  // Whether the control is a window of its own (takes focus, sits above drawn controls).
  bool IsWindowed() const { return hWnd() != 0; }
  // Whether it can take the focus now (a windowed kind, visible and enabled up to its form).
  virtual bool CanFocus() const;
  bool SetFocus();
  bool HasFocus() const;
  void ZOrder(int position = vbBringToFront);
  void Move(double left, double top, double width, double height) override;
  using Widget::Move;
  void Visible(bool v) override;
  using Widget::Visible;

  // Copies the properties of another control of the same kind (run-time elements of control arrays).
  virtual void CopyFrom(const Control& other);
  // Back to the state it had before the design of its form set it up (runs when the form loads).
  virtual void ResetToDefaults();
  // Controls of this one that the form treats as its own (the constituents of user controls).
  virtual Container* AsContainer() { return nullptr; }

  Event<> OnResize;  // containers only

 protected:
  Control(Container* parent, std::string name, int index, ControlKind kind, bool windowed);
  // The container's Align layout and the control's own (auto size) after a change of size.
  virtual void SizeChanged() {}

 private:
  friend class ArrayBase;
  friend class Frame;
  friend class PictureBox;
  friend class UserControl;
  int order_ = 0;
  friend class Container;
  friend class Form;
  ControlKind kind_;
  Container* parent_ = nullptr;
  int index_ = -1;
};

// Names a key for failure messages and logs.
std::string KeyName(int keyCode);

}  // namespace stx::ui
