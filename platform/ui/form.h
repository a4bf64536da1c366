#pragma once
// Forms: top-level windows, MDI parents and their children, with the life cycle of the window system:
// created (Initialize), loaded (design applied, Load), shown modeless or modal (Resize, Activate, Paint),
// closed (QueryUnload, Unload) and loaded again on their next use.
//
// A window is a class derived from Form; its controls are members constructed with the form (or a frame inside
// it) as their parent; Design() sets what the window designer would have set, and runs on every load:
//
//   class ChannelF : public ui::Form {
//    public:
//     ChannelF() : Form("ChannelF") { OnLoad = [this] { ... }; txtRS.OnClick = [this] { ... }; }
//     ui::Label txtChannel{this, "txtChannel"};
//     ui::ControlArray<ui::Label> lblTools{this, "lblTools", 1};
//    protected:
//     void Design() override { BorderStyle(ui::vbBSNone); Move(0, 0, 1710, 1695); txtChannel.Caption("1"); }
//   };
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/widget.h"

namespace stx::ui {

class MDIForm;

class Form : public Widget, public Container, public Drawable {
 public:
  explicit Form(std::string name);
  ~Form() override;

  Form* ParentForm() override { return this; }
  using Widget::ParentForm;
  bool IsForm() const override { return true; }
  virtual bool IsMDIForm() const { return false; }
  Widget& Self() override { return *this; }

  // ---- life cycle
  // Loads the form when it is not loaded: Initialize (once per object), the design, Load.
  void Load();
  bool IsLoaded() const { return loaded_; }
  // Closes the form: QueryUnload and Unload may cancel (false is returned). Unloading an unloaded form is true.
  bool Unload(int unloadMode = vbFormCode);
  // Shows the form (loading it first); a modal show returns when the form is hidden or unloaded.
  void Show(int modal = vbModeless, Form* owner = nullptr);
  void Hide();
  bool IsModal() const { return modal_; }
  // Whether the form was shown since it was last loaded (a form loaded hidden has only its design's size).
  bool ShownSinceLoad() const { return shownOnce_; }
  Form* Owner() const { return owner_; }
  // Unloaded without any event (the test harness's reset, the end of the program).
  void UnloadSilently();

  // ---- properties
  STX_UI_PROP_REF(std::string, Caption, caption_)
  // 0 none, 1 fixed single, 2 sizable, 3 fixed dialog, 4 fixed tool window, 5 sizable tool window.
  int BorderStyle() const { Use(); return c_.borderStyle; }
  void BorderStyle(int v);
  STX_UI_PROP(bool, ControlBox, controlBox_)
  STX_UI_PROP(bool, MinButton, minButton_)
  STX_UI_PROP(bool, MaxButton, maxButton_)
  STX_UI_PROP(bool, ShowInTaskbar, showInTaskbar_)
  STX_UI_PROP(bool, Moveable, moveable_)
  STX_UI_PROP(bool, KeyPreview, keyPreview_)
  STX_UI_PROP_REF(Picture, Icon, icon_)
  // 0 manual, 1 centre on the owner, 2 centre on the screen, 3 the window system's default.
  STX_UI_PROP(int, StartUpPosition, startUpPosition_)
  // An MDI child lives in the client area of the program's MDI form (a design-time property).
  bool MDIChild() const { return mdiChild_; }
  void MDIChild(bool v);
  int WindowState() const { Use(); return windowState_; }
  void WindowState(int state);
  // The outer rectangle (twips) the window has in the normal state: its own while normal, the one it goes back to
  // while maximised or minimised.
  Rect NormalRect() const;
  void Visible(bool v) override;
  using Widget::Visible;
  void Move(double left, double top, double width, double height) override;
  using Widget::Move;

  // The client area (the frame and caption being the difference to Width and Height).
  double ScaleWidth() const override;
  double ScaleHeight() const override;
  // The frame: border thickness on each side and the caption bar, in pixels.
  int BorderPixels() const;
  int CaptionPixels() const;
  // Sets the outer size so that the client area gets this size.
  void ClientSize(double width, double height);

  // Stays above the other windows without being activated (SetWindowPos HWND_TOPMOST, SWP_NOACTIVATE).
  void Topmost(bool on);
  bool Topmost() const { return topmost_; }
  // The window's shape: an ellipse inscribed in the rectangle, in pixels relative to the window's top-left
  // corner (the frame included), as CreateEllipticRgn/SetWindowRgn take it. nullopt: the whole rectangle.
  void SetEllipticRegion(const Rect& px);
  void ClearRegion();
  const std::optional<Rect>& Region() const { return region_; }

  Control* ActiveControl() const { return activeControl_; }
  // The MDI form of an MDI child.
  MDIForm* MDIParent() const;
  // Every control of the form, depth first (the Controls collection).
  std::vector<Control*> Controls() const { return AllControls(); }
  Control* FindControl(std::string_view name, int index = -1) const;

  void Refresh() override;

  // ---- events
  Event<> OnInitialize, OnLoad, OnActivate, OnDeactivate, OnResize, OnPaint;
  Event<int&, int> OnQueryUnload;  // Cancel, UnloadMode
  Event<int&> OnUnload;            // Cancel

  // ---- operator actions (the display backend, or a test)
  // The operator closes the window (the close box, Alt+F4): QueryUnload with vbFormControlMenu.
  bool InputClose(int unloadMode = vbFormControlMenu);
  // The window system activated the window (a click on it, the task bar).
  void InputActivate();
  // The operator resized or moved the window (outer rectangle, twips). While the form handles it, MovedByInput()
  // answers true: a window that sizes itself to its content tells a size the operator gave it from its own.
  void InputMove(double left, double top, double width, double height);
  bool MovedByInput() const { return movedByInput_; }
  // The window system maximised, minimised or restored the window (its maximise button, a double click on its
  // title bar): the form is in that state as if the program had set it, so that what it keeps of its state and
  // of its normal place is the window's own.
  void InputWindowState(int state) { WindowState(state); }
  // Keys arrive at the form: Tab moves the focus, Enter presses the default button and Esc the cancel button
  // (these return false: the key was the window system's and goes no further); then the form's preview
  // (KeyPreview) and the focused control, or the form itself when no control has the focus. A release reaches
  // the form only after its press did: the Enter that closes a box over the form, or that another window took,
  // is not the form's, and controls that act on the release (the row editors) must not act on it.
  bool SendKeyDown(int keyCode, int shift);
  void SendKeyPress(int keyAscii);
  void SendKeyUp(int keyCode, int shift);
  void InputMouseDown(int button, int shift, double x, double y) override;
  // The display has drawn what changed; the next change is announced again.
  void AcknowledgeChanges() { notified_ = false; }

  // Used by controls.
  void SetActiveControl(Control* c);      // focus moves (LostFocus, GotFocus)
  void ControlGone(Control* c);           // a control is destroyed
  void MarkChanged();                     // something on the form changed: tell the display once
  bool InDesign() const { return loading_; }

 protected:
  // Sets what the window designer set: properties of the form and its controls. Runs on every load.
  virtual void Design() {}

  Font SurfaceFont() const override { return c_.font; }
  Color SurfaceForeColor() const override { return c_.foreColor; }
  Color SurfaceBackColor() const override { return c_.backColor; }
  void SurfaceChanged() override { Changed(); }
  double AlignAreaWidth() const override;
  double AlignAreaHeight() const override;

 private:
  friend class Widget;
  friend class MDIForm;
  friend void Release(std::shared_ptr<Form> form);
  friend void ForgetPressedKeys();
  void ResetForm();
  void AutoLoad();
  void FinishUnload(bool silent);
  void RaiseResize();
  void Activate();
  void Deactivate();
  bool RunQueryUnload(int mode);
  bool RunUnload();
  Control* NextTabStop(bool backwards) const;
  Control* FindButton(bool isDefault) const;

  std::string caption_;
  bool controlBox_ = true, minButton_ = true, maxButton_ = true, showInTaskbar_ = true, moveable_ = true;
  bool keyPreview_ = false;
  Picture icon_;
  int startUpPosition_ = 3;
  bool mdiChild_ = false;
  int windowState_ = vbNormal;
  Rect normalRect_;
  bool topmost_ = false;
  std::optional<Rect> region_;
  Control* activeControl_ = nullptr;
  Form* owner_ = nullptr;
  bool initialized_ = false, loaded_ = false, loading_ = false, unloading_ = false, modal_ = false;
  bool shownOnce_ = false;
  bool released_ = false;      // handed to Release: never loaded again
  std::vector<int> keysDown_;  // keys whose press this form took and whose release has not come
  bool notified_ = false;
  bool inResize_ = false;
  bool movedByInput_ = false;
};

// The program's multi-document parent window. Its children are forms with MDIChild(true).
class MDIForm : public Form {
 public:
  explicit MDIForm(std::string name);
  ~MDIForm() override;
  bool IsMDIForm() const override { return true; }
  // The MDI client area: the client minus the picture boxes aligned to its edges.
  double ScaleWidth() const override;
  double ScaleHeight() const override;
  // The offset of the MDI client area inside the client (twips), where children's Left/Top count from.
  double ClientLeft() const;
  double ClientTop() const;
  // The loaded MDI children, and the active one.
  std::vector<Form*> MDIChildren() const;
  Form* ActiveChild() const { return activeChild_; }

 private:
  friend class Form;
  Form* activeChild_ = nullptr;
};

// The program's one MDI form (nullptr when none exists).
MDIForm* TheMDIForm();

// The place the multi-document frame gives a child that brings none of its own: the first cascade step, from the
// client area's corner, that no other shown child of the frame occupies, so that children opened together never lie
// exactly on top of each other. The child keeps its size; a form that is no MDI child is left where it is.
void PlaceAsMdiDefault(Form& child);

// The first place for an MDI child that brings none of its own and must not hide the windows already open (a panel
// opened over the results list): the frame's corner, or beside or below one of the shown children, where it covers
// none of them inside the client area; a child taller or wider than the room left may reach below or beyond the
// client area (which scrolls) to cover none; where no such place exists, the one that covers the least of them. The
// child keeps its size; a form that is no MDI child is left where it is.
void PlaceClearOfChildren(Form& child);

// The same for a window of its own on the screen (a small panel that stays on top): beside or below the shown
// windows, or in a corner of the screen or of the main window's client area, where it covers none of the shown
// windows, the MDI children, or the main window's caption, menu and tool bars (the empty client area may be
// covered); where no such place exists, the one that covers the least of them. The window keeps its size; an MDI child
// is placed by PlaceClearOfChildren.
void PlaceClearOfWindows(Form& window);

// Held while the window system hands an event to the model (an operator's action, a timer, a line's data, a posted
// call): a window released meanwhile (Release) is destroyed once the outermost scope ends, when no handler of it can
// still be running. Scopes nest; the display backends and the operator's actions (ui::input) take one.
class EventScope {
 public:
  EventScope();
  ~EventScope();
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
};

// Whether an event is being handled now (an EventScope is held).
bool HandlingEvent();

// Destroys a window object the caller no longer needs, which may be the window of the very event being handled (its
// own close command): at once when no event is being handled, else when the outermost EventScope ends. Meanwhile the
// form is not loaded again by touching its controls, so a handler that goes on after releasing its window finds
// the controls as the unload left them. Release does not unload: the caller unloads first where it means to.
void Release(std::shared_ptr<Form> form);
// Destroys the released windows now, each unloaded without events (the end of the program, a test's reset: no
// handler runs).
void DestroyReleased();

// The keys pressed so far belong to the box or modal window that comes now (or came): their releases reach no
// window below it.
void ForgetPressedKeys();

// Load / Unload statements.
inline void Load(Form& f) { f.Load(); }
inline bool Unload(Form& f, int unloadMode = vbFormCode) { return f.Unload(unloadMode); }

// The loaded forms (the Forms collection), in load order.
std::vector<Form*> Forms();
// Every form object that exists, loaded or not.
std::vector<Form*> AllForms();
// The active form (Screen.ActiveForm): the active top-level form, or the active child of the MDI form.
Form* ActiveForm();
// Whether another shown window lies over part of f (one activated after it: the window system stacks it above),
// besides the one named (the window whose command asks, which the operator's click has just brought up). An MDI child
// is covered by its siblings alone, a window of its own by windows of their own. False for a form not shown.
bool Covered(const Form& f, const Form* besides = nullptr);

// The frame round a shown top-level form, in pixels on each side (left, top, right, bottom): the window system's where
// it says (a window manager may draw a taller title bar, or one on a window that asks for a border alone), else the
// form's own border and caption.
Rect FramePixels(const Form& f);
// Forms and windowed controls by window handle.
Widget* WidgetFromHwnd(int64_t hwnd);
Form* FormFromHwnd(int64_t hwnd);

}  // namespace stx::ui

// For the native library that shapes windows: it finds these with dlsym(RTLD_DEFAULT, ...), so an executable that
// uses them is linked with ENABLE_EXPORTS (-rdynamic). Coordinates in pixels relative to the window's top-left
// corner. Each returns nonzero on success, 0 when hwnd is no loaded form.
extern "C" {
__attribute__((visibility("default"))) int32_t stx_ui_SetWindowRgnEllipse(int64_t hwnd, int32_t left, int32_t top,
                                                                         int32_t right, int32_t bottom,
                                                                         int32_t redraw);
// The client rectangle of a window in pixels, {0, 0, width, height} (GetClientRect), for the region inscribed in
// the client area.
__attribute__((visibility("default"))) int32_t stx_ui_GetClientRect(int64_t hwnd, int32_t* rect);
}
