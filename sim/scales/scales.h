#pragma once
// The rig's scales, simulated on pseudo-terminals (usually put behind a channel of the simulated counter unit).
// Two kinds, as the program knows them:
//  - Polled scales answer requests ended by ";": "COF9;" (the output format) with "0" CR LF, "MSV?1;" (one
//    measured value) with a frame of 15 characters and CR LF:
//        characters 1-8    the weight in hundredths, eight digits with leading zeros ("00001250" is 12.50); a
//                          negative weight has "-" in place of the first digit
//        characters 9-12   ",01," (the scales' address between commas)
//        characters 13-15  the status, three decimal digits: 0 a settled weight; bit 0x80 (128) the value is not
//                          ready yet; 0x80 with 0x08 (136) ready after all
//    and anything else with "?" CR LF.
//  - Stream scales send text lines by themselves, some ten a second: a first word ("ST" when the weight stands,
//    "US" while it moves), the number right-aligned with two decimals, the unit word "kg" and the kind of weight,
//    "G" (gross) or "NET", ended by CR LF: "ST    12.50 kg NET". What they receive they ignore.
// A weight source (a function called for each answer or line) lets a simulated rig fill the scales from its flow.
// Faults on request: silence, cut answers (wrong length), a value that is no number, not-ready status, an
// unstable stream whose consecutive values never agree.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/peer.h"

namespace stx::sim {

// The weight the scales show: a fixed value or a source asked each time.
class ScalesWeight {
 public:
  void Set(double kg);
  // Called on the scales' thread for every answer or line; an empty function returns to the fixed value.
  void SetSource(std::function<double()> source);
  double Get() const;

 private:
  mutable std::mutex mutex_;
  double value_ = 0;
  std::function<double()> source_;
};

class PolledScales : public Peer {
 public:
  static constexpr int kReady = 0;
  static constexpr int kNotReady = 0x80;
  static constexpr int kReadyAfterAll = 0x88;

  // On a new pseudo-terminal, registered under COM number com when com is 1..256.
  explicit PolledScales(int com = 0);
  ~PolledScales() override;

  ScalesWeight& Weight() { return weight_; }
  void SetWeight(double kg) { weight_.Set(kg); }
  // The status of a ready answer (default 0).
  void SetStatus(int status);
  // The next n weight polls answer status 128 (not ready); -1: every poll from now on.
  void SetNotReady(int n);
  // The next n weight polls get no answer (-1: none at all).
  void SetSilent(int n);
  // The next n answers are cut to keep characters (without CR LF); -1: every answer.
  void SetCut(size_t keep, int n);
  // Characters 1-8 of the ready answers from now on, in place of the weight (a value that is no number); nullopt
  // returns to the weight.
  void SetValueText(std::optional<std::string> text);
  // Characters 13-15 of every answer from now on, in place of the status; nullopt returns to the status.
  void SetStatusText(std::optional<std::string> text);
  void ClearFaults();

  // The answer due to a weight poll now, before any fault.
  std::string Frame(int status) const;
  // Commands received, without their ";" ("COF9", "MSV?1", ...), and the weight polls among them.
  std::vector<std::string> Commands() const;
  int WeightPolls() const;
  void ClearCommands();

 protected:
  void OnBytes(const Bytes& chunk) override;

 private:
  std::string Answer(const std::string& command);
  static bool Take(int& counter);

  ScalesWeight weight_;
  mutable std::mutex mutex_;
  std::string pending_;
  std::vector<std::string> commands_;
  int weightPolls_ = 0;
  int status_ = kReady;
  int notReady_ = 0;
  int silent_ = 0;
  int cut_ = 0;
  size_t keep_ = 0;
  std::optional<std::string> valueText_;
  std::optional<std::string> statusText_;
};

class StreamScales : public Peer {
 public:
  enum class Kind { Gross, Net };

  // On a new pseudo-terminal (COM number com when 1..256). The stream starts at once, one line every periodMs.
  explicit StreamScales(int com = 0, int periodMs = 100);
  ~StreamScales() override;

  ScalesWeight& Weight() { return weight_; }
  void SetWeight(double kg) { weight_.Set(kg); }
  void SetKind(Kind kind);
  void SetPeriod(int periodMs);  // at least 5
  // The free-running stream on or off (scripted lines through SendLines still go out).
  void SetRunning(bool on);
  // Faults: no lines at all while on; an unstable weight (each line a step above or below the one before it, the
  // first word "US") while step is not 0.
  void SetSilent(bool on);
  void SetUnstable(double step);

  // The line the scales would send for a weight.
  static std::string Line(double kg, Kind kind, bool stable = true);
  // Sends the texts, each followed by CR LF; all in one write when oneChunk is set, otherwise pauseMs apart.
  void SendLines(const std::vector<std::string>& texts, bool oneChunk = false, int pauseMs = 30);
  // Sends the text as it is, in one write (pieces of lines, several lines, any ending).
  void SendText(const std::string& text);
  // Lines the free-running stream has sent.
  int LinesSent() const { return sent_; }

 protected:
  void OnBytes(const Bytes&) override {}

 private:
  void Run();

  ScalesWeight weight_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Kind kind_ = Kind::Net;
  int periodMs_;
  bool running_ = true;
  bool silent_ = false;
  double step_ = 0;
  bool up_ = false;
  bool stop_ = false;
  std::atomic<int> sent_{0};
  std::thread thread_;
};

}  // namespace stx::sim
