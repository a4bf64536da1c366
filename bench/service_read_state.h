#pragma once
// The program's state for one device row on a fresh device line and counter line, and what it leaves behind, for
// the benchmarks that read a service window against a simulated meter.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/rs232qrn.h"
#include "platform/ui/headless.h"
#include "rig/channel_switch.h"

class ServiceReadState {
 public:
  // slots: the window places the benchmark's windows store, cleared again at the end.
  explicit ServiceReadState(std::initializer_list<int32_t> slots)
      : slots_(slots), backend_(stx::ui::UseHeadless(stx::ui::HeadlessBackend::Clock::RealTime)) {
    // A box during a reading is a failed reading: it ends the benchmark with its text.
    backend_.SetFailureHandler([this](const std::string& message) { failure = message; });
    ResetDeviceGlobals();
    DevBinding::ResetBinding();
    ResetDevLine();
    OpenChannel() = -1;
    SplMainM::SetBusy(false);
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
  }
  ~ServiceReadState() {
    CurDev().reset();
    Crc16List().clear();
    for (int32_t s : slots_) WinPos()[static_cast<size_t>(s)] = {};
    ResetDeviceGlobals();
    DevBinding::ResetBinding();
    DevLine().DevStop();
    ResetDevLine();
    ResetCounterLine();
    stx::ui::ResetUi();
  }
  ServiceReadState(const ServiceReadState&) = delete;
  ServiceReadState& operator=(const ServiceReadState&) = delete;

  std::string failure;

 private:
  std::vector<int32_t> slots_;
  stx::ui::HeadlessBackend& backend_;
};
