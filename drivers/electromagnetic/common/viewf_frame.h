#pragma once
// ViewFrame: what the service windows of the later electromagnetic meters (ViewFGT77, ViewFPEL) share. Both show
// five row tables in two columns (the values the meter reports, its settings, what its display shows, the display
// format on the left; the error-register lamps and the three-range table on the right), open for one device row,
// take their place from a window slot, read the software checksum and the meter when they open, and grey and
// disable themselves while an exchange runs. The model's window fills the tables and turns the register image into
// rows; the frame lays them out, places the window and brackets every reading.
//
// Everything the window shows comes from the driver's register image after a reading: the window never keeps a
// copy of a register besides what the rows hold.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "drivers/common/view_read.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/common/range_table.h"
#include "drivers/common/view_limits.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class OvSensor;

namespace em {

class ViewFrame : public stx::ui::Form, public ViewWindow {
 public:
  // The meters' addresses an address row may set (view_limits.h).
  static constexpr int32_t kAddrMin = kNodeMin, kAddrMax = kNodeMax;
  // The marks of a reading (blue-green-red, as the row editor takes colours).
  static constexpr stx::ui::Color kRed = 255, kDarkRed = 128, kWhite = 0xFFFFFF, kGrey = 0xA0A0A0;
  // What the range table's back colour is turned by while an exchange runs; a second turn restores it.
  static constexpr stx::ui::Color kRangeBusyXor = 0xA0A000;

  ~ViewFrame() override;

  // Builds the tables for the row, lays out and places the window, reads the checksum, the meter and its ranges
  // (each failure with its own box; the window opens all the same).
  void CreateView(OvSensor& snr) override;
  // Modal over the main window until the operator closes it.
  void ShowModal() override;

  // True while the last reading succeeded; writing and storing references wait for one.
  bool LinkOk() const { return mLinkOk; }
  // The software checksum as read when the window opened (0 after a failed read).
  int16_t Crc() const { return mCrc; }
  int32_t Slot() const { return mSlot; }
  int16_t CmdRead() const { return mCmdRead; }
  int16_t CmdWrite() const { return mCmdWrite; }
  int16_t CmdSet() const { return mCmdSet; }
  int16_t RangeReadCmd() const { return mRangeRead; }
  int16_t RangeWriteCmd() const { return mRangeWrite; }
  // The table that carries "Читать", "Записать", "Установить".
  virtual QRNEdit& CommandTable() = 0;
  // The index of the address row of ParamDev.
  virtual int16_t NodeRow() const = 0;

  QRNEdit ParamRO{this, "ParamRO"};
  QRNEdit ParamDev{this, "ParamDev"};
  QRNEdit ParamDspl{this, "ParamDspl"};
  QRNEdit ParamUM{this, "ParamUM"};
  QRNEdit RangePrm{this, "RangePrm"};
  stx::ui::Label lblErrTtl{this, "lblErrTtl"};
  stx::ui::ControlArray<stx::ui::Label> lblErr{this, "lblErr", 1};
  stx::ui::Label lblInit{this, "lblInit"};
  stx::ui::Label lblDEP{this, "lblDEP"};

 protected:
  ViewFrame(std::string name, int32_t slot, RangeDriver& drv, double rangeWidth, bool fieldSpacing);
  void Design() override;

  // ---- what the model's window answers ----
  // What the model's design sets beyond the shared one (run at every load, after the shared design).
  virtual void ModelDesign() {}
  // Clears and fills ParamRO, ParamDev, ParamDspl, ParamUM (the checksum row only with a checksum-list row), and
  // gives every row index its row.
  virtual void FillTables(OvSensor& snr) = 0;
  // Every row index to -1.
  virtual void ResetItemIndexes() = 0;
  // The four left tables and the labels from the top down; y ends at the bottom of the left column.
  virtual void LayoutLeft(double& y) = 0;
  // The range table's top may not rise above this (the bottom of the lamp row, or 0).
  virtual double RightColumnTop() const = 0;
  // The tables and labels that move down when the right column is the longer one.
  virtual std::vector<stx::ui::Widget*> MovedDown() = 0;
  // The lamp tooltips; empty: no lamps, the register title hidden.
  virtual std::vector<std::string> LampTexts() const = 0;
  // The window's own slot width and height decide the correction of a saved place (else the computed size).
  virtual bool CorrectBySlotSize() const = 0;
  // The driver's reading of the window's groups; True on success.
  virtual bool ReadForView() = 0;
  // Turns the image of a good reading into the rows after the checksum and mode rows.
  virtual void FillRows() = 0;
  // The mode register of the model and its row.
  virtual int32_t ModeValue() const = 0;
  virtual int16_t ModeRow() const = 0;
  virtual int16_t CrcRow() const = 0;

  // ---- the commands and labels, built by their own work; until then they change nothing ----
  virtual void WriteDevice() {}
  virtual void SetDefaults() {}
  virtual void InitClick() {}
  virtual void DepClick() {}
  // Shows a flag of the empty-pipe detector on lblDEP: not 0 "Использовать ДПТ" in its own colours, 0 "ДПТ
  // выключать" in those of lblInit.
  virtual void SetDepOff(int32_t flag);
  // Lights the lamps of the set bits of the error word; the others grey.
  virtual void ShowErrBits(int32_t word);

  // The course both windows write by: refused without a good reading ("Записывать в прибор можно только, если
  // успешно ..."), greyed meanwhile; a pulse constant the rule refuses or the operator declines ("Нет", Enter)
  // stops the whole write before anything is put into the image: a declined write sends no frame at all (the
  // clock of a variant-7 GT77 included); a serial number of 0 writes nothing, a changed one only when the operator
  // confirms it. collect puts the other changed rows into the image and returns their group bits; write sends the
  // groups (False: the failure box, and writing waits for the next good reading). Returns the driver's answer, or
  // nullopt when nothing was sent.
  struct WriteSteps {
    int16_t serialRow;
    std::function<int32_t()> imageSerial;
    std::function<void(int32_t)> keepSerial;
    std::function<int32_t()> collect;
    std::function<bool(int32_t)> write;
  };
  std::optional<bool> WriteCourse(const WriteSteps& steps, int32_t& flagw);
  // The reference storing course of both windows around the model's steps (the failure box when they fail).
  void InitCourse(const std::function<bool()>& steps, QRNEdit& cleared);

  // A ParamDev row is about to take what the operator entered (a value DevRowRefusal refuses never gets here); v
  // and s may be replaced.
  virtual void DevRowChange(int16_t /*Index*/, stx::Variant& /*v*/, std::string& /*s*/) {}
  // Why a ParamDev row cannot take the value v the operator entered ("" when it can): an address out of the meters'
  // range, a pulse constant the pulse rule refuses (link/device/pulseguard.h), a cut-off beyond the meter's byte.
  // The edit is refused with the reason in a box, never turned into another value.
  virtual std::string DevRowRefusal(int16_t Index, const stx::Variant& v) const;
  // The row of the pulse constant ("Kонст. преобразования (имп/л)") and the constant the meter holds as read.
  virtual int16_t KimpRow() const = 0;
  virtual float HeldKimp() const = 0;
  // Whether a ParamDev row is one of the two cut-offs (tenths of a per cent, kept in a byte by the meter).
  virtual bool IsCutOff(int16_t Index) const = 0;
  // Whether the row's pulse constant goes into the meter with the write in course, as WriteCourse judged it before
  // anything else of the write was collected.
  bool KimpGoes() const { return mKimpGoes; }
  // The pulse rule on the row's constant (its boxes; "Нет" the default): nullopt when it is the one the meter
  // holds, true when it may go, false when the rule refused it or the operator declined it; the row then shows the
  // meter's own again.
  std::optional<bool> KimpVerdict();
  // The text of a value beyond what the meter holds, with the bounds it does hold.
  std::string Beyond(int16_t Index, const stx::Variant& v, const std::string& lo, const std::string& hi) const;
  // The constant the standard set-up derived and let through the refusal; the write does not judge it again.
  std::optional<float> mKimpLet;
  bool mKimpGoes = false;
  // A ParamDev row took what the operator entered.
  virtual void DevEditFinished(int16_t /*Index*/) {}

  // Grey and disabled while an exchange runs, so that the operator cannot start a second one; Free gives back the
  // colours Busy kept.
  void Busy();
  void Free();
  // A cut-off row holds tenths of a per cent (the meter's byte takes 0 to 25.5; DevRowRefusal refuses the rest).
  static void CutOffInTenths(QRNEdit& t, int16_t Index);
  // The program's default box title with an exclamation mark, as the write and reference refusals show it.
  static void Warn(const std::string& text);

  // Reads the meter into the rows, greyed and disabled meanwhile; a failed read shows the "ParamDevRead" box, fills
  // nothing and lets a line whose device is gone go (drivers/common/view_read.h).
  void ReadDevice();
  void CmdPress(int16_t Index);
  // Reads or writes the range table (Index mRangeRead or mRangeWrite), greyed meanwhile; True when it went through
  // (False also for a write refused or declined before anything was sent, and without a device row).
  bool RangeCmdPress(int16_t Index);

  RangeDriver& drv_;
  OvSensor* mSnr = nullptr;
  int16_t mCrc = 0;
  bool mLinkOk = false;
  int16_t mCmdRead = -1, mCmdWrite = -1, mCmdSet = -1;
  int16_t mRangeRead = -1, mRangeWrite = -1;

 private:
  void FormLoad();
  void FormQueryUnload();
  void ReadVerId();
  void Layout();
  void PlaceWindow();
  // A value DevRowRefusal refuses is said in a box and the edit stays open on its row.
  void DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  // A text a ParamDev row's type cannot take: the reason, for the rows DevRowRefusal judges.
  void DevRefused(int16_t Index, const std::string& text);

  stx::ui::Color mKeptBack = 0;
  const int32_t mSlot;
  const double mRangeWidth;
  const bool mFieldSpacing;
  // The meter's tables, drawn as values without information after a read that failed (the range table has
  // its own read).
  drv::UnreadLook mUnread{{&ParamRO, &ParamDev, &ParamDspl, &ParamUM}};
};

}  // namespace em
