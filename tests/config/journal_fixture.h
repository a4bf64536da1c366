#pragma once
// The protocol journal's tests share a run view over five device rows, one reference group and the journal file of
// the configuration state, and the parts a record cannot do without.
#include <cstdint>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "platform/text/vbstring.h"

namespace cfgtest {

inline std::size_t Parts(const std::string& line) { return stx::Split(line, ",").size(); }

// Parts 5 to 12 of a record after its date, time and three names: channel, size, direction, K, P, the run's time and
// both volumes, each followed by the writer's ",". A line needs them all to be a record.
inline constexpr const char* kEssentials = "2,50,1,1,0,60,10,9.9,";

class Journal : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    Cfg().CurTabView = 2;
    Cfg().Operator = "Иванов";
    // The run view: grid row r shows device row gridToRow[r].
    DevCore().TabWinRowsCount = [this] { return static_cast<int32_t>(gridToRow.size()); };
    DevCore().TabWinDRow = [this](int32_t r) {
      return r >= 0 && r < static_cast<int32_t>(gridToRow.size()) ? gridToRow[r] : 0;
    };
    PrtclFun::SetRunGroupsSource([this] { return groups; });
    // Each row names its meter, as a connected row does: no record is made of a row that names none.
    for (int32_t r = 1; r <= 5; ++r) Row(r).DevName("ЭМ");
  }
  OvSensor& Row(int32_t n) { return *DevRows()[n]; }
  std::vector<std::string> FileLines() {
    auto text = stx::files::ReadText1251(Cfg().ProtocolFile);
    return text ? stx::files::SplitLines(*text) : std::vector<std::string>{};
  }

  std::vector<int32_t> gridToRow{0, 1, 2, 3, 4, 5};
  PrtclFun::RunGroups groups{{1}, 61.5};
};

// Every number of two records: what a loaded line must give as its twin does.
inline void ExpectSameNumbers(const ProtRecord& got, const ProtRecord& want) {
  EXPECT_EQ(got.RunDate, want.RunDate);
  EXPECT_EQ(got.RunTime, want.RunTime);
  EXPECT_EQ(got.Link, want.Link);
  EXPECT_EQ(got.Diameter, want.Diameter);
  EXPECT_EQ(got.Direction, want.Direction);
  EXPECT_EQ(got.MainK, want.MainK);
  EXPECT_EQ(got.MainP, want.MainP);
  EXPECT_EQ(got.WorkTime, want.WorkTime);
  EXPECT_EQ(got.TmlVolume, want.TmlVolume);
  EXPECT_EQ(got.Volume, want.Volume);
  EXPECT_EQ(got.WaterTemp, want.WaterTemp);
  EXPECT_EQ(got.WaterPress, want.WaterPress);
  EXPECT_EQ(got.Reverse, want.Reverse);
  EXPECT_EQ(got.RangeMode, want.RangeMode);
  EXPECT_EQ(got.KVal, want.KVal);
  EXPECT_EQ(got.PVal, want.PVal);
  EXPECT_EQ(got.TimeShift, want.TimeShift);
  EXPECT_EQ(got.MaxQ, want.MaxQ);
}

}  // namespace cfgtest
