#pragma once
// The faults of a service window's failed read that the drivers' tests share: the meter's line pulled (an unplugged
// adapter) or the meter gone silent, before the read or part-way through it, after its first answer. A read of
// several exchanges that fails part-way must show no more of what it got than one that failed at its start.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/headless.h"
#include "platform/ui/types.h"
#include "sim/peer.h"

namespace drvtest {

struct LineFault {
  const char* what;
  bool lineGone;  // else the meter is silent
  int answered;   // answers of the read that get through first
};
inline void PrintTo(const LineFault& f, std::ostream* os) { *os << f.what; }
inline const LineFault kLineFaults[] = {{"LineGone", true, 0},
                                        {"Silent", false, 0},
                                        {"LineGoneAfterTheFirstAnswer", true, 1},
                                        {"SilentAfterTheFirstAnswer", false, 1}};

// The fault struck on the meter now; pull closes the line as the test's rig has it (the meter's own terminal, or
// the counter unit's device line). A line pulled part-way is pulled on the meter's own thread, in place of the answer
// the program then waits for.
inline void Strike(stx::sim::Peer& meter, const LineFault& f, const std::function<void()>& pull) {
  if (f.lineGone && f.answered == 0) {
    pull();
  } else if (f.lineGone) {
    meter.SetAnswerRewrite(f.answered, [pull](const stx::sim::Bytes&) {
      pull();
      return stx::sim::Bytes{};
    });
  } else {
    meter.SetDropAnswers(f.answered, 1 << 20);
  }
}
// A silent meter heard again.
inline void Heard(stx::sim::Peer& meter) { meter.SetDropAnswers(0, 0); }

// A box as the operator sees it: its text, its title, its icon and modality (the buttons left out).
struct BoxSeen {
  std::string text, title;
  int style;
  bool operator==(const BoxSeen&) const = default;
};
inline void PrintTo(const BoxSeen& b, std::ostream* os) {
  *os << "{\"" << b.text << "\", \"" << b.title << "\", " << b.style << "}";
}
// Every box that act shows, in order, each answered OK: what a failed operation tells, compared whole, so that a
// box too many (an empty one) or one too few fails as a wrong text does.
inline std::vector<BoxSeen> BoxesOf(stx::ui::HeadlessBackend& ui, const std::function<void()>& act) {
  ui.ClearBoxes();
  ui.ExpectMsgBox(stx::ui::Containing(""), stx::ui::vbOK).Repeatedly();
  act();
  ui.ClearScript();
  std::vector<BoxSeen> seen;
  for (const stx::ui::BoxRecord& b : ui.Boxes()) seen.push_back({b.prompt, b.title, b.buttons & ~0x7});
  return seen;
}

// A table's colours as drawn after a failed read (failed) against the same table's after a good read (read), taken
// alike (the table's own value colours, then each row's): every one differs from what the good read drew, all in
// the one colour of a value without information. A look compared with a constant passes where the table draws its
// read values in that colour already.
inline void ExpectUnreadLook(const std::vector<stx::ui::Color>& read, const std::vector<stx::ui::Color>& failed) {
  ASSERT_EQ(failed.size(), read.size());
  ASSERT_FALSE(failed.empty());
  for (size_t i = 0; i < failed.size(); ++i) {
    EXPECT_NE(failed[i], read[i]) << "colour " << i << " is drawn as after a good read";
    EXPECT_EQ(failed[i], failed[0]) << "colour " << i;
  }
}

}  // namespace drvtest
