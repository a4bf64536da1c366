// Replies cut short, family by family: no first part of a whole reply gives the program a value. The replies are
// the simulated rig's own answers to the requests the program sends; each first part of one goes through what the
// program puts between the line and the value: the device line's judgement (the ModBus CRC, the BitBus closing
// zero) and the reader of the family's replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/bitbus_mass/common/bitbus_protocol.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "link/answers.h"
#include "platform/serial/serial.h"
#include "rig/analog_reply.h"
#include "rig/drive/drive_protocols.h"
#include "rig/relmod_protocol.h"
#include "rig/weightc_parse.h"
#include "sim/bitbus_responder.h"
#include "sim/counter/counter_unit.h"
#include "sim/drives/drives.h"
#include "sim/modbus_slave.h"
#include "sim/rig/rig_description.h"
#include "sim/rig/sim_rig.h"
#include "sim/scales/scales.h"

namespace {

using stx::sim::Bytes;

constexpr int kCounterCom = 187;
constexpr int kDevCom = 188;
constexpr int kUnitCom = 189;

Bytes Request(Bytes frame) {
  stx::sim::AppendCrc(frame);
  return frame;
}

// The device line's ModBus exchange (with the CRC checked, as every meter's driver asks) on the first n bytes: a
// value only when the try ends the exchange with a positive result.
bool ModbusGivesValue(const Bytes& request, const Bytes& reply, size_t n) {
  const auto verdict = link_answers::JudgeModbus(request, reply.data(), static_cast<int32_t>(n), true);
  return verdict.final && verdict.result > 0;
}

// What each ModBus device of the rig answers to the requests its driver makes of it: the identification (17), a
// register read of either kind, and the LIM's block read. A request the device does not know gets its exception,
// which is a whole reply too.
std::vector<Bytes> ModbusRequests(uint8_t node) {
  return {
      Request({node, 17}),
      Request({node, 3, 0, 0, 0, 2}),
      Request({node, 4, 0, 0, 0, 4}),
      Request({node, 3, 0x80, 0x00, 0, 2}),
      lim::BlockReadRequest(node, lim::NamesAddress(1), 122),
  };
}

TEST(ReplyPrefixes, NoFirstPartOfAModbusReplyGivesAValue) {
  stx::sim::SimRig rig(stx::sim::DefaultRig(), kCounterCom, kDevCom);
  ASSERT_TRUE(rig.Ok()) << rig.Error();
  struct Device {
    std::string what;
    stx::sim::ModbusSlave* slave;
    uint8_t node;
  };
  std::vector<Device> devices;
  for (const stx::sim::MeterEntry& m : stx::sim::DefaultRig().meters) {
    auto* slave = dynamic_cast<stx::sim::ModbusSlave*>(rig.PeerOn(m.channel));
    if (!slave) continue;
    devices.push_back({m.model + " on channel " + std::to_string(m.channel), slave,
                       static_cast<uint8_t>(m.node != 0 ? m.node : m.channel)});
  }
  stx::sim::AbbSim abb;
  devices.push_back({"ABB converter", &abb, 1});
  ASSERT_GE(devices.size(), 10u) << "every ModBus family of the rig";

  size_t replies = 0;
  for (const Device& d : devices) {
    for (const Bytes& request : ModbusRequests(d.node)) {
      const Bytes reply = d.slave->Process(request);
      if (reply.empty()) continue;
      ++replies;
      SCOPED_TRACE(d.what + ", function " + std::to_string(request[1]));
      EXPECT_NE(link_answers::JudgeModbus(request, reply.data(), static_cast<int32_t>(reply.size()), true).result, -1)
          << "the whole reply is taken";
      for (size_t n = 1; n < reply.size(); ++n) EXPECT_FALSE(ModbusGivesValue(request, reply, n)) << n << " bytes";
    }
  }
  EXPECT_GE(replies, devices.size()) << "each device answered";
}

TEST(ReplyPrefixes, NoFirstPartOfABitBusAnswerGivesAText) {
  stx::sim::SimRig rig(stx::sim::DefaultRig(), kCounterCom, kDevCom);
  ASSERT_TRUE(rig.Ok()) << rig.Error();
  namespace cmd = bb::cmd;
  const std::vector<bb::Bytes> requests = {
      bb::Frame(70, 0),
      bb::Frame(79, 0),
      bb::Frame(cmd::kSerial, 0),
      bb::Frame(cmd::kReadK, 1),
      bb::Frame(cmd::kReadP, 1),
      bb::Frame(cmd::kReadK),
      bb::Frame(cmd::kReadP),
      bb::Frame(cmd::kReverse, 1),
      bb::Frame(cmd::kReadWeight, 1),
      bb::Frame(cmd::kReadWeight1),
      bb::Frame(cmd::kReadDmr, 1),
      bb::Frame(cmd::kReadDmr),
      bb::Frame(cmd::kVersion),
  };
  size_t meters = 0, answers = 0;
  for (const stx::sim::MeterEntry& m : stx::sim::DefaultRig().meters) {
    auto* meter = dynamic_cast<stx::sim::BitBusResponder*>(rig.PeerOn(m.channel));
    if (!meter) continue;
    ++meters;
    for (const bb::Bytes& request : requests) {
      const Bytes answer = meter->Process(request);
      if (answer.empty()) continue;
      ++answers;
      SCOPED_TRACE(m.model + ", command " + std::to_string(request[1]));
      std::string text;
      ASSERT_GT(link_answers::BitBusText(answer.data(), static_cast<int32_t>(answer.size()), text), 0);
      for (size_t n = 1; n < answer.size(); ++n) {
        EXPECT_EQ(link_answers::BitBusText(answer.data(), static_cast<int32_t>(n), text), -1) << n << " bytes";
        EXPECT_EQ(text, "");
      }
    }
  }
  EXPECT_EQ(meters, 3u) << "the two-channel, the pulse-output and the simplest meter";
  EXPECT_GT(answers, 3 * 5u);
}

// The answer a simulated instrument gives on its line (its pseudo-terminal) to a request: the first `length` bytes,
// or fewer when no more came within a bound that only a lost answer reaches.
Bytes AnswerOnItsLine(const std::string& path, const Bytes& request, size_t length) {
  stx::serial::Port port;
  if (port.OpenPath(path) != stx::serial::OpenResult::Ok) {
    ADD_FAILURE() << "the line " << path << " did not open";
    return {};
  }
  // Raw bytes: the terminal's own line discipline would hold the answer until a line end and turn its CR into LF.
  stx::serial::Dcb dcb;
  port.GetState(dcb);
  port.SetState(dcb);
  stx::serial::Timeouts t;
  t.ReadTotalTimeoutConstant = 30000;
  t.WriteTotalTimeoutConstant = 30000;
  port.SetTimeouts(t);
  size_t written = 0;
  if (!port.Write(request.data(), request.size(), written) || written != request.size()) {
    ADD_FAILURE() << "the request was not written to " << path;
    return {};
  }
  Bytes answer(length);
  size_t got = 0;
  while (got < length) {
    size_t n = 0;
    if (!port.Read(answer.data() + got, length - got, n) || n == 0) break;
    got += n;
  }
  answer.resize(got);
  return answer;
}

// The rig's instruments whose answers have a fixed length or a check of their own, as their simulators give them:
// the counter unit's analogue inputs (0x90, four bytes, their XOR) and the pDrive converter's answers (15 bytes to
// a parameter or frequency read, 110 to the status, 7 to a frequency written).
TEST(ReplyPrefixes, NoFirstPartOfAnInstrumentsAnswerGivesAValue) {
  stx::sim::CounterUnitSim unit(kUnitCom);
  ASSERT_TRUE(unit.Ok());
  unit.SetAnalogInputs(10000, 20000);
  const Bytes analog = AnswerOnItsLine(unit.CounterPath(), {0x75}, 6);
  AnalogReply::Readings readings{};
  ASSERT_EQ(AnalogReply::Check(analog, readings), "");
  EXPECT_EQ(readings.Input1, 10000);
  for (size_t n = 1; n < analog.size(); ++n) {
    AnalogReply::Readings r{-1, -1};
    EXPECT_NE(AnalogReply::Check(std::span<const uint8_t>(analog.data(), n), r), "") << n;
    EXPECT_EQ(r.Input1, -1) << n;
  }

  stx::sim::PDriveSim converter(0, 1);
  converter.Motor().SetFrequency(25);
  converter.Motor().SetRunning(true);
  const Bytes f001 = AnswerOnItsLine(
      converter.SlavePath(), DriveProto::PDriveFrame(1, DriveProto::kPDriveParam, "F001"), DriveProto::kPDriveParamLen);
  const Bytes status = AnswerOnItsLine(converter.SlavePath(), DriveProto::PDriveFrame(1, DriveProto::kPDriveStatus, ""),
                                       DriveProto::kPDriveStatusLen);
  const Bytes ack =
      AnswerOnItsLine(converter.SlavePath(),
                      DriveProto::PDriveFrame(1, DriveProto::kPDriveSetFreq,
                                              DriveProto::PDriveFreqText(DriveProto::PDriveHundredths(30))),
                      DriveProto::kPDriveFreqAckLen);
  ASSERT_FALSE(ack.empty());
  EXPECT_EQ(ack.back(), DriveProto::kCR);
  EXPECT_EQ(DriveProto::PDriveF001Answer(f001, static_cast<int32_t>(f001.size())), 25.0);
  ASSERT_TRUE(DriveProto::PDriveF001Answer(f001, static_cast<int32_t>(f001.size())).has_value());
  ASSERT_TRUE(DriveProto::PDriveParamAnswer(f001, static_cast<int32_t>(f001.size())).has_value());
  ASSERT_TRUE(DriveProto::PDriveStatusAnswer(status, static_cast<int32_t>(status.size())).has_value());
  ASSERT_TRUE(DriveProto::PDriveFreqAck(ack, static_cast<int32_t>(ack.size())));
  for (int32_t n = 1; n < static_cast<int32_t>(status.size()); ++n) {
    if (n < static_cast<int32_t>(f001.size())) {
      EXPECT_FALSE(DriveProto::PDriveF001Answer(f001, n).has_value()) << n;
      EXPECT_FALSE(DriveProto::PDriveParamAnswer(f001, n).has_value()) << n;
    }
    if (n < static_cast<int32_t>(ack.size())) {
      EXPECT_FALSE(DriveProto::PDriveFreqAck(ack, n)) << n;
    }
    EXPECT_FALSE(DriveProto::PDriveStatusAnswer(status, n).has_value()) << n;
  }
}

// The answers whose program reads fixed places and waits for no end (the polled scales' weight and status at
// characters 1 to 8 and 13 to 15, the VLT converter's value at bytes 3 to 10, the relay module's state at its second
// byte): a first part gives either nothing or, once those places have come, the whole answer's own value; a cut
// answer can never read as another value.
TEST(ReplyPrefixes, AFirstPartReadAtFixedPlacesGivesNothingOrTheWholeAnswersValue) {
  stx::sim::PolledScales scales;
  scales.SetWeight(1234.56);
  const std::string weight = scales.Frame(stx::sim::PolledScales::kReady);
  const auto whole = weight_parse::ReadPolledReply(reinterpret_cast<const uint8_t*>(weight.data()), weight.size());
  ASSERT_EQ(whole.kind, weight_parse::PolledReply::Kind::Weight);
  for (size_t n = 1; n < weight.size(); ++n) {
    const auto r = weight_parse::ReadPolledReply(reinterpret_cast<const uint8_t*>(weight.data()), n);
    if (r.kind != weight_parse::PolledReply::Kind::NoStatus) {
      EXPECT_EQ(r.kind, whole.kind) << n;
      EXPECT_EQ(r.raw, whole.raw) << n;
    }
  }

  std::string vlt = "A01" + std::string("42480000");
  unsigned sum = 0;
  for (size_t i = 1; i < vlt.size(); ++i) sum += static_cast<uint8_t>(vlt[i]);
  static constexpr char kHex[] = "0123456789ABCDEF";
  vlt += kHex[(sum >> 4) & 0xF];
  vlt += kHex[sum & 0xF];
  vlt += '\r';
  const Bytes value(vlt.begin(), vlt.end());
  const auto full = DriveProto::VltValue(value, static_cast<int32_t>(value.size()));
  ASSERT_TRUE(full.has_value());
  EXPECT_FLOAT_EQ(*full, 50.0f);
  for (int32_t n = 1; n < static_cast<int32_t>(value.size()); ++n) {
    const auto v = DriveProto::VltValue(value, n);
    if (v) {
      EXPECT_EQ(*v, *full) << n;
    }
  }

  const Bytes relays = {85, 0x05, static_cast<uint8_t>(85 ^ 0x05)};
  for (int32_t n = 1; n <= static_cast<int32_t>(relays.size()); ++n) {
    const auto state = relmod_protocol::StateOfAnswer(relays.data(), n);
    if (state) {
      EXPECT_EQ(*state, 0x05) << n;
    }
  }
}

}  // namespace
