#pragma once
// ViewFALPO222: the service window of the two-channel ultrasonic meter. It shows one measuring channel at a time:
// the settings (ParamDev, with "Читать", "Записать", "Установить" and the channel switch), the measured values
// (ParamExt), the range table of the channel (RangePrm), eleven lamps of the channel's error register, and the
// calibration of both channels (lblInit with the three step labels lblCalibr).
//
// Everything shown comes from the driver's register image; every change goes back through it. The window never
// keeps a copy of a register besides what the rows hold.
// Members: viewfalpo222.cpp (building, placing, reading and showing, the channel switch), viewfalpo222_set.cpp
// (writing and the standard settings), viewfalpo222_cal.cpp (the calibration).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "drivers/common/hooks.h"
#include "drivers/common/view_read.h"
#include "platform/basic/variant.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class OvALPO222C;
class OvSensor;

class ViewFALPO222 : public stx::ui::Form, public drv::ViewWindow {
 public:
  static constexpr int32_t kSlot = 39;
  static constexpr stx::ui::Color kRed = 255, kDarkRed = 128, kGrey = 0xA0A0A0;
  // What the range table's back colour is turned by while an exchange runs; a second turn restores it.
  static constexpr stx::ui::Color kRangeBusyXor = 0xA0A000;
  // The meter keeps its pulse constant in pulses per m3; the row shows pulses per litre.
  static constexpr double kKpScale = 1000;

  // Makes the window the service window of the model.
  static void Register();

  explicit ViewFALPO222(OvALPO222C& drv);
  ~ViewFALPO222() override;

  void CreateView(OvSensor& snr) override;
  void ShowModal() override;

  // The probe frequency list: 10 MHz / (50 - k), k = 0..45, thousandths rounded half up.
  static std::vector<std::string> ProbeFrequencies();
  // The editor's significant digits that show x with the given number of decimals (trailing zeros dropped).
  static int32_t DigitsFor(double x, int32_t decimals);
  // "секунд" and its ending for a count of seconds.
  static std::string Seconds(int32_t n);

  // ---- the window's procedures ----
  // flag non-zero reads the meter first; 0 only shows the image.
  void ReadDevice(int32_t flag);
  // flags: write bits set before the comparison (bit 30 makes the write run with nothing changed).
  void WriteDevice(int32_t flags);
  void SetDefaults();
  void ClearMarks();
  void EnableCommands();
  void EnableRangeWrite(bool ok);
  void ShowErrBits(int32_t bits);
  // The other channel shown from the image, nothing sent.
  void SwitchChannel();
  // steps: bit 0 the frequency search (and all after it), bit 1 the additional delay, bit 2 the zero offset.
  void Calibrate(int32_t steps);

  // ---- the window state ----
  int32_t Channel() const { return mChannel; }
  bool ReadOk() const { return mReadOk; }
  int16_t CrcDev() const { return mCrcDev; }
  const std::string& DevTitle() const { return mDevTitle; }
  const std::array<int32_t, 3>& CalibrSteps() const { return mCalibrSteps; }

  QRNEdit ParamDev{this, "ParamDev"};
  QRNEdit ParamExt{this, "ParamExt"};
  QRNEdit RangePrm{this, "RangePrm"};
  stx::ui::Label lblErrTtl{this, "lblErrTtl"};
  stx::ui::ControlArray<stx::ui::Label> lblErr{this, "lblErr", 11};
  stx::ui::Label lblCalibrTtl{this, "lblCalibrTtl"};
  stx::ui::ControlArray<stx::ui::Label> lblCalibr{this, "lblCalibr", 3};
  stx::ui::Label lblInit{this, "lblInit"};

  // ---- row and command indexes, -1 while absent ----
  int16_t mRowSerial = -1, mRowNode = -1, mRowAnsDelay = -1, mRowByteDelay = -1, mRowConfig = -1, mRowMeasOn = -1,
          mRowAgc = -1, mRowVmax = -1, mRowQlo = -1, mRowQhi = -1, mRowCut = -1, mRowOutType = -1, mRowOutLevel = -1,
          mRowLink1 = -1, mRowLink2 = -1, mRowPulse = -1, mRowFmax = -1, mRowKp = -1, mRowMedian = -1, mRowArith = -1,
          mRowDiam = -1, mRowBase = -1, mRowAxial = -1, mRowProbeV = -1, mRowProbes = -1, mRowFreq1 = -1,
          mRowFreq2 = -1, mRowFlo = -1, mRowFhi = -1;
  int16_t mCmdRead = -1, mCmdWrite = -1, mCmdSet = -1, mCmdSwitch = -1;
  int16_t mRowCrc = -1, mRowMode = -1, mRowJournal = -1, mRowQ = -1, mRowV = -1, mRowTemp = -1, mRowTabSpeed = -1,
          mRowSpeed1 = -1, mRowSpeed2 = -1, mRowSpread = -1, mRowRefSpeed = -1, mRowGain = -1, mRowPower = -1,
          mRowAmp = -1, mRowDt0 = -1, mRowDelay = -1;
  int16_t mRangeRead = -1, mRangeWrite = -1;

 protected:
  void Design() override;

 private:
  void ResetItemIndexes();
  void FillLists();
  void Layout();
  void PlaceWindow();
  void ReadVerId();
  void ShowLists();
  // The grey look of an exchange and its end with the colours saved at its start.
  void Busy();
  void Free();
  void FormLoad();
  void FormQueryUnload();
  void DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void ExtChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void DevCmdPress(int16_t Index);
  void RangeCmdPress(int16_t Index);
  void CalibrClick(int index);
  void ShowStepLook(int index);
  int32_t Mode() const;
  float RowSingle(const QRNEdit& t, int16_t row) const;
  // A number row shown with a fixed number of decimals.
  static void ShowFixed(QRNEdit& t, int16_t row, double v, int32_t decimals);
  int16_t RowInt16(const QRNEdit& t, int16_t row) const;

  OvALPO222C& drv_;
  OvSensor* mSnr = nullptr;
  int32_t mChannel = 0;
  bool mReadOk = false;
  int16_t mCrcDev = 0;
  std::string mDevTitle;
  std::array<int32_t, 3> mCalibrSteps{1, 1, 1};
  stx::ui::Color mKeptBack = 0;
  // The meter's tables, drawn as values without information after a read that failed (the range table has
  // its own read).
  drv::UnreadLook mUnread{{&ParamDev, &ParamExt}};
};
