#pragma once
// The single-channel ultrasonic meter's rules as pure functions without a line: the firmware variant told from the
// identification text (which comes from the device, so it is fuzzed), the address rule of its register image, the
// requests of its service window's reads and writes per layout, the standard settings and the coefficient text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/common/register_image.h"
#include "drivers/ultrasonic/common/us_groups.h"

namespace alpo311 {

// The banks of the image by the meter's map.
inline constexpr drv::ImageSizes kImage{
    .WChr = 58, .WInt = 109, .WLng = 112, .WSng = 141, .RChr = 104, .RInt = 3, .RLng = 107, .RSng = 148};

// ---------------------------------------------------------------------------------------------------- variant
// The firmware variant 0..5 of an identification text.
int32_t VariantOf(std::string_view dname);
// The model text of a variant ("ЛОРК" for an unknown one).
std::string ModelText(int32_t v);
// Variants 3, 4 and 5 keep the late register layout; 4 and 5 the maximum flow in holding register 0xC144.
inline bool Late(int32_t v) { return v > 2; }
inline bool MaxQHeld(int32_t v) { return v == 4 || v == 5; }

// ---------------------------------------------------------------------------------------------------- addresses
// The image place of an address: its two top bits choose the bank (Chr, Int, Lng, Sng), the rest the element (Lng
// and Sng elements take two registers).
enum class Width { Chr, Int, Lng, Sng };
struct Place {
  Width width;
  int32_t elem;
  bool operator==(const Place&) const = default;
};
Place PlaceOf(int32_t address);
// A request of count values at address, into the place the rule gives it in the holding or the input banks.
us::Group At(bool holding, int32_t address, int32_t count);

// ---------------------------------------------------------------------------------------------------- the map
// The service window's reads of a variant before the maximum flow (steps 1 to 4) and after it (step 6).
std::vector<us::Group> ViewReadsFirst(int32_t v);
std::vector<us::Group> ViewReadsLast();

// What follows a written group besides the request.
enum class After {
  None,
  Output,    // register 19 alone when its output type is off, else 19 and 20
  ImpulseW,  // the row's pulse weight follows the conversion constant
  MaxQ,      // the maximum flow goes from the input image's element 0 to holding 0xC144
  Clock,     // the clock is computed from the shift in half hours before it is written
  DevNum,    // the row's serial-number text follows the written number
  NetAddr,   // the row and the driver take the new address
};
struct ViewWrite {
  int32_t bit;
  us::Group group;
  After after = After::None;
};
// The service window's write groups of a variant, in their order; a group runs when its bit is set.
std::vector<ViewWrite> ViewWrites(int32_t v);

// ---------------------------------------------------------------------------------------------------- standard
// Pulse period of output 1, ms.
int16_t StdPulsePeriod(int32_t v);
// Conversion constant of output 1 (pulses per m3); weight the pulse weight in l per pulse at the nominal diameter.
double StdConstant(int32_t v, double weight);
// Flow cut-off (m3/h) at the nominal diameter dn (mm).
double StdCutOff(int32_t v, double dn);
// Upper flow limit of output 1 for a maximum flow (m3/h): the next whole number above its whole part.
float StdUpperLimit(float maxQ);

// ---------------------------------------------------------------------------------------------------- ranges
// The flow (m3/h) of a velocity (m/s) at the nominal diameter while the operator edits, and the velocity of a flow;
// a diameter of 0 gives no value (nullopt): the other row is left as it is.
std::optional<double> EditFlow(double v, double dn);
std::optional<double> EditVelocity(double q, double dn);
// The corrected transition velocity of the range read: P1 / (DN² × …) + v0 × K1, the first term 0 at DN 0.
double TransitionVelocity(float p1, float k1, float v0, double dn);

// The coefficient text kept with the row: "КАЛКО=" K1|P1|K2|P2, "Зав.№ ИУ", "dT0 " dT0, "Доп. " delay.
// (Defined with the driver, which formats it as the parameter texts are.)
std::string KPText(float k1, float p1, float k2, float p2, float dt0, float delay);

}  // namespace alpo311
