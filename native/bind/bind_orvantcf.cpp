// Typed accessors of the OrvantCF exports: the prototypes of orvantcf.h give each bound address its type.
#include <type_traits>

#include "native/bind/binding.h"
#include "native/bind/reply_bounds.h"
#include "native/commonfn/orvantcf.h"

namespace stx::native::orvantcf {

// Passes calls on to the OrvantCF functions of the same names and adds no calculation of its own.
// STX_BIND supplies fn for the export; when fn is null the wrapper answers a fallback chosen for
// that function, and buffers or output pointers are left untouched. The two sized register readers
// are the exception to plain forwarding: they go through a helper that also receives the buffer
// sizes. The assertion keeps Compare the same type as the library's own, so a caller's comparison
// pointer passes on without a cast.
static_assert(std::is_same_v<Compare, OrvantCompare>);
constexpr Library kLib = Library::OrvantCF;

int32_t CRC16(uint8_t* buffer, int32_t n) {
  STX_BIND(kLib, CRC16);
  return fn ? fn(buffer, n) : -1;
}

// The fallback is 0, not the -1 of CRC16, so the two results cannot be tested for a missing export
// in the same way.
int32_t CRC16Check(const uint8_t* buffer, int32_t n) {
  STX_BIND(kLib, CRC16Check);
  return fn ? fn(buffer, n) : 0;
}

int16_t CRCGENIbus(uint8_t* buffer, int32_t n) {
  STX_BIND(kLib, CRCGENIbus);
  return fn ? fn(buffer, n) : 0;
}

int32_t CRCGENIbusCheck(const uint8_t* buffer, int32_t n) {
  STX_BIND(kLib, CRCGENIbusCheck);
  return fn ? fn(buffer, n) : 0;
}

uint8_t CkSumm(uint8_t* frame) {
  STX_BIND(kLib, CkSumm);
  return fn ? fn(frame) : 0;
}

// With fn null the destination is not written, so a caller that reads it afterwards needs a value
// there beforehand.
void Reverse2(void* destination, const void* source) {
  STX_BIND(kLib, Reverse2);
  if (fn) fn(destination, source);
}

void Reverse4(void* destination, const void* source) {
  STX_BIND(kLib, Reverse4);
  if (fn) fn(destination, source);
}

int16_t PQGetReg2(uint8_t* frame, int32_t first, int32_t second) {
  STX_BIND(kLib, PQGetReg2);
  return fn ? fn(frame, first, second) : 0;
}

int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values) {
  STX_BIND(kLib, PQPutInt);
  return fn ? fn(frame, start, count, values) : 0;
}

int32_t PQPutLong(uint8_t* frame, int32_t start, int32_t count, const int32_t* values) {
  STX_BIND(kLib, PQPutLong);
  return fn ? fn(frame, start, count, values) : 0;
}

// This form carries no sizes: the caller must know that the reply is complete and that values has
// room for what it holds. The overload with received and capacity passes both on.
int16_t PRGetReg2(const uint8_t* reply, int16_t* values) {
  STX_BIND(kLib, PRGetReg2);
  return fn ? fn(reply, values) : -1;
}

int16_t PRGetReg4(const uint8_t* reply, int32_t* values) {
  STX_BIND(kLib, PRGetReg4);
  return fn ? fn(reply, values) : -1;
}

// Binds the same export as the two-argument overload but lets UnpackReg2 call it, with both sizes
// at hand. The null test comes first because the helper is handed fn itself; the answer is then
// kReplyUnusable and values stays untouched.
int PRGetReg2(const uint8_t* reply, size_t received, int16_t* values, size_t capacity) {
  STX_BIND(kLib, PRGetReg2);
  if (!fn) return kReplyUnusable;
  return detail::UnpackReg2(fn, reply, received, values, capacity);
}

int PRGetReg4(const uint8_t* reply, size_t received, int32_t* values, size_t capacity) {
  STX_BIND(kLib, PRGetReg4);
  if (!fn) return kReplyUnusable;
  return detail::UnpackReg4(fn, reply, received, values, capacity);
}

// With fn null the answer is -1.0 and neither *k nor *b is written, so the result has to be looked
// at before the two are used.
double reg_d(const double* x, const double* y, uint32_t n, double* k, double* b) {
  STX_BIND(kLib, reg_d);
  return fn ? fn(x, y, n, k, b) : -1;
}

double reg_dw(const double* x, const double* y, uint32_t n, double* k, double* b) {
  STX_BIND(kLib, reg_dw);
  return fn ? fn(x, y, n, k, b) : -1;
}

double reg_dr(const double* x, const double* y, uint32_t n, double* k, double* b) {
  STX_BIND(kLib, reg_dr);
  return fn ? fn(x, y, n, k, b) : -1;
}

double reg_shift(const double* x, const double* y, uint32_t n, double* k, double* b) {
  STX_BIND(kLib, reg_shift);
  return fn ? fn(x, y, n, k, b) : -1;
}

double reg_shiftw(const double* x, const double* y, uint32_t n, double* k, double* b) {
  STX_BIND(kLib, reg_shiftw);
  return fn ? fn(x, y, n, k, b) : -1;
}

double Abs_dw(const double* x, const double* y, uint32_t n, double* k, double* b, double step, int32_t iterations) {
  STX_BIND(kLib, Abs_dw);
  return fn ? fn(x, y, n, k, b, step, iterations) : -1;
}

int32_t VerRegId(const char* text) {
  STX_BIND(kLib, VerRegId);
  return fn ? fn(text) : -1;
}

int16_t ChgDmrVal(int32_t row, int16_t diameter) {
  STX_BIND(kLib, ChgDmrVal);
  return fn ? fn(row, diameter) : 0;
}

float FrqOut(int16_t code) {
  STX_BIND(kLib, FrqOut);
  return fn ? fn(code) : 0;
}

// The fallback is the input itself, not a fixed number: with fn null, code 130 comes back as 130,
// so text stays unconverted instead of being lost.
int16_t From866(int16_t code) {
  STX_BIND(kLib, From866);
  return fn ? fn(code) : code;
}

void Cvt866(uint8_t* buffer, int16_t n) {
  STX_BIND(kLib, Cvt866);
  if (fn) fn(buffer, n);
}

// The fallback is 0, so a caller that divides by the result must test it first.
double DensityW(double t, double p) {
  STX_BIND(kLib, DensityW);
  return fn ? fn(t, p) : 0;
}

double VjazW(double t) {
  STX_BIND(kLib, VjazW);
  return fn ? fn(t) : 0;
}

double WavVelW(double t) {
  STX_BIND(kLib, WavVelW);
  return fn ? fn(t) : 0;
}

// With fn null the elements keep the order they came in, and nothing tells the caller so.
void SortPtr(int32_t n, void* base, Compare* compare) {
  STX_BIND(kLib, SortPtr);
  if (fn) fn(n, base, compare);
}

void SortArr(int32_t n, void* base, int32_t size, Compare* compare) {
  STX_BIND(kLib, SortArr);
  if (fn) fn(n, base, size, compare);
}

int32_t SetOvalRgn(int64_t window) {
  STX_BIND(kLib, SetOvalRgn);
  return fn ? fn(window) : 0;
}

int32_t SetOvalRgnM(int64_t window, const int32_t* rect) {
  STX_BIND(kLib, SetOvalRgnM);
  return fn ? fn(window, rect) : 0;
}

int32_t TestFrqP(uint32_t n) {
  STX_BIND(kLib, TestFrqP);
  return fn ? fn(n) : 0;
}

int32_t TmWaitSet(int32_t ms) {
  STX_BIND(kLib, TmWaitSet);
  return fn ? fn(ms) : 0;
}

int32_t TmWaitAdd(int32_t ms) {
  STX_BIND(kLib, TmWaitAdd);
  return fn ? fn(ms) : 0;
}

int32_t TmWaitGet() {
  STX_BIND(kLib, TmWaitGet);
  return fn ? fn() : 0;
}

// Unlike the Chronet function of this name, f is a whole number here and there is no interval or
// progress argument; the namespace and kLib keep the two apart.
int32_t Generator(int32_t port, int32_t periods, int32_t f, int32_t value, int32_t mask) {
  STX_BIND(kLib, Generator);
  return fn ? fn(port, periods, f, value, mask) : 0;
}

// With fn null every reading is 0, so the difference of two readings is 0 too and a loop waiting
// for it to grow would not end.
int64_t GetHPC() {
  STX_BIND(kLib, GetHPC);
  return fn ? fn() : 0;
}

int32_t RdTSC() {
  STX_BIND(kLib, RdTSC);
  return fn ? fn() : 0;
}

}  // namespace stx::native::orvantcf
