#pragma once
// The coefficient-calculation choice of the results window: the method number and the two windows it brings, the
// K3-rule window (RuleWin) for the rule and the range window (RangeWin) for the methods by measuring range. A unit
// of its own because it is the one owner of both windows: the main window's row change and the device record's
// change of its calculation mode reach it through the device layer's services (DevCore().SetCalcType), and
// nothing else opens or closes those windows while the choice holds.
#include <cstdint>

namespace CalcTypeM {

// Stores the method in SplPubV::Lists().CalcType (a value outside 0..9 as 0) and keeps the windows it needs:
// 2 the K3-rule window with the current device's exponent, which a device without one takes from its nominal
// diameter; the range methods (0, 3, 4, 5, 7, 8) the range window, filled and read from the device unless its
// rows are being edited; any other method neither. A window left over is unloaded and released; the K3-rule
// window's going sets the current device's exponent to 0. Without a current device the rule keeps an open
// K3-rule window as it is and a range method changes no window at all. Shows no message.
void SetCalcType(int32_t type);

// Gives the device layer this choice (DevCore().SetCalcType).
void Register();

}  // namespace CalcTypeM
