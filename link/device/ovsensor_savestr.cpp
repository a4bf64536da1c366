// The device record kept between runs of the program as one line of 46 comma-separated fields (the [SNRSETTINGS]
// lines of the settings file), and a 47th for a row whose K and P are not the pair its meter holds.
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "barcode/barcode.h"
#include "base/splpubv.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"

namespace {

// A text field must carry neither the field separator nor a line break: either would shift every later field of
// the line, or every later row of the settings file.
std::string TextField(std::string_view text) {
  std::string out = stx::Replace(text, ",", ";");
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::optional<double> NumberOf(std::string_view text) {
  const auto n = stx::ParseNumber(text);
  if (!n) return std::nullopt;
  return n->value;
}

// The layout of CStr (exponent form from 1E+15 up and below 1E-04) for the given digits.
std::string GeneralForm(const stx::DecimalDigits& d) {
  if (d.digits == "0") return "0";
  const std::string& g = d.digits;
  const int e = d.exponent;
  std::string out;
  if (d.negative) out.push_back('-');
  if (e >= 15 || e < -4) {
    out.push_back(g[0]);
    if (g.size() > 1) {
      out.push_back('.');
      out.append(g, 1);
    }
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    const int ae = e < 0 ? -e : e;
    if (ae < 10) out.push_back('0');
    out.append(std::to_string(ae));
  } else if (e < 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-e - 1), '0');
    out.append(g);
  } else {
    const auto intLen = static_cast<size_t>(e + 1);
    if (g.size() <= intLen) {
      out.append(g);
      out.append(intLen - g.size(), '0');
    } else {
      out.append(g, 0, intLen);
      out.push_back('.');
      out.append(g, intLen);
    }
  }
  return out;
}

// A Double as CStr writes it: the shortest general form with up to 15 significant digits, the form every file
// holds. Rounded to 15 digits, the doubles nearest the largest one pass it, and a row holding one would not read
// back: those few are cut to their first 15 digits instead.
std::string RealField(double v) {
  std::string text = stx::CStr(v);
  if (!std::isfinite(v) || NumberOf(text)) return text;
  stx::DecimalDigits d = stx::ToDecimalDigits(v, 17);
  if (d.digits.size() > 15) d.digits.resize(15);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return GeneralForm(d);
}

std::optional<int32_t> WholeOf(std::string_view text) {
  const auto n = NumberOf(text);
  if (!n) return std::nullopt;
  return stx::CLng(*n);
}

std::string Hex(int32_t v) { return "&H" + stx::Hex(v); }

// The interface mode is a Long written as "&H" and its hexadecimal digits: the digits stand for the mode's 32 bits.
// The number parser would take four digits as a 16-bit Integer and give &H8000 back as -32768, so the digits are
// read here; any other text (a decimal mode) is a whole number.
std::optional<int32_t> ModeOf(std::string_view text) {
  const std::string t = stx::Trim(text);
  if (t.size() < 3 || t[0] != '&' || (t[1] != 'H' && t[1] != 'h')) return WholeOf(t);
  uint64_t v = 0;
  for (size_t i = 2; i < t.size(); ++i) {
    const char c = t[i];
    uint64_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint64_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    v = v << 4 | digit;
    if (v > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The meter's pair of a saved row, "K|P"; nothing for any other text.
std::optional<std::pair<float, float>> MeterPairOf(std::string_view text) {
  const size_t bar = text.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  const auto k = NumberOf(text.substr(0, bar));
  const auto p = NumberOf(text.substr(bar + 1));
  if (!k || !p) return std::nullopt;
  return std::pair(static_cast<float>(*k), static_cast<float>(*p));
}

double SingleValue(const OvLbMod::PrmValue& v) {
  return v.val.IsEmpty() ? 0.0 : static_cast<double>(stx::CSng(v.val).value_or(0));
}

bool BeginsWith(std::string_view text, std::string_view lead) {
  return stx::Trim(text).compare(0, lead.size(), lead) == 0;
}

}  // namespace

std::string OvSensor::SaveStr() const {
  std::string bar;
  const std::string bc2 = BarCode2();
  // The order code's first part is made of the serial number, whose text may hold the bar that ends that part: read
  // back, such a bar would take the second part for the first, and the row would come back with other options.
  if (!bc2.empty()) bar = stx::Replace(BarCode1(DevCoreCall::SaveDate()), "|", "/") + "|" + bc2;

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
  std::string line = stx::Join(f, ",");
  // Only such a row gets the field, so that every other row stays as the program always wrote it. Without the field
  // a row's pair counts as the meter's, as it did before the field existed.
  // Appended piece by piece: gcc 12 takes "," + a temporary string for an overlapping copy (-Wrestrict).
  if (!PairIsMeters()) {
    line.push_back(',');
    line.append(RealField(SingleValue(MeterK())));
    line.push_back('|');
    line.append(RealField(SingleValue(MeterP())));
  }
  return line;
}

void OvSensor::SaveStr(std::string_view NewValue) {
  if (!NewValue.empty()) {
    const std::vector<std::string> f = stx::Split(NewValue, ",");
    UseRangePrj(-1);
    std::optional<std::pair<float, float>> meter;
    bool codeRead = false, appliedAgain = false;
    for (size_t i = 0; i < f.size() && i < 47; ++i) {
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
        case 18:
          // The row gives back the direction it was saved with. The rule that a meter which cannot reverse runs
          // forward is the let's, for what the operator sets: a saved 0 means "not set yet" (the first reading of
          // the meter sets it), and a direction set before the meter was marked as not reversing stays as it was.
          whole([&](int32_t v) {
            mDirection = v > 0 ? 1 : (v < 0 ? -1 : 0);
            if (mDirection == -1) mReverse = true;
          });
          break;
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
        case 34:
          if (const auto v = ModeOf(s)) mRSmode = *v;
          break;
        case 35: whole([&](int32_t v) { ConChIndex(v); }); break;
        case 36: whole([&](int32_t v) { UnOutN(v); }); break;
        case 37: DMode(s); break;
        case 38: Reverse(BeginsWith(s, "+")); break;
        case 39: whole([&](int32_t v) { UseRangePrj(v); }); break;
        case 40:
          if (!s.empty()) {
            if (!mBarCode) mBarCode = std::make_unique<BarCodeC>();
            const int32_t family = mBarCode->UnPackPrm(s);
            codeRead = true;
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
          // The text applied again keeps the options just read from the order code.
          whole([&](int32_t v) { mFeature = v; });
          ApplyDMode(mDMode, Apply::Again);
          appliedAgain = true;
          break;
        case 43: real(mMaxQ); if (mMaxQ <= 0) mMaxQ = 0; break;
        case 44:
          whole([&](int32_t v) {
            if (v >= 1 && v <= 246) mNetAddr0 = v;
          });
          break;
        case 45: mLblFLK = BeginsWith(s, "#"); break;
        case 46:
          meter = MeterPairOf(s);
          break;
        default: break;
      }
    }
    // A row cut short after its order code (an older or damaged file) gets the options as a whole row gives them:
    // saved again and read back, it would otherwise come back with other options than it was read with.
    if (codeRead && !appliedAgain) ApplyDMode(mDMode, Apply::Again);
    // The pair the row was saved with is the meter's unless the row said otherwise.
    mMeterK = mKprm->ValueCur();
    mMeterP = mPprm->ValueCur();
    if (meter) {
      mMeterK = OvLbMod::PrmValue{stx::Variant(meter->first), SplPubV::FormatSignif(meter->first, 7)};
      mMeterP = OvLbMod::PrmValue{stx::Variant(meter->second), SplPubV::FormatSignif(meter->second, 7)};
    }
  }
  if (mUseRangePrj <= 0) {
    if (mMainK.empty()) mMainK = mKprm->Text();
    if (mMainP.empty()) mMainP = mPprm->Text();
    mUseRangeDev = -1;
  }
}
