#pragma once
// The faults of a service window's failed read that the ultrasonic windows' tests share: the meter's line
// unplugged, or the meter gone silent, before the read or after its first answer (part-way through a read of
// several exchanges).
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/rowedit/qrnedit.h"
#include "platform/ui/types.h"
#include "sim/peer.h"
#include "tests/drivers/common/line_faults.h"

namespace usread {

using Fault = drvtest::LineFault;
inline constexpr const auto& kFaults = drvtest::kLineFaults;
inline std::string FaultName(const ::testing::TestParamInfo<Fault>& info) { return info.param.what; }

// The fault struck on a meter on its own line (its terminal closed when the line is pulled).
inline void Strike(stx::sim::Peer& meter, const Fault& f) {
  drvtest::Strike(meter, f, [&meter] { meter.Pty().HangUp(); });
}
using drvtest::ExpectUnreadLook;
using drvtest::Heard;

inline constexpr stx::ui::Color kNoInformation = 0xFFFFFF;

// The value colour of every row of the tables.
inline std::vector<stx::ui::Color> Colours(std::initializer_list<const QRNEdit*> tables) {
  std::vector<stx::ui::Color> c;
  for (const QRNEdit* t : tables)
    for (int32_t i = 0; i < t->ItemCount(); ++i) c.push_back(t->ItemColorVal(i));
  return c;
}
// The same with the tables' own value colours first.
inline std::vector<stx::ui::Color> TableColours(const QRNEdit& t) {
  std::vector<stx::ui::Color> c{t.ColorValue(), t.ColorValueLock()};
  for (stx::ui::Color x : Colours({&t})) c.push_back(x);
  return c;
}

}  // namespace usread
