/*
 * Decodes which channels form a section and which outputs serve them, and carries a row's
 * diameter, pulse weight and coefficients between the row and the meter. DecodeConfig works from
 * the image and leaves its result in cfg_, which SelUnOut consults for the service window. ReadRSV
 * and WriteRSV do not use cfg_: reading finds the output number and stores it in the row, and
 * writing relies on that number. Values pass through image elements, so each register must be
 * paired with its own element.
 */
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"

#include <array>
#include <vector>

#include "drivers/common/values.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/services.h"

using mc::Bank;
using mc::Group;

namespace {

// The 5xx configuration codes: what each groups, the model name and its texts.
constexpr mc::ConfigCode kDk5Codes[] = {
    {0, 0, 0, mc::kOneSection, 0, "", "", nullptr},
    {1, 2, 2, mc::kOneSection, 0, "ДК522Ж", " (2-x лучевой)", "(2-х лучевой)."},
    {2, 3, 3, mc::kOneSection, 0, "ДК533Ж", " (3-x лучевой)", "(3-х лучевой)."},
    {3, 4, 4, mc::kOneSection, 0, "ДК544Ж", " (4-x лучевой)", "(4-х лучевой)."},
    {4, 3, 2, 2, 2, "ДК522Ж+1", " (2-x лучевой + 1)", "(2-х лучевой + 1)."},
    {5, 4, 2, mc::kAlone, 0, "ДК522Ж+2", " (2-x лучевой + 2)", "(2-х лучевой + 2)."},
    {6, 4, 3, 3, 3, "ДК533Ж+1", " (3-x лучевой + 1)", "(3-х лучевой + 1)."},
    {7, 4, 2, 2, 3, "ДК542Ж", " (два 2-x лучевых)", "(два 2-х лучевых)."},
};

// Firmware up to this one names its models without the letter Ж.
constexpr int64_t kLastWithoutZh = 76020042;

// Element of the per-channel scheme table (holding 228 + c) and of the per-channel diameter table (49696 + 2c).
constexpr int32_t kSchemeTableElem = 160;
constexpr int32_t kDmrTableElem = 204;
// Within a channel's float block (element 52 + 32c for holding 49264 + 96c): the calibration coefficient (49296),
// К1..К3 (49298..49302) and dT0 (49306), as the block groups of the service window place them.
constexpr int32_t kDk5K = 15;
// Not half the register distance: 49298 lies 34 registers past the block start, which would give
// 17, but the image has it at 16. The dT0 offset below is likewise 20 and not 21.
constexpr int32_t kK1 = 16;
constexpr int32_t kDk5P = 20;

}  // namespace

// The image sizes bound the element numbers used with each bank: ReadUnOut for all nine outputs
// reaches WSng element 320 of 336.
const mc::Series OvDK5xxC::kSeries{
    .code = kTypeCode,
    .image = {.WChr = 249, .WInt = 32, .WLng = 48, .WSng = 336, .RChr = 53, .RInt = 47, .RLng = 116, .RSng = 113},
    .totalTM = 500,
    .interTM = 30,
    .serialReg = 0x8006,
    .serialElem = 3,
    .modeReg = 31,
    .modeElem = 29,
    .channels = 4,
    .calcMode = 1};

OvDK5xxC::OvDK5xxC() : mc::McDriver(kSeries) {}
OvDK5xxC::~OvDK5xxC() = default;

// ---------------------------------------------------------------------------------------------------- configuration
int32_t OvDK5xxC::SelUnOut(int32_t nc) const {
  // A negative mode means no configuration is decoded, so no channel has an output.
  if (cfg_.unOutMode < 0 || nc < cfg_.chBeg || nc > cfg_.chEnd) return -1;
  // Mode 0 gives every channel of the section output 0; modes 1 and 2 give one each. Channel 2
  // gets output 3 in mode 1 and 7 in mode 2.
  switch (cfg_.unOutMode) {
    case 0:
      return 0;
    case 1:
      return nc + 1;
    case 2:
      return nc + 5;
    default:
      return -1;
  }
}

bool OvDK5xxC::DecodeConfig(int32_t a) {
  // Cleared first, so each early return below leaves no configuration. The new one is built in st
  // and stored only when complete.
  cfg_.Reset();
  if (a < 0) return false;
  const auto b = mc::CurrentChannel(series_.channels);
  if (!b) return false;
  const int32_t n = MRegRChr(26), code = MRegRChr(27);
  mc::ConfigState st;
  if (!mc::SectionOf(kDk5Codes, code, n, *b, st)) {
    mc::ShowMismatch(mc::MismatchText(kDk5Codes, code, n));
    return false;
  }
  // A one-channel meter uses output 0 whatever the slots report. Otherwise the first slot wins
  // over the second, and with neither the section shares output 0.
  st.unOutMode = n == 1 ? 0 : MRegWChr(6) == 1 ? 1 : MRegWChr(7) == 1 ? 2 : 0;
  if (st.unOutMode == 0) {
    st.unOutBeg = 0;
    st.unOutCnt = 1;
  } else {
    // For channels 2 to 3 in mode 2 this gives outputs 7 and 8, the same numbers SelUnOut returns.
    st.unOutBeg = st.chBeg + (st.unOutMode == 1 ? 1 : 5);
    st.unOutCnt = st.chEnd - st.chBeg + 1;
  }
  cfg_ = st;
  return true;
}

std::string OvDK5xxC::DevModification(int32_t md, int32_t cnt, int64_t ver, bool flag) {
  const mc::ConfigCode* c = mc::FindCode(kDk5Codes, md);
  if (!c) return "";
  std::string s;
  if (md == 0) {
    // Code 0 has no name in the table, so it is built from the channel count: 3 gives ДК530Ж.
    s = "ДК5" + std::to_string(cnt) + "0Ж";
    if (flag) s += mc::ChannelsDescription(cnt, 4);
  } else {
    s = c->name;
    if (flag) s += c->desc;
  }
  // The limit is inclusive: version 76020042 itself loses the letter.
  return ver <= kLastWithoutZh ? mc::WithoutZh(s) : s;
}

// The integer banks take one register per output, the floats two, so output 5 has its first float
// at 49162 in element 5. The tables are nine elements wide; begN + cnt above 9 would run into the
// next one.
bool OvDK5xxC::ReadUnOut(int32_t begN, int32_t cnt) {
  const Group groups[] = {
      {Bank::WChr, 9 + begN, cnt, 8 + begN},          {Bank::WChr, 18 + begN, cnt, 17 + begN},
      {Bank::WChr, 27 + begN, cnt, 26 + begN},        {Bank::WInt, 16388 + begN, cnt, 4 + begN},
      {Bank::WSng, 49152 + 2 * begN, cnt, begN},      {Bank::WSng, 49170 + 2 * begN, cnt, 9 + begN},
      {Bank::WSng, 49238 + 2 * begN, cnt, 43 + begN}, {Bank::WSng, 50176 + 2 * begN, cnt, 312 + begN},
  };
  return ReadGroups(groups);
}

// ---------------------------------------------------------------------------------------------------- contract
int32_t OvDK5xxC::DevVer(std::string& dname) { return static_cast<int32_t>(mc::VersionNumber(dname, "76.02", 6, 5)); }

bool OvDK5xxC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  rv = false;
  rw = true;
  ur = -1;
  lv = 0;
  const bool read = ReadRInt(26, 2, RChr.From(26)) > 0;
  // The count is looked at only after a successful read, since the image could otherwise hold an
  // older one.
  const auto mask = read ? mc::ChannelMask(MRegRChr(26)) : std::nullopt;
  if (!mask) {
    cm.clear();
    return false;
  }
  lv = *mask;
  // cm brings the version text in and takes the model name out, so the version must be extracted
  // before the next line overwrites it.
  const int64_t ver = mc::VersionNumber(cm, "76.", 0, 11);
  cm = DevModification(MRegRChr(27), MRegRChr(26), ver, false);
  return true;
}

void OvDK5xxC::ViewDev(OvSensor& snr) {
  // The close flag is cleared before the window is shown, so that the -1 tested afterwards comes
  // from this showing. The reset drops the configuration of the meter served before.
  FlagClose(0);
  DecodeConfig(-1);
  ShowView(snr);
  if (FlagClose() == -1) OpenPassport(kPassportSlot);
}

bool OvDK5xxC::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const auto j = RowChannel(snr);
  if (!j) return false;
  const int32_t k = *j + 1;
  int32_t u = snr.UnOutN();
  // An unknown output is worked out from the meter and kept in the row, which spares later reads
  // and lets WriteRSV send the pulse weight. Channel 2 has k = 3, hence output 3 on the first slot
  // or 7 on the second, as in SelUnOut.
  if (u == -1) {
    if (ReadRInt(26, 1, RChr.From(26)) <= 0) return false;
    if (MRegRChr(26) == 1) {
      u = 0;
    } else {
      if (ReadWInt(7, 2, WChr.From(6)) <= 0) return false;
      u = MRegWChr(6) == 1 ? k : MRegWChr(7) == 1 ? k + 4 : 0;
    }
    snr.UnOutN(u);
  }
  if (FlagAll) {
    if (FlagDmr) {
      if (ReadWSng(49696 + 2 * *j, 1, WSng.From(kDmrTableElem + *j)) <= 0) return false;
      TakeSnapshot(snr.Diameter(), MRegWSng(kDmrTableElem + *j));
    }
    if (ReadWSng(49152 + 2 * u, 1, WSng.From(u)) <= 0) return false;
    TakeSnapshot(snr.ImpulseWOut(), MRegWSng(u) / 1000);
  }
  snr.DrtRealVal(1);
  snr.Direction(1);
  if (ReadWInt(227 + k, 1, WChr.From(kSchemeTableElem + *j)) <= 0) return false;
  const int32_t scheme = MRegWChr(kSchemeTableElem + *j);
  const int32_t blk = 52 + 32 * *j;
  // Scheme 5 has three coefficients in consecutive registers; the others have one coefficient and
  // dT0, which lie apart and need two reads.
  if (scheme == 5) {
    if (ReadWSng(49298 + 96 * *j, 3, WSng.From(blk + kK1)) <= 0) return false;
    TakeKP(snr, MRegWSng(blk + kK1), MRegWSng(blk + kK1 + 1), 2, MRegWSng(blk + kK1 + 2));
  } else {
    if (ReadWSng(49296 + 96 * *j, 1, WSng.From(blk + kDk5K)) <= 0) return false;
    if (ReadWSng(49306 + 96 * *j, 1, WSng.From(blk + kDk5P)) <= 0) return false;
    TakeKP(snr, MRegWSng(blk + kDk5K), MRegWSng(blk + kDk5P), scheme == 4 ? 6 : 1, std::nullopt);
  }
  return true;
}

std::optional<bool> OvDK5xxC::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const auto j = RowChannel(snr);
  if (!j) return false;
  const int32_t k = *j + 1;
  const int32_t blk = 52 + 32 * *j;
  // The scheme is read before anything is written because it decides which diameter and
  // coefficient registers are sent.
  if (ReadWInt(97 + 32 * *j, 1, WChr.From(78 + 20 * *j)) <= 0) return false;
  const int32_t scheme = MRegWChr(78 + 20 * *j);
  if (FlagAll) {
    if (FlagDmr) {
      const float d = snr.DiameterVal();
      if (ReadWSng(49266 + 96 * *j, 3, WSng.From(blk + 1)) <= 0) return false;
      if (ReadWSng(49272 + 96 * *j, 3, WSng.From(blk + 4)) <= 0) return false;
      if (d != MRegWSng(blk + 6)) {
        MRegWSng(blk + 6, d);
        // The outer value is the inner one plus twice the sum of the two layers read above: 100
        // with 5 and 2 gives 114. It is sent for every scheme, the inner one for scheme 5 alone.
        MRegWSng(blk + 3, d + 2 * (MRegWSng(blk + 1) + MRegWSng(blk + 2)));
        if (WriteWSng(49270 + 96 * *j, 1, WSng.From(blk + 3)) <= 0) return false;
        if (scheme == 5 && WriteWSng(49276 + 96 * *j, 1, WSng.From(blk + 6)) <= 0) return false;
      }
    }
    const int32_t u = snr.UnOutN();
    // Without an output number the pulse weight is skipped after the message, while the
    // coefficients below are still written.
    if (u == -1) {
      ShowNoUnOut(k, "Что бы исправить положение, прочтите прибор, или вручную ");
    } else {
      // The row's value times 1000, the reverse of the division in ReadRSV.
      MRegWSng(u, snr.ImpulseWOutVal() * 1000);
      if (WriteWSng(49152 + 2 * u, 1, WSng.From(u)) <= 0) return false;
    }
  }
  if (scheme == 5) {
    MRegWSng(blk + kK1, snr.KVal());
    MRegWSng(blk + kK1 + 1, snr.PVal());
    MRegWSng(blk + kK1 + 2, static_cast<float>(snr.CoeffK3()));
    return WriteWSng(49298 + 96 * *j, 3, WSng.From(blk + kK1)) > 0;
  }
  MRegWSng(blk + kDk5K, snr.KVal());
  MRegWSng(blk + kDk5P, snr.PVal());
  // Two separate writes: if the second fails, the result is false although the coefficient is
  // already in the meter.
  if (WriteWSng(49296 + 96 * *j, 1, WSng.From(blk + kDk5K)) <= 0) return false;
  return WriteWSng(49306 + 96 * *j, 1, WSng.From(blk + kDk5P)) > 0;
}
