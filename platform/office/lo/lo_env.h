#pragma once
// The locale the office process is started with. The office turns the file names it is given into the system's
// bytes by its character type's code set: under the POSIX locale (a program started by a service or a bare session,
// with no LANG) it cannot save a document whose name is Cyrillic. Apart from the process code so that it needs
// nothing of the office.
#include <string>
#include <vector>

namespace stx::office::lo {

// The environment env ("NAME=value" entries) with a UTF-8 character type: left as it is when LC_ALL, LC_CTYPE or
// LANG (the first of them set, in that order) names a UTF-8 locale; else LC_CTYPE is C.UTF-8. Every other category
// keeps the locale it had: an LC_ALL that is not UTF-8 becomes LANG and drops the other LC_ entries, as it overrode
// them.
std::vector<std::string> WithUtf8Ctype(std::vector<std::string> env);

}  // namespace stx::office::lo
