#pragma once
// The program's icon: a picture drawn here, pixel by pixel, so that the program carries no image file to lose. The
// title bars and the task list show it for the login, the main window and every window that takes the main window's
// icon; without one the window system shows an empty box there.
#include "platform/ui/types.h"

// The icon, 32 x 32 pixels: a flow tube with the water running through it under a meter's dial, on the main window's
// dark blue. The same picture at every call.
stx::ui::Picture ProgramIcon();
