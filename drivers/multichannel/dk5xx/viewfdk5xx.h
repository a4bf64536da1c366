#pragma once
// ViewFDK5xx: the service window of the series-5xx meter. The meter is read before the rows are built, because the
// offered configurations and the channel numbers follow what it reports; the window then shows one channel of the
// section at a time, the universal output serving it, and the geometry of its installation scheme.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/multichannel/common/mc_viewf.h"

class OvDK5xxC;

class ViewFDK5xx : public mc::ViewFrame {
 public:
  static constexpr int32_t kSlot = 40;
  // The factory the series registers for its device type code.
  static void Register();

  explicit ViewFDK5xx(OvDK5xxC& drv);
  ~ViewFDK5xx() override;

  void CreateView(OvSensor& snr) override;

  // ---- row indexes, -1 while absent ----
  int16_t mRowAnsDelay = -1, mRowByteDelay = -1, mRowConfig = -1, mRowMeasOn = -1, mRowAgc = -1,
          mRowVmax = -1, mRowQlo = -1, mRowQhi = -1, mRowCut = -1, mRowUnOut = -1, mRowOutType = -1,
          mRowOutLevel = -1, mRowOutLink = -1, mRowPulse = -1, mRowFmax = -1, mRowKp = -1, mRowMedian = -1,
          mRowArith = -1, mRowProbeV = -1, mRowProbes = -1, mRowProbeF = -1, mRowFlo = -1, mRowFhi = -1,
          mRowDelay = -1, mRowDt0 = -1;
  int16_t mRowModif = -1, mRowSlot1 = -1, mRowSlot2 = -1, mRowQ = -1, mRowV = -1, mRowMeasSpeed = -1,
          mRowRefSpeed = -1, mRowViscWr = -1, mRowDir = -1, mRowGain = -1, mRowPower = -1, mRowAmp = -1;

  // The probe frequency texts of the list rows: 10 MHz / (50 - k), k = 0..45.
  static std::vector<std::string> ProbeFrequencies();

 protected:
  void ResetItemIndexes() override;
  int32_t ModeValue() const override;
  void ReadDevice(int32_t arg) override;
  const std::vector<GeoRow>& GeoTable() const override;
  double GeoValue(const GeoRow& r, int32_t c) const override;
  void WriteDevice(bool FlagStd) override;

 private:
  void FillRows();

  OvDK5xxC& dk_;
};
