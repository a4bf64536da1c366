#include "link/device/ovsensor.h"

#include <cmath>
#include <limits>

#include "barcode/barcode.h"
#include "barcode/catalogue.h"
#include "base/appstate.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/kpguard.h"
#include "link/device/pulseguard.h"
#include "link/rs232qrn.h"
#include "params/ovlbmod.h"
#include "platform/basic/numeric.h"
#include "platform/com/factory.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace {

namespace ui = stx::ui;

// The family whose modification text carries the lining letter and the reverse letter.
constexpr int32_t kFamilyLined = 38;
constexpr int32_t kFamilyDnPair = 273;
const char* const kLinedPattern = "[54]##[ЛФ][АВ]*";

std::shared_ptr<OvLbMod::ListDPrm> CreateList() {
  if (!stx::com::IsRegistered(OvLbMod::kProgIdListDPrm)) OvLbMod::RegisterClasses();
  auto list = stx::com::CreateObjectAs<OvLbMod::ListDPrm>(OvLbMod::kProgIdListDPrm);
  // The class library is linked into the program: when its factory entry is unusable the class is still there.
  return list ? list : std::make_shared<OvLbMod::ListDPrm>();
}

float SingleOf(const stx::Variant& v) {
  if (v.IsEmpty()) return 0;
  return stx::CSng(v).value_or(0);
}

}  // namespace

OvSensor::OvSensor() {
  mPrmList = CreateList();
  mDevNum = mPrmList->CreatePrm(2, OvLbMod::ptText);
  mDiameter = mPrmList->CreatePrm(3, OvLbMod::ptSingle);
  mImpulseWOut = mPrmList->CreatePrm(5, OvLbMod::ptSingle);
  mKprm = mPrmList->CreatePrm(7, OvLbMod::ptSingle);
  mPprm = mPrmList->CreatePrm(11, OvLbMod::ptSingle);
  mDrtReal = mPrmList->CreatePrm(15, OvLbMod::ptInteger);
  Clear(true);
}

OvSensor::~OvSensor() = default;

// ---- lets with rules ----

void OvSensor::CRC16LSTnr(int32_t NewValue) {
  mCRC16LSTnr = (NewValue >= 0 && NewValue <= Crc16ListLast()) ? NewValue : -1;
}

void OvSensor::TimeShift(float NewValue) {
  mTimeShift = static_cast<float>(std::floor(2.0 * NewValue + 0.5) / 2.0);
}

void OvSensor::Feature(int32_t NewValue) {
  mFeature = NewValue;
  int32_t c = 0;
  switch (mConnected) {
    case 16: {
      const auto& list = SplPubV::SensorModelList();
      mOverPrm = (NewValue >= 0 && static_cast<size_t>(NewValue) < list.size()) ? list[static_cast<size_t>(NewValue)]
                                                                                 : std::string();
      return;
    }
    case 12:
      c = NewValue != 0 ? 1 : 0;
      break;
    case 10:
      if (mDevVer < 6) return;
      c = (NewValue >> 1) & 1;
      break;
    default:
      return;
  }
  if (mOverPrm.empty()) return;
  const size_t bar = mOverPrm.rfind('|');
  mOverPrm = (bar == std::string::npos ? std::string() : mOverPrm.substr(0, bar + 1)) + std::to_string(c);
}

std::string OvSensor::BarCode1(std::chrono::year_month_day d) const {
  return BarCodeM::OrderPart0(mDevNum->Text(), d, mRequestN);
}

std::string OvSensor::BarCode2() const {
  if (mDType == 0 || !mBarCode) return std::string();
  return mBarCode->CreateBC2();
}

int32_t OvSensor::BarCodePrmV(int32_t Index) const { return mBarCode ? mBarCode->PrmV(Index) : 0; }

void OvSensor::BarCodePrmV(int32_t Index, int32_t NewValue) {
  if (mBarCode) mBarCode->PrmV(Index, NewValue);
}

void OvSensor::StandartSet(int32_t NewValue) {
  if (NewValue == 0) {
    mStandartSet = 0;
    return;
  }
  if (mDevice && mDevice->StandartSet(*this, true))
    mStandartSet = NewValue >= 0 ? 1 : -1;
  else
    mStandartSet = 0;
}

void OvSensor::Connected(int32_t NewValue) {
  mDevice.reset();
  const int32_t stored = DevBinding::StoredCode(NewValue);
  if (stored != 0) {
    mDevice = DevBinding::Driver(stored);
    if (!mDevice) {
      // No driver object of this model exists (not created, or not built into this program): the record keeps
      // the code it was given, so that a saved row is written back as it was read, and works as without a driver.
      mConnected = stored;
    } else {
      const std::optional<bool> applied = mDevice->InterDelay(*this);
      if (!applied.has_value()) {
        // A model without its own time-outs works with the line's defaults.
        mTotalTM = -1;
        mInterTM = -1;
        mConnected = stored;
      } else if (*applied) {
        mConnected = stored;
      } else {
        mDevice.reset();
        mConnected = 0;
      }
    }
  }
  StandartSet(-1);
}

void OvSensor::BdRate(int32_t NewValue) { mBdRate = SplPubV::NearestBaud(NewValue); }

void OvSensor::SignalMode(int32_t NewValue) {
  if (NewValue >= 0 && static_cast<size_t>(NewValue) < SignalModeNames().size()) mSignalMode = NewValue;
}

void OvSensor::Device(std::shared_ptr<DeviceDriver> NewValue) { mDevice = std::move(NewValue); }

std::string OvSensor::DevIdCode() const { return mDevName + mDevNum->Text(); }

void OvSensor::NetAddr(int32_t NewValue) {
  if (NewValue < 1 || NewValue > 246) return;
  mNetAddr = NewValue;
  if (mNetAddr0 == 0) mNetAddr0 = NewValue;
}

int32_t OvSensor::ConChIndex() const {
  if (mConChIndex > 0 && mConChIndex <= 3 && CommonLinkCh()[static_cast<size_t>(mConChIndex - 1)] <= 0) return 0;
  return mConChIndex;
}

void OvSensor::CalcMode(int32_t NewValue) {
  if (NewValue < 0 || NewValue > 9) return;
  mCalcMode = NewValue;
  if (DevCoreCall::WorkType() == 3 && DevCoreCall::ResultsWinExists()) {
    DevCoreCall::SetCalcType(mCalcMode);
    DevCoreCall::ResultsCalcFlagTrue();
  }
  DevCoreCall::TableUpdateRow(*this, mDevIndex);
  DevCoreCall::TabWinUpdateRow(-1);
}

void OvSensor::Direction(int32_t NewValue) {
  if (!mCanReverse) {
    mDirection = 1;
    return;
  }
  mDirection = NewValue > 0 ? 1 : (NewValue < 0 ? -1 : 0);
  if (mDirection == -1) mReverse = true;
}

// ---- device operations ----

namespace {

std::string DeviceSuffix(const OvSensor& snr) {
  return std::string(stx::vbCrLf) + snr.DevName() + ", зав. №" + snr.DevNumTxt();
}

// DirectionNames((1 - d) / 2), the index rounded half to even; "" for a value outside the two names.
std::string DirectionName(int32_t d) {
  const double index = stx::RoundHalfEven((1.0 - d) / 2.0);
  const auto& names = DirectionNames();
  if (index < 0 || index >= static_cast<double>(names.size())) return std::string();
  return names[static_cast<size_t>(index)];
}

}  // namespace

int16_t OvSensor::CheckConnect(bool flagmsg) {
  if (!mDevice) return -1;
  mDevice->Node(static_cast<uint8_t>(mNetAddr & 0xFF));
  const int16_t c = mDevice->CheckConnect(*this, DevIdCode());
  if (c == -1 && flagmsg) {
    // A model that cannot tell its serial number answers nothing without the one typed into the row: blaming the
    // link would send the operator to a line that works.
    const bool serialMissing = mDevice->SerialFromRow() && DevNumTxt().empty();
    ui::MsgBox(
        (serialMissing ? std::string(DeviceDriver::kSerialFromRowText) : std::string("Ошибка связи с прибором")) +
            DeviceSuffix(*this),
        ui::vbExclamation | ui::vbSystemModal, "CheckConnect");
  }
  return c;
}

int32_t OvSensor::WrtSts() {
  if (!mDevice) return 1;
  return mDevice->WrtSts();
}

// Every value of the row a driver's read sets, directly or through the parameters' snapshots, with the pair last
// known as the meter's.
struct OvSensor::ReadState {
  struct Param {
    OvLbMod::PrmValue cur, prev, dev;
  };
  Param devNum, diameter, impulseWOut, k, p, drtReal;
  OvLbMod::PrmValue meterK, meterP, meterD;
  std::string mainK, mainP, overPrm, dMode, snrNum;
  int32_t direction, useRangeDev, calcMode, unOutN, signalMode, feature;
  bool reverse;
  float timeShift;
  double coeffK3, maxQ;
};

OvSensor::ReadState OvSensor::KeepReadState() const {
  const auto keep = [](const OvLbMod::ParamC& prm) {
    return ReadState::Param{prm.ValueCur(), prm.ValuePrev(), prm.ValueDev()};
  };
  return ReadState{keep(*mDevNum),
                   keep(*mDiameter),
                   keep(*mImpulseWOut),
                   keep(*mKprm),
                   keep(*mPprm),
                   keep(*mDrtReal),
                   mMeterK,
                   mMeterP,
                   mMeterD,
                   mMainK,
                   mMainP,
                   mOverPrm,
                   mDMode,
                   mSnrNum,
                   mDirection,
                   mUseRangeDev,
                   mCalcMode,
                   mUnOutN,
                   mSignalMode,
                   mFeature,
                   mReverse,
                   mTimeShift,
                   mCoeffK3,
                   mMaxQ};
}

void OvSensor::PutBack(const ReadState& state) {
  const auto put = [](OvLbMod::ParamC& prm, const ReadState::Param& v) {
    // Each let moves the current value into the previous one: the older value first, so both come back.
    prm.SetValueCur(v.prev);
    prm.SetValueCur(v.cur);
    prm.SetValueDev(v.dev);
  };
  put(*mDevNum, state.devNum);
  put(*mDiameter, state.diameter);
  put(*mImpulseWOut, state.impulseWOut);
  put(*mKprm, state.k);
  put(*mPprm, state.p);
  put(*mDrtReal, state.drtReal);
  mMeterK = state.meterK;
  mMeterP = state.meterP;
  mMeterD = state.meterD;
  mMainK = state.mainK;
  mMainP = state.mainP;
  mOverPrm = state.overPrm;
  mDMode = state.dMode;
  mSnrNum = state.snrNum;
  mDirection = state.direction;
  mUseRangeDev = state.useRangeDev;
  mCalcMode = state.calcMode;
  mUnOutN = state.unOutN;
  mSignalMode = state.signalMode;
  mFeature = state.feature;
  mReverse = state.reverse;
  mTimeShift = state.timeShift;
  mCoeffK3 = state.coeffK3;
  mMaxQ = state.maxQ;
}

bool OvSensor::ReadDriverRSV(bool FlagAll, bool FlagDmr) {
  if (!mDevice) return false;
  const ReadState before = KeepReadState();
  // The driver may be released while it works (a service window rebinding the row): hold it for the call.
  const std::shared_ptr<DeviceDriver> driver = mDevice;
  // A read whose exchanges met silence or another request's answer is taken only when it ended in step with its
  // requests (RS232QRN::EndRead): a meter a reply behind gives each request the answer of the one before.
  const std::shared_ptr<RS232QRN> line = driver->CommDev();
  if (line) line->BeginRead();
  bool ok = driver->ReadRSV(*this, FlagAll, FlagDmr);
  if (line) ok = line->EndRead(ok);
  if (ok) return true;
  PutBack(before);
  return false;
}

bool OvSensor::ReadRSV(bool FlagAll, bool FlagDmr) {
  bool ok = false;
  if (mDevice) {
    const ReadState before = KeepReadState();
    NoteMeterPair();
    Update(false);
    DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Читаем параметры из прибора " + stx::vbCrLf);
    ok = ReadDriverRSV(FlagAll, FlagDmr);
    DevCoreCall::ShowMsg(std::string());
    if (ok) {
      NoteMeterPair();
      Update(true);
    } else {
      // The snapshots the read emptied come back with every other value it may have set.
      PutBack(before);
    }
  }
  if (!ok) {
    ui::MsgBox("Ошибка связи при чтении прибора" + DeviceSuffix(*this), ui::vbExclamation | ui::vbSystemModal,
               "ReadRSV");
    return false;
  }
  const int32_t real = DrtRealVal();
  if (mDirection == 0) {
    Direction(real);
  } else if (real != mDirection) {
    ui::MsgBox(std::string("Реальное направление потока") + stx::vbCrLf + "не соответствует заданному!" + stx::vbCrLf +
                   "Задано " + std::to_string(mDirection) + DirectionName(mDirection) + stx::vbCrLf + "Реально " +
                   std::to_string(real) + DirectionName(real),
               ui::vbExclamation | ui::vbSystemModal);
  } else if (real == -1) {
    ui::MsgBox("Обратное направление потока!", ui::vbOKOnly | ui::vbSystemModal);
  }
  return true;
}

bool OvSensor::WriteStd(const std::string& msg) {
  if (!mDevice) {
    StandartSet(0);
    return true;
  }
  DevCoreCall::ShowMsg(msg + stx::vbCrLf + " Пишем параметры в прибор " + stx::vbCrLf);
  const std::shared_ptr<DeviceDriver> driver = mDevice;
  const bool ok = driver->WriteStd(*this);
  DevCoreCall::ShowMsg(msg);
  StandartSet(ok ? 0 : -1);
  return ok;
}

bool OvSensor::WriteRSV(bool FlagAll, bool FlagDmr) {
  const std::optional<bool> written = SendRSV(FlagAll, FlagDmr);
  if (!written.has_value()) return false;
  if (!*written) TellWriteFailure();
  return *written;
}

void OvSensor::TellWriteFailure() const {
  // A door tells it after its read-back's own box, at which the operator may have ended the session: nobody reads a
  // box then.
  if (SplMainM::SessionEnding()) return;
  ui::MsgBox("Ошибка связи при записи в прибор" + DeviceSuffix(*this), ui::vbExclamation | ui::vbSystemModal,
             "WriteRSV");
}

std::optional<bool> OvSensor::SendRSV(bool FlagAll, bool FlagDmr) {
  if (!mDevice) return std::nullopt;
  const std::shared_ptr<DeviceDriver> driver = mDevice;
  // Every model's row write sends the row's K and P: they pass the coefficient rule first, as a pair against the
  // pair the meter holds, nothing sent when it refuses them or the operator declines (its box has said why, and no
  // failure box follows). The pair judged is the one the row's cells show: a text the value could not take (a K
  // beyond the meter's range) leaves an older value behind it, which must not go out in its place.
  // The pulse weight goes out with the row's write too, where the model sends it: a weight of 0 or below makes the
  // meter give no pulses (a run then counts nothing), one its register cannot hold never arrives as typed. Judged
  // as the cell shows it, and only when it is not the one the meter holds already.
  if (const double scale = driver->PulseWeightScale(); FlagAll && scale > 0) {
    const double w = KPGuard::ShownValue(ImpulseWOutTxt());
    const OvLbMod::PrmValue& held = mImpulseWOut->ValueDev();
    if (held.val.IsEmpty() || !(static_cast<float>(w) == SingleOf(held.val))) {
      if (const std::string why = PulseGuard::Refusal(w, "имп/л", scale); !why.empty()) {
        ui::MsgBox(why, ui::vbExclamation | ui::vbSystemModal, KPGuard::Title());
        // A value refused never stands in the row: the next run would count with it.
        if (!held.val.IsEmpty()) ImpulseWOutTxt(held.Txt);
        return std::nullopt;
      }
    }
  }
  // The diameter goes out with the row's write where the model sends it, and changes what the meter reads as much
  // as K does: it is judged with the pair, against the diameter the meter told (a meter that told none leaves the
  // row's own, with nothing to judge it against).
  std::optional<double> newD;
  if (FlagAll && FlagDmr && driver->WritesDiameter() && !MeterD().val.IsEmpty())
    newD = KPGuard::ShownValue(DiameterTxt());
  const OvLbMod::PrmValue heldK = MeterK(), heldP = MeterP();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double k = KPGuard::ShownValue(KTxt()), p = KPGuard::ShownValue(PTxt());
  if (!KPGuard::LetWrite(this, heldK.val.IsEmpty() ? nan : SingleOf(heldK.val),
                         heldP.val.IsEmpty() ? nan : SingleOf(heldP.val), k, p, newD)) {
    // A value the rule refused never stands in the row (a declined K or P stays for the operator to correct: the
    // runs count with the meter's pair while the row's is not the meter's): the row shows what the meter holds in
    // its place. A diameter declined is put back as well: the runs' records carry the row's, which must be the
    // meter's.
    if (!heldK.val.IsEmpty() && !KPGuard::Refusal(k, "K").empty()) KTxt(heldK.Txt);
    if (!heldP.val.IsEmpty() && (std::isnan(p) || std::isinf(p) || std::fabs(p) > std::numeric_limits<float>::max()))
      PTxt(heldP.Txt);
    if (const OvLbMod::PrmValue heldD = MeterD(); newD && !heldD.val.IsEmpty()) DiameterTxt(heldD.Txt);
    return std::nullopt;
  }
  const std::optional<bool> written = driver->WriteRSV(*this, FlagAll, FlagDmr);
  // A model that cannot be written this way is treated as a record without a driver: nothing sent, no box.
  if (!written.has_value()) return std::nullopt;
  StandartSet(-1);
  return written;
}

void OvSensor::Clear(bool flag) {
  mCRC16LSTnr = -1;
  mTotalTM = -1;
  mInterTM = -1;
  mTimeShift = 0;
  mConnected = 0;
  mDevice.reset();
  mStandartSet = 0;
  mRSmode = 0;
  mDevName.clear();
  mDevVer = 0;
  DMode("");
  mReverse = false;
  mLblFLK = false;
  mChgDmrLst = -1;
  mDiameter->SetText("");
  mImpulseWOut->SetValue(stx::Variant(1.0f));
  mErrSet = 0;
  mCoeffVa = 1;
  mCoeffVb = 0;
  mDirection = 0;
  mUnOutN = -1;
  mKprm->SetText("");
  mPprm->SetText("");
  ForgetMeterPair();
  // The diameter the old meter told as well: a new meter's would be judged against it.
  mDiameter->SetValueDev(OvLbMod::PrmValue{});
  mMeterD = OvLbMod::PrmValue{};
  mCoeffK3 = 0;
  mCoeffP0 = 0;
  mCanReverse = true;
  mCanRdWOut = true;
  mLinkVar = 3;
  mCalcMode = 0;
  mUseRangeDev = -1;
  mUseRangePrj = -1;
  mMainK.clear();
  mMainP.clear();
  mOverPrm.clear();
  mMaxQ = 0;
  mTrFlowQ = 0;
  mFeature = 0;
  mRequestN = 0;
  if (!flag) return;
  mConChannel = mEntryNum;
  mNetAddr = mNetAddr0;
  mDevNum->SetText("");
  mSnrNum.clear();
  mImin = mImax = mQminForI = mQmaxForI = 0;
  mLink = 0;
  mGrNum = 0;
  mTmlNum = 0;
  mBdRate = 19200;
  mSignalMode = 0;
}

// ---- names and modification ----

void OvSensor::DevName(std::string_view NewValue) {
  mDevName = SplPubV::VirtualNameText(NewValue, 0);
  if (!mDevice) return;
  DevVer(mDevice->DevVer(mDevName));
  int32_t row = -1;
  const auto& list = Crc16List();
  for (int32_t i = 0; i <= Crc16ListLast(); ++i) {
    if (stx::Like(mDevName, "*" + list[static_cast<size_t>(i)].Name + "*")) {
      row = i;
      break;
    }
  }
  CRC16LSTnr(row);
}

void OvSensor::ReleaseBarCode() {
  if (mBarCode && mEditingStrip) mRetiredBarCodes.push_back(std::move(mBarCode));
  mBarCode.reset();
  mDType = 0;
  mStripOk = 0;
}

void OvSensor::DMode(std::string_view NewValue) { ApplyDMode(NewValue, Apply::Anew); }

void OvSensor::ApplyDMode(std::string_view NewValue, Apply how) {
  // The object the text is applied to again: the family and option fields it held before.
  const bool again = how != Apply::Anew && mBarCode && mDType != 0;
  const int32_t oldFamily = again ? mBarCode->FamilyCode() : 0;
  std::vector<int32_t> oldFields;
  if (again)
    for (int32_t i = 0; i <= mBarCode->UpperField(); ++i) oldFields.push_back(mBarCode->PrmV(i));
  if (!again) ReleaseBarCode();
  mDType = 0;
  mStripOk = 0;

  std::string t(NewValue);
  if (t.empty()) {
    ReleaseBarCode();
    mDMode.clear();
    return;
  }
  const bool star = t.back() == '*';
  if (star) t.pop_back();
  t = SplPubV::LatinLookAlike(t, false);
  std::string prefix;
  if (stx::Like(t, "ЖЕВ*")) {
    t = stx::Trim(stx::Replace(t, "ЖЕВ", ""));
    if (!t.empty() && t.front() == '-') t.erase(0, 1);
    prefix = "ЖЕВ ";
  }
  mDMode = t;

  // A rebuilt text is looked up again; it settles after one rebuild, the bound only guards the loop.
  for (int round = 0; round < 8; ++round) {
    const int32_t index = BarCodeM::FindVariant(mDMode);
    if (index < 0) {
      mDType = 0;
      break;
    }
    if (!mBarCode) mBarCode = std::make_unique<BarCodeC>();
    mDType = mBarCode->DefPrm(index, *this);
    if (mDType == kFamilyLined && stx::Like(mDMode, kLinedPattern)) {
      std::string rebuilt = mDMode;
      if (stx::Right(rebuilt, 1) == "Р") rebuilt = stx::Left(rebuilt, static_cast<long long>(stx::Len(rebuilt)) - 1);
      if (mDevVer == 6 || mDevVer == 7) {
        rebuilt = (mFeature & 1) ? stx::Replace(rebuilt, "Ф", "Л") : stx::Replace(rebuilt, "Л", "Ф");
      }
      if (mReverse) rebuilt += "Р";
      if (rebuilt != mDMode) {
        mDMode = rebuilt;
        continue;
      }
    }
    break;
  }
  if (mDType != 0 && mDType == oldFamily && static_cast<int32_t>(oldFields.size()) == mBarCode->UpperField() + 1) {
    // Only what made the device apply its text again follows the text: the reverse option after the reverse flag,
    // and the connection of family 38 that the text takes from the feature code.
    const int32_t reverseField = how == Apply::AgainForReverse ? BarCodeC::ReverseField(mDType) : -1;
    const bool connectFollows = mDType == kFamilyLined && (mDevVer == 6 || mDevVer == 7);
    for (int32_t i = 0; i < static_cast<int32_t>(oldFields.size()); ++i) {
      if (i == reverseField) {
        mBarCode->PrmV(i, mReverse ? 1 : 0);
      } else if (!(connectFollows && i == 1)) {
        mBarCode->PrmV(i, oldFields[static_cast<size_t>(i)]);
      }
    }
  }
  if (mDType != 0) {
    mDMode = prefix + mBarCode->DMode();
  } else {
    ReleaseBarCode();
  }
  if (star) mDMode += "*";
  mStripOk = mDType != 0 ? -1 : 0;
  StandartSet(-1);
}

void OvSensor::DModeShort(bool NewValue) {
  if (mConnected == 10 && mDevVer > 5) {
    mFeature = NewValue ? (mFeature | 1) : (mFeature & ~1);
    if (stx::Like(mDMode, kLinedPattern))
      mDMode = NewValue ? stx::Replace(mDMode, "Ф", "Л") : stx::Replace(mDMode, "Л", "Ф");
  } else if (mConnected == 17) {
    mDMode = NewValue ? "\u041C\u041CIV" : "\u041C\u041CI\u041C";
  }
}

void OvSensor::Reverse(bool NewValue) {
  mReverse = NewValue;
  ApplyDMode(mDMode, Apply::AgainForReverse);
}


// ---- parameter entries ----

std::string OvSensor::DevNumTxt() const { return mDevNum->Text(); }
void OvSensor::DevNumTxt(std::string_view NewValue) { mDevNum->SetText(NewValue); }
std::string OvSensor::DiameterTxt() const { return mDiameter->Text(); }
void OvSensor::DiameterTxt(std::string_view NewValue) { mDiameter->SetText(NewValue); }
std::string OvSensor::ImpulseWOutTxt() const { return mImpulseWOut->Text(); }
void OvSensor::ImpulseWOutTxt(std::string_view NewValue) { mImpulseWOut->SetText(NewValue); }
std::string OvSensor::KTxt() const { return mKprm->Text(); }
std::string OvSensor::PTxt() const { return mPprm->Text(); }
std::string OvSensor::DrtRealTxt() const { return mDrtReal->Text(); }
void OvSensor::DrtRealTxt(std::string_view NewValue) { mDrtReal->SetText(NewValue); }

void OvSensor::KTxt(std::string_view NewValue) {
  mKprm->SetText(NewValue);
  if (mUseRangePrj <= 0) mMainK = std::string(NewValue);
}

void OvSensor::PTxt(std::string_view NewValue) {
  mPprm->SetText(NewValue);
  if (mUseRangePrj <= 0) mMainP = std::string(NewValue);
}

float OvSensor::DiameterVal() const { return SingleOf(mDiameter->Value()); }
float OvSensor::ImpulseWOutVal() const { return SingleOf(mImpulseWOut->Value()); }
float OvSensor::KVal() const { return SingleOf(mKprm->Value()); }
float OvSensor::PVal() const { return SingleOf(mPprm->Value()); }

int16_t OvSensor::DrtRealVal() const {
  const stx::Variant& v = mDrtReal->Value();
  if (v.IsEmpty()) return 0;
  return stx::CInt(v).value_or(0);
}

void OvSensor::DrtRealVal(int16_t NewValue) { mDrtReal->SetValue(stx::Variant(NewValue)); }

void OvSensor::DiameterVal(float NewValue) {
  if (NewValue == DiameterVal()) return;
  mDiameter->SetValue(stx::Variant(NewValue));
  if (!mBarCode || mDType != kFamilyDnPair) return;
  const std::vector<double>& dn = SplPubV::DnList();
  const int32_t i = SplPubV::NearestIndex(NewValue, dn, 1);
  if (i < 0) return;
  const double size = dn[static_cast<size_t>(i)];
  const int32_t option = mBarCode->PrmV(1);
  if ((size == 32 && option != 0 && option != 1) || (size == 50 && option != 2)) DMode(mDMode);
}

void OvSensor::ImpulseWOutVal(float NewValue) { mImpulseWOut->SetValue(stx::Variant(NewValue)); }

void OvSensor::KVal(float NewValue) {
  mKprm->SetValue(stx::Variant(NewValue));
  if (mUseRangePrj <= 0) mMainK = mKprm->Text();
}

void OvSensor::PVal(float NewValue) {
  mPprm->SetValue(stx::Variant(NewValue));
  if (mUseRangePrj <= 0) mMainP = mPprm->Text();
}

void OvSensor::Update(bool NewValue) { mPrmList->SetUpdate(NewValue); }

bool OvSensor::NamesMeter() const { return !stx::Trim(mDevName).empty() || !stx::Trim(DevNumTxt()).empty(); }

// ---- the pair the meter holds ----

OvLbMod::PrmValue OvSensor::MeterK() const {
  const OvLbMod::PrmValue& dev = mKprm->ValueDev();
  return dev.val.IsEmpty() ? mMeterK : dev;
}

OvLbMod::PrmValue OvSensor::MeterP() const {
  const OvLbMod::PrmValue& dev = mPprm->ValueDev();
  return dev.val.IsEmpty() ? mMeterP : dev;
}

void OvSensor::NoteMeterPair() {
  if (!mKprm->ValueDev().val.IsEmpty()) mMeterK = mKprm->ValueDev();
  if (!mPprm->ValueDev().val.IsEmpty()) mMeterP = mPprm->ValueDev();
  if (!mDiameter->ValueDev().val.IsEmpty()) mMeterD = mDiameter->ValueDev();
}

OvLbMod::PrmValue OvSensor::MeterD() const {
  const OvLbMod::PrmValue& dev = mDiameter->ValueDev();
  return dev.val.IsEmpty() ? mMeterD : dev;
}

bool OvSensor::PairIsMeters() const {
  // A row without a meter on a line has no pair but its own: what the operator typed is all there is to know.
  if (mConnected == 0) return true;
  const OvLbMod::PrmValue k = MeterK(), p = MeterP();
  if (k.val.IsEmpty() || p.val.IsEmpty()) return true;
  return SingleOf(k.val) == KVal() && SingleOf(p.val) == PVal();
}

float OvSensor::RunK() const { return PairIsMeters() ? KVal() : SingleOf(MeterK().val); }
float OvSensor::RunP() const { return PairIsMeters() ? PVal() : SingleOf(MeterP().val); }

void OvSensor::ForgetMeterPair() {
  mKprm->SetValueDev(OvLbMod::PrmValue{});
  mPprm->SetValueDev(OvLbMod::PrmValue{});
  mMeterK = OvLbMod::PrmValue{};
  mMeterP = OvLbMod::PrmValue{};
}
