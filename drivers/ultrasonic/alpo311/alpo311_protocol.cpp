/*
 * Turns an identification text into a variant number 0 to 5, and that number then picks the model
 * text, the register groups and the standard settings. Register addresses pass through one rule,
 * PlaceOf, which At uses to add a bank and an element to a request, so the read and write lists
 * state just addresses and counts. The flow and velocity conversions take a diameter instead of a
 * variant. Nothing here keeps state or talks to the meter.
 */
#include "drivers/ultrasonic/alpo311/alpo311_protocol.h"

#include <cmath>

#include "platform/text/vbstring.h"

namespace alpo311 {

using us::Bank;
using us::Group;

// ---------------------------------------------------------------------------------------------------- variant
int32_t VariantOf(std::string_view dname) {
  if (stx::Like(dname, "*78.00.##.##*")) {
    if (stx::Like(dname, "*78.00.0[01].##*")) return stx::Like(dname, "*78.00.00.0[12]*") ? 0 : 1;
    if (stx::Like(dname, "*78.00.[12]0.##*")) return 3;
    if (stx::Like(dname, "*78.00.30.##*")) return 4;
    return 0;
  }
  const std::string up = stx::UCase(dname);
  if (stx::Like(up, "TORVEX KEL 76.02.##.##*")) return 2;
  if (stx::Like(up, "*68.00.01.00*")) return 5;
  return 0;
}

std::string ModelText(int32_t v) {
  switch (v) {
    case 2:
      return "КEL";  // a Cyrillic К, then Latin E and L
    case 3:
      return "GIR-S";
    case 4:
      return "АЛПО-011";
    case 5:
      return "НОК-К";
    default:
      return "ЛОРК";
  }
}

// ---------------------------------------------------------------------------------------------------- addresses
Place PlaceOf(int32_t address) {
  // 0xC0D4 lies 212 registers past 0xC000 and so is Sng element 106; an odd address rounds down to
  // the element that contains it.
  const int32_t a = address & 0xFFFF;
  if (a < 0x4000) return {Width::Chr, a};
  if (a < 0x8000) return {Width::Int, a - 0x4000};
  if (a < 0xC000) return {Width::Lng, (a - 0x8000) / 2};
  return {Width::Sng, (a - 0xC000) / 2};
}

Group At(bool holding, int32_t address, int32_t count) {
  const Place p = PlaceOf(address);
  static constexpr Bank kHold[] = {Bank::WChr, Bank::WInt, Bank::WLng, Bank::WSng};
  static constexpr Bank kInput[] = {Bank::RChr, Bank::RInt, Bank::RLng, Bank::RSng};
  // The width is the index into both tables, so their order must stay that of Width.
  const auto w = static_cast<size_t>(p.width);
  return {holding ? kHold[w] : kInput[w], address & 0xFFFF, count, p.elem};
}

// ---------------------------------------------------------------------------------------------------- the map
namespace {
Group H(int32_t a, int32_t n) { return At(true, a, n); }
Group I(int32_t a, int32_t n) { return At(false, a, n); }
}  // namespace

std::vector<Group> ViewReadsFirst(int32_t v) {
  std::vector<Group> r{H(0, 2)};
  if (Late(v)) {
    // The late layout leaves register 9 out, so the run 6 to 11 of the early one is split in two.
    r.insert(r.end(), {H(6, 3), H(10, 2), H(17, 1), H(50, 4)});
  } else {
    r.insert(r.end(), {H(6, 6), H(14, 1), H(0x4002, 1)});
  }
  // Counts are values, not registers: four from 0xC0C8 fill WSng 100 to 103, two fill 100 and 101.
  r.insert(r.end(), {H(19, 2), H(0x4064, 4), H(0x8000, 1), H(0xC0C8, Late(v) ? 4 : 2), H(0xC0D2, 4), H(0xC0DC, 2),
                     H(0xC0E4, 1), I(102, 2)});
  return r;
}

std::vector<Group> ViewReadsLast() { return {I(0xC0D0, 1), I(0xC0D4, 6), H(0x800A, 1)}; }

std::vector<ViewWrite> ViewWrites(int32_t v) {
  const bool late = Late(v);
  std::vector<ViewWrite> w{{0, H(1, 1)}, {1, H(6, late ? 3 : 6)}};
  if (late) w.insert(w.end(), {{13, H(10, 2)}, {15, H(17, 1)}, {14, H(50, 4)}});
  // The position in the list sets the order of writing, not the bit number.
  w.insert(w.end(), {{2, H(19, 2), After::Output},
                     {3, H(0x4002, 1)},
                     {4, H(0x4066, 2)},
                     {5, H(0xC0D6, 2), After::ImpulseW},
                     {6, H(0xC0DC, 2)}});
  if (!late) w.push_back({7, H(14, 1)});
  // Late variants read four values from 0xC0C8 but write three, which leaves out WSng 103, the
  // diameter. The network address stands last, so no group of the same pass follows the change of
  // address.
  w.insert(w.end(), {{8, H(0x4064, 2)},
                     {9, H(0xC0C8, late ? 3 : 2)},
                     {10, H(0xC0D4, 1)},
                     {11, H(0xC0D2, 1)},
                     {12, H(0xC0E4, 1)},
                     {19, H(0xC144, 1), After::MaxQ},
                     {16, H(0x800A, 1), After::Clock},
                     {18, H(0x8000, 1), After::DevNum},
                     {17, H(0, 1), After::NetAddr}});
  return w;
}

// ---------------------------------------------------------------------------------------------------- standard
int16_t StdPulsePeriod(int32_t v) { return MaxQHeld(v) ? 50 : 100; }

double StdConstant(int32_t v, double weight) {
  if (MaxQHeld(v)) return 1000;
  constexpr double kMax = 200000;
  // A table without a weight for the size gives the largest constant, not a division by 0.
  if (!(weight > 0)) return kMax;
  // The 0.01 lifts a quotient that rounding left just under a whole number, so 99.995 gives 100,
  // while a weight of 3 gives 333.
  const double n = std::floor(1000 / weight + 0.01);
  return n > kMax ? kMax : n;
}

double StdCutOff(int32_t v, double dn) {
  if (MaxQHeld(v)) {
    // These three sizes get more than the formula would give: at 15 it yields about 0.0064, not
    // 0.008.
    if (dn == 15) return 0.008;
    if (dn == 20) return 0.012;
    if (dn == 25) return 0.02;
    return dn * dn * 0.000028274375;
  }
  return dn * dn * 0.0000226195;
}

// A whole maximum moves up too: 12.0 and 12.7 both give 13.
float StdUpperLimit(float maxQ) { return static_cast<float>(std::floor(static_cast<double>(maxQ)) + 1); }

// ---------------------------------------------------------------------------------------------------- ranges
namespace {
constexpr double kEditFactor = 0.002827433;
constexpr double kReadFactor = 0.00282743338823081;
}  // namespace

std::optional<double> EditFlow(double v, double dn) {
  const double f = dn * dn * kEditFactor;
  // The negated test also catches a NaN diameter. At diameter 50 the factor is about 7.07, so 1
  // m/s becomes 7.07 m3/h and EditVelocity turns it back.
  if (!(f > 0) || !std::isfinite(f)) return std::nullopt;
  return v * f;
}

std::optional<double> EditVelocity(double q, double dn) {
  const double f = dn * dn * kEditFactor;
  if (!(f > 0) || !std::isfinite(f)) return std::nullopt;
  return q / f;
}

double TransitionVelocity(float p1, float k1, float v0, double dn) {
  const double f = dn * dn * kReadFactor;
  const double first = f > 0 && std::isfinite(f) ? p1 / f : 0.0;
  // P1 is a flow offset and is divided into a velocity first, while K1 is a plain multiplier and
  // still applies at diameter 0.
  return first + static_cast<double>(v0) * k1;
}

}  // namespace alpo311
