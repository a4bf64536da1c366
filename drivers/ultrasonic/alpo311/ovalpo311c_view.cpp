// The service window's reads and writes of the single-channel meter, and its bit primitives.
#include <string>

#include "base/splpubv.h"
#include "drivers/common/clock.h"
#include "drivers/ultrasonic/alpo311/alpo311_protocol.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "link/device/ovsensor.h"

int32_t OvALPO311C::ReadWByte(int32_t regStart, int32_t regCount, std::span<uint8_t> bits) {
  return drv::ReadBits(LinkNow(), drv::kFnReadCoils, regStart, regCount, bits);
}

int32_t OvALPO311C::ReadRByte(int32_t regStart, int32_t regCount, std::span<uint8_t> bits) {
  return drv::ReadBits(LinkNow(), drv::kFnReadDiscrete, regStart, regCount, bits);
}

int32_t OvALPO311C::WriteWByte(int32_t ACell, int32_t val) { return drv::WriteCoil(LinkNow(), ACell, val); }

bool OvALPO311C::ReadForView(OvSensor* snr) {
  const int32_t v = snr ? snr->DevVer() : 0;
  for (const us::Group& g : alpo311::ViewReadsFirst(v))
    if (ReadGroup(g) <= 0) return false;
  // The maximum flow goes to the input image's element 0 from wherever the variant keeps it.
  const int32_t r = alpo311::MaxQHeld(v) ? ReadWSng(0xC144, 1, RSng.From(0)) : ReadRSng(0xC000, 1, RSng.From(0));
  if (r <= 0) return false;
  if (snr) snr->MaxQ(SplPubV::SingleReading(MRegRSng(0) * 16.6666666666667));
  for (const us::Group& g : alpo311::ViewReadsLast()) {
    if (ReadGroup(g) <= 0) return false;
    if (g.bank == drv::Bank::WLng && g.elem <= 5 && 5 < g.elem + g.count) clockReadAt_ = drv::Now();
  }
  return true;
}

bool OvALPO311C::WriteFromView(OvSensor* snr, int32_t flagw) {
  const int32_t v = snr ? snr->DevVer() : 0;
  bool ok = true;
  for (const alpo311::ViewWrite& w : alpo311::ViewWrites(v)) {
    if (!ok) break;
    if ((flagw & (1 << w.bit)) == 0) continue;
    us::Group g = w.group;
    switch (w.after) {
      case alpo311::After::Output:
        // With the output switched off its link means nothing to the meter.
        if ((MRegWChr(19) & 3) == 0) g.count = 1;
        ok = WriteGroup(g) > 0;
        break;
      case alpo311::After::ImpulseW:
        ok = WriteGroup(g) > 0;
        if (ok && snr) snr->ImpulseWOutVal(MRegWSng(108) / 1000);
        break;
      case alpo311::After::MaxQ:
        ok = WriteWSng(0xC144, 1, std::span<const float>(RSng.From(0))) > 0;
        break;
      case alpo311::After::Clock:
        MRegWLng(5, drv::ClockSeconds(drv::Now(), MRegWLng(5)));
        ok = WriteGroup(g) > 0;
        break;
      case alpo311::After::DevNum:
        ok = WriteGroup(g) > 0;
        if (ok && snr) snr->DevNumTxt(std::to_string(MRegWLng(0)));
        break;
      case alpo311::After::NetAddr: {
        // An address the meter could not answer at would lose it: it is not sent.
        const int32_t a = MRegWChr(0);
        ok = a >= 1 && a <= 246 && WriteGroup(g) > 0;
        if (ok) {
          FollowAddress(snr, a);
        }
        break;
      }
      case alpo311::After::None:
        ok = WriteGroup(g) > 0;
        break;
    }
  }
  return ok;
}
