#pragma once
// The register map of the later electromagnetic meter as data: the firmware variant told from the identification
// text, the runs of registers the service window reads and writes per variant, the standard settings register by
// register, and the time conversions of the device clock. Pure functions without a line, so that the rules are
// checked from tables and the identification text, which comes from the device, can be fuzzed.
//
// Addresses are absolute (an element of a bank sits at the bank's base plus its index, twice the index for the
// two-register banks), so a run names its image element by its address alone.
#include <cstdint>
#include <string_view>
#include <vector>

namespace gt77_protocol {

// ---------------------------------------------------------------------------------------------------- variant
// The variant of a version number N (the eight characters after "41." without their dots): 1 to 7, 0 unknown.
int32_t VariantOfNumber(int64_t n);
// The variant of an identification text: 0 without "41." or when what follows is not a whole number. Never reads
// past the text, whatever it holds.
int32_t VariantOfText(std::string_view dname);
// Variants 3, 6 and 7 share the later register set (the detector by register, the units word, other tables).
inline bool LaterSet(int32_t v) { return v == 3 || v == 6 || v == 7; }

// The float the meter's pulse output gives pulses per litre by (its conversion constant) and its image index: the
// row's weight is read from it and written to it, whichever door writes the constant.
inline constexpr uint16_t kPulseConstant = 0xC02E;
inline constexpr int32_t kPulseConstantIndex = (kPulseConstant - 0xC000) / 2;

// ---------------------------------------------------------------------------------------------------- runs
enum class Bank { Holding, Input, Coil, Discrete };
enum class Width { Word, Long, Float };  // 16-bit, 32-bit integer, 32-bit float

// count values (not registers) from addr on; coils and discrete inputs count bits.
struct Run {
  Bank bank;
  uint16_t addr;
  int16_t count;
  bool operator==(const Run&) const = default;
};
// The width of the values at an address of a register bank: below 0x8000 16-bit, below 0xC000 32-bit integers,
// above floats; bits for coils and discrete inputs (Word).
Width WidthOf(Bank bank, uint16_t addr);
// The image index of an address: the address less its bank's base, halved in the two-register banks.
int32_t IndexOf(Bank bank, uint16_t addr);

// The reads of the service window in their order, steps 1 to 14; a variant without a step has no run there.
// Step 11 (Qmax into the row) is no read and comes after the runs of step 10 (first `runsBeforeQmax` runs).
struct ViewReads {
  std::vector<Run> runs;
  size_t runsBeforeQmax = 0;
};
ViewReads ReadsForView(int32_t variant);

// The groups the service window writes, in their order; a group is sent when its bit is set in the group word.
enum class After {
  None,
  NetAddr,         // the row and the driver take the new address, unless an external address is in force
  DevNum,          // the row's serial-number text follows the written number
  ImpulseW,        // the row's pulse weight follows the conversion constant
  DetectorSwitch,  // variant 4: the detector is switched in steps, not by the runs
  Clock,           // variant 7: the clock is computed from the shift before it is written
};
struct ViewGroup {
  uint32_t bit;
  std::vector<Run> runs;  // each one request, from the image
  After after = After::None;
};
std::vector<ViewGroup> GroupsForView(int32_t variant);

// ---------------------------------------------------------------------------------------------------- standard
// One request of the standard settings: values from addr on, of the width of that address.
struct StdWrite {
  uint16_t addr;
  std::vector<double> values;
  bool operator==(const StdWrite&) const = default;
};
struct StdInput {
  int32_t variant = 0;
  bool reverse = false;         // the row's execution measures reverse flow
  std::string_view dmode;       // the modification code
  double dnPulse = 0;           // DnTab02 (DnTab04 in the later set) at the nominal diameter
  double dnConst = 0;           // DnTab03 (DnTab05)
  int32_t detectorLater = 0;    // the empty-pipe setting of variants 3, 6, 7
  int32_t detectorEarlier = 0;  // that of variants 4 and 5
};
// The cut-off of the standard settings: 2 (0.2 %) when the leading number of the modification code modulo 100 is
// below 40, else 1; a code without a leading number counts as 0.
int16_t CutOffOfDMode(std::string_view dmode);
// The writes up to the conversion constants, after which a meter in service mode refuses the rest.
std::vector<StdWrite> StdWritesFirst(const StdInput& in);
// The writes after that check, before the end command; kr is the K of the reverse pairs when the row cannot
// reverse (the caller reads it for the later set, else 0).
std::vector<StdWrite> StdWritesRest(const StdInput& in, float kr);
// Whether the reverse pairs of the rest need the range-II K read first.
inline bool NeedsRangeTwoK(const StdInput& in) { return !in.reverse && LaterSet(in.variant); }

// ---------------------------------------------------------------------------------------------------- clock
// Seconds since 1 January 1970 of a local time given in days since then, moved by a shift in half hours, rounded
// half to even (the device counts local time).
int32_t ClockSeconds(double nowDays, int32_t shiftHalfHours);
// The device clock less the computer's, in hours, in steps of half an hour (halves upwards).
double TimeShiftHours(int32_t deviceSeconds, double nowDays);
// Days since 1 January 1970 of the computer's local time now.
double LocalDaysNow();

}  // namespace gt77_protocol
