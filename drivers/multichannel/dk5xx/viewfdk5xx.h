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
  int16_t mRowSlot1 = -1, mRowSlot2 = -1, mRowViscWr = -1, mRowDir = -1;
  // The median filter's index as the last fill showed it for the shown channel's length (-1 none).
  int16_t mMedianShown = -1;

 protected:
  void ResetItemIndexes() override;
  int32_t ModeValue() const override;
  bool ReadMeter() override;
  void FillRows() override;
  CalPlan Calibration() const override;
  static const std::vector<FillRow>& FillTable();
  const std::vector<GeoRow>& GeoTable() const override;
  double GeoValue(const GeoRow& r, int32_t c) const override;
  void WriteDevice(bool FlagStd) override;

 private:
  OvDK5xxC& dk_;
};
