// The simulated electromagnetic meters taking any request frame: every reply is a whole frame with a good CRC from
// the address the request reached, echoing its function; a read answers exactly the count asked for; a write the
// meter refuses (an address outside its map, or write protection) answers its exception and changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/meters/electromagnetic/em_sim.h"

namespace {

using stx::sim::Bytes;
using stx::sim::EmMeterSim;

constexpr int kKinds = 10;  // the first-generation meter, the later one in variants 0 to 7, the conductivity one

struct Meters {
  std::vector<std::unique_ptr<EmMeterSim>> all;
  Meters() {
    // Each kind strict and loose, and each of those once protected.
    for (int i = 0; i < 4 * kKinds; ++i) {
      const int kind = i % kKinds;
      std::unique_ptr<EmMeterSim> m;
      if (kind == 0)
        m = std::make_unique<stx::sim::Gt10Sim>();
      else if (kind == kKinds - 1)
        m = std::make_unique<stx::sim::PelSim>();
      else
        m = std::make_unique<stx::sim::Gt77Sim>(kind - 1);
      m->SetStrict((i / kKinds) % 2 == 0);
      m->SetProtected(i / (2 * kKinds) == 1);
      // A clock that stands still: commands end at the next request, the variant-7 clock never ticks between
      // the look before a request and the request.
      m->SetTimeSource([] { return stx::sim::SimClock::time_point{}; });
      m->SetCommandClearMs(0);
      all.push_back(std::move(m));
    }
  }
};

uint16_t Word(const Bytes& b, size_t i) { return static_cast<uint16_t>(b[i] << 8 | b[i + 1]); }

// The values a write would touch, to tell that a refused one left them alone.
std::vector<uint32_t> Touched(const EmMeterSim& m, const Bytes& req) {
  std::vector<uint32_t> v;
  if (req.size() < 6) return v;
  const uint8_t fn = req[1];
  const uint16_t start = Word(req, 2);
  if (fn == 5) v.push_back(m.Coil(start));
  if (fn == 6) v.push_back(m.Holding(start));
  if (fn == 16) {
    for (uint32_t r = start; r < uint32_t{start} + Word(req, 4) && r <= 0xFFFF && v.size() < 130; ++r)
      v.push_back(m.Holding(static_cast<uint16_t>(r)));
  }
  v.push_back(m.Node());
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Meters meters;
  if (size < 3) return 0;
  EmMeterSim& m = *meters.all[data[0] % meters.all.size()];
  const uint8_t how = data[1];
  Bytes req(data + 2, data + (size > 300 ? 300 : size));
  // Mostly a frame that reaches the meter: its address and a good CRC.
  if ((how & 1) == 0) req[0] = m.Node();
  if ((how & 2) == 0) stx::sim::AppendCrc(req);
  if (req.size() < 4 || !stx::sim::CrcOk(req)) {
    if (!m.Process(req).empty()) __builtin_trap();
    return 0;
  }
  const Bytes body(req.begin(), req.end() - 2);
  m.Tick();  // what was pending ends before the look at the registers
  const uint8_t node = m.Node(), fn = body[1];
  const std::vector<uint32_t> before = Touched(m, body);
  const Bytes reply = m.Process(req);
  m.ClearRequests();
  if (body[0] != node || body[0] == 0) {
    // Another address, or a broadcast: never answered.
    if (!reply.empty()) __builtin_trap();
    return 0;
  }
  // (A function with its top bit set cannot be told from its exception; it is refused as unknown.)
  if (reply.size() < 5 || !stx::sim::CrcOk(reply) || reply[0] != node || (reply[1] | 0x80) != (fn | 0x80))
    __builtin_trap();
  if (reply[1] & 0x80) {
    if (reply.size() != 5 || reply[2] < 1 || reply[2] > 4) __builtin_trap();
    if ((fn == 5 || fn == 6 || fn == 16) && Touched(m, body) != before) __builtin_trap();
    return 0;
  }
  const bool write = fn == 5 || fn == 6 || fn == 16;
  if (write && m.Protected()) __builtin_trap();
  if (fn >= 1 && fn <= 4) {
    const uint16_t count = Word(body, 4);
    const size_t data_bytes = fn <= 2 ? (count + 7u) / 8u : 2u * count;
    if (reply[2] != data_bytes || reply.size() != 5 + data_bytes) __builtin_trap();
  }
  if ((fn == 5 || fn == 6) && reply != req) __builtin_trap();
  if (fn == 16 && (reply.size() != 8 || !std::equal(reply.begin(), reply.begin() + 6, req.begin()))) __builtin_trap();
  return 0;
}
