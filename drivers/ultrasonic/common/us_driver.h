#pragma once
// What the ModBus ultrasonic meter drivers share: the register image of the model, the typed register primitives on
// the device line (a run of the image or a caller's variable, never a bare pointer), the group reads and writes of
// a register map, the identity check by the serial number, the model's time-outs and its service window.
//
// One object per model serves every device row of that model in turn: its image holds the values of the meter
// served last, and each operation reads what it needs before it uses it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/common/hooks.h"
#include "drivers/common/image_driver.h"
#include "drivers/common/view_read.h"
#include "drivers/ultrasonic/common/us_groups.h"
#include "link/device/devicedriver.h"

class OvSensor;

namespace us {

class UsDriver : public drv::ImageDriver {
 public:
  // code: the stored device type code (its service window is registered under it); the line's time-outs in ms.
  UsDriver(int32_t code, const drv::ImageSizes& image, int32_t totalTM, int32_t interTM);
  ~UsDriver() override;

  // ---- the contract's members the models share ----
  // The model's time-outs on the line and the record; with the line closed only the record takes them.
  std::optional<bool> InterDelay(OvSensor& snr) override;
  // The row write sends the pulse weight as pulses per m3.
  double PulseWeightScale() const override { return 1000; }
  // The model's service window when one is registered for its code; nothing otherwise.
  void ViewDev(OvSensor& snr) override;
  void RangeUnread(QRNEdit& ed) override { rangeLooks_.Of(ed).Show(); }

 protected:
  // The range writes' failure box, "Ошибка при записи в прибор." with the line's reason after an empty line,
  // system-modal, titled as the member (a failed read takes the course of every read, drivers/common/view_read.h).
  void ShowWriteError(const char* title) const;
  // The range tables' read: as every window's read of its meter goes, with the "ReadRange" box; read fills ed only
  // when it got through.
  bool ReadRangeTable(QRNEdit& ed, const std::function<bool()>& read);
  // A range table about to be built anew.
  void RangeTableBuilt(QRNEdit& ed) { rangeLooks_.Drop(ed); }

 private:
  const int32_t code_;
  const int32_t totalTM_, interTM_;
  std::unique_ptr<drv::ViewWindow> view_;
  drv::TableLooks rangeLooks_;
};

}  // namespace us
