/*
 * Keeps one table of creator functions and makes objects by calling the creator found under a
 * name. Registering, removing and looking up each pass the name through KeyOf, so they agree on
 * the key.
 */
#include "platform/com/factory.h"

#include <map>
#include <utility>

namespace stx::com {
namespace {

// ProgIDs are ASCII names; the key is the lower-case form so that lookups ignore case.
std::string KeyOf(std::string_view progId) {
  std::string k(progId);
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

// The table is built on the first call, so a registration that runs during static initialisation
// already finds it ready.
std::map<std::string, Creator, std::less<>>& Table() {
  static std::map<std::string, Creator, std::less<>> table;
  return table;
}

}  // namespace

bool RegisterClass(std::string_view progId, Creator creator) {
  if (progId.empty() || !creator) return false;
  Table()[KeyOf(progId)] = std::move(creator);
  return true;
}

bool UnregisterClass(std::string_view progId) { return Table().erase(KeyOf(progId)) > 0; }

bool IsRegistered(std::string_view progId) { return Table().count(KeyOf(progId)) > 0; }

ObjectRef CreateObject(std::string_view progId, std::string* error) {
  auto& table = Table();
  auto it = table.find(KeyOf(progId));
  if (it == table.end()) {
    if (error) *error = "Не удается создать объект \"" + std::string(progId) + "\": класс не зарегистрирован";
    return nullptr;
  }
  ObjectRef o = it->second();
  if (!o) {
    if (error) *error = "Не удается создать объект \"" + std::string(progId) + "\"";
    return nullptr;
  }
  // Clears text left from an earlier failure, so a reused string is empty after success.
  if (error) error->clear();
  return o;
}

}  // namespace stx::com
