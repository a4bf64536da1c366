#pragma once
// std::source_location for clang 14 with libstdc++: the library declares it only for compilers that have
// __builtin_source_location, which clang has from version 15 on. The window model's scripted answers record where
// a test gave them; built with this shim a test's box reports no place. Force-included (-include) into every source
// by CMakeLists.txt when clang is older than 15.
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
