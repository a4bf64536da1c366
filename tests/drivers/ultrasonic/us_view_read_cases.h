#pragma once
// The faults of a service window's failed read that the ultrasonic windows' tests share: the meter's line
// unplugged, or the meter gone silent.
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/rowedit/qrnedit.h"
#include "platform/ui/types.h"

namespace usread {

struct Fault {
  const char* what;
  bool lineGone;  // else the meter is silent
};
inline void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }
inline const Fault kFaults[] = {{"line gone", true}, {"silent", false}};
inline std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
  return info.param.lineGone ? "LineGone" : "Silent";
}

inline constexpr stx::ui::Color kNoInformation = 0xFFFFFF;

// The value colour of every row of the tables.
inline std::vector<stx::ui::Color> Colours(std::initializer_list<const QRNEdit*> tables) {
  std::vector<stx::ui::Color> c;
  for (const QRNEdit* t : tables)
    for (int32_t i = 0; i < t->ItemCount(); ++i) c.push_back(t->ItemColorVal(i));
  return c;
}

}  // namespace usread
