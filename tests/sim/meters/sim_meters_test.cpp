// The simulated meters' own behaviour that the rig's service windows and procedures meet, through raw ModBus frames
// on their lines: the flow and velocity each ultrasonic meter shows at the loop's flow, the U-elbow scheme's K3 rule
// of the multi-channel meters, the LIM's running clock, and the mass transmitter's constant and pulse weight and its
// density in the unit it holds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/meters/bitbus_mass/lim_sim.h"
#include "sim/meters/bitbus_mass/mass_sim.h"
#include "sim/meters/device_clock.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/modbus_slave.h"
#include "tests/sim/raw_line.h"

namespace {

using stx::sim::Bytes;
using McSeries = stx::sim::McMeterSim::Series;

uint8_t Hi(unsigned v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
uint8_t Lo(unsigned v) { return static_cast<uint8_t>(v & 0xFF); }

// A line to a meter's terminal that reads and writes its registers as the program would, floats high word first.
class Line : public simtest::RawLine {
 public:
  Line(const stx::sim::Peer& meter, uint8_t node) : node_(node) { EXPECT_TRUE(Open(meter, 1000)); }
  std::vector<uint16_t> Read(uint8_t fn, unsigned start, unsigned count) {
    Bytes q{node_, fn, Hi(start), Lo(start), Hi(count), Lo(count)};
    stx::sim::AppendCrc(q);
    const Bytes a = Ask(q);
    std::vector<uint16_t> out;
    if (a.size() != 5 + 2 * count || a[1] != fn) return out;
    for (unsigned i = 0; i < count; ++i) out.push_back(static_cast<uint16_t>(a[3 + 2 * i] << 8 | a[4 + 2 * i]));
    return out;
  }
  float Float(uint8_t fn, unsigned reg) {
    const std::vector<uint16_t> r = Read(fn, reg, 2);
    return r.size() == 2 ? std::bit_cast<float>(uint32_t{r[0]} << 16 | r[1]) : -12345.0f;
  }
  uint32_t Long(uint8_t fn, unsigned reg) {
    const std::vector<uint16_t> r = Read(fn, reg, 2);
    return r.size() == 2 ? uint32_t{r[0]} << 16 | r[1] : 0;
  }
  bool Write(unsigned start, const std::vector<uint16_t>& values) {
    Bytes q{node_,
            16,
            Hi(start),
            Lo(start),
            0,
            static_cast<uint8_t>(values.size()),
            static_cast<uint8_t>(2 * values.size())};
    for (const uint16_t v : values) q.insert(q.end(), {Hi(v), Lo(v)});
    stx::sim::AppendCrc(q);
    const Bytes a = Ask(q);
    return a.size() == 8 && a[1] == 16;
  }
  bool WriteFloat(unsigned reg, float v) {
    const auto u = std::bit_cast<uint32_t>(v);
    return Write(reg, {static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF)});
  }

 private:
  uint8_t node_;
};

// The velocity in m/s of a flow in m3/h in a pipe of the inner diameter in mm, reckoned here on its own.
double Velocity(double m3h, double mm) { return m3h / 3600 / (std::acos(-1.0) / 4 * mm * mm * 1e-6); }

// ---------------------------------------------------------------------------------------------------- the loop's flow

// Each meter shows the flow through it as it indicates it (m3/h) and the velocity that gives in its pipe, in the
// input registers its service window and its calibration read; at standing water both are 0.
TEST(SimulatedMeters, EachUltrasonicMeterShowsTheLoopsFlowAndVelocity) {
  struct Shown {
    unsigned flow, velocity;
    double innerMm;
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<stx::sim::ModbusSlave>(stx::sim::LoopMeter*&)> make;
    std::vector<Shown> registers;  // every channel or beam that the loop's water crosses
    std::vector<Shown> still;      // channels off the loop: they show no flow
  };
  const Case cases[] = {
      {"5xx",
       [](stx::sim::LoopMeter*& loop) {
         auto m = std::make_unique<stx::sim::McMeterSim>(McSeries::S5xx, 0, 7, 2, 0);
         loop = m.get();
         return m;
       },
       {{49576, 49552, 50}},
       {{49578, 49554, 50}}},
      {"1xx",
       [](stx::sim::LoopMeter*& loop) {
         auto m = std::make_unique<stx::sim::McMeterSim>(McSeries::S1xx, 0, 7, 2, 0);
         loop = m.get();
         return m;
       },
       {{12, 36, 50}},
       {{14, 38, 50}}},
      {"7xx",
       [](stx::sim::LoopMeter*& loop) {
         auto m = std::make_unique<stx::sim::McMeterSim>(McSeries::S7xx, 0, 7, 4, 3);
         loop = m.get();
         return m;
       },
       {{49576, 49552, 50}, {49578, 49554, 50}, {49580, 49556, 50}, {49582, 49558, 50}},
       {}},
      {"311",
       [](stx::sim::LoopMeter*& loop) {
         auto m = std::make_unique<stx::sim::Alpo311Sim>(4, 0, 7);
         loop = m.get();
         return m;
       },
       {{0xC0D6, 0xC0D4, 50}},
       {}},
      {"222",
       [](stx::sim::LoopMeter*& loop) {
         auto m = std::make_unique<stx::sim::Alpo222Sim>(0, 7);
         loop = &m->Channel(0);
         m->Channel(1).SetTrueFlow(100);
         return m;
       },
       {{12, 36, 49}, {14, 38, 49}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stx::sim::LoopMeter* loop = nullptr;
    auto meter = c.make(loop);
    Line line(*meter, 7);
    loop->SetTrueFlow(100);  // l/min: 6 m3/h
    for (const Shown& s : c.registers) {
      EXPECT_NEAR(line.Float(4, s.flow), 6.0, 1e-5);
      EXPECT_NEAR(line.Float(4, s.velocity), Velocity(6.0, s.innerMm), 1e-5);
    }
    for (const Shown& s : c.still) {
      EXPECT_EQ(line.Float(4, s.flow), 0.0f);
      EXPECT_EQ(line.Float(4, s.velocity), 0.0f);
    }
    loop->SetTrueFlow(0);
    if (std::string(c.name) == "222") dynamic_cast<stx::sim::Alpo222Sim&>(*meter).Channel(1).SetTrueFlow(0);
    for (const Shown& s : c.registers) {
      EXPECT_EQ(line.Float(4, s.flow), 0.0f) << "standing water";
      EXPECT_EQ(line.Float(4, s.velocity), 0.0f) << "standing water";
    }
  }
}

// A meter with an error and new coefficients shows what it indicates, not the true flow: the 311 by K1 · raw + P1.
TEST(SimulatedMeters, TheShownFlowFollowsTheMetersOwnErrorAndCoefficients) {
  stx::sim::Alpo311Sim meter(1, 0, 3);
  meter.SetSensorError(0.02, 0);
  meter.SetHoldingFloat(0xC0F0, 0.5f);
  meter.SetHoldingFloat(0xC0F2, 0.25f);
  meter.SetTrueFlow(50);
  Line line(meter, 3);
  EXPECT_NEAR(line.Float(4, 0xC0D6), 0.5 * 50 * 1.02 * 0.06 + 0.25, 1e-5);
}

// Each ultrasonic meter reads by range 1's pair below its transition (a raw flow) and by range 2's from it on, and
// reports that transition as a velocity in the pipe of the diameter it holds and as a flow; pairs written over the
// line change the readings of their own range's flows alone. The 222's linear coefficient Кл multiplies what both its
// channels read in every range.
TEST(SimulatedMeters, AnUltrasonicMeterReadsByThePairOfTheRangeItsFlowIsIn) {
  struct Case {
    const char* name;
    unsigned k1, p1, k2, p2, flow, velocity, diameter;  // registers of the measuring channel (the 222's second)
    unsigned kl;                                        // the linear coefficient's; 0 none
  };
  const Case cases[] = {{"311", 0xC0F0, 0xC0F2, 0xC0F4, 0xC0F6, 0xC004, 0xC002, 0xC0CE, 0},
                        {"222", 559, 563, 567, 571, 340, 336, 157, 573}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<stx::sim::UsMeterBase> meter;
    std::function<double(double)> indicated;  // m3/h at a true flow in l/min
    if (std::string(c.name) == "311") {
      auto m = std::make_unique<stx::sim::Alpo311Sim>(4, 0, 7);
      m->SetTransition(3);  // 50 l/min
      indicated = [p = m.get()](double lpm) { return p->IndicatedFlow(lpm) * 0.06; };
      meter = std::move(m);
    } else {
      auto m = std::make_unique<stx::sim::Alpo222Sim>(0, 7);
      m->SetTransition(3);
      indicated = [p = m.get()](double lpm) { return p->IndicatedFlow(1, lpm) * 0.06; };
      meter = std::move(m);
    }
    Line line(*meter, 7);
    const float d = line.Float(3, c.diameter);
    EXPECT_NEAR(line.Float(4, c.flow), 3.0, 1e-6);
    EXPECT_NEAR(line.Float(4, c.velocity), Velocity(3.0, d), 1e-4);
    ASSERT_TRUE(line.WriteFloat(c.k1, 2.0f));
    ASSERT_TRUE(line.WriteFloat(c.p1, 0.1f));
    ASSERT_TRUE(line.WriteFloat(c.k2, 0.5f));
    ASSERT_TRUE(line.WriteFloat(c.p2, -0.2f));
    EXPECT_NEAR(indicated(40), 2.0 * 2.4 + 0.1, 1e-5) << "range 1";
    EXPECT_NEAR(indicated(55), 0.5 * 3.3 - 0.2, 1e-5) << "range 2 from the transition on";
    EXPECT_NEAR(indicated(100), 0.5 * 6.0 - 0.2, 1e-5) << "range 2";
    if (c.kl != 0) {
      auto& two = dynamic_cast<stx::sim::Alpo222Sim&>(*meter);
      const double first = two.IndicatedFlow(0, 100);
      ASSERT_GT(first, 0);
      ASSERT_TRUE(line.WriteFloat(c.kl, 1.5f));
      EXPECT_NEAR(indicated(40), 1.5 * (2.0 * 2.4 + 0.1), 1e-5) << "range 1 times Кл";
      EXPECT_NEAR(indicated(100), 1.5 * (0.5 * 6.0 - 0.2), 1e-5) << "range 2 times Кл";
      EXPECT_NEAR(two.IndicatedFlow(0, 100), 1.5 * first, 1e-4) << "the first channel times Кл";
    }
    // The transition reported before the pairs, whatever they are; its velocity follows the diameter held.
    EXPECT_NEAR(line.Float(4, c.flow), 3.0, 1e-6);
    ASSERT_TRUE(line.WriteFloat(c.diameter, d / 2));
    EXPECT_NEAR(line.Float(4, c.velocity), Velocity(3.0, d / 2), 1e-3);
  }
}

// The LIM shows its loop channel's flow whichever channel the program has selected.
TEST(SimulatedMeters, TheLimShowsItsLoopChannelsFlow) {
  stx::sim::LimSim meter(0, 21);
  meter.SetSoundSpeed(1.4823);
  meter.SetTrueFlow(120);
  Line line(meter, 21);
  EXPECT_NEAR(line.Float(4, 719), 7.2, 1e-5);
  EXPECT_NEAR(line.Float(4, 721), Velocity(7.2, 50), 1e-5);
  ASSERT_TRUE(line.Write(127, {3}));
  EXPECT_EQ(line.Float(4, 719), 0.0f) << "channel 3 is off the loop";
  ASSERT_TRUE(line.Write(127, {0}));
  EXPECT_NEAR(line.Float(4, 721), Velocity(7.2, 50), 1e-5);
}

// ---------------------------------------------------------------------------------------------------- U-elbow

// A 5xx or 1xx channel in the U-elbow scheme measures by К1..К3 of its K3 rule, Q = raw · (К1 + К2 · (R / raw)^К3),
// and not by its K and dT0: K and P written into each other's registers give another flow.
TEST(SimulatedMeters, AChannelInTheUElbowSchemeMeasuresByItsK3Rule) {
  for (const McSeries series : {McSeries::S5xx, McSeries::S1xx}) {
    SCOPED_TRACE(series == McSeries::S5xx ? "5xx" : "1xx");
    stx::sim::McMeterSim meter(series, 0, 4, 2, 0);
    const double rawLpm = 150;
    EXPECT_NEAR(meter.IndicatedFlow(rawLpm), rawLpm, 1e-9) << "the Z-scheme with K 1, P 0";
    meter.SetHolding16(meter.SchemeReg(0), 5);
    EXPECT_NEAR(meter.IndicatedFlow(rawLpm), rawLpm, 1e-4) << "К1 1, К2 0 as the meter starts";
    meter.SetHoldingFloat(meter.K1Reg(0), 0.98f);
    meter.SetHoldingFloat(meter.K2Reg(0), 0.04f);
    meter.SetHoldingFloat(meter.K3Reg(0), 0.2f);
    meter.SetHoldingFloat(meter.KReg(0), 1.5f);  // the Z-scheme's K plays no part
    const double raw = rawLpm * 0.06, r = 50.0 * 50.0 * 1.0034 / (4000 / std::acos(-1.0)) * 3.6;
    const double want = raw * (0.98f + 0.04f * std::pow(r / raw, double(0.2f))) / 0.06;
    EXPECT_NEAR(meter.IndicatedFlow(rawLpm), want, 1e-4);
    // K and P swapped: another flow, some per cent off.
    meter.SetHoldingFloat(meter.K1Reg(0), 0.04f);
    meter.SetHoldingFloat(meter.K2Reg(0), 0.98f);
    EXPECT_GT(std::abs(meter.IndicatedFlow(rawLpm) - want), 3);
    // K3 read from К2's register would be another exponent: the flow moves with К3.
    meter.SetHoldingFloat(meter.K1Reg(0), 0.98f);
    meter.SetHoldingFloat(meter.K2Reg(0), 0.04f);
    meter.SetHoldingFloat(meter.K3Reg(0), 0.04f);
    EXPECT_GT(std::abs(meter.IndicatedFlow(rawLpm) - want), 0.1);
    // Channel 2 keeps its own rule.
    EXPECT_NEAR(meter.HoldingFloat(meter.K1Reg(1)), 1.0f, 0);
    EXPECT_NEAR(meter.HoldingFloat(meter.K2Reg(0)), 0.04f, 0);
  }
}

// ---------------------------------------------------------------------------------------------------- LIM clock

// The LIM's clock (holding 5..6) runs with the computer's local time; a write sets its offset from then on.
TEST(SimulatedMeters, TheLimClockRunsAndTakesAWrittenTime) {
  stx::sim::LimSim meter(0, 21);
  const int64_t now = stx::sim::DeviceClock::LocalSeconds();
  meter.HoldLocalTime(now);
  Line line(meter, 21);
  EXPECT_EQ(line.Long(3, 5), static_cast<uint32_t>(now)) << "not 01.01.1970";
  const auto ahead = static_cast<uint32_t>(now + 3 * 3600);
  ASSERT_TRUE(line.Write(5, {static_cast<uint16_t>(ahead >> 16), static_cast<uint16_t>(ahead & 0xFFFF)}));
  EXPECT_EQ(meter.ClockOffset(), 3 * 3600);
  meter.HoldLocalTime(now + 10);
  EXPECT_EQ(line.Long(3, 5), ahead + 10) << "the clock runs on from the time written";
  meter.HoldLocalTime(std::nullopt);
  const uint32_t running = line.Long(3, 5);
  EXPECT_GE(running, ahead);
  EXPECT_LE(running, ahead + 3600) << "it runs with the computer's clock";
}

// ---------------------------------------------------------------------------------------------------- mass

// The constant (1100, pulses per unit) and the pulse weight (1102, units per pulse) are one setting: a write of
// either changes the other to its reciprocal; the density is sent in the unit register 39 names.
TEST(SimulatedMeters, TheMassTransmitterKeepsItsConstantAndPulseWeightReciprocalAndItsDensityUnit) {
  stx::sim::MassSim meter(0, 23);
  meter.SetK(100.0f);
  Line line(meter, 23);
  EXPECT_FLOAT_EQ(line.Float(3, 1102), 0.01f);
  ASSERT_TRUE(line.WriteFloat(1100, 99.651f));
  EXPECT_FLOAT_EQ(line.Float(3, 1102), 1 / 99.651f);
  ASSERT_TRUE(line.WriteFloat(1102, 0.004f));
  EXPECT_FLOAT_EQ(line.Float(3, 1100), 250.0f);
  EXPECT_FLOAT_EQ(meter.K(), 250.0f);

  meter.SetReadings(0, 0.9982f, 20, 0);
  struct Unit {
    uint16_t code;
    double value;
  } units[] = {{91, 0.9982}, {92, 998.2}, {97, 998.2}, {96, 0.9982}, {94, 0.9982 / 0.016018463}};
  for (const Unit& u : units) {
    SCOPED_TRACE(u.code);
    ASSERT_TRUE(line.Write(39, {u.code}));
    EXPECT_NEAR(line.Float(4, 248), u.value, u.value * 1e-6) << "the reading";
    EXPECT_NEAR(line.Float(3, 248), u.value, u.value * 1e-6) << "the density the test of the meter reads";
  }
}

}  // namespace
