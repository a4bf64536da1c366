// The device record as a row of the device table: the text of each cell and what an edit of a cell stores.
#include <optional>

#include "base/splpubv.h"
#include "link/device/dev_globals.h"
#include "base/devcolumns.h"
#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/basic/typednumber.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"

namespace {

std::string Whole(int32_t v) { return stx::Format(v, "0 "); }
std::string Fixed2(double v) { return stx::FormatShown(v, "0.00 "); }

// The number a cell's text stands for ("." is the decimal point), or nothing.
std::optional<double> Number(std::string_view text) {
  // The operator's decimal comma is the point, not a text to drop without a word.
  const auto n = stx::ParseNumber(stx::TypedDecimal(text));
  if (!n) return std::nullopt;
  return n->value;
}

// A whole-number cell: the number rounded half to even; nothing when the text is no number or too large.
std::optional<int32_t> WholeNumber(std::string_view text) {
  const auto n = Number(text);
  if (!n) return std::nullopt;
  return stx::CLng(*n);
}

bool TrimmedStartsWith(std::string_view text, std::string_view lead) {
  const std::string t = stx::Trim(text);
  return t.compare(0, lead.size(), lead) == 0;
}

// Bit i - 1 of a channel mask stands for measuring channel i (the shared list BitMasks holds the same values).
int32_t ChannelBit(int32_t channel) {
  if (channel < 1 || channel > 32) return 0;
  return static_cast<int32_t>(uint32_t{1} << (channel - 1));
}

stx::Variant SignalModeList() {
  stx::Variant::Array names;
  for (const auto& n : SignalModeNames()) names.emplace_back(n);
  return stx::Variant(std::move(names));
}

}  // namespace

std::string OvSensor::Text(int16_t Index) {
  switch (Index) {
    case ColIndex: return mIndexText;
    case ColEntryName: return mEntryName;
    case ColEntryNum: return Whole(mEntryNum);
    case ColConChannel: return Whole(mConChannel);
    case ColNetAddr: return Whole(mNetAddr);
    case ColDevName: return mDevName;
    case ColDevNum: return DevNumTxt();
    case ColSnrNum: return mSnrNum;
    case ColDiameter: return DiameterTxt();
    case ColImpulseWOut: return ImpulseWOutTxt();
    case ColKprm: return KTxt();
    case ColPprm: return PTxt();
    case ColLink: return Whole(mLink);
    case ColDirection: return Whole(mDirection);
    case ColGrNum: return Whole(mGrNum);
    case ColTmlNum: return Whole(mTmlNum);
    case ColErrSet: return Fixed2(mErrSet);
    case ColErrCur: return Fixed2(mErrCur);
    case ColVolume: return SplPubV::FormatSignif(mVolume, 5);
    case ColSpend: return SplPubV::FormatSignif(mSpend, 5);
    case ColSpendAve: return SplPubV::FormatSignif(mSpendAve, 5);
    case ColSpendVar: return Fixed2(mSpendVar);
    case ColSpendS2: return SplPubV::FormatSignif(mSpendS2, 9);
    case ColSpendSgm: return SplPubV::FormatSignif(mSpendSgm, 9);
    case ColSpendMin: return SplPubV::FormatSignif(mSpendMin, 5);
    case ColSpendMax: return SplPubV::FormatSignif(mSpendMax, 5);
    case ColDrtReal: return DrtRealTxt();
    case ColBdRate: return Whole(mBdRate);
    case ColSignalMode: {
      const auto& names = SignalModeNames();
      if (mSignalMode < 0 || static_cast<size_t>(mSignalMode) >= names.size()) mSignalMode = 0;
      return names.empty() ? std::string() : names[static_cast<size_t>(mSignalMode)];
    }
    case ColGrpDflt: return Whole(mGrpDflt);
    case ColErrPrev: return mErrPrev;
    case ColCalcMode: return Whole(mCalcMode);
    case ColVFlow: return SplPubV::FormatSignif(mVFlow, 5);
    case ColConChIndex: return Whole(mConChIndex);
    case ColUnOutN: return stx::Format(mUnOutN, "0");
    case ColFrqCur: return SplPubV::FormatSignif(mFrqCur, 5);
    case ColDMode: return mDMode;
    case ColReverse: return mReverse ? "+" : "";
    case ColNetAddr0: return Whole(mNetAddr0);
    case ColLblFLK: return mLblFLK ? "#" : "";
    case ColImpulseCnt: return stx::CStr(mImpulseCnt);
    default: return "???";
  }
}

void OvSensor::Text(int16_t Index, std::string_view NewValue) {
  mOk = true;
  ApplyTextCell(Index, NewValue);
}

void OvSensor::ApplyTextCell(int16_t Index, std::string_view text) {
  // The numeric cells take a text only when it is a number; Ok tells the edit handler whether it was.
  auto whole = [&](auto store) {
    const auto v = WholeNumber(text);
    mOk = v.has_value();
    if (v) store(*v);
  };
  auto real = [&](double& field) {
    const auto v = Number(text);
    mOk = v.has_value();
    if (v) field = *v;
  };
  auto numericText = [&](OvLbMod::ParamC& entry) {
    mOk = Number(text).has_value();
    if (mOk) entry.SetText(stx::TypedDecimal(text));  // the value's text, with the point the device gets
  };

  switch (Index) {
    case ColIndex: mIndexText = std::string(text); break;
    case ColEntryName: mEntryName = std::string(text); break;
    case ColEntryNum: whole([&](int32_t v) { mEntryNum = v; }); break;
    case ColConChannel: whole([&](int32_t v) { mConChannel = v; }); break;
    case ColNetAddr:
      // The driver sends only the low byte of the address: an address outside 1..246 is refused here as the
      // record's own rule refuses it.
      whole([&](int32_t v) {
        NetAddr(v);
        mOk = v >= 1 && v <= 246;
      });
      break;
    case ColDevName: DevName(text); break;
    case ColDevNum: mDevNum->SetText(text); break;
    case ColSnrNum: mSnrNum = std::string(text); break;
    case ColDiameter: {
      const auto v = Number(text);
      const auto s = v ? stx::CSng(*v) : std::nullopt;
      mOk = s.has_value();
      if (s) DiameterVal(*s);
      break;
    }
    case ColImpulseWOut: numericText(*mImpulseWOut); break;
    case ColKprm: numericText(*mKprm); break;
    case ColPprm: numericText(*mPprm); break;
    case ColLink:
      whole([&](int32_t v) {
        if (v >= 32) v = mLink;
        if (mConnected > 0) {
          if (v <= 0) v = mLink;
          const bool listed = (mLinkVar & ChannelBit(v)) != 0;
          if (!listed) v = mLink;
        }
        mLink = v;
      });
      break;
    case ColDirection: whole([&](int32_t v) { Direction(v); }); break;
    case ColGrNum: whole([&](int32_t v) { GrNum(v); }); break;
    case ColTmlNum: whole([&](int32_t v) { mTmlNum = v; }); break;
    case ColErrSet: real(mErrSet); break;
    case ColErrCur: real(mErrCur); break;
    case ColVolume: real(mVolume); break;
    case ColSpend: real(mSpend); break;
    case ColSpendAve: real(mSpendAve); break;
    case ColSpendVar: real(mSpendVar); break;
    case ColSpendS2: real(mSpendS2); break;
    case ColSpendSgm: real(mSpendSgm); break;
    case ColSpendMin: real(mSpendMin); break;
    case ColSpendMax: real(mSpendMax); break;
    case ColDrtReal: numericText(*mDrtReal); break;
    case ColBdRate: whole([&](int32_t v) { BdRate(v); }); break;
    case ColSignalMode: {
      const int16_t i = OrvantGf::FindInVarList(text, SignalModeList());
      mSignalMode = i < 0 ? 0 : i;
      break;
    }
    case ColGrpDflt: whole([&](int32_t v) { mGrpDflt = v; }); break;
    case ColErrPrev: mErrPrev = std::string(text); break;
    case ColCalcMode:
      whole([&](int32_t v) {
        if (v != mCalcMode) mCoeffK3 = 0;
        mCalcMode = v;
        DevCoreCall::SetCalcType(v);
      });
      break;
    case ColVFlow: real(mVFlow); break;
    case ColConChIndex: {
      // Only a whole 0..3 is an index: anything else is refused and changes nothing.
      const auto v = Number(text);
      mOk = v.has_value() && *v == stx::Int(*v) && *v >= 0 && *v <= 3;
      if (mOk) ConChIndex(static_cast<int32_t>(*v));
      break;
    }
    case ColUnOutN: whole([&](int32_t v) { UnOutN(v); }); break;
    case ColFrqCur: real(mFrqCur); break;
    case ColDMode: DMode(text); break;
    case ColReverse:
      Reverse(TrimmedStartsWith(text, "+"));
      break;
    case ColNetAddr0:
      whole([&](int32_t v) {
        mOk = v >= 1 && v <= 246;
        if (mOk) mNetAddr0 = v;
      });
      break;
    case ColLblFLK:
      mLblFLK = TrimmedStartsWith(text, "#") || TrimmedStartsWith(text, "№");
      break;
    case ColImpulseCnt: real(mImpulseCnt); break;
    default: break;
  }
}
