#pragma once
// The rig's pulse-counter unit, simulated on pseudo-terminals: its byte protocol on the counter line, up to 56
// counter channels fed by pulse sources, markers at a fixed number of ticks, the measuring time and the work
// time in ticks, the two analogue inputs, the diverter and tank alarms on request, and the channel switch that
// connects the device line to the pseudo-terminal of one simulated device.
//
// The unit's clock runs either in real time scaled by a speed factor (shortened ticks: at speed 60 a minute of
// unit time passes in a second) or only when the test moves it (driven: AdvanceTicks). Bytes from the program are
// answered on the simulator's own thread in both modes.
//
// The wire, as the unit speaks it:
//   0x40 T0 T1 T2      measuring time in ticks (24 bits, low byte first)     -> 0x85
//   0x30 0x02 / 0x79   preliminary: counting for pulse rows / for current-input rows (bank byte 0x81 / 0x82)
//   0x10 / 0x03 / 0x07 start a timed cycle / a big or medium tank cycle / a small tank cycle -> start byte
//   0x20 / 0x04 / 0x08 stop the running cycle -> the last counts and the cycle end
//   0x60 ch mode       connect channel ch to the device line (mode 11 RS-232, 15 RS-485) -> 0x60 ch; a device
//                      wired to one link of the channel is reached only in that link's mode
//   0x50 ch            disconnect channel ch                                   -> 0x50 ch
//   0x75               analogue inputs -> 0x90 A1 A2 B1 B2 X (XOR of all six is 0; input 1 = A1 + 256 A2)
// While a cycle runs: a marker (the bank byte) every MarkerTicks ticks, each followed by count packets
// [ch, L, H, X] (increment = L + 128 H, 7 bits each, XOR of the four is 0) for the pulses since the last report;
// a timed cycle ends by itself after the measuring time; the end is [0x80, W0, W1, W2, X] with W the number of
// ticks counted plus the start tick. Alarms 0x8A (diverter) and 0x8B (tank overflow) end a cycle without an end
// message.
//
// A channel counts either a fixed rate (SetPulseRate) or what a source feeds it (SetSource: the water loop, which
// follows the pump, the meters and the diverter on the unit's own clock).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/peer.h"
#include "sim/pty_pair.h"

namespace stx::sim {

class CounterUnitSim {
 public:
  using Bytes = std::vector<uint8_t>;
  static constexpr double kDefaultTickSec = 0.001001245;
  static constexpr int kChannels = 56;
  enum Alarm : uint8_t { kDiverter = 0x8A, kTankOverflow = 0x8B };
  // The link of a channel a device is wired to: the switch's mode byte selects it (11 RS-232, 15 RS-485). A device
  // on Any answers in every mode, as the scales, converters and relay modules of a rig do on their own channels.
  enum class Link { Any, RS232, RS485 };
  static constexpr uint8_t kModeRS232 = 11, kModeRS485 = 15;

  // The counter line under COM number counterCom; with deviceLineCom above 0 also the device line's end of the
  // channel switch under that number.
  explicit CounterUnitSim(int counterCom, int deviceLineCom = 0);
  ~CounterUnitSim();
  CounterUnitSim(const CounterUnitSim&) = delete;
  CounterUnitSim& operator=(const CounterUnitSim&) = delete;

  bool Ok() const;
  const std::string& CounterPath() const { return counter_.SlavePath(); }
  const std::string& DeviceLinePath() const;

  // ---- clock ----
  // The unit's tick in seconds (what its quartz makes of a tick).
  void SetTickSec(double seconds);
  double TickSec() const;
  // Real time: unit seconds per real second (1 = real time, 60 = a minute per second). Driven: the clock stands
  // until AdvanceTicks.
  void SetSpeed(double factor);
  void SetDriven();
  // Driven clock: moves the running cycle on by n ticks, sending the markers, counts and the end that fall due.
  void AdvanceTicks(int64_t n);
  // Ticks between two markers (default 1000).
  void SetMarkerTicks(int64_t ticks);
  // The measuring time the unit holds, as if an earlier 0x40 had set it (the unit keeps it until switched off).
  void SetMeasuringTicks(int64_t ticks);

  // ---- inputs ----
  // A flow on a channel (1..56) in pulses per second of unit time; 0 stops it.
  void SetPulseRate(int channel, double pulsesPerSecond);
  // Pulses counted now on top of the flow (reported with the next marker or the end).
  void AddPulses(int channel, uint32_t pulses);
  // The raw readings of the analogue inputs (tenths of the input frequency).
  void SetAnalogInputs(uint16_t input1, uint16_t input2);
  // Sends an alarm byte now; a running cycle ends with it.
  void SendAlarm(Alarm alarm);
  // Bytes sent as they are (a test's own frames).
  void SendRaw(const Bytes& bytes);

  // ---- a source of counts ----
  // Feeds channels from a model of the rig instead of their fixed rates. The unit calls it with its own lock held,
  // on whichever thread moves its clock, so a source never calls the unit back from these members. Unit time is
  // seconds since the start of the running cycle (ticks times the tick length).
  class Source {
   public:
    virtual ~Source() = default;
    // A cycle starts (at unit time 0) or ends after the given unit time (also when an alarm ends it).
    virtual void CycleStarted() = 0;
    virtual void CycleEnded(double seconds) = 0;
    // Whether the source feeds the channel, and the counts it has given it since the cycle began.
    virtual bool Feeds(int channel) const = 0;
    virtual double CountsAt(int channel, double seconds) const = 0;
  };
  // The source from now on (nullptr: every channel back on its fixed rate). It must outlive its use: a source that
  // goes away sets nullptr first.
  void SetSource(Source* source);
  // Runs fn with the unit's lock held and the unit time the running cycle has reached (a real-time clock is brought
  // up to date first, sending the markers and counts that fell due), or -1 when no cycle runs. A source that
  // changes what it feeds inside fn changes it from exactly that moment of the cycle, whatever thread it runs on.
  // fn must not call the unit.
  void AtNow(const std::function<void(double seconds)>& fn);

  // ---- channel switch ----
  // A simulated device whose program-side terminal is devicePath sits behind channel (1..56), wired to link. While
  // that channel is switched in the mode of its link, bytes pass both ways between it and the device line;
  // otherwise they are lost, as on a link that leads nowhere.
  bool AttachDevice(int channel, const std::string& devicePath, Link link = Link::Any);
  int SwitchedChannel() const;  // 0 when none
  int SwitchedMode() const;

  // ---- faults ----
  // The next n acknowledgements (measuring time, switch) are not sent (-1: none at all).
  void SetSilentAcks(int n);
  // The next n switch acknowledgements carry a wrong channel byte, followed by the right pair.
  void SetWrongSwitchAcks(int n);
  // The next cycle end carries a wrong check byte.
  void SetBadEndCheck(bool on);
  // The unit is switched off or unplugged: the far end of the counter line closes, so that the program's side
  // hangs up; nothing is heard or sent on it any more. Returns once the line is closed.
  void HangUp();
  // The device line's adapter is unplugged: the far end of the device line closes, so that the program's side of
  // it hangs up; the devices behind the switch are cut off. Returns once the line is closed.
  void HangUpDeviceLine();
  // Faults of the analogue reply, combined as flags: the check byte lost, one byte more after it, a spoilt check
  // byte, both readings 0 (a transducer not yet awake), a stray byte before the 0x90.
  enum AnalogFault : unsigned {
    kAnalogShort = 1,
    kAnalogExtraByte = 2,
    kAnalogBadXor = 4,
    kAnalogZero = 8,
    kAnalogLeadByte = 16,
  };
  // The next n analogue replies carry these faults (-1: every reply from now on); 0 faults end them.
  void SetAnalogFault(unsigned faults, int n = 1);

  // ---- what happened ----
  // Whether bytes the program sent wait for the unit to read and answer them.
  bool Unread() const;
  // Whether bytes wait on the device line's way through the switch: the program's for the unit to pass on, or the
  // switched device's for the unit to pass back.
  bool DeviceUnread() const;
  bool Running() const;
  int64_t ElapsedTicks() const;
  int64_t MeasuringTicks() const;
  // Pulses of a channel reported to the program in the current or last cycle.
  uint64_t Reported(int channel) const;
  int StartCount() const;
  // How many bytes the unit has read from the program and sent to it on the counter line since it was made.
  uint64_t ReadTotal() const { return readTotal_; }
  uint64_t SentTotal() const { return sentTotal_; }
  // The same on the device line: the bytes the unit has taken from the program there (to pass on to the switched
  // device or to drop) and those it has passed back to the program.
  uint64_t DeviceLineRead() const { return lineRead_; }
  uint64_t DeviceLineSent() const { return lineSent_; }
  // The same between the unit and the device behind a channel, whichever was attached there: the bytes the unit has
  // passed on to it and those it has taken from it. Compared with what the device read and sent, they tell bytes on
  // their way through the device's terminal, which the system moves a while after the write as it does the line's.
  uint64_t ChannelPassed(int channel) const;
  uint64_t ChannelTaken(int channel) const;
  // Every byte received from the program, and the commands recognised in it.
  Bytes Received() const;
  std::vector<Bytes> Commands() const;
  void ClearReceived();
  // Waits up to ms real milliseconds until the received stream holds at least n bytes.
  bool WaitReceived(size_t n, int ms) const;
  // Waits up to ms until a command beginning with first has arrived (counting from ClearReceived).
  bool WaitCommand(uint8_t first, int ms) const;
  // Waits up to ms until no cycle runs.
  bool WaitIdle(int ms) const;

 private:
  struct Device {
    int fd = -1;
    std::string path;
    Link link = Link::Any;
  };
  using Clock = std::chrono::steady_clock;

  void Run();
  void Wake();
  void OnCounterBytes(const uint8_t* p, size_t n);
  void OnCommand(const Bytes& cmd);
  Bytes AnalogReply();  // the reply to 0x75, with the faults due
  void StartCycle(uint8_t kind);
  void EndCycle(bool withEndMessage);
  void AdvanceTo(int64_t tick);
  void ReportCounts(int64_t tick, Bytes& out);
  uint64_t PulsesAt(int channel, int64_t tick) const;
  int64_t RealTicksNow() const;
  int PollTimeoutMs() const;
  // The device the switch connects to the device line now; nullptr when the switched channel and mode lead nowhere.
  const Device* Connected() const;
  // Passes what waits on from to to (none: dropped); fromLine says from is the device line, whose bytes are counted.
  // Passes what waits on from to to (-1: drops it); channel is the device's end of the two, counted in channelTraffic_.
  void Forward(int from, int to, bool fromLine, int channel);
  // The bytes written (what does not fit when nobody reads is lost, as on a cable).
  size_t Write(int fd, const Bytes& bytes) const;
  void SendCounter(const Bytes& bytes) const { sentTotal_ += Write(counter_.MasterFd(), bytes); }
  bool TakeFault(int& counter);

  PtyPair counter_;
  std::unique_ptr<PtyPair> deviceLine_;
  std::map<int, Device> devices_;

  mutable std::atomic<uint64_t> readTotal_{0}, sentTotal_{0};
  std::atomic<uint64_t> lineRead_{0}, lineSent_{0};
  struct ChannelTraffic {
    uint64_t passed = 0, taken = 0;
  };
  std::map<int, ChannelTraffic> channelTraffic_;  // under mutex_; kept across the devices attached to a channel
  mutable std::mutex mutex_;
  double tickSec_ = kDefaultTickSec;
  double speed_ = 1.0;
  bool driven_ = false;
  int64_t markerTicks_ = 1000;

  // cycle
  bool running_ = false;
  bool timed_ = false;
  bool currentRows_ = false;
  uint8_t bank_ = 0x81;
  int64_t measuring_ = 0;
  int64_t elapsed_ = 0;
  int64_t nextMarker_ = 0;
  Clock::time_point t0_;
  int startCount_ = 0;

  // sources
  double rate_[kChannels + 1] = {};
  uint64_t base_[kChannels + 1] = {};     // pulses before the present rate took over
  int64_t baseTick_[kChannels + 1] = {};  // the tick at which it did
  uint64_t extra_[kChannels + 1] = {};
  uint64_t reported_[kChannels + 1] = {};
  uint16_t analog_[2] = {0, 0};
  Source* source_ = nullptr;

  // switch
  int switched_ = 0;
  int mode_ = 0;

  // faults
  int silentAcks_ = 0;
  int wrongAcks_ = 0;
  bool badEnd_ = false;
  bool hangUp_ = false;
  bool hangUpDeviceLine_ = false;
  unsigned analogFaults_ = 0;
  int analogFaultReplies_ = 0;

  // input
  Bytes pending_;
  Bytes received_;
  std::vector<Bytes> commands_;

  // As a party to the test clock (only a driven unit's time follows it): busy while bytes wait for it or are on
  // their way between it and the program on either line, or between it and a device.
  bool ClockBusy();
  int clockId_ = 0;
  FlowWatch counterFlow_, lineFlow_;
  FlowWatch::Counts CounterFlow() const;
  FlowWatch::Counts LineFlow() const;

  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> listening_{false};
  std::thread thread_;
};

}  // namespace stx::sim
