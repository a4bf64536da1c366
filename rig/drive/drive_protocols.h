#pragma once
// The three languages of the pump frequency converters as pure functions on bytes: the request frames the
// converter object sends and the judgement of what comes back. pDrive speaks ASCII frames with an XOR check, ABB
// ModBus RTU holding registers (0 the control word, 1 the speed reference, 102 the actual frequency), VLT 6000
// ASCII telegrams with an additive check and IEEE singles in hexadecimal.
//
// Apart from the line and the object so that each rule is checked from a table of bytes and fuzzed. An answer is
// judged from the count the line reported (AskRS / AskModBus: above 0 the bytes read, 0 nothing, -1 an error) and
// the buffer it filled; a count beyond what the buffer holds is no answer, and nothing is read past the count.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace DriveProto {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSTX = 2, kACK = 6, kNAK = 21, kCR = 13;

// ---------------------------------------------------------------------------------------------------- pDrive

// Command numbers of a pDrive frame.
constexpr int32_t kPDriveSwitch = 0, kPDriveSetFreq = 1, kPDriveStatus = 3, kPDriveParam = 6;
// Answer lengths the converter gives, and how much the status request waits for.
constexpr int32_t kPDriveParamLen = 15, kPDriveStatusLen = 110, kPDriveFreqAckLen = 7, kPDriveNakLen = 9;

// STX, the address and n as two decimal digits each, t, the XOR of the bytes from the address to the end of t as
// two hex digits, CR. Addresses and numbers beyond two digits are written with all their digits.
Bytes PDriveFrame(int32_t address, int32_t n, std::string_view t);
// A frequency in Hz in the converter's unit of 0.01 Hz: Int(f x 100 + 0.5).
int64_t PDriveHundredths(double f);
// Whether the converter can take that value: six decimal digits, never negative.
bool PDriveEncodable(int64_t hundredths);
// The text of the set-frequency request: the value as six digits ("000000"); "" when not encodable.
std::string PDriveFreqText(int64_t hundredths);
// A 9-byte answer with NAK at byte 3: the converter asks for the same frame once more.
bool PDriveIsNak(std::span<const uint8_t> ans, int32_t n);

// A parameter answer ("A001", "A002"): 15 bytes. locked: its byte 11 is not "3" (the converter is under local
// control and must not be driven from here).
struct PDriveParam {
  bool locked = false;
};
std::optional<PDriveParam> PDriveParamAnswer(std::span<const uint8_t> ans, int32_t n);
// The answer to "F001": 15 bytes, the frequency in 0.01 Hz as 8 digits at bytes 4 to 11, in Hz.
std::optional<double> PDriveF001Answer(std::span<const uint8_t> ans, int32_t n);
// The status answer: 110 bytes; run state from the digit at byte 26 (clamped to -1..1), locked when the digit at
// byte 34 is not "0", the frequency in Hz from the 8 digits at bytes 3 to 10.
struct PDriveStatus {
  int32_t run = -1;
  bool locked = false;
  double frequency = 0;
};
std::optional<PDriveStatus> PDriveStatusAnswer(std::span<const uint8_t> ans, int32_t n);
// Start and stop: done for any answer but one of 8 bytes; silence (or a line error) is no answer and fails.
bool PDriveSwitchDone(int32_t n);
// The set-frequency acknowledgement: 7 bytes, STX at byte 0, ACK at byte 3.
bool PDriveFreqAck(std::span<const uint8_t> ans, int32_t n);

// ---------------------------------------------------------------------------------------------------- ABB

constexpr int32_t kAbbControlWord = 0, kAbbReference = 1, kAbbActualFreq = 102;
// The speed reference of fmax.
constexpr int32_t kAbbFullScale = 20000;
// The low byte of the control word that means running, and the mask it is read with.
constexpr int32_t kAbbRunBits = 0x6F;

// A read of c holding registers from r (function 3): nullopt unless 1 <= c <= 127, r >= 0 and r + c <= 9999.
std::optional<Bytes> AbbReadFrame(int32_t address, int32_t r, int32_t c);
// A write of the values from register r (function 16), under the same limits.
std::optional<Bytes> AbbWriteFrame(int32_t address, int32_t r, std::span<const int16_t> values);
// The values of a read answer of n bytes (the line has checked its CRC and that it is no exception): more than 5
// bytes, its byte count that of exactly c values, and all of them within the answer; nullopt otherwise.
std::optional<std::vector<int16_t>> AbbReadValues(std::span<const uint8_t> ans, int32_t n, int32_t c);
// A write is taken when more than 5 bytes came back.
bool AbbWriteDone(int32_t n);
// The control word says the converter runs: its low byte masked with &H6F is &H6F.
bool AbbRunning(int16_t controlWord);
// The control words that start the converter from the present one, in order: 6 (a pause of 100 ms follows it),
// 7, &H0F, &H2F, each only when its bits are not all set yet, and &H6F always last.
std::vector<int16_t> AbbStartSteps(int16_t controlWord);
// The reference of a frequency, Int(f x 20000 / fmax + 0.5); nullopt when fmax is not above 0 or the value leaves
// the 16-bit register.
std::optional<int16_t> AbbReferenceOf(double f, double fmax);
// Whether the frequency set now already is that reference (rounded half to even, as the converter's last
// reference was computed).
bool AbbSameReference(double setFrequency, double fmax, int16_t reference);
// Hz of a reference.
double AbbFrequencyOf(int32_t reference, double fmax);

// ---------------------------------------------------------------------------------------------------- VLT 6000

// The speed reference of fmax.
constexpr int32_t kVltFullScale = 16384;

// ">", the address in hex (two digits at least), t, the sum of the address digits and of t modulo 256 as two hex
// digits, CR.
Bytes VltFrame(int32_t address, std::string_view t);
// A telegram was taken: at least one byte and byte 0 is "A".
bool VltOk(std::span<const uint8_t> ans, int32_t n);
// The identification answer begins with "A1061".
bool VltIdentOk(std::span<const uint8_t> ans, int32_t n);
// The value of an answer: the single whose bits are the 8 hex characters at bytes 3 to 10; nullopt when the
// answer was not taken, is shorter, or those are no hex digits.
std::optional<float> VltValue(std::span<const uint8_t> ans, int32_t n);
// The reference of a frequency, f x 16384 / fmax as a single; nullopt when fmax is not above 0 or the value is no
// finite single.
std::optional<float> VltReferenceOf(double f, double fmax);
// The telegrams.
inline constexpr std::string_view kVltIdent = "F", kVltReadFreq = "110303", kVltReadFmax = "150C02",
                                  kVltReadReference = "130003", kVltSwitch = "7204040", kVltWriteReference = "720300";
// "7204040" followed by "1" to start or "0" to stop.
std::string VltSwitchText(bool on);
// "720300" followed by the reference's bits in hex, without leading zeros.
std::string VltReferenceText(float reference);

}  // namespace DriveProto
