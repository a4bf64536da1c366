// The line's repeats against a meter that loses requests and replies, or answers late by a time: the repeat's answer
// is taken, and whatever the tries still have on their way has gone out and been dropped before the next exchange of
// the same shape is sent, so that it gets its own answer. Short line time-outs keep the cases brief.
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/makeframe.h"
#include "link_fixture.h"
#include "sim/bitbus_responder.h"
#include "sim/modbus_slave.h"
#include "sim/peer.h"

namespace linktest {
namespace {

Bytes WithCrc(Bytes b) {
  stx::sim::AppendCrc(b);
  return b;
}

// Answers sent by their own threads at a time after the request, as a meter slower than the line's wait sends them;
// the counts tell whether every answer due had gone out when an exchange returned.
class LateSender {
 public:
  ~LateSender() { Join(); }
  void Schedule(stx::sim::PtyPair& pty, Bytes bytes, int lateMs) {
    std::lock_guard lock(mutex_);
    ++scheduled_;
    threads_.emplace_back([this, &pty, bytes = std::move(bytes), lateMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
      pty.Write(bytes);
      ++sent_;
    });
  }
  size_t Scheduled() const { return scheduled_.load(); }
  size_t Sent() const { return sent_.load(); }
  void Join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> scheduled_{0}, sent_{0};
};

constexpr int kTimeOutMs = 200;  // the line's reply time-out in these tests
constexpr int16_t kTries = 3;

// One exchange's fault, as the meter shows it to the read of two registers at 10.
enum class Fault { LostRequest, LostReply, Late, BadCrcOnce, SilentAlways, ShortOfRegisters, Exception };

class LateModbusTest : public LineTest {
 protected:
  void SetUp() override {
    slave.SetHoldings(10, {0x1234, 0x5678});
    slave.SetHoldings(12, {0x0BAD, 0xF00D});
    OpenLine(kTimeOutMs, 20);
  }
  void TearDown() override {
    slave.SetRawHook(nullptr);
    late.Join();
  }
  // The fault's hook for requests to register 10; others go on as usual.
  void Apply(Fault fault, int lateMs) {
    auto first = std::make_shared<std::atomic<bool>>(true);
    slave.SetRawHook([this, fault, lateMs, first](const Bytes& request) -> std::optional<Bytes> {
      if (request.size() < 4 || request[1] != 3 || request[3] != 10) return std::nullopt;
      const Bytes reply{1, 3, 4, 0x12, 0x34, 0x56, 0x78};
      switch (fault) {
        case Fault::LostRequest:
          if (first->exchange(false)) return Bytes{};
          return std::nullopt;
        case Fault::Late:
          late.Schedule(slave.Pty(), WithCrc(reply), lateMs);
          return Bytes{};
        case Fault::SilentAlways:
          return Bytes{};
        case Fault::ShortOfRegisters:
          return Bytes{1, 3, 2, 0x12, 0x34};
        case Fault::Exception:
          return Bytes{1, 0x83, 2};
        default:
          return std::nullopt;
      }
    });
    if (fault == Fault::LostReply) slave.SetDropAnswers(0, 1);
    if (fault == Fault::BadCrcOnce) slave.SetCorruptCrc(1);
  }
  stx::sim::ModbusSlave slave{kCom, 1};
  LateSender late;
  Bytes ans;
};

const Bytes kRead10 = WithCrc({1, 3, 0, 10, 0, 2});
const Bytes kRead12 = WithCrc({1, 3, 0, 12, 0, 2});
const Bytes kReply10 = WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78});
const Bytes kReply12 = WithCrc({1, 3, 4, 0x0B, 0xAD, 0xF0, 0x0D});

TEST_F(LateModbusTest, RepeatsAreReadAndLateAnswersWaitedOut) {
  struct Case {
    const char* what;
    Fault fault;
    int lateMs;
    std::vector<int16_t> results;  // any of them (a late answer at a try's end may fall on either side of it)
    size_t minSent, maxSent;       // requests sent
  };
  const Case cases[] = {
      {"one lost request", Fault::LostRequest, 0, {9}, 2, 2},
      {"one lost reply", Fault::LostReply, 0, {9}, 2, 2},
      // The first try's answer comes in the second try's wait; the second try's is waited out.
      {"every answer late by 1.2 time-outs", Fault::Late, kTimeOutMs * 6 / 5, {9}, 2, 2},
      // The first try's answer comes at the end of the second try's wait or in the third's.
      {"every answer late by 2 time-outs", Fault::Late, 2 * kTimeOutMs, {9}, 2, 3},
      // The first try's answer comes at the end of the last try's wait, or after it: then the exchange ends in
      // silence and all three answers are waited out.
      {"every answer late by 3 time-outs", Fault::Late, 3 * kTimeOutMs, {9, 0}, 3, 3},
      {"a bad CRC, then a good reply", Fault::BadCrcOnce, 0, {9}, 2, 2},
      {"silence on all tries", Fault::SilentAlways, 0, {0}, 3, 3},
      {"a reply short of registers", Fault::ShortOfRegisters, 0, {-1}, 1, 1},
      {"an exception reply", Fault::Exception, 0, {-2}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Apply(c.fault, c.lateMs);
    const size_t before = slave.RequestCount();
    const int16_t r = line.AskModBus(kRead10, ans, kTries, true, 10);
    const size_t sent = slave.RequestCount() - before;
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), r), c.results.end()) << r;
    if (r > 0) {
      EXPECT_EQ(ans, kReply10);
    }
    if (r == -2) {
      EXPECT_EQ(ans, WithCrc({1, 0x83, 2}));
    }
    EXPECT_GE(sent, c.minSent);
    EXPECT_LE(sent, c.maxSent);
    slave.ClearFaults();
    slave.SetDropAnswers(0, 0);
    // Every answer the meter had on its way has gone out when the next request of its shape reaches it.
    auto sentWhenAsked = std::make_shared<std::atomic<size_t>>(0);
    slave.SetRawHook([this, sentWhenAsked](const Bytes&) -> std::optional<Bytes> {
      sentWhenAsked->store(late.Sent());
      return std::nullopt;
    });
    const size_t asked = slave.RequestCount();
    EXPECT_EQ(line.AskModBus(kRead12, ans, kTries, true, 10), 9);
    EXPECT_EQ(ans, kReply12) << "the next exchange took an answer not its own";
    EXPECT_EQ(slave.RequestCount() - asked, 1u);
    EXPECT_EQ(sentWhenAsked->load(), late.Scheduled()) << "a late answer was still on its way";
    slave.SetRawHook(nullptr);
    late.Join();
  }
}

// Tries spaced by more than the reply time-out (the answer buffer's characters add to each wait): the answers, late
// by the same time, come as far apart as the tries, and the quiet between the answer taken and the next one is longer
// than a reply time-out. The wait-out is not ended by it.
TEST_F(LateModbusTest, AnswersAsFarApartAsTheTriesAreAllWaitedOut) {
  Apply(Fault::Late, 2 * kTimeOutMs);
  const size_t before = slave.RequestCount();
  EXPECT_EQ(line.AskModBus(kRead10, ans, kTries, true, 0), 9);
  EXPECT_EQ(ans, kReply10);
  EXPECT_EQ(slave.RequestCount() - before, 2u);
  auto sentWhenAsked = std::make_shared<std::atomic<size_t>>(0);
  slave.SetRawHook([this, sentWhenAsked](const Bytes&) -> std::optional<Bytes> {
    sentWhenAsked->store(late.Sent());
    return std::nullopt;
  });
  EXPECT_EQ(line.AskModBus(kRead12, ans, kTries, true, 0), 9);
  EXPECT_EQ(ans, kReply12);
  EXPECT_EQ(sentWhenAsked->load(), late.Scheduled()) << "a late answer was still on its way";
  slave.SetRawHook(nullptr);
}

class LateBitBusTest : public LineTest {
 protected:
  void SetUp() override {
    dev.SetAnswer(80, "12345");
    dev.SetAnswer(84, "777");
    OpenLine(kTimeOutMs, 20);
  }
  void TearDown() override {
    dev.SetHook({});
    late.Join();
  }
  stx::sim::BitBusResponder dev{kCom};
  LateSender late;
  std::string ans;
};

TEST_F(LateBitBusTest, RepeatsAreReadAndLateAnswersWaitedOut) {
  struct Case {
    const char* what;
    int lostFirst;  // requests lost before the meter answers at once; -1: answered late instead
    int lateMs;
    std::vector<int16_t> results;
    size_t minSent, maxSent;
  };
  // A BitBus try waits the line's time-out and the answer buffer's characters (1 ms each here), then 150 ms and the
  // wake-up before the next request, whose wake-up drops what came in that pause: an answer late by a time may be
  // read by a later try or come to none, as silence.
  constexpr int kWait = kTimeOutMs + 96;
  const Case cases[] = {
      {"one lost request", 1, 0, {7}, 2, 2},
      {"two lost requests", 2, 0, {7}, 3, 3},
      {"every answer late by 1.2 waits", -1, kWait * 6 / 5, {7, 0}, 2, 3},
      {"every answer late by 2 waits", -1, 2 * kWait, {7, 0}, 2, 3},
      {"every answer late by 3 waits", -1, 3 * kWait, {7, 0}, 3, 3},
      {"silence on all tries", 3, 0, {0}, 3, 3},
  };
  const Bytes answer{0, '1', '2', '3', '4', '5', 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lost = std::make_shared<std::atomic<int>>(c.lostFirst);
    dev.SetHook([&, lost](const Bytes& frame) -> std::optional<Bytes> {
      if (frame.size() < 2 || frame[1] != 80) return std::nullopt;
      if (c.lostFirst < 0) {
        late.Schedule(dev.Pty(), answer, c.lateMs);
        return Bytes{};
      }
      if (lost->fetch_sub(1) > 0) return Bytes{};
      return std::nullopt;
    });
    ans = "old";
    const size_t before = dev.RequestCount();
    const int16_t r = line.AskBitBus({3, 80, 173}, ans, kTries);
    const size_t sent = dev.RequestCount() - before;
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), r), c.results.end()) << r;
    EXPECT_EQ(ans, r > 0 ? "12345" : "old");
    EXPECT_GE(sent, c.minSent);
    EXPECT_LE(sent, c.maxSent);
    // Every answer the meter had on its way has gone out when the next BitBus request reaches it.
    auto sentWhenAsked = std::make_shared<std::atomic<size_t>>(0);
    dev.SetHook([this, sentWhenAsked](const Bytes&) -> std::optional<Bytes> {
      sentWhenAsked->store(late.Sent());
      return std::nullopt;
    });
    const size_t asked = dev.RequestCount();
    EXPECT_EQ(line.AskBitBus(OrvantGf::MakeFrame(84, -1, stx::Variant()), ans, kTries), 5);
    EXPECT_EQ(ans, "777") << "the next exchange took an answer not its own";
    EXPECT_EQ(dev.RequestCount() - asked, 1u);
    EXPECT_EQ(sentWhenAsked->load(), late.Scheduled()) << "a late answer was still on its way";
    dev.SetHook({});
    late.Join();
  }
}

}  // namespace
}  // namespace linktest
