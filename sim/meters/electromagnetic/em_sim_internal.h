#pragma once
// What the simulated electromagnetic meters share inside their folder: the register maps as tables of address
// runs, each with the firmware variants that have it, and the texts the meters identify themselves with.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "sim/meters/electromagnetic/em_sim.h"

namespace stx::sim::em {

// Variants as bits: bit v for variant v.
inline constexpr uint8_t kAll = 0xFF;
constexpr uint8_t Variants(std::initializer_list<int> list) {
  uint8_t mask = 0;
  for (const int v : list) mask = static_cast<uint8_t>(mask | (1u << v));
  return mask;
}
constexpr uint8_t AllBut(int v) { return static_cast<uint8_t>(kAll & ~(1u << v)); }

struct Run {
  EmMeterSim::Bank bank;
  uint16_t first, last;  // inclusive
  uint8_t variants;
};

// Whether a run of the map holds the address for the variant (variant outside 0..7: only runs of every variant).
template <size_t N>
bool InMap(const Run (&map)[N], EmMeterSim::Bank bank, uint16_t reg, int variant) {
  const uint8_t bit = variant >= 0 && variant <= 7 ? static_cast<uint8_t>(1u << variant) : 0;
  for (const Run& r : map) {
    if (r.bank != bank || reg < r.first || reg > r.last) continue;
    if (r.variants == kAll || (r.variants & bit) != 0) return true;
  }
  return false;
}

// A float or a 32-bit integer as its two registers, most significant word first.
uint32_t FloatBits(float value);
float BitsFloat(uint32_t bits);

}  // namespace stx::sim::em
