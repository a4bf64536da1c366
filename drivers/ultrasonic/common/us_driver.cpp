#include "drivers/ultrasonic/common/us_driver.h"

#include "drivers/common/values.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/services.h"

namespace us {

namespace ui = stx::ui;

UsDriver::UsDriver(int32_t code, const drv::ImageSizes& image, int32_t totalTM, int32_t interTM)
    : DeviceDriver(3, 1), drv::RegisterImage(image), code_(code), totalTM_(totalTM), interTM_(interTM) {}

UsDriver::~UsDriver() {
  view_.reset();
  // The line is shared: the driver lets it go, stopping it when it is open, as the program's end expects.
  if (const auto& line = CommDev(); line && line->IsOpen()) line->DevStop();
  CommDev(nullptr);
}

drv::Link UsDriver::LinkNow() const { return drv::Link{CommDev().get(), Node(), RepeatCount()}; }

// ---------------------------------------------------------------------------------------------------- primitives
int32_t UsDriver::ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadInput, regStart, regCount, ArrReg);
}
int32_t UsDriver::ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadInput, regStart, regCount, ArrReg);
}
int32_t UsDriver::ReadRSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadInput, regStart, regCount, ArrReg);
}
int32_t UsDriver::ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t UsDriver::ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t UsDriver::ReadWSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg) {
  return drv::ReadRegs(LinkNow(), drv::kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t UsDriver::WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> ArrReg) {
  return drv::WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}
int32_t UsDriver::WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> ArrReg) {
  return drv::WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}
int32_t UsDriver::WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> ArrReg) {
  return drv::WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}

std::optional<int32_t> UsDriver::ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) {
  if (regCount > 0 && ArrReg.size() < static_cast<size_t>(regCount)) ArrReg.resize(static_cast<size_t>(regCount));
  return ReadRInt(regStart, regCount, std::span<int16_t>(ArrReg));
}

int32_t UsDriver::ReadGroup(const Group& g) {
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

int32_t UsDriver::WriteGroup(const Group& g) {
  switch (g.bank) {
    case Bank::WChr:
      return WriteWInt(g.address, g.count, std::span<const int16_t>(WChr.From(g.elem)));
    case Bank::WInt:
      return WriteWInt(g.address, g.count, std::span<const int16_t>(WInt.From(g.elem)));
    case Bank::WLng:
      return WriteWLng(g.address, g.count, std::span<const int32_t>(WLng.From(g.elem)));
    case Bank::WSng:
      return WriteWSng(g.address, g.count, std::span<const float>(WSng.From(g.elem)));
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------------------- contract
std::optional<bool> UsDriver::InterDelay(OvSensor& snr) { return ApplyTimeouts(snr, totalTM_, interTM_); }

int16_t UsDriver::CheckConnect(OvSensor&, const std::string& dis) {
  OvLbMod::PrmValue dnum;
  if (GetDevNum(dnum) <= 0) return -1;
  return drv::IdentityMatch(dnum.Txt, dis);
}

void UsDriver::ViewDev(OvSensor& snr) { drv::ShowView(view_, code_, *this, snr); }

void UsDriver::ShowExchangeError(const char* title, bool reading) const {
  std::string text = reading ? "Ошибка при чтении из прибора." : "Ошибка при записи в прибор.";
  text += ui::vbCrLf;
  text += ui::vbCrLf;
  if (CommDev()) text += CommDev()->ErrMsg();
  ui::MsgBox(text, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, title);
}

}  // namespace us
