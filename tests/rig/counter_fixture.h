#pragma once
// The counter unit on a fresh counter line under a COM number, with its events recorded; the peer on the other
// side of the pseudo-terminal is chosen by each test group.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "link/counter/rs232c.h"
#include "link/rs232qrn.h"
#include "platform/ui/services.h"
#include "platform/ui/testing/ui_testing.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"
#include "rig/rig_settings.h"
#include "runs/run_globals.h"
#include "sim/pty_pair.h"

namespace countertest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kCounterCom = 211;
constexpr int kDevCom = 212;
constexpr int kAbsentCom = 250;
constexpr double kTick = 0.001001245;

inline long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A count packet: channel, increment, and its check byte (spoilt on request).
inline Bytes Packet(uint8_t ch, uint32_t inc, bool badCheck = false) {
  const uint8_t l = inc & 0x7F, h = (inc >> 7) & 0x7F;
  return {ch, l, h, static_cast<uint8_t>(ch ^ l ^ h ^ (badCheck ? 1 : 0))};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// What a holder hears, in order.
struct Recorder : ImpCntEvents {
  std::vector<std::string> events;
  void ICError(int16_t ErrLevel, std::string& ErrDsc) override {
    events.push_back("ICError " + std::to_string(ErrLevel) + " " + ErrDsc);
  }
  void ICGetImp() override { events.push_back("ICGetImp"); }
  void ICStopped(bool FStatus) override { events.push_back(FStatus ? "ICStopped True" : "ICStopped False"); }
  int Count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e;
    return n;
  }
};

class CounterTest : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    ResetRunGlobals();
    OpenChannel() = -1;
    TmWaitStop() = 5000;
    RefreshComPortNames();
    ResetDevLine();
    ResetCounterLine();
    CounterLine().NumPort(kCounterCom);
    unit = ResetCounterUnit();
    unit->Advise(&rec);
    SplMainM::SetMainColorer([this](int32_t color) { colors.push_back(color); });
  }
  void TearDown() override {
    SplMainM::SetMainColorer(nullptr);
    ChannelSwitch::SetChannelWindow({});
    unit->Unadvise(&rec);
    unit->RS232(nullptr);
    DevLine().DevStop();
    ResetCounterLine();
  }
  // Lets the event loop run until pred holds or ms have passed.
  static bool PumpUntil(const std::function<bool()>& pred, int ms) {
    const auto start = Clock::now();
    while (!pred()) {
      if (MsSince(start) > ms) return false;
      stx::ui::Wait(2);
    }
    return true;
  }
  static void Pump(int ms) { stx::ui::Wait(ms); }

  stx::sim::MissingPort absent{kAbsentCom};  // before SetUp looks at the ports
  std::shared_ptr<ImpCntC> unit;
  Recorder rec;
  std::vector<int32_t> colors;
};

}  // namespace countertest
