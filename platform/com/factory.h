#pragma once
// Creation of classes by their ProgID ("OvLbMod.ListDPrm"), the way the program creates the classes of the class
// and control libraries by name. Each library registers its creatable classes once, at start, through a function
// of its own; the program then creates objects by name and gets a shared reference (the reference count replaces
// COM's AddRef/Release).
//
// ProgIDs compare without regard to case, as the system's registry does. One thread uses the table (the UI thread).
#include <functional>
#include <string>
#include <string_view>

#include "platform/basic/variant.h"

namespace stx::com {

// Makes a new object of one class; may return nullptr when it cannot.
using Creator = std::function<ObjectRef()>;

// Registers (or replaces) the creator of a ProgID. An empty ProgID or an empty creator is refused (false).
bool RegisterClass(std::string_view progId, Creator creator);
// Removes a ProgID; false when it was not registered.
bool UnregisterClass(std::string_view progId);
bool IsRegistered(std::string_view progId);

// A new object of the class registered under progId, or nullptr; then *error (when given) holds the reason, such as
// "Не удается создать объект \"OvLbMod.Foo\": класс не зарегистрирован".
ObjectRef CreateObject(std::string_view progId, std::string* error = nullptr);

// CreateObject with the result cast to the class the caller expects: nullptr (and the reason) when the ProgID is
// unknown or its object is of another class.
template <class T>
std::shared_ptr<T> CreateObjectAs(std::string_view progId, std::string* error = nullptr) {
  ObjectRef o = CreateObject(progId, error);
  if (!o) return nullptr;
  auto t = std::dynamic_pointer_cast<T>(std::move(o));
  if (!t && error) *error = "Объект \"" + std::string(progId) + "\" не того класса, что ожидался";
  return t;
}

}  // namespace stx::com
