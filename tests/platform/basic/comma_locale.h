#pragma once
// A C locale whose decimal separator is "," (Russian), switched on for the tests that prove our number texts never
// follow the locale. Where the machine lacks one, it is compiled from the system's locale sources into the test's
// working folder; without those sources the test is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace stx::testing {

inline bool UseCommaLocale() {
  static const bool available = [] {
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8"})
      if (std::setlocale(LC_ALL, name)) return true;
    // test cases run as parallel processes: each compiles into a folder of its own and renames it into place
    const std::string dir = (std::filesystem::current_path() / "locale").string();
    if (!std::filesystem::exists(dir + "/ru_RU.UTF-8")) {
      const std::string tmp = dir + ".tmp" + std::to_string(getpid());
      std::filesystem::create_directories(tmp);
      const std::string cmd = "localedef -i ru_RU -f UTF-8 '" + tmp + "/ru_RU.UTF-8' >/dev/null 2>&1";
      const int rc = std::system(cmd.c_str());
      std::error_code ec;
      if (rc == 0) std::filesystem::rename(tmp, dir, ec);
      std::filesystem::remove_all(tmp, ec);
      if (!std::filesystem::exists(dir + "/ru_RU.UTF-8")) return false;
    }
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
  }();
  if (!available) return false;
  for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_ALL, name)) break;
  return std::localeconv()->decimal_point[0] == ',';
}

class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5");  // the C library does follow it
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace stx::testing
