#pragma once
// The border sizes in twips by which text boxes, labels, lists and boxes lay out their contents; kept here so that
// the files each group of controls is defined in measure borders alike. Included only by the controls*.cpp files of
// this folder, never by code outside it.
#include "platform/ui/controls.h"
#include "platform/ui/system.h"

namespace stx::ui {

inline double BorderTwipsX(ControlKind k, int bs) { return ControlBorderPixels(k, bs) * TwipsPerPixelX(); }
inline double BorderTwipsY(ControlKind k, int bs) { return ControlBorderPixels(k, bs) * TwipsPerPixelY(); }

}  // namespace stx::ui
