#pragma once
// The procedures of SplMainM that serve the two current-input windows: the setters of the current-output range
// of the current device row, and the comparison and restoring of the current-input calibration against the copy
// the last settings load took. They sit with the windows, the only callers, because the setters reach the
// current device record, which lies above the module's other parts.
#include <cstdint>

namespace SplMainM {

// The value becomes the global (CurImin, CurImax, CurQmin, CurQmax) and, when a row is current, that row's Imin,
// Imax, QminForI or QmaxForI. No check: the current-input window accepts only what it has checked.
void SetImin(double value);
void SetImax(double value);
void SetQminForI(double value);
void SetQmaxForI(double value);

// True when the offset or the scale of any channel differs from its copy taken at the last settings load; False
// for an empty range. A channel without a copy (no settings file was loaded) has nothing to differ from.
bool CurInCoeffChanged();
// The coefficients back to that copy (the settings file is not written); a channel without a copy keeps its own.
void RestoreCurInCoeff();

}  // namespace SplMainM
