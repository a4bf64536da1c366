#pragma once
// The list of nominal diameters that the order object matches a device's diameter against. It is the
// application core's DnList; kept here until the core's unit and diameter tables can be linked from this library.
#include <span>

namespace BarCodeM::core {

// The nominal diameters 10 .. 300, ascending (indexes 0 to 14).
std::span<const double> DnList();

}  // namespace BarCodeM::core
