#pragma once
// What the tables of the doors that write into a meter read off a box: the answer Enter gives it, and the figure and
// flow a question about a reading names.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "platform/ui/services.h"

namespace e2e {

// The answer Enter gives a box: its default button.
inline int EnterAnswer(int buttons) {
  const std::vector<int> shown = stx::ui::MsgBoxButtons(buttons);
  const auto d = static_cast<size_t>((buttons >> 8) & 3);
  return d < shown.size() ? shown[d] : shown.front();
}

// The figure of a question, in parts: "изменят показания прибора на -75.00 %" (a pair's), "изменит показания
// прибора на 10.00 %" (a single coefficient's).
inline std::optional<double> AskedChange(const std::string& prompt) {
  const std::string at = "показания прибора на ";
  const size_t i = prompt.find(at);
  if (i == std::string::npos) return std::nullopt;
  double v = 0;
  if (std::sscanf(prompt.c_str() + i + at.size(), "%lf", &v) != 1) return std::nullopt;
  return v / 100;
}

// The flow (l/min) a question names its figure at: "При расходе 49.000 л/мин"; 60 where the change is the same at
// every flow.
inline double AskedFlow(const std::string& prompt) {
  const std::string at = "При расходе ";
  const size_t i = prompt.find(at);
  double v = 0;
  if (i == std::string::npos || std::sscanf(prompt.c_str() + i + at.size(), "%lf", &v) != 1) return 60;
  // The settings' unit: flow = litres / seconds x FlowTimeMul / FlowVolDiv.
  return v * Cfg().FlowVolDiv / Cfg().FlowTimeMul * 60;
}

// The true flows (l/min) whose raw flow the simulated meter compares with its bounds between each bound's place
// before and after (per cent of the maximum flow): the flows a bound moves from one range's pair to another's, three
// inside each moved stretch.
inline std::vector<double> MovedFlows(const stx::sim::EmMeterSim* m, const std::vector<double>& before,
                                      const std::vector<double>& after) {
  std::vector<double> out;
  for (size_t k = 0; m && k < before.size() && k < after.size(); ++k) {
    if (before[k] == after[k]) continue;
    for (const double at : {0.1, 0.5, 0.9}) {
      const double share = before[k] + (after[k] - before[k]) * at;
      double lo = 0, hi = 10000;
      for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (m->RawShare(mid) < share ? lo : hi) = mid;
      }
      out.push_back((lo + hi) / 2);
    }
  }
  return out;
}

// Whether a range table's row is one of its bounds.
inline bool IsBound(const std::string& caption) {
  return caption.rfind("Нижняя граница", 0) == 0 || caption.rfind("Верхняя граница", 0) == 0;
}

}  // namespace e2e
