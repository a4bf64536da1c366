/*
 * Builds request frames and decodes replies for the mass transmitter, and turns its model text and
 * readings into standard values. The framing is delegated to shared helpers, and only floats need
 * an extra argument, the byte order, which the caller must already know. Nothing here keeps state
 * between calls or touches the line, so a failure shows only in the result: -1, nullopt or 0.
 */
#include "drivers/bitbus_mass/mass/mass_protocol.h"

#include <cctype>

#include "base/splpubv_mass.h"
#include "base/unittables.h"
#include "drivers/common/frames.h"

namespace mass {

Bytes ReadRequest(uint8_t node, uint8_t fn, int32_t reg, int32_t registers) {
  return drv::proto::ReadRequest(node, fn, reg, registers);
}

Bytes WriteRequest(uint8_t node, int32_t reg, std::span<const int16_t> values) {
  return drv::proto::WriteRequest(node, reg, values);
}
Bytes WriteRequest(uint8_t node, int32_t reg, std::span<const int32_t> values) {
  return drv::proto::WriteRequest(node, reg, values);
}
// The braces start the frame with one byte, the node; round brackets would make a vector of that
// many zeros.
Bytes WriteFloatRequest(uint8_t node, int32_t byteOrder, int32_t reg, std::span<const float> values) {
  Bytes q{node};
  SplPubV::MbWriteRaw(byteOrder, q, reg, values);
  return q;
}

int32_t Unpack(std::span<const uint8_t> reply, std::span<int16_t> run) {
  return drv::proto::UnpackRegs(reply, static_cast<int32_t>(reply.size()), run);
}
int32_t Unpack(std::span<const uint8_t> reply, std::span<int32_t> run) {
  return drv::proto::UnpackRegs(reply, static_cast<int32_t>(reply.size()), run);
}
int32_t UnpackFloats(int32_t byteOrder, std::span<const uint8_t> reply, std::span<float> run) {
  // A Modbus exception reply is five bytes long, so anything under six cannot carry a value.
  if (reply.size() < 6) return -1;
  return SplPubV::MbReadRaw(byteOrder, reply, run);
}

std::optional<int32_t> DiameterOfModel(std::string_view model) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Written as i + 2 < size because size() - 2 would wrap round for a text shorter than two
  // characters.
  for (size_t i = 0; i + 2 < model.size(); ++i) {
    // The first three digits in a row win, even inside a longer number: "025" gives 6.25 and so 6,
    // "100" gives 25, and "2400" is taken as 240 and gives 60.
    if (digit(model[i]) && digit(model[i + 1]) && digit(model[i + 2])) {
      const int n = (model[i] - '0') * 100 + (model[i + 1] - '0') * 10 + (model[i + 2] - '0');
      return static_cast<int32_t>(n * 0.25);
    }
  }
  return std::nullopt;
}

float DefaultMaxQ(int32_t dn) {
  switch (dn) {
    case 6:
      return 45.333332f;
    case 12:
      return 136.0f;
    case 25:
      return 544.1667f;
    case 50:
      return 1451.6666f;
    case 75:
      return 4533.3335f;
    default:
      return 0.0f;
  }
}

double DensityKgL(int32_t densIndex, double d) {
  if (densIndex < 0) return 0;
  const auto& t = SplPubV::DensUnits();
  if (const auto f = t.Factor(densIndex)) return d * *f;
  // The index just past the factor table is degrees API, which no factor can express: 10 degrees
  // give 141.5 / 141.5 = 1 kg/l.
  if (densIndex == static_cast<int32_t>(t.Factors.size())) return 141.5 / (d + 131.5);
  return 0;
}

double TemperatureC(int32_t tempIndex, double t) {
  switch (tempIndex) {
    case 0:
      return t;
    case 1:
      // The product is taken in double before the division, so 5 / 9 is never an integer division:
      // 212 gives 180 * 5 / 9 = 100.
      return (t - 32) * 5 / 9;
    case 2:
      return t / 1.8 - 273.15;
    case 3:
      return t - 273.15;
    default:
      return 0;
  }
}

// The position in the list is the bit number, so an unused bit keeps its empty entry; removing it
// would shift every later text to the wrong bit.
const std::vector<std::string>& StatusBitTexts() {
  static const std::vector<std::string> texts = {"(E)EPROM checksum failure",
                                                 "",
                                                 "Sensor failure",
                                                 "Input overrange",
                                                 "Frequency output saturated",
                                                 "Transmitter not configured",
                                                 "Realtime interrupt failure",
                                                 "Milliamp output(s) saturated",
                                                 "Milliamp output(s) fixed",
                                                 "Milliamp output(s) fixed",
                                                 "Density out of limits",
                                                 "Flowmeter zeroing failure",
                                                 "Transmitter electronics failure",
                                                 "Slug flow",
                                                 "Transmitter initializing / warming up (low power fault)",
                                                 "Power reset occurred"};
  return texts;
}

}  // namespace mass
