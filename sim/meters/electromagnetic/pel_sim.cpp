/*
 * Simulates the meter with the conductivity test as a register map plus start-up values on top of
 * EmMeterSim. The constructor fills the registers with a meter in set-up mode, and the overrides
 * then tell which addresses exist and which one is a command. Mode and flow direction are kept in
 * input registers, not in members of their own.
 */
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/electromagnetic/em_sim_internal.h"

namespace stx::sim {

namespace {

using em::kAll;
using Bank = EmMeterSim::Bank;

// The registers of the meter with the conductivity test.
constexpr em::Run kPelMap[] = {
    {Bank::Holding, 0, 1, kAll},           {Bank::Holding, 55, 55, kAll},         {Bank::Holding, 57, 57, kAll},
    {Bank::Holding, 134, 146, kAll},       {Bank::Holding, 153, 156, kAll},       {Bank::Holding, 159, 159, kAll},
    {Bank::Holding, 169, 171, kAll},       {Bank::Holding, 184, 184, kAll},       {Bank::Holding, 0x4000, 0x4000, kAll},
    {Bank::Holding, 0x4016, 0x4022, kAll}, {Bank::Holding, 0x4025, 0x4026, kAll}, {Bank::Holding, 0x8008, 0x8009, kAll},
    {Bank::Holding, 0xC026, 0xC027, kAll}, {Bank::Holding, 0xC02A, 0xC02B, kAll}, {Bank::Holding, 0xC0D2, 0xC0E9, kAll},
    {Bank::Holding, 0xC0EC, 0xC0ED, kAll}, {Bank::Holding, 0xC0F2, 0xC0F3, kAll}, {Bank::Holding, 0xC0F6, 0xC0F9, kAll},
    {Bank::Input, 38, 38, kAll},           {Bank::Input, 46, 48, kAll},           {Bank::Input, 0xC034, 0xC037, kAll},
    {Bank::Input, 0xC03E, 0xC041, kAll},   {Bank::Input, 0xC04C, 0xC04D, kAll},
};

constexpr uint16_t kPelRefCommand = 159;

}  // namespace

PelSim::PelSim(int com, uint8_t node) : EmMeterSim(com, node) {
  SetIdentification(IdentificationText());
  SetInput(38, 2);  // set-up mode
  SetHolding(1, 5);
  // Cut-offs 0.2 %, filter, flow in m3/h, display lines, alarm settling, conductivity filter.
  SetHoldings(134, {2, 2, 3, 0, 1, 0, 0, 0, 4, 0, 10, 0, 10});
  SetHolding(171, 1);
  SetHolding(184, 0);
  SetHolding(0x4000, 5);
  // Ten values fill 0x4016 to 0x401F. Those from 0x4017 to 0x401C pair up as range bounds in
  // hundredths of a percent: 0 to 286, 286 to 10000, and an empty third range at 10000.
  SetHoldings(0x4016, {50, 0, 286, 286, 10000, 10000, 10000, 50, 0, 1750});
  SetSerial(3000003);
  // Six K and P pairs, four registers each: the last starts at 0xC0E6 and ends at 0xC0E9, where
  // the map's run ends.
  for (uint16_t k = 0xC0D2; k < 0xC0EA; k += 4) {
    SetHoldingFloat(k, 1.0f);
    SetHoldingFloat(static_cast<uint16_t>(k + 2), 0.0f);
  }
  SetHoldingFloat(0xC0EC, 100.0f);
  SetHoldingFloat(0xC0F8, 1000.0f);
  SetQmax(36.0f);
  SetInputFloat(0xC036, 500.0f);   // measured resistance
  SetInputFloat(0xC03E, 1000.0f);  // measured support value
  SetInputFloat(0xC040, 500.0f);   // reference resistance
  SetFlow(10.0f);
}

// Stops here because, once the base destructor runs, virtual calls no longer reach this class's
// overrides.
PelSim::~PelSim() { Stop(); }

std::string PelSim::IdentificationText() { return "Расходомер-П 76.71.00.05"; }

int PelSim::Mode() const { return Input(38); }
void PelSim::SetMode(int mode) { SetInput(38, static_cast<uint16_t>(mode)); }
// The register is set first, so the transfer is retold with the new direction in place.
void PelSim::SetReverse(bool on) {
  SetInput(48, on ? 1 : 0);
  RetellTransfer();
}

// Every run is kAll, so the variant 0 passed here has no effect.
bool PelSim::Known(Bank bank, uint16_t reg) const { return em::InMap(kPelMap, bank, reg, 0); }

bool PelSim::IsCommand(bool coil, uint16_t reg) const { return !coil && reg == kPelRefCommand; }

}  // namespace stx::sim
