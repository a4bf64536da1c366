#pragma once
// The results window's write tests share one fixture: the window on a rig of the test's with the row of the
// fixture's record as the selected device row, and the redraws of the device table's row the write asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/electromagnetic/register.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/link/device/rig_fixture.h"
#include "tests/runs/results_fixture.h"

namespace resultstest {

// The rig with the row of the fixture's record as the selected device row.
template <class Rig>
class WriteFixture : public ResultsFixture<Rig> {
 protected:
  void SetUp() override {
    ResultsFixture<Rig>::SetUp();
    this->dev = this->snr;
    DevRows() = {nullptr, this->snr};
    CurDev() = this->snr;
    this->snr->KVal(1.02f);
    this->snr->PVal(0.3f);
    DevCore().TableUpdateRow = [this](OvSensor& row, int32_t n) {
      EXPECT_EQ(&row, this->snr.get());
      rowsUpdated.push_back(n);
    };
    DevCore().TabWinUpdateRow = [this](int32_t grow) { gridUpdated.push_back(grow); };
  }
  std::vector<int32_t> rowsUpdated, gridUpdated;

  // The first-generation meter, holding K 1.02, P 0.3 and Ду 50, identified and read as the device commands do, on
  // the rig's common channel; the row writes over the line. For a Rig of the line (devtest::RigTest).
  static constexpr uint16_t kGt10K = 0xC002, kGt10P = 0xC004;
  void ConnectGt10(stx::sim::Gt10Sim& meter) {
    EmDrivers::Register();
    DevBinding::CreateDrivers();
    this->snr->BdRate(19200);
    IdentTries() = 0;
    meter.SetSerial(4711);
    meter.SetHolding(0x4000, 50);
    meter.SetHoldingFloat(kGt10K, 1.02f);
    meter.SetHoldingFloat(kGt10P, 0.3f);
    this->Attach(devtest::kCommonChannel, meter);
    ASSERT_TRUE(DevConM::SetConnect(*this->snr));
    this->CloseAfterSuccess();
    int32_t cmd = 3;
    DevConM::DevCmd(this->snr, cmd);
    this->snr->UseRangePrj(-1);
  }
};

}  // namespace resultstest
