#pragma once
// What the files of the run manager share: the main window's steps, the selected pump converter and the
// device-table window as the run manager reaches them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/drives.h"
#include "config/registration.h"
#include "link/device/dev_globals.h"

namespace splmngf {

// Panel rows after the reference rows, counted from "Кол. измерений" (SplMngF::PanelRow).
enum PanelOffset : int32_t {
  kRunCount = 1,
  kMainInterval = 2,
  kAuxInterval = 3,
  kStartWait = 4,
  kMaxVolume = 5,
  kUnit = 6,
  kStartMode = 7,
};

void MainEnabled(bool enabled);
void MainColor(int32_t color);
void MainBarEnabled(bool enabled);
void MainBarVisible(bool visible);
void WaterEditing(bool enabled);
bool WaterUpdate();

// A row's signal (OvSensor::SignalMode).
inline constexpr int32_t kSignalPulses = 0, kSignalCurrent = 1, kSignalScales = 2, kSignalHand = 3,
                         kSignalPulsesMass = 4, kSignalCurrentMass = 5;

// Device row i, nullptr outside the rows there are.
inline OvSensor* Row(int32_t i) {
  auto& rows = DevRows();
  if (i < 1 || i >= static_cast<int32_t>(rows.size())) return nullptr;
  return rows[static_cast<std::size_t>(i)].get();
}

// The selected converter, nullptr when none is (or its slot is empty).
SplPubV::DriveObject* SelectedDrive();
// The device-table window, created on first use; nullptr when none is registered.
std::shared_ptr<DeviceTableWindow> TableWindow();

}  // namespace splmngf

// The size of the device-row array (rows 1..DevRowCount and the unused element 0).
inline std::size_t DevRowsSize() { return DevRows().size(); }
