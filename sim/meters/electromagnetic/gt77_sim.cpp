#include <ctime>

#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/electromagnetic/em_sim_internal.h"

namespace stx::sim {

namespace {

using em::AllBut;
using em::kAll;
using em::Variants;
using Bank = EmMeterSim::Bank;

constexpr uint8_t kF = Variants({3, 6, 7});       // the variants with the detector command in H 52
constexpr uint8_t kOld = Variants({0, 1, 2, 4});  // the variants whose standard settings clear 0x8006

// The later meter's registers and the variants that have them.
constexpr em::Run kGt77Map[] = {
    {Bank::Holding, 0, 7, kAll},
    {Bank::Holding, 13, 13, kAll},
    {Bank::Holding, 16, 16, Variants({5})},
    {Bank::Holding, 21, 24, kAll},
    {Bank::Holding, 35, 35, kAll},
    {Bank::Holding, 38, 39, kF},
    {Bank::Holding, 41, 41, kAll},
    {Bank::Holding, 49, 49, Variants({2, 3, 6, 7})},
    {Bank::Holding, 50, 50, kF},
    {Bank::Holding, 51, 52, Variants({3, 4, 6, 7})},
    {Bank::Holding, 53, 53, Variants({4})},
    {Bank::Holding, 54, 54, Variants({4, 6, 7})},
    {Bank::Holding, 58, 58, Variants({4})},
    {Bank::Holding, 59, 59, Variants({5})},
    {Bank::Holding, 0x4000, 0x4001, kAll},
    {Bank::Holding, 0x4005, 0x400A, AllBut(5)},
    {Bank::Holding, 0x4006, 0x4006, Variants({5})},
    {Bank::Holding, 0x4008, 0x4008, Variants({5})},
    {Bank::Holding, 0x4011, 0x4011, kAll},
    {Bank::Holding, 0x4012, 0x4012, Variants({0, 1, 2, 4, 5})},
    {Bank::Holding, 0x4014, 0x4015, kAll},
    {Bank::Holding, 0x8000, 0x8001, kAll},
    {Bank::Holding, 0x8006, 0x8007, kOld},
    {Bank::Holding, 0x800A, 0x800B, Variants({7})},
    {Bank::Holding, 0xC000, 0xC019, kAll},
    {Bank::Holding, 0xC02E, 0xC031, kAll},
    {Bank::Holding, 0xC048, 0xC04B, AllBut(5)},
    {Bank::Holding, 0xC060, 0xC063, Variants({5})},
    {Bank::Holding, 0xC066, 0xC069, Variants({4})},
    {Bank::Input, 0, 1, kAll},
    {Bank::Input, 3, 3, kAll},
    {Bank::Input, 7, 7, kAll},
    {Bank::Input, 8, 9, Variants({5})},
    {Bank::Input, 14, 14, Variants({2})},  // the detector calibration state, bits 4 and 5
    {Bank::Input, 0x4000, 0x4000, Variants({5})},
    {Bank::Input, 0x4007, 0x4009, kF},
    {Bank::Input, 0x4011, 0x4011, kF},
    {Bank::Input, 0x8026, 0x8027, Variants({4})},
    {Bank::Input, 0x8040, 0x8041, Variants({5})},
    {Bank::Input, 0xC000, 0xC001, kAll},
    {Bank::Input, 0xC002, 0xC005, AllBut(5)},
    {Bank::Input, 0xC008, 0xC009, kAll},
    {Bank::Input, 0xC01E, 0xC01F, Variants({5})},
    {Bank::Input, 0xC032, 0xC033, Variants({4})},
    {Bank::Coil, 2, 3, Variants({2})},
    {Bank::Discrete, 0, 0, Variants({2, 4})},
};

bool Has(uint8_t mask, int variant) { return variant >= 0 && variant <= 7 && (mask & (1u << variant)) != 0; }

constexpr uint16_t kGt77RefCommand = 13, kStdCommand = 49, kDetCommand = 52, kDetCoil = 3;
constexpr uint16_t kClock = 0x800A;
constexpr uint16_t kDetReference = 0x4007, kDetMeasured = 0x4009;
constexpr uint16_t kCalibrationState = 14;
constexpr uint16_t kDetectorNotCalibrated = 80;

// The computer's local time of day written as seconds since 1 January 1970, as the program sets the clock.
int64_t LocalEpochSeconds() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int64_t>(timegm(&local));
}

}  // namespace

Gt77Sim::Gt77Sim(int variant, int com, uint8_t node) : EmMeterSim(com, node), variant_(variant) {
  SetIdentification(IdentificationText(variant));
  SetInput(7, 2);  // set-up mode: every setting may be written
  SetHoldings(1, {0, 5, 2, 2, 171, 5, 3});
  SetHoldings(21, {3, 1, 3, 1});
  SetHoldings(0x4000, {50, 5});
  // One range in use: range I up to 2.86 %, range II to the end, range III of width 0.
  if (variant == 5) {
    SetHolding(0x4006, 286);
    SetHolding(0x4008, 10000);
  } else {
    SetHoldings(0x4005, {0, 286, 286, 10000, 10000, 10000});
  }
  SetHolding(0x4011, 200);
  SetSerial(2000002);
  SetHoldingFloat(0xC000, 100.0f);
  for (uint16_t k = 0xC002; k < 0xC01A; k += 4) {
    SetHoldingFloat(k, 1.0f);
    SetHoldingFloat(static_cast<uint16_t>(k + 2), 0.0f);
  }
  SetHoldingFloat(0xC02E, 100.0f);
  SetHoldingFloat(0xC030, 31.25f);
  SetQmax(36.0f);
  SetFlow(10.0f);
  if (variant != 5) {
    SetHoldingFloat(0xC048, 1000.0f);  // the reference levels of the electrode supports and their present levels
    SetHoldingFloat(0xC04A, 1000.0f);
    SetInputFloat(0xC002, 1005.0f);
    SetInputFloat(0xC004, 995.0f);
  }
  if (Has(kF, variant)) {
    SetHoldings(38, {4, 32});
    SetHoldings(50, {1, 20});
    SetInput(kDetReference, kDetectorNotCalibrated);
    SetInput(0x4008, 0);
    SetInput(kDetMeasured, 60);
  }
  if (variant == 4) {
    SetHoldings(51, {1, 5, 0, 10});
    SetHoldingFloat(0xC066, 1500.0f);
    SetHoldingFloat(0xC068, 50.0f);
    SetInputLong(0x8026, 60 * 1024);
    SetInputFloat(0xC032, 1.0f);
  }
  if (variant == 5) {
    SetHolding(16, 1);
    SetHolding(59, 20);
    SetInput(0x4000, 500);
    SetInputLong(0x8040, 60);
    SetInputFloat(0xC01E, 1.0f);
    SetHoldingFloat(0xC060, 0.0f);
    SetHoldingFloat(0xC062, 36.0f);
  }
  if (variant == 7) SetClockSeconds(LocalEpochSeconds());
}

Gt77Sim::~Gt77Sim() { Stop(); }

std::string Gt77Sim::IdentificationText(int variant) {
  // A version group of each variant's firmware; variant 0 is a version no variant claims.
  static const char* const kVersions[] = {"85.17.00", "77.02.01", "78.03.00", "85.10.00",
                                          "79.01.02", "81.02.00", "85.16.00", "85.20.01"};
  const char* version = variant >= 0 && variant <= 7 ? kVersions[variant] : kVersions[0];
  return std::string("Расходомер-ЭМ 41.") + version;
}

int Gt77Sim::Mode() const { return Input(7); }
void Gt77Sim::SetMode(int mode) { SetInput(7, static_cast<uint16_t>(mode)); }

uint16_t Gt77Sim::ExternalAddress() const { return Input(0); }

void Gt77Sim::SetExternalAddress(uint16_t addr) {
  std::lock_guard lock(SlaveMutex());
  PutInput(0, addr);
  FollowAddress();
}

void Gt77Sim::SetReverse(bool on) {
  SetInput(3, on ? 1 : 0);
  RetellTransfer();
}

int64_t Gt77Sim::ClockSeconds() const {
  std::lock_guard lock(SlaveMutex());
  return clockBase_ + std::chrono::duration_cast<std::chrono::seconds>(NowLocked() - clockAt_).count();
}

void Gt77Sim::SetClockSeconds(int64_t seconds) {
  std::lock_guard lock(SlaveMutex());
  clockBase_ = seconds;
  clockAt_ = NowLocked();
  if (variant_ == 7) PutLong(true, kClock, static_cast<uint32_t>(seconds));
}

EmMeterSim::OutputMap Gt77Sim::Output() const {
  // Variant 5 keeps only the two boundaries between the ranges. The pulse output gives the conversion constant of
  // 0xC02E (the one the standard set-up derives from the diameter and the maximum frequency); the float at 0xC000
  // ahead of the coefficients is a weight the meter keeps and gives no pulse by.
  OutputMap m;
  m.weight = 0xC02E;
  m.bounds = variant_ == 5 ? 0x4006 : 0x4005;
  m.boundariesOnly = variant_ == 5;
  return m;
}

bool Gt77Sim::Known(Bank bank, uint16_t reg) const { return em::InMap(kGt77Map, bank, reg, variant_); }

bool Gt77Sim::IsCommand(bool coil, uint16_t reg) const {
  if (coil) return variant_ == 2 && reg == kDetCoil;
  if (reg == kGt77RefCommand) return true;
  if (reg == kStdCommand) return Has(Variants({2, 3, 6, 7}), variant_);
  // Variant 4 keeps the detector's filter constant in H 52: a setting, not a command.
  return reg == kDetCommand && Has(kF, variant_);
}

void Gt77Sim::CommandDone(bool coil, uint16_t reg, uint16_t value) {
  if (coil && reg == kDetCoil) {
    // Calibrated: state 1 in bits 4 and 5.
    PutInput(kCalibrationState, static_cast<uint16_t>((InputAt(kCalibrationState) & ~0x30u) | 0x10u));
  } else if (!coil && reg == kDetCommand && value == 1) {
    PutInput(kDetReference, InputAt(kDetMeasured));
  } else if (!coil && reg == kGt77RefCommand && value == 16 && variant_ != 5) {
    // The references taken are the supports' present levels.
    PutLong(true, 0xC048, LongAt(false, 0xC002));
    PutLong(true, 0xC04A, LongAt(false, 0xC004));
  }
}

uint16_t Gt77Sim::ExternalAddressNow() const { return InputAt(0); }

void Gt77Sim::Refresh(SimClock::time_point now) {
  if (variant_ != 7) return;
  const int64_t seconds = clockBase_ + std::chrono::duration_cast<std::chrono::seconds>(now - clockAt_).count();
  PutLong(true, kClock, static_cast<uint32_t>(seconds));
}

void Gt77Sim::Shift(SimClock::duration shift) { clockAt_ += shift; }

void Gt77Sim::Written(uint16_t start, uint16_t count) {
  if (variant_ != 7 || start > kClock + 1 || uint32_t{start} + count <= kClock) return;
  // The clock runs on from what was written.
  clockBase_ = int64_t{LongAt(true, kClock)};
  clockAt_ = NowLocked();
}

}  // namespace stx::sim
