#pragma once
// The drivers of the electromagnetic meters on a device line whose other end is a ModBus slave on a
// pseudo-terminal: the slave logs every request frame, its register map is set per test, and a raw hook scripts
// the replies a well-behaved slave would not give (status bytes, silence, over-long replies).
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/electromagnetic/gt10/ovgt10c.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/modbus_slave.h"
#include "tests/drivers/common/frame_bytes.h"

namespace emtest {

namespace ui = stx::ui;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

using drvtest::Hex;
using drvtest::WithCrc;

// A float or a 32-bit integer as the two registers the meters keep it in, high register first.
inline std::vector<uint16_t> Regs(float f) {
  const auto u = std::bit_cast<uint32_t>(f);
  return {static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF)};
}
inline std::vector<uint16_t> Regs(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF)};
}
inline float FloatAt(const stx::sim::ModbusSlave& s, uint16_t reg) {
  return std::bit_cast<float>(uint32_t{s.Holding(reg)} << 16 | s.Holding(static_cast<uint16_t>(reg + 1)));
}

// The function code and start address of a request frame.
struct Req {
  uint8_t fn;
  uint16_t address;
  bool operator==(const Req&) const = default;
};
inline std::vector<Req> Reqs(const std::vector<Bytes>& frames) {
  std::vector<Req> r;
  for (const auto& f : frames)
    r.push_back(
        {f.size() > 1 ? f[1] : uint8_t{0}, f.size() >= 8 ? static_cast<uint16_t>(f[2] << 8 | f[3]) : uint16_t{0}});
  return r;
}
inline std::ostream& operator<<(std::ostream& os, const Req& r) {
  return os << "fn " << int{r.fn} << " @" << std::hex << r.address << std::dec;
}

class EmLineTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 240;
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    gt10.CommDev(line);
    pel.CommDev(line);
    // A silent slave costs every attempt its time-out: one attempt keeps the tests of silence short.
    gt10.RepeatCount(1);
    pel.RepeatCount(1);
  }
  void TearDown() override {
    gt10.CommDev(nullptr);
    pel.CommDev(nullptr);
    line->DevStop();
  }
  // Function 7 answers this status byte.
  void Status(uint8_t stat) {
    slave.SetRawHook([stat](const Bytes& q) -> std::optional<Bytes> {
      if (q.size() >= 2 && q[1] == 7) return Bytes{q[0], 7, stat};
      return std::nullopt;
    });
  }
  void SetFloat(uint16_t reg, float f) { slave.SetHoldings(reg, Regs(f)); }
  void SetInputFloat(uint16_t reg, float f) {
    const auto r = Regs(f);
    slave.SetInput(reg, r[0]);
    slave.SetInput(static_cast<uint16_t>(reg + 1), r[1]);
  }

  stx::sim::ModbusSlave slave{kCom, 1};
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvGT10C gt10;
  OvPELC pel;
  OvSensor snr;
};

}  // namespace emtest
