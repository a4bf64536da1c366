#pragma once
// Screenshots of an X display in tests: xwd writes the dump, ReadXwd turns it into a picture of the window model
// (which SavePng writes as PNG).
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/system.h"

namespace stx::uitest {

// An XWD dump (24-bit TrueColor, 32 bits per pixel) as a picture of the model, for the PNG writer.
// wholeScreen: a dump of the root window lays pixels out as its header's bits per pixel say, in lines padded to the
// screen's own line length; some window dumps say 24 bits per pixel but use 4 bytes each, which the line length tells.
inline std::optional<stx::ui::Picture> ReadXwd(const std::string& path, bool wholeScreen = false) {
  // Read in one piece: a screen's dump is megabytes, which a character at a time took seconds in a test's
  // unoptimised code.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  std::vector<unsigned char> b;
  if (const std::streamoff size = f ? std::streamoff(f.tellg()) : -1; size > 0) {
    b.resize(size_t(size));
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(b.data()), size)) b.clear();
  }
  auto u32 = [&](size_t at) -> uint32_t {
    return at + 4 <= b.size()
               ? (uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3])
               : 0;
  };
  if (b.size() < 100) return std::nullopt;
  const uint32_t headerSize = u32(0), width = u32(16), height = u32(20), byteOrder = u32(28), bpp = u32(44),
                 bytesPerLine = u32(48), ncolors = u32(76);
  if (width == 0 || height == 0 || (bpp != 24 && bpp != 32)) return std::nullopt;
  // Some dumps say 24 bits per pixel but lay pixels out in 4 bytes each: the line length tells.
  const uint32_t step = wholeScreen ? bpp / 8 : bytesPerLine / width;
  if (step != 3 && step != 4) return std::nullopt;
  const size_t data = headerSize + size_t(ncolors) * 12;
  if (data + size_t(bytesPerLine) * height > b.size()) return std::nullopt;
  stx::ui::Picture pic;
  pic.width = int(width);
  pic.height = int(height);
  pic.pixels.resize(size_t(width) * height);
  const unsigned char* const bytes = b.data();
  uint32_t* const out = pic.pixels.data();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = bytes + data + size_t(y) * bytesPerLine + size_t(x) * step;
      const unsigned char* q = step == 4 && byteOrder != 0 ? p + 1 : p;
      const uint32_t v = byteOrder == 0 ? (uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16)
                                        : (uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | uint32_t(q[2]));
      out[size_t(y) * width + x] = 0xFF000000u | (v & 0xFFFFFFu);
    }
  }
  return pic;
}

}  // namespace stx::uitest
