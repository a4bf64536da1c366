/*
 * Drives one meter model by register exchanges, with a local image of its registers held between
 * them. The primitives turn a bank and an index into an address, and the row operations are built
 * on them. ReadRSV brings the meter's settings into a device row and WriteRSV sends the row's
 * values back; both keep mKPSet, the four coefficients, in step with the row's coefficient text.
 * The settings block goes out whole from the image, so it is read before it is changed.
 */
#include "drivers/electromagnetic/gt10/ovgt10c.h"

#include <cmath>

#include "link/device/ovsensor.h"

using em::kIntBase;
using em::kLngBase;
using em::kSngBase;

OvGT10C::OvGT10C() : em::EmDriver({kTypeCode, 300, 20, kLngBase, -1}), em::RegisterImage(kImage) {}
OvGT10C::~OvGT10C() = default;

void OvGT10C::HystE(int32_t numreg, double v) {
  const double scaled = std::floor(v * 10 + 0.5);
  // The range is checked after rounding: 25.5 gives 255 and is stored, 25.6 gives 256 and leaves
  // the register as it was. A NaN fails both comparisons and is dropped too.
  if (scaled >= 0 && scaled <= 255) MRegWChr(numreg, static_cast<int16_t>(scaled));
}

int32_t OvGT10C::DevVer(std::string&) { return 0; }

// ---------------------------------------------------------------------------------------------------- primitives
namespace {
using em::kFnReadHolding;
using em::kFnReadInput;
}  // namespace

int32_t OvGT10C::ReadWChr(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  if (regStart < 0) return -1;
  return em::ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, run);
}
int32_t OvGT10C::ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  if (regStart < 0) return -1;
  return em::ReadRegs(LinkNow(), kFnReadHolding, kIntBase + regStart, regCount, run);
}
int32_t OvGT10C::ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  if (regStart < 0) return -1;
  // A long takes two 16-bit registers, so the address moves by two per index: index 3 is kLngBase
  // + 6. regCount still counts values, as it does for the floats below.
  return em::ReadRegs(LinkNow(), kFnReadHolding, kLngBase + 2 * regStart, regCount, run);
}
int32_t OvGT10C::ReadWSng(int32_t regStart, int32_t regCount, std::span<float> run) {
  if (regStart < 0) return -1;
  return em::ReadRegs(LinkNow(), kFnReadHolding, kSngBase + 2 * regStart, regCount, run);
}
int32_t OvGT10C::ReadRChr(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  if (regStart < 0) return -1;
  return em::ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, run);
}
int32_t OvGT10C::ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  if (regStart < 0) return -1;
  return em::ReadRegs(LinkNow(), kFnReadInput, kLngBase + 2 * regStart, regCount, run);
}
int32_t OvGT10C::ReadRSng(int32_t regStart, int32_t regCount, std::span<float> run) {
  if (regStart < 0) return -1;
  return em::ReadRegs(LinkNow(), kFnReadInput, kSngBase + 2 * regStart, regCount, run);
}
// A negative index is sent as it falls into 16 bits: the meter answers for that address.
int32_t OvGT10C::WriteWChr(int32_t regStart, int32_t regCount, std::span<const int16_t> run) {
  return em::WriteRegs(LinkNow(), regStart, regCount, run);
}
int32_t OvGT10C::WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> run) {
  return em::WriteRegs(LinkNow(), kIntBase + regStart, regCount, run);
}
int32_t OvGT10C::WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> run) {
  return em::WriteRegs(LinkNow(), kLngBase + 2 * regStart, regCount, run);
}
int32_t OvGT10C::WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> run) {
  return em::WriteRegs(LinkNow(), kSngBase + 2 * regStart, regCount, run);
}
int32_t OvGT10C::ReadWByte(int32_t regStart, int32_t regCount, std::span<uint8_t> bits) {
  if (regStart < 0) return -1;
  return em::ReadBits(LinkNow(), em::kFnReadCoils, regStart, regCount, bits);
}
int32_t OvGT10C::WriteWByte(int32_t ACell, int32_t val) { return em::WriteCoil(LinkNow(), ACell, val); }

int32_t OvGT10C::Get_RegWChr() { return em::ReadRegs(LinkNow(), kFnReadHolding, 0, 8, WChr.From(0), 0); }
int32_t OvGT10C::Get_RegRChr() { return em::ReadRegs(LinkNow(), kFnReadInput, 0, 2, RChr.From(0), 0); }
int32_t OvGT10C::Get_RegRSng() { return em::ReadRegs(LinkNow(), kFnReadInput, kSngBase, 9, RSng.From(0), 0); }
// Sends all eight elements, so Get_RegWChr must have filled the image first; otherwise stale
// values would overwrite registers the caller did not mean to change.
int32_t OvGT10C::gtPutChr() { return em::WriteRegs(LinkNow(), 0, 8, std::span<const int16_t>(WChr.From(0)), 0); }

// ---------------------------------------------------------------------------------------------------- model
std::string OvGT10C::KPText() const {
  return em::JoinKP(
      {em::KPFormat(mKPSet[0]), em::KPFormat(mKPSet[1]), em::KPFormat(mKPSet[2]), em::KPFormat(mKPSet[3])});
}

int32_t OvGT10C::WriteDmr(int16_t dmr) {
  // The value goes out from a local array, so the image element WInt(0) keeps what was last read.
  const int16_t v[1] = {dmr};
  return em::WriteRegs(LinkNow(), kIntBase, 1, std::span<const int16_t>(v), 0);
}

bool OvGT10C::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  int32_t stat = 0;
  if (gtEStat(stat) < 0) return false;
  // Bit 3 of the status byte: the meter measures reverse flow.
  snr.DrtRealVal((stat & 0x08) ? -1 : 1);
  // A row that already has a direction keeps it; only an unset one, 0, takes the meter's. The
  // coefficient pair chosen below follows the row, even when the meter reports the other
  // direction.
  if (snr.Direction() == 0) snr.Direction(snr.DrtRealVal());
  if (FlagAll) {
    if (FlagDmr) {
      if (ReadWInt(0, 1, WInt.From(0)) < 0) return false;
      if (snr.Diameter()) em::SetDevValue(*snr.Diameter(), stx::Variant(WInt(0)), std::to_string(WInt(0)));
    }
    if (ReadWSng(0, 1, WSng.From(0)) < 0) return false;
    if (snr.ImpulseWOut()) em::SetDevValue(*snr.ImpulseWOut(), stx::Variant(WSng(0)), em::SingleText(WSng(0)));
  }
  // Floats 1 and 2 are K and P forward, 3 and 4 K and P reverse: e is the index of the wanted K, e
  // + 1 that of its P.
  const int32_t e = snr.Direction() >= 0 ? 1 : 3;
  if (ReadWSng(1, 4, WSng.From(1)) <= 0) return false;
  if (snr.Kprm()) em::SetDevValue(*snr.Kprm(), stx::Variant(WSng(e)), em::KPFormat(WSng(e)));
  if (snr.Pprm()) em::SetDevValue(*snr.Pprm(), stx::Variant(WSng(e + 1)), em::KPFormat(WSng(e + 1)));
  snr.CalcMode(0);
  for (int32_t i = 0; i < 4; ++i) mKPSet[static_cast<size_t>(i)] = WSng(i + 1);
  snr.MainK(snr.KTxt());
  snr.MainP(snr.PTxt());
  snr.OverPrm(KPText());
  return true;
}

std::optional<bool> OvGT10C::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  // A write the meter did not answer is not known to have landed: it counts as failed, as in the later models.
  if (FlagAll) {
    WSng.Set(0, snr.ImpulseWOutVal());
    // A failure here or at the diameter returns before mKPSet is touched, so nothing has to be put
    // back.
    if (WriteWSng(0, 1, WSng.From(0)) <= 0) return false;
    if (FlagDmr && WriteDmr(em::RoundInt16(snr.DiameterVal())) <= 0) return false;
  }
  const int32_t e = snr.Direction() >= 0 ? 1 : 3;
  const float k = snr.KVal();
  const float p = snr.PVal();
  const auto keptSet = mKPSet;
  const std::string keptText = snr.OverPrm();
  // The kept set counts from 0, the coefficient registers from 1: for reverse flow e is 3, so K
  // goes to element 2 and P to element 3.
  mKPSet[static_cast<size_t>(e - 1)] = k;
  mKPSet[static_cast<size_t>(e)] = p;
  snr.OverPrm(KPText());
  WSng.Set(e, k);
  WSng.Set(e + 1, p);
  if (WriteWSng(e, 2, WSng.From(e)) <= 0) {
    // The row must not claim coefficients the meter did not take.
    mKPSet = keptSet;
    snr.OverPrm(keptText);
    return false;
  }
  return true;
}

bool OvGT10C::StandartSet(OvSensor& snr, bool vStdSet) {
  const std::string& d = snr.DMode();
  return !d.empty() && d.back() == '*' ? vStdSet : false;
}

bool OvGT10C::WriteStd(OvSensor& snr) {
  bool ok = true;
  if (!snr.Reverse()) {
    // A forward-only meter: both pairs of reverse-flow coefficients cleared.
    WSng.Set(3, 0.0f);
    WSng.Set(4, 0.0f);
    ok = WriteWSng(3, 2, WSng.From(3)) > 0;
    // The zeros for floats 7 and 8 are sent from image elements 3 and 4; elements 7 and 8 of the
    // image are not updated.
    if (ok) ok = WriteWSng(7, 2, WSng.From(3)) > 0;
  }
  // Read first, so that registers 0, 1, 2 and 7, which are not set below, go back unchanged.
  if (ok) ok = Get_RegWChr() > 0;
  WChr.Set(3, 2);  // cut-offs 0.2 % by falling and by rising flow
  WChr.Set(4, 2);
  // 171 is 0x80 + 0x20 + 0x08 + 0x02 + 0x01. As the service window decodes this word, it shows
  // items 0, 1 and 3 and selects the second flow unit, the second volume unit and the first time
  // format.
  WChr.Set(5, 171);
  WChr.Set(6, 5);
  if (ok) ok = gtPutChr() > 0;
  if (ok) {
    WSng.Set(0, static_cast<float>(em::DnTabNearest(3, snr.DiameterVal())));
    ok = WriteWSng(0, 1, WSng.From(0)) > 0;
  }
  if (ok) ok = WriteWByte(1, 1) > 0;
  return ok;
}

bool OvGT10C::PutRef() { return WriteWByte(0, 1) > 0; }
