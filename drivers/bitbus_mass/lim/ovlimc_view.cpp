// The service window's bulk operations: every group of registers the window shows read into the image, and the
// groups the window changed written from it.
#include <array>
#include <cmath>
#include <functional>

#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "link/device/ovsensor.h"
#include "platform/basic/datetime.h"
#include "platform/basic/numeric.h"

namespace {

// The H kinds are read with the holding function into the W images, the R kinds with the input
// function into the R images; Int, Lng and Sng choose the image by value type.
enum class Kind { HInt, HLng, HSng, RInt, RLng, RSng };
// The count is in values, not registers: ten singles from 173 take two registers each, so the last
// one starts at 191.
struct Group {
  Kind kind;
  int32_t address;
  int32_t count;
  int32_t slot;
};
// Slots run on with the addresses inside a group: 126 to 130 fill WInt 12 to 16. WriteFromView
// repeats these address and slot pairs, so a slot moved here has to move there too.
constexpr std::array<Group, 28> kGroups{{
    {Kind::HInt, 0, 4, 0},     {Kind::HInt, 126, 5, 12},  {Kind::HInt, 135, 2, 17},  {Kind::HInt, 139, 1, 19},
    {Kind::HInt, 144, 2, 20},  {Kind::HInt, 150, 3, 22},  {Kind::HInt, 161, 4, 25},  {Kind::HInt, 223, 1, 31},
    {Kind::HInt, 3100, 2, 41}, {Kind::HInt, 3106, 1, 43}, {Kind::HInt, 3113, 3, 44}, {Kind::HLng, 5, 1, 0},
    {Kind::HLng, 14, 1, 1},    {Kind::HSng, 140, 1, 3},   {Kind::HSng, 146, 1, 5},   {Kind::HSng, 169, 1, 8},
    {Kind::HSng, 173, 10, 10}, {Kind::HSng, 197, 5, 22},  {Kind::HSng, 219, 2, 33},  {Kind::HSng, 3102, 1, 59},
    {Kind::HSng, 3107, 3, 61}, {Kind::RInt, 7, 1, 2},     {Kind::RInt, 304, 1, 10},  {Kind::RLng, 136, 1, 4},
    {Kind::RSng, 183, 1, 4},   {Kind::RSng, 195, 1, 10},  {Kind::RSng, 719, 2, 18},  {Kind::RSng, 724, 1, 20},
}};

// VB's date of 01.01.1970.
constexpr double kEpochDate = 25569.0;

// The static sits inside the function, so it is constructed at first use, whatever the order of
// static initialisation.
std::function<double()>& Clock() {
  static std::function<double()> clock;
  return clock;
}

}  // namespace

// An empty function brings the computer's clock back, because ClockNow tests for one.
void OvLIMC::SetClock(std::function<double()> clock) { Clock() = std::move(clock); }
double OvLIMC::ClockNow() { return Clock() ? Clock()() : stx::Now(); }

// Groups read before a failure stay in the image, so after false it mixes new and old values.
bool OvLIMC::ReadForView(OvSensor*) {
  const drv::Link link = LinkNow();
  for (const Group& g : kGroups) {
    int32_t r = -1;
    switch (g.kind) {
      case Kind::HInt:
        r = drv::ReadRegs(link, drv::kFnReadHolding, g.address, g.count, WInt.From(g.slot));
        break;
      case Kind::HLng:
        r = drv::ReadRegs(link, drv::kFnReadHolding, g.address, g.count, WLng.From(g.slot));
        break;
      case Kind::HSng:
        r = drv::ReadRegs(link, drv::kFnReadHolding, g.address, g.count, WSng.From(g.slot));
        break;
      case Kind::RInt:
        r = drv::ReadRegs(link, drv::kFnReadInput, g.address, g.count, RInt.From(g.slot));
        break;
      case Kind::RLng:
        r = drv::ReadRegs(link, drv::kFnReadInput, g.address, g.count, RLng.From(g.slot));
        break;
      case Kind::RSng:
        r = drv::ReadRegs(link, drv::kFnReadInput, g.address, g.count, RSng.From(g.slot));
        break;
    }
    if (r <= 0) return false;
    // Long slot 0 is the meter's clock; the instant is taken right after its reply, before the
    // remaining groups use up time.
    if (g.kind == Kind::HLng && g.slot == 0) clockReadAt_ = ClockNow();
  }
  return true;
}

// Each step runs only while ok holds, so the first failed write stops the rest. The steps do not
// follow bit order: bit 18 comes after bit 7.
bool OvLIMC::WriteFromView(OvSensor* snr, int32_t flagw) {
  // The unsigned cast lets bit 31 be tested without shifting a negative number.
  const auto bit = [flagw](int n) { return (static_cast<uint32_t>(flagw) >> n & 1u) != 0; };
  bool ok = true;
  auto wInt = [&](int32_t address, int32_t count, int32_t slot) {
    ok = WriteWInt(address, count, WInt.From(slot)) > 0;
  };
  auto wSng = [&](int32_t address, int32_t count, int32_t slot) {
    ok = WriteWSng(address, count, WSng.From(slot)) > 0;
  };
  // Bits 14 to 29 but 18: the single each writes (13, 18 and 29 have their own steps), in the order of the steps.
  struct SngStep {
    int bit;
    int32_t address, count, slot;
  };
  static constexpr SngStep kSng1[] = {{14, 169, 1, 8},  {15, 173, 1, 10}, {16, 175, 1, 11}, {17, 177, 1, 12},
                                      {19, 181, 1, 14}, {20, 183, 1, 15}, {21, 185, 1, 16}, {22, 187, 1, 17},
                                      {23, 189, 1, 18}, {24, 191, 1, 19}, {25, 197, 2, 22}, {26, 201, 1, 24},
                                      {27, 203, 1, 25}, {28, 205, 1, 26}};

  if (bit(0) && ok) {
    wInt(0, 1, 0);
    if (ok) {
      // The new address is followed only once the meter has taken it, and before registers 2 and 3
      // are sent.
      FollowAddress(snr, WInt(0));
      wInt(2, 2, 2);
    }
  }
  if (bit(1) && ok) wInt(126, 1, 12);
  if (bit(2) && ok) wInt(128, 3, 14);
  if (bit(3) && ok) wInt(135, 2, 17);
  if (bit(4) && ok) wInt(139, 1, 19);
  if (bit(5) && ok) {
    // Variant 0 writes 144-145 from slots 20-21, variant 1 writes 150-151 from slots 22-23;
    // register 152 goes out for both.
    const int32_t v = WInt(19);
    wInt(144 + 6 * v, 2, 20 + 2 * v);
    if (ok) wInt(152, 1, 24);
  }
  if (bit(6) && ok) {
    // Register 161 is derived from the scheme in slot 26: schemes up to 2 give 0, higher ones 1.
    // Both go out in one write.
    WInt.Set(25, static_cast<int16_t>(WInt(26) <= 2 ? 0 : 1));
    wInt(161, 2, 25);
  }
  if (bit(7) && ok) wInt(163, 2, 27);
  if (bit(18) && ok) wInt(223, 1, 31);
  if (bit(8) && ok) wInt(3100, 2, 41);
  if (bit(9) && ok) wInt(3106, 1, 43);
  if (bit(10) && ok) {
    // Type 1 writes register 3115 from slot 46, type 3 writes 3113 from slot 44; type 0 has no
    // register and is no failure.
    const int32_t t = WInt(41);
    if (t > 0) wInt(3116 - t, 1, 47 - t);
  }
  if (bit(11) && ok) {
    const double now = ClockNow();
    // Slot 0 comes in as a shift in half hours and leaves as seconds since 1970: with now 25570
    // and a shift of 2, (48 + 2) x 1800 = 90000. The shift must therefore be set anew before
    // another clock write.
    const double secs = stx::RoundHalfEven(((now - kEpochDate) * 48.0 + WLng(0)) * 1800.0);
    // Clamped first, because converting a double outside the range of int32_t is undefined.
    WLng.Set(0, static_cast<int32_t>(std::fmax(std::fmin(secs, 2147483647.0), -2147483648.0)));
    ok = WriteWLng(5, 1, WLng.From(0)) > 0;
  }
  if (bit(12) && ok) {
    ok = WriteWLng(14, 1, WLng.From(1)) > 0;
    if (ok && snr && snr->DevNum()) snr->DevNum()->SetText(std::to_string(WLng(1)));
  }
  if (bit(13) && ok) {
    const int32_t v = WInt(19);
    wSng(140 + 6 * v, 1, 3 + 2 * v);
  }
  for (const SngStep& s : kSng1)
    if (bit(s.bit) && ok) wSng(s.address, s.count, s.slot);
  if (bit(29) && ok) {
    wSng(219, 2, 33);
    if (ok) wSng(3109, 2, 62);
  }
  if (bit(30) && ok) wSng(3102, 1, 59);
  if (bit(31) && ok) wSng(3107, 1, 61);

  if (bit(30)) {
    // The constant is read back, so the row takes what the meter holds rather than what was sent.
    if (ok) ok = ReadWSng(3102, 1, WSng.From(59)) > 0;
    if (ok && snr) snr->ImpulseWOutVal(WSng(59) / 1000.0f);
  }
  // A change of one of these can alter other geometry values in the meter, so the whole block is
  // read back before the row takes the diameter from slot 14.
  constexpr uint32_t kGeometry = 1u << 16 | 1u << 17 | 1u << 18 | 1u << 19 | 1u << 20 | 1u << 21 | 1u << 24;
  if (ok && (static_cast<uint32_t>(flagw) & kGeometry) != 0) {
    ok = ReadWSng(169, 1, WSng.From(8)) > 0;
    if (ok) ok = ReadWSng(173, 10, WSng.From(10)) > 0;
    if (ok && snr) snr->DiameterVal(WSng(14));
  }
  return ok;
}
