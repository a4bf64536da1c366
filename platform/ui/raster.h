#pragma once
// A plain software picture of a form, for backends without a display: frame, backgrounds, shapes, lines, the
// recorded drawing and grid cells (text is not drawn). The headless backend captures forms with it.
#include "platform/ui/types.h"

namespace stx::ui {

class Form;

// ARGB of a model colour (system colours resolved, opaque).
uint32_t ToArgb(Color c);
// The form as it would look, frame included; outside an elliptic window region the pixels are transparent.
Picture RenderForm(Form& form);

}  // namespace stx::ui
