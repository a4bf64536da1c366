#pragma once
// The RowPad control library: the older row editor EditCtl, its item VarItemC and the module RowPadCnsM.
//
// The program calls RowPad::RegisterClasses() once at start; from then on stx::com::CreateObject("RowPad.EditCtl")
// and CreateObject("RowPad.VarItemC") make new objects. A control made so stands on no window yet: the host places
// it (SetContainer) and gives it its properties. The registration is inline so that it lands in the factory table
// of the module that calls it (the program's), while the classes live in the library.
#include <memory>

#include "controls/rowedit/editctl.h"
#include "controls/rowedit/rowpadcnsm.h"
#include "controls/rowedit/varitemc.h"
#include "platform/com/factory.h"

namespace RowPad {

inline constexpr const char* kProgIdEditCtl = "RowPad.EditCtl";
inline constexpr const char* kProgIdVarItemC = "RowPad.VarItemC";

inline void RegisterClasses() {
  stx::com::RegisterClass(kProgIdEditCtl, [] { return stx::ObjectRef(std::make_shared<EditCtl>()); });
  stx::com::RegisterClass(kProgIdVarItemC, [] { return stx::ObjectRef(std::make_shared<VarItemC>()); });
}

}  // namespace RowPad
