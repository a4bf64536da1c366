#pragma once
// The control library OvValBox: the push button PButton and the value box ValBox, creatable by name.
//
// The program calls OvValBox::RegisterClasses() once at start; stx::com::CreateObject("OvValBox.PButton") and
// CreateObject("OvValBox.ValBox") then make new controls without a container (named after their class), which the
// host places with SetContainer() before it uses them. The registration is inline so that it lands in the factory
// table of the module that calls it.
#include <memory>

#include "controls/panel/pbutton.h"
#include "controls/panel/valbox.h"
#include "platform/com/factory.h"

namespace OvValBox {

inline void RegisterClasses() {
  stx::com::RegisterClass(kProgIdPButton, [] { return stx::ObjectRef(std::make_shared<PButton>()); });
  stx::com::RegisterClass(kProgIdValBox, [] { return stx::ObjectRef(std::make_shared<ValBox>()); });
}

}  // namespace OvValBox
