#pragma once
// Value types shared by the window model and its backends: colours, fonts, rectangles, pictures.
// Geometry is in twips (1/1440 inch); a pixel is TwipsPerPixel() twips (15 at 96 dpi).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stx::ui {

// Colours are longs &HBBGGRR; &H800000nn names system colour nn (resolved through SysColor()).
using Color = int32_t;

constexpr Color RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr int RedOf(Color c) { return c & 0xFF; }
constexpr int GreenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(Color c) { return (c >> 16) & 0xFF; }

constexpr Color vbBlack = 0x000000, vbRed = 0x0000FF, vbGreen = 0x00FF00, vbYellow = 0x00FFFF, vbBlue = 0xFF0000,
                vbMagenta = 0xFF00FF, vbCyan = 0xFFFF00, vbWhite = 0xFFFFFF;

// System colours (the index is the low byte).
constexpr Color vbScrollBars = int32_t(0x80000000), vbDesktop = int32_t(0x80000001),
                vbActiveTitleBar = int32_t(0x80000002), vbInactiveTitleBar = int32_t(0x80000003),
                vbMenuBar = int32_t(0x80000004), vbWindowBackground = int32_t(0x80000005),
                vbWindowFrame = int32_t(0x80000006), vbMenuText = int32_t(0x80000007),
                vbWindowText = int32_t(0x80000008), vbTitleBarText = int32_t(0x80000009),
                vbActiveBorder = int32_t(0x8000000A), vbInactiveBorder = int32_t(0x8000000B),
                vbApplicationWorkspace = int32_t(0x8000000C), vbHighlight = int32_t(0x8000000D),
                vbHighlightText = int32_t(0x8000000E), vbButtonFace = int32_t(0x8000000F),
                vbButtonShadow = int32_t(0x80000010), vbGrayText = int32_t(0x80000011),
                vbButtonText = int32_t(0x80000012), vbInactiveCaptionText = int32_t(0x80000013),
                vbHighlight3D = int32_t(0x80000014), vb3DDKShadow = int32_t(0x80000015),
                vb3DLight = int32_t(0x80000016), vbInfoText = int32_t(0x80000017),
                vbInfoBackground = int32_t(0x80000018);

constexpr bool IsSystemColor(Color c) { return (uint32_t(c) & 0xFFFFFF00u) == 0x80000000u; }
// The one palette every backend draws system colours with (the classic grey scheme).
Color SysColor(int index);
// A colour as &HBBGGRR with system colours resolved; other values are masked to 24 bits.
Color ResolveColor(Color c);

struct Font {
  std::string name = "MS Sans Serif";
  double size = 8.25;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  int charset = 204;  // Cyrillic
  bool operator==(const Font&) const = default;
};

// A font of the windows' designs, in the Cyrillic character set.
inline Font MakeFont(const char* name, double size, bool bold = false, bool italic = false) {
  Font f;
  f.name = name;
  f.size = size;
  f.bold = bold;
  f.italic = italic;
  return f;
}

// The face a backend really draws a font name with: metric-compatible stand-ins for the faces the
// windows were laid out with (Arial, Times New Roman, Courier New, Arial Narrow), and stated choices
// for the faces without one: MS Sans Serif -> Liberation Sans, Garamond -> Liberation Serif.
std::string StandInFace(std::string_view name);

struct Rect {  // twips, or pixels where a name says so
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const Rect&) const = default;
};

// A picture held by the model: pixels as 0xAARRGGBB rows (the form capture), or a file it was loaded from.
struct Picture {
  int width = 0, height = 0;     // pixels
  std::vector<uint32_t> pixels;  // width*height, row by row, 0xAARRGGBB
  std::string file;              // the file it was loaded from, when any
  bool Empty() const { return width == 0 && file.empty(); }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const Picture&) const = default;
};

}  // namespace stx::ui
