#pragma once
// Why a file of the program could not be written, told to the operator in the program's words rather than in the
// system's English: the journal's append and the keep of a damaged settings file name it in their boxes. A unit of
// its own so that every box that names such a reason names it alike.
#include <string>
#include <string_view>

namespace FileReason {

// The reason of an error text of the file layer (stx::files, "<path>: <the system's text>") as one Russian sentence,
// ended by a full stop. A reason the program has no words for is named by the system's own text after
// "Системная ошибка: ".
std::string Text(std::string_view error);
// The same for an error number of the system.
std::string TextOf(int err);

}  // namespace FileReason
