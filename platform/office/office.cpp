#include "platform/office/office.h"

// The interface has no code of its own; this unit anchors the library.
namespace stx::office {}
