#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/electromagnetic/em_sim_internal.h"

namespace stx::sim {

namespace {

using em::kAll;
using Bank = EmMeterSim::Bank;

// The first-generation meter's registers: the settings block, diameter, serial number, pulse weight and the two
// pairs of K and P with the second reverse pair, the reported values, and the two command coils.
constexpr em::Run kGt10Map[] = {
    {Bank::Holding, 0, 7, kAll},           {Bank::Holding, 0x4000, 0x4000, kAll},
    {Bank::Holding, 0x8000, 0x8001, kAll}, {Bank::Holding, 0xC000, 0xC009, kAll},
    {Bank::Holding, 0xC00E, 0xC011, kAll}, {Bank::Input, 0, 1, kAll},
    {Bank::Input, 0xC000, 0xC011, kAll},   {Bank::Coil, 0, 1, kAll},
};

constexpr uint8_t kReverseBit = 0x08;
constexpr uint8_t kExternalBit = 0x02;

}  // namespace

Gt10Sim::Gt10Sim(int com, uint8_t node) : EmMeterSim(com, node) {
  SetIdentification(IdentificationText());
  // A meter as it leaves set-up: the settings the standard settings would give, DN 50, K 1 and P 0.
  SetHoldings(1, {0, 5, 2, 2, 171, 5, 3});
  SetHolding(0x4000, 50);
  SetSerial(100001);
  SetHoldingFloat(0xC000, 100.0f);
  for (const uint16_t k : {uint16_t{0xC002}, uint16_t{0xC006}, uint16_t{0xC00E}}) {
    SetHoldingFloat(k, 1.0f);
    SetHoldingFloat(static_cast<uint16_t>(k + 2), 0.0f);
  }
  SetQmax(36.0f);
  SetInputFloat(0xC002, 1.25f);  // the references: non-zero, zero
  SetInputFloat(0xC004, 0.01f);
  SetFlow(10.0f);
}

Gt10Sim::~Gt10Sim() { Stop(); }

std::string Gt10Sim::IdentificationText() { return "Расходомер-ЭМ 41.50.01.07"; }

bool Gt10Sim::Reverse() const {
  std::lock_guard lock(SlaveMutex());
  return reverse_;
}

void Gt10Sim::SetReverse(bool on) {
  std::lock_guard lock(SlaveMutex());
  reverse_ = on;
  TellTransfer();
}

uint16_t Gt10Sim::ExternalAddress() const { return Input(0); }

void Gt10Sim::SetExternalAddress(uint16_t addr) {
  std::lock_guard lock(SlaveMutex());
  PutInput(0, addr);
  FollowAddress();
}

bool Gt10Sim::Known(Bank bank, uint16_t reg) const { return em::InMap(kGt10Map, bank, reg, 0); }

bool Gt10Sim::IsCommand(bool coil, uint16_t reg) const { return coil && reg <= 1; }

uint8_t Gt10Sim::ModelStatus() const {
  return static_cast<uint8_t>((reverse_ ? kReverseBit : 0) | (InputAt(0) != 0 ? kExternalBit : 0));
}

uint16_t Gt10Sim::ExternalAddressNow() const { return InputAt(0); }

}  // namespace stx::sim
