#pragma once
// The device parameter class library: ParamC and its list ListDPrm, creatable by name.
//
// The program calls OvLbMod::RegisterClasses() once at start; from then on stx::com::CreateObject("OvLbMod.ParamC")
// and CreateObject("OvLbMod.ListDPrm") make new objects. The registration is written inline so that it lands in
// the table of the module that calls it (the program's), while the classes themselves live in the library.
#include <memory>

#include "params/listdprm.h"
#include "params/paramc.h"
#include "platform/com/factory.h"

namespace OvLbMod {

inline constexpr const char* kProgIdParamC = "OvLbMod.ParamC";
inline constexpr const char* kProgIdListDPrm = "OvLbMod.ListDPrm";

inline void RegisterClasses() {
  stx::com::RegisterClass(kProgIdParamC, [] { return stx::ObjectRef(std::make_shared<ParamC>()); });
  stx::com::RegisterClass(kProgIdListDPrm, [] { return stx::ObjectRef(std::make_shared<ListDPrm>()); });
}

}  // namespace OvLbMod
