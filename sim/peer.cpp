#include "sim/peer.h"

#include <algorithm>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/serial/serial.h"
#include "platform/timing/test_clock.h"

namespace stx::sim {

namespace {
// The peer whose thread this is, for the sleeps of its handlers.
thread_local Peer* tPeer = nullptr;

int MsUntil(SimClock::time_point t, SimClock::time_point now) {
  return static_cast<int>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count()));
}
}  // namespace

Peer::Peer(int com) : pty_(com) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

Peer::~Peer() {
  Stop();
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void Peer::Start() {
  if (running_.exchange(true)) return;
  // The bytes between the program and the peer are counted from here on, so that a test clock waits for those on
  // their way.
  stx::serial::TapTraffic(SlavePath(), true);
  flow_.Begin(FlowNow());
  // A move of the clock concerns only a peer whose next event it reached: a rig has tens of peers, and waking each
  // at every move cost the tests on the clock more processor than anything they test.
  clockId_ = stx::JoinClock({[this] { return ClockBusy(); }, [this] { return ClockNext(); },
                             [this] {
                               if (ClockNext() > Now()) return;
                               const char c = 2;
                               [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
                             },
                             true});
  thread_ = std::thread([this] { Run(); });
}

void Peer::Stop() {
  if (!running_.exchange(false)) return;
  stx::LeaveClock(clockId_);
  const char c = 1;
  [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
  if (thread_.joinable()) thread_.join();
  stx::serial::TapTraffic(SlavePath(), false);
}

SimClock::time_point Peer::Now() { return stx::TestClockOn() ? stx::SteadyNow() : SimClock::now(); }

void FlowWatch::Begin(const Counts& now) {
  std::lock_guard lock(mutex_);
  base_ = now;
  since_ = {};
}

FlowWatch::Way FlowWatch::Look(const Counts& c) {
  std::lock_guard lock(mutex_);
  Way way{c.sent - base_.sent > c.arrived - base_.arrived, c.written - base_.written > c.read - base_.read};
  if (!way.toProgram && !way.toEnd) {
    since_ = {};
    return way;
  }
  const auto real = std::chrono::steady_clock::now();
  if (since_ == std::chrono::steady_clock::time_point{} || c.written != seen_.written || c.arrived != seen_.arrived ||
      c.read != seen_.read || c.sent != seen_.sent) {
    since_ = real;
    seen_ = c;
  } else if (real - since_ >= std::chrono::seconds(2)) {
    base_ = c;
    since_ = {};
    way = {};
  }
  return way;
}

FlowWatch::Counts FlowWatch::Of(const std::string& path, uint64_t slaveQueue, uint64_t read, uint64_t sent) {
  const stx::serial::Traffic t = stx::serial::TrafficOf(path);
  // What the program's side took, less what it only left behind at a close (the pair's own handle of the terminal
  // keeps it), and what waits in the terminal's input: the bytes that reached the program's side.
  return {static_cast<int64_t>(t.written), static_cast<int64_t>(t.taken - t.atClose + slaveQueue),
          static_cast<int64_t>(read), static_cast<int64_t>(sent)};
}

FlowWatch::Counts Peer::FlowNow() const {
  return FlowWatch::Of(SlavePath(), pty_.SlaveQueue(), readTotal_.load(), pty_.Sent());
}

bool Peer::ClockBusy() {
  if (!running_) return false;
  const auto now = Now();
  const FlowWatch::Way way = flow_.Look(FlowNow());
  const bool toProgram = way.toProgram, toPeer = way.toEnd;
  if (toProgram) return true;
  const int64_t nap = napUntil_.load();
  if (nap != 0 && now < SimClock::time_point(std::chrono::nanoseconds(nap))) return false;
  if (working_ || toPeer) return true;
  int n = 0;
  if (::ioctl(pty_.MasterFd(), FIONREAD, &n) == 0 && n > 0) return true;
  std::lock_guard lock(dropMutex_);
  if (pendingQuiet_ && quietAt_ <= now) return true;
  return (!due_.empty() && due_.front().at <= now) || (!later_.empty() && later_.front().at <= now);
}

SimClock::time_point Peer::ClockNext() {
  if (!running_) return SimClock::time_point::max();
  if (const int64_t nap = napUntil_.load(); nap != 0) return SimClock::time_point(std::chrono::nanoseconds(nap));
  std::lock_guard lock(dropMutex_);
  auto next = SimClock::time_point::max();
  if (pendingQuiet_) next = quietAt_;
  if (!due_.empty()) next = std::min(next, due_.front().at);
  if (!later_.empty()) next = std::min(next, later_.front().at);
  return next;
}

void Peer::Nap(SimClock::time_point until) {
  napUntil_ = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  while (running_ && stx::TestClockOn() && Now() < until) std::this_thread::sleep_for(std::chrono::microseconds(100));
  napUntil_ = 0;
}

void Peer::Run() {
  tPeer = this;
  while (running_) {
    pollfd pf[2] = {{pty_.MasterFd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int wait = 200;
    {
      std::lock_guard lock(dropMutex_);
      if (pendingQuiet_) wait = MsUntil(quietAt_, Now());
    }
    if (const int dueIn = SendDueAnswers(); dueIn >= 0 && dueIn < wait) wait = dueIn;
    const int r = ::poll(pf, 2, wait);
    if (!running_) break;
    if (r == 0 || (r > 0 && !(pf[0].revents & POLLIN) && (pf[1].revents & POLLIN))) {
      if (r > 0) {
        // The clock moved, or a late answer was queued from another thread: the wait is worked out again.
        char drain[16];
        while (::read(wake_[0], drain, sizeof drain) > 0) {}
      }
      bool quiet = false;
      {
        std::lock_guard lock(dropMutex_);
        if (pendingQuiet_ && Now() >= quietAt_) {
          working_ = true;
          pendingQuiet_ = false;
          quiet = true;
        }
      }
      if (quiet) {
        EndBurst();
        OnQuiet();
        busy_ = false;
        working_ = false;
      }
      continue;
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (pf[1].revents & POLLIN) {
      // A late answer queued from another thread: the wait is worked out again.
      char drain[16];
      while (::read(wake_[0], drain, sizeof drain) > 0) {}
    }
    if (pf[0].revents & POLLIN) {
      busy_ = true;  // before the read, so that Pending never misses bytes between the line and the peer
      working_ = true;
      uint8_t buf[1024];
      const ssize_t n = ::read(pty_.MasterFd(), buf, sizeof buf);
      if (n <= 0) {
        std::lock_guard lock(dropMutex_);
        busy_ = pendingQuiet_;
      }
      if (n > 0) {
        readTotal_ += static_cast<uint64_t>(n);
        // The bytes arrive no sooner than the line could carry them.
        if (const int baud = baud_.load(); baud > 0)
          std::this_thread::sleep_for(std::chrono::microseconds(int64_t{n} * 10'000'000 / baud));
        Chunk c{Now(), Bytes(buf, buf + n)};
        {
          std::lock_guard lock(logMutex_);
          log_.push_back(c);
        }
        if (echo_) Emit(c.bytes);
        Bytes late;
        {
          std::lock_guard lock(dropMutex_);
          late.swap(held_);
        }
        if (!late.empty()) Emit(late);
        bool gather = false;
        {
          std::lock_guard lock(dropMutex_);
          gather = losing_;
        }
        if (gather)
          burst_.insert(burst_.end(), c.bytes.begin(), c.bytes.end());
        else
          OnBytes(c.bytes);
        std::lock_guard lock(dropMutex_);
        pendingQuiet_ = true;
        quietAt_ = Now() + std::chrono::milliseconds(QuietMs());
      }
      working_ = false;
    } else if (pf[0].revents & (POLLHUP | POLLERR)) {
      // The program closed the line; it will open it again.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  tPeer = nullptr;
}

void Peer::EndBurst() {
  if (burst_.empty()) return;
  Bytes burst;
  burst.swap(burst_);
  if (std::all_of(burst.begin(), burst.end(), [](uint8_t b) { return b == 0; })) {
    OnBytes(burst);
    return;
  }
  {
    std::lock_guard lock(dropMutex_);
    if (lostPass_ > 0) {
      --lostPass_;
    } else if (lostCount_ > 0) {
      --lostCount_;
      losing_ = lostCount_ > 0;
      return;
    }
  }
  OnBytes(burst);
}

int Peer::SendDueAnswers() {
  for (;;) {
    Bytes bytes;
    int dueIn = -1;
    {
      std::lock_guard lock(dropMutex_);
      const auto now = Now();
      // The earlier of the two lists' first entries goes first.
      std::vector<Due>* list = nullptr;
      for (std::vector<Due>* l : {&due_, &later_})
        if (!l->empty() && (!list || l->front().at < list->front().at)) list = l;
      if (!list) return -1;
      if (list->front().at <= now) {
        working_ = true;  // before the answer leaves the list: the test clock must not find the peer idle between
        bytes.swap(list->front().bytes);
        list->erase(list->begin());
      } else {
        dueIn = MsUntil(list->front().at, now) + 1;
      }
    }
    if (dueIn >= 0) return dueIn;
    Emit(bytes);
    working_ = false;
  }
}

void Peer::SendIn(int ms, const Bytes& bytes) {
  {
    std::lock_guard lock(dropMutex_);
    const Due d{Now() + std::chrono::milliseconds(ms > 0 ? ms : 0), bytes};
    later_.insert(
        std::upper_bound(later_.begin(), later_.end(), d, [](const Due& a, const Due& b) { return a.at < b.at; }), d);
  }
  const char c = 0;
  [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
}

size_t Peer::AnswersToCome() const {
  std::lock_guard lock(dropMutex_);
  return due_.size() + later_.size();
}

bool Peer::Pending() const {
  // A late answer of SetAnswerDelay is not pending while its time is still to come: the program's wait runs out as
  // it would for a meter that slow. Once its time has come and it is not sent yet (the peer's thread is starved on a
  // loaded machine), it is: the program must not find silence, or the end of its wait-out, where the meter has
  // already answered.
  if (busy_) return true;
  {
    std::lock_guard lock(dropMutex_);
    const auto now = Now();
    if ((!due_.empty() && due_.front().at <= now) || (!later_.empty() && later_.front().at <= now)) return true;
  }
  int n = 0;
  return ::ioctl(pty_.MasterFd(), FIONREAD, &n) == 0 && n > 0;
}

std::vector<Chunk> Peer::Received() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

Bytes Peer::ReceivedBytes() const {
  std::lock_guard lock(logMutex_);
  Bytes all;
  for (const auto& c : log_) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  return all;
}

void Peer::ClearReceived() {
  std::lock_guard lock(logMutex_);
  log_.clear();
}

bool Peer::WaitReceived(size_t n, int ms) const {
  const auto end = SimClock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (ReceivedBytes().size() >= n) return true;
    if (SimClock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Peer::SetWirePacing(int baud, int replyDelayMs) {
  baud_ = baud > 0 ? baud : 0;
  replyDelayMs_ = replyDelayMs > 0 ? replyDelayMs : 0;
}

void Peer::SetDropAnswers(int pass, int drop) {
  std::lock_guard lock(dropMutex_);
  dropPass_ = pass;
  dropCount_ = drop;
}

void Peer::SetAnswerRewrite(int pass, Rewrite rewrite) {
  std::lock_guard lock(dropMutex_);
  rewritePass_ = pass;
  rewrite_ = std::move(rewrite);
}

void Peer::SetLostRequests(int pass, int lose) {
  std::lock_guard lock(dropMutex_);
  lostPass_ = pass > 0 ? pass : 0;
  lostCount_ = lose > 0 ? lose : 0;
  losing_ = lostCount_ > 0;
}

void Peer::SetAnswerDelay(int pass, int delayMs, int count) {
  std::lock_guard lock(dropMutex_);
  delayPass_ = pass > 0 ? pass : 0;
  delayMs_ = delayMs > 0 ? delayMs : 0;
  delayCount_ = delayMs_ > 0 ? count : 0;
  if (delayMs_ == 0) due_.clear();
}

bool Peer::FaultsToCome() const {
  std::lock_guard lock(dropMutex_);
  return lostCount_ > 0 || dropCount_ > 0 || delayCount_ > 0;
}

void Peer::SetAnswerLatency(int latencyMs) {
  std::lock_guard lock(dropMutex_);
  latencyMs_ = latencyMs > 0 ? latencyMs : 0;
}

void Peer::SetEcho(bool on) { echo_ = on; }

void Peer::SetLateAnswers(bool on) {
  std::lock_guard lock(dropMutex_);
  late_ = on;
  held_.clear();
}

void Peer::Send(const Bytes& answer) {
  Rewrite rewrite;
  bool late = false;
  {
    std::lock_guard lock(dropMutex_);
    late = late_;
    if (dropPass_ > 0) {
      --dropPass_;
    } else if (dropCount_ > 0) {
      --dropCount_;
      return;
    }
    if (rewrite_ && rewritePass_ > 0)
      --rewritePass_;
    else
      rewrite = rewrite_;
  }
  const Bytes bytes = rewrite ? rewrite(answer) : answer;
  if (bytes.empty()) return;
  {
    std::lock_guard lock(dropMutex_);
    if (late) {
      held_ = bytes;
      return;
    }
    if (delayCount_ != 0 && delayPass_ > 0) {
      --delayPass_;
    } else if (delayCount_ != 0) {
      if (delayCount_ > 0) --delayCount_;
      // Each late answer keeps its own delay from when it was made, and none overtakes the one before it.
      due_.push_back({Now() + std::chrono::milliseconds(delayMs_), bytes});
      const char c = 0;
      [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
      return;
    }
    if (latencyMs_ > 0 || !due_.empty()) {
      due_.push_back({Now() + std::chrono::milliseconds(latencyMs_), bytes});
      const char c = 0;
      [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
      return;
    }
  }
  Emit(bytes);
}

void Peer::Emit(const Bytes& bytes) {
  const int baud = baud_.load();
  if (baud <= 0) {
    if (pty_.Write(bytes)) sentTotal_ += bytes.size();
    return;
  }
  SleepMs(replyDelayMs_.load());
  // Each byte leaves when the one before it has gone; the schedule is kept from the first byte, so the sleeps'
  // own lateness does not add up.
  const auto start = SimClock::now();
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i + 1) * 10'000'000 / baud));
    if (pty_.Write(&bytes[i], 1)) ++sentTotal_;
  }
}

void Peer::SleepMs(int ms) {
  if (ms <= 0) return;
  if (stx::TestClockOn()) {
    if (tPeer) {
      tPeer->Nap(Now() + std::chrono::milliseconds(ms));
    } else {
      const auto until = stx::SteadyNow() + std::chrono::milliseconds(ms);
      while (!stx::StepTestClock(until)) {}
    }
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FuncPeer::FuncPeer(int com, Handler handler) : Peer(com), handler_(std::move(handler)) { Start(); }

FuncPeer::~FuncPeer() { Stop(); }

void FuncPeer::OnBytes(const Bytes& chunk) {
  if (handler_) handler_(*this, chunk);
}

}  // namespace stx::sim
