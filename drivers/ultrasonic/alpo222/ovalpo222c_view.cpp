// The service window's reads and writes of the two-channel meter.
#include <string>

#include "base/splpubv.h"
#include "drivers/common/modbus.h"
#include "drivers/common/values.h"
#include "drivers/ultrasonic/alpo222/alpo222_protocol.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "link/device/ovsensor.h"

bool OvALPO222C::ReadForView(OvSensor*) {
  for (const us::Group& g : alpo222::ViewReads())
    if (ReadGroup(g) <= 0) return false;
  return true;
}

bool OvALPO222C::WriteFromView(OvSensor* snr, int32_t flagw) {
  bool ok = true;
  bool configFailed = false;
  bool impulseWritten = false, diameterWritten = false;
  for (const alpo222::ViewWrite& w : alpo222::ViewWrites()) {
    if ((flagw & (1 << w.bit)) == 0) continue;
    // The configuration and the address run whatever came before; every later group only while all went well.
    if (w.after != alpo222::After::Config && w.after != alpo222::After::Address && !ok) break;
    switch (w.after) {
      case alpo222::After::Config:
        ok = WriteGroup(w.groups[0]) > 0;
        configFailed = !ok;
        // The meter rebuilds its channels after a new configuration; the output links then follow it.
        drv::Wait(1200, true);
        MRegWChr(15, 3);
        MRegWChr(16, static_cast<int16_t>(MRegWChr(62) == 0 ? 6 : 0));
        flagw |= 1 << 2;
        break;
      case alpo222::After::Address: {
        // An address the meter could not answer at would lose it: it is not sent.
        const int32_t a = MRegWChr(0);
        if (a < 1 || a > 246 || WriteGroup(w.groups[0]) <= 0) {
          ok = false;
          break;
        }
        FollowAddress(snr, a);
        ok = WriteGroup(w.groups[1]) > 0;
        break;
      }
      default:
        for (const us::Group& g : w.groups) {
          ok = WriteGroup(g) > 0;
          if (!ok) break;
        }
        if (ok && w.after == alpo222::After::DevNum && snr) snr->DevNumTxt(std::to_string(MRegWLng(0)));
        if (ok && w.after == alpo222::After::ImpulseW) impulseWritten = true;
        if (ok && w.after == alpo222::After::Diameter) diameterWritten = true;
        break;
    }
    // A configuration the meter did not take fails the call, whatever the address group did.
    if (configFailed) ok = false;
  }
  const int32_t c = snr ? alpo222::Channel(snr->Link()) : 0;
  if (impulseWritten && ok) {
    ok = ReadWSng(55, 2, WSng.From(0)) > 0;
    if (ok && snr) {
      const float w = MRegWSng(c) / 1000;
      // Read back, it is what the meter holds: the rules judge the next write against it.
      if (snr->ImpulseWOut()) drv::SetDevValue(*snr->ImpulseWOut(), stx::Variant(w), SplPubV::FormatSignif(w, 4));
      snr->ImpulseWOutVal(w);
    }
  }
  if (diameterWritten && ok) {
    ok = ReadWSng(155, 2, WSng.From(28)) > 0;
    if (ok && snr) {
      const float d = MRegWSng(28 + c);
      if (snr->Diameter()) drv::SetDevValue(*snr->Diameter(), stx::Variant(d), SplPubV::FormatSignif(d, 2));
      snr->DiameterVal(d);
    }
  }
  // The other channel's row takes what was read back of it.
  ShowOtherChannels(snr, impulseWritten && ok, diameterWritten && ok);
  return ok;
}
