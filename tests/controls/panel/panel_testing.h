#pragma once
// What the panel tests share: text metrics with known figures.
#include <map>
#include <string>

#include "platform/ui/headless.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/testing/ui_testing.h"

namespace paneltest {

namespace ui = stx::ui;

// Fonts of known heights (their "Hg" height, by name) and texts of known widths; other texts are 100 twips per
// character, other fonts 1.2 x their size in points, in twips.
struct Metrics {
  std::map<std::string, double> heights{{"Title", 240}, {"Value", 300}, {"Command", 300}, {"Row240", 240}};
  std::map<std::string, double> widths;

  void Install(ui::HeadlessBackend& backend) const {
    backend.SetTextMetrics(
        [w = widths](const ui::Font&, std::string_view line) {
          if (auto it = w.find(std::string(line)); it != w.end()) return it->second;
          return 100.0 * double(ui::CharCount(line));
        },
        [h = heights](const ui::Font& f) {
          if (auto it = h.find(f.name); it != h.end()) return it->second;
          return f.size * 24.0;
        });
  }
};

inline ui::Font FontNamed(const std::string& name, double size = 10) {
  ui::Font f;
  f.name = name;
  f.size = size;
  return f;
}

}  // namespace paneltest
