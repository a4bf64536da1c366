/*
 * Keeps the callbacks and the relay module that other layers hand in, inside one function-local
 * static that is built at first use. The CfgLinks functions run the callbacks for the defaults;
 * each tests its callback first, so a missing step does nothing and a missing factory gives
 * nullptr. Relay() chooses anew at every call between the registered module and the built-in
 * store.
 */
#include "config/registration.h"

namespace {

struct Registry {
  std::function<std::shared_ptr<DeviceTable>()> tableFactory;
  std::function<std::shared_ptr<DeviceTableWindow>()> windowFactory;
  std::function<void()> mainWindow;
  std::function<void()> scales;
  RelayModule relay;
};

Registry& Reg() {
  static Registry reg;
  return reg;
}

// The relay module's address and time until the rig's module is registered, with the same acceptance.
struct RelayStore {
  uint8_t addr = 85;
  int32_t time = 300;
};

RelayStore& Store() {
  static RelayStore store;
  return store;
}

RelayModule BuiltInRelay() {
  RelayModule m;
  m.InitDefaults = [] { Store() = RelayStore{}; };
  m.GetRelAddr = [] { return Store().addr; };
  // Returns the argument even when it is refused: 250 comes back as 250 while the store keeps its
  // old address.
  m.SetRelAddr = [](uint8_t a) {
    if (a >= 1 && a <= 247) Store().addr = a;
    return a;
  };
  m.GetRelTime = [] { return Store().time; };
  m.SetRelTime = [](int32_t t) {
    if (t >= 300) Store().time = t;
    return t;
  };
  return m;
}

}  // namespace

void SetDeviceTableFactory(std::function<std::shared_ptr<DeviceTable>()> factory) {
  Reg().tableFactory = std::move(factory);
}

void SetDeviceTableWindowFactory(std::function<std::shared_ptr<DeviceTableWindow>()> factory) {
  Reg().windowFactory = std::move(factory);
}

std::shared_ptr<DeviceTable>& DevTablePtr() {
  static std::shared_ptr<DeviceTable> table;
  return table;
}

void SetMainWindowLoader(std::function<void()> createAndLoad) { Reg().mainWindow = std::move(createAndLoad); }

void SetScalesSetup(std::function<void()> createWhenMissing) { Reg().scales = std::move(createWhenMissing); }

void SetRelayModule(RelayModule module) { Reg().relay = std::move(module); }

const RelayModule& Relay() {
  const RelayModule& r = Reg().relay;
  // A module counts only with all five functions set; otherwise the built-in one serves, so that
  // address and time come from the same module.
  if (r.InitDefaults && r.GetRelAddr && r.SetRelAddr && r.GetRelTime && r.SetRelTime) return r;
  static const RelayModule builtIn = BuiltInRelay();
  return builtIn;
}

namespace CfgLinks {

void LoadMainWindow() {
  if (Reg().mainWindow) Reg().mainWindow();
}

void SetupScales() {
  if (Reg().scales) Reg().scales();
}

std::shared_ptr<DeviceTable> MakeDeviceTable() {
  return Reg().tableFactory ? Reg().tableFactory() : nullptr;
}

std::shared_ptr<DeviceTableWindow> MakeDeviceTableWindow() {
  return Reg().windowFactory ? Reg().windowFactory() : nullptr;
}

void ResetLinks() {
  Reg() = Registry{};
  Store() = RelayStore{};
  // Drops only this reference: a table that someone else still holds lives on.
  DevTablePtr().reset();
}

}  // namespace CfgLinks
