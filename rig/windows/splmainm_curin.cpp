/*
 * Each range setter writes the shared inputs state first and then passes the same value to the
 * current device record, if there is one. The calibration pair works on the shared state alone and
 * reaches no device.
 */
#include "rig/windows/splmainm_curin.h"

#include "base/water.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"

namespace SplMainM {

void SetImin(double value) {
  SplPubV::Inputs().CurImin = value;
  if (auto& dev = CurDev()) dev->Imin(value);
}

void SetImax(double value) {
  SplPubV::Inputs().CurImax = value;
  if (auto& dev = CurDev()) dev->Imax(value);
}

void SetQminForI(double value) {
  SplPubV::Inputs().CurQmin = value;
  if (auto& dev = CurDev()) dev->QminForI(value);
}

void SetQmaxForI(double value) {
  SplPubV::Inputs().CurQmax = value;
  if (auto& dev = CurDev()) dev->QmaxForI(value);
}

bool CurInCoeffChanged() {
  const SplPubV::InputsState& in = SplPubV::Inputs();
  for (std::size_t k = 0; k < in.CurInOffset.size(); ++k) {
    // The comparison is exact, so the smallest difference counts as a change. The size checks keep
    // k inside each copy.
    if (k < in.CurInOffsetSaved.size() && in.CurInOffset[k] != in.CurInOffsetSaved[k]) return true;
    if (k < in.CurInScale.size() && k < in.CurInScaleSaved.size() && in.CurInScale[k] != in.CurInScaleSaved[k])
      return true;
  }
  return false;
}

void RestoreCurInCoeff() {
  SplPubV::InputsState& in = SplPubV::Inputs();
  for (std::size_t k = 0; k < in.CurInOffset.size() && k < in.CurInOffsetSaved.size(); ++k)
    in.CurInOffset[k] = in.CurInOffsetSaved[k];
  // Scales have their own bounds: with four scales and two copies, channels 0 and 1 go back, 2 and
  // 3 stay.
  for (std::size_t k = 0; k < in.CurInScale.size() && k < in.CurInScaleSaved.size(); ++k)
    in.CurInScale[k] = in.CurInScaleSaved[k];
}

}  // namespace SplMainM
