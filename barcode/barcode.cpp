#include "barcode/barcode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/splpubv.h"
#include "base/splpubv_bits.h"
#include "base/unittables.h"
#include "controls/rowedit/qrnedit.h"
#include "platform/basic/numeric.h"
#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"

namespace {

// Families whose catalogue rows give an order object (269 does not).
constexpr std::array<int32_t, 11> kOrderFamilies = {36, 37, 38, 40, 41, 44, 48, 263, 273, 581, 582};

// Decimal integers of a comma list; an entry that is no number reads as 0 (catalogue data are always numbers).
std::vector<int32_t> ParseList(std::string_view text) {
  std::vector<int32_t> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(',', start);
    std::string_view item = text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
    int64_t v = 0;
    bool neg = !item.empty() && item[0] == '-';
    for (size_t i = neg ? 1 : 0; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i)
      v = std::min<int64_t>(v * 10 + (item[i] - '0'), INT32_MAX);
    out.push_back(static_cast<int32_t>(neg ? -v : v));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

// The request number held in the last five characters of part0, when they read as a number (as IsNumeric and
// CLng take it).
std::optional<int32_t> ReadRequestNumber(std::string_view s) {
  const auto n = stx::ParseNumber(s);
  return n ? stx::CLng(n->value) : std::nullopt;
}

bool IsHexDigit(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f');
}

std::string Decimal(int64_t v) { return std::to_string(v); }

}  // namespace

BarCodeC::BarCodeC() {
  if (!BarCodeM::OptListsReady()) BarCodeM::BuildOptionLists();
  mItemIndex.fill(-1);
}

BarCodeC::BarCodeC(const BarCodeC& other)
    : mFamily(other.mFamily),
      mSubVariant(other.mSubVariant),
      mN(other.mN),
      mValues(other.mValues),
      mWidths(other.mWidths),
      mDMode(other.mDMode) {
  mItemIndex.fill(-1);
}

BarCodeC& BarCodeC::operator=(const BarCodeC& other) {
  if (this == &other) return *this;
  mFamily = other.mFamily;
  mSubVariant = other.mSubVariant;
  mN = other.mN;
  mValues = other.mValues;
  mWidths = other.mWidths;
  mDMode = other.mDMode;
  return *this;
}

BarCodeC::~BarCodeC() { Unbind(); }

// Here rather than with the editing: what reads and writes order codes frees order objects without the editor.
void BarCodeC::Unbind() {
  if (mEdCtrl) {
    mEdCtrl->OnChange = nullptr;
    mEdCtrl->OnRefused = nullptr;
  }
  mEdCtrl = nullptr;
}

int32_t BarCodeC::ReverseField(int32_t family) {
  switch (family) {
    case 36: case 38: return 10;
    case 37: return 11;
    case 40: return 15;
    case 41: return 16;
    case 44: return 5;
    case 48: return 13;
    case 581: case 582: return 4;
    default: return -1;
  }
}

int32_t BarCodeC::PrmV(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= mValues.size()) return 0;
  return mValues[static_cast<size_t>(index)];
}

void BarCodeC::PrmV(int32_t index, int32_t value) {
  if (index < 0 || static_cast<size_t>(index) >= mValues.size()) return;
  mValues[static_cast<size_t>(index)] = value;
}

int32_t BarCodeC::Width(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= mWidths.size()) return 0;
  return mWidths[static_cast<size_t>(index)];
}

std::vector<int32_t> BarCodeC::FamilyWidths(int32_t family) {
  const std::string_view widths = BarCodeM::FamilyWidthsText(family);
  return widths.empty() ? std::vector<int32_t>{} : ParseList(widths);
}

std::string BarCodeC::CrtDMode(std::string_view mdm) {
  const auto f = [this](int32_t i) { return static_cast<int64_t>(PrmV(i)); };
  std::string text;
  switch (mFamily) {
    case 36:
    case 37:
      text = Decimal(f(2) + 4) + Decimal(10 * (f(3) + 1)) + (f(1) == 0 ? "Л" : "Ф");
      if (mFamily == 37) text += "+";
      break;
    case 38:
    case 40:
    case 41:
    case 44:
    case 263:
    case 273:
      text.assign(mdm);
      break;
    case 48: {
      // A duty outside the three the list offers names no variant: the text stays as it was, like an unknown
      // execution of family 581.
      static constexpr std::string_view kDuty[] = {"О", "А", "П"};
      const int64_t duty = f(2);
      if (duty < 0 || duty > 2) return mDMode;
      const bool suffix3 = mdm.size() >= 2 && mdm.substr(mdm.size() - 2) == "-3";
      text = kDuty[duty];
      if (duty == 2) {
        PrmV(3, 0);
        PrmV(7, 2);
      }
      switch (f(7)) {
        case 0: text += "С"; break;
        case 1: text += "Ф"; break;
        case 2: text += "Р"; break;
        default: break;
      }
      if (f(3) == 1) text += "ЕХ";
      if (f(1) == 1) text += "-02";
      if (suffix3) text += "-3";
      break;
    }
    case 581: {
      const int64_t model = f(1);
      if (model >= 0 && model <= 2) {
        text = "ДК400";
      } else if (model == 8) {
        text = "022";
      } else if (model >= 3 && model <= 7) {
        text = model == 3 ? "310" : "01" + Decimal(model - 4);
        if (f(6) == 0) text += "С";
        if (f(6) == 4) text += "Э";
      } else {
        return mDMode;
      }
      break;
    }
    case 582: {
      // A range option beyond the seven of the list has no digit: the text stays as it was.
      const auto& digits = BarCodeM::LstRangeDigit582();
      const int64_t range = f(3);
      if (range < 0 || static_cast<size_t>(range) >= digits.size()) return mDMode;
      const int64_t d1 = mSubVariant == 1 ? f(2) + 1 : f(2) + 4;
      text = Decimal(d1) + Decimal(10 * (digits[static_cast<size_t>(range)] + 1)) + (f(1) == 0 ? "" : "М");
      if (mSubVariant == 2) text += "С";
      break;
    }
    default:
      break;
  }
  mDMode = text;
  return mDMode;
}

int32_t BarCodeC::DefPrm(int32_t iLstDM, const OrderSensor& snr) {
  const BarCodeM::DMItem& row = BarCodeM::LstDM(iLstDM);
  const int32_t family = row.Family.empty() ? 0 : ParseList(row.Family)[0];
  bool orderFamily = false;
  for (int32_t fam : kOrderFamilies) orderFamily = orderFamily || fam == family;

  if (orderFamily) {
    mFamily = family;
    mSubVariant = 0;
    if (family == 582) {
      const long first = stx::AscW(row.Code);
      const int firstVal = (first >= '0' && first <= '9') ? static_cast<int>(first - '0') : 0;
      if (firstVal < 4) {
        mSubVariant = 1;
      } else if (row.Code.ends_with("С")) {
        mSubVariant = 2;
      }
    }
    mValues = ParseList(row.Defaults);
    mWidths = ParseList(row.Widths);
    mWidths.resize(mValues.size(), 0);
    mN = static_cast<int32_t>(mValues.size()) - 1;
    if (family == 263 && snr.DevVer() > 0) {
      PrmV(1, 1 - snr.Feature());
      if (snr.DevVer() == 2) PrmV(3, 1);
    }
    if (family == 273) {
      // The nominal diameters as the settings give them, so that a changed diameter row reaches the order code.
      const std::vector<double>& dn = SplPubV::DnList();
      const int32_t i = SplPubV::NearestIndex(snr.DiameterVal(), dn, 1);
      const double d = i >= 0 ? dn[static_cast<size_t>(i)] : 0;
      PrmV(1, d == 50 ? 2 : d == 100 ? 4 : 0);
    }
  } else {
    mFamily = 0;
    mN = -1;
    mValues.clear();
    mWidths.clear();
  }
  CrtDMode(row.Code);
  return mFamily;
}

std::string BarCodeC::CreateBC2() const {
  std::string s = "0000000000" + SplPubV::BinText(mFamily, 11);
  for (int32_t i = 1; i <= mN; ++i) s += SplPubV::BinText(PrmV(i), Width(i));
  while (s.size() % 4 != 0) s += '0';
  return SplPubV::BinToHex(s);
}

int32_t BarCodeC::UnPackPrm(std::string_view bc) {
  // Everything is read into locals first: a text that is no valid order code leaves the object untouched.
  const size_t bar = bc.find('|');
  if (bar == std::string_view::npos) return 0;
  const std::string_view part0 = bc.substr(0, bar);
  std::string_view part1 = bc.substr(bar + 1);
  if (size_t bar2 = part1.find('|'); bar2 != std::string_view::npos) part1 = part1.substr(0, bar2);
  if (stx::Len(part0) < 16 || stx::Len(part1) < 6) return 0;

  const int32_t family = SplPubV::HexBits(part1, 11, 11);
  std::vector<int32_t> widths = FamilyWidths(family);
  if (widths.empty()) return 0;

  std::vector<int32_t> values(widths.size(), 0);
  int32_t pos = 22;
  for (size_t i = 1; i < widths.size(); ++i) {
    values[i] = SplPubV::HexBits(part1, pos, widths[i]);
    if (values[i] < 0) return 0;
    pos += widths[i];
  }
  // Every digit up to the last one a field uses must be hexadecimal, the first ten bits included; what follows
  // the last field is not read.
  const std::u32string digits = stx::DecodeUtf8(part1);
  const auto lastDigit = static_cast<size_t>((pos - 2) / 4 + 1);
  for (size_t i = 0; i < lastDigit; ++i)
    if (!IsHexDigit(digits[i])) return 0;
  // Values that no entry of their list holds and that the modification text cannot express.
  if (family == 48 && values[2] > 2) return 0;
  if (family == 582 && values[3] > 6) return 0;

  values[0] = ReadRequestNumber(stx::Right(part0, 5)).value_or(0);

  mFamily = family;
  mN = static_cast<int32_t>(widths.size()) - 1;
  mValues = std::move(values);
  mWidths = std::move(widths);
  return mFamily;
}

namespace BarCodeM {

std::string OrderPart0(std::string_view devNumTxt, std::chrono::year_month_day d, int32_t requestN) {
  std::string num = stx::UCase(devNumTxt);
  const auto len = static_cast<int32_t>(stx::Len(num));
  if (len < 7) {
    num.insert(0, static_cast<size_t>(7 - len), 'N');
  } else {
    num = stx::Right(num, 7);
  }
  char date[8];
  std::snprintf(date, sizeof date, "%02u%02d", static_cast<unsigned>(d.month()),
                ((static_cast<int>(d.year()) % 100) + 100) % 100);
  const int64_t r = requestN;
  char req[16];
  std::snprintf(req, sizeof req, "%s%05lld", r < 0 ? "-" : "", static_cast<long long>(r < 0 ? -r : r));
  return num + date + stx::Right(req, 5);
}

}  // namespace BarCodeM
