/*
 * Moves register values between a multi-channel meter and the driver's image, and turns them into
 * the serial number, the write status and the row's K and P. The typed read and write calls go
 * through LinkNow, while ReadGroup and WriteGroup choose among them by the bank of a group.
 * GetDevNum and WrtSts first read their register into the image and take the element only after a
 * positive result. The free functions at the end are plain calculations on block addresses,
 * version texts, channel masks and dates.
 */
#include "drivers/multichannel/common/mc_driver.h"

#include "drivers/multichannel/common/mc_passport.h"

#include <cctype>
#include <cmath>

#include "drivers/common/values.h"
#include "drivers/multichannel/common/mc_protocol.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/services.h"

namespace mc {

McDriver::McDriver(const Series& s) : DeviceDriver(3, 1), drv::RegisterImage(s.image), series_(s) {}

McDriver::~McDriver() {
  // The window goes first, while the driver and its line are still whole; left to member
  // destruction it would outlast the release of the line below.
  view_.reset();
  // The line is shared: the driver lets it go, stopping it when it is open, as the program's end expects.
  if (const auto& line = CommDev(); line && line->IsOpen()) line->DevStop();
  CommDev(nullptr);
}

// Built anew for each exchange, so a changed line, node or repeat count takes effect at once. The
// line pointer is borrowed and must not be kept.
drv::Link McDriver::LinkNow() const { return drv::Link{CommDev().get(), Node(), RepeatCount()}; }

// ---------------------------------------------------------------------------------------------------- registers
int32_t McDriver::ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg) {
  // The ReadR calls use the input registers, the ReadW calls the holding ones. The count is in
  // values of the element type, not in 16-bit registers: the 32-bit serial number is read with
  // count 1.
  return drv::ReadRegs(LinkNow(), drv::kFnReadInput, regStart, regCount, ArrReg);
}
int32_t McDriver::ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadInput, regStart, regCount, ArrReg);
}
int32_t McDriver::ReadRSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadInput, regStart, regCount, ArrReg);
}
int32_t McDriver::ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t McDriver::ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t McDriver::ReadWSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t McDriver::WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> ArrReg) {
  return drv::WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}
int32_t McDriver::WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> ArrReg) {
  return drv::WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}
int32_t McDriver::WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> ArrReg) {
  return drv::WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}

// The Chr banks travel as 16-bit values like the Int ones. From gives the part of the bank
// starting at the group's element, so the answer lands directly in the image.
int32_t McDriver::ReadGroup(const Group& g) {
  switch (g.bank) {
    case Bank::WChr:
      return ReadWInt(g.address, g.count, WChr.From(g.elem));
    case Bank::WInt:
      return ReadWInt(g.address, g.count, WInt.From(g.elem));
    case Bank::WLng:
      return ReadWLng(g.address, g.count, WLng.From(g.elem));
    case Bank::WSng:
      return ReadWSng(g.address, g.count, WSng.From(g.elem));
    case Bank::RChr:
      return ReadRInt(g.address, g.count, RChr.From(g.elem));
    case Bank::RInt:
      return ReadRInt(g.address, g.count, RInt.From(g.elem));
    case Bank::RLng:
      return ReadRLng(g.address, g.count, RLng.From(g.elem));
    case Bank::RSng:
      return ReadRSng(g.address, g.count, RSng.From(g.elem));
  }
  return -1;
}

int32_t McDriver::WriteGroup(const Group& g) {
  switch (g.bank) {
    case Bank::WChr:
      return WriteWInt(g.address, g.count, std::span<const int16_t>(WChr.From(g.elem)));
    case Bank::WInt:
      return WriteWInt(g.address, g.count, std::span<const int16_t>(WInt.From(g.elem)));
    case Bank::WLng:
      return WriteWLng(g.address, g.count, std::span<const int32_t>(WLng.From(g.elem)));
    case Bank::WSng:
      return WriteWSng(g.address, g.count, std::span<const float>(WSng.From(g.elem)));
    // The R banks mirror input registers, which Modbus cannot write, so such a group is refused
    // with nothing sent.
    default:
      return -1;
  }
}

// Stops at the first group whose result is not positive. Groups read before it stay in the image,
// so after false the image may mix new and old values. An empty list gives true.
bool McDriver::ReadGroups(std::span<const Group> groups) {
  for (const Group& g : groups)
    if (ReadGroup(g) <= 0) return false;
  return true;
}

std::optional<int32_t> McDriver::ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) {
  // The vector only grows; a longer one keeps its size, and its elements past regCount are not
  // part of the request.
  if (regCount > 0 && ArrReg.size() < static_cast<size_t>(regCount)) ArrReg.resize(static_cast<size_t>(regCount));
  // The explicit span selects the other overload; passing the vector itself would call this one
  // again. The optional is always filled, a failure showing in the number.
  return ReadRInt(regStart, regCount, std::span<int16_t>(ArrReg));
}

// ---------------------------------------------------------------------------------------------------- contract
std::optional<bool> McDriver::InterDelay(OvSensor& snr) { return ApplyTimeouts(snr, series_.totalTM, series_.interTM); }

int16_t McDriver::CheckConnect(OvSensor&, const std::string& dis) {
  OvLbMod::PrmValue dnum;
  if (GetDevNum(dnum) <= 0) return -1;
  return drv::IdentityMatch(dnum.Txt, dis);
}

// dnum is changed only after a successful read; on failure the caller keeps what it had.
int32_t McDriver::GetDevNum(OvLbMod::PrmValue& dnum) {
  const int32_t r = ReadWLng(series_.serialReg, 1, WLng.From(series_.serialElem));
  if (r > 0) {
    const int32_t sn = MRegWLng(series_.serialElem);
    dnum.val = stx::Variant::FromLong(sn);
    dnum.Txt = std::to_string(sn);
  }
  return r;
}

int32_t McDriver::WrtSts() {
  if (ReadRInt(series_.modeReg, 1, RChr.From(series_.modeElem)) <= 0) return -1;
  return MRegRChr(series_.modeElem) > 0 ? 0 : 1;
}

int32_t McDriver::ReadIdent(std::string& text, int32_t cntRepeats) {
  if (cntRepeats == -1) cntRepeats = RepeatCount();
  // Cleared before the line is checked, so the early return also leaves no text of an earlier
  // meter.
  text.clear();
  const auto& line = CommDev();
  if (!line) return -1;
  std::vector<uint8_t> ans;
  const int16_t r = line->AskModBus(proto::IdentRequest(Node()), ans, static_cast<int16_t>(cntRepeats), true, 0);
  return proto::IdentText(ans, r, text);
}

std::optional<int32_t> McDriver::RowChannel(const OvSensor& snr) const {
  const int32_t k = snr.Link();
  if (k < 1 || k > series_.channels) return std::nullopt;
  return k - 1;
}

bool McDriver::ShowView(OvSensor& snr) { return drv::ShowView(view_, series_.code, *this, snr); }

void McDriver::ViewDev(OvSensor& snr) { ShowView(snr); }

void McDriver::MakeEditPrm(RowPad::EditCtl* ed) {
  // The same creation stands in OpenPassport, so whichever is called first makes the one passport
  // both use. The flag is false for code 14 alone.
  if (!passport_) passport_ = std::make_unique<Passport>(*this, series_.code != 14);
  passport_->MakeEditPrm(ed);
}

void McDriver::OpenPassport(int32_t slot) {
  if (!passport_) passport_ = std::make_unique<Passport>(*this, series_.code != 14);
  passport_->Open(slot);
}

void McDriver::TakeSnapshot(const std::shared_ptr<OvLbMod::ParamC>& prm, float v) {
  if (prm) prm->SetValueDev(OvLbMod::PrmValue{stx::Variant(v), drv::SingleText(v)});
}

// The device values go in first, then the mode and K3, and the main texts last, as those are taken
// from the row's own KTxt and PTxt. A missing K or P parameter is skipped, and k3 is ignored
// outside mode 2.
void McDriver::TakeKP(OvSensor& snr, float k, float p, int32_t mode, std::optional<float> k3) {
  if (snr.Kprm()) drv::SetDevValue(*snr.Kprm(), stx::Variant(k), drv::KPFormat(k));
  if (snr.Pprm()) drv::SetDevValue(*snr.Pprm(), stx::Variant(p), drv::KPFormat(p));
  snr.CalcMode(mode);
  if (mode == 2 && k3) snr.CoeffK3(*k3);
  snr.MainK(snr.KTxt());
  snr.MainP(snr.PTxt());
}

void McDriver::ShowNoUnOut(int32_t k, const char* fix) {
  namespace ui = stx::ui;
  const std::string ks = std::to_string(k);
  ui::MsgBox("Не определен универсальный выход для " + ks + "-го канала" + ui::vbCrLf +
                 "Запись КР (имп/л) в прибор в этом случае невозможна." + ui::vbCrLf + fix + ui::vbCrLf + "назначьте" +
                 ks + "-му каналу универсальный выход в окне \"Дополнительно\"." + ui::vbCrLf + ui::vbCrLf +
                 "СООБЩИТЕ, ПОЖАЛУЙСТА, О СЛУЧИВШЕМСЯ РАЗРАБОТЧИКУ!",
             ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, "");
}

// For channel 1 the 16-bit part starts at holding register 128 and element 97, the float part at
// 49360 and element 84. The groups leave gaps in both registers and elements, so they cannot be
// joined into one longer read.
std::array<Group, 6> BlockGroups(int32_t c) {
  return {{{Bank::WChr, 96 + 32 * c, 5, 77 + 20 * c},
           {Bank::WChr, 105 + 32 * c, 1, 82 + 20 * c},
           {Bank::WChr, 118 + 32 * c, 4, 90 + 20 * c},
           {Bank::WSng, 49264 + 96 * c, 9, 52 + 32 * c},
           {Bank::WSng, 49284 + 96 * c, 12, 61 + 32 * c},
           {Bank::WSng, 49314 + 96 * c, 3, 75 + 32 * c}}};
}

// ---------------------------------------------------------------------------------------------------- texts
int64_t VersionNumber(const std::string& text, const std::string& mark, size_t skip, size_t take) {
  const size_t p = text.find(mark);
  if (p == std::string::npos) return 0;
  // The min keeps substr from throwing when skip leads past the end; the part is then empty and
  // the result 0. With mark "v", skip 1 and take 4, "v1.25" gives 125.
  const std::string part = text.substr(std::min(text.size(), p + skip), take);
  int64_t v = 0;
  bool any = false;
  for (char c : part) {
    if (c == '.') continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    v = v * 10 + (c - '0');
    any = true;
  }
  // A part of dots alone also gives 0, so a caller cannot tell a missing version from version 0.
  return any ? v : 0;
}

std::optional<int32_t> ChannelMask(int32_t n) {
  if (n < 0 || n > 31) return std::nullopt;
  if (n <= 1) return 1;
  // Shifted in 64 bits so that n 31 gives 2147483647, the largest int32_t, without overflow on the
  // way; n 4 gives 15.
  return static_cast<int32_t>((int64_t{1} << n) - 1);
}

// floor rather than a bare cast, which rounds toward zero: -0.5 belongs to day -1, not 0, while
// 45000.75 gives 45000.
int32_t DayNumber(double date) { return static_cast<int32_t>(std::floor(date)); }

}  // namespace mc
