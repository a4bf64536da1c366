#pragma once
// The cosine fit of the comparator tuning of the single-channel ultrasonic meter: a comparator at level x above the
// zero level cuts a signal of amplitude A and frequency f (MHz) after a half-wave length y (µs) with
// x = A cos(π f y). Two paths measured at the same levels share the frequency and have amplitudes of their own.
#include <cstdint>
#include <span>

namespace SplPubV {

// Fits the amplitudes a and b of the two paths (levels x, half-wave lengths y1 and y2) and, with full, their common
// frequency f, which is read as the starting frequency. The fit works over the indexes all three lists hold. Result:
// the iterations run (0 to 1000; 0 without full or with one sample), -1 when the lists share no index, -2 when a sum
// that divides is 0. A zero amplitude counts its path's angle terms as 0 in the frequency step.
int32_t ApproxiCos(std::span<const double> x, std::span<const double> y1, std::span<const double> y2, double& a,
                   double& b, double& f, bool full);

}  // namespace SplPubV
