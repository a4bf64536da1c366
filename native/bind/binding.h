#pragma once
// Inside the binder: one slot per export, bound at its first call.
#include <string>

#include "native/bind/nativebind.h"

namespace stx::native::binding {

struct Slot {
  Library lib;
  const char* name;
  void* fn = nullptr;
  bool tried = false;
  std::string error;
  Slot* nextSlot = nullptr;
  bool listed = false;
};

// The bound address of the slot's export, or null with LastError() set.
void* Resolve(Slot& slot);

template <class Fn>
Fn* Bound(Slot& slot) {
  return reinterpret_cast<Fn*>(Resolve(slot));
}

}  // namespace stx::native::binding

// Declares the slot of export `name` of library `lib` and binds it: `fn` is its typed address or null.
#define STX_BIND(lib, name)                                            \
  static ::stx::native::binding::Slot slot_{lib, #name};               \
  auto* fn = ::stx::native::binding::Bound<decltype(::name)>(slot_)
