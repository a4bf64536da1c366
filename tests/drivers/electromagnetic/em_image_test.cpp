// The register image of the electromagnetic meters: values kept as their registers hold them.
#include <gtest/gtest.h>

#include <array>
#include <bit>

#include "drivers/electromagnetic/common/em_common.h"
#include "em_fixture.h"

namespace emtest {
namespace {

TEST(EmImage, HystEKeepsTenthsThatFitTheRegister) {
  struct Case {
    double v;
    int16_t stored;
  };
  // 25.6 would be 256, beyond the register: the last value stays.
  const Case cases[] = {{2.35, 24}, {25.6, 24}, {25.5, 255}, {0.0, 0}, {-0.04, 0}, {-0.06, 0}};
  OvGT10C gt10;
  OvPELC pel;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    gt10.HystE(3, c.v);
    pel.HystE(134, c.v);
    EXPECT_EQ(gt10.MRegWChr(3), c.stored);
    EXPECT_EQ(pel.MRegWChr(134), c.stored);
  }
  gt10.MRegWChr(3, 24);
  EXPECT_DOUBLE_EQ(gt10.HystE(3), 2.4);
}

}  // namespace
}  // namespace emtest
