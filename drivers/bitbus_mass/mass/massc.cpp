/*
 * Drives the mass transmitter over Modbus: typed reads and writes at the bottom, and above them
 * the exchange with the sensor object, the settings window and the restore of saved settings. The
 * window and the restore work on the register image, while the sensor exchange reads mostly into
 * locals. The callers take a result above zero as success. Floats are coded with mFloatOrder, so
 * register 520 has to be read before the conversion constant K is read or written. K is kept in
 * the transmitter's own units and is multiplied by a unit factor on the way to the sensor and
 * divided by it on the way back.
 */
#include "drivers/bitbus_mass/mass/massc.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/splpubv.h"
#include "base/splpubv_mass.h"
#include "drivers/bitbus_mass/mass/mass_protocol.h"
#include "drivers/common/hooks.h"
#include "drivers/common/values.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace {}  // namespace

MassC::MassC() : DeviceDriver(3, 1), drv::RegisterImage(kImage) {}

MassC::~MassC() {
  // The view was given a reference to this driver, so it goes first, while the driver and its line
  // still exist.
  mView.reset();
  if (const auto& line = CommDev(); line && line->IsOpen()) line->DevStop();
  CommDev(nullptr);
}

std::string MassC::MRegWStr(int32_t i) const {
  // An index outside the strings reads as empty, and the setter below ignores it, so neither can
  // reach past the array.
  return i >= 0 && i <= kStrLast ? mWStr[static_cast<size_t>(i)] : std::string();
}
void MassC::MRegWStr(int32_t i, std::string v) {
  if (i >= 0 && i <= kStrLast) mWStr[static_cast<size_t>(i)] = std::move(v);
}

// ---------------------------------------------------------------------------------------------------- primitives
template <typename T>
int16_t MassC::Read(uint8_t fn, int32_t regStart, int32_t regCount, std::span<T> run) {
  const auto& line = CommDev();
  // regCount counts values, not registers, and the run must have room for all of them; a breach
  // gives -1 before anything is sent.
  if (!line || regCount <= 0 || static_cast<size_t>(regCount) > run.size()) return -1;
  // One register per 16-bit value, two per 32-bit integer or float: four floats ask for eight
  // registers.
  constexpr int32_t regsPer = sizeof(T) / 2;
  const auto q = mass::ReadRequest(Node(), fn, regStart, regsPer * regCount);
  std::vector<uint8_t> ans;
  const int16_t r = line->AskModBus(q, ans, RepeatCount(), true, 2 * regsPer * regCount + 6);
  // Five bytes are at most an exception reply, which brings no value.
  if (r <= 5) return -1;
  // The decoder sees no more than the line reported and no more than the buffer holds, whichever
  // is less.
  const auto reply = std::span<const uint8_t>(ans).first(std::min(ans.size(), static_cast<size_t>(r)));
  const auto dest = run.first(static_cast<size_t>(regCount));
  int32_t n;
  // Only floats depend on the transmitter's byte order; integers are unpacked the same way
  // whatever mFloatOrder holds.
  if constexpr (std::is_same_v<T, float>)
    n = mass::UnpackFloats(mFloatOrder, reply, dest);
  else
    n = mass::Unpack(reply, dest);
  return static_cast<int16_t>(n);
}

int16_t MassC::ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  return Read(mass::kFnInput, regStart, regCount, run);
}
int16_t MassC::ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  return Read(mass::kFnInput, regStart, regCount, run);
}
int16_t MassC::ReadRSng(int32_t regStart, int32_t regCount, std::span<float> run) {
  return Read(mass::kFnInput, regStart, regCount, run);
}
int16_t MassC::ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  return Read(mass::kFnHolding, regStart, regCount, run);
}
int16_t MassC::ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  return Read(mass::kFnHolding, regStart, regCount, run);
}
int16_t MassC::ReadWSng(int32_t regStart, int32_t regCount, std::span<float> run) {
  return Read(mass::kFnHolding, regStart, regCount, run);
}

namespace {
// Hands back the line's own result, so a write, unlike a read, does not return a number of values.
template <typename T>
int16_t Send(RS232QRN* line, int16_t repeats, const mass::Bytes& q) {
  std::vector<uint8_t> ans;
  return line->AskModBus(q, ans, repeats, true, 9);
}
}  // namespace

int16_t MassC::WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> run) {
  if (!CommDev() || regCount <= 0 || static_cast<size_t>(regCount) > run.size()) return -1;
  return Send<int16_t>(CommDev().get(), RepeatCount(),
                       mass::WriteRequest(Node(), regStart, run.first(static_cast<size_t>(regCount))));
}
// regCount is again a number of values, here of two registers each; without a line, or with a run
// that is too short, nothing is sent.
int16_t MassC::WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> run) {
  if (!CommDev() || regCount <= 0 || static_cast<size_t>(regCount) > run.size()) return -1;
  return Send<int32_t>(CommDev().get(), RepeatCount(),
                       mass::WriteRequest(Node(), regStart, run.first(static_cast<size_t>(regCount))));
}
int16_t MassC::WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> run) {
  if (!CommDev() || regCount <= 0 || static_cast<size_t>(regCount) > run.size()) return -1;
  return Send<float>(CommDev().get(), RepeatCount(),
                     mass::WriteFloatRequest(Node(), mFloatOrder, regStart, run.first(static_cast<size_t>(regCount))));
}

// Fills the vector at its present size, so the caller must size it first: an empty one gives -1.
// The optional always holds a value, and a failure shows as -1 in it.
std::optional<int32_t> MassC::ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) {
  return ReadRInt(regStart, regCount, std::span<int16_t>(ArrReg));
}

// ---------------------------------------------------------------------------------------------------- the contract
int32_t MassC::DevVer(std::string& /*dname*/) { return 0; }

// The serial number goes through the image, and dnum is left as it was when the read fails.
int32_t MassC::GetDevNum(OvLbMod::PrmValue& dnum) {
  const int16_t r = ReadRLng(mass::kRegSerial, 1, RLng.From(kSerial));
  if (r > 0) {
    dnum.val = stx::Variant(RLng(kSerial));
    dnum.Txt = std::to_string(RLng(kSerial));
  }
  return r;
}

// A serial number that cannot be read gives -1 without a comparison; otherwise the result is that
// of the match with dis.
int16_t MassC::CheckConnect(OvSensor& /*snr*/, const std::string& dis) {
  OvLbMod::PrmValue n;
  if (GetDevNum(n) < 1) return -1;
  return drv::IdentityMatch(n.Txt, dis);
}

// Tests the connection by writing, not reading: the answer delay in the transmitter becomes 20 on
// each successful call. The other outputs are constants, set whether or not the write succeeds.
bool MassC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  WInt.Set(kDelay, 20);
  const int16_t r = WriteWInt(mass::kRegDelay, 1, WInt.From(kDelay));
  lv = 1;
  rv = true;
  rw = true;
  ur = -1;
  cm.clear();
  return r > 0;
}

// Fills the sensor step by step and stops at the first failed exchange, so after false the sensor
// may hold new values for the early steps and old ones for the rest.
bool MassC::ReadRSV(OvSensor& snr, bool /*FlagAll*/, bool /*FlagDmr*/) {
  if (ReadWLng(mass::kRegSensorSerial, 1, WLng.From(0)) <= 0) return false;
  snr.SnrNum(std::to_string(WLng(0)));
  std::string s;
  // With the driver's repeats, as every other exchange of the read: asked once, one request or reply lost on the
  // line cost the whole read.
  if (!CommDev() || CommDev()->MBReadStr(s, Node(), mass::kRegModel, 8, RepeatCount()) <= 0) return false;
  // A model text without three digits in a row leaves the diameter and the maximum flow alone.
  if (const auto d = mass::DiameterOfModel(s)) {
    if (snr.Diameter()) drv::SetDevValue(*snr.Diameter(), stx::Variant(*d), std::to_string(*d));
    // Only an unset maximum is filled in, so a value already entered survives. A diameter without
    // a default gives 0, which still counts as unset next time.
    if (snr.MaxQ() == 0) snr.MaxQ(mass::DefaultMaxQ(*d));
  }
  int16_t order = 0;
  if (ReadWInt(mass::kRegByteOrder, 1, std::span<int16_t>(&order, 1)) <= 0) return false;
  // Must be in place before K is read below, or its bytes would be put together in the wrong
  // order.
  mFloatOrder = order;
  int16_t m = 0;
  if (ReadWInt(mass::kRegProcess, 1, std::span<int16_t>(&m, 1)) <= 0) return false;
  snr.DModeShort(m != 0);
  const int32_t sm = snr.SignalMode();
  // Modes 4 and 5 are the mass-flow twins of 0 and 1: with process 0 a mode of 1 becomes 5, and
  // with volume flow 5 goes back to 1. Other modes are left alone.
  if (m == 0 && (sm == 0 || sm == 1)) snr.SignalMode(sm + 4);
  if (m != 0 && (sm == 4 || sm == 5)) snr.SignalMode(sm - 4);
  int16_t c = 0;
  // The unit that matters is that of the measured process: register 38 for mass flow, 41 for
  // volume flow.
  if (ReadWInt(m == 0 ? mass::kRegUnits : mass::kRegUnits + 3, 1, std::span<int16_t>(&c, 1)) <= 0) return false;
  float k = 0;
  if (ReadWSng(mass::kRegK, 1, std::span<float>(&k, 1)) <= 0) return false;
  const double f = SplPubV::UnitFactor(m != 0, c);
  const auto w = static_cast<float>(k * f);
  const std::string t = SplPubV::FormatSignif(w, 6);
  if (snr.ImpulseWOut()) {
    // The number is taken back from its six-digit text, so the stored value and the shown text
    // agree exactly.
    const auto back = stx::CDbl(stx::Variant(t));
    drv::SetDevValue(*snr.ImpulseWOut(), stx::Variant(static_cast<float>(back.value_or(0))), t);
  }
  return true;
}

// Reads the byte order, process and unit afresh instead of trusting the image, because K must be
// converted for what the transmitter is set to now.
std::optional<bool> MassC::WriteRSV(OvSensor& snr, bool /*FlagAll*/, bool /*FlagDmr*/) {
  int16_t order = 0, m = 0, c = 0;
  if (ReadWInt(mass::kRegByteOrder, 1, std::span<int16_t>(&order, 1)) <= 0) return false;
  mFloatOrder = order;
  if (ReadWInt(mass::kRegProcess, 1, std::span<int16_t>(&m, 1)) <= 0) return false;
  if (ReadWInt(m == 0 ? mass::kRegUnits : mass::kRegUnits + 3, 1, std::span<int16_t>(&c, 1)) <= 0) return false;
  const auto f = static_cast<float>(SplPubV::UnitFactor(m != 0, c));
  // The inverse of the conversion in ReadRSV: with a factor of 60, a K of 10 is read as 600, and
  // 600 is written back as 10. A factor of zero would make the quotient infinite.
  if (f > 0) {
    const float k = snr.ImpulseWOutVal() / f;
    return WriteWSng(mass::kRegK, 1, std::span<const float>(&k, 1)) > 0;
  }
  stx::ui::MsgBox(std::string("Непонятное сочетание значений в регистрах прибора:") + stx::vbCrLf +
                      "            mvf=" + std::to_string(m) + ", cum=" + std::to_string(c) + stx::vbCrLf +
                      stx::vbCrLf + "Возможно, программе неизвестен этот тип прибора." + stx::vbCrLf + stx::vbCrLf +
                      "Запись в прибор нового значения константы преобразования невозможна.",
                  stx::ui::vbCritical | stx::ui::vbOKOnly);
  return true;
}

bool MassC::StandartSet(OvSensor& /*snr*/, bool /*vStdSet*/) { return false; }
bool MassC::WriteStd(OvSensor& /*snr*/) { return true; }
int32_t MassC::WrtSts() { return kWrittenInView; }
std::optional<bool> MassC::InterDelay(OvSensor& snr) { return ApplyTimeouts(snr, 300, 20); }

void MassC::ViewDev(OvSensor& snr) { drv::ShowView(mView, kTypeCode, *this, snr); }

// ---------------------------------------------------------------------------------------------------- the window's set
bool MassC::ReadForView(OvSensor* /*snr*/) {
  // The chain stops at the first failed read, and the image slots after it keep their earlier
  // values. The last holding read takes two registers, 520 and 521, so the answer delay comes with
  // the byte order.
  const bool first = ReadRInt(mass::kRegStatus, 1, RInt.From(kStatus)) > 0 &&
                     ReadWInt(mass::kRegProcess2, 1, WInt.From(kProcess2)) > 0 &&
                     ReadWInt(mass::kRegProcess, 1, WInt.From(kProcess)) > 0 &&
                     ReadWInt(mass::kRegDirection, 1, WInt.From(kDirection)) > 0 &&
                     ReadWInt(mass::kRegUnits, 4, WInt.From(kMassUnit)) > 0 &&
                     ReadWInt(mass::kRegAddress, 1, WInt.From(kAddress)) > 0 &&
                     ReadWInt(mass::kRegByteOrder, 2, WInt.From(kByteOrder)) > 0 &&
                     ReadRLng(mass::kRegSerial, 1, RLng.From(kSerial)) > 0;
  mFloatOrder = WInt(kByteOrder);
  if (!first) return false;
  // The floats come last because they need the byte order just taken. The second read covers both
  // K and the pulse weight.
  return ReadRSng(mass::kRegReadings, 4, RSng.From(kReadings)) > 0 && ReadWSng(mass::kRegK, 2, WSng.From(kK)) > 0;
}

// Writes the groups named in flagw from the image. Apart from the address, a group is skipped once
// an earlier one has failed, so K, which depends on process and unit, comes last.
bool MassC::WriteFromView(OvSensor* /*snr*/, int32_t flagw) {
  bool ok = true;
  if (flagw & kGrpProcess) {
    // A working copy, so that the value read back does not overwrite the process chosen in the
    // window.
    int16_t s = WInt(kProcess);
    if (WriteWInt(mass::kRegProcess, 1, std::span<const int16_t>(&s, 1)) > 0) {
      if (ReadWInt(mass::kRegProcess, 1, std::span<int16_t>(&s, 1)) > 0) {
        // An accepted write is not enough: asked for 1 and reading back 0, the transmitter did not
        // take it, and register 11 is tried below.
        ok = s == WInt(kProcess);
      } else {
        // Marks that the process could not be read back; register 11 is then not tried, as nobody
        // knows whether register 13 took the value.
        s = -1;
        ok = false;
      }
    } else {
      ok = false;
    }
    // The transmitter that will not take the process in register 13 records it in register 11.
    if (!ok && s >= 0) ok = WriteWInt(mass::kRegProcess2, 1, WInt.From(kProcess)) > 0;
  }
  if ((flagw & kGrpDirection) && ok) ok = WriteWInt(mass::kRegDirection, 1, WInt.From(kDirection)) > 0;
  if ((flagw & kGrpUnits) && ok) ok = WriteWInt(mass::kRegUnits, 4, WInt.From(kMassUnit)) > 0;
  if (flagw & kGrpAddress) {
    // Written even after a failed group, so the transmitter and the row agree on where it answers; but a failure
    // before stays a failure: K must not be converted for a process the transmitter did not take.
    const bool r = WriteWInt(mass::kRegAddress, 1, WInt.From(kAddress)) > 0;
    if (r) {
      FollowAddress(CurDev().get(), WInt(kAddress));
    }
    ok = ok && r;
  }
  // Two registers go out together, so the answer delay is written along with the byte order.
  if ((flagw & kGrpOrder) && ok) ok = WriteWInt(mass::kRegByteOrder, 2, WInt.From(kByteOrder)) > 0;
  // Taken before K is sent, which must go out in the order now in force.
  mFloatOrder = WInt(kByteOrder);
  if ((flagw & kGrpK) && ok) {
    const int16_t p = WInt(kProcess);
    const double f = SplPubV::UnitFactor(p != 0, p == 0 ? WInt(kMassUnit) : WInt(kVolUnit));
    if (f > 0) {
      // The slot changes here from the window's value to the transmitter's own constant. It has to
      // be filled again before another call with this group, or K would be divided twice.
      WSng.Set(kK, static_cast<float>(WSng(kK) / f));
      ok = WriteWSng(mass::kRegK, 1, WSng.From(kK)) > 0;
    } else {
      // Without a usable factor K is not sent at all, since an unconverted number would be stored
      // as if it were right.
      ok = false;
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------------- restore
namespace {

struct RowKey {
  const char* key;
  bool isFloat;
};
// The position is the row number less one, and PrmRestory relies on the order: the byte order
// precedes the only float, and the address is last so that all other rows go to the old address.
constexpr RowKey kRows[9] = {{"I13", false}, {"I16", false},  {"I38", false},  {"I39", false}, {"I40", false},
                             {"I41", false}, {"I520", false}, {"S1100", true}, {"I312", false}};

// The saved value of row k (1..9) when the row's key is its own and its value fits the register; nullopt else.
std::optional<double> RowValue(const stx::office::Block& v, int k) {
  if (v.Rows() < k || v.Cols() < 2) return std::nullopt;
  const stx::Variant& key = v(k, 1);
  if (!key.IsString() || key.AsString() != kRows[k - 1].key) return std::nullopt;
  const stx::Variant& val = v(k, 2);
  // An emptied cell would restore as 0, a value the register never held when it was saved.
  if (val.IsEmpty() || !stx::IsNumeric(val)) return std::nullopt;
  const auto d = stx::CDbl(val);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  if (kRows[k - 1].isFloat) {
    // A double beyond the float range cannot be converted to float with a defined result, so it is
    // refused here.
    if (std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    return *d;
  }
  const double r = std::nearbyint(*d);  // half to even, as the register's integer conversion rounds
  // The range is checked after rounding: 32767.5 rounds to 32768 and is refused, while 2.5 becomes
  // 2.
  if (r < -32768 || r > 32767) return std::nullopt;
  return r;
}

}  // namespace

// Returns -2 for a missing or unusable row, -1 for a failed exchange, 0 when the address already
// matches, 1 when the operator declines to restore it and 2 when it is restored. Rows are checked
// and written in turn, so a negative result can leave earlier rows already restored. Only values
// that differ from the image are sent, so the image must reflect the transmitter beforehand.
int32_t MassC::PrmRestory(OvSensor* snr, const stx::office::Block& v) {
  if (v.Rows() < 1 || v.Cols() < 1) return -2;
  auto row = [&](int k) { return RowValue(v, k); };
  // Row 1: the recorded process, into register 11 when register 13 will not take it.
  auto s1 = row(1);
  if (!s1) return -2;
  const auto s = static_cast<int16_t>(*s1);
  if (WInt(kProcess) != s) {
    WInt.Set(kProcess, s);
    bool taken = false;
    if (WriteWInt(mass::kRegProcess, 1, WInt.From(kProcess)) > 0) {
      if (ReadWInt(mass::kRegProcess, 1, WInt.From(kProcess)) <= 0) {
        // The process is now unknown, and -1 keeps the image from claiming the saved one.
        WInt.Set(kProcess, -1);
        return -1;
      }
      taken = WInt(kProcess) == s;
    }
    if (!taken) {
      if (WInt(kProcess) < 0) return -1;
      // The read-back may have replaced the image slot with the transmitter's old process, so the
      // saved value is sent from its own copy.
      const int16_t saved = s;
      if (WriteWInt(mass::kRegProcess2, 1, std::span<const int16_t>(&saved, 1)) <= 0) return -1;
    }
  }
  auto s2 = row(2);
  if (!s2) return -2;
  if (WInt(kDirection) != static_cast<int16_t>(*s2)) {
    WInt.Set(kDirection, static_cast<int16_t>(*s2));
    if (WriteWInt(mass::kRegDirection, 1, WInt.From(kDirection)) <= 0) return -1;
  }
  // The four units are compared one by one but sent as a single block, and only if at least one
  // differs.
  bool units = false;
  for (int k = 3; k <= 6; ++k) {
    auto u = row(k);
    if (!u) return -2;
    const int32_t slot = kMassUnit + (k - 3);
    if (WInt(slot) != static_cast<int16_t>(*u)) {
      WInt.Set(slot, static_cast<int16_t>(*u));
      units = true;
    }
  }
  if (units && WriteWInt(mass::kRegUnits, 4, WInt.From(kMassUnit)) <= 0) return -1;
  auto s7 = row(7);
  if (!s7) return -2;
  if (WInt(kByteOrder) != static_cast<int16_t>(*s7)) {
    WInt.Set(kByteOrder, static_cast<int16_t>(*s7));
    if (WriteWInt(mass::kRegByteOrder, 1, WInt.From(kByteOrder)) <= 0) return -1;
    // Changed only once the transmitter has accepted the new order, and before K goes out as a
    // float.
    mFloatOrder = WInt(kByteOrder);
  }
  auto s8 = row(8);
  if (!s8) return -2;
  // The saved K is the transmitter's own constant, so no unit factor is applied here, unlike in
  // WriteFromView.
  if (static_cast<double>(WSng(kK)) != *s8) {
    WSng.Set(kK, static_cast<float>(*s8));
    if (WriteWSng(mass::kRegK, 1, WSng.From(kK)) <= 0) return -1;
  }
  auto s9 = row(9);
  // An address outside the permitted range is refused before the operator is asked anything.
  if (!s9 || *s9 < kAddrMin || *s9 > kAddrMax) return -2;
  if (WInt(kAddress) == static_cast<int16_t>(*s9)) return 0;
  if (stx::ui::MsgBox("Нужно ли восстановить значение сетевого адреса?", stx::ui::vbYesNo) != stx::ui::vbYes) return 1;
  WInt.Set(kAddress, static_cast<int16_t>(*s9));
  if (WriteWInt(mass::kRegAddress, 1, WInt.From(kAddress)) <= 0) return -1;
  // Comes only after the accepted write: until then the transmitter still answers at its old
  // address.
  FollowAddress(snr, WInt(kAddress));
  return 2;
}
