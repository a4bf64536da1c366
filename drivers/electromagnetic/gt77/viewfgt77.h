#pragma once
// ViewFGT77: the service window of the later electromagnetic meter. Its rows follow the firmware variant of the
// device row (1 to 7, 0 when the identification named none): the support levels, the empty-pipe detector, the
// amplifier calibration, the clock of variant 7 and the meaning of the display word all differ between variants,
// so every row index is -1 while the variant has no such row.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/viewf_frame.h"

class OvGT77C;

class ViewFGT77 : public em::ViewFrame {
 public:
  // The row of the saved window places this window takes and stores.
  static constexpr int32_t kSlot = 31;
  // The factory the driver family registers for the model's device type code.
  static void Register();

  explicit ViewFGT77(OvGT77C& drv);
  ~ViewFGT77() override;

  QRNEdit& CommandTable() override { return *LastEd; }
  int16_t NodeRow() const override { return mRowNode; }
  int32_t DevVer() const { return mDevVer; }
  // Device clock minus computer clock in half hours, as the last reading of a variant-7 meter found it.
  double ClockDiff() const { return mClockDiff; }

  // ---- row indexes, -1 while the variant has no such row ----
  int16_t mRowCrc = -1, mRowMode = -1, mRowRefHi = -1, mRowCurHi = -1, mRowRefLo = -1, mRowCurLo = -1, mRowQmax = -1,
          mRowQcur = -1, mRowExtAddr = -1, mRowAmpCal = -1, mRowDepState = -1, mRowDepRef = -1, mRowDepMeas = -1,
          mRowPipe = -1;
  int16_t mRowDevNum = -1, mRowDevType = -1, mRowDate = -1, mRowTime = -1, mRowTimeShift = -1, mRowNode = -1,
          mRowAnsDelay = -1, mRowByteDelay = -1, mRowCutDown = -1, mRowCutUp = -1, mRowFmax = -1, mRowKimp = -1,
          mRowFlowFilter = -1, mRowDepOn = -1, mRowDepFilter = -1, mRowEpLevel = -1, mRowEpTime = -1, mRowEpReact = -1,
          mRowIp = -1;
  int16_t mRowShowQ = -1, mRowShowTime = -1, mRowShowVsum = -1, mRowShowVfwd = -1, mRowShowVrev = -1, mRowShowKP = -1,
          mRowShowKR = -1, mRowShowCrc = -1;
  int16_t mRowFlowUnit = -1, mRowVolUnit = -1, mRowDsplFmt = -1, mRowDsplPeriod = -1;

 protected:
  void ModelDesign() override;
  void FillTables(OvSensor& snr) override;
  void ResetItemIndexes() override;
  void LayoutLeft(double& y) override;
  double RightColumnTop() const override;
  std::vector<stx::ui::Widget*> MovedDown() override;
  std::vector<std::string> LampTexts() const override;
  bool CorrectBySlotSize() const override { return true; }
  bool ReadForView() override;
  void FillRows() override;
  int32_t ModeValue() const override;
  int16_t ModeRow() const override { return mRowMode; }
  int16_t CrcRow() const override { return mRowCrc; }
  void WriteDevice() override { WriteDevice(false); }
  void SetDefaults() override;
  void InitClick() override;
  void DepClick() override;
  void DevRowChange(int16_t Index, stx::Variant& v, std::string& s) override;
  void DevEditFinished(int16_t Index) override;
  int16_t KimpRow() const override { return mRowKimp; }
  float HeldKimp() const override;
  bool IsCutOff(int16_t Index) const override { return Index == mRowCutDown || Index == mRowCutUp; }

 private:
  // setStd adds the standard values of holding registers 21 to 23, as "Установить" writes them.
  void WriteDevice(bool setStd);
  // The rows compared with the image, each change put into it; the group bits of the changes.
  int32_t CollectRows(bool setStd);
  // The element of the detector flags this variant shows on lblDEP; -1 for a variant without the label.
  int32_t DepFlagIndex() const;
  // Variants 3, 6 and 7 keep the units in a register of their own and show ParamUM in the right column.
  bool UnitsApart() const { return mDevVer == 3 || mDevVer == 6 || mDevVer == 7; }
  void FillDetectorRows();
  void FillClockRows();
  void FillDisplayWord();
  // "Калибровка усилителя": the number, or the text of an uncalibrated amplifier.
  void ShowAmplifier(float x);

  OvGT77C& gt_;
  QRNEdit* LastEd = &ParamUM;
  int32_t mDevVer = 0;
  double mClockDiff = 0;
  // The meter's clock (seconds since 01.01.1970) as the last reading found it: the clock rows show it. The image's
  // element is no record of it, for a write puts the shift there and the range table's read the clock it reads.
  int32_t mClockRead = 0;
  std::vector<std::string> mPipeStates;
  std::vector<std::string> mDepStates;
};
