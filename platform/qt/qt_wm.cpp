// What the program asks of the X window manager beyond the toolkit: bringing another program's windows (the office's
// worksheet) forward as a task bar does, since a manager may keep an application's own raise of its window behind the
// window it has just activated for the program; the frame it will put round a window before the window is mapped;
// and keeping the program's boxes from being minimised, or offered a minimise or maximise at all.
#include <QtGui/qguiapplication_platform.h>
#include <sys/types.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMargins>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/qt/qt_internal.h"

namespace stx::qt {

uint32_t XAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(0);
  std::free(r);
  return atom;
}

namespace {

// The 32-bit values of a window's property (none when it has not got it).
std::vector<uint32_t> Values32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  std::vector<uint32_t> out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr);
  if (r && r->format == 32) {
    const int n = xcb_get_property_value_length(r) / 4;
    out.resize(size_t(std::max(n, 0)));
    if (n > 0) std::memcpy(out.data(), xcb_get_property_value(r), size_t(n) * 4);
  }
  std::free(r);
  return out;
}

// A request to the window manager about window w, sent to the root window as the window manager protocols ask.
void AskManager(xcb_connection_t* c, const xcb_screen_t& screen, xcb_window_t w, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = w;
  e.type = type;
  std::copy(data.begin(), data.end(), e.data.data32);
  xcb_send_event(c, 0, screen.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
}

// The process a window names as its maker belongs to the program: the program's process itself or one it started
// (the office runs in a process group of its own, led by the process the program started).
bool MadeBy(uint32_t windowPid, int processId) {
  if (windowPid == 0) return false;
  if (int(windowPid) == processId) return true;
  const pid_t group = getpgid(pid_t(windowPid));
  return group > 0 && group == pid_t(processId);
}

}  // namespace

std::optional<QMargins> FrameBeforeMap(QWidget& window, int boundMs) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!window.isWindow() || !window.testAttribute(Qt::WA_WState_Created) || !x11 || !x11->connection())
    return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t request = XAtom(c, "_NET_REQUEST_FRAME_EXTENTS"), extents = XAtom(c, "_NET_FRAME_EXTENTS"),
                   supported = XAtom(c, "_NET_SUPPORTED");
  if (!screen || !request || !extents || !supported) return std::nullopt;
  // Without a manager that answers the request (none runs, or one that does not know it) there is nothing to wait for.
  const std::vector<uint32_t> known = Values32(c, screen->root, supported, XCB_ATOM_ATOM);
  if (std::find(known.begin(), known.end(), request) == known.end()) return std::nullopt;
  const auto w = xcb_window_t(window.winId());
  // A window mapped before keeps the extents of its last frame, which its kind or hints may have changed since.
  xcb_delete_property(c, w, extents);
  AskManager(c, *screen, w, request, {});
  xcb_flush(c);
  QElapsedTimer since;
  since.start();
  for (;;) {
    const std::vector<uint32_t> v = Values32(c, w, extents, XCB_ATOM_CARDINAL);
    if (v.size() == 4) return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    if (since.elapsed() >= boundMs) return std::nullopt;
    QThread::msleep(2);
  }
}

std::optional<QPoint> PlacedClientArea(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!window.isWindow() || !window.testAttribute(Qt::WA_WState_Created) || !x11 || !x11->connection())
    return window.geometry().topLeft();
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const auto w = xcb_window_t(window.winId());
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  if (!viewable || !screen) return std::nullopt;
  xcb_translate_coordinates_reply_t* r =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
  if (!r) return std::nullopt;
  const QPoint at(r->dst_x, r->dst_y);
  std::free(r);
  return at;
}

bool ActivateProgramWindows(int processId, int boundMs) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (processId <= 0 || !x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t stacking = XAtom(c, "_NET_CLIENT_LIST_STACKING"), pidAtom = XAtom(c, "_NET_WM_PID"),
                   active = XAtom(c, "_NET_ACTIVE_WINDOW"), state = XAtom(c, "_NET_WM_STATE"),
                   hidden = XAtom(c, "_NET_WM_STATE_HIDDEN");
  if (!screen || !stacking || !pidAtom || !active) return false;
  // The program's shown windows, from the bottom: each is activated in turn, so the topmost ends in front and active.
  std::vector<xcb_window_t> windows;
  for (const uint32_t w : Values32(c, screen->root, stacking, XCB_ATOM_WINDOW)) {
    const std::vector<uint32_t> pid = Values32(c, w, pidAtom, XCB_ATOM_CARDINAL);
    if (pid.empty() || !MadeBy(pid.front(), processId)) continue;
    const std::vector<uint32_t> states = Values32(c, w, state, XCB_ATOM_ATOM);
    if (hidden && std::count(states.begin(), states.end(), hidden)) continue;
    windows.push_back(w);
  }
  if (windows.empty()) return false;
  for (const xcb_window_t w : windows) {
    // Source 2 (a pager or task bar): the manager acts on the operator's behalf, with no stealing of the focus to
    // refuse; the time is the server's current one.
    AskManager(c, *screen, w, active, {2, XCB_CURRENT_TIME, 0});
  }
  xcb_flush(c);
  QElapsedTimer since;
  since.start();
  for (;;) {
    const std::vector<uint32_t> now = Values32(c, screen->root, active, XCB_ATOM_WINDOW);
    if (!now.empty() && now.front() == windows.back()) return true;
    if (since.elapsed() >= boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
}

namespace {

// The name the window manager gives itself (empty without one that follows the window manager protocols).
std::string ManagerName(xcb_connection_t* c, const xcb_screen_t& screen) {
  const xcb_atom_t check = XAtom(c, "_NET_SUPPORTING_WM_CHECK"), name = XAtom(c, "_NET_WM_NAME"),
                   utf8 = XAtom(c, "UTF8_STRING");
  const std::vector<uint32_t> w = Values32(c, screen.root, check, XCB_ATOM_WINDOW);
  if (w.empty() || !name || !utf8) return {};
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w.front(), name, utf8, 0, 64), nullptr);
  std::string out;
  if (r && r->format == 8)
    out.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
  std::free(r);
  return out;
}

}  // namespace

void AskDialogWithoutMinMax(QWidget& dialog) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!dialog.isWindow() || !dialog.testAttribute(Qt::WA_WState_Created) || !x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen || ManagerName(c, *screen) != "Openbox") return;
  // The toolkit writes the kind again when the window's flags change: its toolbar kind (8) before the dialog kind it
  // adds by itself for a dialog's flags.
  if (QWindow* handle = dialog.windowHandle()) handle->setProperty("_q_xcb_wm_window_type", 0x08);
  const xcb_atom_t type = XAtom(c, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t kinds[] = {XAtom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"), XAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG"),
                              XAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
  if (!type || std::count(std::begin(kinds), std::end(kinds), xcb_atom_t(0))) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(dialog.winId()), type, XCB_ATOM_ATOM, 32, 3, kinds);
  xcb_flush(c);
}

namespace {

// A window that belongs to another of the program's windows: a box, a window shown modally. A window manager that
// offers it a minimise button anyway (openbox offers one on every title bar) minimises the window it belongs to with
// it, the main window, and the operator is left with an empty screen: such a window is shown again at once, which
// brings its owner back with it.
class BoxKeeper : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::WindowStateChange) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWindow() || !(w->windowState() & Qt::WindowMinimized) || !Belongs(*w)) return false;
    QTimer::singleShot(0, w, [w] {
      if (!(w->windowState() & Qt::WindowMinimized)) return;
      w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
      w->show();
      w->raise();
      w->activateWindow();
    });
    return false;
  }

 private:
  static bool Belongs(const QWidget& w) {
    if ((w.windowFlags() & Qt::WindowType_Mask) == Qt::Dialog) return true;
    const QWindow* handle = w.windowHandle();
    return handle && handle->transientParent();
  }
};

}  // namespace

std::unique_ptr<QObject> KeepBoxesOnScreen() {
  auto keeper = std::make_unique<BoxKeeper>();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(keeper.get());
  return keeper;
}

bool QtBackend::ActivateProgram(int processId, int boundMs) { return ActivateProgramWindows(processId, boundMs); }

}  // namespace stx::qt
