/*
 * Builds a simulated measuring rig from its description and lets callers look up its parts by
 * channel. The constructor creates the counter unit and the water loop, then builds the meters,
 * scales, converter and relay module, attaching their lines to the unit's channels. Only at the
 * end does it hand meters, scales and pump to the loop. The devices are owned through peers_ and
 * pulseMeters_, while the maps by channel and weight_, pump_ and relay_ are plain pointers into
 * them. The first fault puts a text in error_ and ends construction, so a rig with a fault never
 * reaches the hand-over to the loop.
 */
#include "sim/rig/sim_rig.h"

#include "sim/drives/drives.h"
#include "sim/meters/meters.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/relay/relay_module.h"
#include "sim/scales/scales.h"

namespace stx::sim {

// Faults are reported through error_ and not by an exception, so the object exists even after an
// early return. Items after the faulty one are then not built.
SimRig::SimRig(const RigDescription& rig, int counterCom, int deviceCom)
    : unit_(std::make_unique<CounterUnitSim>(counterCom, deviceCom)) {
  loop_ = std::make_unique<WaterLoop>(*unit_);
  if (!unit_->Ok()) {
    error_ = "no pseudo-terminal for the counter unit";
    return;
  }
  loop_->SetPumpCurve(WaterLoop::RootCurve(rig.pumpC, rig.pumpBeta));
  // The water must be set before the meters are built, because a mass meter takes its density and
  // temperature readings from the loop as it is created.
  loop_->SetWater(rig.temperature, rig.pressure);

  for (const MeterEntry& m : rig.meters) {
    // A node of 0 means none was given: a meter on channel 12 then answers at address 12.
    const auto node = static_cast<uint8_t>(m.node ? m.node : m.channel);
    const CounterUnitSim::Link link =
        m.WiredTo() == MeterEntry::Link::RS232 ? CounterUnitSim::Link::RS232 : CounterUnitSim::Link::RS485;
    const std::string what = "the meter on channel " + std::to_string(m.channel);
    // Each branch below sets this to the object that measures the loop's flow, which is not always
    // the one that answers on the line.
    LoopMeter* onLoop = nullptr;
    if (m.family == MeterEntry::Family::Electromagnetic) {
      std::unique_ptr<EmMeterSim> meter;
      if (m.model == "GT10")
        meter = std::make_unique<Gt10Sim>(0, node);
      else if (m.model == "GT77")
        meter = std::make_unique<Gt77Sim>(m.variant, 0, node);
      else
        meter = std::make_unique<PelSim>(0, node);
      // A serial number after the channel, in the model's own range, so that rows, records and documents of two
      // meters of one model never show one number.
      const uint32_t series = m.model == "GT10" ? 1000000 : m.model == "GT77" ? 2000000 : 3000000;
      // A GT77 on channel 12 gets 2000012. Channels end at 56, so the series cannot run into each
      // other.
      meter->SetSerial(series + static_cast<uint32_t>(m.channel));
      // The description gives percent, the meter takes a fraction: error=1.8 becomes 0.018. The
      // offset stays in litres per minute.
      meter->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      // The plain pointers are taken before the move, which leaves the local unique_ptr empty. The
      // meter itself stays at its address when peers_ grows.
      em_[m.channel] = meter.get();
      onLoop = meter.get();
      peers_.push_back(std::move(meter));
    } else if (m.family == MeterEntry::Family::Mass) {
      // The transmitter of a rig's own: DN 12, its serial number after the channel, 100 pulses per kg of the
      // loop's water, whose density and temperature it reads.
      auto meter = std::make_unique<MassSim>(0, node);
      meter->SetSerial(3100000 + static_cast<uint32_t>(m.channel));
      meter->SetK(100.0f);
      meter->SetReadings(0, static_cast<float>(loop_->Density() / 1000), static_cast<float>(loop_->Temperature()), 0);
      meter->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      mass_[m.channel] = meter.get();
      onLoop = meter.get();
      peers_.push_back(std::move(meter));
    } else if (m.family == MeterEntry::Family::Multichannel) {
      using Series = McMeterSim::Series;
      // The 5xx and 1xx as two independent channels, the 7xx as one section of four beams; the loop runs through
      // the first channel (beam), whose output gives 100 pulses per litre, as the other meters of the rig.
      const Series series = m.model == "5xx" ? Series::S5xx : m.model == "1xx" ? Series::S1xx : Series::S7xx;
      auto meter = series == Series::S7xx ? std::make_unique<McMeterSim>(series, 0, node, 4, 3)
                                          : std::make_unique<McMeterSim>(series, 0, node, 2, 0);
      meter->SetSerial(100000 + m.channel);
      // The register takes a thousand times the pulses per litre: 100 pulses per litre are written
      // as 100000.
      meter->SetHoldingFloat(meter->WeightReg(0), 100000.0f);
      meter->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      // Mode 0 is a real setting, so the test is for not negative; -1 leaves the meter in its own
      // mode.
      if (m.mode >= 0) meter->SetOperatingMode(m.mode);
      meter->SetErrorWords(static_cast<uint16_t>(m.status));
      if (m.polls) meter->SetSearch(*m.polls, 20);
      // If only one of the two is given, the other gets the default here: delay=12 alone sets 12
      // and 0.001 for all four indexes. With neither given, the meter keeps its own results.
      if (m.delayUs || m.dt0Us)
        for (int c = 0; c < 4; ++c)
          meter->SetCalibrationResults(c, static_cast<float>(m.delayUs.value_or(11.5)),
                                       static_cast<float>(m.dt0Us.value_or(0.001)));
      mc_[m.channel] = meter.get();
      onLoop = meter.get();
      peers_.push_back(std::move(meter));
    } else if (m.family == MeterEntry::Family::BitBus) {
      // The NOK measures on the loop by its channel 1; every one gives 100 pulses per litre, as the other meters.
      using Model = BitBusMassSim::Model;
      const Model model = m.model == "NOK" ? Model::Nok : m.model == "FB" ? Model::Fb : Model::Zd;
      auto meter = std::make_unique<BitBusMassSim>(model, 0);
      meter->SetSerial(std::to_string(100000 + m.channel));
      // The values are read, changed and written back so that only the weight differs from the
      // meter's own. Both channels are set whatever the model.
      for (int c = 1; c <= 2; ++c) {
        auto v = meter->Values(c);
        v.weight = "100";
        meter->SetValues(c, v);
      }
      meter->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      bb_[m.channel] = meter.get();
      onLoop = meter.get();
      peers_.push_back(std::move(meter));
    } else if (m.family == MeterEntry::Family::Ultrasonic && (m.model == "W010" || m.model == "W020")) {
      auto meter =
          std::make_unique<OlderUsSim>(m.model == "W010" ? OlderUsSim::Model::W010 : OlderUsSim::Model::W020, 0, node);
      if (m.model == "W020") meter->SetLong(8, 100000 + m.channel);
      meter->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      us_[m.channel] = meter.get();
      onLoop = meter.get();
      peers_.push_back(std::move(meter));
    } else if (m.family == MeterEntry::Family::Lim) {
      // The loop runs through measuring channel 1, whose output gives 100 pulses per litre.
      auto meter = std::make_unique<LimSim>(0, node);
      meter->SetHoldingLong(14, 100000 + m.channel);
      meter->SetChannelFloat(0, 3102, 100000.0f);
      meter->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      // Its status word and what its own measurements find, within the calibration's limits unless said.
      meter->SetChannelInput(0, 304, static_cast<uint16_t>(m.status));
      // Unlike for the multichannel meter, these results are written even when the description
      // names neither, so the defaults here replace the meter's own.
      meter->SetCalibrationResults(0, static_cast<float>(m.delayUs.value_or(15)),
                                   static_cast<float>(m.dt0Us.value_or(0.005)));
      lim_[m.channel] = meter.get();
      onLoop = meter.get();
      peers_.push_back(std::move(meter));
    } else if (m.family == MeterEntry::Family::Ultrasonic && m.model == "311") {
      auto meter = std::make_unique<Alpo311Sim>(m.variant, 0, node);
      meter->SetHoldingLong(0x8000, 200000 + m.channel);
      // 100 pulses per litre, as the other meters of the rig.
      meter->SetHoldingFloat(0xC0D8, 100000.0f);
      meter->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      // A meter on a pipe of water: its working mode, its error register, the ultrasonic signal of its two paths,
      // its coils ending after the polls set and what its measurements find, within the calibration's limits unless
      // said.
      if (m.mode >= 0) meter->SetInput(102, static_cast<uint16_t>(m.mode));
      meter->SetInput(103, static_cast<uint16_t>(m.status));
      const double amplitude = m.amplitude.value_or(60);
      meter->SetSignal(amplitude, amplitude, m.frequencyMHz.value_or(1.0));
      // One setting serves both the coils and the zero calibration. With the default of 2, two
      // reads find the command still running.
      meter->SetTuningPolls(m.polls.value_or(2));
      meter->SetZeroCalibration(m.polls.value_or(2), static_cast<float>(m.dt0Us.value_or(0.003)));
      meter->SetDelayResult(static_cast<float>(m.delayUs.value_or(1.5)));
      us311_[m.channel] = meter.get();
      onLoop = meter.get();
      peers_.push_back(std::move(meter));
    } else if (m.family == MeterEntry::Family::Ultrasonic) {
      // Every ultrasonic model not caught by the branches above is built as a 222, so a further
      // model needs its own branch before this one.
      auto meter = std::make_unique<Alpo222Sim>(0, node);
      meter->SetHoldingLong(389, 200000 + m.channel);
      meter->SetHoldingFloat(55, 100000.0f);
      meter->SetHoldingFloat(57, 100000.0f);
      // The two channels have errors of their own but share the offset: error=1 error2=2 offset=3
      // gives 0.01 and 0.02, each with 3 l/min added.
      meter->Channel(0).SetSensorError(m.errorPercent / 100, m.offsetLpm);
      meter->Channel(1).SetSensorError(m.error2Percent / 100, m.offsetLpm);
      if (m.mode >= 0) meter->SetInput(210, static_cast<uint16_t>(m.mode));
      meter->SetInput(40, static_cast<uint16_t>(m.status));
      meter->SetInput(41, static_cast<uint16_t>(m.status));
      // A 222 polls its search twice near the end of its budget: unless said, the first poll finds it done.
      meter->SetSearchPolls(m.polls.value_or(0));
      for (int c = 0; c < 2; ++c)
        meter->SetCalibrationResults(c, static_cast<float>(m.delayUs.value_or(2.5)),
                                     static_cast<float>(m.dt0Us.value_or(0.004)));
      us222_[m.channel] = meter.get();
      onLoop = &meter->Channel(0);
      if (m.second) {
        // Both channels lead to the same meter here, while meters_ keeps its two measuring
        // channels apart, so the loop sees two meters.
        us222_[m.second] = meter.get();
        meters_[m.second] = &meter->Channel(1);
        if (!Attach(m.second, meter->SecondPort(), what, link)) return;
      }
      peers_.push_back(std::move(meter));
    } else {
      // Reference and modbus meters both count on the loop through this object. A modbus meter
      // gets a second object below, which only answers on the line.
      auto pulses = std::make_unique<PulseMeter>(m.weight);
      pulses->SetSensorError(m.errorPercent / 100, m.offsetLpm);
      onLoop = pulses.get();
      pulses_[m.channel] = pulses.get();
      pulseMeters_.push_back(std::move(pulses));
      if (m.family == MeterEntry::Family::Modbus) {
        // A meter the program only identifies: it answers function 17, and its pulse output counts on the loop.
        auto meter = std::make_unique<ModbusMeter>(0, node);
        std::string second;
        const std::string text = IdentificationText(m.typeCode, &second);
        // An empty text marks a type code without a known identification; the rig then fails with
        // the code named in the error.
        if (text.empty()) {
          error_ = what + ": no identification is known for device type code " + std::to_string(m.typeCode);
          return;
        }
        if (second.empty())
          meter->SetIdentification(text);
        else
          meter->SetIdentification(text, second, m.typeCode == 5);
        peers_.push_back(std::move(meter));
      }
    }
    meters_[m.channel] = onLoop;
    // A reference meter has no line and has added nothing to peers_, so the family is tested
    // first. For the others, back() is the meter just built, which requires each branch to push
    // its device last.
    if (m.family != MeterEntry::Family::Reference && !Attach(m.channel, *peers_.back(), what, link)) return;
  }

  if (rig.scalesChannel) {
    if (rig.scales == RigDescription::Scales::Polled) {
      auto scales = std::make_unique<PolledScales>();
      // The loop gets the scales' weight only after all items are attached, so the pointer is kept
      // until then.
      weight_ = &scales->Weight();
      peers_.push_back(std::move(scales));
    } else {
      auto scales = std::make_unique<StreamScales>();
      weight_ = &scales->Weight();
      peers_.push_back(std::move(scales));
    }
    if (!Attach(rig.scalesChannel, *peers_.back(), "the scales")) return;
  }
  if (rig.converterChannel) {
    // Each case must push one device, since the attach after the switch takes the last of peers_.
    // pump_ keeps the motor of whichever converter was built, so the loop need not know its kind.
    switch (rig.converter) {
      case RigDescription::Converter::PDrive: {
        auto c = std::make_unique<PDriveSim>(0, rig.converterAddress);
        pump_ = &c->Motor();
        peers_.push_back(std::move(c));
        break;
      }
      case RigDescription::Converter::Abb: {
        auto c = std::make_unique<AbbSim>(0, static_cast<uint8_t>(rig.converterAddress));
        pump_ = &c->Motor();
        peers_.push_back(std::move(c));
        break;
      }
      case RigDescription::Converter::Vlt: {
        auto c = std::make_unique<VltSim>(0, rig.converterAddress);
        pump_ = &c->Motor();
        peers_.push_back(std::move(c));
        break;
      }
    }
    if (!Attach(rig.converterChannel, *peers_.back(), "the converter")) return;
  }
  if (rig.relayChannel) {
    auto relay = std::make_unique<RelayModuleSim>(0, static_cast<uint8_t>(rig.relayAddress));
    // The relay module is not handed to the loop; callers reach it through Relay().
    relay_ = relay.get();
    peers_.push_back(std::move(relay));
    if (!Attach(rig.relayChannel, *peers_.back(), "the relay module")) return;
  }

  for (const auto& peer : peers_) peer->SetWirePacing(rig.baud, rig.delayMs);
  // A 222 with a second channel is added twice, once for each of its measuring channels.
  for (const auto& [ch, meter] : meters_) loop_->AddMeter(ch, *meter);
  if (weight_) loop_->AttachScales(weight_);
  if (pump_) loop_->AttachPump(pump_);
}

// The loop was handed the unit, the meters, the weight and the motor, which it does not own. It is
// destroyed first, whatever the order in which the members are declared.
SimRig::~SimRig() { loop_.reset(); }

// Connects a device's line to a channel of the unit. The peer is entered in byChannel_ before the
// unit is asked, so the entry exists even when the unit refuses. The error names the item and the
// channel separately, as they can differ: for a 222 on channel 3 with second=4 it may read "the
// meter on channel 3: channel 4 cannot take it".
bool SimRig::Attach(int channel, Peer& peer, const std::string& what, CounterUnitSim::Link link) {
  byChannel_[channel] = &peer;
  if (unit_->AttachDevice(channel, peer.SlavePath(), link)) return true;
  error_ = what + ": channel " + std::to_string(channel) + " cannot take it";
  return false;
}

// Gives the measuring side of a channel's meter: for a modbus meter its pulse counter, for the
// second channel of a 222 that channel alone. Looking up with find leaves the map unchanged when
// the channel has no meter.
LoopMeter* SimRig::Meter(int channel) const {
  const auto it = meters_.find(channel);
  return it == meters_.end() ? nullptr : it->second;
}

// Null also when the channel holds a meter of another family; the same goes for the other lookups
// by kind below.
EmMeterSim* SimRig::EmMeter(int channel) const {
  const auto it = em_.find(channel);
  return it == em_.end() ? nullptr : it->second;
}

McMeterSim* SimRig::McMeter(int channel) const {
  const auto it = mc_.find(channel);
  return it == mc_.end() ? nullptr : it->second;
}

MassSim* SimRig::MassMeter(int channel) const {
  const auto it = mass_.find(channel);
  return it == mass_.end() ? nullptr : it->second;
}

BitBusMassSim* SimRig::BbMeter(int channel) const {
  const auto it = bb_.find(channel);
  return it == bb_.end() ? nullptr : it->second;
}

OlderUsSim* SimRig::UsMeter(int channel) const {
  const auto it = us_.find(channel);
  return it == us_.end() ? nullptr : it->second;
}

LimSim* SimRig::LimMeter(int channel) const {
  const auto it = lim_.find(channel);
  return it == lim_.end() ? nullptr : it->second;
}

// Finds the pulse side of reference and modbus meters alike.
PulseMeter* SimRig::Pulses(int channel) const {
  const auto it = pulses_.find(channel);
  return it == pulses_.end() ? nullptr : it->second;
}

Alpo311Sim* SimRig::Us311(int channel) const {
  const auto it = us311_.find(channel);
  return it == us311_.end() ? nullptr : it->second;
}

Alpo222Sim* SimRig::Us222(int channel) const {
  const auto it = us222_.find(channel);
  return it == us222_.end() ? nullptr : it->second;
}

// Gives the line side of a channel, including scales, converter and relay module. It is null for a
// reference meter, and for the second channel of a 222 it is the meter's second port.
Peer* SimRig::PeerOn(int channel) const {
  const auto it = byChannel_.find(channel);
  return it == byChannel_.end() ? nullptr : it->second;
}

// Null when the description has no relay module.
RelayModuleSim* SimRig::Relay() const { return relay_; }

}  // namespace stx::sim
