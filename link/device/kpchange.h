#pragma once
// What a pair K, P does to a meter's readings: the change, against the pair the meter holds, that writing another
// pair makes to what the meter reads at a flow, by the rule of the row's calculation type, and the range of flows
// a meter is judged over. A unit of its own below the windows because every door through which a pair reaches a
// meter (the device table, a service window's range table, the results window, a standard set-up) asks the same
// question before the write, and the coefficient rule (kpguard.h), which stands where every door passes, needs it.
// The results window's fits use the same rule for the same change.
//
// What sets what a meter reads, every door that writes it, and what it is judged against. The held value is the
// meter's as read at its last good read, never the row's typed one while the meter told one.
// - K, P (K+/P+, K-/P- and the ranges' K1..P2): GT10, GT77, PEL, NOK, FB, ZD, LIM, 311, 222, W020, 1xx, 5xx, 7xx
//   (the W010 takes no write). Doors: the device table's row write (a pasted row too), the results window, the range
//   window, the service windows' range tables. KPGuard::LetPair: the change over the meter's range against the pair
//   read (MeterK, MeterP).
// - "Ду", the nominal or inner diameter: GT10, GT77, PEL (H 0x4000, 0x4016), NOK, FB, ZD, LIM, 311, 222, W020, 1xx,
//   5xx, 7xx. Doors: the device table's row write; the service windows of the multi-channel meters (1xx, 5xx,
//   7xx: their diameter rows) and of the 222. KPGuard::LetPair with the new diameter: the change it makes with the
//   pair written beside it, against the diameter told (HeldDiameter, OvSensor::MeterD).
// - The bounds of the ranges a pair applies at: GT77, PEL, 311, 222. Doors: the range window, the range tables. The
//   pair of each range is judged by LetPair; a bound moves no range's reading under the pair it holds.
// - "имп/л", the pulse constant: GT10, GT77, PEL, 311, 222, LIM, 1xx, 5xx, 7xx. Doors: the device table's row write,
//   the service windows. PulseGuard: refused when its register cannot hold it, asked when far from the weight the
//   runs count with.
// - "Кр": the mass meter. Door: its service window (typed, "Установить"). KPGuard::Let against the K read.
//
// A diameter enters the reading by the meter's own conversion, whatever rule the program fits the meter by: a meter
// that measures velocity reads flow as that velocity over the bore of the diameter it holds (the reading follows the
// square of the diameter); the ultrasonic meters fitted by the row methods so too, and besides through their P factor
// G, which grows with the diameter (reading = K (raw + (P0 - P) G), raw over the bore). A diameter change is judged
// whole with the pair written beside it, over the range of the meter as it stands (its held diameter).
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
// m3/h), the row methods (1, 6: reading = K (raw + (P0 - P) G), rowFactor the G) and the K3 rule (2, over the
// nominal diameter). nullopt where there is no rule (the sound-speed method, 9) or no value (a held K of 0 or not
// a number, no diameter or G where the rule needs one, no flow). newDiameter above 0 and not diameter: the change
// of a write that sends that diameter with the pair, diameter then the one the meter holds: every rule reads the
// bore's area, and the row methods' G follows the diameter besides (the sound-speed method: the bore alone, for a
// diameter written with the held pair; nullopt with another pair).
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
