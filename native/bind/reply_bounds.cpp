/*
 * Compares a reply's byte count with the bytes received and the room in the destination, and runs
 * the unpacker only when both suffice.
 */
#include "native/bind/reply_bounds.h"

namespace stx::native::detail {
namespace {

constexpr int kException = -1;
constexpr int kUnusable = -2;

template <class T, class Fn>
int Unpack(Fn* unpack, const uint8_t* reply, size_t received, T* values, size_t capacity) {
  if (!reply || received < 3) return kUnusable;
  // Tested before byte 2 is taken as a length, since an exception reply holds its code there.
  if (reply[1] & 0x80) return kException;
  size_t bytes = reply[2];
  if (3 + bytes > received) return kUnusable;
  size_t count = bytes / sizeof(T);
  if (count > capacity || (count > 0 && !values) || !unpack) return kUnusable;
  return unpack(reply, values);
}

}  // namespace

int UnpackReg2(Reg2Fn* unpack, const uint8_t* reply, size_t received, int16_t* values, size_t capacity) {
  return Unpack(unpack, reply, received, values, capacity);
}

int UnpackReg4(Reg4Fn* unpack, const uint8_t* reply, size_t received, int32_t* values, size_t capacity) {
  return Unpack(unpack, reply, received, values, capacity);
}

}  // namespace stx::native::detail
