/*
 * Binds the typed register primitives to the driver's own line, address and repeat count, and
 * moves groups between the meter and the register image. A group names a bank, and the bank
 * selects both the value type and the function code. Results pass up unchanged from the primitives
 * until ReadGroups reduces them to success or failure.
 */
#include "drivers/common/image_driver.h"

#include "drivers/common/values.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"

namespace drv {

ImageDriver::ImageDriver(const ImageSizes& image) : DeviceDriver(3, 1), RegisterImage(image) {}

ImageDriver::~ImageDriver() {
  // The line is shared: the driver lets it go, stopping it when it is open, as the program's end expects.
  if (const auto& line = CommDev(); line && line->IsOpen()) line->DevStop();
  // Stands outside the test so that a line that is already closed is let go as well.
  CommDev(nullptr);
}

// Put together anew for every exchange, so a changed line, address or repeat count applies from
// the next request on. The line may be null here; the primitives test it and return -1.
Link ImageDriver::LinkNow() const { return Link{CommDev().get(), Node(), RepeatCount()}; }

int32_t ImageDriver::ReadRInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg) {
  // The R primitives read input registers and the W primitives holding registers; the two are
  // separate address spaces in ModBus, so the same regStart means different data in each.
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, ArrReg);
}
int32_t ImageDriver::ReadRLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, ArrReg);
}
int32_t ImageDriver::ReadRSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, ArrReg);
}
int32_t ImageDriver::ReadWInt(int32_t regStart, int32_t regCount, std::span<int16_t> ArrReg) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t ImageDriver::ReadWLng(int32_t regStart, int32_t regCount, std::span<int32_t> ArrReg) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t ImageDriver::ReadWSng(int32_t regStart, int32_t regCount, std::span<float> ArrReg) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, ArrReg);
}
int32_t ImageDriver::WriteWInt(int32_t regStart, int32_t regCount, std::span<const int16_t> ArrReg) {
  return WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}
int32_t ImageDriver::WriteWLng(int32_t regStart, int32_t regCount, std::span<const int32_t> ArrReg) {
  return WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}
int32_t ImageDriver::WriteWSng(int32_t regStart, int32_t regCount, std::span<const float> ArrReg) {
  return WriteRegs(LinkNow(), regStart, regCount, ArrReg);
}

std::optional<int32_t> ImageDriver::ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) {
  // The vector grows when it is too short but is not shrunk, so elements after regCount keep their
  // old values. A count of 0 or less leaves it alone and is refused by the primitive.
  if (regCount > 0 && ArrReg.size() < static_cast<size_t>(regCount)) ArrReg.resize(static_cast<size_t>(regCount));
  // A failed read comes back as an optional holding -1, not as an empty one, so callers have to
  // test the value too.
  return ReadRInt(regStart, regCount, std::span<int16_t>(ArrReg));
}

int16_t ImageDriver::CheckConnect(OvSensor&, const std::string& dis) {
  OvLbMod::PrmValue dnum;
  // No answer (0) and an error (below 0) both count as an unreadable number, which keeps a silent
  // meter from being reported as another device.
  if (GetDevNum(dnum) <= 0) return -1;
  return IdentityMatch(dnum.Txt, dis);
}

int32_t ImageDriver::ReadGroup(const Group& g) {
  switch (g.bank) {
    case Bank::WChr:
      // From hands over the image from the group's first element on, and the primitive refuses the
      // read unsent if fewer than g.count elements remain there.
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
  // Reached for a bank value that none of the cases names.
  return -1;
}

int32_t ImageDriver::WriteGroup(const Group& g) {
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

bool ImageDriver::ReadGroups(std::span<const Group> groups) {
  // The groups read before a failure have already replaced their part of the image, so after false
  // it can mix new and old values. An empty list gives true.
  for (const Group& g : groups)
    if (ReadGroup(g) <= 0) return false;
  return true;
}

}  // namespace drv
