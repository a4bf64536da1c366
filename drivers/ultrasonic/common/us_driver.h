#pragma once
// What the ModBus ultrasonic meter drivers share: the register image of the model, the typed register primitives on
// the device line (a run of the image or a caller's variable, never a bare pointer), the group reads and writes of
// a register map, the identity check by the serial number, the model's time-outs and its service window.
//
// One object per model serves every device row of that model in turn: its image holds the values of the meter
// served last, and each operation reads what it needs before it uses it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/common/hooks.h"
#include "drivers/common/modbus.h"
#include "drivers/common/register_image.h"
#include "drivers/ultrasonic/common/us_groups.h"
#include "link/device/devicedriver.h"

class OvSensor;

namespace us {

class UsDriver : public DeviceDriver, public drv::RegisterImage {
 public:
  // code: the stored device type code (its service window is registered under it); the line's time-outs in ms.
  UsDriver(int32_t code, const drv::ImageSizes& image, int32_t totalTM, int32_t interTM);
  ~UsDriver() override;

  // ---- the register primitives: regCount values from regStart into (or from) the run ----
  // Reads: the number of values stored, -1 for every failure (run untouched); a run that cannot take regCount
  // values is refused unsent. Writes: the exchange's result (above 0 the reply's length, 0 no answer, -1 error,
  // -2 exception), -1 unsent for a run shorter than regCount.
  int32_t ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg);
  int32_t ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg);
  int32_t ReadRSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg);
  int32_t ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg);
  int32_t ReadWSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg);
  int32_t WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> ArrReg);
  int32_t WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> ArrReg);
  // The firmware checksum read of the identification.
  std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) override;

  // ---- the contract's members the models share ----
  // The model's time-outs on the line and the record; with the line closed only the record takes them.
  std::optional<bool> InterDelay(OvSensor& snr) override;
  // -1 when the serial number cannot be read; 0 when dis ends with its text; 1 another device.
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;
  // The model's service window when one is registered for its code; nothing otherwise.
  void ViewDev(OvSensor& snr) override;

  // A group read into its bank (function 3 for the holding banks, 4 for the input banks) or written from it
  // (function 16; holding banks only, an input bank sends nothing and gives -1). The typed primitive's result.
  int32_t ReadGroup(const Group& g);
  int32_t WriteGroup(const Group& g);

  // The request of the next exchange: this driver's line, address and attempts.
  drv::Link LinkNow() const;

 protected:
  int32_t ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg);
  int32_t WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> ArrReg);
  // The range exchanges' failure boxes, "Ошибка при чтении из прибора." or "... записи в прибор." with the line's
  // reason after an empty line, system-modal, titled as the member.
  void ShowExchangeError(const char* title, bool reading) const;

 private:
  const int32_t code_;
  const int32_t totalTM_, interTM_;
  std::unique_ptr<drv::ViewWindow> view_;
};

}  // namespace us
