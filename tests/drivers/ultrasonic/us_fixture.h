#pragma once
// The ultrasonic drivers on a device line whose other end is a plain ModBus slave on a pseudo-terminal: it logs
// every request frame, its registers are set per test, and its raw hook and faults script what a well-behaved meter
// would not answer.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/common/clock.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/modbus_slave.h"
#include "tests/drivers/common/frame_bytes.h"

namespace ustest {

namespace ui = stx::ui;
using drvtest::Bytes;
using drvtest::Hex;
using drvtest::WithCrc;

// The drivers with their private primitives open to the tests.
class Open311 : public OvALPO311C {
 public:
  using OvALPO311C::ReadWLng;
  using OvALPO311C::WriteWLng;
};
class Open222 : public OvALPO222C {
 public:
  using OvALPO222C::ReadWLng;
  using OvALPO222C::WriteWLng;
};

class UsLineTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 245;
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    for (us::UsDriver* d : std::vector<us::UsDriver*>{&d311, &d222}) {
      d->CommDev(line);
      // A silent meter costs every attempt its time-out: one attempt keeps the tests of silence short.
      d->RepeatCount(1);
    }
    snr->Link(1);
    CurDev() = snr;
  }
  void TearDown() override {
    drv::SetClock(nullptr);
    CurDev().reset();
    d311.CommDev(nullptr);
    d222.CommDev(nullptr);
    line->DevStop();
  }

  void PutFloat(uint16_t reg, float f) {
    const auto u = std::bit_cast<uint32_t>(f);
    slave.SetHolding(reg, static_cast<uint16_t>(u >> 16));
    slave.SetHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
  }
  void PutInputFloat(uint16_t reg, float f) {
    const auto u = std::bit_cast<uint32_t>(f);
    slave.SetInput(reg, static_cast<uint16_t>(u >> 16));
    slave.SetInput(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
  }
  void PutLong(uint16_t reg, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    slave.SetHolding(reg, static_cast<uint16_t>(u >> 16));
    slave.SetHolding(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(u & 0xFFFF));
  }
  float Float(uint16_t reg) const {
    return std::bit_cast<float>(uint32_t{slave.Holding(reg)} << 16 | slave.Holding(static_cast<uint16_t>(reg + 1)));
  }
  // Every request from now on answers the exception code.
  void ExceptionsFromNow(uint8_t code = 2) {
    slave.SetRawHook([code](const Bytes& q) { return std::optional<Bytes>(Bytes{q[0], uint8_t(q[1] | 0x80), code}); });
  }

  stx::sim::ModbusSlave slave{kCom, 1};
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  Open311 d311;
  Open222 d222;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
};

}  // namespace ustest
