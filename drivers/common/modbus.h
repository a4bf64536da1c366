#pragma once
// The ModBus register primitives every meter family uses on the device line, and the waits of its command polls.
//
// A primitive is handed a run (an image run: the element the values start at and everything after it, or a caller's
// own variable), never a bare pointer: a reply, however long its byte count claims it is, can only fill what the run
// holds, and a run that cannot take the count asked for is refused before anything is sent. The frames are packed and
// unpacked by the binder's OrvantCF routines only; frames.h holds those steps as pure functions on bytes.
#include <cstdint>
#include <functional>
#include <span>

class RS232QRN;

namespace drv {

// ---------------------------------------------------------------------------------------------------- primitives
// Where the requests go: the line, the slave address put in byte 0, the attempts of every exchange.
struct Link {
  RS232QRN* line = nullptr;
  uint8_t node = 1;
  int16_t repeats = 3;
};

// Register banks of the meters by their base address; a 32-bit element takes two registers.
inline constexpr int32_t kChrBase = 0x0000;
inline constexpr int32_t kIntBase = 0x4000;
inline constexpr int32_t kLngBase = 0x8000;
inline constexpr int32_t kSngBase = 0xC000;

// ModBus function codes the meters answer.
inline constexpr uint8_t kFnReadCoils = 1;
inline constexpr uint8_t kFnReadDiscrete = 2;
inline constexpr uint8_t kFnReadHolding = 3;
inline constexpr uint8_t kFnReadInput = 4;
inline constexpr uint8_t kFnWriteCoil = 5;
inline constexpr uint8_t kFnStatus = 7;
inline constexpr uint8_t kFnWriteMany = 16;

// Reads count values from the low 16 bits of address on with function fn (3 holding, 4 input) into run[0..]. The
// number of values stored, or -1 for every failure (no answer, transfer error, exception, a reply shorter than 6
// bytes or carrying more values than asked) with run untouched; a run shorter than count sends nothing. lenans is
// the answer length the line waits for; below 0 one byte more than the regular reply, 0 none (the line's default).
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int16_t> run,
                 int32_t lenans = -1);
// The same for count 32-bit values (2 x count registers), high register first.
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int32_t> run,
                 int32_t lenans = -1);
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<float> run,
                 int32_t lenans = -1);

// Writes the first count values of run with function 16 from address on. The exchange's result: above 0 the
// reply's length, 0 no answer, -1 transfer error (also for a run shorter than count: nothing is sent), -2 exception.
// lenans as for the reads (the regular reply is 8 bytes).
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int16_t> run, int32_t lenans = 9);
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int32_t> run, int32_t lenans = 9);
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const float> run, int32_t lenans = 9);

// Reads count coils (fn 1) or discrete inputs (fn 2) from start (both sent as one byte) into bits[start + k] as 1
// or 0; bits is the whole bank. Only the bits the reply carries are stored, and only within bits. The reply's byte
// count field, or -1 (bits untouched).
int32_t ReadBits(const Link& link, uint8_t fn, int32_t start, int32_t count, std::span<uint8_t> bits);
// Switches coil cell on (val non-zero: 0xFF00) or off; the exchange's result.
int32_t WriteCoil(const Link& link, int32_t cell, int32_t val);
// Function 7: the status byte into stat and the reply's length, or -1 with stat unchanged.
int32_t ReadStatus(const Link& link, int32_t& stat);

// ---------------------------------------------------------------------------------------------------- waits
// The longest a command poll (references, standard settings, detector calibration) waits for the meter to clear
// its command before the command counts as failed: a meter that never clears it must not hold the rig for good.
// 60 s unless set (tests shorten it); 0 or less restores the default.
int32_t PollLimitMs();
void PollLimitMs(int32_t ms);
// Milliseconds since an arbitrary start, for the poll limit.
uint64_t NowMs();
// Waits ms through the sleeper; with doEvents the window system runs once afterwards.
void Wait(int32_t ms, bool doEvents);
// What Wait sleeps with: stx::Sleep unless replaced (tests drive it); an empty one restores stx::Sleep.
using Sleeper = std::function<void(uint32_t ms)>;
void WaitSleeper(Sleeper sleeper);

}  // namespace drv
