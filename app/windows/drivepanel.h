#pragma once
// The pump window as the converter routines and the shell see it: SplPubV.DriveForm, which creates the window on
// first use, and the window's steps that the converter routines call (SetDrivePanel of config/drives.h). The
// window lies below the converters, so this is where the two are put together.
#include "rig/windows/drivef.h"

namespace SplPubV {

// The pump window DriveWin (AppWindows::Drive()), created and loaded on first use and then given slot 26.
DriveF& DriveForm();

}  // namespace SplPubV

// Registers the pump window with the converter routines and gives the window the converters. The program calls
// it once at start.
void RegisterDrivePanel();
