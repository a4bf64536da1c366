/*
 * Runs the life of forms, from loading and showing to unloading and release, and routes keys and
 * mouse presses to them. Forms enter a registry when constructed, and an activation list, most
 * recent last, decides which window takes over when one goes away and which ones cover another.
 * MDI children share one frame, which keeps its own active child beside the top-level active form.
 * The display learns of changes through backend notifications. Event handlers run in the middle of
 * these paths and may hide or unload the form, so the state is tested again after them.
 */
#include "platform/ui/form.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/ui/backend.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/system.h"

namespace stx::ui {

namespace {
std::vector<Form*>& Registry() {
  // Never deleted, so a form destroyed during static destruction can still take itself out of the
  // list.
  static auto* forms = new std::vector<Form*>();
  return *forms;
}
// Top-level forms in the order they were last activated (most recent last).
std::vector<Form*>& ActivationOrder() {
  static auto* order = new std::vector<Form*>();
  return *order;
}
// While a child is active inside a frame this holds the frame; the child itself is in the frame's
// activeChild_.
Form*& TopActive() {
  static Form* active = nullptr;
  return active;
}
MDIForm*& TheMdi() {
  static MDIForm* mdi = nullptr;
  return mdi;
}
void Forget(Form* f) {
  auto& o = ActivationOrder();
  o.erase(std::remove(o.begin(), o.end(), f), o.end());
}
void NotifyBackend(Form& f, FormEvent e) {
  if (Backend* b = ActiveBackend()) b->Notify(f, e);
}
}  // namespace

MDIForm* TheMDIForm() { return TheMdi(); }


// Returns a copy, so the registry may change while a caller walks the result. The pointers do not
// keep the forms alive.
std::vector<Form*> AllForms() { return Registry(); }

std::vector<Form*> Forms() {
  std::vector<Form*> r;
  for (Form* f : Registry())
    if (f->IsLoaded()) r.push_back(f);
  return r;
}

Form* ActiveForm() {
  Form* f = TopActive();
  if (f && f->IsMDIForm()) {
    if (Form* child = static_cast<MDIForm*>(f)->ActiveChild()) return child;
  }
  return f;
}

bool Covered(const Form& f, const Form* besides) {
  if (!f.IsLoaded() || !f.Visible() || f.WindowState() == vbMinimized) return false;
  // The window system stacks a window over the ones activated before it: the forms activated after this one lie
  // above it. A form never activated lies below every one that was.
  const auto& order = ActivationOrder();
  const auto at = std::find(order.begin(), order.end(), &f);
  std::vector<const Form*> above;
  // With the order A, B, C, only C lies above B, while a form missing from the list has all three
  // above it.
  if (at == order.end()) {
    above.assign(order.begin(), order.end());
  } else {
    above.assign(std::next(at), order.end());
  }
  // An MDI child covers only its siblings in the frame's client area, a window of its own only windows of their own.
  const bool child = f.MDIChild();
  for (const Form* o : above) {
    if (o == &f || o == besides || o->MDIChild() != child || !o->IsLoaded() || !o->Visible() ||
        o->WindowState() == vbMinimized)
      continue;
    if (o->WindowState() == vbMaximized) return true;
    // The overlap is the smaller right edge less the larger left edge. Windows that only touch
    // give 0 and do not cover: spans 0..100 and 100..200 give 100 - 100.
    const double dx = std::min(f.Left() + f.Width(), o->Left() + o->Width()) - std::max(f.Left(), o->Left());
    const double dy = std::min(f.Top() + f.Height(), o->Top() + o->Height()) - std::max(f.Top(), o->Top());
    if (dx > 0 && dy > 0) return true;
  }
  return false;
}

Form* FormFromHwnd(int64_t hwnd) {
  Widget* w = WidgetFromHwnd(hwnd);
  return w && w->IsForm() ? static_cast<Form*>(w) : nullptr;
}

// ---------------------------------------------------------------------------------------------------- Form

Form::Form(std::string name) : Widget(std::move(name), true) {
  Registry().push_back(this);
  ResetForm();
}

// A form destroyed while loaded tells the backend but raises no query or unload event. The
// registry, the activation list and both active pointers then drop it, so that none of them is
// left dangling.
Form::~Form() {
  if (loaded_) {
    loaded_ = false;
    NotifyBackend(*this, FormEvent::Destroyed);
  }
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  Forget(this);
  if (TopActive() == this) TopActive() = nullptr;
  if (MDIForm* m = TheMdi(); m && m->activeChild_ == this) m->activeChild_ = nullptr;
}

// Runs at construction and again on each load, so property values from one load do not carry over
// into the next. The life cycle flags, such as loaded_ and initialized_, are left alone.
void Form::ResetForm() {
  c_ = WidgetProps{};
  c_.width = 4800;
  c_.height = 3600;
  c_.visible = false;
  c_.borderStyle = vbSizable;
  caption_ = name_;
  controlBox_ = minButton_ = maxButton_ = showInTaskbar_ = moveable_ = true;
  keyPreview_ = false;
  icon_ = Picture{};
  // Neither 1 nor 2, so PlaceAtStartUp leaves the form where it is.
  startUpPosition_ = 3;
  mdiChild_ = false;
  windowState_ = vbNormal;
  topmost_ = false;
  region_.reset();
  activeControl_ = nullptr;
  ResetSurface();
  Changed();
}

void Form::AutoLoad() { Load(); }

// Does nothing for a form that is loaded, in the middle of loading or unloading, or released, so
// handlers may call it freely. OnInitialize is raised once in the form's life, OnLoad on each
// load.
void Form::Load() {
  if (loaded_ || loading_ || unloading_ || released_) return;
  loading_ = true;
  if (!initialized_) {
    initialized_ = true;
    Raise(OnInitialize);
  }
  ResetForm();
  Container::TrimArrays();
  for (Control* c : std::vector<Control*>(children_)) ResetTree(*c);
  Design();
  LayoutAligned();
  // Has to come after Design, because ResetForm has just set mdiChild_ to false. The frame is
  // loaded before its child counts as loaded.
  if (mdiChild_) {
    if (MDIForm* m = TheMdi(); m && !m->loaded_) m->Load();
  }
  // Set before the timers and OnLoad: Sync starts a timer only on a loaded form, and a handler
  // that calls Load again returns at once.
  loaded_ = true;
  loading_ = false;
  shownOnce_ = false;
  notified_ = false;
  for (Control* c : AllControls())
    if (c->Kind() == ControlKind::Timer) static_cast<Timer*>(c)->Sync();
  Raise(OnLoad);
}

// Asks the form first, then, for a frame, each loaded child; the first nonzero cancel ends the
// round. Nothing is unloaded here.
bool Form::RunQueryUnload(int mode) {
  int cancel = 0;
  if (OnQueryUnload) OnQueryUnload(cancel, mode);
  if (cancel) return false;
  if (IsMDIForm()) {
    for (Form* child : static_cast<MDIForm*>(this)->MDIChildren()) {
      int childCancel = 0;
      // While this is set, a call to Unload from the child's own handler returns false instead of
      // starting a nested unload.
      child->unloading_ = true;
      if (child->OnQueryUnload) child->OnQueryUnload(childCancel, vbFormMDIForm);
      child->unloading_ = false;
      if (childCancel) return false;
    }
  }
  return true;
}

// Unloads a frame's children one by one before the frame itself. A refusal stops the round but
// does not bring back those already gone: if the second of three children cancels, the first is
// unloaded while the other two and the frame stay.
bool Form::RunUnload() {
  if (IsMDIForm()) {
    for (Form* child : static_cast<MDIForm*>(this)->MDIChildren()) {
      int childCancel = 0;
      child->unloading_ = true;
      if (child->OnUnload) child->OnUnload(childCancel);
      if (childCancel) {
        child->unloading_ = false;
        return false;
      }
      child->FinishUnload(false);
      child->unloading_ = false;
    }
  }
  int cancel = 0;
  if (OnUnload) OnUnload(cancel);
  if (cancel) return false;
  FinishUnload(false);
  return true;
}

// Returns true if the form is unloaded afterwards or was not loaded to begin with, and false if a
// handler cancelled or the call came from within this form's own unloading.
bool Form::Unload(int unloadMode) {
  if (!loaded_) return true;
  if (unloading_) return false;
  unloading_ = true;
  const bool done = RunQueryUnload(unloadMode) && RunUnload();
  unloading_ = false;
  return done;
}

// Skips the query and unload events, so no handler can refuse, and activates no other window in
// place of the ones that go.
void Form::UnloadSilently() {
  if (!loaded_) return;
  if (IsMDIForm())
    for (Form* child : static_cast<MDIForm*>(this)->MDIChildren()) child->FinishUnload(true);
  FinishUnload(true);
}

void Form::FinishUnload(bool silent) {
  // Kept because the flag is cleared below, while the backend is to hear Hidden before Destroyed
  // only for a window that was showing.
  const bool wasVisible = c_.visible;
  keysDown_.clear();
  modal_ = false;
  c_.visible = false;
  activeControl_ = nullptr;
  loaded_ = false;
  // loaded_ is already false here, so Sync finds the timer unwanted and stops it.
  for (Control* c : AllControls())
    if (c->Kind() == ControlKind::Timer) static_cast<Timer*>(c)->Sync();
  Container::TrimArrays();
  EndWindow();
  if (wasVisible) NotifyBackend(*this, FormEvent::Hidden);
  NotifyBackend(*this, FormEvent::Destroyed);
  notified_ = false;
  // The window that was active before takes over.
  if (mdiChild_) {
    if (MDIForm* m = TheMdi(); m && m->activeChild_ == this) {
      m->activeChild_ = nullptr;
      Forget(this);
      if (!silent) {
        // Walks from the most recently activated form back. The loop must end right after
        // Activate, which reorders this same list and so invalidates the iterator.
        for (auto it = ActivationOrder().rbegin(); it != ActivationOrder().rend(); ++it) {
          Form* f = *it;
          if (f->mdiChild_ && f->loaded_ && f->c_.visible) {
            f->Activate();
            break;
          }
        }
      }
    }
  } else if (TopActive() == this) {
    TopActive() = nullptr;
    Forget(this);
    if (!silent) {
      for (auto it = ActivationOrder().rbegin(); it != ActivationOrder().rend(); ++it) {
        Form* f = *it;
        if (!f->mdiChild_ && f->loaded_ && f->c_.visible) {
          f->Activate();
          break;
        }
      }
    }
  }
  // Also takes out a form that was not the active one, which the branches above leave in the list.
  Forget(this);
}

namespace {

// Puts a window shown for the first time where its StartUpPosition says (the screen's or its owner's middle), on whole
// pixels of the screen, where the display puts it: a place between two pixels would be kept in its slot as computed,
// and the window come back from it a pixel off the one it was shown at. Nothing for a window placed by hand.
void PlaceAtStartUp(Form& f) {
  // At 15 twips to the pixel, 1007 twips is 67.13 pixels, which rounds to 67 and gives 1005.
  const auto whole = [](double twips, int perPixel) { return std::round(twips / perPixel) * perPixel; };
  double left = 0, top = 0;
  const Form* owner = f.Owner();
  // Centring on the owner falls back to the screen when there is no owner. The lower bound of 0
  // keeps the top left corner of a form larger than the screen in view.
  if (f.StartUpPosition() == 2 || (f.StartUpPosition() == 1 && !owner)) {
    left = std::max(0.0, (ScreenWidth() - f.Width()) / 2);
    top = std::max(0.0, (ScreenHeight() - f.Height()) / 2);
  } else if (f.StartUpPosition() == 1) {
    left = owner->Left() + (owner->Width() - f.Width()) / 2;
    top = owner->Top() + (owner->Height() - f.Height()) / 2;
  } else {
    return;
  }
  // Calls the base move directly, past Form::Move with its layout and resize event; the size does
  // not change here.
  f.Widget::Move(whole(left, TwipsPerPixelX()), whole(top, TwipsPerPixelY()), f.Width(), f.Height());
}

}  // namespace

// Loads the form if needed, then places, shows, activates and paints it. For an already visible
// form, only activation, the choice of a first focus and the modal part remain. With vbModal the
// call does not return before the backend's modal loop has ended.
void Form::Show(int modal, Form* owner) {
  Load();
  // Load may have been refused, or the OnLoad handler may have unloaded the form again.
  if (!loaded_) return;
  if (mdiChild_) modal = vbModeless;  // an MDI child cannot be modal
  if (owner) owner_ = owner;
  const bool wasVisible = c_.visible;
  if (!wasVisible) {
    if (mdiChild_) {
      if (MDIForm* m = TheMdi(); m && !m->c_.visible) m->Show();
    }
    // Load clears shownOnce_, so a form that was unloaded and loaded again is placed anew, while
    // one merely hidden comes back where it was.
    const bool first = !shownOnce_;
    if (first) PlaceAtStartUp(*this);
    c_.visible = true;
    // The display shows a modal window as modal from the start: made modal only after it is on the screen, it
    // would be taken off and put back, and a window manager that had not yet put it there may never show it.
    if (modal == vbModal) modal_ = true;
    Changed();
    NotifyBackend(*this, FormEvent::Shown);
    if (first) {
      shownOnce_ = true;
      // A window that fits itself to what it holds as it first shows is placed again by the size it then has: one
      // centred by its designed size and grown after stood below the middle (the conditions dialog, by half its
      // rows). Its resize runs once the display knows the window, as a window's handlers expect of a shown window.
      const double left = c_.left, top = c_.top, width = c_.width, height = c_.height;
      RaiseResize();
      if (!loaded_) return;
      // A handler that also moved the window has chosen its place, so only a change of size alone
      // counts. On a screen 12000 high, a centred form 3600 high stands at 4200; grown to 4800 it
      // is moved to 3600.
      if ((c_.width != width || c_.height != height) && c_.left == left && c_.top == top) {
        PlaceAtStartUp(*this);
        Changed();
      }
    }
  }
  if (!loaded_) return;
  Activate();
  // Focus given by a handler during loading or activation is kept; otherwise the first tab stop
  // gets it.
  if (!activeControl_) {
    if (Control* first = NextTabStop(false)) SetActiveControl(first);
  }
  if (!wasVisible && loaded_) {
    if (!AutoRedraw()) {
      BeginPaint();
      Raise(OnPaint);
    }
    // Drawn boxes paint themselves when their window first shows.
    for (Control* c : AllControls()) {
      // A paint handler may unload the form, after which the remaining boxes must not be
      // refreshed.
      if (!loaded_) break;
      if ((c->Kind() == ControlKind::PictureBox || c->Kind() == ControlKind::UserControl) && c->IsShown())
        c->Refresh();
    }
  }
  if (modal == vbModal && loaded_ && c_.visible) {
    modal_ = true;
    // SendKeyUp passes on a release only if its press is on record. Clearing the records on both
    // sides of the loop keeps a key held across its start or end from raising a key-up later.
    ForgetPressedKeys();
    CurrentBackend().RunModal(*this);
    ForgetPressedKeys();
    modal_ = false;
    // The loop can end with the form still on the screen; hiding it passes the activation on to
    // another window.
    if (loaded_ && c_.visible) Hide();
  } else if (modal == vbModal) {
    modal_ = false;  // unloaded or hidden before its modal loop could start
  }
}

// The form stays loaded and keeps its values. The visible flag is cleared before Deactivate looks
// for the next window to activate.
void Form::Hide() {
  if (!loaded_ || !c_.visible) return;
  c_.visible = false;
  Changed();
  NotifyBackend(*this, FormEvent::Hidden);
  Deactivate();
}

void Form::Visible(bool v) {
  if (v) {
    Show();
  } else {
    Hide();
  }
}

// Makes this the active form, updating the shared state before any handler runs, so that
// ActiveForm already gives the new form inside OnDeactivate and OnActivate. A child first becomes
// the frame's active child and then has the frame activated; without a frame it is handled like a
// top-level window.
void Form::Activate() {
  if (mdiChild_) {
    if (MDIForm* m = TheMdi()) {
      if (m->activeChild_ != this) {
        Form* old = m->activeChild_;
        m->activeChild_ = this;
        // Taking the form out before appending it keeps the list free of duplicates: activating A
        // in A, B, C gives B, C, A.
        Forget(this);
        ActivationOrder().push_back(this);
        if (old && old->loaded_) old->Raise(old->OnDeactivate);
        Raise(OnActivate);
        NotifyBackend(*this, FormEvent::Activated);
      }
      if (TopActive() != m) m->Activate();
      return;
    }
  }
  if (TopActive() == this) return;
  Form* old = TopActive();
  TopActive() = this;
  Forget(this);
  ActivationOrder().push_back(this);
  if (old && old->loaded_) old->Raise(old->OnDeactivate);
  Raise(OnActivate);
  NotifyBackend(*this, FormEvent::Activated);
}

// Does nothing unless this form is the active one. Otherwise the most recently activated visible
// form of the same kind, child or top-level, takes over. Unlike unloading, this leaves the form in
// the list, which is why the searches skip it by name.
void Form::Deactivate() {
  if (mdiChild_) {
    MDIForm* m = TheMdi();
    if (!m || m->activeChild_ != this) return;
    m->activeChild_ = nullptr;
    Raise(OnDeactivate);
    for (auto it = ActivationOrder().rbegin(); it != ActivationOrder().rend(); ++it) {
      Form* f = *it;
      if (f != this && f->mdiChild_ && f->loaded_ && f->c_.visible) {
        f->Activate();
        break;
      }
    }
    return;
  }
  if (TopActive() != this) return;
  TopActive() = nullptr;
  Raise(OnDeactivate);
  for (auto it = ActivationOrder().rbegin(); it != ActivationOrder().rend(); ++it) {
    Form* f = *it;
    if (f != this && !f->mdiChild_ && f->loaded_ && f->c_.visible) {
      f->Activate();
      break;
    }
  }
}

void Form::InputActivate() {
  if (loaded_) Activate();
}

bool Form::InputClose(int unloadMode) { return Unload(unloadMode); }

void Form::RaiseResize() { Raise(OnResize); }

void Form::InputMove(double left, double top, double width, double height) {
  // The earlier value is put back rather than false, so a nested call does not end the outer one's
  // marking.
  const bool was = movedByInput_;
  movedByInput_ = true;
  Move(left, top, width, height);
  movedByInput_ = was;
}

// Negative sizes become 0. A move that leaves the size alone ends early, without a new layout or a
// resize event.
void Form::Move(double left, double top, double width, double height) {
  Use();
  width = std::max(0.0, width);
  height = std::max(0.0, height);
  const bool sized = width != c_.width || height != c_.height;
  Widget::Move(left, top, width, height);
  if (!sized) return;
  LayoutAligned();
  if (IsMDIForm()) {
    auto* m = static_cast<MDIForm*>(this);
    for (Form* child : m->MDIChildren()) {
      // A maximized child fills the frame's client area, so it has to follow each change of the
      // frame's size.
      if (child->windowState_ != vbMaximized) continue;
      child->Widget::Move(0, 0, m->ScaleWidth(), m->ScaleHeight());
      child->RaiseResize();
    }
  }
  if (loaded_ && !loading_) RaiseResize();
}

Rect Form::NormalRect() const {
  Use();
  if (windowState_ != vbNormal) return normalRect_;
  // The rectangle holds edges, not sizes, and fractions are cut off: left 100.5 with width 4800
  // gives 100 and 4900.
  return Rect{int(c_.left), int(c_.top), int(c_.left + c_.width), int(c_.top + c_.height)};
}

void Form::WindowState(int state) {
  Use();
  if (state < vbNormal || state > vbMaximized || state == windowState_) return;
  const int old = windowState_;
  // Saved only on leaving the normal state, so going from maximized to minimized does not
  // overwrite it with the maximized bounds.
  if (old == vbNormal) normalRect_ = Rect{int(c_.left), int(c_.top), int(c_.left + c_.width), int(c_.top + c_.height)};
  windowState_ = state;
  if (state == vbMaximized) {
    if (mdiChild_ && TheMdi()) {
      Widget::Move(0, 0, TheMdi()->ScaleWidth(), TheMdi()->ScaleHeight());
    } else {
      Widget::Move(0, 0, ScreenWidth(), ScreenHeight());
    }
    LayoutAligned();
  } else if (state == vbNormal && old == vbMaximized) {
    Widget::Move(normalRect_.left, normalRect_.top, normalRect_.Width(), normalRect_.Height());
    LayoutAligned();
  }
  Changed();
  if (loaded_ && !loading_) RaiseResize();
}

void Form::BorderStyle(int v) {
  Use();
  if (c_.borderStyle == v) return;
  c_.borderStyle = v;
  Changed();
  // The border and caption sizes depend on the style, so the area left for aligned controls
  // changes with it.
  LayoutAligned();
}

void Form::MDIChild(bool v) {
  if (mdiChild_ == v) return;
  mdiChild_ = v;
  Changed();
}

MDIForm* Form::MDIParent() const { return mdiChild_ ? TheMdi() : nullptr; }

void PlaceAsMdiDefault(Form& child) {
  MDIForm* frame = child.MDIParent();
  if (!frame) return;
  // One step is a caption bar and a sizing border, as the window system cascades its children.
  constexpr int kStepPixels = 19 + 4;
  const double stepX = kStepPixels * TwipsPerPixelX(), stepY = kStepPixels * TwipsPerPixelY();
  const std::vector<Form*> others = frame->MDIChildren();
  // A step counts as taken when a visible child lies within half a step of it in both directions.
  // With steps of 345 twips and children at 0,0 and 345,345, the new child goes to 690,690.
  const auto taken = [&](double left, double top) {
    for (const Form* f : others)
      if (f != &child && f->Visible() && std::abs(f->Left() - left) < stepX / 2 && std::abs(f->Top() - top) < stepY / 2)
        return true;
    return false;
  };
  double left = 0, top = 0;
  // Each child can take at most one step, so with n children one of the first n + 1 steps is free
  // and the loop need not run further.
  for (std::size_t i = 0; i <= others.size() && taken(left, top); ++i) {
    left += stepX;
    top += stepY;
  }
  child.Move(left, top);
}

// Tries the corners beside and below the shown children and takes the first place with the least
// overlap. In an area 12000 by 9000 with a 6000 by 4000 child at 0,0, a second child of that size
// overlaps at 0,0 but is clear at 6000,0, and goes there.
void PlaceClearOfChildren(Form& child) {
  MDIForm* frame = child.MDIParent();
  if (!frame) return;
  struct Box {
    double left, top, right, bottom;
  };
  std::vector<Box> shown;
  for (const Form* f : frame->MDIChildren())
    if (f != &child && f->Visible())
      shown.push_back(Box{f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height()});
  const double w = child.Width(), h = child.Height();
  const double areaW = frame->ScaleWidth(), areaH = frame->ScaleHeight();
  std::vector<std::pair<double, double>> places{{0, 0}};
  for (const Box& r : shown) {
    places.emplace_back(r.right, r.top);
    places.emplace_back(r.left, r.bottom);
    places.emplace_back(r.right, 0);
    places.emplace_back(0, r.bottom);
  }
  // Top rows first, then from the left: the place an operator's eye finds first.
  std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  // Adds up the overlap with each child, so ground shared by two children counts twice. A sum of 0
  // still means entirely clear.
  const auto covered = [&](double left, double top) {
    double area = 0;
    for (const Box& r : shown) {
      const double dx = std::min(left + w, r.right) - std::max(left, r.left);
      const double dy = std::min(top + h, r.bottom) - std::max(top, r.top);
      if (dx > 0 && dy > 0) area += dx * dy;
    }
    return area;
  };
  // Inside the client area first; a child taller than the area may reach below it (the area scrolls), and one wider
  // may reach beyond its right edge too, rather than lie over the children the operator is to see beside it.
  double bestLeft = 0, bestTop = 0, least = -1;
  // Pass 0 takes only places that fit the area, pass 1 lets the bottom stick out, and pass 2 the
  // right side as well. A clear place ends the search; the extra 1 in the tests allows for
  // rounding in twips.
  for (int pass = 0; pass < 3 && least != 0; ++pass) {
    for (const auto& [left, top] : places) {
      if (left + w > areaW + 1 && pass < 2) continue;
      if (top + h > areaH + 1 && pass < 1) continue;
      const double c = covered(left, top);
      if (least < 0 || c < least) least = c, bestLeft = left, bestTop = top;
      if (c == 0) break;
    }
  }
  if (least < 0) {
    PlaceAsMdiDefault(child);
    return;
  }
  child.Move(bestLeft, bestTop);
}

// Does for a top-level window what PlaceClearOfChildren does for a child, but measures in screen
// coordinates and keeps to places that lie on the screen.
void PlaceClearOfWindows(Form& window) {
  if (window.MDIChild()) {
    PlaceClearOfChildren(window);
    return;
  }
  struct Box {
    double left, top, right, bottom;
  };
  const double w = window.Width(), h = window.Height();
  const double screenW = ScreenWidth(), screenH = ScreenHeight();
  const double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  std::vector<Box> shown;
  // Three screen corners are candidates from the start, so there is something to try even when no
  // other window is shown.
  std::vector<std::pair<double, double>> places{{screenW - w, 0}, {screenW - w, screenH - h}, {0, screenH - h}};
  for (Form* f : Forms()) {
    if (f == &window || f->MDIChild() || !f->Visible() || f->WindowState() == vbMinimized) continue;
    const Box outer{f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height()};
    if (!f->IsMDIForm()) {
      shown.push_back(outer);
      continue;
    }
    // The main window: its bars and its children count, the empty client area does not.
    const auto& main = static_cast<const MDIForm&>(*f);
    // Child positions count from the frame's client area. Adding the frame's border, caption and
    // aligned boxes turns them into screen positions that compare with the other windows.
    const double cl = outer.left + main.BorderPixels() * tx + main.ClientLeft();
    const double ct = outer.top + (main.BorderPixels() + main.CaptionPixels()) * ty + main.ClientTop();
    const Box client{cl, ct, cl + main.ScaleWidth(), ct + main.ScaleHeight()};
    shown.push_back(Box{outer.left, outer.top, outer.right, client.top});
    shown.push_back(Box{outer.left, client.bottom, outer.right, outer.bottom});
    places.emplace_back(client.right - w, client.top);
    places.emplace_back(client.right - w, client.bottom - h);
    for (const Form* c : main.MDIChildren())
      if (c->Visible() && c->WindowState() != vbMinimized)
        shown.push_back(Box{cl + c->Left(), ct + c->Top(), cl + c->Left() + c->Width(), ct + c->Top() + c->Height()});
  }
  for (const Box& r : shown) {
    places.emplace_back(r.right, r.top);
    places.emplace_back(r.left, r.bottom);
    places.emplace_back(r.right, r.bottom);
  }
  // Top rows first, then from the left: the place an operator's eye finds first.
  std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  // Starts with the window's present place, which is kept if no candidate fits, as with a window
  // wider than the screen.
  double bestLeft = window.Left(), bestTop = window.Top(), least = -1;
  for (const auto& [left, top] : places) {
    if (left < 0 || top < 0 || left + w > screenW + 1 || top + h > screenH + 1) continue;
    double area = 0;
    for (const Box& r : shown) {
      const double dx = std::min(left + w, r.right) - std::max(left, r.left);
      const double dy = std::min(top + h, r.bottom) - std::max(top, r.top);
      if (dx > 0 && dy > 0) area += dx * dy;
    }
    if (least < 0 || area < least) least = area, bestLeft = left, bestTop = top;
    if (area == 0) break;
  }
  window.Move(bestLeft, bestTop);
}

// Prefers the frame the backend reports and otherwise works it out from the border style. The Rect
// here holds four thicknesses, left, top, right and bottom, not the corners of an area.
Rect FramePixels(const Form& f) {
  if (std::optional<Rect> r = CurrentBackend().WindowFrame(f)) return *r;
  const int b = f.BorderPixels();
  return Rect{b, b + f.CaptionPixels(), b, b};
}

int Form::BorderPixels() const {
  switch (c_.borderStyle) {
    case vbBSNone: return 0;
    case vbFixedSingle:
    case vbFixedDialog:
    case vbFixedToolWindow: return 3;
    default: return 4;
  }
}

int Form::CaptionPixels() const {
  if (c_.borderStyle == vbBSNone) return 0;
  // Without a title and a control box there is no caption bar, whatever the border.
  if (caption_.empty() && !controlBox_) return 0;
  if (c_.borderStyle == vbFixedToolWindow || c_.borderStyle == vbSizableToolWindow) return 16;
  return 19;
}

double Form::ScaleWidth() const { return std::max(0.0, c_.width - 2.0 * BorderPixels() * TwipsPerPixelX()); }

// Takes off the border twice and the caption once: a sizable form 3600 high with a 19 pixel
// caption has 3600 - (8 + 19) * 15 = 3195 left at 15 twips to the pixel.
double Form::ScaleHeight() const {
  return std::max(0.0, c_.height - (2.0 * BorderPixels() + CaptionPixels()) * TwipsPerPixelY());
}

// Names the Form version on purpose: MDIForm's takes off the aligned boxes, while those boxes are
// themselves laid out against the full inner area.
double Form::AlignAreaWidth() const { return Form::ScaleWidth(); }
double Form::AlignAreaHeight() const { return Form::ScaleHeight(); }

// The inverse of Form::ScaleWidth and Form::ScaleHeight: adds the border and caption to the wanted
// inner size.
void Form::ClientSize(double width, double height) {
  Move(c_.left, c_.top, width + 2.0 * BorderPixels() * TwipsPerPixelX(),
       height + (2.0 * BorderPixels() + CaptionPixels()) * TwipsPerPixelY());
}

void Form::Topmost(bool on) {
  Use();
  if (topmost_ == on) return;
  topmost_ = on;
  Changed();
}

void Form::SetEllipticRegion(const Rect& px) {
  region_ = px;
  Changed();
}

void Form::ClearRegion() {
  if (!region_) return;
  region_.reset();
  Changed();
}

Control* Form::FindControl(std::string_view name, int index) const {
  for (Control* c : AllControls())
    if (c->Name() == name && c->Index() == index) return c;
  return nullptr;
}

void Form::Refresh() {
  Changed();
  if (loaded_ && !AutoRedraw()) {
    BeginPaint();
    Raise(OnPaint);
  }
}

void Form::SetActiveControl(Control* c) {
  if (c == activeControl_) return;
  Control* old = activeControl_;
  activeControl_ = c;
  Changed();
  if (old && old->OnLostFocus) old->OnLostFocus();
  // The lost-focus handler may have moved the focus elsewhere, in which case c no longer gets its
  // event.
  if (c && activeControl_ == c && c->OnGotFocus) c->OnGotFocus();
}

void Form::ControlGone(Control* c) {
  // Drops the pointer without a lost-focus event, since the control is going away.
  if (activeControl_ == c) activeControl_ = nullptr;
}

void Form::MarkChanged() {
  // Once a change has been reported, further ones are not sent while notified_ stays set, so a
  // burst of property changes costs one notification.
  if (!loaded_ || notified_) return;
  notified_ = true;
  NotifyBackend(*this, FormEvent::Changed);
}

Control* Form::NextTabStop(bool backwards) const {
  std::vector<Control*> stops;
  for (Control* c : AllControls())
    if (c->CanFocus() && c->TabStop()) stops.push_back(c);
  if (stops.empty()) return nullptr;
  // The stable sort keeps controls with equal tab indexes in the order AllControls gives them.
  std::stable_sort(stops.begin(), stops.end(),
                   [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
  auto it = std::find(stops.begin(), stops.end(), activeControl_);
  // When nothing has the focus, or the focused control is no tab stop, the search starts at the
  // end it would enter from.
  if (it == stops.end()) return backwards ? stops.back() : stops.front();
  size_t i = size_t(it - stops.begin());
  size_t n = stops.size();
  // Wraps around at both ends; adding n first keeps the unsigned index from going below 0. With
  // three stops, backwards from 0 gives (0 + 3 - 1) % 3 = 2.
  return stops[backwards ? (i + n - 1) % n : (i + 1) % n];
}

Control* Form::FindButton(bool isDefault) const {
  for (Control* c : AllControls()) {
    if (c->Kind() != ControlKind::CommandButton) continue;
    auto* b = static_cast<CommandButton*>(c);
    if ((isDefault ? b->Default() : b->Cancel()) && b->IsShown() && b->IsEnabledAll()) return b;
  }
  return nullptr;
}

// Offers the key to tab movement, the default button and the cancel button first, then to the
// form's preview handler, and last to the active control. Returns false if one of the first three
// used the key or the form is not loaded, and true otherwise, even when the preview handler
// swallowed it.
bool Form::SendKeyDown(int keyCode, int shift) {
  if (!loaded_) return false;
  // A held key repeats its key-down, but is recorded once, so that the single release clears it.
  if (std::find(keysDown_.begin(), keysDown_.end(), keyCode) == keysDown_.end()) keysDown_.push_back(keyCode);
  Control* ac = activeControl_;
  if (keyCode == vbKeyTab && !(shift & (vbCtrlMask | vbAltMask))) {
    if (Control* next = NextTabStop(shift & vbShiftMask)) {
      next->SetFocus();
      return false;
    }
  }
  const bool acIsButton = ac && ac->Kind() == ControlKind::CommandButton;
  const bool acIsMultiLine = ac && ac->Kind() == ControlKind::TextBox && static_cast<TextBox*>(ac)->MultiLine();
  // A focused button or multi-line text box handles Return itself, so the default button does not
  // take it from them.
  if (keyCode == vbKeyReturn && !acIsButton && !acIsMultiLine && shift == 0) {
    if (Control* b = FindButton(true)) {
      static_cast<CommandButton*>(b)->Value(true);
      return false;
    }
  }
  if (keyCode == vbKeyEscape && shift == 0) {
    if (Control* b = FindButton(false)) {
      static_cast<CommandButton*>(b)->Value(true);
      return false;
    }
  }
  if (keyPreview_) {
    if (OnKeyDown) OnKeyDown(keyCode, shift);
    // A preview handler swallows the key by setting the code to 0.
    if (keyCode == 0) return true;
  }
  if (ac && ac->IsEnabledAll()) {
    ac->InputKeyDown(keyCode, shift);
  } else if (!keyPreview_) {
    Widget::InputKeyDown(keyCode, shift);
  }
  return true;
}

void Form::SendKeyPress(int keyAscii) {
  if (!loaded_) return;
  if (keyPreview_) {
    if (OnKeyPress) OnKeyPress(keyAscii);
    if (keyAscii == 0) return;
  }
  // Read after the preview handler, so the character goes to whatever control has the focus by
  // then.
  Control* ac = activeControl_;
  if (ac && ac->IsEnabledAll()) {
    ac->InputKeyPress(keyAscii);
  } else if (!keyPreview_) {
    Widget::InputKeyPress(keyAscii);
  }
}

void Form::SendKeyUp(int keyCode, int shift) {
  if (!loaded_) return;
  const auto down = std::find(keysDown_.begin(), keysDown_.end(), keyCode);
  // A release whose press this form did not see, or which ForgetPressedKeys has dropped, raises
  // nothing.
  if (down == keysDown_.end()) return;
  keysDown_.erase(down);
  if (keyPreview_) {
    if (OnKeyUp) OnKeyUp(keyCode, shift);
    if (keyCode == 0) return;
  }
  Control* ac = activeControl_;
  if (ac && ac->IsEnabledAll()) {
    ac->InputKeyUp(keyCode, shift);
  } else if (!keyPreview_) {
    Widget::InputKeyUp(keyCode, shift);
  }
}

void Form::InputMouseDown(int button, int shift, double x, double y) {
  if (loaded_) {
    // An Activate handler may unload the form.
    const WidgetWatch watch(*this);
    Activate();
    if (watch.Gone()) return;
  }
  Widget::InputMouseDown(button, shift, x, y);
}

// ---------------------------------------------------------------------------------------------------- MDIForm

MDIForm::MDIForm(std::string name) : Form(std::move(name)) {
  TheMdi() = this;
  c_.backColor = vbApplicationWorkspace;
}

MDIForm::~MDIForm() {
  // A frame created later may have taken this place, and must keep it.
  if (TheMdi() == this) TheMdi() = nullptr;
}

// Built afresh from the registry, in order of construction. Hidden children are included as long
// as they are loaded.
std::vector<Form*> MDIForm::MDIChildren() const {
  std::vector<Form*> r;
  for (Form* f : Registry())
    if (f->IsLoaded() && f->MDIChild()) r.push_back(f);
  return r;
}

namespace {
// Sizes of the picture boxes aligned to each edge of a container.
struct AlignedSizes {
  double top = 0, bottom = 0, left = 0, right = 0;
};
AlignedSizes Aligned(const Container& c) {
  AlignedSizes s;
  for (Control* ch : c.Children()) {
    // Hidden boxes take up no room, so showing or hiding one changes the frame's client area.
    if (ch->Kind() != ControlKind::PictureBox || !ch->Visible()) continue;
    auto* p = static_cast<PictureBox*>(ch);
    switch (p->Align()) {
      case vbAlignTop: s.top += p->Height(); break;
      case vbAlignBottom: s.bottom += p->Height(); break;
      case vbAlignLeft: s.left += p->Width(); break;
      case vbAlignRight: s.right += p->Width(); break;
      default: break;
    }
  }
  return s;
}
}  // namespace

// The room between the aligned boxes: an inner width of 12000 with a left box of 1500 leaves
// 10500.
double MDIForm::ScaleWidth() const {
  AlignedSizes s = Aligned(*this);
  return std::max(0.0, Form::ScaleWidth() - s.left - s.right);
}

double MDIForm::ScaleHeight() const {
  AlignedSizes s = Aligned(*this);
  return std::max(0.0, Form::ScaleHeight() - s.top - s.bottom);
}

double MDIForm::ClientLeft() const { return Aligned(*this).left; }
double MDIForm::ClientTop() const { return Aligned(*this).top; }

// ---------------------------------------------------------------------------------------------------- reset

void ForgetPressedKeys() {
  for (Form* f : Registry()) f->keysDown_.clear();
}

// ---------------------------------------------------------------------------------------------------- release

namespace {
int& EventDepth() {
  static int depth = 0;
  return depth;
}
// Holds released forms until the outermost EventScope ends, since the handler still running may
// belong to one of them.
std::vector<std::shared_ptr<Form>>& Released() {
  static auto* held = new std::vector<std::shared_ptr<Form>>();
  return *held;
}
}  // namespace

EventScope::EventScope() { ++EventDepth(); }

bool HandlingEvent() { return EventDepth() > 0; }

EventScope::~EventScope() {
  if (--EventDepth() > 0) return;
  // A destructor may release further windows, which wait for the next round.
  while (!Released().empty()) {
    // Moved out before clearing, so a form added while these are destroyed goes into a list that
    // is not being emptied.
    auto gone = std::move(Released());
    Released().clear();
    gone.clear();
  }
}

// From here on the form cannot be loaded again. Outside an event nothing is held, so the form is
// destroyed on return if this was its last owner.
void Release(std::shared_ptr<Form> form) {
  if (!form) return;
  form->released_ = true;
  if (EventDepth() > 0) Released().push_back(std::move(form));
}

// Empties the list without waiting for the running event to end, unloading each form silently
// before its reference is dropped.
void DestroyReleased() {
  while (!Released().empty()) {
    auto gone = std::move(Released());
    Released().clear();
    for (auto& f : gone)
      if (f) f->UnloadSilently();
  }
}

// Unloads all forms without events but does not destroy the registered ones, which can be loaded
// again. The released ones go first, so that AllForms is read after they have been dropped.
void ResetUi() {
  DestroyReleased();
  for (Form* f : AllForms()) f->UnloadSilently();
  ActivationOrder().clear();
  TopActive() = nullptr;
  if (Backend* b = ActiveBackend()) b->SetHourglass(false);
  ScreenMousePointer(vbDefault);
}

}  // namespace stx::ui

// ---------------------------------------------------------------------------------------------------- exports

extern "C" int32_t stx_ui_SetWindowRgnEllipse(int64_t hwnd, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, int32_t redraw) {
  stx::ui::Form* f = stx::ui::FormFromHwnd(hwnd);
  // A handle that names no loaded form gives 0, success gives 1.
  if (!f || !f->IsLoaded()) return 0;
  f->SetEllipticRegion(stx::ui::Rect{left, top, right, bottom});
  if (redraw) f->Refresh();
  return 1;
}

extern "C" int32_t stx_ui_GetClientRect(int64_t hwnd, int32_t* rect) {
  stx::ui::Form* f = stx::ui::FormFromHwnd(hwnd);
  if (!f || !f->IsLoaded() || !rect) return 0;
  rect[0] = 0;
  rect[1] = 0;
  // The left and top are 0, so right and bottom are the client size in pixels: 4680 twips at 15 to
  // the pixel give 312. The caller's array needs room for four values.
  rect[2] = int32_t(std::lround(f->ScaleWidth() / stx::ui::TwipsPerPixelX()));
  rect[3] = int32_t(std::lround(f->ScaleHeight() / stx::ui::TwipsPerPixelY()));
  return 1;
}
