#pragma once
// std::source_location for clang 14 with libstdc++: the library declares it only for compilers that have
// __builtin_source_location, which clang has from version 15 on. The window model's scripted answers record where
// a test gave them; with this stand-in a failed script names no place, the rest of the report stays. Force-included
// (-include) into every C++ source of a clang build before version 15 (the top CMakeLists.txt).
#include <source_location>

#if !defined(__cpp_lib_source_location)
#include <cstdint>

namespace std {
struct source_location {
  static consteval source_location current() noexcept { return {}; }
  constexpr uint_least32_t line() const noexcept { return 0; }
  constexpr uint_least32_t column() const noexcept { return 0; }
  constexpr const char* file_name() const noexcept { return ""; }
  constexpr const char* function_name() const noexcept { return ""; }
};
}  // namespace std
#endif
