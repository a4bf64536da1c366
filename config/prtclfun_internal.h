#pragma once
// What the journal's load and its record line share: the reader of one line, which the load calls for each line of
// the file in its code page.
#include <string_view>

#include "config/prtclfun.h"

namespace PrtclFun::detail {

// One record from a line into r (a fresh record); the line is code page 1251 (from the file, cp1251) or UTF-8.
// Splitting at "," works on both, and only the text parts are converted. True when the line reads as a record
// (RecordLineWhole; ended: whether a line end follows it); r holds what could be read either way.
bool ParseInto(std::string_view line, ProtRecord& r, bool cp1251, bool ended);

}  // namespace PrtclFun::detail
