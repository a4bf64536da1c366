#include "app/windows/calctype.h"

#include <memory>

#include "app/core/appwindows.h"
#include "base/lists.h"
#include "base/water.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/windows/rangef.h"
#include "rig/rulm.h"
#include "rig/windows/rulf.h"

namespace CalcTypeM {

namespace {

constexpr int32_t kRule = 2;

bool IsRangeType(int32_t type) { return type == 0 || type == 3 || type == 4 || type == 5 || type == 7 || type == 8; }

void CloseRule() {
  auto& slot = AppWindows::Rule();
  if (!slot) return;
  AppWindows::UnloadIf(slot.get());
  AppWindows::Drop(slot);
  if (const auto& dev = CurDev()) dev->CoeffK3(0);
}

void CloseRange() {
  auto& slot = AppWindows::Range();
  if (!slot) return;
  AppWindows::UnloadIf(slot.get());
  AppWindows::Drop(slot);
}

void OpenRule() {
  const auto& dev = CurDev();
  // The window shows a device's exponent; without a device an open window stays as it was.
  if (!dev) return;
  auto& slot = AppWindows::Rule();
  if (!slot) {
    auto rule = std::make_shared<RulF>();
    rule->WaterUpdate = [] {
      if (auto& water = AppWindows::Water()) water->UpdateTab();
    };
    slot = rule;
    slot->Load();
  }
  SplPubV::WaterState& water = SplPubV::Water();
  water.CurK3Exponent = dev->CoeffK3();
  if (water.CurK3Exponent == 0) {
    water.CurK3Exponent = RulM::K3Exponent(dev->DiameterVal());
    dev->CoeffK3(water.CurK3Exponent);
  }
  if (auto* rule = dynamic_cast<RulF*>(slot.get())) rule->ShowExponent();
  slot->Show();
}

// False when the range window is not to stay: the device has no measuring ranges, or its driver gives none.
bool OpenRange() {
  const auto& dev = CurDev();
  if (dev->UseRangePrj() < 0) return false;
  const bool editing = SplPubV::Lists().RangeEditing;
  auto& slot = AppWindows::Range();
  RangeF* range = dynamic_cast<RangeF*>(slot.get());
  if (!range) {
    AppWindows::Drop(slot);
    auto made = std::make_shared<RangeF>();
    range = made.get();
    slot = made;
    slot->Load();
  } else if (!editing) {
    range->RangePrmUpdate();
    range->Form_Resize();
  }
  // A driver without range members leaves the editor without commands: an empty window would read nothing.
  if (range->ReadCmd() < 0) return false;
  if (!editing) {
    slot->Show();
    range->ReadPrm();
  }
  return true;
}

}  // namespace

void SetCalcType(int32_t type) {
  SplPubV::SharedLists& lists = SplPubV::Lists();
  const bool known = type >= 0 && type <= 9;
  lists.CalcType = known ? type : 0;
  bool keepRule = false, keepRange = false;
  if (known && type == kRule) {
    keepRule = true;
    OpenRule();
  } else if (known && IsRangeType(type)) {
    if (!CurDev()) return;
    keepRange = OpenRange();
  }
  if (!keepRange) CloseRange();
  if (!keepRule) CloseRule();
}

void Register() { DevCore().SetCalcType = SetCalcType; }

}  // namespace CalcTypeM
