#pragma once
// The write of the service window's image as series 5xx and 7xx share it: the groups selected by the write mask,
// sent in a fixed order from the holding image, with the pause after a configuration write, the take-overs into the
// device row and the read-backs of what the meter recomputes. A unit of its own because the two series differ only
// in their channel and output ranges, in what follows a configuration write and in how the output links go out.
#include <cstdint>
#include <functional>

#include "drivers/multichannel/common/mc_driver.h"

class OvSensor;

namespace mc {

struct SectionPlan {
  int32_t chBeg, chEnd;    // channels written, from 0
  int32_t outBeg, outEnd;  // universal outputs written
  // The element of the installation scheme of channel c, for the calculation mode taken over.
  std::function<int32_t(int32_t c)> schemeElem;
  // After the configuration write and its pause (may add bits to flagw); empty: nothing.
  std::function<void(int32_t& flagw)> afterConfig;
  // 5xx: the links go out as the block of holding 27..35, read first so that outputs outside the range keep the
  // meter's values. 7xx: holding 27..28 from elements 26..27 in one request.
  bool linkBlock;
};

// Sends the selected groups; false from the first failed exchange on (see the series' drivers).
bool WriteSections(McDriver& d, OvSensor* snr, int32_t flagw, const SectionPlan& plan);

// The pause after a configuration write: a plain sleep, no window messages processed.
inline constexpr int32_t kConfigPauseMs = 1200;

// The address step of every series (bit 0x1): the network address and, at the new address, the response delay.
// An address outside 1..246 is not sent and the step fails, Node and the row unchanged.
bool WriteAddress(McDriver& d, OvSensor* snr);

// The calculation mode of an installation scheme: 6 chord, 2 U-elbow, otherwise 1.
inline int32_t CalcModeOfScheme(int32_t scheme) { return scheme == 4 ? 6 : scheme == 5 ? 2 : 1; }

}  // namespace mc
