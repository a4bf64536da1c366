/*
 * Carries each request over the link's line and reports either a count or a code of 0 or below.
 * The typed overloads all lead to two templates, which check the run before anything is sent and
 * leave the byte work to the frame functions. The second half supplies the waits of command polls,
 * whose limit and sleeper are process-wide and have no lock, so they should be set before polling
 * starts.
 */
#include "drivers/common/modbus.h"

#include <vector>

#include "drivers/common/frames.h"
#include "link/rs232qrn.h"
#include "platform/timing/timing.h"
#include "platform/ui/ui.h"

namespace drv {

// ---------------------------------------------------------------------------------------------------- primitives
namespace {

template <typename T>
int32_t ReadRun(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<T> run, int32_t lenans) {
  // The count is tested for 0 or less before the cast, as a negative one would turn into a huge
  // size_t.
  if (!link.line || count <= 0 || static_cast<size_t>(count) > run.size()) return -1;
  // One register for int16_t, two for int32_t and float; ModBus counts registers, not values.
  constexpr int32_t regsPer = sizeof(T) / 2;
  const auto q = proto::ReadRequest(link.node, fn, address, regsPer * count);
  std::vector<uint8_t> ans;
  // One byte more than the regular reply: the read then ends on the interval after its last byte.
  if (lenans < 0) lenans = 2 * regsPer * count + 6;
  const int16_t r = link.line->AskModBus(q, ans, link.repeats, true, lenans);
  if (r < 6) return -1;
  // The run is cut to count, so a reply bringing more values than asked is rejected even where the
  // image has room for them.
  return proto::UnpackRegs(ans, r, run.first(static_cast<size_t>(count)));
}

template <typename T>
int32_t WriteRun(const Link& link, int32_t address, int32_t count, std::span<const T> run, int32_t lenans) {
  if (!link.line || count <= 0 || static_cast<size_t>(count) > run.size()) return -1;
  const auto q = proto::WriteRequest(link.node, address, run.first(static_cast<size_t>(count)));
  std::vector<uint8_t> ans;
  // The result is passed on as it is, so callers can tell no answer (0) from an error (-1) and an
  // exception (-2).
  return link.line->AskModBus(q, ans, link.repeats, true, lenans);
}

}  // namespace

int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int16_t> run, int32_t lenans) {
  return ReadRun(link, fn, address, count, run, lenans);
}
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int32_t> run, int32_t lenans) {
  return ReadRun(link, fn, address, count, run, lenans);
}
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<float> run, int32_t lenans) {
  return ReadRun(link, fn, address, count, run, lenans);
}
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int16_t> run, int32_t lenans) {
  return WriteRun(link, address, count, run, lenans);
}
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int32_t> run, int32_t lenans) {
  return WriteRun(link, address, count, run, lenans);
}
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const float> run, int32_t lenans) {
  return WriteRun(link, address, count, run, lenans);
}

int32_t ReadBits(const Link& link, uint8_t fn, int32_t start, int32_t count, std::span<uint8_t> bits) {
  if (!link.line) return -1;
  const auto q = proto::BitsRequest(link.node, fn, start, count);
  std::vector<uint8_t> ans;
  const int16_t r = link.line->AskModBus(q, ans, link.repeats, true, 0);
  if (r < 6) return -1;
  // The whole bank is passed along with start, as the decoder places the bits and checks their
  // positions itself.
  return proto::UnpackBits(ans, r, start, count, bits);
}

int32_t WriteCoil(const Link& link, int32_t cell, int32_t val) {
  if (!link.line) return -1;
  std::vector<uint8_t> ans;
  return link.line->AskModBus(proto::CoilRequest(link.node, cell, val), ans, link.repeats, true, 0);
}

int32_t ReadStatus(const Link& link, int32_t& stat) {
  if (!link.line) return -1;
  std::vector<uint8_t> ans;
  const int16_t r = link.line->AskModBus(proto::StatusRequest(link.node), ans, link.repeats, true, 0);
  // Byte 2 holds the status, after the node and the function, so both the reported length and the
  // buffer must reach it before it is read.
  if (r < 3 || ans.size() < 3) return -1;
  stat = ans[2];
  return r;
}

// ---------------------------------------------------------------------------------------------------- waits
namespace {
constexpr int32_t kPollLimitDefault = 60000;
int32_t gPollLimit = kPollLimitDefault;
Sleeper& TheSleeper() {
  static Sleeper sleeper;
  return sleeper;
}
}  // namespace

int32_t PollLimitMs() { return gPollLimit; }
// A limit of 0 would make a poll fail at once, so such values select the default of 60000 ms.
void PollLimitMs(int32_t ms) { gPollLimit = ms > 0 ? ms : kPollLimitDefault; }
uint64_t NowMs() { return stx::MonotonicMs(); }

void WaitSleeper(Sleeper sleeper) { TheSleeper() = std::move(sleeper); }

void Wait(int32_t ms, bool doEvents) {
  // A wait of 0 or less skips the sleep, and its negative value would otherwise become a very long
  // unsigned one; the events below still run.
  if (ms > 0) {
    if (const Sleeper& s = TheSleeper()) {
      s(static_cast<uint32_t>(ms));
    } else {
      stx::Sleep(static_cast<uint32_t>(ms));
    }
  }
  // Runs after the sleep, so window messages that arrived during it are handled before the
  // caller's next step.
  if (doEvents) stx::ui::DoEvents();
}

}  // namespace drv
