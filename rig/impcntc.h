#pragma once
// The driver of the rig's pulse-counter unit: it opens and closes the counter line, sets the measuring time,
// starts and stops measuring cycles, turns the unit's bytes into counters per channel (two banks), the work time
// and alarms, and tells its holders about markers, errors and the cycle end through its events. It also works
// the channel switch of the device line (ChOpen, see rig/channel_switch.h).
//
// One thread: the unit's bytes arrive as receive events of the counter line's control, dispatched by the event
// loop; every wait here sleeps in short steps and lets the event loop run, so receive events are handled while a
// method waits. A holder may wait on the unit inside the unit's own event (the cycle end handled where it is
// raised): the event loop holds that line's next receive event back meanwhile, so the waits take its bytes
// themselves.
// Members are defined in impcntc.cpp, channel_switch.cpp (ChOpen) and analog_inputs.cpp (GetFRTrmr, SendCmd).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rig/impcntc_receiver.h"

class RS232C;

// What a holder of the counter unit hears. Holders bind with ImpCntC::Advise and unbind with Unadvise.
class ImpCntEvents {
 public:
  virtual ~ImpCntEvents() = default;
  // A line error, an alarm or a stop time-out; the counter line is closed by then. ErrLevel is always 1.
  virtual void ICError(int16_t /*ErrLevel*/, std::string& /*ErrDsc*/) {}
  // A marker (or the start byte) 0x81 arrived.
  virtual void ICGetImp() {}
  // The cycle ended: FStatus True for a good end, False for a failed end or an alarm.
  virtual void ICStopped(bool /*FStatus*/) {}
};

// The receiver's state (the unit's state, counters, work time) is its base, private to the class.
class ImpCntC : private ImpCntReceiver {
 public:
  // States of the unit (rig/impcntc_receiver.h).
  using ImpCntReceiver::kChannels;
  using ImpCntReceiver::StsOff;
  using ImpCntReceiver::StsRaw;
  using ImpCntReceiver::StsStart;
  using ImpCntReceiver::StsWait;
  using ImpCntReceiver::StsWCode;
  using ImpCntReceiver::StsWork;
  using ImpCntReceiver::StsWTime;

  ImpCntC();
  ~ImpCntC();
  ImpCntC(const ImpCntC&) = delete;
  ImpCntC& operator=(const ImpCntC&) = delete;

  void PrmUp(bool NewValue) { mPrmUp = NewValue; }
  // The bytes of the last raw exchange; empty when none.
  std::vector<uint8_t> ReceiveBuff() const { return mReceiveLog; }
  double TimeCvt() const { return mTickSec * 1000; }  // ms per tick
  void TimeCvt(double NewValue);                       // taken only when 0.1 < value < 10 (ms)
  const std::shared_ptr<RS232C>& RS232() const { return mLine; }
  // Takes the counter line: drops the old one and its events, binds the new line's receive events and closes
  // the new line (the unit then counts as closed). nullptr only drops.
  void RS232(std::shared_ptr<RS232C> NewValue);
  static constexpr double MaxTimeLng() { return 16200; }
  double TimeLng() const { return mTimeLng; }
  // Seconds; a value above 16200 or not above 0 is stored as 16200.
  void TimeLng(double NewValue);
  // Seconds counted in the last cycle: (W0 + 256 W1 + 65536 W2 - 1) ticks.
  double GetWorkTime() const;
  bool GenEvents() const { return mGenEvents; }
  void GenEvents(bool NewValue) { mGenEvents = NewValue; }
  int32_t Status() const { return mStatus; }
  int16_t MinNumCh() const { return mMinNumCh; }
  int16_t MaxNumCh() const { return mMaxNumCh; }
  // Only while the line is closed: clamped to 1..56, the other bound following when they would cross.
  void MinNumCh(int16_t NewValue);
  void MaxNumCh(int16_t NewValue);

  bool ICOpen();
  bool ICStart();
  bool ICStop();
  bool ICClose();

  // The counter at Index (a channel, or a channel + 128 for bank 2) when Index AND 127 lies in MinNumCh..MaxNumCh;
  // 0 for any other index.
  int32_t GetCntOne(int32_t Index) const;
  // Copies counters into Arr, an array whose first element has the index ArrLBound. lb -1 stands for that lower
  // bound and ub -1 for the upper one; with lb below 128 bank 1 (channels b..e) is copied to Arr(b..e), with ub at
  // or above 128 bank 2 to Arr(b + 128..e + 128). Only indexes that Arr holds are written.
  void GetCntArr(std::span<int32_t> Arr, int32_t ArrLBound, int32_t lb, int32_t ub) const;
  void ClearCnt();

  // The channel switch of the device line: connects channel ChN (its low byte) in mode NewValue (11 RS-232,
  // 15 RS-485, anything else closes); the outcome is in OpenChannel().
  void ChOpen(int32_t ChN, int32_t NewValue);

  // Reads the two analogue inputs (request "u") into InputRaw and, for the transducers configured on them, into
  // the water temperature, pressure, sound speed, viscosity and density. True when both readings were taken;
  // False after the operator declines a repeat of a failed reading, after a second reading of 0 on an input in
  // use (the first one is waited out, about ten seconds), and at once, sending nothing, while a cycle runs. Opens
  // a closed counter line for the exchange and closes it again.
  bool GetFRTrmr();

  // The unit is taken for lost (its line failed, or a holder found it silent): the line is closed, the holders get
  // ICError with text and, when a cycle was running, ICStopped with False.
  void Lost(std::string text);
  // Start bytes and markers seen since the unit was made (either bank): a holder tells a unit that has stopped
  // marking its cycle by a count that no longer moves.
  uint32_t Markers() const { return mMarkers; }

  void Advise(ImpCntEvents* sink);
  void Unadvise(ImpCntEvents* sink);

  // The text of the last error passed with ICError.
  const std::string& LastError() const { return mLastError; }

  // The millisecond clock of the unit's waits and markers (TmNow of the native library); tests drive their own.
  // An empty function restores the native clock.
  static void SetClock(std::function<int32_t()> clock);

 private:
  // The clock SetClock chose.
  static int32_t Now();
  void OnComm();
  // The bytes waiting on the line through the receiver, and the events they call for.
  void Receive();
  // One step of a wait: lets the event loop run, and takes the line's bytes itself while the wait runs inside the
  // unit's own receive event.
  void LetEventsRun();
  void RaiseUnitError(std::string text);
  void NotifyStopped(int r);
  void EndOfRunColour();
  bool SendTimeLng();
  // One raw exchange: sends qOut and collects what comes back into mReceiveLog (350 ms for the first byte, 200 ms
  // after each further one, on the clock of the unit's waits). False when the line cannot be opened, the bytes
  // cannot go out or a line error closes the line meanwhile.
  bool SendCmd(const std::vector<uint8_t>& qOut);
  bool Send(const std::vector<uint8_t>& bytes);
  void DiscardInput();
  void DiscardOutput();
  void BindLine();
  void UnbindLine();
  void EndAwait();                           // back to StsWait unless the line has closed meanwhile
  bool SwitchChannel(int32_t channel, int32_t mode);
  bool TrySwitch(const std::vector<uint8_t>& frame, int32_t channel);
  template <class F>
  void Raise(F f);

  std::shared_ptr<RS232C> mLine;
  double mTickSec = 0.001001245;
  double mTimeLng = 200;
  int32_t mExtraTicks = 0;
  bool mPrmUp = true;
  bool mGenEvents = true;

  bool mStopPending = false;
  int mHeldStop = 0;  // 0 none, -1 good end, -2 failed end
  uint32_t mLineErrors = 0;  // line errors reported so far: a wait tells by it that the line failed under it

  std::string mLastError;
  std::vector<ImpCntEvents*> mSinks;
  int mInReceive = 0;  // receive events under way (a holder's handler waits inside one)
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// The counter unit (CounterUnit): created on first use; when it has no line yet it takes the counter line.
std::shared_ptr<ImpCntC> CounterUnitPtr();
ImpCntC& CounterUnit();
// A fresh counter unit on the present counter line, replacing the old one (start-up; tests).
std::shared_ptr<ImpCntC> ResetCounterUnit();
// Drops the counter unit, which lets its line go (shutdown); the next CounterUnitPtr creates a new one.
void ReleaseCounterUnit();
