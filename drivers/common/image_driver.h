#pragma once
// What every ModBus meter driver on a register image shares: the typed register primitives on the device line (a
// run of the image or a caller's variable, never a bare pointer), the group reads and writes of a register map, the
// identity check by the serial number, and the release of the shared line when the driver goes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/common/modbus.h"
#include "drivers/common/register_groups.h"
#include "drivers/common/register_image.h"
#include "link/device/devicedriver.h"

class OvSensor;

namespace drv {

class ImageDriver : public DeviceDriver, public RegisterImage {
 public:
  explicit ImageDriver(const ImageSizes& image);
  ~ImageDriver() override;

  // ---- the register primitives: regCount values from regStart into (or from) the run ----
  // Reads: the number of values stored, -1 for every failure (run untouched); a run that cannot take regCount
  // values is refused unsent. Writes: the exchange's result (above 0 the reply's length, 0 no answer, -1 error,
  // -2 exception), -1 unsent for a run shorter than regCount.
  int32_t ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg);
  int32_t ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg);
  int32_t ReadRSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg);
  int32_t ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg);
  int32_t ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg);
  int32_t ReadWSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg);
  int32_t WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> ArrReg);
  int32_t WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> ArrReg);
  int32_t WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> ArrReg);
  // The firmware checksum read of the identification.
  std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) override;

  // -1 when the serial number cannot be read; 0 when dis ends with its text; 1 another device.
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;

  // A group read into its bank (function 3 for the holding banks, 4 for the input banks) or written from it
  // (function 16; holding banks only, an input bank sends nothing and gives -1). The typed primitive's result.
  int32_t ReadGroup(const Group& g);
  int32_t WriteGroup(const Group& g);
  // Groups read in order; false at the first that fails.
  bool ReadGroups(std::span<const Group> groups);

  // The request of the next exchange: this driver's line, address and attempts.
  Link LinkNow() const;
};

}  // namespace drv
