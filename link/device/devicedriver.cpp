/*
 * Holds the shared base behavior of the model drivers and the table that leads from a device type
 * code to one driver object per model. A code is first reduced to its stored code, and that picks
 * the slot where the model's factory and object are kept, so codes sharing a model share its
 * driver. Factories have to be registered before drivers are created; until then a lookup gives
 * nullptr unless an object was put in place directly. The slots are shared state of the whole
 * program.
 */
#include "link/device/devicedriver.h"

#include <array>

#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"

DeviceDriver::DeviceDriver(int16_t repeatCount, uint8_t node)
    : mCommDev(DevLinePtr()), mRepeatCount(repeatCount), mNode(node) {}

DeviceDriver::~DeviceDriver() = default;

void DeviceDriver::RepeatCount(int16_t NewValue) {
  if (NewValue < 1) return;
  mRepeatCount = NewValue > 30 ? int16_t{30} : NewValue;
}

bool DeviceDriver::DevNumBad(const OvLbMod::PrmValue&) const { return false; }
std::optional<bool> DeviceDriver::InterDelay(OvSensor&) { return std::nullopt; }
std::optional<bool> DeviceDriver::WriteRSV(OvSensor&, bool, bool) { return std::nullopt; }
std::optional<int32_t> DeviceDriver::ReadRInt(int32_t, int32_t, std::vector<int16_t>&) { return std::nullopt; }
bool DeviceDriver::MakeRangePrm(QRNEdit&, bool) { return false; }
bool DeviceDriver::RangePrmChange(QRNEdit&, int16_t&, stx::Variant&, std::string&, bool&) { return false; }
std::optional<float> DeviceDriver::CoefficientK(QRNEdit&, int32_t&) { return std::nullopt; }
std::optional<float> DeviceDriver::CoefficientP(QRNEdit&, int32_t&) { return std::nullopt; }
bool DeviceDriver::ChgCoeffK(QRNEdit&, float&) { return false; }
bool DeviceDriver::ChgCoeffP(QRNEdit&, float&) { return false; }
std::optional<bool> DeviceDriver::ReadRange(QRNEdit&, bool) { return std::nullopt; }
std::optional<bool> DeviceDriver::WriteRange(QRNEdit&, bool) { return std::nullopt; }
bool DeviceDriver::RangeDModeUpdate(QRNEdit&, int32_t&) { return false; }
void DeviceDriver::RangeUnread(QRNEdit&) {}
std::optional<bool> DeviceDriver::WriteAllKP(double&, double&, double&) { return std::nullopt; }

bool DeviceDriver::ApplyTimeouts(OvSensor& snr, int32_t total, int32_t inter) {
  if (!mCommDev || mCommDev->CommId() == -1) {
    snr.TotalTM(total);
    snr.InterTM(inter);
    return true;
  }
  // The line goes first: when it refuses the times, the record keeps its old ones and the two
  // don't drift apart.
  if (!mCommDev->CommTM(total, inter)) return false;
  snr.TotalTM(total);
  snr.InterTM(inter);
  return true;
}

namespace DevBinding {
namespace {

struct Model {
  int32_t stored;
  const char* className;
  const char* globalName;
};

// Index: the code given, 0..19.
constexpr std::array<Model, 20> kTable{{
    {0, "", ""},
    {1, "OvFBC", "DrvFb"},
    {2, "OvNOKC", "DrvNok"},
    {3, "OvGT10C", "DrvGt10"},
    {4, "OvZDC", "DrvZd"},
    {5, "OvW010C", "DrvW010"},
    {6, "OvW020C", "DrvW020"},
    {9, "OvDK5xxC", "DrvDk5xx"},
    {3, "OvGT10C", "DrvGt10"},
    {9, "OvDK5xxC", "DrvDk5xx"},
    {10, "OvGT77C", "DrvGt77"},
    {10, "OvGT77C", "DrvGt77"},
    {12, "OvPELC", "DrvPel"},
    {13, "OvALPO311C", "DrvAlpo311"},
    {14, "OvDK1xxC", "DrvDk1xx"},
    {15, "OvALPO222C", "DrvAlpo222"},
    {16, "OvLIMC", "DrvLim"},
    {17, "MassC", "DrvMass"},
    {19, "OvDK7xxC", "DrvDk7xx"},
    {19, "OvDK7xxC", "DrvDk7xx"},
}};

struct Slot {
  DriverFactory make;
  std::shared_ptr<DeviceDriver> object;
};

// Indexed by the stored code.
std::array<Slot, 20>& Slots() {
  // Built on the first call, so a registration made during static initialization finds the slots
  // ready.
  static std::array<Slot, 20> slots;
  return slots;
}

}  // namespace

int32_t StoredCode(int32_t code) {
  if (code <= 0 || code >= static_cast<int32_t>(kTable.size())) return 0;
  return kTable[static_cast<size_t>(code)].stored;
}

std::string_view DriverClassName(int32_t code) {
  const int32_t s = StoredCode(code);
  return s == 0 ? std::string_view() : kTable[static_cast<size_t>(s)].className;
}

std::string_view DriverGlobalName(int32_t code) {
  const int32_t s = StoredCode(code);
  return s == 0 ? std::string_view() : kTable[static_cast<size_t>(s)].globalName;
}

bool RegisterDriverClass(int32_t code, DriverFactory make) {
  const int32_t s = StoredCode(code);
  if (s == 0) return false;
  // Registering again replaces the factory only; an object already created stays in use until it
  // is released.
  Slots()[static_cast<size_t>(s)].make = std::move(make);
  return true;
}

void CreateDrivers() {
  for (Slot& slot : Slots()) {
    // Makes repeated calls harmless: existing objects, including those from SetDriver, are kept. A
    // factory that returned nullptr is tried again on the next call.
    if (slot.object || !slot.make) continue;
    slot.object = slot.make();
    if (slot.object) slot.object->CommDev(DevLinePtr());
  }
}

std::shared_ptr<DeviceDriver> Driver(int32_t code) {
  const int32_t s = StoredCode(code);
  return s == 0 ? nullptr : Slots()[static_cast<size_t>(s)].object;
}

bool SetDriver(int32_t code, std::shared_ptr<DeviceDriver> driver) {
  const int32_t s = StoredCode(code);
  if (s == 0) return false;
  Slots()[static_cast<size_t>(s)].object = std::move(driver);
  return true;
}

void ReleaseDrivers() {
  // The factories stay, so CreateDrivers can build the objects anew. A driver still held by a
  // caller's shared_ptr lives on until that is dropped.
  for (Slot& slot : Slots()) slot.object.reset();
}

void ResetBinding() {
  for (Slot& slot : Slots()) slot = Slot();
}

}  // namespace DevBinding

void DeviceDriver::FollowAddress(OvSensor* row, int32_t address) {
  if (row) row->NetAddr(address);
  // The node is set even without a row; only the low byte of the address fits it.
  Node(static_cast<uint8_t>(address & 0xFF));
}
