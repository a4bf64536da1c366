#pragma once
// What the electromagnetic meter drivers share beyond the common layer (drivers/common/): the base class with the
// members every model answers alike, in the absolute address style of their register maps.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "drivers/common/hooks.h"
#include "drivers/common/modbus.h"
#include "drivers/common/register_image.h"
#include "drivers/common/values.h"
#include "link/device/devicedriver.h"

class OvSensor;

namespace em {

// The family is built on the common layer and names its parts unqualified.
using namespace drv;  // NOLINT(google-build-using-namespace)

// The caption of the boxes of a write of the standard settings.
inline constexpr const char* kStdTitle = "Запись стандартных настроек";

// ---------------------------------------------------------------------------------------------------- base
// The members the three models answer alike. A model passes its own numbers to the constructor.
class EmDriver : public DeviceDriver {
 public:
  struct Model {
    int32_t code;     // stored device type code, for the service window
    int32_t totalTM;  // line time-outs of the model, ms
    int32_t interTM;
    int32_t serialReg;  // address of the 32-bit serial number
    int32_t rangeFlag;  // what TestVer reports as range use (models whose answer varies override TestVer)
  };
  explicit EmDriver(const Model& m);
  ~EmDriver() override;

  // The next exchange goes to this line, address and number of attempts.
  Link LinkNow() const;

  std::optional<bool> InterDelay(OvSensor& snr) override;
  // -1 when the serial number cannot be read; 0 when its text ends dis; 1 another device.
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // Stores sn as the serial number in the image and writes it; the write's result.
  virtual int32_t PutDevNum(int32_t sn);
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  void ViewDev(OvSensor& snr) override;
  int32_t WrtSts() override;
  // Function 7: the status byte; -1 without answer.
  int32_t gtEStat(int32_t& stat);

  // The serial number's text of a read value (plain decimal; GT77 pads by variant).
  virtual std::string SerialText(int32_t sn) const;

 protected:
  // The holding Lng bank of the image, which mirrors the serial number at (serialReg - 0x8000) / 2.
  virtual drv::RegImage<int32_t>& LngImage() = 0;
  // ---- primitives in the absolute address style, on an image run ----
  int32_t ReadHold(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int32_t ReadHold(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int32_t ReadHold(int32_t regStart, int32_t regCount, std::span<float> run);
  int32_t ReadIn(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int32_t ReadIn(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int32_t ReadIn(int32_t regStart, int32_t regCount, std::span<float> run);
  int32_t WriteHold(int32_t regStart, int32_t regCount, std::span<const int16_t> run);
  int32_t WriteHold(int32_t regStart, int32_t regCount, std::span<const int32_t> run);
  int32_t WriteHold(int32_t regStart, int32_t regCount, std::span<const float> run);

  const Model model_;
  std::unique_ptr<ViewWindow> view_;
};

}  // namespace em
