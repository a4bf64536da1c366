/*
 * Holds the register layout and the calculations for the meter's standard settings, with no access
 * to the line. A group names a bank, a register, a count and the first image element. The groups
 * in ViewReads and ViewWrites have to agree on where a register lands, while StdFor relies on
 * ReadableConstant for its last value.
 */
#include "drivers/ultrasonic/alpo222/alpo222_protocol.h"

#include <cmath>

namespace alpo222 {

using us::Bank;
using us::Group;

int32_t Channel(int32_t link) { return link == 1 || link == 2 ? link - 1 : 0; }

std::vector<Group> ViewReads() {
  // A single takes two registers but one element: register 203 lands in element 50, so 211 belongs
  // to 54, as ViewWrites has it.
  return {{Bank::RInt, 324, 1, 10}, {Bank::WChr, 0, 3, 0},     {Bank::WChr, 31, 8, 11},  {Bank::WChr, 47, 2, 27},
          {Bank::WChr, 259, 4, 37}, {Bank::WChr, 269, 8, 41},  {Bank::WChr, 295, 5, 53}, {Bank::WChr, 393, 1, 62},
          {Bank::WInt, 3, 1, 0},    {Bank::WInt, 51, 2, 1},    {Bank::WInt, 263, 2, 7},  {Bank::WLng, 389, 1, 0},
          {Bank::WSng, 55, 2, 0},   {Bank::WSng, 71, 2, 8},    {Bank::WSng, 79, 2, 12},  {Bank::WSng, 87, 2, 16},
          {Bank::WSng, 155, 6, 28}, {Bank::WSng, 203, 10, 50}, {Bank::WSng, 357, 2, 68}, {Bank::WSng, 365, 2, 70},
          {Bank::RChr, 46, 2, 4},   {Bank::RChr, 210, 1, 14},  {Bank::RInt, 40, 2, 0},   {Bank::RInt, 48, 2, 6},
          {Bank::RLng, 52, 2, 0},   {Bank::RSng, 12, 2, 4},    {Bank::RSng, 36, 2, 16},  {Bank::RSng, 56, 4, 18}};
}

std::vector<ViewWrite> ViewWrites() {
  // The list does not follow the bit numbers: 7 stands first and 21 before 6. The address entry
  // skips register 1, which the read includes.
  return {{7, {{Bank::WChr, 393, 1, 62}}, After::Config},
          {0, {{Bank::WChr, 0, 1, 0}, {Bank::WChr, 2, 1, 2}}, After::Address},
          {1, {{Bank::WChr, 31, 2, 11}}},
          {2, {{Bank::WChr, 35, 2, 15}}},
          {3, {{Bank::WChr, 47, 2, 27}}},
          {4, {{Bank::WChr, 259, 4, 37}}},
          {5, {{Bank::WChr, 269, 4, 41}}},
          {21, {{Bank::WChr, 275, 2, 47}}},
          {6, {{Bank::WChr, 295, 5, 53}}},
          {8, {{Bank::WInt, 3, 1, 0}}},
          {9, {{Bank::WInt, 51, 2, 1}}},
          {10, {{Bank::WInt, 263, 2, 7}}},
          {11, {{Bank::WLng, 389, 1, 0}}, After::DevNum},
          {12, {{Bank::WSng, 55, 2, 0}}, After::ImpulseW},
          {13, {{Bank::WSng, 71, 2, 8}}},
          {14, {{Bank::WSng, 79, 2, 12}, {Bank::WSng, 365, 2, 70}}},
          {15, {{Bank::WSng, 87, 2, 16}, {Bank::WSng, 357, 2, 68}}},
          {16, {{Bank::WSng, 155, 6, 28}}, After::Diameter},
          {17, {{Bank::WSng, 203, 4, 50}}},
          {18, {{Bank::WSng, 211, 2, 54}}},
          {19, {{Bank::WSng, 215, 2, 56}}},
          {20, {{Bank::WSng, 219, 2, 58}}}};
}

float ReadableConstant(double n) {
  // The cap is itself rounded down, so anything above it ends as 999900.
  if (n > 999999) n = 999999;
  double r;
  if (n > 10000) {
    r = std::floor(n / 100) * 100;
  } else if (n > 1000) {
    r = std::floor(n / 10) * 10;
  } else if (n > 10) {
    r = std::floor(n);
  } else {
    r = std::floor(n * 10) / 10;
  }
  return static_cast<float>(r);
}

StdValues StdFor(float d, float v, float f) {
  StdValues out;
  // The factor is pi / 4 * 1e-6, from mm to m2. For d = 50, v = 12.6, f = 3000: s is about
  // 0.0019635, cutOff 0.2474, qmax 89.06, and the quotient 121261 becomes 121200.
  out.s = static_cast<float>(static_cast<double>(d) * d * 7.85398163e-7);
  out.valid = std::isfinite(out.s) && out.s != 0;
  if (!out.valid) return out;
  out.cutOff = static_cast<float>(static_cast<double>(out.s) * 126);
  const double sv = static_cast<double>(out.s) * v;
  out.qmax = static_cast<float>(sv * 3600);
  // A zero velocity would divide by zero, so it takes the cap instead.
  out.constant = ReadableConstant(sv != 0 ? f / sv : 999999);
  return out;
}

}  // namespace alpo222
