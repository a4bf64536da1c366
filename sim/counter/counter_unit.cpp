/*
 * Runs the unit as one thread that polls the counter line, the device line and the attached
 * devices, with a pipe to interrupt the wait. Bytes from the counter line are cut into commands,
 * which change the cycle or the switch and are acknowledged at once. Time moves through AdvanceTo,
 * called from the thread or AtNow in real time and from AdvanceTicks when driven, and it sends the
 * markers, counts and end that fall due. State is shared under mutex_, which the private helpers
 * expect to be held already; the byte totals and thread flags are atomic.
 */
#include "sim/counter/counter_unit.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/serial/serial.h"
#include "platform/timing/test_clock.h"

namespace stx::sim {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// The largest value two 7-bit bytes carry: 127 + 128 * 127 = 16383.
constexpr uint32_t kMaxIncrement = 16383;  // 7 + 7 bits of a count packet
constexpr double kMaxInputHz = 1e6;        // the highest pulse frequency a counter input counts

// Length of the command a byte begins; 0 for a byte that begins none (the unit skips it).
size_t CommandLength(uint8_t first) {
  switch (first) {
    case 0x40: return 4;
    case 0x60: return 3;
    case 0x30:
    case 0x50: return 2;
    case 0x79:
    case 0x10: case 0x03: case 0x07:
    case 0x20: case 0x04: case 0x08:
    case 0x75: return 1;
    default: return 0;
  }
}

bool IsStart(uint8_t b) { return b == 0x10 || b == 0x03 || b == 0x07; }
bool IsStop(uint8_t b) { return b == 0x20 || b == 0x04 || b == 0x08; }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The condition is tested before the deadline, so a wait of 0 ms still looks once. The conditions
// used here take mutex_ themselves, so a caller must not hold it.
template <class Pred>
bool WaitFor(int ms, Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    SleepMs(2);
  }
}

}  // namespace

CounterUnitSim::CounterUnitSim(int counterCom, int deviceLineCom) : counter_(counterCom) {
  if (deviceLineCom > 0) deviceLine_ = std::make_unique<PtyPair>(deviceLineCom);
  // Both ends are non-blocking: Wake must not stall when the pipe is full, and the loop in Run
  // that drains it must end once it is empty. A failed pipe leaves -1 in both, which Ok reports.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  t0_ = Clock::now();
  stx::serial::TapTraffic(counter_.SlavePath(), true);
  counterFlow_.Begin(CounterFlow());
  if (deviceLine_) {
    stx::serial::TapTraffic(deviceLine_->SlavePath(), true);
    lineFlow_.Begin(LineFlow());
  }
  clockId_ = stx::JoinClock(
      {[this] { return ClockBusy(); }, [] { return stx::SteadyClock::time_point::max(); }, [this] { Wake(); }});
  thread_ = std::thread([this] { Run(); });
  // The unit answers from the moment it exists: a test's first command must not wait for the thread to start.
  WaitFor(5000, [&] { return listening_.load(); });
}

CounterUnitSim::~CounterUnitSim() {
  stx::LeaveClock(clockId_);
  // The flag is set before the wake-up, so the thread sees it as soon as its poll returns. The
  // join has to come before the descriptors are closed, because the thread polls and reads them.
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  stx::serial::TapTraffic(counter_.SlavePath(), false);
  if (deviceLine_) stx::serial::TapTraffic(deviceLine_->SlavePath(), false);
  for (auto& [ch, d] : devices_)
    if (d.fd >= 0) ::close(d.fd);
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

bool CounterUnitSim::Ok() const {
  return counter_.Ok() && (!deviceLine_ || deviceLine_->Ok()) && wake_[0] >= 0;
}

const std::string& CounterUnitSim::DeviceLinePath() const {
  static const std::string none;
  return deviceLine_ ? deviceLine_->SlavePath() : none;
}

void CounterUnitSim::Wake() {
  if (wake_[1] < 0) return;
  const char c = 1;
  [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
}

// ---------------------------------------------------------------------------------------------------- settings

void CounterUnitSim::SetTickSec(double seconds) {
  std::lock_guard lock(mutex_);
  if (seconds > 0) tickSec_ = seconds;
}

double CounterUnitSim::TickSec() const {
  std::lock_guard lock(mutex_);
  return tickSec_;
}

void CounterUnitSim::SetSpeed(double factor) {
  {
    std::lock_guard lock(mutex_);
    if (!(factor > 0)) return;
    speed_ = factor;
    driven_ = false;
    // The running cycle goes on from where it stands.
    t0_ = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(double(elapsed_) * tickSec_ / speed_));
  }
  Wake();
}

void CounterUnitSim::SetDriven() {
  std::lock_guard lock(mutex_);
  driven_ = true;
}

void CounterUnitSim::AdvanceTicks(int64_t n) {
  std::lock_guard lock(mutex_);
  // The markers and counts that fall due are written on the caller's thread, before this returns.
  if (driven_ && n > 0) AdvanceTo(elapsed_ + n);
}

void CounterUnitSim::SetMarkerTicks(int64_t ticks) {
  std::lock_guard lock(mutex_);
  if (ticks > 0) markerTicks_ = ticks;
}

void CounterUnitSim::SetMeasuringTicks(int64_t ticks) {
  std::lock_guard lock(mutex_);
  if (ticks >= 0 && ticks <= 0xFFFFFF) measuring_ = ticks;
}

void CounterUnitSim::SetPulseRate(int channel, double pulsesPerSecond) {
  std::lock_guard lock(mutex_);
  if (channel < 1 || channel > kChannels || pulsesPerSecond < 0) return;
  // What the old rate has given is frozen before the new one takes over, or the new rate would
  // count from the start of the cycle. At 10 pulses/s and ticks of 0.001 s, a change at tick 2000
  // keeps 20 as the base, and the new rate counts from tick 2000.
  if (running_) {
    base_[channel] = PulsesAt(channel, elapsed_);
    baseTick_[channel] = elapsed_;
  }
  rate_[channel] = pulsesPerSecond;
}

void CounterUnitSim::SetSource(Source* source) {
  std::lock_guard lock(mutex_);
  source_ = source;
  if (source_ && running_) source_->CycleStarted();
}

void CounterUnitSim::AtNow(const std::function<void(double seconds)>& fn) {
  std::lock_guard lock(mutex_);
  // Catching up may reach the measuring time and end the cycle, which is why running_ is tested
  // again for the value handed to fn.
  if (running_ && !driven_) AdvanceTo(RealTicksNow());
  fn(running_ ? double(elapsed_) * tickSec_ : -1.0);
}

void CounterUnitSim::AddPulses(int channel, uint32_t pulses) {
  std::lock_guard lock(mutex_);
  if (channel >= 1 && channel <= kChannels) extra_[channel] += pulses;
}

void CounterUnitSim::SetAnalogInputs(uint16_t input1, uint16_t input2) {
  std::lock_guard lock(mutex_);
  analog_[0] = input1;
  analog_[1] = input2;
}

void CounterUnitSim::SendAlarm(Alarm alarm) {
  std::lock_guard lock(mutex_);
  // Unlike EndCycle, this reports no counts: pulses since the last marker stay out of the stream
  // and out of reported_. Without a running cycle just the alarm byte goes out.
  if (running_ && source_) source_->CycleEnded(double(elapsed_) * tickSec_);
  running_ = false;
  SendCounter({static_cast<uint8_t>(alarm)});
}

void CounterUnitSim::SendRaw(const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  SendCounter(bytes);
}

bool CounterUnitSim::AttachDevice(int channel, const std::string& devicePath, Link link) {
  if (channel < 1 || channel > kChannels || devicePath.empty()) return false;
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Raw mode keeps the terminal from echoing or translating the binary bytes that pass through it.
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
  }
  {
    std::lock_guard lock(mutex_);
    Device& d = devices_[channel];
    // A channel holds one device, so attaching another closes the descriptor of the one before.
    // The descriptor belongs to the unit from here on.
    if (d.fd >= 0) ::close(d.fd);
    d.fd = fd;
    d.path = devicePath;
    d.link = link;
  }
  Wake();
  return true;
}

int CounterUnitSim::SwitchedChannel() const {
  std::lock_guard lock(mutex_);
  return switched_;
}

int CounterUnitSim::SwitchedMode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void CounterUnitSim::SetSilentAcks(int n) {
  std::lock_guard lock(mutex_);
  silentAcks_ = n;
}

void CounterUnitSim::SetWrongSwitchAcks(int n) {
  std::lock_guard lock(mutex_);
  wrongAcks_ = n;
}

void CounterUnitSim::HangUp() {
  {
    std::lock_guard lock(mutex_);
    hangUp_ = true;
  }
  // The line is closed on the unit's own thread, between two polls of it.
  Wake();
  WaitFor(5000, [&] {
    std::lock_guard lock(mutex_);
    return counter_.MasterFd() < 0;
  });
}

void CounterUnitSim::HangUpDeviceLine() {
  {
    std::lock_guard lock(mutex_);
    hangUpDeviceLine_ = true;
  }
  Wake();
  WaitFor(5000, [&] {
    std::lock_guard lock(mutex_);
    return !deviceLine_ || deviceLine_->MasterFd() < 0;
  });
}

void CounterUnitSim::SetBadEndCheck(bool on) {
  std::lock_guard lock(mutex_);
  badEnd_ = on;
}

void CounterUnitSim::SetAnalogFault(unsigned faults, int n) {
  std::lock_guard lock(mutex_);
  analogFaults_ = faults;
  analogFaultReplies_ = faults ? n : 0;
}

bool CounterUnitSim::Unread() const {
  // Taken under the lock, so that bytes the unit has read and not yet answered count as unread too.
  std::lock_guard lock(mutex_);
  int n = 0;
  return counter_.MasterFd() >= 0 && ::ioctl(counter_.MasterFd(), FIONREAD, &n) == 0 && n > 0;
}

bool CounterUnitSim::DeviceUnread() const {
  std::lock_guard lock(mutex_);
  const auto waiting = [](int fd) {
    int n = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
  };
  if (deviceLine_ && waiting(deviceLine_->MasterFd())) return true;
  const Device* d = Connected();
  return d && waiting(d->fd);
}

// The result points into devices_ and is good while the mutex is held. With nothing switched,
// switched_ is 0, a channel AttachDevice refuses, so the lookup finds no device.
const CounterUnitSim::Device* CounterUnitSim::Connected() const {
  const auto it = devices_.find(switched_);
  if (it == devices_.end() || it->second.fd < 0) return nullptr;
  const Link link = it->second.link;
  if (link == Link::Any || (link == Link::RS232 && mode_ == kModeRS232) || (link == Link::RS485 && mode_ == kModeRS485))
    return &it->second;
  return nullptr;
}

bool CounterUnitSim::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int64_t CounterUnitSim::ElapsedTicks() const {
  std::lock_guard lock(mutex_);
  return elapsed_;
}

int64_t CounterUnitSim::MeasuringTicks() const {
  std::lock_guard lock(mutex_);
  return measuring_;
}

uint64_t CounterUnitSim::Reported(int channel) const {
  std::lock_guard lock(mutex_);
  return channel >= 1 && channel <= kChannels ? reported_[channel] : 0;
}

int CounterUnitSim::StartCount() const {
  std::lock_guard lock(mutex_);
  return startCount_;
}

CounterUnitSim::Bytes CounterUnitSim::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<CounterUnitSim::Bytes> CounterUnitSim::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void CounterUnitSim::ClearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
  commands_.clear();
}

bool CounterUnitSim::WaitReceived(size_t n, int ms) const {
  return WaitFor(ms, [&] { return Received().size() >= n; });
}

bool CounterUnitSim::WaitCommand(uint8_t first, int ms) const {
  return WaitFor(ms, [&] {
    for (const Bytes& c : Commands())
      if (!c.empty() && c[0] == first) return true;
    return false;
  });
}

bool CounterUnitSim::WaitIdle(int ms) const {
  return WaitFor(ms, [&] { return !Running(); });
}

// ---------------------------------------------------------------------------------------------------- the unit (mutex held)

bool CounterUnitSim::TakeFault(int& counter) {
  // Zero means no fault is due, a positive count is used up one by one, and a negative one is left
  // as it is and so goes on for good.
  if (counter == 0) return false;
  if (counter > 0) --counter;
  return true;
}

// A command may arrive in pieces, so its beginning waits in pending_: after 40 E8 03 nothing
// happens until the fourth byte comes. Several commands in one read are carried out in order. A
// byte that begins no command is dropped alone, so that the next byte gets its chance as a
// beginning.
void CounterUnitSim::OnCounterBytes(const uint8_t* p, size_t n) {
  readTotal_ += n;
  received_.insert(received_.end(), p, p + n);
  pending_.insert(pending_.end(), p, p + n);
  while (!pending_.empty()) {
    const size_t len = CommandLength(pending_[0]);
    if (len == 0) {
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < len) break;
    Bytes cmd(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(len));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(len));
    commands_.push_back(cmd);
    OnCommand(cmd);
  }
}

void CounterUnitSim::OnCommand(const Bytes& cmd) {
  const uint8_t op = cmd[0];
  if (op == 0x40) {
    // Low byte first: E8 03 00 gives 232 + 3 * 256 = 1000 ticks. The value is stored even when the
    // acknowledgement is held back. A timed cycle already running takes the new value as its end,
    // since AdvanceTo reads measuring_ afresh.
    measuring_ = int64_t{cmd[1]} | int64_t{cmd[2]} << 8 | int64_t{cmd[3]} << 16;
    if (!TakeFault(silentAcks_)) SendCounter({0x85});
  } else if (op == 0x30) {
    currentRows_ = false;
  } else if (op == 0x79) {
    currentRows_ = true;
  } else if (IsStart(op)) {
    StartCycle(op);
  } else if (IsStop(op)) {
    if (running_) EndCycle(true);
  } else if (op == 0x60 || op == 0x50) {
    const int ch = cmd[1];
    // A silenced switch command is not carried out either: the return comes before switched_ and
    // mode_ change, so the previous connection stays.
    if (TakeFault(silentAcks_)) return;
    if (op == 0x60 && ch >= 1 && ch <= kChannels) {
      switched_ = ch;
      mode_ = cmd[2];
    } else if (op == 0x50 && ch == switched_) {
      switched_ = 0;
      mode_ = 0;
    }
    Bytes ack;
    // The false pair names the following channel, wrapping at the last: 5 gives 6 and 56 gives 1.
    // The right pair is appended to it, so both go out in one write.
    if (TakeFault(wrongAcks_)) ack = {op, static_cast<uint8_t>(ch % kChannels + 1)};
    ack.push_back(op);
    ack.push_back(static_cast<uint8_t>(ch));
    SendCounter(ack);
  } else if (op == 0x75) {
    SendCounter(AnalogReply());
  }
}

// The check byte is computed over the five intact bytes before the length faults are applied, so a
// stray leading byte does not enter it. The flags combine: a lost check byte together with an
// extra byte gives six bytes again, with 0 in the place of the check.
CounterUnitSim::Bytes CounterUnitSim::AnalogReply() {
  const unsigned faults = TakeFault(analogFaultReplies_) ? analogFaults_ : 0;
  const uint16_t in1 = faults & kAnalogZero ? 0 : analog_[0];
  const uint16_t in2 = faults & kAnalogZero ? 0 : analog_[1];
  Bytes r{0x90, static_cast<uint8_t>(in1 & 0xFF), static_cast<uint8_t>(in1 >> 8), static_cast<uint8_t>(in2 & 0xFF),
          static_cast<uint8_t>(in2 >> 8)};
  uint8_t x = 0;
  for (uint8_t b : r) x ^= b;
  if (faults & kAnalogBadXor) x ^= 0x21;
  if (!(faults & kAnalogShort)) r.push_back(x);
  if (faults & kAnalogExtraByte) r.push_back(0x00);
  if (faults & kAnalogLeadByte) r.insert(r.begin(), 0x00);
  return r;
}

void CounterUnitSim::StartCycle(uint8_t kind) {
  // A start command during a cycle is ignored without a reply, so the counts of the running cycle
  // are kept.
  if (running_) return;
  running_ = true;
  timed_ = kind == 0x10;
  // The bank byte is fixed for the whole cycle; 0x30 or 0x79 received meanwhile takes effect at
  // the next start.
  bank_ = currentRows_ ? 0x82 : 0x81;
  elapsed_ = 0;
  nextMarker_ = markerTicks_;
  // Pulses added before the start are cleared here as well, so AddPulses counts for a cycle only
  // when it is called after the start.
  for (int ch = 1; ch <= kChannels; ++ch) base_[ch] = baseTick_[ch] = extra_[ch] = reported_[ch] = 0;
  t0_ = Clock::now();
  ++startCount_;
  if (source_) source_->CycleStarted();
  SendCounter({bank_});
  // No time to measure: the start byte is followed directly by a cycle end with W = 1.
  if (timed_ && measuring_ == 0) EndCycle(true);
}

uint64_t CounterUnitSim::PulsesAt(int channel, int64_t tick) const {
  // A counter input counts no faster than its highest frequency, whatever the meter is set to give (a K of 1E26
  // makes a pulse rate no input takes): beyond it the count would be reported in more packets than any memory
  // holds, and a number of pulses beyond 2^64 is no number at all.
  const double most = kMaxInputHz * std::max(0.0, double(tick) * tickSec_);
  // A whole number of pulses computed as 5999.9999999 is still 6000.
  auto whole = [most](double pulses) {
    if (!(pulses > 0)) return uint64_t{0};
    return static_cast<uint64_t>(std::floor(std::min(pulses, most) * (1 + 1e-12) + 1e-9));
  };
  // A source gives its total since the start of the cycle, so neither the base nor the rate is
  // added to it.
  if (source_ && source_->Feeds(channel)) return whole(source_->CountsAt(channel, double(tick) * tickSec_));
  // At 100 pulses/s, 1000 ticks of 0.001001245 s give 100.1245, which counts as 100.
  return base_[channel] + whole(rate_[channel] * double(tick - baseTick_[channel]) * tickSec_);
}

// Works from totals rather than from the pulses of one interval, so rounding does not build up
// from marker to marker. If a total falls below what was reported, nothing is sent until it passes
// that value again. An increment too large for one packet is split: 20000 becomes 16383 (7F 7F)
// and 3617 (21 1C).
void CounterUnitSim::ReportCounts(int64_t tick, Bytes& out) {
  for (int ch = 1; ch <= kChannels; ++ch) {
    const uint64_t total = PulsesAt(ch, tick) + extra_[ch];
    uint64_t inc = total > reported_[ch] ? total - reported_[ch] : 0;
    while (inc > 0) {
      const uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(inc, kMaxIncrement));
      const uint8_t l = k & 0x7F, h = (k >> 7) & 0x7F, c = static_cast<uint8_t>(ch);
      out.insert(out.end(), {c, l, h, static_cast<uint8_t>(c ^ l ^ h)});
      reported_[ch] += k;
      inc -= k;
    }
  }
}

// The last counts go into the buffer ahead of the end message and are read while the source still
// has its cycle open; CycleEnded comes after them.
void CounterUnitSim::EndCycle(bool withEndMessage) {
  Bytes out;
  ReportCounts(elapsed_, out);
  if (source_) source_->CycleEnded(double(elapsed_) * tickSec_);
  if (withEndMessage) {
    // The start tick is included: 60000 elapsed ticks give 60001 = 0xEA61, sent as 80 61 EA 00
    // with the check byte 0B.
    const int64_t w = elapsed_ + 1;
    const uint8_t w0 = w & 0xFF, w1 = (w >> 8) & 0xFF, w2 = (w >> 16) & 0xFF;
    uint8_t x = 0x80 ^ w0 ^ w1 ^ w2;
    if (badEnd_) {
      x ^= 0x55;
      badEnd_ = false;
    }
    out.insert(out.end(), {0x80, w0, w1, w2, x});
  }
  running_ = false;
  SendCounter(out);
}

// Moves from one event to the next instead of jumping to the target, so a late call still sends
// everything in order. With markers every 1000 ticks and a measuring time of 2500, a call for tick
// 5000 sends markers at 1000 and 2000 and the end at 2500. Calling it again for the same tick
// sends nothing more.
void CounterUnitSim::AdvanceTo(int64_t tick) {
  while (running_) {
    const int64_t end = timed_ ? measuring_ : kNever;
    const int64_t next = std::min(nextMarker_, end);
    if (next > tick) break;
    elapsed_ = next;
    // When a marker and the end fall on the same tick, the end wins and that marker is not sent.
    if (next == end) {
      EndCycle(true);
      return;
    }
    Bytes out{bank_};
    ReportCounts(next, out);
    SendCounter(out);
    nextMarker_ += markerTicks_;
  }
  // The clock does not run backwards: a target behind the ticks already counted leaves them as
  // they are.
  if (running_) elapsed_ = std::max(elapsed_, tick);
}

// Two real seconds at speed 60 and ticks of 0.001 s make 120000 ticks. Rounding down keeps a tick
// from counting before it is complete.
int64_t CounterUnitSim::RealTicksNow() const {
  const double s = std::chrono::duration<double>(Clock::now() - t0_).count();
  return static_cast<int64_t>(std::floor(s * speed_ / tickSec_));
}

// Tells the thread how long it may sleep before the next marker or end. Rounding up avoids waking
// just short of the event, and 0 means it is already due. The limit of 200 ms also serves as the
// plain interval when no real-time cycle runs.
int CounterUnitSim::PollTimeoutMs() const {
  if (!running_ || driven_) return 200;
  const int64_t end = timed_ ? measuring_ : kNever;
  const int64_t ticks = std::min(nextMarker_, end) - RealTicksNow();
  if (ticks <= 0) return 0;
  const double ms = double(ticks) * tickSec_ / speed_ * 1000.0;
  return static_cast<int>(std::clamp(std::ceil(ms), 1.0, 200.0));
}

// ---------------------------------------------------------------------------------------------------- wire

size_t CounterUnitSim::Write(int fd, const Bytes& bytes) const {
  // Counts what the descriptor accepted, so the totals built on it leave out lost bytes. A
  // negative descriptor, as after a hang-up, gives 0.
  size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r > 0) {
      stx::NoteLineBytes();
      done += static_cast<size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && errno == EAGAIN) {
      // Nobody reads the other end: what does not fit is lost, as on a cable.
      pollfd pf{fd, POLLOUT, 0};
      if (::poll(&pf, 1, 50) <= 0) return done;
    } else {
      return done;
    }
  }
  return done;
}

FlowWatch::Counts CounterUnitSim::CounterFlow() const {
  return FlowWatch::Of(counter_.SlavePath(), counter_.SlaveQueue(), readTotal_.load(), sentTotal_.load());
}

FlowWatch::Counts CounterUnitSim::LineFlow() const {
  return FlowWatch::Of(deviceLine_->SlavePath(), deviceLine_->SlaveQueue(), lineRead_.load(), lineSent_.load());
}

// Looks for bytes at each place they can be: unread at the unit's end of either line, under way
// according to the flow counts, or unread from a device, whether or not it is switched through.
// The stop flag is tested before the lock, so a unit being destroyed does not hold up the clock.
bool CounterUnitSim::ClockBusy() {
  if (stop_) return false;
  // The unit's thread works under the lock: once it is taken, what the thread did is counted.
  std::lock_guard lock(mutex_);
  const auto waiting = [](int fd) {
    int n = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
  };
  if (waiting(counter_.MasterFd())) return true;
  const FlowWatch::Way counter = counterFlow_.Look(CounterFlow());
  if (counter.toProgram || counter.toEnd) return true;
  if (deviceLine_) {
    if (waiting(deviceLine_->MasterFd())) return true;
    const FlowWatch::Way line = lineFlow_.Look(LineFlow());
    if (line.toProgram || line.toEnd) return true;
  }
  for (const auto& [ch, d] : devices_)
    if (waiting(d.fd)) return true;
  return false;
}

uint64_t CounterUnitSim::ChannelPassed(int channel) const {
  std::lock_guard lock(mutex_);
  const auto it = channelTraffic_.find(channel);
  return it != channelTraffic_.end() ? it->second.passed : 0;
}

uint64_t CounterUnitSim::ChannelTaken(int channel) const {
  std::lock_guard lock(mutex_);
  const auto it = channelTraffic_.find(channel);
  return it != channelTraffic_.end() ? it->second.taken : 0;
}

// Reads until nothing is left, even without a destination, because bytes left waiting would make
// poll return at once and would reach a device switched in later. Bytes taken from a side count in
// full; bytes passed on count as far as the other side accepted them.
void CounterUnitSim::Forward(int from, int to, bool fromLine, int channel) {
  uint8_t buf[512];
  for (;;) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) return;
    if (fromLine) lineRead_ += static_cast<uint64_t>(n);
    const size_t sent = to >= 0 ? Write(to, Bytes(buf, buf + n)) : 0;
    if (!fromLine) lineSent_ += sent;
    if (channel > 0) {
      ChannelTraffic& c = channelTraffic_[channel];
      if (fromLine)
        c.passed += sent;
      else
        c.taken += static_cast<uint64_t>(n);
      // The device's end counts them as the program's port would, for a device that waits on the test clock.
      if (const auto it = devices_.find(channel); it != devices_.end())
        stx::serial::CountTraffic(it->second.path, fromLine ? sent : 0, fromLine ? 0 : static_cast<uint64_t>(n));
    }
  }
}

// Each round collects the descriptors under the lock, polls without it so that the test's calls
// get through, and locks again to handle the result. Since the lists are built anew, an attached
// device or a closed line shows up in the next round, which Wake brings on.
void CounterUnitSim::Run() {
  while (!stop_) {
    std::vector<pollfd> fds;
    std::vector<int> channels;  // per entry: -1 counter, -2 device line, -3 wake, else the device's channel
    int timeout;
    {
      std::lock_guard lock(mutex_);
      if (hangUp_) counter_.HangUp();
      if (counter_.MasterFd() >= 0) {
        fds.push_back({counter_.MasterFd(), POLLIN, 0});
        channels.push_back(-1);
      }
      if (hangUpDeviceLine_ && deviceLine_) deviceLine_->HangUp();
      if (deviceLine_ && deviceLine_->MasterFd() >= 0) {
        fds.push_back({deviceLine_->MasterFd(), POLLIN, 0});
        channels.push_back(-2);
      }
      for (const auto& [ch, d] : devices_) {
        if (d.fd < 0) continue;
        fds.push_back({d.fd, POLLIN, 0});
        channels.push_back(ch);
      }
      timeout = PollTimeoutMs();
    }
    fds.push_back({wake_[0], POLLIN, 0});
    channels.push_back(-3);
    listening_ = true;
    const int r = ::poll(fds.data(), fds.size(), timeout);
    if (stop_) break;
    if (r < 0 && errno != EINTR) break;

    std::lock_guard lock(mutex_);
    // The clock is brought up to date before any command is read, so markers already due go out
    // ahead of the reply and a stop command ends the cycle at the current tick. It also runs after
    // a timeout, which is how markers are sent while the line is quiet.
    if (running_ && !driven_) AdvanceTo(RealTicksNow());
    if (r <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      const short ev = fds[i].revents;
      if (!ev) continue;
      const int who = channels[i];
      if (who == -3) {
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
      } else if (who == -1) {
        uint8_t buf[512];
        ssize_t n;
        while ((n = ::read(fds[i].fd, buf, sizeof buf)) > 0) OnCounterBytes(buf, static_cast<size_t>(n));
      } else if (who == -2) {
        // The counter line comes first in the list, so a switch command handled in this round
        // already decides where these bytes go.
        const Device* d = Connected();
        Forward(fds[i].fd, d ? d->fd : -1, true, d ? switched_ : 0);
      } else {
        auto it = devices_.find(who);
        // The device is looked up again by channel, because AttachDevice may have replaced it
        // while the lock was free during the poll.
        if (it == devices_.end() || it->second.fd < 0) continue;
        // With input still waiting, the bytes are forwarded first and the terminal is closed in a
        // later round.
        if ((ev & (POLLHUP | POLLERR)) && !(ev & POLLIN)) {
          // The device is gone: forget its terminal instead of polling a hung-up descriptor.
          ::close(it->second.fd);
          it->second.fd = -1;
          continue;
        }
        // What a device sends while it is not connected is read and dropped, but still counts as
        // taken from its channel.
        Forward(it->second.fd, Connected() == &it->second && deviceLine_ ? deviceLine_->MasterFd() : -1, false, who);
      }
    }
  }
}

}  // namespace stx::sim
