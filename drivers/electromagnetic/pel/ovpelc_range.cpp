/*
 * Pairs each range-table register address with its image index and supplies the default boundary.
 */
#include "drivers/electromagnetic/pel/ovpelc.h"

#include "base/lists.h"

em::RangeMap OvPELC::Map() const { return {0x4017, 23, 0xC0D2, 105, 0xC034, 26}; }

double OvPELC::DefaultBoundary(const OvSensor&) const { return SplPubV::Lists().RangeBounds[0]; }
