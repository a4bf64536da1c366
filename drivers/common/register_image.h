#pragma once
// The register image a meter driver keeps of its device: banks of holding and read-only registers by type, each a
// fixed run of elements sized from the model's register map. A unit of its own so that every family sizes its image
// from its own map and hands the primitives (modbus.h) runs of it, never bare pointers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace drv {

// One bank of a register image, elements 0..last. A get outside the bank reads 0 and a let outside it changes
// nothing, as the meters' service windows rely on when they walk a table past a model's registers.
template <typename T>
class RegImage {
 public:
  explicit RegImage(int32_t last) : v_(static_cast<size_t>(last < -1 ? 0 : last + 1), T{}) {}
  T operator()(int32_t i) const { return In(i) ? v_[static_cast<size_t>(i)] : T{}; }
  void Set(int32_t i, T value) {
    if (In(i)) v_[static_cast<size_t>(i)] = value;
  }
  // Element first and every one after it; empty when first lies outside.
  std::span<T> From(int32_t first) {
    return In(first) ? std::span<T>(v_).subspan(static_cast<size_t>(first)) : std::span<T>();
  }
  std::span<const T> From(int32_t first) const {
    return In(first) ? std::span<const T>(v_).subspan(static_cast<size_t>(first)) : std::span<const T>();
  }
  std::span<T> All() { return v_; }
  int32_t Last() const { return static_cast<int32_t>(v_.size()) - 1; }
  bool In(int32_t i) const { return i >= 0 && static_cast<size_t>(i) < v_.size(); }

 private:
  std::vector<T> v_;
};

// The last index of each bank of a model's register image, from its register map; a bank the model lacks stays at -1
// (empty: every get reads 0, every let changes nothing).
struct ImageSizes {
  int32_t WByte = -1, WChr = -1, WInt = -1, WLng = -1, WSng = -1;
  int32_t RByte = -1, RChr = -1, RInt = -1, RLng = -1, RSng = -1;
};

// The banks of a model's register image: holding bytes (coils), Chr, Int, Lng and Sng registers that the driver writes
// (W) and those it only reads (R), with the MReg... get/let pairs the driver's members and windows use. A get outside
// a bank reads 0, a let outside it changes nothing.
class RegisterImage {
 public:
  explicit RegisterImage(const ImageSizes& s)
      : WByte(s.WByte), WChr(s.WChr), WInt(s.WInt), WLng(s.WLng), WSng(s.WSng), RByte(s.RByte), RChr(s.RChr),
        RInt(s.RInt), RLng(s.RLng), RSng(s.RSng) {}

  RegImage<uint8_t> WByte;
  RegImage<int16_t> WChr;
  RegImage<int16_t> WInt;
  RegImage<int32_t> WLng;
  RegImage<float> WSng;
  RegImage<uint8_t> RByte;
  RegImage<int16_t> RChr;
  RegImage<int16_t> RInt;
  RegImage<int32_t> RLng;
  RegImage<float> RSng;
  uint8_t MRegWByte(int32_t i) const { return WByte(i); }
  void MRegWByte(int32_t i, uint8_t v) { WByte.Set(i, v); }
  int16_t MRegWChr(int32_t i) const { return WChr(i); }
  void MRegWChr(int32_t i, int16_t v) { WChr.Set(i, v); }
  int16_t MRegWInt(int32_t i) const { return WInt(i); }
  void MRegWInt(int32_t i, int16_t v) { WInt.Set(i, v); }
  int32_t MRegWLng(int32_t i) const { return WLng(i); }
  void MRegWLng(int32_t i, int32_t v) { WLng.Set(i, v); }
  float MRegWSng(int32_t i) const { return WSng(i); }
  void MRegWSng(int32_t i, float v) { WSng.Set(i, v); }
  uint8_t MRegRByte(int32_t i) const { return RByte(i); }
  int16_t MRegRChr(int32_t i) const { return RChr(i); }
  int16_t MRegRInt(int32_t i) const { return RInt(i); }
  int32_t MRegRLng(int32_t i) const { return RLng(i); }
  float MRegRSng(int32_t i) const { return RSng(i); }
};

}  // namespace drv
