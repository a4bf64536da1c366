#pragma once
// The mass transmitter's driver on a device line whose other end is the simulated transmitter on a
// pseudo-terminal: the transmitter logs every request frame, and its register map is set per test.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/bitbus_mass/mass/massc.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/bitbus_mass/mass_sim.h"
#include "tests/drivers/common/frame_bytes.h"

namespace masstest {

using Bytes = std::vector<uint8_t>;
using drvtest::Hex;
using drvtest::WithCrc;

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
        {f.size() > 1 ? f[1] : uint8_t{0}, f.size() >= 4 ? static_cast<uint16_t>(f[2] << 8 | f[3]) : uint16_t{0}});
  return r;
}
inline std::ostream& operator<<(std::ostream& os, const Req& r) {
  return os << "fn " << int{r.fn} << " @" << r.address;
}

class MassLineTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 245;
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    mass.CommDev(line);
    // A silent transmitter costs every attempt its time-out: one attempt keeps the tests of silence short.
    mass.RepeatCount(1);
    snr->Link(1);
    snr->Connected(MassC::kTypeCode);
    CurDev() = snr;
  }
  void TearDown() override {
    CurDev().reset();
    mass.CommDev(nullptr);
    line->DevStop();
  }

  stx::sim::MassSim sim{kCom, 1};
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  MassC mass;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
};

}  // namespace masstest
