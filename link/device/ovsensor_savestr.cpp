// The device record kept between runs of the program as one line of 46 comma-separated fields (the [SNRSETTINGS]
// lines of the settings file).
#include <optional>
#include <vector>

#include "barcode/barcode.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"

namespace {

// A text field must not carry the field separator: it would shift every later field of the line.
std::string TextField(std::string_view text) { return stx::Replace(text, ",", ";"); }

std::string RealField(double v) { return stx::CStr(v); }

std::optional<double> NumberOf(std::string_view text) {
  const auto n = stx::ParseNumber(text);
  if (!n) return std::nullopt;
  return n->value;
}

std::optional<int32_t> WholeOf(std::string_view text) {
  const auto n = NumberOf(text);
  if (!n) return std::nullopt;
  return stx::CLng(*n);
}

std::string Hex(int32_t v) { return "&H" + stx::Hex(v); }

bool BeginsWith(std::string_view text, std::string_view lead) {
  return stx::Trim(text).compare(0, lead.size(), lead) == 0;
}

}  // namespace

std::string OvSensor::SaveStr() const {
  std::string bar;
  const std::string bc2 = BarCode2();
  if (!bc2.empty()) bar = BarCode1(DevCoreCall::SaveDate()) + "|" + bc2;

  const std::vector<std::string> f{
      TextField(mIndexText),
      TextField(mEntryName),
      std::to_string(mEntryNum),
      std::to_string(mConChannel),
      std::to_string(mNetAddr),
      std::to_string(mConnected),
      stx::CStr(mCanReverse),
      stx::CStr(mCanRdWOut),
      std::to_string(mLinkVar),
      std::to_string(mChgDmrLst),
      TextField(mDevName),
      TextField(mDevNum->Text()),
      TextField(mSnrNum),
      TextField(mDiameter->Text()),
      TextField(mImpulseWOut->Text()),
      TextField(mKprm->Text()),
      TextField(mPprm->Text()),
      std::to_string(mLink),
      std::to_string(mDirection),
      std::to_string(mGrNum),
      std::to_string(mTmlNum),
      RealField(mErrSet),
      std::to_string(mBdRate),
      std::to_string(mSignalMode),
      RealField(mImin),
      RealField(mImax),
      RealField(mQminForI),
      RealField(mQmaxForI),
      std::to_string(mGrpDflt),
      "1",
      "0",
      std::to_string(mCalcMode),
      RealField(mCoeffK3),
      RealField(mCoeffP0),
      Hex(mRSmode),
      std::to_string(mConChIndex),
      std::to_string(mUnOutN),
      TextField(mDMode),
      mReverse ? "+" : "",
      std::to_string(mUseRangePrj),
      TextField(bar),
      TextField(mOverPrm),
      std::to_string(mFeature),
      RealField(mMaxQ),
      std::to_string(mNetAddr0),
      mLblFLK ? "#" : "",
  };
  return stx::Join(f, ",");
}

void OvSensor::SaveStr(std::string_view NewValue) {
  if (!NewValue.empty()) {
    const std::vector<std::string> f = stx::Split(NewValue, ",");
    UseRangePrj(-1);
    for (size_t i = 0; i < f.size() && i < 46; ++i) {
      const std::string& s = f[i];
      auto whole = [&](auto store) {
        if (const auto v = WholeOf(s)) store(*v);
      };
      auto real = [&](double& field) {
        if (const auto v = NumberOf(s)) field = *v;
      };
      auto flag = [&](bool& field) {
        // Neither a Boolean word nor a number: the record keeps its value, as for the numeric fields.
        if (const auto b = stx::CBool(stx::Variant(s))) field = *b;
      };
      switch (i) {
        case 0: mIndexText = s; break;
        case 1: mEntryName = s; break;
        case 2: whole([&](int32_t v) { mEntryNum = v; }); break;
        case 3: whole([&](int32_t v) { mConChannel = v; }); break;
        case 4:
          whole([&](int32_t v) {
            NetAddr(v);
            mNetAddr0 = mNetAddr;
          });
          break;
        case 5: whole([&](int32_t v) { Connected(v); }); break;
        case 6: flag(mCanReverse); break;
        case 7: flag(mCanRdWOut); break;
        case 8: whole([&](int32_t v) { mLinkVar = v; }); break;
        case 9: whole([&](int32_t v) { mChgDmrLst = v; }); break;
        case 10: DevName(s); break;
        case 11: mDevNum->SetText(s); break;
        case 12: mSnrNum = s; break;
        case 13: mDiameter->SetText(s); break;
        case 14: mImpulseWOut->SetText(s); break;
        case 15: mKprm->SetText(s); break;
        case 16: mPprm->SetText(s); break;
        case 17: whole([&](int32_t v) { mLink = v; }); break;
        case 18: whole([&](int32_t v) { Direction(v); }); break;
        case 19: whole([&](int32_t v) { GrNum(v); }); break;
        case 20: whole([&](int32_t v) { mTmlNum = v; }); break;
        case 21: real(mErrSet); break;
        case 22: whole([&](int32_t v) { BdRate(v); }); break;
        case 23:
          whole([&](int32_t v) { mSignalMode = v; });
          if (mSignalMode < 0 || static_cast<size_t>(mSignalMode) >= SignalModeNames().size()) mSignalMode = 0;
          break;
        case 24: real(mImin); break;
        case 25: real(mImax); break;
        case 26: real(mQminForI); break;
        case 27: real(mQmaxForI); break;
        case 28: whole([&](int32_t v) { mGrpDflt = v; }); break;
        case 29:
        case 30: break;
        case 31: whole([&](int32_t v) { mCalcMode = v; }); break;
        case 32: real(mCoeffK3); break;
        case 33: real(mCoeffP0); break;
        case 34: whole([&](int32_t v) { mRSmode = v; }); break;
        case 35: whole([&](int32_t v) { ConChIndex(v); }); break;
        case 36: whole([&](int32_t v) { UnOutN(v); }); break;
        case 37: DMode(s); break;
        case 38: Reverse(BeginsWith(s, "+")); break;
        case 39: whole([&](int32_t v) { UseRangePrj(v); }); break;
        case 40:
          if (!s.empty()) {
            if (!mBarCode) mBarCode = std::make_unique<BarCodeC>();
            const int32_t family = mBarCode->UnPackPrm(s);
            if (family == mDType) {
              RequestN(mBarCode->RequestN());
              if (family == 263 && (mDevVer == 1 || mDevVer == 2)) DevVer(mBarCode->PrmV(3) + 1);
            } else {
              DMode(mDMode);
            }
          }
          break;
        case 41: mOverPrm = s; break;
        case 42:
          whole([&](int32_t v) { mFeature = v; });
          DMode(mDMode);
          break;
        case 43: real(mMaxQ); if (mMaxQ <= 0) mMaxQ = 0; break;
        case 44:
          whole([&](int32_t v) {
            if (v >= 1 && v <= 246) mNetAddr0 = v;
          });
          break;
        case 45: mLblFLK = BeginsWith(s, "#"); break;
        default: break;
      }
    }
  }
  if (mUseRangePrj <= 0) {
    if (mMainK.empty()) mMainK = mKprm->Text();
    if (mMainP.empty()) mMainP = mPprm->Text();
    mUseRangeDev = -1;
  }
}
