// The converter protocols as bytes: the frames built for each request and the judgement of each answer, from
// tables of cases, without a line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rig/drive/drive_protocols.h"
#include "sim/modbus_slave.h"

namespace drivetest {
namespace {

namespace P = DriveProto;
using Bytes = std::vector<uint8_t>;

// The text ends at its first NUL when B gets a literal, so a byte of 0x00 has to be written as a
// Bytes list instead.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An answer of n bytes filled with "0", with the given characters at their places.
Bytes Answer(size_t n, std::vector<std::pair<size_t, std::string>> at) {
  // The fill is the character '0', not a zero byte, so each place a case leaves alone still reads
  // as a valid digit. Nothing checks the places: position plus text length must stay within n.
  Bytes a(n, '0');
  for (auto& [pos, text] : at)
    for (size_t i = 0; i < text.size(); ++i) a[pos + i] = static_cast<uint8_t>(text[i]);
  return a;
}

// The answer functions take the count apart from the buffer. N gives the honest count; other cases
// pass a different one on purpose.
int32_t N(const Bytes& b) { return static_cast<int32_t>(b.size()); }

// ---------------------------------------------------------------------------------------------------- pDrive

TEST(PDriveFrames, AddressCommandTextCheckAndCr) {
  // The check is the XOR of the characters after 0x02: 30^31^30^30^31 = 0x30, sent as the two
  // characters "30" (0x33, 0x30). Including the leading 0x02 would give "32".
  EXPECT_EQ(P::PDriveFrame(1, 0, "1"), (Bytes{0x02, 0x30, 0x31, 0x30, 0x30, 0x31, 0x33, 0x30, 0x0D}));
  struct Case {
    int32_t address, n;
    std::string t, body;
  };
  const Case cases[] = {
      {1, 6, "A001", "0106A001"},
      {12, 3, "", "1203"},
      {7, 1, "003750", "0701003750"},
      {123, 0, "0", "123000"},  // more digits than two: all of them
  };
  for (const Case& c : cases) {
    const Bytes f = P::PDriveFrame(c.address, c.n, c.t);
    // The check is worked out here independently of the frame builder. For "1203" the XOR is 0, so
    // the expected text is "00": both digits are sent even when the value is small.
    uint8_t x = 0;
    for (char ch : c.body) x ^= static_cast<uint8_t>(ch);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", x);
    EXPECT_EQ(f, B("\x02" + c.body + hex + "\r")) << c.body;
  }
}

TEST(PDriveFrames, FrequencyInHundredthsAsSixDigits) {
  struct Case {
    double hz;
    int64_t k;
    std::string text;
  };
  // An empty text marks a value that must not be encoded. The six digits allow 0 to 999999
  // hundredths, so 10000 Hz (1000000) and -0.01 Hz (-1) fall just outside. 0.005 Hz is half a
  // hundredth and goes up to 1, not to the even 0.
  const Case cases[] = {
      {37.5, 3750, "003750"}, {0, 0, "000000"},         {0.004, 0, "000000"},
      {0.005, 1, "000001"},   {49.999, 5000, "005000"}, {9999.99, 999999, "999999"},
      {10000, 1000000, ""},   {-0.01, -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(P::PDriveHundredths(c.hz), c.k) << c.hz;
    EXPECT_EQ(P::PDriveEncodable(c.k), !c.text.empty()) << c.hz;
    EXPECT_EQ(P::PDriveFreqText(c.k), c.text) << c.hz;
  }
  // Neither value fits an integer, and a plain cast of it would be undefined in C++. The
  // conversion must therefore yield a number that the range check refuses.
  EXPECT_FALSE(P::PDriveEncodable(P::PDriveHundredths(NAN)));
  EXPECT_FALSE(P::PDriveEncodable(P::PDriveHundredths(1e300)));
}

TEST(PDriveAnswers, LengthsAndPlaces) {
  const Bytes nak = Answer(9, {{0, "\x02"}, {3, "\x15"}});
  EXPECT_TRUE(P::PDriveIsNak(nak, 9));
  EXPECT_FALSE(P::PDriveIsNak(nak, 8)) << "only a 9-byte answer";
  EXPECT_FALSE(P::PDriveIsNak(Answer(9, {{3, "\x06"}}), 9));

  EXPECT_EQ(P::PDriveParamAnswer(Answer(15, {{11, "3"}}), 15)->locked, false);
  EXPECT_EQ(P::PDriveParamAnswer(Answer(15, {{11, "1"}}), 15)->locked, true);
  EXPECT_FALSE(P::PDriveParamAnswer(Answer(14, {{11, "3"}}), 14));
  EXPECT_FALSE(P::PDriveParamAnswer(Answer(16, {{11, "3"}}), 16));
  EXPECT_FALSE(P::PDriveParamAnswer(Answer(10, {}), 15)) << "a count beyond the buffer is not believed";

  // The eight places from 4 on are decimal hundredths: 3750 gives 37.5.
  EXPECT_DOUBLE_EQ(*P::PDriveF001Answer(Answer(15, {{4, "00003750"}}), 15), 37.5);
  // Taken as byte minus '0', 0xFF counts 207, and eight of them make 207 * 11111111 = 2299999977,
  // above the signed 32-bit limit of 2147483647.
  EXPECT_FALSE(P::PDriveF001Answer(Answer(15, {{4, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}}), 15))
      << "digits beyond the 32 bits of the rule";

  struct Status {
    std::string run, lock;
    int32_t state;
    bool locked;
  };
  // The state is the character minus '0', passed on as a number and not narrowed to on or off: "7"
  // stays 7, and "/", the character just before '0', gives -1.
  const Status statuses[] = {{"1", "0", 1, false}, {"0", "0", 0, false}, {"7", "1", 1, true}, {"/", "0", -1, false}};
  for (const Status& s : statuses) {
    // The frequency starts at place 3 here, one earlier than in the F001 answer.
    const auto st = P::PDriveStatusAnswer(Answer(110, {{3, "00004250"}, {26, s.run}, {34, s.lock}}), 110);
    ASSERT_TRUE(st) << s.run;
    EXPECT_EQ(st->run, s.state) << s.run;
    EXPECT_EQ(st->locked, s.locked) << s.run;
    EXPECT_DOUBLE_EQ(st->frequency, 42.5);
  }
  EXPECT_FALSE(P::PDriveStatusAnswer(Answer(109, {}), 109));
}

TEST(PDriveAnswers, StartAndStopNeedAnAnswerOtherThanEightBytes) {
  // Silence (or a line error) is no answer: the converter may not have heard the command at all.
  const std::pair<int32_t, bool> cases[] = {{-1, false}, {0, false}, {1, true}, {7, true},
                                            {8, false},  {9, true},  {96, true}};
  // Only the count is handed over, so the content of the answer plays no part; 7 and 9 pin both
  // sides of the refused length.
  for (auto [n, done] : cases) EXPECT_EQ(P::PDriveSwitchDone(n), done) << n;
}

TEST(PDriveAnswers, FrequencyAcknowledgement) {
  // An acknowledgement needs all of these: 7 bytes, 0x02 at place 0 and 0x06 at place 3. The
  // refusals below each break one condition, and the last claims 7 bytes of a 4-byte buffer.
  EXPECT_TRUE(P::PDriveFreqAck(Answer(7, {{0, "\x02"}, {3, "\x06"}}), 7));
  EXPECT_FALSE(P::PDriveFreqAck(Answer(7, {{0, "\x02"}, {3, "\x15"}}), 7));
  EXPECT_FALSE(P::PDriveFreqAck(Answer(7, {{0, "\x03"}, {3, "\x06"}}), 7));
  EXPECT_FALSE(P::PDriveFreqAck(Answer(8, {{0, "\x02"}, {3, "\x06"}}), 8));
  EXPECT_FALSE(P::PDriveFreqAck(Answer(4, {{0, "\x02"}, {3, "\x06"}}), 7));
}

// ---------------------------------------------------------------------------------------------------- ABB

TEST(AbbFrames, ReadsAndWritesWithinTheLimits) {
  // Register and count go high byte first, but the CRC goes low byte first. The register number is
  // sent as given, with no offset of one.
  EXPECT_EQ(*P::AbbReadFrame(1, 0, 2), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
  const Bytes read102 = *P::AbbReadFrame(7, 102, 1);
  EXPECT_EQ(Bytes(read102.begin(), read102.begin() + 6), (Bytes{7, 3, 0, 102, 0, 1}));
  EXPECT_TRUE(stx::sim::CrcOk(read102));
  const int16_t ref[] = {20000};
  const Bytes write = *P::AbbWriteFrame(1, 1, ref);
  EXPECT_EQ(Bytes(write.begin(), write.end() - 2), (Bytes{1, 16, 0, 1, 0, 1, 2, 0x4E, 0x20}));
  EXPECT_TRUE(stx::sim::CrcOk(write));

  struct Case {
    int32_t r, c;
    bool ok;
  };
  // The count must be 1 to 127 and register plus count at most 9999: 9872 + 127 = 9999 passes,
  // 9999 + 1 does not. Reads and writes share these limits.
  const Case cases[] = {{0, 1, true},   {0, 127, true},  {0, 128, false},  {0, 0, false},
                        {-1, 1, false}, {9998, 1, true}, {9999, 1, false}, {9872, 127, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(P::AbbReadFrame(1, c.r, c.c).has_value(), c.ok) << c.r << "+" << c.c;
    // The clamp keeps a negative count from turning into a huge size; a count of 0 gives an empty
    // list, which the write must refuse.
    const std::vector<int16_t> values(static_cast<size_t>(std::max(c.c, 0)), 0);
    EXPECT_EQ(P::AbbWriteFrame(1, c.r, values).has_value(), c.ok) << c.r << "+" << c.c;
  }
}

TEST(AbbAnswers, ValuesOnlyFromAReplyThatHoldsThemAll) {
  Bytes two{1, 3, 4, 0x00, 0x6F, 0x4E, 0x20};
  stx::sim::AppendCrc(two);
  const auto v = P::AbbReadValues(two, N(two), 2);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (std::vector<int16_t>{0x6F, 20000}));
  EXPECT_FALSE(P::AbbReadValues(two, 5, 2)) << "not more than 5 bytes";
  EXPECT_FALSE(P::AbbReadValues(two, N(two), 1)) << "more values than asked";
  EXPECT_FALSE(P::AbbReadValues(two, N(two), 3)) << "fewer values than asked";
  // 40 bytes are just what 20 values need, so the byte count agrees with the request and only the
  // real length of 7 can expose it.
  Bytes lying{1, 3, 40, 0, 1, 0, 2};
  EXPECT_FALSE(P::AbbReadValues(lying, N(lying), 20)) << "a byte count beyond the reply";
  // 0xFF38 is 65336 unsigned; as a signed 16-bit value it is 65336 - 65536 = -200.
  Bytes negative{1, 3, 2, 0xFF, 0x38};
  stx::sim::AppendCrc(negative);
  EXPECT_EQ((*P::AbbReadValues(negative, N(negative), 1))[0], -200);
  // In Modbus an exception reply has 5 bytes and a normal reply to this write has 8, so the length
  // tells them apart.
  EXPECT_FALSE(P::AbbWriteDone(5));
  EXPECT_TRUE(P::AbbWriteDone(8));
}

TEST(AbbControlWord, RunningAndTheStartSequence) {
  struct Case {
    int16_t word;
    bool running;
    std::vector<int16_t> steps;
  };
  // The steps continue from the state the word already shows: 0x07 leaves 0x0F, 0x2F and 0x6F. A
  // word that matches no stage, such as 0x10, starts again from 6. A running drive still gets the
  // final 0x6F, so the list is never empty in these cases.
  const Case cases[] = {
      {0x00, false, {6, 7, 0x0F, 0x2F, 0x6F}},
      {0x07, false, {0x0F, 0x2F, 0x6F}},
      {0x06, false, {7, 0x0F, 0x2F, 0x6F}},
      {0x0F, false, {0x2F, 0x6F}},
      {0x2F, false, {0x6F}},
      {0x6F, true, {0x6F}},
      {0x7F, true, {0x6F}},
      {0x1207, false, {0x0F, 0x2F, 0x6F}},  // only the low byte speaks
      {0x10, false, {6, 7, 0x0F, 0x2F, 0x6F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(P::AbbRunning(c.word), c.running) << c.word;
    EXPECT_EQ(P::AbbStartSteps(c.word), c.steps) << c.word;
  }
}

TEST(AbbReference, ScaleRoundingAndTheRegisterLimit) {
  // The reference is frequency / fmax * 20000, so fmax itself gives 20000.
  EXPECT_EQ(P::AbbReferenceOf(50, 50), 20000);
  EXPECT_EQ(P::AbbReferenceOf(25, 50), 10000);
  // Half a step above a multiple goes up (steps of 2 Hz here, so that the halves are exact).
  EXPECT_EQ(P::AbbReferenceOf(201, 40000), 101);
  // 199 / 40000 * 20000 = 99.5 gives 100 under either rounding of halves; the 201 case, 100.5 to
  // 101, is the one that rules out rounding to even.
  EXPECT_EQ(P::AbbReferenceOf(199, 40000), 100);
  EXPECT_EQ(P::AbbReferenceOf(32767.0 * 50 / 20000, 50), 32767);
  EXPECT_FALSE(P::AbbReferenceOf(32767.5 * 50 / 20000, 50)) << "beyond the register";
  EXPECT_FALSE(P::AbbReferenceOf(10, 0)) << "no fmax, no scale";
  EXPECT_FALSE(P::AbbReferenceOf(10, -50));
  EXPECT_FALSE(P::AbbReferenceOf(NAN, 50));
  EXPECT_TRUE(P::AbbSameReference(25, 50, 10000));
  // The comparison rounds halves differently from AbbReferenceOf, which would take 10000.5 up to
  // 10001.
  EXPECT_TRUE(P::AbbSameReference(25.00125, 50, 10000)) << "10000.5 rounds to the even 10000";
  EXPECT_FALSE(P::AbbSameReference(25.00376, 50, 10000));
  EXPECT_FALSE(P::AbbSameReference(0, 0, 0));
  EXPECT_DOUBLE_EQ(P::AbbFrequencyOf(20000, 50), 50);
}

// ---------------------------------------------------------------------------------------------------- VLT 6000

TEST(VltFrames, AddressInHexAndTheAdditiveCheck) {
  EXPECT_EQ(P::VltFrame(10, "F"), B(">0AFB7\r"));  // 48 + 65 + 70 = 183
  struct Case {
    int32_t address;
    std::string t, body;
  };
  // The address has at least two hex digits and is not cut: 300 is 0x12C and takes three.
  const Case cases[] = {
      {1, "110303", "01110303"}, {255, "F", "FFF"}, {300, "F", "12CF"}, {2, "72040401", "0272040401"}};
  for (const Case& c : cases) {
    unsigned sum = 0;
    for (char ch : c.body) sum += static_cast<uint8_t>(ch);
    char hex[3];
    // The mask keeps the low byte of the sum. "0272040401" adds up to 500 = 0x1F4, which gives
    // "F4"; unmasked, the three-character buffer would hold "1F".
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    EXPECT_EQ(P::VltFrame(c.address, c.t), B(">" + c.body + hex + "\r")) << c.body;
  }
  EXPECT_EQ(P::VltSwitchText(true), "72040401");
  EXPECT_EQ(P::VltSwitchText(false), "72040400");
  // The value follows "720300" as the hex of its IEEE single-precision bits: 16384 is 0x46800000.
  // Zero is written as one "0", not padded to eight digits.
  EXPECT_EQ(P::VltReferenceText(16384.0f), "72030046800000");
  EXPECT_EQ(P::VltReferenceText(0.0f), "7203000");
}

TEST(VltAnswers, TakenIdentifiedAndValues) {
  EXPECT_TRUE(P::VltOk(B("A"), 1));
  EXPECT_FALSE(P::VltOk(B("N01\r"), 4));
  EXPECT_FALSE(P::VltOk(B("A"), 0));
  EXPECT_TRUE(P::VltIdentOk(B("A1061VLT\r"), 9));
  EXPECT_FALSE(P::VltIdentOk(B("A106"), 4));
  EXPECT_FALSE(P::VltIdentOk(B("A1062\r"), 6));

  // The value is the eight hex digits from place 3 on, read as float bits: 0x42480000 is 50.0.
  // That takes at least 11 bytes, and the next case shows that nothing has to follow them.
  EXPECT_FLOAT_EQ(*P::VltValue(B("A0142480000C3\r"), 14), 50.0f);
  EXPECT_FLOAT_EQ(*P::VltValue(B("A01424a0000"), 11), 50.5f) << "lower-case hex";
  EXPECT_FALSE(P::VltValue(B("A014248000"), 10)) << "short of 8 digits";
  EXPECT_FALSE(P::VltValue(B("A014248 000"), 11)) << "a blank is no digit";
  EXPECT_FALSE(P::VltValue(B("N0142480000"), 11)) << "a refusal carries no value";
  EXPECT_FALSE(P::VltValue(B("A0142480000"), 5)) << "only what the count says";

  // Full scale is 16384 here, against 20000 for the ABB reference.
  EXPECT_FLOAT_EQ(*P::VltReferenceOf(50, 50), 16384.0f);
  EXPECT_FLOAT_EQ(*P::VltReferenceOf(25, 50), 8192.0f);
  EXPECT_FALSE(P::VltReferenceOf(10, 0));
  // The quotient exceeds even a double and becomes infinite, so there is no reference to send.
  EXPECT_FALSE(P::VltReferenceOf(1e300, 1e-300));
}

}  // namespace
}  // namespace drivetest
