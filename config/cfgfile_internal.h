#pragma once
// What the settings file's reader and writer share with the copy of a file read only in part: nothing else includes
// it.
#include <string>
#include <string_view>

namespace CfgSaveM {

// Whether name is one KeepCopy gives the settings file named base: its stem, "_yyyymmdd_hhnnss", a "_n" within the
// same second, its extension.
bool IsCopyName(std::string_view name, std::string_view base);
// The file's bytes as they are, under its name with the date and time appended (DevTab_20240501_093000.cfg, then
// _2, _3 ... within the same second), beside it. True when kept; copy is the copy's path, also the one that could
// not be written (the reason then in error, an error text of the file layer).
bool KeepCopy(const std::string& path, std::string& copy, std::string& error);

}  // namespace CfgSaveM
