#pragma once
// The clock of a simulated meter that keeps one (seconds since 01.01.1970 00:00 of the device's local time in a
// 32-bit register pair): the computer's local time plus an offset that a write of the clock sets, and a way for a
// test to hold the computer's time at a whole second. Kept apart so that every meter with a clock runs it alike.
#include <cstdint>
#include <ctime>
#include <optional>

namespace stx::sim {

class DeviceClock {
 public:
  // Seconds since 01.01.1970 00:00 of the computer's local time.
  static int64_t LocalSeconds() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int64_t>(t) + tm.tm_gmtoff;
  }
  // The computer's local time as the meter sees it: the held second, or the running clock.
  int64_t LocalNow() const { return held_ ? *held_ : LocalSeconds(); }
  // The register value the meter answers now.
  uint32_t Value() const { return static_cast<uint32_t>(LocalNow() + offset_); }
  // A written register value: the clock runs on from it.
  void Set(uint32_t value) { offset_ = static_cast<int32_t>(static_cast<int64_t>(value) - LocalNow()); }
  int32_t Offset() const { return offset_; }
  void SetOffset(int32_t seconds) { offset_ = seconds; }
  void Hold(std::optional<int64_t> seconds) { held_ = seconds; }

 private:
  int32_t offset_ = 0;
  std::optional<int64_t> held_;
};

// The mean flow velocity in m/s of a flow in m3/h through a pipe of the inner diameter in mm; 0 without a pipe.
inline double VelocityOf(double m3h, double innerMm) {
  const double area = 3.14159265358979 / 4 * (innerMm / 1000) * (innerMm / 1000);
  return area > 0 ? m3h / 3600 / area : 0.0;
}

}  // namespace stx::sim
