// The simulated electromagnetic meters through a plain serial port with raw frames: identification texts and
// status bytes, the register maps of each model and variant in strict mode, write protection, commands the meter
// clears by itself on a driven clock, the address in holding register 0, floats in wire order and the clock of
// the later meter's variant 7.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial/serial.h"
#include "platform/text/codepage.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/sim/raw_line.h"

namespace {

using stx::sim::Bytes;
using stx::sim::EmMeterSim;
using stx::sim::Gt10Sim;
using stx::sim::Gt77Sim;
using stx::sim::PelSim;
using namespace stx::serial;

// The frames are built here with a CRC of the test's own.
uint16_t Crc(const Bytes& b) {
  // The register starts at all ones and is shifted right, low bit first. 0xA001 is the
  // bit-reversed form of the Modbus polynomial 0x8005, so each 1 that falls out at the bottom is
  // followed by an XOR with it.
  uint16_t crc = 0xFFFF;
  for (const uint8_t byte : b) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
  }
  return crc;
}

// The CRC goes out low byte first, unlike the register fields, which go high byte first. A CRC of
// 0xFE39 ends the frame as 39 FE; swapped, the frame would fail the receiver's check. The argument
// is taken by value, so the caller's bytes stay without a CRC.
Bytes Frame(Bytes b) {
  const uint16_t crc = Crc(b);
  b.push_back(static_cast<uint8_t>(crc & 0xFF));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

uint8_t Hi(unsigned v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
uint8_t Lo(unsigned v) { return static_cast<uint8_t>(v & 0xFF); }

// Start and count are sent as given, with no range check, so a test can ask for ranges the meter
// must refuse.
Bytes Read(uint8_t node, uint8_t fn, unsigned start, unsigned count) {
  return Frame({node, fn, Hi(start), Lo(start), Hi(count), Lo(count)});
}
Bytes WriteOne(uint8_t node, unsigned reg, unsigned value) {
  return Frame({node, 6, Hi(reg), Lo(reg), Hi(value), Lo(value)});
}
// Modbus function 5 codes on as FF 00 and off as 00 00; the second value byte is zero in both
// cases.
Bytes WriteCoil(uint8_t node, unsigned coil, bool on) {
  return Frame({node, 5, Hi(coil), Lo(coil), static_cast<uint8_t>(on ? 0xFF : 0), 0});
}
// The high byte of the count is fixed at 0 and the byte count is a single byte, so at most 127
// values can be passed: 127 registers give 254 bytes. For 4 values the header carries count 0, 4
// and byte count 8.
Bytes WriteMany(uint8_t node, unsigned start, const std::vector<uint16_t>& values) {
  Bytes b{
      node, 16, Hi(start), Lo(start), 0, static_cast<uint8_t>(values.size()), static_cast<uint8_t>(2 * values.size())};
  for (const uint16_t v : values) {
    b.push_back(Hi(v));
    b.push_back(Lo(v));
  }
  return Frame(b);
}

// A clock the test moves by hand.
struct DrivenClock {
  // Offset from base and not a step: setting 249 and then 250 moves the time by one millisecond.
  // It is atomic so that a thread other than the test's may read it while the test changes it.
  std::atomic<int64_t> ms{0};
  const stx::sim::SimClock::time_point base = stx::sim::SimClock::now();
  EmMeterSim::TimeSource Source() {
    // The function refers to this object and not to a copy, so a meter that was given the source
    // earlier sees every later change of ms.
    return [this] { return base + std::chrono::milliseconds(ms.load()); };
  }
};

class Line : public simtest::RawLine {
 public:
  // A failed open is recorded as a test failure but does not stop the test, since the ASSERT
  // macros return from the function and cannot be used in a constructor.
  explicit Line(const stx::sim::Peer& meter) { EXPECT_TRUE(Open(meter, 1000)); }
  // The registers a read of function 3 or 4 answered; empty for an exception or no answer.
  std::vector<uint16_t> Registers(uint8_t node, uint8_t fn, unsigned start, unsigned count) {
    const Bytes ans = Ask(Read(node, fn, start, count));
    std::vector<uint16_t> regs;
    // A full answer is node, function and byte count, then two bytes per register and two CRC
    // bytes: 9 bytes for 2 registers. An exception carries the function with its top bit set, so 3
    // comes back as 0x83 and is turned down here too.
    if (ans.size() != 5 + 2 * count || ans[1] != fn) return regs;
    // Data starts at byte 3, high byte first: 3F 80 becomes 0x3F80. The shift binds tighter than
    // the bitwise or.
    for (unsigned i = 0; i < count; ++i) regs.push_back(static_cast<uint16_t>(ans[3 + 2 * i] << 8 | ans[4 + 2 * i]));
    return regs;
  }
};

// The refusal a meter sends: the function code with bit 7 set, then the reason. Function 3 refused
// with code 2 is node, 83, 02 and the CRC.
Bytes Exception(uint8_t node, uint8_t fn, uint8_t code) { return Frame({node, static_cast<uint8_t>(fn | 0x80), code}); }

// The variant reaches only the GT77; the other two models ignore it. A name that is neither GT10
// nor PEL also gives a GT77.
std::unique_ptr<EmMeterSim> Make(const std::string& model, int variant = 0) {
  if (model == "GT10") return std::make_unique<Gt10Sim>();
  if (model == "PEL") return std::make_unique<PelSim>();
  return std::make_unique<Gt77Sim>(variant);
}

// ---------------------------------------------------------------------------------------------------- identity

// The variant a version group after "41." stands for, as the meters' firmware table gives it.
int VariantOfVersion(const std::string& text) {
  // 0 stands both for a version outside the ranges and for a text without "41.". A GT77 of variant
  // 0 would therefore pass this function with no version at all, which is why the caller also
  // looks for the group itself.
  const size_t p = text.find("41.");
  if (p == std::string::npos) return 0;
  std::string digits;
  for (const char c : text.substr(p + 3, 8))
    if (c != '.') digits += c;
  const long n = std::stol(digits);
  if (n >= 770000 && n <= 779999) return 1;
  if (n >= 780000 && n <= 789999) return 2;
  if (n >= 790000 && n <= 799999) return 4;
  if (n >= 810000 && n <= 819999) return 5;
  // The ranges do not overlap, so their order does not matter, but they leave gaps: 851700 to
  // 851999, for example, falls through to 0.
  if (n >= 850000 && n <= 851599) return 3;
  if (n >= 851600 && n <= 851699) return 6;
  if (n >= 852000 && n <= 859999) return 7;
  return 0;
}

TEST(EmMeterIdentity, Function17GivesTheModelAndVariantText) {
  struct Case {
    std::string model;
    int variant;
    std::string group;  // the version group the text must carry
  };
  const Case cases[] = {
      {"GT10", 0, "41.50.01.07"}, {"PEL", 0, "76.71.00.05"}, {"GT77", 6, "41.85.16.00"}, {"GT77", 0, "41."},
      {"GT77", 1, "41."},         {"GT77", 2, "41."},        {"GT77", 3, "41."},         {"GT77", 4, "41."},
      {"GT77", 5, "41."},         {"GT77", 7, "41."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " " + std::to_string(c.variant));
    auto meter = Make(c.model, c.variant);
    Line line(*meter);
    // Function 17 takes no data, so the request is only the node, the function and the CRC.
    const Bytes ans = line.Ask(Frame({1, 17}));
    // The size checks protect the indexing below. Together with the exact length check they also
    // prove that the text field has at least one byte, so cutting off its final zero cannot give a
    // negative length.
    ASSERT_GE(ans.size(), 6u);
    ASSERT_EQ(ans[1], 17);
    ASSERT_EQ(ans.size(), 5u + ans[2]);
    ASSERT_EQ(ans[2 + ans[2]], 0) << "the text ends with its zero byte";
    // The text arrives in code page 1251 and is converted before it is compared with the meter's
    // own UTF-8 text. The -1 leaves out the closing zero byte.
    const std::string text = stx::Cp1251ToUtf8(std::string(ans.begin() + 3, ans.begin() + 3 + ans[2] - 1));
    EXPECT_EQ(text, meter->Identification());
    EXPECT_NE(text.find(c.group), std::string::npos) << text;
    // The group is the last eleven characters, after a space, as the program looks for it.
    ASSERT_GE(text.size(), 12u);
    EXPECT_EQ(text[text.size() - 12], ' ');
    if (c.model == "GT77") {
      EXPECT_EQ(VariantOfVersion(text), c.variant) << text;
    }
  }
}

TEST(EmMeterIdentity, StatusByteCarriesDirectionExternalAddressAndProtection) {
  Gt10Sim gt10;
  Line line(gt10);
  struct Case {
    bool reverse, protect;
    uint16_t external;
    uint8_t status;
  };
  // The bits add up independently: 0x08 for reverse flow, 0x10 for protection and 0x02 for an
  // external address. All three give 0x08 + 0x10 + 0x02 = 0x1A.
  const Case cases[] = {
      {false, false, 0, 0x00}, {true, false, 0, 0x08}, {false, true, 0, 0x10},
      {false, false, 5, 0x02}, {true, true, 5, 0x1A},
  };
  // One meter serves all rows, so each row sets all three properties; otherwise a bit from the row
  // before would remain.
  for (const Case& c : cases) {
    gt10.SetReverse(c.reverse);
    gt10.SetProtected(c.protect);
    gt10.SetExternalAddress(c.external);
    // An external address also decides where the meter answers, so the request has to follow it. 0
    // means none is set, and the meter is then at node 1.
    const uint8_t node = c.external ? static_cast<uint8_t>(c.external) : 1;
    EXPECT_EQ(line.Ask(Frame({node, 7})), Frame({node, 7, c.status})) << int{c.status};
  }
  for (const auto& model : {"GT77", "PEL"}) {
    auto meter = Make(model, 3);
    Line l(*meter);
    EXPECT_EQ(l.Ask(Frame({1, 7})), Frame({1, 7, 0x00})) << model;
    meter->SetProtected(true);
    EXPECT_EQ(l.Ask(Frame({1, 7})), Frame({1, 7, 0x10})) << model;
  }
}

// ---------------------------------------------------------------------------------------------------- map

TEST(EmMeterMap, StrictMeterAnswersOnlyTheAddressesOfItsModelAndVariant) {
  struct Case {
    std::string model;
    int variant;
    uint8_t fn;
    unsigned start, count;
    bool known;
  };
  // A read is known only if every address in it is. Eight registers from 0 pass on the GT10, while
  // nine reach register 8 and the whole request is refused. The rows come in pairs where a variant
  // gains or loses an address, so a change to a map should show up on both sides.
  const Case cases[] = {
      // the first-generation meter
      {"GT10", 0, 3, 0, 8, true},
      {"GT10", 0, 3, 0, 9, false},
      {"GT10", 0, 3, 0xC002, 8, true},
      {"GT10", 0, 3, 0xC008, 4, false},  // runs into 0xC00A, which it does not have
      {"GT10", 0, 3, 0xC00E, 4, true},
      {"GT10", 0, 4, 0xC000, 18, true},
      {"GT10", 0, 4, 0, 2, true},
      {"GT10", 0, 1, 0, 2, true},
      {"GT10", 0, 1, 2, 1, false},
      {"GT10", 0, 2, 0, 1, false},
      {"GT10", 0, 3, 0x4000, 1, true},
      {"GT10", 0, 3, 0x4001, 1, false},
      // the later meter: what every variant has
      {"GT77", 0, 3, 0, 8, true},
      {"GT77", 0, 3, 21, 3, true},
      {"GT77", 0, 3, 0x8000, 2, true},
      {"GT77", 0, 3, 0xC002, 24, true},
      {"GT77", 0, 4, 0xC000, 6, true},
      {"GT77", 0, 4, 7, 1, true},
      {"GT77", 0, 4, 3, 1, true},
      {"GT77", 0, 3, 13, 1, true},
      {"GT77", 0, 3, 0x4005, 6, true},
      // by variant
      {"GT77", 0, 3, 50, 1, false},
      {"GT77", 3, 3, 50, 2, true},
      {"GT77", 6, 3, 54, 1, true},
      {"GT77", 3, 3, 54, 1, false},
      {"GT77", 4, 3, 51, 4, true},
      {"GT77", 4, 3, 58, 1, true},
      {"GT77", 4, 4, 0x8026, 2, true},
      {"GT77", 5, 3, 0x4005, 6, false},
      {"GT77", 5, 3, 0x4006, 1, true},
      {"GT77", 5, 3, 0x4008, 1, true},
      {"GT77", 5, 4, 0xC000, 6, false},
      {"GT77", 5, 4, 0xC000, 2, true},
      {"GT77", 5, 3, 16, 1, true},
      {"GT77", 5, 4, 8, 2, true},
      {"GT77", 7, 3, 0x800A, 2, true},
      {"GT77", 6, 3, 0x800A, 2, false},
      {"GT77", 2, 1, 2, 2, true},
      {"GT77", 3, 1, 2, 2, false},
      {"GT77", 2, 2, 0, 1, true},
      {"GT77", 4, 2, 0, 1, true},
      {"GT77", 3, 2, 0, 1, false},
      {"GT77", 2, 4, 14, 1, true},
      {"GT77", 2, 3, 49, 1, true},
      {"GT77", 4, 3, 49, 1, false},
      {"GT77", 3, 3, 0x4011, 2, false},  // the F variants keep the maximum frequency alone
      {"GT77", 2, 3, 0x4011, 2, true},
      {"GT77", 4, 3, 0x8006, 2, true},
      {"GT77", 3, 3, 0x8006, 2, false},
      // the meter with the conductivity test
      {"PEL", 0, 3, 134, 13, true},
      {"PEL", 0, 3, 0, 2, true},
      {"PEL", 0, 3, 0, 3, false},
      {"PEL", 0, 3, 0x401D, 3, true},
      {"PEL", 0, 3, 0xC0D2, 24, true},
      {"PEL", 0, 3, 0x8008, 2, true},
      {"PEL", 0, 3, 0x8000, 2, false},
      {"PEL", 0, 4, 46, 3, true},
      {"PEL", 0, 4, 0xC034, 4, true},
      {"PEL", 0, 3, 159, 1, true},
      {"PEL", 0, 1, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " v" + std::to_string(c.variant) + " fn " + std::to_string(c.fn) + " at " +
                 std::to_string(c.start) + " x" + std::to_string(c.count));
    // A new meter for each row, because the refused rows switch strict mode off.
    auto meter = Make(c.model, c.variant);
    Line line(*meter);
    const Bytes ans = line.Ask(Read(1, c.fn, c.start, c.count));
    // An exception is also five bytes long, so the length only makes the indexing valid; the
    // unchanged function code is what shows that the read was accepted. The values themselves are
    // not compared here.
    if (c.known) {
      ASSERT_GE(ans.size(), 5u);
      EXPECT_EQ(ans[1], c.fn);
    } else {
      EXPECT_EQ(ans, Exception(1, c.fn, 2));
      // Without strictness the same request is answered from plain storage.
      meter->SetStrict(false);
      // The same bytes now succeed, which shows that the refusal came from the address map and not
      // from a malformed request.
      const Bytes loose = line.Ask(Read(1, c.fn, c.start, c.count));
      ASSERT_GE(loose.size(), 5u);
      EXPECT_EQ(loose[1], c.fn);
    }
  }
}

TEST(EmMeterMap, RefusedWritesChangeNothing) {
  struct Case {
    const char* why;
    bool protect;
    Bytes request;
    uint8_t fn, code;
  };
  Gt77Sim meter(3);
  Line line(meter);
  // Code 2 is the answer to an address the variant lacks, code 4 to a write while protected. The
  // run from 51 covers 51 to 54, and variant 3 has no 54, so the known registers before it must
  // not be written either.
  const Case cases[] = {
      {"unknown register", false, WriteOne(1, 60, 7), 6, 2},
      {"run into an unknown register", false, WriteMany(1, 51, {7, 7, 7, 7}), 16, 2},
      {"unknown coil", false, WriteCoil(1, 3, true), 5, 2},
      {"protected", true, WriteOne(1, 3, 7), 6, 4},
      {"protected run", true, WriteMany(1, 0xC002, {0x4000, 0, 0, 0}), 16, 4},
      {"protected command", true, WriteOne(1, 13, 16), 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    meter.SetProtected(c.protect);
    EXPECT_EQ(line.Ask(c.request), Exception(1, c.fn, c.code));
  }
  // The values are taken from the meter directly and differ from what the requests carried: 7 for
  // the registers and 2.0 (0x4000, 0) for the float. A partly applied write would be seen here.
  // The last row leaves protection on for the read that follows.
  EXPECT_EQ(meter.Holding(60), 0);
  EXPECT_EQ(meter.Holding(51), 20);
  EXPECT_EQ(meter.Holding(52), 0);
  EXPECT_EQ(meter.Holding(3), 2);
  EXPECT_EQ(meter.Holding(13), 0);
  EXPECT_EQ(meter.HoldingFloat(0xC002), 1.0f);
  // A command refused by protection is not counted as given.
  EXPECT_EQ(meter.CommandCount(13), 0);
  // Reads go on while protected.
  EXPECT_EQ(line.Registers(1, 3, 3, 2), (std::vector<uint16_t>{2, 2}));
}

// ---------------------------------------------------------------------------------------------------- values

TEST(EmMeterValues, CoefficientsTravelMostSignificantByteFirstAndReadBackAfterAWrite) {
  struct Case {
    std::string model;
    int variant;
    unsigned k;  // the first forward K of the model
  };
  // K and P are floats of two registers each, so P lies at k + 2. The model and variant change
  // only where the pair starts.
  const Case cases[] = {{"GT10", 0, 0xC002}, {"GT77", 3, 0xC002}, {"GT77", 5, 0xC002}, {"PEL", 0, 0xC0D2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " " + std::to_string(c.variant));
    auto meter = Make(c.model, c.variant);
    Line line(*meter);
    // K 1.0 and P 0 from the start.
    EXPECT_EQ(line.Registers(1, 3, c.k, 4), (std::vector<uint16_t>{0x3F80, 0, 0, 0}));
    // K 1.02 (3F 82 8F 5C) and P -0.5 (BF 00 00 00) in one request, then read back.
    const Bytes write = WriteMany(1, c.k, {0x3F82, 0x8F5C, 0xBF00, 0x0000});
    // The reply to function 16 repeats the start and the number of registers, not the values, so
    // the write has to be confirmed by a separate read.
    EXPECT_EQ(line.Ask(write), Frame({1, 16, Hi(c.k), Lo(c.k), 0, 4}));
    EXPECT_EQ(line.Registers(1, 3, c.k, 4), (std::vector<uint16_t>{0x3F82, 0x8F5C, 0xBF00, 0}));
    EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(c.k)), 1.02f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(c.k + 2)), -0.5f);
  }
}

TEST(EmMeterValues, MaximumFlowFlowSerialAndChecksumAreReported) {
  struct Case {
    std::string model;
    unsigned qmax, flow, serial;
  };
  const Case cases[] = {
      {"GT10", 0xC000, 0xC008, 0x8000}, {"GT77", 0xC000, 0xC008, 0x8000}, {"PEL", 0xC034, 0xC04C, 0x8008}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The 6 matters only for the GT77; the other models are built without a variant.
    auto meter = Make(c.model, 6);
    meter->SetQmax(2.5f);       // 40 20 00 00
    meter->SetFlow(-1.0f);      // BF 80 00 00
    meter->SetSerial(1000000);  // 00 0F 42 40
    meter->SetChecksum(0x0101, 0x1A2B);
    Line line(*meter);
    EXPECT_EQ(line.Registers(1, 4, c.qmax, 2), (std::vector<uint16_t>{0x4020, 0}));
    EXPECT_EQ(line.Registers(1, 4, c.flow, 2), (std::vector<uint16_t>{0xBF80, 0}));
    // The serial number is a whole number over two registers, high word first: 0x000F * 65536 +
    // 0x4240 = 1000000. It is read as a holding register, while the flow values and the checksum
    // are input registers.
    EXPECT_EQ(line.Registers(1, 3, c.serial, 2), (std::vector<uint16_t>{0x000F, 0x4240}));
    EXPECT_EQ(line.Registers(1, 4, 0x0101, 1), (std::vector<uint16_t>{0x1A2B}));
    EXPECT_EQ(meter->Serial(), 1000000u);
  }
}

TEST(EmMeterValues, DirectionAndModeInputs) {
  Gt77Sim gt77(6);
  PelSim pel;
  Line l77(gt77), lpel(pel);
  EXPECT_EQ(l77.Registers(1, 4, 7, 1), (std::vector<uint16_t>{2}));
  EXPECT_EQ(lpel.Registers(1, 4, 38, 1), (std::vector<uint16_t>{2}));
  // The two meters get different modes, 0 and 3, both unlike the starting 2, so neither an
  // unchanged register nor a mix-up of the meters would pass.
  gt77.SetMode(0);
  pel.SetMode(3);
  gt77.SetReverse(true);
  pel.SetReverse(true);
  EXPECT_EQ(l77.Registers(1, 4, 7, 1), (std::vector<uint16_t>{0}));
  EXPECT_EQ(lpel.Registers(1, 4, 38, 1), (std::vector<uint16_t>{3}));
  EXPECT_EQ(l77.Registers(1, 4, 3, 1), (std::vector<uint16_t>{1}));
  EXPECT_EQ(lpel.Registers(1, 4, 48, 1), (std::vector<uint16_t>{1}));
}

// ---------------------------------------------------------------------------------------------------- commands

TEST(EmMeterCommands, ACommandIsClearedAfterTheDelayOfTheMeterClock) {
  struct Case {
    std::string model;
    int variant;
    bool coil;
    unsigned reg, value;
  };
  const Case cases[] = {
      {"GT77", 0, false, 13, 16}, {"GT77", 4, false, 13, 2}, {"GT77", 2, false, 49, 1}, {"GT77", 6, false, 49, 1},
      {"GT77", 3, false, 52, 1},  {"GT77", 7, false, 52, 1}, {"GT77", 2, true, 3, 1},   {"GT10", 0, true, 0, 1},
      {"GT10", 0, true, 1, 1},    {"PEL", 0, false, 159, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " v" + std::to_string(c.variant) + (c.coil ? " coil " : " H ") + std::to_string(c.reg));
    auto meter = Make(c.model, c.variant);
    DrivenClock clock;
    // The driven time is in place before the command is written, so the delay is counted from
    // offset 0.
    meter->SetTimeSource(clock.Source());
    meter->SetCommandClearMs(250);
    Line line(*meter);
    const Bytes write = c.coil ? WriteCoil(1, c.reg, true) : WriteOne(1, c.reg, c.value);
    // Functions 5 and 6 answer with a copy of the request, so the expected reply is the request
    // itself.
    ASSERT_EQ(line.Ask(write), write);
    // A coil comes back packed in one data byte, with the requested coil in bit 0; a register
    // takes two bytes.
    const Bytes held = c.coil ? Frame({1, 1, 1, 1}) : Frame({1, 3, 2, Hi(c.value), Lo(c.value)});
    const Bytes cleared = c.coil ? Frame({1, 1, 1, 0}) : Frame({1, 3, 2, 0, 0});
    const Bytes poll = Read(1, c.coil ? 1 : 3, c.reg, 1);
    EXPECT_EQ(line.Ask(poll), held);
    // The edge of the delay: with 250 ms the command is still held at 249 and gone at exactly 250.
    clock.ms = 249;
    EXPECT_EQ(line.Ask(poll), held);
    clock.ms = 250;
    EXPECT_EQ(line.Ask(poll), cleared);
    // Neither the polls nor the clearing add to the count. The second argument selects the coil
    // counters instead of those of the holding registers.
    EXPECT_EQ(meter->CommandCount(static_cast<uint16_t>(c.reg), c.coil), 1);
  }
}

TEST(EmMeterCommands, NeverClearingKeepsTheCommandAndOnlyCommandsAreCleared) {
  Gt77Sim meter(4);
  DrivenClock clock;
  meter.SetTimeSource(clock.Source());
  Line line(meter);
  // A negative delay turns off clearing by time: an hour later the command is still there, and
  // only FinishCommands ends it.
  meter.SetCommandClearMs(-1);
  ASSERT_EQ(line.Ask(WriteOne(1, 13, 16)), WriteOne(1, 13, 16));
  // In variant 4, H 52 is the detector's filter constant: a setting that stays.
  ASSERT_EQ(line.Ask(WriteOne(1, 52, 7)), WriteOne(1, 52, 7));
  clock.ms = 3'600'000;
  EXPECT_EQ(line.Registers(1, 3, 13, 1), (std::vector<uint16_t>{16}));
  EXPECT_EQ(line.Registers(1, 3, 52, 1), (std::vector<uint16_t>{7}));
  meter.FinishCommands();
  EXPECT_EQ(line.Registers(1, 3, 13, 1), (std::vector<uint16_t>{0}));
  EXPECT_EQ(line.Registers(1, 3, 52, 1), (std::vector<uint16_t>{7}));
  // A zero delay: gone by the next request.
  meter.SetCommandClearMs(0);
  // The clock stands still between this write and the read, so a zero delay needs no passing time.
  ASSERT_EQ(line.Ask(WriteOne(1, 13, 16)), WriteOne(1, 13, 16));
  EXPECT_EQ(line.Registers(1, 3, 13, 1), (std::vector<uint16_t>{0}));
  // Register 13 was written twice as a command. Register 52 is a command in variant 3 but not in
  // variant 4, so writing it here leaves its count at 0.
  EXPECT_EQ(meter.CommandCount(13), 2);
  EXPECT_EQ(meter.CommandCount(52), 0);
}

TEST(EmMeterCommands, DetectorCalibrationLeavesTheMeterCalibrated) {
  {
    Gt77Sim meter(3);
    meter.SetCommandClearMs(0);
    Line line(meter);
    EXPECT_EQ(line.Registers(1, 4, 0x4007, 3), (std::vector<uint16_t>{80, 0, 60}));
    ASSERT_EQ(line.Ask(WriteOne(1, 52, 1)), WriteOne(1, 52, 1));
    // With a zero delay this read finds the command already ended, so the result of the
    // calibration can be checked right after it.
    EXPECT_EQ(line.Registers(1, 3, 52, 1), (std::vector<uint16_t>{0}));
    EXPECT_EQ(line.Registers(1, 4, 0x4007, 1), (std::vector<uint16_t>{60}));
  }
  {
    Gt77Sim meter(2);
    meter.SetCommandClearMs(0);
    Line line(meter);
    ASSERT_EQ(line.Ask(WriteCoil(1, 3, true)), WriteCoil(1, 3, true));
    // Coils 2 and 3 are read together and both are off, so the single data byte is 0.
    EXPECT_EQ(line.Ask(Read(1, 1, 2, 2)), Frame({1, 1, 1, 0}));
    EXPECT_EQ(line.Registers(1, 4, 14, 1)[0] >> 4 & 3, 1);
  }
}

TEST(EmMeterCommands, ACommandTakenBackBeforeTheMeterEndsItHasNoEffect) {
  Gt77Sim meter(2);
  DrivenClock clock;
  meter.SetTimeSource(clock.Source());
  meter.SetCommandClearMs(100);
  Line line(meter);
  ASSERT_EQ(line.Ask(WriteCoil(1, 3, true)), WriteCoil(1, 3, true));
  ASSERT_EQ(line.Ask(WriteCoil(1, 3, false)), WriteCoil(1, 3, false));
  clock.ms = 1000;
  // Ending a command is what brings its effect. The coil was switched off before the 100 ms were
  // over, so nothing was left to finish even at 1000.
  EXPECT_EQ(line.Registers(1, 4, 14, 1), (std::vector<uint16_t>{0})) << "not calibrated";
  EXPECT_EQ(meter.CommandCount(3, true), 1);
  // Given again, it runs its whole delay from then on.
  ASSERT_EQ(line.Ask(WriteCoil(1, 3, true)), WriteCoil(1, 3, true));
  // The second start is at 1000, so the command ends at 1100 and is still on at 1099. Had the
  // meter kept the first start at 0, the coil would already be off here.
  clock.ms = 1099;
  EXPECT_EQ(line.Ask(Read(1, 1, 3, 1)), Frame({1, 1, 1, 1}));
  clock.ms = 1100;
  EXPECT_EQ(line.Ask(Read(1, 1, 3, 1)), Frame({1, 1, 1, 0}));
  // Calibrated is the value 1 in bits 4 and 5: 0x10 shifted right by 4 is 1. The other bits stay
  // zero.
  EXPECT_EQ(line.Registers(1, 4, 14, 1), (std::vector<uint16_t>{0x10}));
}

// ---------------------------------------------------------------------------------------------------- address

TEST(EmMeterAddress, HoldingRegister0MovesTheMeterUnlessAnExternalAddressRules) {
  struct Case {
    std::string model;
    uint16_t external;
    uint8_t answersAt;
  };
  const Case cases[] = {{"GT10", 0, 5}, {"GT77", 0, 5}, {"PEL", 0, 5}, {"GT77", 9, 9}, {"GT10", 9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " external " + std::to_string(c.external));
    auto meter = Make(c.model, 7);
    // The external address is set through the concrete types, as the base pointer returned by Make
    // is not enough here. The PEL row gets none, so its external is 0.
    if (auto* gt10 = dynamic_cast<Gt10Sim*>(meter.get()))
      gt10->SetExternalAddress(c.external);
    else if (auto* gt77 = dynamic_cast<Gt77Sim*>(meter.get()))
      gt77->SetExternalAddress(c.external);
    const uint8_t first = c.external ? static_cast<uint8_t>(c.external) : 1;
    Line line(*meter);
    // The reply still comes from the address the request went to.
    ASSERT_EQ(line.Ask(WriteOne(first, 0, 5)), WriteOne(first, 0, 5));
    // Register 0 keeps the written 5 in every row, but with external address 9 the meter stays at
    // 9.
    EXPECT_EQ(meter->Node(), c.answersAt);
    EXPECT_EQ(meter->Holding(0), 5);
    EXPECT_EQ(line.Ask(Frame({c.answersAt, 7})).size(), 5u);
    // The address that must be silent: the old node 1 after a move to 5, or the 5 that was written
    // in vain when the external address rules. Silence means no bytes at all, not an exception.
    const uint8_t other = c.answersAt == 5 ? first : 5;
    EXPECT_TRUE(line.Ask(Frame({other, 7})).empty());
  }
}

// ---------------------------------------------------------------------------------------------------- clock

TEST(EmMeterClock, Variant7ClockRunsWithTheMeterTimeAndRestartsFromAWrite) {
  Gt77Sim meter(7);
  DrivenClock clock;
  meter.SetTimeSource(clock.Source());
  meter.SetClockSeconds(1'700'000'000);  // 65 53 F1 00
  Line line(meter);
  EXPECT_EQ(line.Registers(1, 3, 0x800A, 2), (std::vector<uint16_t>{0x6553, 0xF100}));
  // Only whole seconds count: 5999 ms add 5, so 0xF100 becomes 0xF105.
  clock.ms = 5'999;
  EXPECT_EQ(line.Registers(1, 3, 0x800A, 2), (std::vector<uint16_t>{0x6553, 0xF105}));
  // Eight bytes are the normal reply to function 16; an exception would have five.
  ASSERT_EQ(line.Ask(WriteMany(1, 0x800A, {0x0000, 0x1000})).size(), 8u);
  // 3000 ms after the write at 5999, the clock shows the written 0x1000 plus 3.
  clock.ms = 8'999;
  EXPECT_EQ(line.Registers(1, 3, 0x800A, 2), (std::vector<uint16_t>{0x0000, 0x1003}));
  EXPECT_EQ(meter.ClockSeconds(), 0x1003);
}

TEST(EmMeterClock, Variant7ClockStartsAtTheComputerLocalTime) {
  Gt77Sim meter(7);
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // The local calendar time is turned into seconds as if it were UTC, so the count follows the
  // wall clock. In a zone three hours ahead of UTC it is 10800 more than std::time gives.
  const int64_t expected = timegm(&local);
  // The meter's clock is read after the reference time, so a slow run only makes it later; the
  // upper bound leaves far more room than the lower one.
  EXPECT_GE(meter.ClockSeconds(), expected - 5);
  EXPECT_LE(meter.ClockSeconds(), expected + 600);
}

// ---------------------------------------------------------------------------------------------------- log

TEST(EmMeterLog, EveryRequestToTheMeterIsLoggedWithItsCrc) {
  PelSim meter;
  Line line(meter);
  const Bytes a = Read(1, 3, 0xC0EC, 2), b = Frame({1, 7}), other = Frame({2, 7});
  line.Ask(a);
  line.Ask(b);
  EXPECT_TRUE(line.Ask(other).empty());
  // The log keeps the order of arrival and the complete frames. The request to node 2 gets no
  // answer and does not appear in it.
  EXPECT_EQ(meter.Requests(), (std::vector<Bytes>{a, b}));
  // Fixed bytes, with the CRC 39 FE, check the helpers of this test themselves; the comparison
  // above would not notice a wrong expectation about the frame layout.
  EXPECT_EQ(a, (Bytes{0x01, 0x03, 0xC0, 0xEC, 0x00, 0x02, 0x39, 0xFE}));
}

}  // namespace
