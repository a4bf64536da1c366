// The simulated BitBus meters and the simulated LIM meter taking any request frame. Besides not crashing: a BitBus
// answer is empty (silence) or status 0, a text and its zero byte; a LIM reply is empty or a whole frame with a good
// CRC echoing the request's address and function (or its exception).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/meters/bitbus_mass/bb_sim.h"
#include "sim/meters/bitbus_mass/lim_sim.h"

namespace {

using stx::sim::BitBusMassSim;
using stx::sim::Bytes;

struct Meters {
  BitBusMassSim nok{BitBusMassSim::Model::Nok};
  BitBusMassSim fb{BitBusMassSim::Model::Fb};
  BitBusMassSim zd{BitBusMassSim::Model::Zd};
  stx::sim::LimSim lim;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Meters* m = new Meters;
  if (size < 1) return 0;
  Bytes frame(data + 1, data + size);
  if (data[0] & 1) {
    // A frame made well formed, so the command table itself is reached.
    if (frame.size() < 2 || frame.size() > 255) return 0;
    frame[0] = static_cast<uint8_t>(frame.size() + 1);
    frame.push_back(stx::sim::BitBusCheck(frame.data(), frame.size()));
    for (BitBusMassSim* s : {&m->nok, &m->fb, &m->zd}) {
      const Bytes a = s->Process(frame);
      if (!a.empty() && (a.size() < 2 || a.front() != 0 || a.back() != 0)) __builtin_trap();
    }
  } else {
    if (frame.size() < 2) return 0;
    frame[0] = m->lim.Address();
    stx::sim::AppendCrc(frame);
    const Bytes r = m->lim.Process(frame);
    if (!r.empty()) {
      if (r.size() < 5 || !stx::sim::CrcOk(r) || r[0] != frame[0] || (r[1] & 0x7F) != (frame[1] & 0x7F))
        __builtin_trap();
    }
  }
  return 0;
}
