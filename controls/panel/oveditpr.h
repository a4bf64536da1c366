#pragma once
// The control library OvEditPr: the parameter panel EditPrm, creatable by name.
//
// The program calls OvEditPr::RegisterClasses() once at start; stx::com::CreateObject("OvEditPr.EditPrm") then
// makes a new panel without a container (named "EditPrm"), which the host places with SetContainer() before it uses
// it. The registration is inline so that it lands in the factory table of the module that calls it.
#include <memory>

#include "controls/panel/editprm.h"
#include "platform/com/factory.h"

namespace OvEditPr {

inline void RegisterClasses() {
  stx::com::RegisterClass(kProgIdEditPrm, [] { return stx::ObjectRef(std::make_shared<EditPrm>()); });
}

}  // namespace OvEditPr
