#pragma once
// The results window's write tests share one fixture: the window on a rig of the test's with the row of the
// fixture's record as the selected device row, and the redraws of the device table's row the write asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/device/dev_globals.h"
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
};

}  // namespace resultstest
