#pragma once
// ViewFDK7xx: the service window of the series-7xx meter, one section of three or four beams. Beside the frame's
// editors it has one column per universal output above ParamDev (the second column shows values only), shows the
// installation scheme locked in ParamExt, and builds a geometry list for the chord scheme alone. The beam count is
// the device row's, taken when the window is built.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/multichannel/common/mc_viewf.h"

class OvDK7xxC;

class ViewFDK7xx : public mc::ViewFrame {
 public:
  static constexpr int32_t kSlot = 46;
  static void Register();

  explicit ViewFDK7xx(OvDK7xxC& drv);
  ~ViewFDK7xx() override;

  void CreateView(OvSensor& snr) override;

  int32_t BeamCnt() const { return mBeamCnt; }
  // The output editors, by output 0 and 1.
  QRNEdit& ParamUnOut(int k) { return k == 0 ? ParamUnOut0 : ParamUnOut1; }

  QRNEdit ParamUnOut0{this, "ParamUnOut0"};
  QRNEdit ParamUnOut1{this, "ParamUnOut1"};

  // ---- row indexes, -1 while absent; an output row's index is the same in both output editors ----
  int16_t mRowExtScheme = -1, mRowViscWr = -1, mCmdRefresh = -1;
  int16_t mOutHeader = -1, mOutHealth = -1, mOutErrors = -1, mOutType = -1, mOutLevel = -1, mOutLinkF = -1,
          mOutLinkV = -1, mOutQmin = -1, mOutQmax = -1, mOutFmax = -1, mOutKp = -1;

  // The lists of the output links for a beam count: frequency Q, pulse V.
  static std::vector<std::string> LinkListQ(int32_t beams);
  static std::vector<std::string> LinkListV(int32_t beams);

 protected:
  void Design() override;
  void ResetItemIndexes() override;
  int32_t ModeValue() const override;
  bool ReadMeter() override;
  void FillRows() override;
  CalPlan Calibration() const override;
  const std::vector<GeoRow>& GeoTable() const override;
  bool HasPassport() const override { return false; }
  bool SchemeHasList(int32_t k) const override { return k == 4; }
  double GeoValue(const GeoRow& r, int32_t c) const override;
  std::string ShownCaption() const override { return DevTitle(); }
  stx::ui::Color CrcSameColor() override { return ParamExt.ColorValueLock(); }
  std::vector<QRNEdit*> Editors() override { return {&ParamDev, &ParamExt, &ParamGmc, &ParamUnOut0, &ParamUnOut1}; }
  void ArrangeEditors() override;
  void WriteDevice(bool FlagStd) override;
  // The standard output values go into the first output's column.
  StdOutputs StdOutputRows() override { return {&ParamUnOut0, mOutType, mOutLevel, mOutLinkF, -1, mOutFmax, mOutKp}; }
  static const std::vector<FillRow>& FillTable();

 private:
  void BuildOutputs();
  OvDK7xxC& dk_;
  int32_t mBeamCnt = 0;
};
