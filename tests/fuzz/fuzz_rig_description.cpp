// The description of the simulated rig taking any bytes: a text it takes is one it writes back and reads again to
// the same rig, with every meter on its own channel within the bounds; a text it refuses names a line of the text
// and leaves the rig as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "sim/rig/rig_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  stx::sim::RigDescription rig;
  rig.temperature = -1;  // a mark that a refusal must leave
  std::string error;
  if (!stx::sim::ParseRig(text, rig, error)) {
    if (rig.temperature != -1 || !rig.meters.empty()) std::abort();
    if (error.rfind("line ", 0) != 0) std::abort();
    const long line = std::strtol(error.c_str() + 5, nullptr, 10);
    long lines = 1;
    for (const char c : text) lines += c == '\n';
    if (line < 1 || line > lines) std::abort();
    return 0;
  }
  std::set<int> channels;
  for (const stx::sim::MeterEntry& m : rig.meters) {
    if (m.channel < 1 || m.channel > 56 || !channels.insert(m.channel).second) std::abort();
    if (!(m.errorPercent >= -50 && m.errorPercent <= 50) || !(m.weight > 0)) std::abort();
  }
  for (const int ch : {rig.scalesChannel, rig.converterChannel, rig.relayChannel})
    if (ch != 0 && !channels.insert(ch).second) std::abort();
  stx::sim::RigDescription again;
  std::string error2;
  if (!stx::sim::ParseRig(stx::sim::FormatRig(rig), again, error2) || !(again == rig)) std::abort();
  return 0;
}
