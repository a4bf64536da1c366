#pragma once
// The BitBus drivers on a device line whose other end is a simulated BitBus meter on a pseudo-terminal: the meter
// logs every request frame (without the wake-up) and answers by its model's command table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/bitbus_mass/fb/ovfbc.h"
#include "drivers/bitbus_mass/nok/ovnokc.h"
#include "drivers/bitbus_mass/zd/ovzdc.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/bitbus_mass/bb_sim.h"
#include "tests/drivers/common/frame_bytes.h"

namespace bbtest {

namespace ui = stx::ui;
using Bytes = std::vector<uint8_t>;
using drvtest::Hex;
using Model = stx::sim::BitBusMassSim::Model;

class BbLineTest : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 245;
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    for (bb::BitBusDriver* d : Drivers()) d->RepeatCount(1);  // one attempt keeps the tests of silence short
  }
  void TearDown() override {
    for (bb::BitBusDriver* d : Drivers()) d->CommDev(nullptr);
    line->DevStop();
    meter.reset();
  }
  std::vector<bb::BitBusDriver*> Drivers() { return {&nok, &fb, &zd}; }
  // A meter of the model on the line, every driver on the line.
  void Use(Model model) {
    line->DevStop();
    meter.reset();
    meter = std::make_unique<stx::sim::BitBusMassSim>(model, kCom);
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    for (bb::BitBusDriver* d : Drivers()) d->CommDev(line);
  }
  stx::sim::BitBusMassSim::Channel Ch(int c = 1) const { return meter->Values(c); }
  void SetCh(int c, const stx::sim::BitBusMassSim::Channel& v) { meter->SetValues(c, v); }
  // The command codes of the requests, in order.
  std::string Commands() const {
    std::string s;
    for (const auto& f : meter->Requests()) s.push_back(static_cast<char>(f[1]));
    return s;
  }

  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  std::unique_ptr<stx::sim::BitBusMassSim> meter;
  OvNOKC nok;
  OvFBC fb;
  OvZDC zd;
  OvSensor snr;
};

}  // namespace bbtest
