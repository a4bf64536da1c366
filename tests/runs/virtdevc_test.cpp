// The virtual-device holder: a new object, the row it stands for, its factor, and its member list with the bounds
// of the array it was given (other lower bounds than 0, no bounds at all, bounds at the ends of the 32-bit range).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "runs/virtdevc.h"

namespace {

using Arr = VirtDevC::LongArray;
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(VirtDevTest, ANewObjectStandsForNothing) {
  const VirtDevC v;
  EXPECT_EQ(v.Pointer(), -1);
  EXPECT_EQ(v.Weight(), 0);
  EXPECT_EQ(v.LoBound(), 0);
  EXPECT_EQ(v.UpBound(), -1);
  for (int32_t i : {0, -1, 1, kMin, kMax}) EXPECT_EQ(v.ListElem(i), -1) << i;
}

TEST(VirtDevTest, PointerAndWeightKeepNoNegativeValue) {
  const struct { int32_t set, got; } pointers[] = {{7, 7}, {0, 0}, {-1, -1}, {-7, -1}, {kMin, -1}, {kMax, kMax}};
  for (const auto& c : pointers) {
    VirtDevC v;
    v.Pointer(c.set);
    EXPECT_EQ(v.Pointer(), c.got) << c.set;
  }
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double set, got;
  } weights[] = {{-0.5, -1},       {0, 0},     {-0.0, 0},          {2.5, 2.5},
                 {1e-300, 1e-300}, {-inf, -1}, {std::nan(""), -1}, {-1e-300, -1}};
  for (const auto& c : weights) {
    VirtDevC v;
    v.Weight(3);
    v.Weight(c.set);
    EXPECT_EQ(v.Weight(), c.got) << c.set;
  }
}

// The list takes the given array's bounds; what lies outside them reads -1 and takes no writes.
TEST(VirtDevTest, TheListKeepsTheArraysBounds) {
  const struct {
    Arr in;
    int32_t lo, up;
  } cases[] = {
      {{1, {3, 5, 12}}, 1, 3},
      {{0, {4}}, 0, 0},
      {{-2, {7, 8, 9}}, -2, 0},
      {{-5, {1, 2}}, -5, -4},
      {{0, {}}, 0, -1},
      {{5, {}}, 5, 4},
      {{kMin, {11, 12}}, kMin, kMin + 1},
      {{kMax - 1, {21, 22}}, kMax - 1, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lo " << c.in.Lo << " n " << c.in.Values.size());
    VirtDevC v;
    v.ArrElem(c.in);
    EXPECT_EQ(v.LoBound(), c.lo);
    EXPECT_EQ(v.UpBound(), c.up);
    for (std::size_t k = 0; k < c.in.Values.size(); ++k)
      EXPECT_EQ(v.ListElem(c.lo + static_cast<int32_t>(k)), c.in.Values[k]) << k;
    // Just outside, and far outside, the bounds.
    std::vector<int32_t> outside{kMin, kMax};
    if (c.lo > kMin) outside.push_back(c.lo - 1);
    if (c.up < kMax) outside.push_back(c.up + 1);
    for (int32_t i : outside) {
      if (i >= c.lo && i <= c.up) continue;
      EXPECT_EQ(v.ListElem(i), -1) << i;
      v.ListElem(i, 99);
      EXPECT_EQ(v.ListElem(i), -1) << i;
    }
    // A write inside lands on its element only.
    if (c.up >= c.lo) {
      v.ListElem(c.up, 42);
      EXPECT_EQ(v.ListElem(c.up), 42);
      if (c.up > c.lo) {
        EXPECT_EQ(v.ListElem(c.lo), c.in.Values.front());
      }
    }
  }
}

TEST(VirtDevTest, TheListIsACopyOfItsOwn) {
  Arr rows{1, {3, 5, 12}};
  VirtDevC v;
  v.ArrElem(rows);
  rows.Values[0] = 77;
  EXPECT_EQ(v.ListElem(1), 3);
  v.ListElem(2, 6);
  EXPECT_EQ(rows.Values[1], 5);
}

// An array without bounds empties the object, whatever bounds the list had before, negative ones included: the
// rows it held must not stay members.
TEST(VirtDevTest, AnArrayWithoutBoundsEmptiesTheObject) {
  const Arr before[] = {{0, {3, 5, 12}}, {1, {3, 5, 12}}, {-3, {3, 5, 12}}, {-10, {1, 2}}, {kMin, {4}}};
  for (const Arr& b : before) {
    SCOPED_TRACE(b.Lo);
    VirtDevC v;
    v.ArrElem(b);
    v.ArrElem(std::nullopt);
    EXPECT_EQ(v.LoBound(), 0);
    EXPECT_EQ(v.UpBound(), -1);
    for (int32_t k = 0; k < static_cast<int32_t>(b.Values.size()); ++k) EXPECT_EQ(v.ListElem(b.Lo + k), -1) << k;
  }
}

TEST(VirtDevTest, ANewArrayReplacesTheList) {
  VirtDevC v;
  v.ArrElem(Arr{-3, {1, 2, 3}});
  v.ArrElem(Arr{2, {8, 9}});
  EXPECT_EQ(v.LoBound(), 2);
  EXPECT_EQ(v.UpBound(), 3);
  for (int32_t i = -3; i < 2; ++i) EXPECT_EQ(v.ListElem(i), -1) << i;
  EXPECT_EQ(v.ListElem(2), 8);
  EXPECT_EQ(v.ListElem(3), 9);
}

// An array whose upper bound would lie beyond 32 bits has no bounds a caller could name: it is taken as one
// without bounds rather than wrapping to a negative upper bound.
TEST(VirtDevTest, BoundsBeyondThirtyTwoBitsAreNoBounds) {
  VirtDevC v;
  v.ArrElem(Arr{0, {1, 2}});
  v.ArrElem(Arr{kMax, {5, 6}});
  EXPECT_EQ(v.LoBound(), 0);
  EXPECT_EQ(v.UpBound(), -1);
  EXPECT_EQ(v.ListElem(kMax), -1);
  v.ArrElem(Arr{kMax, {5}});
  EXPECT_EQ(v.LoBound(), kMax);
  EXPECT_EQ(v.UpBound(), kMax);
  EXPECT_EQ(v.ListElem(kMax), 5);
}

}  // namespace
