#pragma once
// The program's access to the exported functions of Chronet and OrvantCF. Each export is bound by name the first
// time it is called: the library is loaded (beside the program, else through the library search path, which
// holds the program's folder through its run path) and the export looked up in it. Nothing here throws. When a
// library or an export cannot be had, the call returns that export's failure value (listed with each function;
// functions without a result do nothing) and LastError() tells why in the program's words, for example
// "Не найдена функция TmNow в библиотеке Chronet". A failed binding is not retried until SetLibraryFolder.
// One thread, as the whole program.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "native/timing/tmdiff.h"

namespace stx::native {

enum class Library { Chronet, OrvantCF };

// Text of the latest failed binding; empty when none has failed since ClearError.
const std::string& LastError();
void ClearError();

// Loads a library and looks up every one of its exports now (the program's start-up check); false with
// LastError() when something is missing. Later calls bind as usual.
bool BindAll(Library lib);

// Folder to load both libraries from, and only from there; empty (the default) = beside the program, then the
// library search path. Drops every binding made so far.
void SetLibraryFolder(const std::string& folder);

// Wrap-safe difference of two TmNow readings (see native/timing/tmdiff.h).
using ::TmDiff;

using Progress = int32_t(int32_t periods);                  // Chronet's Generator: 0 stops it
using Compare = int32_t(const void* first, const void* second);  // OrvantCF's sorts

// Results of the bounded reply unpackers besides the number of values.
inline constexpr int kReplyException = -1;  // exception reply; its exception code is byte 2
inline constexpr int kReplyUnusable = -2;   // see PRGetReg2 below

namespace chronet {
int32_t TmNow();                                  // failure -1
void TmOutInit();
int32_t TmBegin();                                // failure -1
int32_t TmElapsed(int32_t restart);               // failure 0
int32_t TmOutSet(uint32_t ms);                    // failure -1
int32_t TmOutGet(int32_t* handle);                // failure 0
void TmOutClear(int32_t* handle);
int32_t TestFrqP(uint32_t ms);                    // failure 0
int32_t Generator(int32_t port, uint32_t periods, double f, int32_t value, int32_t mask, int32_t interval,
                  Progress* progress);            // failure 0
int32_t DgrSector(double x, double y);            // failure -1
}  // namespace chronet

namespace orvantcf {
int32_t CRC16(uint8_t* buffer, int32_t n);        // failure -1, nothing written
int32_t CRC16Check(const uint8_t* buffer, int32_t n);       // failure 0
int16_t CRCGENIbus(uint8_t* buffer, int32_t n);   // failure 0
int32_t CRCGENIbusCheck(const uint8_t* buffer, int32_t n);  // failure 0
uint8_t CkSumm(uint8_t* frame);                   // failure 0
void Reverse2(void* destination, const void* source);
void Reverse4(void* destination, const void* source);
int16_t PQGetReg2(uint8_t* frame, int32_t first, int32_t second);                 // failure 0
int32_t PQPutInt(uint8_t* frame, int32_t start, int32_t count, const int16_t* values);   // failure 0
int32_t PQPutLong(uint8_t* frame, int32_t start, int32_t count, const int32_t* values);  // failure 0
// The exports as they are: they trust the reply's byte count. Program code uses the bounded forms below.
int16_t PRGetReg2(const uint8_t* reply, int16_t* values);   // failure -1
int16_t PRGetReg4(const uint8_t* reply, int32_t* values);   // failure -1
// Bounded forms: `received` bytes of the reply are valid and the destination holds `capacity` values (the count
// requested). Returns the number of values unpacked, kReplyException for an exception reply, or kReplyUnusable,
// with the destination untouched, when the reply is shorter than its 3-byte header or than its byte count claims,
// when it carries more values than the destination holds, or when the library cannot be had (LastError).
int PRGetReg2(const uint8_t* reply, size_t received, int16_t* values, size_t capacity);
int PRGetReg4(const uint8_t* reply, size_t received, int32_t* values, size_t capacity);
inline int PRGetReg2(std::span<const uint8_t> reply, std::span<int16_t> values) {
  return PRGetReg2(reply.data(), reply.size(), values.data(), values.size());
}
inline int PRGetReg4(std::span<const uint8_t> reply, std::span<int32_t> values) {
  return PRGetReg4(reply.data(), reply.size(), values.data(), values.size());
}

double reg_d(const double* x, const double* y, uint32_t n, double* k, double* b);        // failure -1
double reg_dw(const double* x, const double* y, uint32_t n, double* k, double* b);       // failure -1
double reg_dr(const double* x, const double* y, uint32_t n, double* k, double* b);       // failure -1
double reg_shift(const double* x, const double* y, uint32_t n, double* k, double* b);    // failure -1
double reg_shiftw(const double* x, const double* y, uint32_t n, double* k, double* b);   // failure -1
double Abs_dw(const double* x, const double* y, uint32_t n, double* k, double* b, double step,
              int32_t iterations);                                                      // failure -1

int32_t VerRegId(const char* text);               // failure -1
int16_t ChgDmrVal(int32_t row, int16_t diameter); // failure 0
float FrqOut(int16_t code);                       // failure 0
int16_t From866(int16_t code);                    // failure: the code unchanged
void Cvt866(uint8_t* buffer, int16_t n);
double DensityW(double t, double p);              // failure 0
double VjazW(double t);                           // failure 0
double WavVelW(double t);                         // failure 0

void SortPtr(int32_t n, void* base, Compare* compare);
void SortArr(int32_t n, void* base, int32_t size, Compare* compare);
int32_t SetOvalRgn(int64_t window);                       // failure 0
int32_t SetOvalRgnM(int64_t window, const int32_t* rect); // failure 0
int32_t TestFrqP(uint32_t n);                     // failure 0
int32_t TmWaitSet(int32_t ms);                    // failure 0
int32_t TmWaitAdd(int32_t ms);                    // failure 0
int32_t TmWaitGet();                              // failure 0
int32_t Generator(int32_t port, int32_t periods, int32_t f, int32_t value, int32_t mask);  // failure 0
int64_t GetHPC();                                 // failure 0
int32_t RdTSC();                                  // failure 0
}  // namespace orvantcf

// Every export whose name is its library's alone is reachable directly as stx::native::Name; TestFrqP and
// Generator, which both libraries export, only as chronet:: or orvantcf::.
using chronet::TmNow;
using chronet::TmOutInit;
using chronet::TmBegin;
using chronet::TmElapsed;
using chronet::TmOutSet;
using chronet::TmOutGet;
using chronet::TmOutClear;
using chronet::DgrSector;
using orvantcf::CRC16;
using orvantcf::CRC16Check;
using orvantcf::CRCGENIbus;
using orvantcf::CRCGENIbusCheck;
using orvantcf::CkSumm;
using orvantcf::Reverse2;
using orvantcf::Reverse4;
using orvantcf::PQGetReg2;
using orvantcf::PQPutInt;
using orvantcf::PQPutLong;
using orvantcf::PRGetReg2;
using orvantcf::PRGetReg4;
using orvantcf::reg_d;
using orvantcf::reg_dw;
using orvantcf::reg_dr;
using orvantcf::reg_shift;
using orvantcf::reg_shiftw;
using orvantcf::Abs_dw;
using orvantcf::VerRegId;
using orvantcf::ChgDmrVal;
using orvantcf::FrqOut;
using orvantcf::From866;
using orvantcf::Cvt866;
using orvantcf::DensityW;
using orvantcf::VjazW;
using orvantcf::WavVelW;
using orvantcf::SortPtr;
using orvantcf::SortArr;
using orvantcf::SetOvalRgn;
using orvantcf::SetOvalRgnM;
using orvantcf::TmWaitSet;
using orvantcf::TmWaitAdd;
using orvantcf::TmWaitGet;
using orvantcf::GetHPC;
using orvantcf::RdTSC;

}  // namespace stx::native
