#pragma once
// ViewFrame: what the service windows of the three multi-channel series share. Each shows one channel at a time in
// three row editors (the link settings and the shown channel's settings in ParamDev, the measured values in
// ParamExt, the pipe geometry of the channel's installation scheme in ParamGmc) with a row of error lamps under
// ParamExt. The frame keeps the window state, reads the checksum, enables the commands by the meter's mode, lines
// the editors up, lights the lamps, builds the geometry list from the series' rows and dispatches every command and
// change; the series' window builds its rows and turns the register image into them.
//
// A row or command is recognised only by the index kept when it was added: -1 never matches an editor event.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "drivers/common/hooks.h"
#include "drivers/common/register_groups.h"
#include "drivers/common/view_read.h"
#include "platform/basic/variant.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class OvSensor;

namespace mc {

class McDriver;
using drv::Bank;

class ViewFrame : public stx::ui::Form, public drv::ViewWindow {
 public:
  static constexpr stx::ui::Color kRed = 255, kDarkRed = 128, kGrey = 0xA0A0A0;

  ~ViewFrame() override;

  void ShowModal() override;

  // The probe frequency texts of the list rows: 10 MHz / (50 - k), k = 0..45.
  static std::vector<std::string> ProbeFrequencies();
  // The installation schemes, by their code.
  static std::vector<std::string> SchemeTexts();

  // ---- the window state ----
  int32_t FrmObjNum() const { return mSlot; }
  bool DevRead() const { return mDevRead; }
  int16_t DevCRC() const { return mDevCRC; }
  const std::string& DevTitle() const { return mDevTitle; }
  int32_t CurCh() const { return mCurCh; }
  int32_t CurUnOut() const { return mCurUnOut; }
  int32_t CurScheme() const { return mCurScheme; }

  // The vertical arrangement: ParamDev and ParamGmc end on the lower edge of the inner area, which is as high as
  // the taller of ParamDev and ParamGmc under the lamp row.
  virtual void ArrangeEditors();
  // Lamp j lit when bit j of the mask is set, grey otherwise.
  void ShowErrBits(int32_t mask);
  // Every command but "Читать" follows the last read or write and the meter's mode.
  void EnableCommands();

  QRNEdit ParamDev{this, "ParamDev"};
  QRNEdit ParamExt{this, "ParamExt"};
  QRNEdit ParamGmc{this, "ParamGmc"};
  stx::ui::Label lblErrTtl{this, "lblErrTtl"};
  stx::ui::ControlArray<stx::ui::Label> lblErr{this, "lblErr", 1};

  // ---- indexes the frame itself dispatches on, -1 while absent ----
  int16_t mCmdRead = -1, mCmdWrite = -1, mCmdSet = -1;
  int16_t mCmdOpt = -1, mCmdCal = -1, mCmdPass = -1;
  int16_t mRowChannel = -1, mRowScheme = -1, mRowTemp = -1, mRowTabSpeed = -1, mRowTabVisc = -1, mRowCrc = -1,
          mRowMode = -1, mRowNode = -1, mRowSerial = -1;
  // ParamDev of the series 5xx and 1xx.
  int16_t mRowAnsDelay = -1, mRowByteDelay = -1, mRowConfig = -1, mRowMeasOn = -1, mRowAgc = -1, mRowVmax = -1,
          mRowQlo = -1, mRowQhi = -1, mRowCut = -1, mRowUnOut = -1, mRowOutType = -1, mRowOutLevel = -1,
          mRowOutLink = -1, mRowPulse = -1, mRowFmax = -1, mRowKp = -1, mRowMedian = -1, mRowArith = -1,
          mRowProbeV = -1, mRowProbes = -1, mRowProbeF = -1, mRowFlo = -1, mRowFhi = -1, mRowDelay = -1,
          mRowDt0 = -1;
  // ParamExt rows every series shows.
  int16_t mRowModif = -1, mRowQ = -1, mRowV = -1, mRowMeasSpeed = -1, mRowRefSpeed = -1, mRowGain = -1, mRowPower = -1,
          mRowAmp = -1;
  // The geometry rows, by their place in the series' geometry table.
  std::vector<int16_t> mGeoRows;

 protected:
  // A geometry row of a series: its caption, its kind, its place (from 1) in the list of each scheme 1..5 (0: not
  // in that list) and the image element it shows for channel c.
  enum class GeoKind { Number, Wall, Coat };
  struct GeoRow {
    const char* caption;
    GeoKind kind;
    int place[5];
    int32_t (*elem)(int32_t c);
  };

  // A row filled straight from one image element: the element base + perCh·c + perOut·u of the bank for the shown
  // channel c and its universal output u, a float divided by div. The row of a series' own index is given through
  // Own().
  struct FillRow {
    bool ext;  // ParamExt, else ParamDev
    int16_t ViewFrame::*row;
    Bank bank;
    int32_t base, perCh, perOut;
    float div = 1;
  };
  template <class W>
  static int16_t ViewFrame::*Own(int16_t W::*m) {
    return static_cast<int16_t ViewFrame::*>(m);
  }
  // Every row of the table from the image, for channel c and output u (rows absent from the window are passed).
  void FillFromTable(const std::vector<FillRow>& table, int32_t c, int32_t u);

  ViewFrame(std::string name, int32_t slot, McDriver& drv);
  // The fonts and colours every editor of the windows shares.
  static void EditorLook(QRNEdit& t, double maxTitle);
  void Design() override;

  // ---- what the series' window answers ----
  // Every row index of the series to -1 (the frame's own geometry indexes are reset by the frame).
  virtual void ResetItemIndexes();
  // The meter's operating mode from the image.
  virtual int32_t ModeValue() const = 0;
  // Reads (arg 0 or less) and shows (arg 0 or more) the meter; a failed read shows its box and fills nothing.
  virtual void ReadDevice(int32_t arg);
  // The driver's reading of everything the window shows.
  virtual bool ReadMeter() = 0;
  // The rows of the shown channel from the image, after the marks, caption, checksum and mode the frame shows.
  virtual void FillRows() = 0;
  virtual void WriteDevice(bool /*FlagStd*/) {}
  // The standard settings of the shown channel (the course in mc_viewf_set.cpp).
  virtual void SetDefaults();
  // The image element of channel c's inner diameter, and whether the flow range follows the nominal diameter above
  // it (else the inner diameter itself, and nothing is set for a pipe without one).
  virtual int32_t DiameterElem(int32_t c) const { return 32 * c + 58; }
  virtual bool UsesNominalDiameter() const { return true; }
  virtual float PulseCap() const { return 4999; }
  // The output rows the standard settings fill: their editor (none: no output rows) and indexes.
  struct StdOutputs {
    QRNEdit* t;
    int16_t type, level, link, pulse, fmax, kp;
  };
  virtual StdOutputs StdOutputRows() {
    return {&ParamDev, mRowOutType, mRowOutLevel, mRowOutLink, mRowPulse, mRowFmax, mRowKp};
  }
  // The series' limits of the filter rows, applied before the pulse constant.
  virtual void LimitFilters() {}
  // The nominal diameter of a pipe of inner diameter d: the smallest of the list above d, or the largest.
  static double NominalDiameter(double d);
  // The pulse constant for F Hz at 6.4 m/s through D mm, capped and kept to two significant digits.
  static float PulseConstant(double F, double D, float cap);
  // The calibration of the channels on standing water (the course in mc_viewf_cal.cpp); steps: 1 the frequency
  // search (and all after it), 2 the additional delay, 4 the zero offset.
  void Calibrate(int32_t steps);
  // Where a series keeps what the calibration uses: registers (per channel c: + 2c for a float, + c or the search
  // step for a word) and image elements.
  struct CalPlan {
    bool together;  // one frequency search for all channels, polled only at the end of its budget
    int32_t chBeg, chEnd;
    int32_t switchReg, switchCount;
    int32_t searchReg, searchStep, freqReg;
    int32_t delayReg, dt0Reg, errReg, velReg, speedReg, viscReg, delayRun, dt0Run;
    int32_t loElem, hiElem;                // the search limits, WChr + c
    int32_t selectorElem, selectorStep;    // the delay-range selector of the first channel; -1: always 0..13
    int32_t delayElem, dt0Elem, elemStep;  // the results, WSng
  };
  virtual CalPlan Calibration() const = 0;
  // The geometry table of the series and whether its list offers "Паспорт".
  virtual const std::vector<GeoRow>& GeoTable() const = 0;
  virtual bool HasPassport() const { return true; }
  // Whether scheme k has a geometry list with its caption and commands.
  virtual bool SchemeHasList(int32_t k) const { return k > 0; }
  // The window's caption after a show.
  virtual std::string ShownCaption() const;
  // The checksum's value colour when it is the expected one.
  virtual stx::ui::Color CrcSameColor() { return ParamExt.ColorValue(); }
  // The editors greyed while the window exchanges with the meter.
  virtual std::vector<QRNEdit*> Editors() { return {&ParamDev, &ParamExt, &ParamGmc}; }
  // The shown channel's value of a geometry row (a float row) or its material code.
  virtual double GeoValue(const GeoRow& r, int32_t c) const = 0;
  // The channel the chosen text of "Канал" names, 0-based.
  virtual int32_t ChannelFromText(const std::string& s) const;

  // Rebuilds ParamGmc for scheme k (-1: the scheme kept) when k is not the shown one, fills it from the image and
  // enables the commands.
  void ShowGeometry(int32_t k);
  void ResetGeometryIndexes();
  // Reads the checksum of the row's list entry into DevCRC and takes the device name as the caption base.
  void ReadVerId();
  void ClearMarks();
  // The brackets of an exchange: grey and disabled, then the colours back.
  void Busy();
  void Free();
  // The water rows from the temperature input; a silent counter unit shows 0 (and keeps the viscosity unless the
  // series zeroes it too).
  void ShowWaterInputs();
  virtual bool ZeroViscosityWhenSilent() const { return false; }
  // "Контрольная сумма ПО" from DevCRC, red when it is not the list's; sameColor otherwise.
  void ShowCrc(stx::ui::Color sameColor);
  // ---- the write course ----
  // Puts the window's rows into the image and returns the group bits of the changes.
  using Collect = std::function<void(int32_t& flagw)>;
  // The electronic-number rule, the rows collected, the groups sent through send and the rows refilled: nothing is
  // sent when nothing changed. serialElem is the number's image element, serialBit its group, modeElem the
  // operating mode's input element.
  void WriteCourse(int32_t serialElem, int32_t serialBit, int32_t modeElem, const Collect& collect,
                   const std::function<bool(int32_t)>& send);
  // A row's value into a 16-bit element (a half rounded to the even neighbour) or a float element; the bit set
  // when it differs from the image.
  void PutChr(const QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw);
  void PutInt(const QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw);
  void PutSng(const QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw, double scale = 1);
  // The pulse constant of a row (pulses per litre; the element holds pulses per m3) into its element, as PutSng,
  // when it passes the pulse rule against the weight the runs count with (link/device/pulseguard.h): a constant is
  // asked about once a write, whatever the number of elements it goes into. Left out, the row shows the element's constant again.
  // name: the row's title.
  void PutKp(QRNEdit& t, int16_t row, const std::string& name, int32_t elem, int32_t bit, int32_t& flagw);
  // The inner diameter of a row into its element, as PutSng, when the coefficient rule lets it (KPGuard::LetBore:
  // the change it makes to the reading against the diameter the row's meter holds), asked once a write. Left out,
  // the row shows the element's diameter again.
  void PutDiameter(QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw);
  // The zero offset dT0 of the device list into its element, as PutSng, when the coefficient rule lets it: it is the
  // P of the meter's pair (its reading is K · (raw − P · G)), judged with the row's K against the offset the window
  // has just read, as the device table's P is. Left out, the row shows the element's offset again.
  void PutDt0(int32_t elem, int32_t bit, int32_t& flagw);
  // The rows the meter takes its bore from besides the inner diameter: it makes a written circumference an outer
  // diameter (/ π) and takes the bore as the outer diameter less twice the wall and coating. Any of these rows
  // changed (the circumference, the outer diameter, the wall or the coating: each moves the bore) is judged by the
  // inner diameter the meter will hold after the write, as PutDiameter judges a typed one (KPGuard::LetBore: a bore
  // of 0 or less refused); left out, every one of them shows its element again and none goes. The row and element of
  // each: -1 for a row the series has not.
  struct GeometryRow {
    int16_t row;
    int32_t elem, bit;
  };
  void PutGeometry(const GeometryRow& circ, const GeometryRow& wall, const GeometryRow& coat, const GeometryRow& outer,
                   int32_t innerElem, int32_t& flagw);
  // The meters keep the pulse constant in pulses per m3; the rows show pulses per litre.
  static constexpr double kKpScale = 1000;
  // A pulse constant typed into a row, refused with the rule's reason (its box) when it cannot be; Ok false then.
  static void RefuseKp(int16_t Index, const std::string& name, const stx::Variant& v, bool& Ok);
  static int16_t RowInt16(const QRNEdit& t, int16_t row);
  static float RowSingle(const QRNEdit& t, int16_t row);
  // The index kept for a geometry row, by its caption (-1 when the list does not show it).
  int16_t GeoIndexOf(const char* caption) const;

  // ---- the write of the channel-block layout the 5xx channels and the 7xx beams share (mc_viewf_block.cpp) ----
  // A row the table course puts into element base + perCh·n of its bank (WChr, WInt or WSng), with its group bit.
  struct PutRow {
    bool ext;  // ParamExt, else ParamDev
    int16_t ViewFrame::*row;
    Bank bank;
    int32_t base, perCh, bit;
  };
  // Every row of the table for channel n (rows absent from the window are passed).
  void PutFromTable(const std::vector<PutRow>& table, int32_t n, int32_t& flagw);
  // The meter's link rows, and with FlagStd the standard-settings group zeroed and its bit.
  void PutBlockLinkRows(bool FlagStd, int32_t& flagw);
  // Channel n's rows kept in its block and beside it: the search limits, the arithmetic filter, the written
  // viscosity (viscWr, the series' own row) and reference speed, the flow limits and the cut-off, and the maximum
  // flow speed into both its places when vmaxChanged (judged once, against the shown channel, before any put).
  void PutBlockChannel(int32_t n, int16_t viscWr, bool vmaxChanged, int32_t& flagw);
  // The shown channel s's device base, additional delay and zero offset.
  void PutBlockShown(int32_t s, int32_t& flagw);
  // The calibration plan of the layout over channels chBeg..chEnd with the series' delay-range selector.
  static CalPlan BlockCalibration(int32_t chBeg, int32_t chEnd, int32_t selectorElem, int32_t selectorStep);

  // Row values and lists as the editors take them.
  static stx::Variant List(const std::vector<std::string>& texts);
  static stx::Variant List(std::initializer_list<const char*> texts);
  static stx::Variant I16(int32_t v);
  static stx::Variant Sng(float v);

  // ---- the build shared by the series 5xx and 1xx ----
  // The first steps: the row kept, the waiting text, the checksum and the first read.
  void StartView(OvSensor& snr);
  // ParamDev's rows and commands; multiBeam offers both configurations.
  void AddDevRows(bool multiBeam, int32_t chBeg, int32_t chEnd);
  // The same with the lists given; without outputs the scheme and the universal-output rows are left out.
  void AddDevRows(const std::vector<std::string>& configs, const std::vector<std::string>& channels, bool outputs);
  // ParamExt beside ParamDev, the lamp row under it, ParamGmc under the lamps.
  void LayoutColumns(const std::vector<std::string>& lampTexts);
  // The width and place, and the water rows from the hand-set temperature when no input measures it.
  void PlaceAndWater();

  // Places the window: the saved place of its slot corrected to the screen, or only the width W.
  void PlaceWindow(double W);
  // The error lamps after the title at (x, y), one per text, step from the width they share.
  void BuildLamps(double x, double y, double width, const std::vector<std::string>& texts);

  McDriver& drv_;
  OvSensor* mSnr = nullptr;
  // The pulse rule's answers in the write in course, by constant (one not listed: not asked yet).
  std::vector<std::pair<float, bool>> mKpLet;
  // The same for the inner diameter.
  std::vector<std::pair<float, bool>> mDmrLet;
  bool mDevRead = false;
  int16_t mDevCRC = 0;
  std::string mDevTitle;
  int32_t mCurCh = 0;
  int32_t mCurUnOut = 0;
  int32_t mCurScheme = 0;
  std::vector<std::string> mWalls, mCoats;

 private:
  void SearchFrequencies(const CalPlan& p, bool& link);
  void FormLoad();
  void FormQueryUnload(int& Cancel, int UnloadMode);
  void DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void DevCmdPress(int16_t Index);
  void ExtChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void GmcChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void GmcCmdPress(int16_t Index);

  stx::ui::Color mKeptBack = 0;
  // Brackets nest: a refill inside a write keeps the colours of the outer bracket.
  int mBusyDepth = 0;
  const int32_t mSlot;
  // The meter's tables, drawn as values without information after a read that failed.
  drv::UnreadLook mUnread{{&ParamDev, &ParamExt, &ParamGmc}};
};

}  // namespace mc
