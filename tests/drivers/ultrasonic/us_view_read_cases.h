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

namespace usread {

struct Fault {
  const char* what;
  bool lineGone;  // else the meter is silent
  int answered;   // answers of the read that get through first
};
inline void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }
inline const Fault kFaults[] = {{"LineGone", true, 0},
                                {"Silent", false, 0},
                                {"LineGoneAfterTheFirstAnswer", true, 1},
                                {"SilentAfterTheFirstAnswer", false, 1}};
inline std::string FaultName(const ::testing::TestParamInfo<Fault>& info) { return info.param.what; }

// The fault struck on the meter now. A line pulled part-way goes on the meter's own thread, in place of the answer
// the program then waits for.
inline void Strike(stx::sim::Peer& meter, const Fault& f) {
  if (f.lineGone && f.answered == 0) {
    meter.Pty().HangUp();
  } else if (f.lineGone) {
    meter.SetAnswerRewrite(f.answered, [&meter](const stx::sim::Bytes&) {
      meter.Pty().HangUp();
      return stx::sim::Bytes{};
    });
  } else {
    meter.SetDropAnswers(f.answered, 1 << 20);
  }
}
// A silent meter heard again.
inline void Heard(stx::sim::Peer& meter) { meter.SetDropAnswers(0, 0); }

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
