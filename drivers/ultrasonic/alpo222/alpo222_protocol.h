#pragma once
// The two-channel ultrasonic meter's rules as pure functions without a line: the channel of a row, the requests of
// its service window's reads and writes, the standard settings' values in the meter's single precision, and the
// coefficient text.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/common/register_image.h"
#include "drivers/ultrasonic/common/us_groups.h"

namespace alpo222 {

// The banks of the image by the meter's map.
inline constexpr drv::ImageSizes kImage{
    .WChr = 88, .WInt = 14, .WLng = 8, .WSng = 86, .RChr = 19, .RInt = 16, .RLng = 15, .RSng = 57};

// The 0-based channel of a row's Link: Link - 1 when that is 0 or 1, else 0 (channel 1).
int32_t Channel(int32_t link);

// The service window's reads in their order.
std::vector<us::Group> ViewReads();

// What a written group brings about besides its requests.
enum class After {
  None,
  Config,    // the wait, the output links forced by the configuration and their group added
  Address,   // the new address for the row and the driver, then the answer delay at the new address
  DevNum,    // the row's serial-number text follows the written number
  ImpulseW,  // the pulse constants are read back for the row
  Diameter,  // the inner diameters are read back for the row
};
struct ViewWrite {
  int32_t bit;
  std::vector<us::Group> groups;  // each one request, the next only after the one before succeeded
  After after = After::None;
};
std::vector<ViewWrite> ViewWrites();

// The bench settings of a meter whose channel 1 has the inner diameter d (mm), with the maximum velocity v (m/s)
// and the maximum pulse frequency f (Hz) it is given: the cross-section, the cut-off, the upper flow and the pulse
// constant, each as the meter's single. valid is false when the cross-section is 0 or not finite: then no setting
// derived from it is written.
struct StdValues {
  float s = 0, cutOff = 0, qmax = 0, constant = 0;
  bool valid = false;
};
StdValues StdFor(float d, float v, float f);
// The pulse constant of a quotient n: at most 999999, then down to a readable step (hundreds above 10000, tens above
// 1000, units above 10, else tenths).
float ReadableConstant(double n);

// "КАЛКО=" K1|P1|K2|P2 of a channel.
// (Defined with the driver, which formats it as the parameter texts are.)
std::string KPText(float k1, float p1, float k2, float p2);

}  // namespace alpo222
