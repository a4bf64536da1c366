#pragma once
// Tests on an X display of their own: what the X server holds about its windows (their places, whether they show,
// their properties, their names and classes, the screen's pixels), asked on a connection of the test process's own.
// A display test asks such things hundreds of times while it waits for the window manager; a tool started through a
// shell for each question (xwininfo, xprop, xdotool search, xwd) cost a quarter of such a test's processor time on
// its own. The answers are worded as those tools word them where the tests read their text, so that what a test
// checks stays what an outside program sees.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/ui/system.h"

namespace stx::uitest {

// A window's client area on the screen, as "xwininfo -id" reports it: its place in root coordinates (inside the
// manager's frame) and its size; viewable when it and every window it lies in are mapped.
struct XWindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

// A property's value: its type's name, its format (8, 16 or 32 bits) and its items (32-bit items widened; 8-bit
// items one a byte).
struct XPropertyValue {
  std::string type;
  int format = 0;
  std::vector<uint32_t> items;
};

// One connection to a display (the DISPLAY of the environment when none is named). Every question answers "none"
// (nullopt, empty) when the display cannot be reached or the window is gone, as the tools print nothing then.
class XClient {
 public:
  explicit XClient(const std::string& display = {}) {
    conn_ = ::xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_);
    if (::xcb_connection_has_error(conn_)) return;
    xcb_screen_iterator_t it = ::xcb_setup_roots_iterator(::xcb_get_setup(conn_));
    for (int i = 0; i < screen_ && it.rem; ++i) ::xcb_screen_next(&it);
    if (it.rem) root_ = it.data->root;
  }
  ~XClient() { ::xcb_disconnect(conn_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Connected() const { return root_ != 0 && !::xcb_connection_has_error(conn_); }
  xcb_window_t Root() const { return root_; }

  // A window named as the tests name it: its decimal (or 0x hexadecimal) number, or "root".
  xcb_window_t Window(const std::string& id) const {
    if (id == "root") return root_;
    return xcb_window_t(std::strtoul(id.c_str(), nullptr, 0));
  }

  // Where the window is and whether it shows; nullopt when it does not exist.
  std::optional<XWindowPlace> Place(const std::string& id) {
    if (!Connected()) return std::nullopt;
    const xcb_window_t w = Window(id);
    auto attrCookie = ::xcb_get_window_attributes(conn_, w);
    auto geoCookie = ::xcb_get_geometry(conn_, w);
    auto whereCookie = ::xcb_translate_coordinates(conn_, w, root_, 0, 0);
    Reply<xcb_get_window_attributes_reply_t> attr(::xcb_get_window_attributes_reply(conn_, attrCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geo(::xcb_get_geometry_reply(conn_, geoCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> where(::xcb_translate_coordinates_reply(conn_, whereCookie, nullptr));
    if (!attr || !geo || !where) return std::nullopt;
    return XWindowPlace{where->dst_x, where->dst_y, geo->width, geo->height, attr->map_state == XCB_MAP_STATE_VIEWABLE};
  }

  // The property's value; nullopt when the window does not have it.
  std::optional<XPropertyValue> Property(const std::string& id, const std::string& name) {
    const xcb_atom_t atom = Atom(name);
    if (!Connected() || !atom) return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(::xcb_get_property_reply(
        conn_, ::xcb_get_property(conn_, 0, Window(id), atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24), nullptr));
    if (!reply || reply->type == XCB_NONE) return std::nullopt;
    XPropertyValue v;
    v.type = AtomName(reply->type);
    v.format = reply->format;
    const int count = ::xcb_get_property_value_length(reply.get()) / std::max(1, v.format / 8);
    const void* data = ::xcb_get_property_value(reply.get());
    for (int i = 0; i < count; ++i) {
      if (v.format == 32) v.items.push_back(static_cast<const uint32_t*>(data)[i]);
      if (v.format == 16) v.items.push_back(static_cast<const uint16_t*>(data)[i]);
      if (v.format == 8) v.items.push_back(static_cast<const uint8_t*>(data)[i]);
    }
    return v;
  }

  // The property as "xprop -id <id> <name>" prints it: "NAME(TYPE) = a, b" (atoms by their names, numbers in
  // decimal, others in hexadecimal, windows as "NAME(WINDOW): window id # 0x…, 0x…"), or "NAME:  not found." when
  // the window lacks it.
  std::string PropertyText(const std::string& id, const std::string& name) {
    const std::optional<XPropertyValue> v = Property(id, name);
    if (!v) return name + ":  not found.\n";
    std::string out = name + "(" + v->type + ")";
    if (v->type == "WINDOW") {
      out += ": window id # ";
      for (size_t i = 0; i < v->items.size(); ++i) out += (i ? ", " : "") + Hex(v->items[i]);
      return out + "\n";
    }
    if (v->format == 8 && (v->type == "STRING" || v->type == "UTF8_STRING")) {
      std::string text(v->items.begin(), v->items.end());
      return out + " = \"" + text + "\"\n";
    }
    out += " = ";
    for (size_t i = 0; i < v->items.size(); ++i) {
      if (i) out += ", ";
      if (v->type == "ATOM")
        out += AtomName(v->items[i]);
      else if (v->type == "CARDINAL" || v->type == "INTEGER")
        out += std::to_string(v->type == "INTEGER" ? long(int32_t(v->items[i])) : long(v->items[i]));
      else
        out += Hex(v->items[i]);
    }
    return out + "\n";
  }

  // The window's title as "xdotool getwindowname" prints it (_NET_WM_NAME, else WM_NAME; without the line's end).
  std::string Title(const std::string& id) {
    std::string name = Text(Window(id), "_NET_WM_NAME");
    return name.empty() ? Text(Window(id), "WM_NAME") : name;
  }

  // The viewable windows whose name (_NET_WM_NAME, else WM_NAME) or class instance (the first part of WM_CLASS) the
  // pattern matches somewhere, ignoring case, as "xdotool search --onlyvisible --name|--classname" finds them: in
  // the order of the window tree, parents before their children, each child list from the bottom.
  std::vector<std::string> VisibleWindows(const std::string& pattern, bool byClass = false) {
    std::vector<std::string> out;
    if (!Connected()) return out;
    const std::regex re(pattern, std::regex::extended | std::regex::icase);
    Walk(root_, re, byClass, out);
    return out;
  }

  // The window's pixels as "xwd -id" (or, of the root, "xwd -root") dumps them: 24-bit colour, the part of the
  // window on the screen; nullopt when the window is gone, not viewable or off the screen.
  std::optional<stx::ui::Picture> Picture(const std::string& id) {
    const std::optional<XWindowPlace> at = Place(id);
    const std::optional<XWindowPlace> screen = Place("root");
    if (!at || !screen || !at->viewable) return std::nullopt;
    // The server gives no pixels of a window beyond the screen's edges.
    const int left = std::max(0, -at->x), top = std::max(0, -at->y);
    const int width = std::min(at->width, screen->width - at->x) - left;
    const int height = std::min(at->height, screen->height - at->y) - top;
    if (width <= 0 || height <= 0) return std::nullopt;
    Reply<xcb_get_image_reply_t> image(
        ::xcb_get_image_reply(conn_,
                              ::xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, Window(id), int16_t(left), int16_t(top),
                                              uint16_t(width), uint16_t(height), ~0u),
                              nullptr));
    if (!image) return std::nullopt;
    const int length = ::xcb_get_image_data_length(image.get());
    // A window of 24-bit colour (32 with its alpha, as a toolkit's boxes may be) is laid out in 4 bytes a pixel,
    // lines unpadded beyond that, in the server's byte order.
    if ((image->depth != 24 && image->depth != 32) || length < width * height * 4) return std::nullopt;
    const uint8_t* bytes = ::xcb_get_image_data(image.get());
    const bool big = ::xcb_get_setup(conn_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    stx::ui::Picture pic;
    pic.width = width;
    pic.height = height;
    pic.pixels.resize(size_t(at->width) * size_t(at->height));
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
      const uint8_t* p = bytes + i * 4;
      const uint32_t v = big ? (uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                             : (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
      pic.pixels[i] = 0xFF000000u | v;
    }
    return pic;
  }

  // Maps a plain top-level window at the screen's corner, titled as given, as any client's window (its number;
  // empty when the display cannot be reached).
  std::string MapWindow(const std::string& title) {
    if (!Connected()) return {};
    const xcb_window_t w = ::xcb_generate_id(conn_);
    xcb_screen_iterator_t it = ::xcb_setup_roots_iterator(::xcb_get_setup(conn_));
    for (int i = 0; i < screen_ && it.rem; ++i) ::xcb_screen_next(&it);
    const uint32_t white = it.data->white_pixel;
    ::xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 120, 40, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &white);
    ::xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()),
                          title.data());
    const std::string klass = title + '\0' + title + '\0';
    ::xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          uint32_t(klass.size()), klass.data());
    ::xcb_map_window(conn_, w);
    ::xcb_flush(conn_);
    return std::to_string(w);
  }
  void DestroyWindow(const std::string& id) {
    if (!Connected()) return;
    ::xcb_destroy_window(conn_, Window(id));
    ::xcb_flush(conn_);
  }

  // Compound text (Latin-1 text being its plainest form) in UTF-8: the right halves of Latin-1 (ESC - A, the start)
  // and of ISO 8859-5 (ESC - L), and UTF-8 between ESC % G and ESC % @; bytes of other sets are kept as they are.
  static std::string TextOfCompound(const std::string& in) {
    std::string out;
    auto put = [&](uint32_t c) {
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
      }
    };
    char right = 'A';  // the set of the right half
    bool utf8 = false;
    for (size_t i = 0; i < in.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(in[i]);
      if (b == 0x1B) {
        if (in.compare(i, 3, "\x1b%G") == 0)
          utf8 = true, i += 2;
        else if (in.compare(i, 3, "\x1b%@") == 0)
          utf8 = false, i += 2;
        else if (i + 2 < in.size() && in[i + 1] == '-')
          right = in[i + 2], i += 2;
        else if (i + 2 < in.size() && in[i + 1] == '(')
          i += 2;  // the left half: ASCII
        continue;
      }
      if (utf8 || b < 0x80)
        out += char(b);
      else if (right == 'A')
        put(b);
      else if (right == 'L' && b >= 0xA1 && b != 0xAD)
        put(b == 0xF0 ? 0x2116 : b == 0xFD ? 0xA7 : 0x400 + (b - 0xA0));
      else if (right == 'L')
        put(b);
      else
        out += char(b);
    }
    return out;
  }

  // The atom of that name; XCB_NONE while no client has named it (no window can have such a property then), which
  // is asked again the next time.
  xcb_atom_t Atom(const std::string& name) {
    if (auto at = atoms_.find(name); at != atoms_.end()) return at->second;
    if (!Connected()) return XCB_NONE;
    Reply<xcb_intern_atom_reply_t> reply(
        ::xcb_intern_atom_reply(conn_, ::xcb_intern_atom(conn_, 1, uint16_t(name.size()), name.c_str()), nullptr));
    if (!reply || reply->atom == XCB_NONE) return XCB_NONE;
    return atoms_[name] = reply->atom;
  }

  std::string AtomName(xcb_atom_t atom) {
    if (auto at = names_.find(atom); at != names_.end()) return at->second;
    Reply<xcb_get_atom_name_reply_t> reply(::xcb_get_atom_name_reply(conn_, ::xcb_get_atom_name(conn_, atom), nullptr));
    if (!reply) return std::to_string(atom);
    std::string name(::xcb_get_atom_name_name(reply.get()), size_t(::xcb_get_atom_name_name_length(reply.get())));
    return names_[atom] = name;
  }

 private:
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  template <class T>
  using Reply = std::unique_ptr<T, Free>;

  static std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
  }

  // The text of a string property (empty when unset).
  // In UTF-8, as the tools print it: a title may come as UTF8_STRING, as Latin-1 (STRING) or as compound text
  // (COMPOUND_TEXT: ISO 2022 escapes; an office's title in Russian comes so, in ISO 8859-5, on a display without a
  // window manager).
  std::string Text(xcb_window_t w, const std::string& name) {
    const std::optional<XPropertyValue> v = Property(std::to_string(w), name);
    if (!v || v->format != 8) return {};
    const std::string bytes(v->items.begin(), v->items.end());
    return v->type == "STRING" || v->type == "COMPOUND_TEXT" ? TextOfCompound(bytes) : bytes;
  }

  bool Matches(xcb_window_t w, const std::regex& re, bool byClass) {
    if (byClass) {
      // WM_CLASS holds the instance and the class, each ended by a zero.
      const std::string both = Text(w, "WM_CLASS");
      const std::string instance = both.substr(0, both.find('\0'));
      return !instance.empty() && std::regex_search(instance, re);
    }
    const std::string name = Title(std::to_string(w));
    return !name.empty() && std::regex_search(name, re);
  }

  void Walk(xcb_window_t w, const std::regex& re, bool byClass, std::vector<std::string>& out) {
    Reply<xcb_query_tree_reply_t> tree(::xcb_query_tree_reply(conn_, ::xcb_query_tree(conn_, w), nullptr));
    if (!tree) return;
    const xcb_window_t* children = ::xcb_query_tree_children(tree.get());
    const int count = ::xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
      Reply<xcb_get_window_attributes_reply_t> attr(
          ::xcb_get_window_attributes_reply(conn_, ::xcb_get_window_attributes(conn_, children[i]), nullptr));
      // A window that is not viewable has no viewable window inside it either.
      if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      if (Matches(children[i], re, byClass)) out.push_back(std::to_string(children[i]));
      Walk(children[i], re, byClass, out);
    }
  }

  xcb_connection_t* conn_ = nullptr;
  int screen_ = 0;
  xcb_window_t root_ = 0;
  std::map<std::string, xcb_atom_t> atoms_;
  std::map<xcb_atom_t, std::string> names_;
};

// The name the window manager gives itself on the display (_NET_WM_NAME of the window its _NET_SUPPORTING_WM_CHECK
// names, as "wmctrl -m" prints it after "Name: "); empty while no manager has written it.
inline std::string ManagerName(XClient& x) {
  const std::optional<XPropertyValue> check = x.Property("root", "_NET_SUPPORTING_WM_CHECK");
  if (!check || check->items.empty()) return {};
  const std::string id = std::to_string(check->items.front());
  for (const char* name : {"_NET_WM_NAME", "WM_NAME"})
    if (const std::optional<XPropertyValue> v = x.Property(id, name); v && v->format == 8 && !v->items.empty())
      return std::string(v->items.begin(), v->items.end());
  return {};
}

// Whether the window manager lists the window among those it manages (_NET_CLIENT_LIST, as "wmctrl -l" lists them).
inline bool Managed(XClient& x, const std::string& id) {
  const std::optional<XPropertyValue> list = x.Property("root", "_NET_CLIENT_LIST");
  if (!list) return false;
  const uint32_t w = x.Window(id);
  return std::find(list->items.begin(), list->items.end(), w) != list->items.end();
}

}  // namespace stx::uitest
