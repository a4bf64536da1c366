#include "platform/ui/types.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace stx::ui {

namespace {
// The classic grey scheme, by system colour index.
constexpr std::array<Color, 31> kPalette = {
    RGB(212, 208, 200),  // 0 scroll bars
    RGB(58, 110, 165),   // 1 desktop
    RGB(10, 36, 106),    // 2 active title bar
    RGB(128, 128, 128),  // 3 inactive title bar
    RGB(212, 208, 200),  // 4 menu bar
    RGB(255, 255, 255),  // 5 window background
    RGB(0, 0, 0),        // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(255, 255, 255),  // 9 title bar text
    RGB(212, 208, 200),  // 10 active border
    RGB(212, 208, 200),  // 11 inactive border
    RGB(128, 128, 128),  // 12 application workspace
    RGB(10, 36, 106),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(212, 208, 200),  // 15 button face
    RGB(128, 128, 128),  // 16 button shadow
    RGB(128, 128, 128),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(212, 208, 200),  // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(64, 64, 64),     // 21 3D dark shadow
    RGB(212, 208, 200),  // 22 3D light
    RGB(0, 0, 0),        // 23 info text
    RGB(255, 255, 225),  // 24 info background
    RGB(181, 181, 181),  // 25 (unused)
    RGB(0, 0, 128),      // 26 hot light
    RGB(166, 202, 240),  // 27 gradient active caption
    RGB(192, 192, 192),  // 28 gradient inactive caption
    RGB(49, 106, 197),   // 29 menu highlight
    RGB(236, 233, 216),  // 30 menu bar (flat)
};

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Trim: names are sometimes stored with blanks around them.
  auto b = r.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = r.find_last_not_of(' ');
  return r.substr(b, e - b + 1);
}
}  // namespace

Color SysColor(int index) {
  if (index < 0 || index >= int(kPalette.size())) return vbBlack;
  return kPalette[size_t(index)];
}

Color ResolveColor(Color c) {
  if (IsSystemColor(c)) return SysColor(c & 0xFF);
  return c & 0xFFFFFF;
}

std::string StandInFace(std::string_view name) {
  const std::string n = Lower(name);
  struct Pair { const char* from; const char* to; };
  static constexpr Pair kFaces[] = {
      {"arial", "Liberation Sans"},
      {"arial cyr", "Liberation Sans"},
      {"arial narrow", "Liberation Sans Narrow"},
      {"times new roman", "Liberation Serif"},
      {"times new roman cyr", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier new cyr", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      // No metric-compatible free face exists for these; the nearest in shape is taken.
      {"ms sans serif", "Liberation Sans"},
      {"microsoft sans serif", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},
      {"garamond", "Liberation Serif"},
  };
  for (const auto& p : kFaces)
    if (n == p.from) return p.to;
  if (n.empty()) return "Liberation Sans";
  return std::string(name);
}

}  // namespace stx::ui
