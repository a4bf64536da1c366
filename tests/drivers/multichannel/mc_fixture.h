#pragma once
// The drivers of the multi-channel meters on a device line whose other end is a simulated meter of the series on a
// pseudo-terminal: the meter logs every request frame, its registers are set per test, and a raw hook scripts what
// a well-behaved meter would not answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "tests/drivers/common/frame_bytes.h"

namespace mctest {

namespace ui = stx::ui;
using drvtest::Bytes;
using drvtest::Hex;
using drvtest::WithCrc;
using Series = stx::sim::McMeterSim::Series;

// The function code, start address and count of a request frame.
struct Req {
  uint8_t fn;
  uint16_t address;
  uint16_t count;
  bool operator==(const Req&) const = default;
};
inline std::vector<Req> Reqs(const std::vector<Bytes>& frames) {
  std::vector<Req> r;
  for (const auto& f : frames)
    if (f.size() >= 8)
      r.push_back({f[1], static_cast<uint16_t>(f[2] << 8 | f[3]), static_cast<uint16_t>(f[4] << 8 | f[5])});
  return r;
}
inline std::ostream& operator<<(std::ostream& os, const Req& r) {
  return os << "fn " << int{r.fn} << " @" << r.address << " x" << r.count;
}
inline bool Sent(const std::vector<Bytes>& frames, Req q) {
  for (const Req& r : Reqs(frames))
    if (r == q) return true;
  return false;
}

// A line to a meter of one series; the driver of each series shares the line.
class McLineTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 243;
  explicit McLineTest(Series s = Series::S5xx, int channels = 4, int config = 0)
      : meter(s, kCom, 1, channels, config) {}
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    for (mc::McDriver* d : Drivers()) {
      d->CommDev(line);
      // A silent meter costs every attempt its time-out: one attempt keeps the tests of silence short.
      d->RepeatCount(1);
    }
    snr->Link(1);
    CurDev() = snr;
  }
  void TearDown() override {
    CurDev().reset();
    for (mc::McDriver* d : Drivers()) d->CommDev(nullptr);
    line->DevStop();
  }
  std::vector<mc::McDriver*> Drivers() { return {&dk5, &dk1, &dk7}; }

  stx::sim::McMeterSim meter;
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvDK5xxC dk5;
  OvDK1xxC dk1;
  OvDK7xxC dk7;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
};

class Mc1xxLineTest : public McLineTest {
 protected:
  Mc1xxLineTest() : McLineTest(Series::S1xx, 2, 0) {}
};
class Mc7xxLineTest : public McLineTest {
 protected:
  Mc7xxLineTest() : McLineTest(Series::S7xx, 4, 3) {}
};

}  // namespace mctest
