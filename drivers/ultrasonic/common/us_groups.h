#pragma once
// The requests of the ultrasonic meters' register maps as data, so that the maps are written (and checked) as tables
// apart from the line: a request names the image bank it fills or sends, its first register and its count.
#include <cstdint>
#include <ostream>

namespace us {

// A bank of the image by the function that reads it (W: holding, 3; R: input, 4) and its element type.
enum class Bank { WChr, WInt, WLng, WSng, RChr, RInt, RLng, RSng };
// One request of a register map: count values from address into the bank's elements from elem on.
struct Group {
  Bank bank;
  int32_t address;
  int32_t count;
  int32_t elem;
  bool operator==(const Group&) const = default;
};
inline bool Holding(Bank b) { return b == Bank::WChr || b == Bank::WInt || b == Bank::WLng || b == Bank::WSng; }
// Registers a value of the bank takes on the wire.
inline int32_t RegsPer(Bank b) {
  return b == Bank::WLng || b == Bank::WSng || b == Bank::RLng || b == Bank::RSng ? 2 : 1;
}
inline std::ostream& operator<<(std::ostream& os, const Group& g) {
  return os << (Holding(g.bank) ? "holding " : "input ") << g.address << " x" << g.count << " -> " << g.elem;
}

}  // namespace us
