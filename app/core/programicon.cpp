#include "app/core/programicon.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int kIconSize = 32;
constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kBack = 0xFF000080;   // the main window's dark blue
constexpr uint32_t kTube = 0xFFE0E0E0;   // the tube's wall
constexpr uint32_t kWater = 0xFF40A0FF;  // the water in it
constexpr uint32_t kDial = 0xFFFFFFFF;
constexpr uint32_t kRim = 0xFF202020;
constexpr uint32_t kNeedle = 0xFFE02020;

// The colour of the pixel whose centre is (x, y), the picture's corner at (0, 0).
uint32_t IconPixel(double x, double y) {
  // A square with rounded corners (radius 5).
  const double cx = std::fmin(std::fmax(x, 5.0), kIconSize - 5.0), cy = std::fmin(std::fmax(y, 5.0), kIconSize - 5.0);
  if (std::hypot(x - cx, y - cy) > 5.0) return kClear;
  // The tube across the lower part: its walls, the water between them.
  if (y >= 20 && y <= 29 && x >= 2 && x <= 30) return (y < 22 || y > 27) ? kTube : kWater;
  // The dial above it, its centre at (16, 12), the needle to the upper right.
  const double dx = x - 16, dy = y - 12, r = std::hypot(dx, dy);
  if (r <= 9.5) {
    if (r > 8.0) return kRim;
    // The needle: points within 1 px of the ray from the centre at 45 degrees up and right, no longer than 7 px.
    const double along = (dx - dy) / std::sqrt(2.0), across = (dx + dy) / std::sqrt(2.0);
    if (along >= -1 && along <= 7 && std::fabs(across) <= 1.0) return kNeedle;
    return kDial;
  }
  // The dial's stem down to the tube.
  if (x >= 14 && x <= 18 && y > 20.5 - 2 && y < 20) return kRim;
  return kBack;
}

}  // namespace

stx::ui::Picture ProgramIcon() {
  stx::ui::Picture p;
  p.width = p.height = kIconSize;
  p.pixels.reserve(size_t(kIconSize) * kIconSize);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) p.pixels.push_back(IconPixel(x + 0.5, y + 0.5));
  return p;
}
