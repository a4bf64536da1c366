/*
 * Builds the request frames for pDrive, ABB and VLT 6000 converters and reads their answers;
 * sending and receiving are left to the caller. pDrive and VLT frames are text closed by check
 * digits and CR through Framed, while ABB frames are binary and completed by drive_native.
 * Functions that look into an answer take the buffer with the reported length and go through Got,
 * so a length larger than the buffer counts as no answer. Where an optional is returned, empty
 * means a request that cannot be built or an answer that is not accepted.
 */
#include "rig/drive/drive_protocols.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/splpubv.h"
#include "platform/basic/numeric.h"
#include "rig/drive/drive_native.h"

namespace DriveProto {

namespace {

// The bytes of an answer: the count the line reported; nothing when the buffer does not hold that many (a count
// that is not believed is no answer).
std::span<const uint8_t> Got(std::span<const uint8_t> ans, int32_t n) {
  if (n <= 0 || static_cast<size_t>(n) > ans.size()) return {};
  return ans.first(static_cast<size_t>(n));
}

// A whole number with at least two digits ("00" format).
std::string TwoDigits(int32_t v) {
  // Widened before the sign is dropped, since the lowest int32_t has no positive counterpart in 32
  // bits. The sign is not counted as a digit: -5 becomes "-05".
  std::string s = std::to_string(v < 0 ? -static_cast<int64_t>(v) : v);
  if (s.size() < 2) s.insert(0, 1, '0');
  return v < 0 ? "-" + s : s;
}

std::string HexByte(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}

// The decimal value of count digit bytes from start, by the rig's rule (no check that they are digits).
std::optional<double> Digits(std::span<const uint8_t> got, int32_t start, int32_t count) {
  const auto v = SplPubV::DigitsVal(got, start, count);
  if (!v) return std::nullopt;
  return *v;
}

// start byte, body, check digits, CR.
Bytes Framed(uint8_t start, std::string_view body, std::string_view check) {
  Bytes frame;
  frame.reserve(body.size() + check.size() + 2);
  frame.push_back(start);
  for (char c : body) frame.push_back(static_cast<uint8_t>(c));
  for (char c : check) frame.push_back(static_cast<uint8_t>(c));
  frame.push_back(kCR);
  return frame;
}

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

// ---------------------------------------------------------------------------------------------------- pDrive

Bytes PDriveFrame(int32_t address, int32_t n, std::string_view t) {
  const std::string body = TwoDigits(address) + TwoDigits(n) + std::string(t);
  // The check is the XOR of the body's characters, without the start byte: address 1, n 2 and an
  // empty t give "0102", and 30 ^ 31 ^ 30 ^ 32 (hex) = 03, sent as "03".
  uint8_t check = 0;
  for (char c : body) check ^= static_cast<uint8_t>(c);
  return Framed(kSTX, body, HexByte(check));
}

int64_t PDriveHundredths(double f) {
  const double k = std::floor(f * 100 + 0.5);
  // Written as a negated range so that NaN fails it as well; the cast below is then within
  // int64_t. The -1 is a value PDriveEncodable refuses.
  if (!(k > -1e15 && k < 1e15)) return -1;
  return static_cast<int64_t>(k);
}

bool PDriveEncodable(int64_t hundredths) { return hundredths >= 0 && hundredths <= 999999; }

std::string PDriveFreqText(int64_t hundredths) {
  if (!PDriveEncodable(hundredths)) return {};
  std::string s = std::to_string(hundredths);
  // The limit of 999999 keeps the text to six digits, so 6 - s.size() cannot wrap below zero: 5000
  // becomes "005000".
  s.insert(0, 6 - s.size(), '0');
  return s;
}

bool PDriveIsNak(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  return n == kPDriveNakLen && got.size() == kPDriveNakLen && got[3] == kNAK;
}

std::optional<PDriveParam> PDriveParamAnswer(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  if (n != kPDriveParamLen || got.size() != static_cast<size_t>(n)) return std::nullopt;
  return PDriveParam{got[11] != '3'};
}

std::optional<double> PDriveF001Answer(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  if (n != kPDriveParamLen || got.size() != static_cast<size_t>(n)) return std::nullopt;
  const auto v = Digits(got, 4, 8);
  if (!v) return std::nullopt;
  // The digits count hundredths: 00005000 gives 50.0.
  return *v / 100;
}

std::optional<PDriveStatus> PDriveStatusAnswer(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  if (n != kPDriveStatusLen || got.size() != static_cast<size_t>(n)) return std::nullopt;
  const auto f = Digits(got, 3, 8);
  if (!f) return std::nullopt;
  PDriveStatus s;
  // 48 is the character '0', so '0' gives 0 and '1' gives 1; higher characters are held at 1 and
  // lower ones at -1.
  s.run = std::clamp(static_cast<int32_t>(got[26]) - 48, -1, 1);
  s.locked = got[34] != '0';
  s.frequency = *f / 100;
  return s;
}

// Judged by length alone: silence and an answer of exactly 8 bytes are not a completed switch.
bool PDriveSwitchDone(int32_t n) { return n > 0 && n != 8; }

bool PDriveFreqAck(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  return n == kPDriveFreqAckLen && got.size() == 7 && got[0] == kSTX && got[3] == kACK;
}

// ---------------------------------------------------------------------------------------------------- ABB

namespace {
// With at most 127 registers the byte count 2 * c is at most 254 and fits the single byte
// AbbReadValues compares it with.
bool AbbRangeOk(int32_t r, int32_t c) { return c >= 1 && c <= 127 && r >= 0 && r + c <= 9999; }
}  // namespace

std::optional<Bytes> AbbReadFrame(int32_t address, int32_t r, int32_t c) {
  if (!AbbRangeOk(r, c)) return std::nullopt;
  Bytes frame(8, 0);
  frame[0] = static_cast<uint8_t>(address & 0xFF);
  frame[1] = 3;
  // Address and function are filled in before this call because the CRC it appends covers them.
  if (drive_native::PQGetReg2(frame.data(), r, c) != 8) return std::nullopt;
  return frame;
}

std::optional<Bytes> AbbWriteFrame(int32_t address, int32_t r, std::span<const int16_t> values) {
  const auto c = static_cast<int32_t>(values.size());
  if (!AbbRangeOk(r, c)) return std::nullopt;
  Bytes frame(static_cast<size_t>(2 * c + 9), 0);
  frame[0] = static_cast<uint8_t>(address & 0xFF);
  // Two values make a frame of 13 bytes; any other returned length, including 0 for an unavailable
  // library, yields no frame.
  if (drive_native::PQPutInt(frame.data(), r, c, values.data()) != 2 * c + 9) return std::nullopt;
  return frame;
}

std::optional<std::vector<int16_t>> AbbReadValues(std::span<const uint8_t> ans, int32_t n, int32_t c) {
  const auto got = Got(ans, n);
  // The third byte of a read reply is its count of data bytes: three registers asked for must show
  // 6. The limits on c are tested before it sizes the vector.
  if (n <= 5 || c < 1 || c > 127 || got.size() < 3 || got[2] != 2 * c) return std::nullopt;
  std::vector<int16_t> values(static_cast<size_t>(c), 0);
  // A reply with fewer values than asked leaves registers unknown: it is no reply to this request.
  if (drive_native::PRGetReg2(got.data(), got.size(), values.data(), values.size()) != c) return std::nullopt;
  return values;
}

bool AbbWriteDone(int32_t n) { return n > 5; }

// All the run bits must be set; some of them alone do not count as running.
bool AbbRunning(int16_t controlWord) { return (controlWord & kAbbRunBits) == kAbbRunBits; }

std::vector<int16_t> AbbStartSteps(int16_t controlWord) {
  const int32_t b = controlWord & kAbbRunBits;
  std::vector<int16_t> steps;
  // A step whose bits are all present already is left out, so a drive part of the way up is not
  // taken back: b = 7 skips 6 and 7 and goes on with 0x0F and 0x2F. The full run word is sent in
  // any case, as the last step.
  for (int16_t step : {int16_t{6}, int16_t{7}, int16_t{0x0F}, int16_t{0x2F}})
    if ((b & step) != step) steps.push_back(step);
  steps.push_back(kAbbRunBits);
  return steps;
}

std::optional<int16_t> AbbReferenceOf(double f, double fmax) {
  if (!(fmax > 0) || !std::isfinite(fmax) || !std::isfinite(f)) return std::nullopt;
  const double k = std::floor(f * kAbbFullScale / fmax + 0.5);
  // Tested before the cast, because converting a double outside the int16_t range is undefined.
  if (!(k >= std::numeric_limits<int16_t>::min() && k <= std::numeric_limits<int16_t>::max())) return std::nullopt;
  return static_cast<int16_t>(k);
}

bool AbbSameReference(double setFrequency, double fmax, int16_t reference) {
  if (!(fmax > 0)) return false;
  // Compared in whole reference units, as the drive's integer reference cannot carry the fraction
  // of a calculated one.
  return stx::RoundHalfEven(setFrequency * kAbbFullScale / fmax) == reference;
}

double AbbFrequencyOf(int32_t reference, double fmax) { return reference * fmax / kAbbFullScale; }

// ---------------------------------------------------------------------------------------------------- VLT 6000

Bytes VltFrame(int32_t address, std::string_view t) {
  std::string addr = stx::Hex(address);
  if (addr.size() < 2) addr.insert(0, 1, '0');
  const std::string body = addr + std::string(t);
  // The check is the low byte of the character sum, without the '>': address 1 with an empty t
  // gives "01", 30 + 31 = 61 (hex), sent as "61".
  uint32_t sum = 0;
  for (char c : body) sum += static_cast<uint8_t>(c);
  return Framed('>', body, HexByte(static_cast<uint8_t>(sum & 0xFF)));
}

bool VltOk(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  return !got.empty() && got[0] == 'A';
}

bool VltIdentOk(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  static constexpr std::string_view kIdent = "A1061";
  return got.size() >= kIdent.size() && std::equal(kIdent.begin(), kIdent.end(), got.begin());
}

std::optional<float> VltValue(std::span<const uint8_t> ans, int32_t n) {
  const auto got = Got(ans, n);
  // Indexes 3 to 10 hold the value's eight hex digits, hence at least 11 bytes.
  if (!VltOk(ans, n) || got.size() < 11) return std::nullopt;
  std::string hex;
  for (size_t i = 3; i <= 10; ++i) {
    if (!IsHexDigit(got[i])) return std::nullopt;
    hex += static_cast<char>(got[i]);
  }
  return OrvantGf::HexToSng(hex);
}

std::optional<float> VltReferenceOf(double f, double fmax) {
  if (!(fmax > 0) || !std::isfinite(fmax)) return std::nullopt;
  const double s = f * kVltFullScale / fmax;
  // A double beyond the float range must be refused before the narrowing cast, which would be
  // undefined for it.
  if (!std::isfinite(s) || std::fabs(s) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(s);
}

std::string VltSwitchText(bool on) { return std::string(kVltSwitch) + (on ? "1" : "0"); }

std::string VltReferenceText(float reference) {
  return std::string(kVltWriteReference) + OrvantGf::SngToHex(reference);
}

}  // namespace DriveProto
