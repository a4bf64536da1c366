#pragma once
// ViewFLIM: the service window of the LIM meter for one measuring channel (the device row's). Three row editors:
// ParamDev with the device settings and the read, write, standard-settings and template commands, ParamExt with the
// checksum, transducer model, measuring section, live values and liquid data, and ParamGmc, which shows the pipe
// geometry of the mounting scheme (with the zero-flow calibration command) or the editor of the pipe template kept
// in the settings. A row of numbered labels under ParamExt shows the meter's error bits.
//
// Everything shown comes from the driver's register image and the channel's names block; the window reaches the
// meter only through the driver (its register primitives, block memory and bulk read and write). A row or command
// is recognised only by the index kept when it was added: -1 never matches an editor event.
//
// Members: viewflim.cpp (frame, layout, geometry and template), viewflim_rw.cpp (reading and writing),
// viewflim_set.cpp (standard settings and the editors' events), viewflim_cal.cpp (zero-flow calibration).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "drivers/common/hooks.h"
#include "drivers/common/view_limits.h"
#include "drivers/common/view_read.h"
#include "platform/basic/variant.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class OvLIMC;
class OvSensor;

class ViewFLIM : public stx::ui::Form, public drv::ViewWindow {
 public:
  static constexpr int32_t kSlot = 44;
  static constexpr stx::ui::Color kRed = 255, kDarkRed = 128, kGrey = 0xA0A0A0, kWhite = 0xFFFFFF, kNoLining = 0x707070;
  // The longest median and arithmetic filters the meter keeps (0 its own for no filter).
  static constexpr int32_t kMedianMax = 15, kArithMax = 400;
  // The meter keeps its pulse constant in pulses per m3; the row shows pulses per litre.
  static constexpr double kKpScale = 1000;
  // The scheme whose inner diameter is set as it is (the U-bend); the image's slot of the delay (the meter's P); the
  // phase velocity of the standard set-up.
  static constexpr int32_t kUBendScheme = 5, kSlotDelay = 25;
  static constexpr float kStdPhase = 3.85f;
  // Registers the window itself and the calibration reach besides the bulk operations.
  static constexpr int32_t kRegStatus = 304, kRegVelocity = 721, kRegWaterTemp = 224, kRegRefSpeed = 205,
                           kRegRefVisc = 189, kRegDelay = 203, kRegDt0 = 201, kRegDelayRun = 3250, kRegDt0Run = 3251,
                           kRegLiquid = 223;

  // The window of the LIM driver in the table of service windows.
  static void Register();

  explicit ViewFLIM(OvLIMC& drv);
  ~ViewFLIM() override;

  // Builds the window for the row: checksum, the meter read into the image, the lists filled, placed by its slot.
  void CreateView(OvSensor& snr) override;
  void ShowModal() override;

  // The choice lists of the rows.
  static std::vector<std::string> ProbeFrequencies();
  static std::vector<std::string> SchemeTexts();
  static std::vector<std::string> WallMaterials();
  static std::vector<std::string> LiningMaterials();
  // The choices of "Связь с параметром" for output type t; empty outside 0..3.
  static std::vector<std::string> OutputLinks(int32_t t);

  // ---- the window state ----
  bool ReadOk() const { return mReadOk; }
  int32_t Scheme() const { return mScheme; }
  float InnerDmr() const { return mInnerDmr; }
  int16_t CrcDev() const { return mCrcDev; }
  double TimeShift() const { return mTimeShift; }
  int32_t MeasSection() const { return mMeasSection; }
  const std::string& GroupName() const { return mGroupName; }
  const std::string& SubgroupName() const { return mSubgroupName; }
  const std::string& ObjectName() const { return mObjectName; }

  QRNEdit ParamDev{this, "ParamDev"};
  QRNEdit ParamExt{this, "ParamExt"};
  QRNEdit ParamGmc{this, "ParamGmc"};
  stx::ui::Label lblErrTtl{this, "lblErrTtl"};
  stx::ui::ControlArray<stx::ui::Label> lblErr{this, "lblErr", 1};

  // ---- row and command indexes, -1 while absent ----
  int16_t mRowSerial = -1, mRowGroup = -1, mRowSubgroup = -1, mRowObject = -1, mRowDate = -1, mRowTime = -1,
          mRowShift = -1, mRowNode = -1, mRowAnsDelay = -1, mRowByteDelay = -1, mRowScheme = -1, mRowMeasOn = -1,
          mRowAgc = -1, mRowVmax = -1, mRowQlo = -1, mRowQhi = -1, mRowCut = -1, mRowOutType = -1, mRowOutLevel = -1,
          mRowOutLink = -1, mRowPulse = -1, mRowFmax = -1, mRowKp = -1, mRowMedian = -1, mRowArith = -1,
          mRowProbeV = -1, mRowVariant = -1, mRowProbes = -1, mRowProbeF = -1, mRowDelay = -1, mRowDt0 = -1;
  int16_t mCmdRead = -1, mCmdWrite = -1, mCmdSet = -1, mCmdTmpl = -1;
  int16_t mRowCrc = -1, mRowMode = -1, mRowModel = -1, mRowSection = -1, mRowQ = -1, mRowV = -1, mRowTemp = -1,
          mRowTabSpeed = -1, mRowMeasSpeed = -1, mRowRefSpeed = -1, mRowTabVisc = -1, mRowRefVisc = -1, mRowGain = -1,
          mRowAmp = -1, mRowThreshold = -1, mRowLiquid = -1;
  // The geometry list.
  int16_t mGeoCirc = -1, mGeoOuter = -1, mGeoWallMat = -1, mGeoWall = -1, mGeoLining = -1, mGeoLiningT = -1,
          mGeoAxial = -1, mGeoRecAxial = -1, mGeoRough = -1, mGeoPhase = -1, mGeoBase = -1, mGeoInner = -1,
          mGeoAxialDev = -1, mCmdCal = -1;
  // The template editor, by section 0 and 1.
  int16_t mTplGroup = -1, mTplSubgroup = -1;
  std::array<int16_t, 2> mTplHead{-1, -1}, mTplCirc{-1, -1}, mTplWall{-1, -1}, mTplMat{-1, -1}, mTplRough{-1, -1},
      mTplAxial{-1, -1};
  int16_t mCmdAccept = -1, mCmdCancel = -1;

 protected:
  void Design() override;

  // ---- the frame (viewflim.cpp) ----
  void ResetItemIndexes();
  void ReadVerId();
  // "Записать", "Установить" and "Калибровка" follow the last read or write.
  void EnableCommands();
  // Both columns end on one bottom line; the window's height follows.
  void ArrangeLists();
  // Label i lit when bit i of the mask is set, grey otherwise.
  void ShowErrBits(int32_t mask);
  // ---- geometry and template (viewflim.cpp) ----
  // Rebuilds ParamGmc for the scheme (-1: the one kept) when it is not the shown one, then shows the image.
  void ShowGeometry(int32_t scheme);
  void ResetGeometryIndexes();
  void EditTemplate();
  void AcceptTemplate(int16_t cmd);
  // ---- reading and writing (viewflim_rw.cpp) ----
  // mode -1 reads only, 0 reads and fills, above 0 fills from the image.
  void ReadDevice(int32_t mode);
  void WriteDevice();
  void ClearMarks();
  // ---- standard settings and events (viewflim_set.cpp) ----
  // "Установить": the template's pipe, then the model's standard settings, which put the meter on the high-frequency
  // variant with phase velocity kStdPhase; that K is judged against the one the meter holds before anything is sent
  // (KPGuard::LetPair, as the electromagnetic meters' set-up judges its K), and declined, nothing is set up.
  void SetDefaults();
  // The phase velocity of the variant in use as the window has just read it (the meter's K); NaN for no variant.
  double HeldPhase() const;
  // The variant and phase velocity the rows show, judged as a K against HeldPhase (asked once a command); true when
  // they may go.
  bool LetPhase();
  void DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void DevCmdPress(int16_t Index);
  void ExtChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void GmcChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void GmcCmdPress(int16_t Index);
  // ---- calibration (viewflim_cal.cpp) ----
  void Calibrate();
  // Shows the calibration's progress in the caption of "Калибровка".
  virtual void CalProgress(const std::string& text);

  // Grey and disabled while an exchange runs; brackets nest, the outer one gives the colours back.
  void Busy();
  void Free();
  // "Связь с параметром" gets the choices of output type t (a t outside 0..3 keeps them unless emptyOutside).
  void LinkChoices(int32_t t, bool emptyOutside);
  // The water rows from the hand-set temperature.
  void WaterRowsFrom(double t);

  // Row values as the editors take them.
  static stx::Variant List(const std::vector<std::string>& texts);
  static stx::Variant I16(int32_t v);
  static stx::Variant Sng(float v);
  static int16_t RowInt16(const QRNEdit& t, int16_t row);
  static float RowSingle(const QRNEdit& t, int16_t row);

  OvLIMC& drv_;
  OvSensor* mSnr = nullptr;
  bool mReadOk = false;
  int32_t mMeasSection = -1;
  int32_t mScheme = -1;
  float mInnerDmr = 0;
  int16_t mCrcDev = 0;
  std::string mDevTitle;
  double mTimeShift = 0;
  stx::ui::Color mBackColor = 0;
  std::string mGroupName, mSubgroupName, mObjectName;
  std::vector<uint8_t> mNamesBlock;

 private:
  void FormLoad();
  void FormQueryUnload();
  void PlaceWindow(double w);

  int mBusyDepth = 0;
  // The meter's tables, drawn as values without information after a read that failed.
  drv::UnreadLook mUnread{{&ParamDev, &ParamExt, &ParamGmc}};
};
