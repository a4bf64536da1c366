#pragma once
// A simulated device on a pseudo-terminal: a thread of the test fixture reads what the program sends, keeps a
// time-stamped log of it and lets the device answer. The program itself stays single-threaded; only the
// simulated peer runs beside it, as a real device would.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/pty_pair.h"

namespace stx::sim {

using Bytes = std::vector<uint8_t>;
using SimClock = std::chrono::steady_clock;

// How long a line talking to a simulated peer waits for its answer. A peer answers within a millisecond on an idle
// machine, but a sanitizer build on a loaded shared machine can leave its thread unscheduled for most of a second,
// and a missed answer fails a test that is not about silence. A test of silence pays this bound once per exchange
// it lets go unanswered.
inline constexpr int32_t kReplyBoundMs = 1500;
// How long a test waits for what a line wrote to reach a simulated peer that reads it on its own thread: the wait ends
// as soon as the bytes are there, so the bound is only for a line that never delivers them, and is far beyond the
// seconds a loaded machine may leave the peer's thread unscheduled.
inline constexpr int kArrivalBoundMs = 30000;

// For a simulated end of a line on the test clock: whether bytes are on their way through the terminal between it and
// the program (or whatever opened the terminal's other side and counts what it passes, see stx::serial::TapTraffic),
// compared from the counts when the watch began. Bytes that never arrive (an end closed under them) count as on their
// way for no longer than a bound of real time.
class FlowWatch {
 public:
  struct Counts {
    int64_t written = 0, arrived = 0;  // by the program: written to the terminal, arrived from it (taken or waiting)
    int64_t read = 0, sent = 0;        // by the simulated end
  };
  void Begin(const Counts& now);
  // Bytes of the simulated end's on their way to the program, and the program's on their way to the simulated end.
  struct Way {
    bool toProgram = false, toEnd = false;
  };
  Way Look(const Counts& now);
  // The counts of the program's side of a terminal whose slave side is on path, slaveQueue being what waits there.
  static Counts Of(const std::string& path, uint64_t slaveQueue, uint64_t read, uint64_t sent);

 private:
  std::mutex mutex_;
  Counts base_, seen_;
  std::chrono::steady_clock::time_point since_{};
};

struct Chunk {
  SimClock::time_point at;  // when the peer read it
  Bytes bytes;
};

class Peer {
 public:
  // A new pseudo-terminal registered under COM number com (0: not registered).
  explicit Peer(int com = 0);
  virtual ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void Start();
  // Ends the thread; derived classes call it in their destructor.
  void Stop();

  // The peers' clock: the real one, or the test clock while one lives.
  static SimClock::time_point Now();

  PtyPair& Pty() { return pty_; }
  const std::string& SlavePath() const { return pty_.SlavePath(); }

  // Everything received so far, as read (chunks) or as one stream.
  std::vector<Chunk> Received() const;
  Bytes ReceivedBytes() const;
  void ClearReceived();
  // Waits up to ms for the received stream to hold at least n bytes.
  bool WaitReceived(size_t n, int ms) const;
  // Whether the peer has bytes of the program's it has not yet read, or has read and not yet answered (it answers
  // once the line has been quiet, see OnQuiet), or has a late answer whose time has come still to send.
  bool Pending() const;
  // How many bytes the peer has read from the program and sent to it since it was made: compared with what the
  // program wrote and took, they tell bytes still on their way through the terminal between the two.
  uint64_t ReadTotal() const { return readTotal_; }
  uint64_t SentTotal() const { return sentTotal_; }

  // Wire pacing, off by default (0 baud: bytes pass at once): what the peer reads takes its time on a line of that
  // baud rate (ten bits a byte) before the peer sees it, what it sends leaves replyDelayMs later and then byte by
  // byte at that rate, so that an exchange takes as long as on a real line.
  void SetWirePacing(int baud, int replyDelayMs = 0);

  // A meter that takes what it is sent but falls silent for a while, as one whose line drops out in the middle of
  // an exchange: the next `pass` answers go out, the `drop` answers after them are never sent, and then the peer
  // answers again. The peer still acts on every request it reads.
  void SetDropAnswers(int pass, int drop);

  // A line that loses requests on their way to the meter: the next `pass` requests reach the peer, the `lose` after
  // them never do (the peer neither acts on them nor answers), and then every request reaches it again. A request is
  // what the program sends until the line falls quiet; a BitBus wake-up's zero bytes alone are none.
  void SetLostRequests(int pass, int lose);

  // A meter slower than the program waits: the next `pass` answers go out as soon as they are made, the `count`
  // after them (every one, with -1) go out delayMs later, and the answers after those at once again. A late answer
  // still on its way when the program sends its next request arrives all the same, as on a real line. The peer still
  // acts on every request when it reads it.
  void SetAnswerDelay(int pass, int delayMs, int count = -1);
  // A meter that takes its time with every answer it does not send late (SetAnswerDelay): each goes out latencyMs
  // after it was made, behind any late one still to go (0: at once).
  void SetAnswerLatency(int latencyMs);
  // Whether a request still is to be lost, an answer to be dropped (SetDropAnswers) or to come late (a count of
  // SetAnswerDelay): a test that set one up sees whether its exchanges came that far.
  bool FaultsToCome() const;

  // Bytes that go out ms from now on the peer's clock, beside whatever else it sends meanwhile (a test's own late
  // answer, which may overtake or be overtaken by the meter's answers as on a line whose bytes a loaded machine
  // holds back). From any thread.
  void SendIn(int ms, const Bytes& bytes);
  // How many answers are still to go out later: those held back by SetAnswerDelay or SetAnswerLatency and those of
  // SendIn. A test sees from it whether an exchange returned while the meter still had answers on their way.
  size_t AnswersToCome() const;

  // A relay between the program and the peer that rewrites its answers, as a faulty line or a meter's faulty
  // firmware would: the next `pass` answers go out as they are, every answer after them as `rewrite` makes it (an
  // empty result is silence). An empty function ends it. The peer still acts on every request it reads.
  using Rewrite = std::function<Bytes(const Bytes& answer)>;
  void SetAnswerRewrite(int pass, Rewrite rewrite);

  // A line that echoes: every byte the program sends comes back to it at once, ahead of the peer's answer, as on an
  // RS-485 adapter that hears itself.
  void SetEcho(bool on);
  // A peer that answers too late, after the program has given up waiting: each answer (after the rewrites and drops
  // above) is held back and goes out when the program's next bytes arrive, so that the program reads it as the
  // answer to its next request; the last one held is never sent. Off again, nothing is held.
  void SetLateAnswers(bool on);

 protected:
  // On the peer's thread: bytes just read.
  virtual void OnBytes(const Bytes& chunk) = 0;
  // On the peer's thread: the line has been quiet for QuietMs() since the last bytes.
  virtual void OnQuiet() {}
  virtual int QuietMs() const { return 4; }
  // Sends bytes to the program (from the peer's thread or the test).
  void Send(const Bytes& bytes);
  // Sleeps ms on the peer's clock: real time, or under a test clock its time (the peer's thread then lets the clock
  // move on to the sleep's end while it waits, as a device busy for that long; another thread's sleep moves it).
  static void SleepMs(int ms);

 private:
  void Run();
  // On the peer's thread: the request read since the line was last quiet, passed on to the peer or lost.
  void EndBurst();
  // On the peer's thread: sends the late answers whose time has come; how long until the next one is due (-1: none).
  int SendDueAnswers();
  // Writes the bytes to the program at the wire pacing.
  void Emit(const Bytes& bytes);
  // As a party to the test clock: whether the peer has work at the clock's present time, and the time of its next
  // event (an answer due, the quiet after a request, the end of a sleep of its thread).
  bool ClockBusy();
  SimClock::time_point ClockNext();
  // On the peer's thread under a test clock: waits until its time reaches until.
  void Nap(SimClock::time_point until);

  PtyPair pty_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> working_{false};  // reading, answering or sending: the test clock waits for it
  // The quiet the peer waits for after bytes it read (under dropMutex_).
  bool pendingQuiet_ = false;
  SimClock::time_point quietAt_{};
  std::atomic<int64_t> napUntil_{0};  // the end of a sleep of the peer's thread on a test clock (0: none)
  int clockId_ = 0;
  // The bytes between the program's port and the peer.
  FlowWatch::Counts FlowNow() const;
  FlowWatch flow_;
  std::atomic<uint64_t> readTotal_{0}, sentTotal_{0};
  std::atomic<int> baud_{0}, replyDelayMs_{0};
  mutable std::mutex dropMutex_;
  int dropPass_ = 0, dropCount_ = 0;
  int rewritePass_ = 0;
  Rewrite rewrite_;
  std::atomic<bool> echo_{false};
  bool late_ = false;
  Bytes held_;
  int lostPass_ = 0, lostCount_ = 0;
  bool losing_ = false;  // requests are gathered until the line is quiet, and then passed on or lost
  Bytes burst_;          // on the peer's thread
  int delayPass_ = 0, delayMs_ = 0, delayCount_ = 0, latencyMs_ = 0;
  struct Due {
    SimClock::time_point at;
    Bytes bytes;
  };
  std::vector<Due> due_;
  std::vector<Due> later_;  // of SendIn, by their times
  mutable std::mutex logMutex_;
  std::vector<Chunk> log_;
};

// A peer whose answers a test writes as a function: it gets every chunk as it arrives.
class FuncPeer : public Peer {
 public:
  using Handler = std::function<void(FuncPeer& self, const Bytes& chunk)>;
  FuncPeer(int com, Handler handler);
  ~FuncPeer() override;
  using Peer::Send;
  using Peer::SleepMs;

 protected:
  void OnBytes(const Bytes& chunk) override;

 private:
  Handler handler_;
};

}  // namespace stx::sim
