/*
 * Gives the electromagnetic drivers their common answers: serial number, identity check,
 * time-outs, status and register access. Every ReadHold, ReadIn and WriteHold overload takes a
 * fresh Link from LinkNow and hands it with the run to ReadRegs or WriteRegs. The serial number
 * passes through the holding Lng image both ways, so a model must supply LngImage with a bank that
 * covers it. Model numbers come from model_, fixed at construction.
 */
#include "drivers/electromagnetic/common/em_common.h"

#include <cmath>
#include <map>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/numeric.h"
#include "platform/timing/timing.h"
#include "platform/ui/ui.h"

namespace em {

// ---------------------------------------------------------------------------------------------------- base
EmDriver::EmDriver(const Model& m) : DeviceDriver(3, 1), model_(m) {}

// The window goes first, since it was given a reference to this driver and must not outlive it or
// its line.
EmDriver::~EmDriver() {
  view_.reset();
  // The line is shared: the driver lets it go, stopping it when it is open, as the program's end expects.
  if (const auto& line = CommDev(); line && line->IsOpen()) line->DevStop();
  CommDev(nullptr);
}

// Built anew for each exchange, so a changed line, address or repeat count takes effect at the
// next one. The line is passed as a plain pointer.
Link EmDriver::LinkNow() const { return Link{CommDev().get(), Node(), RepeatCount()}; }

std::optional<bool> EmDriver::InterDelay(OvSensor& snr) { return ApplyTimeouts(snr, model_.totalTM, model_.interTM); }

int16_t EmDriver::CheckConnect(OvSensor&, const std::string& dis) {
  OvLbMod::PrmValue dnum;
  // A result of 0 counts as unread too, so dnum.Txt is compared only after GetDevNum has filled
  // it.
  if (GetDevNum(dnum) <= 0) return -1;
  return drv::IdentityMatch(dnum.Txt, dis);
}

int32_t EmDriver::GetDevNum(OvLbMod::PrmValue& dnum) {
  // A Lng takes two register addresses, hence the division: a serialReg of kLngBase + 4 is element
  // 2.
  const int32_t idx = (model_.serialReg - kLngBase) / 2;
  const int32_t r = ReadHold(model_.serialReg, 1, LngImage().From(idx));
  // On any other result dnum stays as the caller passed it.
  if (r > 0) {
    const int32_t sn = LngImage()(idx);
    dnum.val = stx::Variant::FromLong(sn);
    dnum.Txt = SerialText(sn);
  }
  return r;
}

int32_t EmDriver::PutDevNum(int32_t sn) {
  const int32_t idx = (model_.serialReg - kLngBase) / 2;
  // The image is set first because the write below sends its run from there; if the write fails,
  // the image still holds sn.
  LngImage().Set(idx, sn);
  return WriteHold(model_.serialReg, 1, std::span<const int32_t>(LngImage().From(idx)));
}

std::string EmDriver::SerialText(int32_t sn) const { return std::to_string(sn); }

// Answers from fixed values and the model's rangeFlag, with no exchange on the line.
bool EmDriver::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 1;
  rv = true;
  rw = true;
  ur = model_.rangeFlag;
  cm.clear();
  return true;
}

void EmDriver::ViewDev(OvSensor& snr) { ShowView(view_, model_.code, *this, snr); }

int32_t EmDriver::gtEStat(int32_t& stat) { return ReadStatus(LinkNow(), stat); }

int32_t EmDriver::WrtSts() {
  int32_t stat = 0;
  if (gtEStat(stat) < 0) return -1;
  // Only bit 0x10 of the status counts: 0x30 gives 1, 0x0F gives 0.
  return (stat & 0x10) ? 1 : 0;
}

// The element type of run selects the overload, so the caller must pair an address with a run from
// the bank of the matching type.
int32_t EmDriver::ReadHold(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, run);
}
int32_t EmDriver::ReadHold(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, run);
}
int32_t EmDriver::ReadHold(int32_t regStart, int32_t regCount, std::span<float> run) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, run);
}
// Same path as ReadHold but with the read-input function code, for registers the driver does not
// write.
int32_t EmDriver::ReadIn(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, run);
}
int32_t EmDriver::ReadIn(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, run);
}
int32_t EmDriver::ReadIn(int32_t regStart, int32_t regCount, std::span<float> run) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, run);
}
int32_t EmDriver::WriteHold(int32_t regStart, int32_t regCount, std::span<const int16_t> run) {
  return WriteRegs(LinkNow(), regStart, regCount, run);
}
int32_t EmDriver::WriteHold(int32_t regStart, int32_t regCount, std::span<const int32_t> run) {
  return WriteRegs(LinkNow(), regStart, regCount, run);
}
int32_t EmDriver::WriteHold(int32_t regStart, int32_t regCount, std::span<const float> run) {
  return WriteRegs(LinkNow(), regStart, regCount, run);
}

}  // namespace em
