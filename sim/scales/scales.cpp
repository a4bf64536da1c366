/*
 * Plays two kinds of scales on a serial peer: one answers requests, the other sends lines from a
 * timer thread of its own. Both take the weight from a ScalesWeight, a fixed number or a function
 * asked anew each time. In the polled kind, received bytes collect until a ";", the command is
 * answered, and pending faults alter or withhold the answer. In the stream kind, a change of
 * period or running state wakes the timer thread. The mutexes are not recursive, so they are
 * released before the weight is asked or anything is sent.
 */
#include "sim/scales/scales.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace stx::sim {

namespace {

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A number with two decimals, whatever the process's locale.
std::string TwoDecimals(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- weight

void ScalesWeight::Set(double kg) {
  std::lock_guard lock(mutex_);
  value_ = kg;
}

void ScalesWeight::SetSource(std::function<double()> source) {
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
}

// The function is copied under the lock and called after its release, so a source may take other
// locks or call Set without a deadlock. A call under way can outlast the SetSource that replaces
// it, so what the source captures must live until that call returns.
double ScalesWeight::Get() const {
  std::function<double()> source;
  {
    std::lock_guard lock(mutex_);
    if (!source_) return value_;
    source = source_;
  }
  return source();
}

// ---------------------------------------------------------------------------------------------------- polled

PolledScales::PolledScales(int com) : Peer(com) { Start(); }

// Stop is called here while the OnBytes override and the members it uses still exist.
PolledScales::~PolledScales() { Stop(); }

void PolledScales::SetStatus(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void PolledScales::SetNotReady(int n) {
  std::lock_guard lock(mutex_);
  notReady_ = n;
}

void PolledScales::SetSilent(int n) {
  std::lock_guard lock(mutex_);
  silent_ = n;
}

void PolledScales::SetCut(size_t keep, int n) {
  std::lock_guard lock(mutex_);
  keep_ = keep;
  cut_ = n;
}

void PolledScales::SetValueText(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  valueText_ = std::move(text);
}

void PolledScales::SetStatusText(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  statusText_ = std::move(text);
}

// keep_ needs no reset, as Answer uses it only when cut_ grants a cut. The weight and the command
// log stay.
void PolledScales::ClearFaults() {
  std::lock_guard lock(mutex_);
  status_ = kReady;
  notReady_ = silent_ = cut_ = 0;
  valueText_.reset();
  statusText_.reset();
}

std::string PolledScales::Frame(int status) const {
  std::string value;
  std::optional<std::string> statusText;
  {
    std::lock_guard lock(mutex_);
    // A longer text is cut to the field's eight characters; an empty one falls through to the
    // weight below.
    if (valueText_) value = valueText_->substr(0, 8);
    statusText = statusText_;
  }
  if (value.empty()) {
    // Rounded before the sign is looked at, so -0.004 shows as 00000000 without a minus. 12.5
    // gives 1250 and 00001250; -3.5 gives 350, then seven digits behind the sign, -0000350. The
    // limit keeps the field eight characters wide.
    const double hundredths = std::round(weight_.Get() * 100);
    const bool negative = hundredths < 0;
    const long long limit = negative ? 9999999 : 99999999;
    const long long n = std::min(static_cast<long long>(std::fabs(hundredths)), limit);
    std::string digits = std::to_string(n);
    const size_t width = negative ? 7 : 8;
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    value = (negative ? "-" : "") + digits;
  }
  if (value.size() < 8) value.append(8 - value.size(), ' ');
  std::string st = statusText ? statusText->substr(0, 3) : std::to_string(std::clamp(status, 0, 999));
  // A number is filled up with zeros, a scripted text with blanks: status 0 gives 000, the text
  // "7" two blanks and 7.
  if (st.size() < 3) st.insert(0, 3 - st.size(), statusText ? ' ' : '0');
  return value + ",01," + st + "\r\n";
}

std::vector<std::string> PolledScales::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

int PolledScales::WeightPolls() const {
  std::lock_guard lock(mutex_);
  return weightPolls_;
}

void PolledScales::ClearCommands() {
  std::lock_guard lock(mutex_);
  commands_.clear();
  weightPolls_ = 0;
}

// A counter of 2 grants two takes and then rests at 0; a negative one is not counted down and
// grants every call. The caller holds mutex_.
bool PolledScales::Take(int& counter) {
  if (counter == 0) return false;
  if (counter > 0) --counter;
  return true;
}

void PolledScales::OnBytes(const Bytes& chunk) {
  std::string out;
  {
    std::lock_guard lock(mutex_);
    pending_.append(chunk.begin(), chunk.end());
  }
  for (;;) {
    std::string command;
    {
      std::lock_guard lock(mutex_);
      const size_t end = pending_.find(';');
      // An unfinished command stays in pending_ for the next chunk: "MSV" and then "?1;" make one
      // command.
      if (end == std::string::npos) break;
      command = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      // Line ends and blanks before a command are no part of it.
      command.erase(0, std::min(command.find_first_not_of(" \r\n"), command.size()));
      commands_.push_back(command);
    }
    // Called without the lock, since Answer takes it again. The answers to one chunk's commands go
    // out in a single Send.
    out += Answer(command);
  }
  if (!out.empty()) Send(ToBytes(out));
}

std::string PolledScales::Answer(const std::string& command) {
  if (command == "COF9") return "0\r\n";
  if (command != "MSV?1") return "?\r\n";
  int status;
  bool cut;
  size_t keep;
  {
    std::lock_guard lock(mutex_);
    ++weightPolls_;
    // Silence goes first: a silent poll is counted but uses up no not-ready or cut turn. Those two
    // can fall on the same poll.
    if (Take(silent_)) return {};
    status = Take(notReady_) ? kNotReady : status_;
    cut = Take(cut_);
    keep = keep_;
  }
  std::string frame = Frame(status);
  if (cut) frame.resize(std::min(keep, frame.size()));
  return frame;
}

// ---------------------------------------------------------------------------------------------------- stream

StreamScales::StreamScales(int com, int periodMs) : Peer(com), periodMs_(std::max(periodMs, 5)) {
  Start();
  thread_ = std::thread([this] { Run(); });
}

StreamScales::~StreamScales() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Joined before Stop, because Run sends through the peer until it ends.
  if (thread_.joinable()) thread_.join();
  Stop();
}

void StreamScales::SetKind(Kind kind) {
  std::lock_guard lock(mutex_);
  kind_ = kind;
}

void StreamScales::SetPeriod(int periodMs) {
  {
    std::lock_guard lock(mutex_);
    periodMs_ = std::max(periodMs, 5);
  }
  wake_.notify_all();
}

void StreamScales::SetRunning(bool on) {
  {
    std::lock_guard lock(mutex_);
    running_ = on;
  }
  wake_.notify_all();
}

void StreamScales::SetSilent(bool on) {
  std::lock_guard lock(mutex_);
  silent_ = on;
}

void StreamScales::SetUnstable(double step) {
  std::lock_guard lock(mutex_);
  step_ = step;
}

std::string StreamScales::Line(double kg, Kind kind, bool stable) {
  std::string number = TwoDecimals(kg);
  if (number.size() < 8) number.insert(0, 8 - number.size(), ' ');
  return std::string(stable ? "ST" : "US") + " " + number + " kg " + (kind == Kind::Gross ? "G" : "NET");
}

void StreamScales::SendLines(const std::vector<std::string>& texts, bool oneChunk, int pauseMs) {
  if (oneChunk) {
    std::string all;
    for (const auto& t : texts) all += t + "\r\n";
    SendText(all);
    return;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) SleepMs(pauseMs);
    SendText(texts[i] + "\r\n");
  }
}

void StreamScales::SendText(const std::string& text) { Send(ToBytes(text)); }

void StreamScales::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // The wait has no predicate, so a wake from SetPeriod or SetRunning ends it early and a line
    // may follow at once.
    wake_.wait_for(lock, std::chrono::milliseconds(periodMs_));
    if (stop_) break;
    if (!running_ || silent_) continue;
    const Kind kind = kind_;
    const double step = step_;
    double shift = 0;
    if (step != 0) {
      // Every second line carries the step: 12.5 with a step of 0.5 sends 13.00, 12.50, 13.00.
      up_ = !up_;
      shift = up_ ? step : 0;
    }
    // Released so that setters need not wait for the weight source or the write; kind and step
    // were copied for this.
    lock.unlock();
    Send(ToBytes(Line(weight_.Get() + shift, kind, step == 0) + "\r\n"));
    ++sent_;
    lock.lock();
  }
}

}  // namespace stx::sim
