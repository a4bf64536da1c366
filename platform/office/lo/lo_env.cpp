#include "platform/office/lo/lo_env.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace stx::office::lo {

namespace {

// The value of a variable set to something, or none.
std::optional<std::string> Value(const std::vector<std::string>& env, const std::string& name) {
  for (const std::string& e : env)
    if (e.size() > name.size() + 1 && e.starts_with(name + "=")) return e.substr(name.size() + 1);
  return std::nullopt;
}

// A locale name's code set is UTF-8, however the name spells it ("ru_RU.UTF-8", "C.utf8", "en_US.utf8@euro").
bool Utf8(const std::string& locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string set = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  std::erase(set, '-');
  std::transform(set.begin(), set.end(), set.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return set == "utf8";
}

}  // namespace

std::vector<std::string> WithUtf8Ctype(std::vector<std::string> env) {
  const auto all = Value(env, "LC_ALL");
  const auto ctype = all ? all : Value(env, "LC_CTYPE") ? Value(env, "LC_CTYPE") : Value(env, "LANG");
  if (ctype && Utf8(*ctype)) return env;
  if (all) {
    std::erase_if(env, [](const std::string& e) { return e.starts_with("LC_") || e.starts_with("LANG="); });
    env.push_back("LANG=" + *all);
  } else {
    std::erase_if(env, [](const std::string& e) { return e.starts_with("LC_CTYPE="); });
  }
  env.emplace_back("LC_CTYPE=C.UTF-8");
  return env;
}

}  // namespace stx::office::lo
