#pragma once
// ViewFDK1xx: the service window of the series-1xx meter, one measuring channel or one two-beam pair. Its rows are
// those of the series-5xx window but for the measured values, which add the change-journal count; a full journal
// is announced before the window shows, since the meter then takes no write.
#include <cstdint>
#include <vector>

#include "drivers/multichannel/common/mc_viewf.h"

class OvDK1xxC;

class ViewFDK1xx : public mc::ViewFrame {
 public:
  static constexpr int32_t kSlot = 38;
  // The most entries a change journal holds; one more means it is full.
  static constexpr int32_t kJournalMax = 540;
  static void Register();

  explicit ViewFDK1xx(OvDK1xxC& drv);
  ~ViewFDK1xx() override;

  void CreateView(OvSensor& snr) override;

  int16_t mRowJournal = -1, mRowRefVisc = -1;

 protected:
  void Design() override;
  void ResetItemIndexes() override;
  int32_t ModeValue() const override;
  bool ReadMeter() override;
  void FillRows() override;
  CalPlan Calibration() const override;
  int32_t DiameterElem(int32_t c) const override { return c + 28; }
  bool UsesNominalDiameter() const override { return false; }
  float PulseCap() const override { return 999; }
  void LimitFilters() override;
  bool ZeroViscosityWhenSilent() const override { return true; }
  static const std::vector<FillRow>& FillTable();
  const std::vector<GeoRow>& GeoTable() const override;
  double GeoValue(const GeoRow& r, int32_t c) const override;
  void WriteDevice(bool FlagStd) override;

 private:
  OvDK1xxC& dk_;
};
