#pragma once
// The window model: forms, controls, control arrays, the grid, drawing, the services and the operator's input.
#include "platform/ui/backend.h"
#include "platform/ui/constants.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/types.h"
#include "platform/ui/widget.h"
