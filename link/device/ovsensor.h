#pragma once
// One device under test and, at the same time, one row of the device table: its identity, link settings,
// calibration parameters, the results of the current flow run and the driver of its model. Device operations
// (verify, read, write, standard settings, write permission) go to the bound driver; the caller has already put
// the device on the line (DevConM's channel bracket).
//
// The lets store what their rules allow and clamp, replace or ignore the rest; none reports an error. A record
// without a driver is not an error: CheckConnect gives -1, WrtSts 1, ReadRSV False with its box, WriteRSV False
// silently, WriteStd True.
// Members are defined in ovsensor.cpp, ovsensor_cells.cpp (table cells), ovsensor_savestr.cpp (saved row) and
// ovsensor_strip.cpp (the order-option window).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/order_sensor.h"
#include "params/listdprm.h"
#include "params/paramc.h"
#include "platform/basic/variant.h"

class BarCodeC;
class DeviceDriver;

class OvSensor : public stx::Object, public OrderSensor {
 public:
  OvSensor();
  ~OvSensor() override;
  OvSensor(const OvSensor&) = delete;
  OvSensor& operator=(const OvSensor&) = delete;

  // ---- identity and model ----
  int32_t CRC16LSTnr() const { return mCRC16LSTnr; }
  void CRC16LSTnr(int32_t NewValue);  // 0..Crc16ListLast, else -1
  int32_t TotalTM() const { return mTotalTM; }
  void TotalTM(int32_t NewValue) { mTotalTM = NewValue; }
  int32_t InterTM() const { return mInterTM; }
  void InterTM(int32_t NewValue) { mInterTM = NewValue; }
  int32_t DevVer() const override { return mDevVer; }
  void DevVer(int32_t NewValue) { mDevVer = NewValue > 0 ? NewValue : 0; }
  double MaxQ() const { return mMaxQ; }
  void MaxQ(double NewValue) { mMaxQ = NewValue > 0 ? NewValue : 0; }
  double TrFlowQ() const { return mTrFlowQ; }
  void TrFlowQ(double NewValue) { mTrFlowQ = NewValue > 0 ? NewValue : 0; }
  int32_t Feature() const override { return mFeature; }
  void Feature(int32_t NewValue) override;
  const std::string& OverPrm() const { return mOverPrm; }
  void OverPrm(std::string NewValue) { mOverPrm = std::move(NewValue); }
  float TimeShift() const { return mTimeShift; }
  void TimeShift(float NewValue);  // to a step of 0.5, halves upwards
  int32_t DType() const { return mDType; }
  void DType(int32_t NewValue) { mDType = NewValue; }
  // The first part of the order bar code for date d (16 characters).
  std::string BarCode1(std::chrono::year_month_day d) const override;
  // The option code of the order, "" without a catalogue variant.
  std::string BarCode2() const;
  int32_t BarCodePrmV(int32_t Index) const;
  void BarCodePrmV(int32_t Index, int32_t NewValue);
  int32_t RequestN() const override { return mRequestN; }
  void RequestN(int32_t NewValue) override {
    if (NewValue >= 0) mRequestN = NewValue;
  }
  int32_t UseRangePrj() const { return mUseRangePrj; }
  void UseRangePrj(int32_t NewValue) { mUseRangePrj = NewValue < -1 ? -1 : NewValue; }
  int32_t UseRangeDev() const { return mUseRangeDev; }
  void UseRangeDev(int32_t NewValue) { mUseRangeDev = NewValue < -1 ? -1 : (NewValue > 1 ? 1 : NewValue); }
  const std::string& MainK() const { return mMainK; }
  void MainK(std::string NewValue) { mMainK = std::move(NewValue); }
  const std::string& MainP() const { return mMainP; }
  void MainP(std::string NewValue) { mMainP = std::move(NewValue); }
  int32_t StandartSet() const { return mStandartSet; }
  // 0 clears the request; another value is kept (1, or -1 for a negative one) only while the bound driver
  // answers that the standard settings apply.
  void StandartSet(int32_t NewValue);
  int32_t StripOk() const { return mStripOk; }

  // ---- current output and run conversion ----
  double CoeffVa() const { return mCoeffVa; }
  void CoeffVa(double NewValue) { mCoeffVa = NewValue; }
  double CoeffVb() const { return mCoeffVb; }
  void CoeffVb(double NewValue) { mCoeffVb = NewValue; }
  double Imin() const { return mImin; }
  void Imin(double NewValue) { mImin = NewValue; }
  double Imax() const { return mImax; }
  void Imax(double NewValue) { mImax = NewValue; }
  double QminForI() const { return mQminForI; }
  void QminForI(double NewValue) { mQminForI = NewValue; }
  double QmaxForI() const { return mQmaxForI; }
  void QmaxForI(double NewValue) { mQmaxForI = NewValue; }

  // ---- binding and link ----
  int32_t Connected() const { return mConnected; }
  // Binds the driver of the type code (codes outside 1..19 bind nothing and keep the stored code).
  void Connected(int32_t NewValue);
  int32_t PtrBeg() const { return mPtrBeg; }
  void PtrBeg(int32_t NewValue) { mPtrBeg = NewValue; }
  int32_t PtrEnd() const { return mPtrEnd; }
  void PtrEnd(int32_t NewValue) { mPtrEnd = NewValue; }
  int32_t ChgDmrLst() const { return mChgDmrLst; }
  void ChgDmrLst(int32_t NewValue) { mChgDmrLst = NewValue; }
  int32_t BdRate() const { return mBdRate; }
  void BdRate(int32_t NewValue);  // the nearest standard baud rate
  int32_t DevIndex() const { return mDevIndex; }
  void DevIndex(int32_t NewValue) { mDevIndex = NewValue; }
  int32_t TabRow() const { return mTabRow; }
  void TabRow(int32_t NewValue) { mTabRow = NewValue; }
  int32_t UnOutN() const { return mUnOutN; }
  void UnOutN(int32_t NewValue) { mUnOutN = (NewValue >= 0 && NewValue <= 8) ? NewValue : -1; }
  int32_t SignalMode() const { return mSignalMode; }
  void SignalMode(int32_t NewValue);  // ignored outside the signal-mode list

  // ---- device operations (the line is open on the device's channel) ----
  int16_t CheckConnect(bool flagmsg);
  int32_t WrtSts();
  // The bound driver's read of the row, with the box of a failure. Its values become the row's current ones.
  bool ReadRSV(bool FlagAll, bool FlagDmr);
  // The bound driver's read of the row alone (no box, the values read left as the device's snapshots), whole or
  // not at all: a read that fails leaves the row as it stood before it. A read broken off part-way cannot tell the
  // values it took before the failure from another request's answers (a meter answering one request late passes
  // every check a reply of the same length can be put to), and a row left with them would be journalled and written
  // back to the meter. False without a driver.
  bool ReadDriverRSV(bool FlagAll, bool FlagDmr);
  bool WriteStd(const std::string& msg);
  // The row's write: SendRSV, and a box when its replies did not all come.
  bool WriteRSV(bool FlagAll, bool FlagDmr);
  // The row's write without the box of a failed write: nullopt when nothing was sent (the rule on what goes into a
  // meter refused, its own box said why, or no driver writes this way), else whether every reply came. A write whose
  // replies were lost may have reached the meter whole or in part: a door that reads the meter back after it tells
  // what the meter holds in one box, where the failure's box and then the pair read back were two.
  std::optional<bool> SendRSV(bool FlagAll, bool FlagDmr);
  // The box of a row's write whose replies did not all come ("Ошибка связи при записи в прибор", with the meter);
  // none once the session is ending.
  void TellWriteFailure() const;
  // Back to defaults; with flag True also the link, serial numbers, current output and group.
  void Clear(bool flag);

  const std::shared_ptr<DeviceDriver>& Device() const { return mDevice; }
  // Releases the held driver and holds the new one (nullptr holds none).
  void Device(std::shared_ptr<DeviceDriver> NewValue);
  bool Ok() const { return mOk; }
  bool CanReverse() const { return mCanReverse; }
  void CanReverse(bool NewValue) { mCanReverse = NewValue; }
  bool CanRdWOut() const { return mCanRdWOut; }
  void CanRdWOut(bool NewValue) { mCanRdWOut = NewValue; }
  int32_t LinkVar() const { return mLinkVar; }
  void LinkVar(int32_t NewValue) { mLinkVar = NewValue; }
  // The model name followed directly by the serial text.
  std::string DevIdCode() const;
  // True when the row names its meter: a model or a serial number, given by the connect or typed for a meter
  // without a line. A row that names none has no meter a record could belong to.
  bool NamesMeter() const;
  // The table cell of column Index (see base/devcolumns.h) and its edit; an edit sets Ok.
  std::string Text(int16_t Index);
  void Text(int16_t Index, std::string_view NewValue);
  const std::string& SnrNum() const { return mSnrNum; }
  void SnrNum(std::string NewValue) { mSnrNum = std::move(NewValue); }
  int32_t NetAddr() const { return mNetAddr; }
  void NetAddr(int32_t NewValue);  // kept only in 1..246; the first valid one also becomes NetAddr0
  int32_t NetAddr0() const { return mNetAddr0; }
  int32_t ConChIndex() const;      // 0 when the common link channel named is not set
  int32_t ConChIndexStored() const { return mConChIndex; }
  void ConChIndex(int32_t NewValue) {
    if (NewValue >= 0 && NewValue <= 3) mConChIndex = NewValue;
  }
  const std::string& EntryName() const { return mEntryName; }
  void EntryName(std::string NewValue) { mEntryName = std::move(NewValue); }
  int32_t EntryNum() const { return mEntryNum; }
  void EntryNum(int32_t NewValue) { mEntryNum = NewValue; }
  int32_t ConChannel() const { return mConChannel; }
  void ConChannel(int32_t NewValue) { mConChannel = NewValue; }
  int32_t RSmode() const { return mRSmode; }
  void RSmode(int32_t NewValue) { mRSmode = NewValue; }
  int32_t Link() const { return mLink; }
  void Link(int32_t NewValue) { mLink = NewValue; }
  int32_t GrNum() const { return mGrNum; }
  void GrNum(int32_t NewValue) { mGrNum = NewValue < 0 ? -1 : NewValue; }
  int32_t TmlNum() const { return mTmlNum; }
  void TmlNum(int32_t NewValue) { mTmlNum = NewValue; }
  int32_t CalcMode() const { return mCalcMode; }
  void CalcMode(int32_t NewValue);
  double CoeffK3() const { return mCoeffK3; }
  void CoeffK3(double NewValue) { mCoeffK3 = NewValue; }
  double CoeffP0() const { return mCoeffP0; }
  void CoeffP0(double NewValue) { mCoeffP0 = NewValue; }
  int32_t GrpDflt() const { return mGrpDflt; }
  void GrpDflt(int32_t NewValue) { mGrpDflt = NewValue; }
  int32_t Direction() const { return mDirection; }
  void Direction(int32_t NewValue);

  // ---- run results ----
  double ErrSet() const { return mErrSet; }
  void ErrSet(double NewValue) { mErrSet = NewValue; }
  double ErrCur() const { return mErrCur; }
  void ErrCur(double NewValue) { mErrCur = NewValue; }
  const std::string& ErrPrev() const { return mErrPrev; }
  void ErrPrev(std::string NewValue) { mErrPrev = std::move(NewValue); }
  double Volume() const { return mVolume; }
  void Volume(double NewValue) { mVolume = NewValue; }
  double ImpulseCnt() const { return mImpulseCnt; }
  void ImpulseCnt(double NewValue) { mImpulseCnt = NewValue; }
  double Spend() const { return mSpend; }
  void Spend(double NewValue) { mSpend = NewValue; }
  double FrqCur() const { return mFrqCur; }
  void FrqCur(double NewValue) { mFrqCur = NewValue; }
  double VFlow() const { return mVFlow; }
  void VFlow(double NewValue) { mVFlow = NewValue; }
  double SpendAve() const { return mSpendAve; }
  void SpendAve(double NewValue) { mSpendAve = NewValue; }
  double SpendVar() const { return mSpendVar; }
  void SpendVar(double NewValue) { mSpendVar = NewValue; }
  double SpendS2() const { return mSpendS2; }
  void SpendS2(double NewValue) { mSpendS2 = NewValue; }
  double SpendSgm() const { return mSpendSgm; }
  void SpendSgm(double NewValue) { mSpendSgm = NewValue; }
  double SpendMin() const { return mSpendMin; }
  void SpendMin(double NewValue) { mSpendMin = NewValue; }
  double SpendMax() const { return mSpendMax; }
  void SpendMax(double NewValue) { mSpendMax = NewValue; }

  // ---- names and modification ----
  const std::string& DevName() const { return mDevName; }
  void DevName(std::string_view NewValue);
  const std::string& DMode() const { return mDMode; }
  void DMode(std::string_view NewValue);
  void DModeShort(bool NewValue);
  bool Reverse() const override { return mReverse; }
  // Stores the flag and applies the modification text again; the order object and its options stay.
  void Reverse(bool NewValue) override;
  // Opens the order-option window for the row's order object, modally, when the row has a catalogue variant;
  // afterwards the modification text is rebuilt from the options, which the order object keeps. Always 0.
  int32_t EditStrip();
  bool LblFLK() const { return mLblFLK; }
  void LblFLK(bool NewValue) { mLblFLK = NewValue; }
  const std::string& IndexText() const { return mIndexText; }
  void IndexText(std::string NewValue) { mIndexText = std::move(NewValue); }

  // ---- parameter entries ----
  std::string DevNumTxt() const override;
  void DevNumTxt(std::string_view NewValue);
  std::string DiameterTxt() const override;
  void DiameterTxt(std::string_view NewValue) override;
  std::string ImpulseWOutTxt() const;
  void ImpulseWOutTxt(std::string_view NewValue);
  std::string KTxt() const;
  void KTxt(std::string_view NewValue);
  std::string PTxt() const;
  void PTxt(std::string_view NewValue);
  std::string DrtRealTxt() const;
  void DrtRealTxt(std::string_view NewValue);
  float DiameterVal() const override;
  void DiameterVal(float NewValue);
  float ImpulseWOutVal() const;
  void ImpulseWOutVal(float NewValue);
  float KVal() const;
  void KVal(float NewValue);
  float PVal() const;
  void PVal(float NewValue);
  int16_t DrtRealVal() const;
  void DrtRealVal(int16_t NewValue);
  // ListDPrm.Update of the record's entries.
  void Update(bool NewValue);
  const std::shared_ptr<OvLbMod::ParamC>& DevNum() const { return mDevNum; }
  const std::shared_ptr<OvLbMod::ParamC>& Diameter() const { return mDiameter; }
  const std::shared_ptr<OvLbMod::ParamC>& ImpulseWOut() const { return mImpulseWOut; }
  const std::shared_ptr<OvLbMod::ParamC>& Kprm() const { return mKprm; }
  const std::shared_ptr<OvLbMod::ParamC>& Pprm() const { return mPprm; }
  const std::shared_ptr<OvLbMod::ParamC>& DrtReal() const { return mDrtReal; }

  // ---- the pair the meter holds ----
  // K and P as the meter holds them, as far as the program knows: read from it (a write counts once it is read
  // back), or, for a row from the settings file, the pair saved with the row (or the one saved as the meter's when
  // the row's own was not). A typed, pasted or offered pair changes the row's K and P only. Empty while unknown.
  OvLbMod::PrmValue MeterK() const;
  OvLbMod::PrmValue MeterP() const;
  // False when the row is connected to its meter and its K or P is not the pair the meter holds: a run records
  // the meter's pair then, and the device table shows the row's pair as not the meter's.
  bool PairIsMeters() const;
  // What a record of a run holds: the meter's pair where it is known and the row's is not it, else the row's own.
  float RunK() const;
  float RunP() const;
  // The meter's pair is no longer known (a write that may have reached the meter and was not read back).
  void ForgetMeterPair();
  // The nominal diameter the meter told at its last good read that told one, kept through reads that do not ask for
  // it (a read of the pair alone empties what the parameter holds as read): empty while the meter told none. A
  // diameter typed into the row is not it until a write of it is read back.
  OvLbMod::PrmValue MeterD() const;

  // ---- the saved row (the settings file's [SNRSETTINGS] line) ----
  // Writing and reading are inverse: a record read from the row of another holds every value that one held (the
  // direction as saved, whatever CanReverse says; every bit of a double). Texts are written without "," and line
  // breaks (";" and a blank instead), which would shift the fields or the rows of the file. A row whose pair is
  // not the meter's gets a 47th field, the meter's pair as "K|P"; a row without it holds the meter's pair.
  std::string SaveStr() const;
  void SaveStr(std::string_view NewValue);

 private:
  void ApplyTextCell(int16_t Index, std::string_view text);
  // What a driver's read may change in the row (ovsensor.cpp), kept to be put back when the read fails.
  struct ReadState;
  ReadState KeepReadState() const;
  void PutBack(const ReadState& state);
  // Keeps what the parameters hold as read from the meter, before a read empties it.
  void NoteMeterPair();
  void ReleaseBarCode();
  // How a modification text is applied. A text given anew takes the catalogue defaults; the device applying its
  // own text again (after the options were edited, after the reverse flag, after the feature code of a saved row)
  // keeps the options of the order object when the family stays, and the same object, which an open option
  // window may be editing.
  enum class Apply { Anew, Again, AgainForReverse };
  void ApplyDMode(std::string_view NewValue, Apply how);

  std::shared_ptr<DeviceDriver> mDevice;
  std::shared_ptr<OvLbMod::ListDPrm> mPrmList;
  bool mOk = false;
  int32_t mConnected = 0;
  int32_t mPtrBeg = 0, mPtrEnd = 0;
  int32_t mStandartSet = 0;
  int32_t mStripOk = 0;
  int32_t mUnOutN = -1;
  bool mCanReverse = true;
  bool mCanRdWOut = true;
  int32_t mLinkVar = 3;
  int32_t mChgDmrLst = -1;
  int32_t mBdRate = 19200;
  int32_t mSignalMode = 0;
  double mImin = 0, mImax = 0, mQminForI = 0, mQmaxForI = 0;
  double mCoeffVa = 1, mCoeffVb = 0;
  std::string mIndexText;
  std::string mEntryName;
  int32_t mDevIndex = 0;
  int32_t mTabRow = 0;
  int32_t mEntryNum = 0;
  int32_t mConChannel = 0;
  int32_t mRSmode = 0;
  int32_t mNetAddr = 0;
  int32_t mNetAddr0 = 0;
  int32_t mConChIndex = 0;
  std::string mDevName;
  std::string mDMode;
  bool mReverse = false;
  bool mLblFLK = false;
  std::shared_ptr<OvLbMod::ParamC> mDevNum;
  std::string mSnrNum;
  std::shared_ptr<OvLbMod::ParamC> mDiameter;
  std::shared_ptr<OvLbMod::ParamC> mImpulseWOut;
  std::shared_ptr<OvLbMod::ParamC> mKprm;
  std::shared_ptr<OvLbMod::ParamC> mPprm;
  std::string mMainK, mMainP;
  // The meter's pair as last known, for the time the parameters' own snapshots of the device are empty (during a
  // read, after one that failed, for a row from the settings file).
  OvLbMod::PrmValue mMeterK, mMeterP, mMeterD;
  int32_t mLink = 0;
  int32_t mDirection = 0;
  int32_t mGrNum = 0;
  int32_t mTmlNum = 0;
  int32_t mGrpDflt = 0;
  double mErrSet = 0, mErrCur = 0;
  std::string mErrPrev;
  double mVolume = 0, mImpulseCnt = 0, mSpend = 0, mVFlow = 0;
  std::shared_ptr<OvLbMod::ParamC> mDrtReal;
  double mSpendAve = 0, mSpendVar = 0, mSpendS2 = 0, mSpendSgm = 0, mSpendMin = 0, mSpendMax = 0;
  int32_t mCalcMode = 0;
  double mCoeffK3 = 0, mCoeffP0 = 0;
  double mFrqCur = 0;
  int32_t mUseRangePrj = -1;
  int32_t mUseRangeDev = -1;
  std::string mOverPrm;
  int32_t mFeature = 0;
  float mTimeShift = 0;
  double mMaxQ = 0, mTrFlowQ = 0;
  int32_t mDType = 0;
  std::unique_ptr<BarCodeC> mBarCode;
  // While the option window is open, an order object the row lets go of is kept here, not freed: the window's
  // editor may be inside one of its handlers.
  std::vector<std::unique_ptr<BarCodeC>> mRetiredBarCodes;
  bool mEditingStrip = false;
  int32_t mRequestN = 0;
  int32_t mDevVer = 0;
  int32_t mTotalTM = -1;
  int32_t mInterTM = -1;
  int32_t mCRC16LSTnr = -1;
};
