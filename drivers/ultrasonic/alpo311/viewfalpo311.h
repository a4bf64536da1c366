#pragma once
// ViewFALPO311: the service window of the single-channel ultrasonic meter. The settings in ParamDev (with "Читать",
// "Записать", "Установить"), the state, diagnostics and calibration inputs in ParamExt, the range table in
// RangePrm, the six bits of the error register as lamps and the label that starts the calibration. The rows differ
// between the early (variants 0..2) and the late (3..5) register layout of the meter.
//
// Everything shown comes from the driver's register image after a reading; a write puts the changed rows into the
// image and sends the groups they belong to. Members: viewfalpo311.cpp (the window, its rows and events),
// viewfalpo311_rw.cpp (reading, writing, standard values, limits), viewfalpo311_cal.cpp (the calibration).
#include <cstdint>
#include <string>

#include "controls/rowedit/qrnedit.h"
#include "drivers/common/hooks.h"
#include "drivers/common/view_read.h"
#include "platform/basic/variant.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class OvALPO311C;
class OvSensor;

class ViewFALPO311 : public stx::ui::Form, public drv::ViewWindow {
 public:
  static constexpr int32_t kSlot = 35;
  static constexpr stx::ui::Color kRed = 255, kDarkRed = 128, kBlack = 0, kGrey = 10526880;
  static constexpr stx::ui::Color kRangeBusyXor = 0xA0A000;
  // The title colour of a calibration result the window does not hold.
  static constexpr stx::ui::Color kNoResult = 10526832;
  // The meter keeps its pulse constant in pulses per m3; the row shows pulses per litre.
  static constexpr double kKpScale = 1000;
  static void Register();

  explicit ViewFALPO311(OvALPO311C& drv);
  ~ViewFALPO311() override;

  void CreateView(OvSensor& snr) override;
  void ShowModal() override;

  QRNEdit ParamDev{this, "ParamDev"};
  QRNEdit ParamExt{this, "ParamExt"};
  QRNEdit RangePrm{this, "RangePrm"};
  stx::ui::Label lblErrTtl{this, "lblErrTtl"};
  stx::ui::ControlArray<stx::ui::Label> lblErr{this, "lblErr", 1};
  stx::ui::Label lblInit{this, "lblInit"};

  // ---- the window state ----
  int32_t DevVer() const { return mDevVer; }
  bool Late() const { return mDevVer > 2; }
  int16_t DevCRC() const { return mDevCRC; }
  double TimeShift() const { return mTimeShift; }
  double CalcFreq() const { return mCalcFreq; }
  double Amp1() const { return mAmp1; }
  double Amp2() const { return mAmp2; }
  float DelayLimit() const { return mDelayLimit; }

  // ---- row and command indexes, -1 while the layout has no such row ----
  int16_t mRowSerial = -1, mRowDate = -1, mRowTime = -1, mRowShift = -1, mRowNode = -1, mRowAnsDelay = -1,
          mRowByteDelay = -1, mRowCut = -1, mRowOutType = -1, mRowOutLevel = -1, mRowOutLink = -1, mRowPulse = -1,
          mRowFmax = -1, mRowKp = -1, mRowQlo = -1, mRowQhi = -1, mRowInterval = -1, mRowMedian = -1, mRowArith = -1,
          mRowBase = -1, mRowAxial = -1, mRowRefSpeed = -1, mRowDelay = -1, mRowDt0 = -1, mRowAutoWin = -1,
          mRowInertia = -1, mRowProbes = -1, mRowWinPower = -1, mRowWinStart = -1, mRowPulse1 = -1, mRowPulse2 = -1,
          mRowPulse3 = -1, mRowThreshold = -1, mRowHalf1 = -1, mRowHalf2 = -1, mRowRefHalf = -1;
  int16_t mRowCrc = -1, mRowMode = -1, mRowPower = -1, mRowMaxQ = -1, mRowQ = -1, mRowV = -1, mRowCorr = -1,
          mRowFreqKK = -1, mRowFreqCalc = -1, mRowAmp1 = -1, mRowAmp2 = -1, mRowMeasSpeed = -1, mRowTabSpeed = -1,
          mRowTemp = -1, mRowMinLevel = -1, mRowMaxLevel = -1;
  int16_t mCmdRead = -1, mCmdWrite = -1, mCmdSet = -1, mRangeRead = -1, mRangeWrite = -1;

  // The texts of the link row for an output type 0..3 (empty for another type).
  static stx::Variant LinkTexts(int32_t type);

  // ---- the operations, open to the window's own tests ----
  void ReadDevice();
  void WriteDevice();
  void SetDefaults();
  void Calibrate();

 protected:
  void Design() override;

  void ResetItemIndexes();
  void ReadVerId();
  // "Записать", "Установить" and the calibration label by flag and the meter's mode and results.
  void EnableCommands(bool flag);
  void EnableRangeWrite(bool flag);
  void ShowErrBits(int32_t bits);
  void MarkOutOfRange();
  // Grey and disabled while an exchange runs; Free gives back the colours Busy kept.
  void Busy();
  void Free();

  OvALPO311C& drv_;
  OvSensor* mSnr = nullptr;

 private:
  void BuildRows();
  void Layout();
  void PlaceWindow();
  void FillRows();
  void FillClockRows();
  void ShowWater(double t);
  int32_t CollectRows(bool setup, bool& refused);
  // The box of changed rows a write outside "НАСТРОЙКА" could not take.
  void ShowRefused();
  int32_t ModeValue() const;
  void FormLoad();
  void FormQueryUnload();
  void DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void ExtChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void DevCmdPress(int16_t Index);
  void RangeCmdPress(int16_t Index);

  int32_t mDevVer = 0;
  int16_t mDevCRC = 0;
  double mTimeShift = 0;
  double mCalcFreq = 0, mAmp1 = 0, mAmp2 = 0;
  float mDelayLimit = 5;
  stx::ui::Color mKeptBack = 0;
  int mBusyDepth = 0;
  // The meter's tables, drawn as values without information after a read that failed (the range table has
  // its own read).
  drv::UnreadLook mUnread{{&ParamDev, &ParamExt}};
};
