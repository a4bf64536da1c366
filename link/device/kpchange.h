#pragma once
// What a pair K, P does to a meter's readings: the change, against the pair the meter holds, that writing another
// pair makes to what the meter reads at a flow, by the rule of the row's calculation type, and the range of flows
// a meter is judged over. A unit of its own below the windows because every door through which a pair reaches a
// meter (the device table, a service window's range table, the results window, a standard set-up) asks the same
// question before the write, and the coefficient rule (kpguard.h), which stands where every door passes, needs it.
// The results window's fits use the same rule for the same change.
//
// The rule every value written into a meter keeps, whichever door writes it (the device table's row write, a pasted
// row, the results window, the range window, a service window's row or table, a standard set-up): what the value
// does to the meter's reading decides, worked out by the meter's own conversion. A change of the reading beyond
// KPGuard::kPairChange anywhere in the meter's range is asked about with its figure before anything is sent ("Нет"
// the default, and nothing goes on "Нет"); a smaller one goes without a question; a value the meter cannot hold (a
// K of 0 or less, a bore of 0 or less) is refused with words; after the write the row shows what the meter holds,
// read back (KPGuard::TakenAsSent, and after a write whose replies were lost KPGuard::SayWhatTheMeterHolds). Held
// values are the meter's as the door last read them: a service window's as it has just read them, the device row's
// as read at its last good read (MeterK, MeterP, HeldDiameter), never a row's typed one.
//
// The class of values so judged is taken from the meters' conversions, not from a list of doors: a value is in it when
// the conversion by which the meter makes its reading uses it.
// - Every meter here measures a velocity and makes it a flow over the bore it holds, the reading following the square
//   of the diameter: "Ду" (the electromagnetic meters' nominal diameter, GT10 and GT77 H 0x4000, PEL H 0x4016; the
//   ultrasonic meters' and the LIM's inner diameter), and every row the bore is made of: the multi-channel meters'
//   (1xx, 5xx, 7xx) inner diameter, or the outer diameter (a circumference over π) less twice the wall and coating;
//   the LIM's outer diameter or circumference less twice the wall (the U-bend scheme's inner diameter as set). A
//   window judges these rows by the bore they give (KPGuard::LetBore) and the device row's "Ду" with its pair
//   (KPGuard::LetWrite).
// - Over the velocity, the pair of the row's calculation type (ReadingChange): the linear rules' K and P, the row
//   methods' reading = K (raw + (P0 - P) G) with G growing with the diameter, the K3 rule, each range's K and P and
//   direction's, judged over the flows the meter reads by that range at (KPGuard::PairContext::onlyLo; a range it
//   reads no flow by, switched off or covered by the ranges before it, moves no reading: PairContext::noFlow); the
//   LIM's sound-speed method reads in proportion to sqrt(K² - c²), K the phase velocity of the variant in use and c
//   the water's, so its phase velocity, its variant and its standard set-up (the high-frequency variant at 3.85) are
//   judged as a K is. The multi-channel meters' zero offset "Смещение нуля dT0" of their service windows is the P of
//   their rule, judged with the row's K as the device table's P is. KPGuard::LetPair.
// - The range bounds of the meters with ranges: they decide which range's pair the meter reads each flow by, so a
//   bound moved moves the flows between its old and its new place from one pair to another, and where the two differ
//   changes what the meter reads there by their ratio: judged by that change over those flows, with the pairs the
//   write leaves the meter (KPGuard::LetBounds).
// - The pulse constant "имп/л" scales the pulses the runs count (PulseGuard: refused when its register cannot hold it,
//   asked when far from the weight the runs count with; the row's weight follows the constant the meter holds, so
//   what the runs read does not move with it), and the mass meter's "Кр" its reading in proportion, the row's weight
//   staying, as the two-channel ultrasonic meter's linear coefficient "Кл" multiplies what both its channels read in
//   every range (KPGuard::LetScale: asked beyond the bound with its change, k / held - 1).
// The simulated meters make their readings by the same conversions from their own registers, so what they read after
// a write is the measure of a door's judgement, and a row added to a window that changes the reading unasked shows.
//
// A diameter change is judged whole with the pair written beside it, over the range of the meter as it stands (its
// held diameter).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class OvSensor;

namespace KPChange {

// The row method's factor G (m3/h of raw flow per unit of P) for a nominal diameter: types 1 and 6 only (the
// sound-speed factor of each), 0 for the others or no diameter.
double RowFactor(int32_t calcType, double diameter);

// The change, in parts, that writing K, P over the meter's Kheld, Pheld makes to its reading at a flow (l/s) it
// reads as that flow, by the rule of calculation type calcType: the linear rules (0, 3, 4, 5, 7, 8; P of 3 and 5 in
// m3/h), the row methods (1, 6: reading = K (raw + (P0 - P) G), rowFactor the G), the K3 rule (2, over the
// nominal diameter) and the sound-speed method (9: in proportion to sqrt(K² - c²), c the water's sound speed at the
// rig's temperature; -100 % for a K at or below it, which reads nothing; its P, the meter's delay, enters no
// conversion: another P has no rule); a reading pushed below zero reads nothing, -100 %. nullopt where there is no rule
// or no value (a held K of 0 or not a number, no diameter or G where the rule needs one, no flow, a sound-speed K held
// at or below the water's). newDiameter above 0 and not diameter: the change of a write that sends that diameter with
// the pair, diameter then the one the meter holds: every rule reads the bore's area, and the row methods' G follows the
// diameter besides.
std::optional<double> ReadingChange(int32_t calcType, double diameter, double rowFactor, double Kheld, double Pheld,
                                    double K, double P, double flow, double newDiameter = 0);

struct Change {
  double Flow;    // l/s
  double Amount;  // in parts
};
// Over the range lo..hi (l/s) less the stretch skipLo..skipHi (0, 0: none): the flow at which the change is largest
// in size, and that change. The change is looked at on each end and at points between (a geometric series: the
// change grows as the flow falls), enough for the K3 rule's curve. nullopt when nothing of the range is left or no
// change can be formed there.
std::optional<Change> Largest(int32_t calcType, double diameter, double rowFactor, double Kheld, double Pheld, double K,
                              double P, double lo, double hi, double skipLo = 0, double skipHi = 0,
                              double newDiameter = 0);

// The velocity (m/s) at which a meter of nominal diameter below 270 mm gives its full scale: the standard set-up
// of the later electromagnetic meters sets their conversion constant for it (half of it at 270 mm and over).
inline constexpr double kFullScaleVelocity = 6.5;
// The velocity (m/s) below which a calibration run is a slow one (the row methods correct their offset there):
// every calibration runs a meter at or below it, so the range a pair is judged over reaches down to it.
inline constexpr double kSlowVelocity = 0.5;
// The flow (l/s) at velocity v (m/s) through a nominal diameter (mm): the diameter of the per-diameter list nearest
// to it. 0 for no diameter.
double FlowAt(double diameter, double v);

// The flows (l/s) the rig calibrates meters of a nominal diameter at, lowest and highest; false when it has none. The
// journal knows them, a layer above: the program registers its reader (nullptr: none known). A flow the rig returns
// to counts (runs at several moments show it), and every flow of the meter itself (devName, devNum: the row's model
// and serial number, "" none); one stray run of other meters counts for nothing, however many meters it held.
using RigFlowsSource =
    std::function<bool(double diameter, std::string_view devName, std::string_view devNum, double& lo, double& hi)>;
void SetRigFlows(RigFlowsSource source);

// The nominal diameter the meter holds: the one it told at its last reading that told one (OvSensor::MeterD, kept
// through reads of the pair alone), else the row's (a row whose meter tells none has nothing else). A diameter typed
// into the row and not yet written is not the meter's: the range a pair is judged over is the meter's as it stands
// before the write that may change it, and a diameter written is the meter's once it is read back.
double HeldDiameter(const OvSensor& dev);

// The range of flows (l/s) a meter is judged over, the same for every door a pair reaches it through: up to the
// meter's own maximum flow where it has told it (MaxQ), else up to the full-scale flow of its held nominal diameter;
// down to the slow runs' flow of that diameter (the rig runs every calibration down to it) or a tenth of the top
// when the meter tells its maximum flow and no diameter; widened to the flows the rig has run meters of the
// diameter at, where they reach beyond it (a slow run below 0.5 m/s). False, lo and hi untouched, when nothing is
// known.
bool MeterRange(const OvSensor& dev, double& lo, double& hi);

// A flow (l/s) as the windows show flows: in the settings' unit, "0.000"; and the unit's name.
std::string FlowText(double lps);
const char* FlowUnitName();

}  // namespace KPChange
