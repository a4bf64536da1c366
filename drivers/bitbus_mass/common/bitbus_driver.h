#pragma once
// What the three BitBus meter drivers share: every exchange through the line's BitBus request with the driver's
// attempts and the reply kept in LastRepl, and the members they answer alike or with small differences of their
// command table (which requests carry the row's channel byte, a fixed byte 1 or none). The models pass their
// differences to the constructor; the members that differ in kind (TestVer, WriteDmr, WrtSts) are the models' own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drivers/bitbus_mass/common/bitbus_protocol.h"
#include "drivers/common/hooks.h"
#include "link/device/devicedriver.h"

class OvSensor;

namespace bb {

class BitBusDriver : public DeviceDriver {
 public:
  struct Model {
    int32_t code;     // stored device type code, for the service window
    int16_t repeats;  // attempts per exchange at creation
    int32_t totalTM;  // line time-outs of the model, ms
    int32_t interTM;
    bool twoChannel;   // K, P, diameter and pulse weight by the row's channel byte (else the fixed bytes)
    bool asksReverse;  // reads the reverse-flow flag ("x") for a row that can reverse
  };
  explicit BitBusDriver(const Model& m);
  ~BitBusDriver() override;

  const std::string& LastRepl() const { return mLastRepl; }
  void LastRepl(std::string NewValue) { mLastRepl = std::move(NewValue); }
  // One exchange of the frame with RepeatCount attempts: above 0 the reply's length (its text in LastRepl), 0 no
  // answer, below 0 a transfer error (the reason in the line's ErrMsg). An empty frame or no line: -1.
  int16_t Ask(const Bytes& frame);

  int32_t DevVer(std::string& dname) override;
  std::optional<bool> InterDelay(OvSensor& snr) override;
  // -1 when the serial number cannot be read; 0 when its text ends dis; 1 another device.
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;
  // "P": the exchange's result; a reply that is no number warns the operator and gives val -1 with the reply.
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // The reply GetDevNum kept in place of a number.
  bool DevNumBad(const OvLbMod::PrmValue& dnum) const override;
  // Diameter and pulse weight (FlagAll, the diameter with FlagDmr), direction, K and P of the row's direction.
  // False at the first failed exchange, and for a reverse flag that is no number; what was stored before stays.
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  // Diameter (when changed), pulse weight (when changed), K and P of the row's direction; the P write's result.
  std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override;
  bool StandartSet(OvSensor& snr, bool vStdSet) override;
  bool WriteStd(OvSensor& snr) override;
  void ViewDev(OvSensor& snr) override;

  // Writes diameter value dmr (the two-channel meter with channel byte src); true only for a numeric reply, after
  // which the meter is given 200 ms.
  virtual bool WriteDmr(int32_t dmr, uint8_t src) = 0;
  // The transducer model: these meters keep none.
  std::string TransducerModel() const { return std::string(); }

 protected:
  // The byte a per-channel read of this model carries for the row: its channel byte, or 1.
  uint8_t ReadByte(const OvSensor& snr) const;
  // The diameter write's frame sent: a numeric reply, then the meter's 200 ms.
  bool SendDmr(const Bytes& frame);

  const Model model_;

 private:
  std::string mLastRepl;
  std::unique_ptr<drv::ViewWindow> view_;
};

}  // namespace bb
