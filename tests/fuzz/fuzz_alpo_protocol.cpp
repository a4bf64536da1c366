// The ultrasonic meters' rules on outside values, any bytes: the single-channel meter's firmware variant told from
// its identification text, and the two-channel meter's bench settings from the diameter and maximum velocity it
// reports. Besides not crashing: the variant is one of 0..5 and not 0 only for a text that names a version group of
// the family; settings from a cross-section that is 0 or not finite are never valid, valid ones are finite, and a
// pulse constant never exceeds 999999.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "drivers/ultrasonic/alpo222/alpo222_protocol.h"
#include "drivers/ultrasonic/alpo311/alpo311_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t v = alpo311::VariantOf(text);
  if (v < 0 || v > 5) __builtin_trap();
  if (v != 0 && text.find("78.00.") == std::string::npos && text.find("76.02.") == std::string::npos &&
      text.find("68.00.01.00") == std::string::npos)
    __builtin_trap();
  if (alpo311::ModelText(v).empty()) __builtin_trap();
  if (size >= 12) {
    float d, w, f;
    std::memcpy(&d, data, 4);
    std::memcpy(&w, data + 4, 4);
    std::memcpy(&f, data + 8, 4);
    const alpo222::StdValues s = alpo222::StdFor(d, w, f);
    if (s.valid && !(std::isfinite(s.s) && s.s != 0)) __builtin_trap();
    if (s.valid && s.constant > 999999) __builtin_trap();
    int32_t address;
    std::memcpy(&address, data, 4);
    const alpo311::Place p = alpo311::PlaceOf(address);
    if (p.elem < 0 || p.elem > 0x3FFF) __builtin_trap();
  }
  return 0;
}
