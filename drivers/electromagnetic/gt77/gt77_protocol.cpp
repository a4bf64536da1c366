/*
 * Works out which registers to read and write for a meter whose firmware comes in several
 * variants, without exchanging anything itself. VariantOfText turns a device name into a variant
 * number, and that number selects the runs the service window reads, the groups it writes and the
 * two lists of standard settings. Number 0 stands for firmware that was not recognised and still
 * gets tables. The clock functions convert between a day count and the meter's seconds.
 */
#include "drivers/electromagnetic/gt77/gt77_protocol.h"

#include <cmath>
#include <string>

#include "platform/basic/datetime.h"

namespace gt77_protocol {

// ---------------------------------------------------------------------------------------------------- variant
int32_t VariantOfNumber(int64_t n) {
  // The firmware numbering does not follow N: the groups were assigned as the variants appeared.
  if (n >= 770000 && n <= 779999) return 1;
  if (n >= 780000 && n <= 789999) return 2;
  if (n >= 790000 && n <= 799999) return 4;
  if (n >= 810000 && n <= 819999) return 5;
  if (n >= 850000 && n <= 851599) return 3;
  // A block of one hundred numbers between the ranges of variants 3 and 7; 851700 to 851999 match
  // no range and give 0.
  if (n >= 851600 && n <= 851699) return 6;
  if (n >= 852000 && n <= 859999) return 7;
  return 0;
}

int32_t VariantOfText(std::string_view dname) {
  const size_t p = dname.find("41.");
  if (p == std::string_view::npos) return 0;
  const std::string_view group = dname.substr(p + 3, 8);
  std::string digits;
  for (char c : group) {
    if (c != '.') digits.push_back(c);
  }
  // A group that is not a whole number names no firmware the meter is known to carry.
  if (digits.empty()) return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return VariantOfNumber(n);
}

// ---------------------------------------------------------------------------------------------------- runs
Width WidthOf(Bank bank, uint16_t addr) {
  if (bank == Bank::Coil || bank == Bank::Discrete) return Width::Word;
  if (addr >= 0xC000) return Width::Float;
  if (addr >= 0x8000) return Width::Long;
  return Width::Word;
}

int32_t IndexOf(Bank bank, uint16_t addr) {
  if (bank == Bank::Coil || bank == Bank::Discrete) return addr;
  // A float takes two registers: 0xC02E lies 46 past the base and gives index 23. The highest base
  // is tested first, since the lower tests would match these addresses too.
  if (addr >= 0xC000) return (addr - 0xC000) / 2;
  if (addr >= 0x8000) return (addr - 0x8000) / 2;
  if (addr >= 0x4000) return addr - 0x4000;
  return addr;
}

namespace {
constexpr Bank H = Bank::Holding;
constexpr Bank I = Bank::Input;
constexpr Bank C = Bank::Coil;
constexpr Bank D = Bank::Discrete;
}  // namespace

ViewReads ReadsForView(int32_t v) {
  ViewReads r;
  r.runs = {{H, 0, 8},      {H, 21, 3}, {H, 0x4001, 1}, {H, 0x4011, 1}, {H, 0x8000, 1},
            {H, 0xC02E, 1}, {I, 0, 2},  {I, 7, 1},      {I, 0xC008, 1}};
  if (v == 5) {
    r.runs.push_back({I, 0xC000, 1});
  } else {
    r.runs.push_back({I, 0xC000, 3});
    r.runs.push_back({H, 0xC048, 2});
  }
  // Taken before the variant's own runs are added: 10 for variant 5, 11 for the others. A run
  // appended above this line moves the mark.
  r.runsBeforeQmax = r.runs.size();
  switch (v) {
    case 2:
      // Input register 14 carries the state word of this firmware, which the service window decodes.
      r.runs.insert(r.runs.end(), {{C, 2, 2}, {D, 0, 1}, {I, 14, 1}});
      break;
    case 4:
      r.runs.insert(r.runs.end(), {{H, 51, 4}, {H, 58, 1}, {H, 0xC066, 2}, {I, 0x8026, 1}, {D, 0, 1}, {I, 0xC032, 1}});
      break;
    case 5:
      r.runs.insert(
          r.runs.end(),
          {{H, 16, 1}, {H, 59, 1}, {I, 8, 2}, {I, 0x4000, 1}, {I, 0x8040, 1}, {I, 0xC01E, 1}, {H, 0xC060, 2}});
      break;
    case 3:
    case 6:
    case 7:
      r.runs.insert(r.runs.end(), {{H, 38, 1}, {H, 50, 2}, {I, 0x4007, 3}, {I, 0x4011, 1}});
      break;
    default:
      break;
  }
  if (v == 6 || v == 7) r.runs.push_back({H, 54, 1});
  if (v == 7) r.runs.push_back({H, 0x800A, 1});
  return r;
}

std::vector<ViewGroup> GroupsForView(int32_t v) {
  std::vector<ViewGroup> g = {
      {0x0001, {{H, 0, 1}}, After::NetAddr},
      {0x1000, {{H, 2, 1}}},
      {0x0002, {{H, 3, 1}, {H, 4, 1}, {H, 5, 2}, {H, 7, 1}}},
      {0x0004, {{H, 21, 1}, {H, 22, 2}}},
      {0x0080, {{H, 54, 1}}},
      {0x0800, {{H, 0x4001, 1}}},
      {0x0008, {{H, 0x4011, 1}}},
      {0x2000, {{H, 0x8000, 1}}, After::DevNum},
      {0x0010, {{H, 0xC02E, 1}}, After::ImpulseW},
  };
  // One bit means different things by variant: 0x0040 is registers 50 and 51 for 3, 6 and 7, a
  // follow-up step for 4 and register 16 for 5. A mask is valid only with the table of its own
  // variant.
  switch (v) {
    case 2:
      g.push_back({0x0020, {{C, 2, 1}}});
      break;
    case 3:
    case 6:
    case 7:
      // Bit 0x0002 carries the units word too: it belongs to the display settings of these firmwares.
      g.push_back({0x0002, {{H, 38, 1}}});
      g.push_back({0x0040, {{H, 50, 2}}});
      break;
    case 4:
      g.push_back({0x0040, {}, After::DetectorSwitch});
      g.push_back({0x0100, {{H, 58, 1}}});
      g.push_back({0x0200, {{H, 0xC068, 1}}});
      break;
    case 5:
      g.push_back({0x0040, {{H, 16, 1}}});
      g.push_back({0x0200, {{H, 59, 1}}});
      g.push_back({0x0400, {{H, 0xC060, 2}}});
      break;
    default:
      break;
  }
  if (v == 7) g.push_back({0x10000, {{H, 0x800A, 1}}, After::Clock});
  return g;
}

// ---------------------------------------------------------------------------------------------------- standard
int16_t CutOffOfDMode(std::string_view dmode) {
  // The leading digits name the execution; the last two of them its accuracy class, which sets the cut-off.
  double n = 0;
  for (char c : dmode) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  const double whole = std::nearbyint(n);
  // 1235 leaves 35 and gives 2; 1240 leaves 40 and gives 1. Text without leading digits counts as
  // 0 and gives 2.
  return std::fmod(whole, 100.0) < 40 ? 2 : 1;
}

std::vector<StdWrite> StdWritesFirst(const StdInput& in) {
  const int32_t v = in.variant;
  const bool f = LaterSet(v);
  const bool r = in.reverse;
  const double m = CutOffOfDMode(in.dmode);
  const bool early = v == 0 || v == 1 || v == 2 || v == 4;
  std::vector<StdWrite> w;
  w.push_back({3, {m}});
  w.push_back({4, {m}});
  if (early) w.push_back({13, {2}});
  w.push_back({21, {3}});
  w.push_back({22, r ? std::vector<double>{0, 1} : std::vector<double>{1, 3}});
  w.push_back({24, {r ? ((v == 2 || v == 5) ? 3.0 : 4.0) : 1.0}});
  // The later set takes 255 in either direction; otherwise reverse metering turns 243 into 255 on
  // variant 5 and 171 into 191 elsewhere.
  const double h5 = f ? 255 : (v == 5 ? (r ? 255 : 243) : (r ? 191 : 171));
  w.push_back({5, {h5, f ? 3.0 : 5.0}});
  if (f) w.push_back({38, {4, 32}});
  w.push_back({35, {f ? 0.0 : m}});
  w.push_back({41, {10}});
  w.push_back({0x4011, f ? std::vector<double>{100} : std::vector<double>{200, 0}});
  const double maxOut = (v == 0 || v == 1 || v == 2) ? 1600 : 500;
  w.push_back({0x4014, f ? std::vector<double>{maxOut} : std::vector<double>{maxOut, 0}});
  double second = in.dnConst;
  if (v == 4 || v == 5) second = second * 5 / 16;
  w.push_back({0xC02E, {in.dnPulse, second}});
  return w;
}

std::vector<StdWrite> StdWritesRest(const StdInput& in, float kr) {
  const int32_t v = in.variant;
  std::vector<StdWrite> w;
  if (v == 0 || v == 1 || v == 2 || v == 4) w.push_back({0x8006, {0}});
  if (!in.reverse) {
    const double k = LaterSet(v) ? static_cast<double>(kr) : 0.0;
    // The three pairs start at float indices 3, 7 and 11. The later set gets kr as the first value
    // where the others get 0; for a reverse meter none of them is written.
    w.push_back({0xC006, {k, 0}});
    w.push_back({0xC00E, {k, 0}});
    w.push_back({0xC016, {k, 0}});
  }
  if (LaterSet(v)) w.push_back({50, {static_cast<double>(in.detectorLater)}});
  if (v == 4) w.push_back({51, {static_cast<double>(in.detectorEarlier)}});
  if (v == 5) w.push_back({16, {static_cast<double>(in.detectorEarlier)}});
  return w;
}

// ---------------------------------------------------------------------------------------------------- clock
int32_t ClockSeconds(double nowDays, int32_t shiftHalfHours) {
  // Both terms are half-hours of 1800 s: day 1 with a shift of 2 makes 50 of them, or 90000 s.
  const double s = (nowDays * 48 + shiftHalfHours) * 1800;
  const double r = std::nearbyint(s);  // the default rounding mode rounds half to even
  // The negated test also catches NaN, and it keeps the cast defined, which it would not be for a
  // double outside int32_t.
  if (!(r > -2147483648.0 && r < 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

double TimeShiftHours(int32_t deviceSeconds, double nowDays) {
  // Rounding to the nearest half-hour absorbs a small clock drift: 90600 s against day 1 is 2.33
  // half-hours, so 2, and the answer is 1 hour. ClockSeconds takes half-hours, so this result must
  // be doubled before it goes there.
  const double halves = std::floor((deviceSeconds / 86400.0 - nowDays) * 48 + 0.5);
  return halves / 2;
}

double LocalDaysNow() {
  constexpr double kEpoch = 25569;  // 01.01.1970 as a day count from 30.12.1899
  // Both clock functions need days on this scale: with the raw count from 1899 the seconds would
  // pass the int32_t range and ClockSeconds would return 0.
  return stx::Now() - kEpoch;
}

}  // namespace gt77_protocol
