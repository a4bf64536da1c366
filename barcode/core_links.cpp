/*
 * Serves a fixed ascending table from static storage, so the returned span never dangles.
 */
#include "barcode/core_links.h"

#include <array>

namespace BarCodeM::core {

std::span<const double> DnList() {
  static constexpr std::array<double, 15> kDn = {10, 15, 20, 25, 32, 40, 50, 65, 80, 100, 125, 150, 200, 250, 300};
  return kDn;
}

}  // namespace BarCodeM::core
