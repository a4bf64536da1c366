#include "rig/impcntc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/appstate.h"
#include "base/splmainm.h"
#include "link/counter/rs232c.h"
#include "native/bind/nativebind.h"
#include "platform/basic/numeric.h"
#include "platform/comm/mscomm.h"
#include "platform/timing/timing.h"
#include "platform/ui/services.h"
#include "rig/rig_settings.h"
#include "runs/run_globals.h"

namespace {

// Milliseconds of the native clock; should the clock be unavailable (-1), the platform's own, so that waits
// still end.
int32_t NativeNow() {
  static const bool native = stx::native::TmNow() >= 0;
  return native ? stx::native::TmNow() : static_cast<int32_t>(stx::MonotonicMs());
}

std::function<int32_t()>& UnitClock() {
  static std::function<int32_t()> clock = NativeNow;
  return clock;
}

std::string LineErrorText(int event, bool* known) {
  using namespace stx::comm;
  *known = true;
  switch (event) {
    case comEventFrame: return "Framing Error.";
    case comEventOverrun: return "Data Lost.";
    case comEventRxOver: return "Receive buffer overflow.";
    case comEventRxParity: return "Parity Error.";
    case comEventTxFull: return "Transmit buffer full.";
    case comEventDCB: return "Unexpected error retrieving DCB.";
    case comEvSend: return std::string("There are SThreshold number of") + stx::ui::vbCrLf +
                           "characters in the transmit buffer.";
    case comEventBreak:
    case comEvCTS:
    case comEvDSR:
    case comEvCD:
    case comEvRing:
    case comEvEOF: *known = false; return {};
    default: return "Неизвестное событие!";
  }
}

}  // namespace

void ImpCntC::SetClock(std::function<int32_t()> clock) { UnitClock() = clock ? std::move(clock) : NativeNow; }

int32_t ImpCntC::Now() { return UnitClock()(); }

int32_t& TmWaitStop() {
  static int32_t ms = 5000;
  return ms;
}

ImpCntC::ImpCntC() = default;

ImpCntC::~ImpCntC() {
  *mAlive = false;
  UnbindLine();
  mLine.reset();
}

// ---------------------------------------------------------------------------------------------------- properties

void ImpCntC::TimeCvt(double NewValue) {
  if (NewValue > 0.1 && NewValue < 10) mTickSec = NewValue / 1000;
}

void ImpCntC::RS232(std::shared_ptr<RS232C> NewValue) {
  UnbindLine();
  mLine.reset();
  mStatus = StsOff;
  if (!NewValue) return;
  mLine = std::move(NewValue);
  BindLine();
  mLine->DevStop();
}

void ImpCntC::TimeLng(double NewValue) {
  if (!(NewValue > 0) || NewValue > MaxTimeLng()) NewValue = MaxTimeLng();
  mTimeLng = NewValue;
  mExtraTicks = NewValue == std::floor(NewValue) ? 350 : 0;
}

double ImpCntC::GetWorkTime() const {
  return (double(mW[0]) + 256.0 * mW[1] + 65536.0 * mW[2] - 1) * mTickSec;
}

void ImpCntC::MinNumCh(int16_t NewValue) {
  if (mStatus != StsOff || NewValue == mMinNumCh) return;
  mMinNumCh = std::clamp<int16_t>(NewValue, 1, kChannels);
  if (mMinNumCh > mMaxNumCh) mMaxNumCh = mMinNumCh;
}

void ImpCntC::MaxNumCh(int16_t NewValue) {
  if (mStatus != StsOff || NewValue == mMaxNumCh) return;
  mMaxNumCh = std::clamp<int16_t>(NewValue, 1, kChannels);
  if (mMaxNumCh < mMinNumCh) mMinNumCh = mMaxNumCh;
}

// ---------------------------------------------------------------------------------------------------- counters

int32_t ImpCntC::GetCntOne(int32_t Index) const {
  const int32_t ch = Index & 127;
  if (ch < mMinNumCh || ch > mMaxNumCh) return 0;
  // An index whose low bits name a channel but which lies beyond both banks holds no counter.
  if (Index < 1 || Index > 128 + kChannels) return 0;
  return mCnt[Index];
}

void ImpCntC::GetCntArr(std::span<int32_t> Arr, int32_t ArrLBound, int32_t lb, int32_t ub) const {
  if (Arr.empty()) return;
  const int64_t arrUBound = int64_t{ArrLBound} + int64_t(Arr.size()) - 1;
  if (lb == -1) lb = ArrLBound;
  if (ub == -1) ub = static_cast<int32_t>(std::min<int64_t>(arrUBound, INT32_MAX));
  const int32_t b = std::max<int32_t>(lb & 127, mMinNumCh);
  const int32_t e = std::min<int32_t>(ub & 127, mMaxNumCh);
  if ((ub & 127) < b || e < b) return;
  // Each bank goes as one block, cut to the indexes the caller's array holds.
  auto copy = [&](int32_t from, int32_t to) {
    const int64_t lo = std::max<int64_t>(from, ArrLBound);
    const int64_t hi = std::min<int64_t>(to, arrUBound);
    if (lo > hi) return;
    std::memcpy(Arr.data() + (lo - ArrLBound), mCnt + lo, size_t(hi - lo + 1) * sizeof(int32_t));
  };
  if (lb < 128) copy(b, e);
  if (ub >= 128) copy(b + 128, e + 128);
}

void ImpCntC::ClearCnt() { std::memset(mCnt, 0, sizeof mCnt); }

// ---------------------------------------------------------------------------------------------------- events

void ImpCntC::Advise(ImpCntEvents* sink) {
  if (sink && std::find(mSinks.begin(), mSinks.end(), sink) == mSinks.end()) mSinks.push_back(sink);
}

void ImpCntC::Unadvise(ImpCntEvents* sink) { std::erase(mSinks, sink); }

template <class F>
void ImpCntC::Raise(F f) {
  // A handler may unbind itself or another holder, or release the unit.
  const std::vector<ImpCntEvents*> sinks = mSinks;
  const std::shared_ptr<bool> alive = mAlive;
  for (ImpCntEvents* s : sinks) {
    if (!*alive) return;
    if (std::find(mSinks.begin(), mSinks.end(), s) != mSinks.end()) f(*s);
  }
}

void ImpCntC::RaiseUnitError(std::string text) {
  if (mLine) {
    mLine->CommP().SetRThreshold(0);
    mLine->DevStop();
  }
  mStatus = StsOff;
  // Whatever answers on the line next time is a unit still to be found: the next start sends the preliminary
  // command and the measuring time and waits for their acknowledgement before it counts anything.
  mPrmUp = true;
  mLastError = text;
  Raise([&](ImpCntEvents& s) {
    std::string dsc = text;
    s.ICError(1, dsc);
  });
}

void ImpCntC::NotifyStopped(int r) {
  if (mStopPending) {
    mHeldStop = r;
    return;
  }
  if (r != 0) mHeldStop = r;
  const bool good = mHeldStop == -1;
  mHeldStop = 0;
  Raise([&](ImpCntEvents& s) { s.ICStopped(good); });
}

void ImpCntC::EndOfRunColour() {
  if (!RunActiveFlag()) return;
  SplMainM::SetMainColor(false);
  RunActiveFlag() = false;
}

// ---------------------------------------------------------------------------------------------------- line

void ImpCntC::BindLine() {
  if (mLine) mLine->CommP().OnComm = [this] { OnComm(); };
}

void ImpCntC::UnbindLine() {
  if (mLine && mLine->HasControl()) mLine->CommP().OnComm = nullptr;
}

// Nothing goes out on a closed line: the caller's command then fails. A write that fails raises the control's error
// event before Output returns, and that error closes the line: the command has then failed as well.
bool ImpCntC::Send(const std::vector<uint8_t>& bytes) {
  const std::shared_ptr<RS232C> line = mLine;  // a holder may drop the line from its ICError handler
  if (!line || !line->IsOpen()) return false;
  return line->CommP().Output(bytes) == 0 && line->IsOpen();
}

void ImpCntC::DiscardInput() {
  if (mLine && mLine->IsOpen()) mLine->CommP().SetInBufferCount(0);
}

// Only bytes still waiting are discarded. Bytes the port has already passed on (the preliminary command just
// before the measuring time) belong to the unit; on a pseudo-terminal a purge would take them back.
void ImpCntC::DiscardOutput() {
  if (mLine && mLine->IsOpen() && mLine->CommP().OutBufferCount() > 0) mLine->CommP().SetOutBufferCount(0);
}

void ImpCntC::EndAwait() {
  mStatus = mLine && mLine->IsOpen() ? StsWait : StsOff;
  mChannel = -1;
}

void ImpCntC::LetEventsRun() {
  stx::ui::DoEvents();
  // Inside the unit's own receive event (a holder handling the cycle end there) the line's further receive events
  // wait until that event is over: the bytes the wait is for are taken here instead.
  if (mInReceive > 0 && mLine && mLine->IsOpen() && mLine->CommP().InBufferCount() > 0) Receive();
}

void ImpCntC::OnComm() {
  if (!mLine || !mLine->IsOpen()) return;  // what a closed port still reports is of no interest
  auto& c = mLine->CommP();
  const int event = c.CommEvent();
  if (event == stx::comm::comEvReceive) {
    Receive();
    return;
  }
  bool known = false;
  const std::string text = LineErrorText(event, &known);
  if (!known) return;
  Lost(std::string("Счетчик импульсов") + stx::ui::vbCrLf + "mACP: " + text);
}

void ImpCntC::Lost(std::string text) {
  const bool cycle = mStatus == StsStart || mStatus == StsWork || mStatus == StsWTime;
  ++mLineErrors;
  if (cycle) EndOfRunColour();
  RaiseUnitError(std::move(text));
  // The error has cut the running cycle off: its holders hear of that end as they do of an alarm's (a stop under
  // way tells them itself; a start's own stop tells nobody).
  if (cycle && mGenEvents) NotifyStopped(-2);
}

void ImpCntC::Receive() {
  const std::vector<uint8_t> bytes = mLine->CommP().Input();
  if (mStatus == StsRaw) {
    mReceiveLog.insert(mReceiveLog.end(), bytes.begin(), bytes.end());
    return;
  }
  // A holder may release the unit from inside its handler.
  const std::shared_ptr<bool> alive = mAlive;
  ++mInReceive;
  struct Leave {
    const std::shared_ptr<bool>& alive;
    int& depth;
    ~Leave() {
      if (*alive) --depth;
    }
  } leave{alive, mInReceive};
  bool runEnded = false;
  const int r = ParseInput(bytes, Now(), runEnded);
  if (runEnded) EndOfRunColour();
  if (mStatus == StsRaw || !mGenEvents) return;
  switch (r) {
    case 0:
    case 1:
      if (mMarker) {
        mMarker = false;
        Raise([](ImpCntEvents& s) { s.ICGetImp(); });
      }
      break;
    case -3:
      RaiseUnitError("Неправильное положение перекидного устройства");
      NotifyStopped(-2);
      break;
    case -4:
      RaiseUnitError("Переполнение мерного бака");
      NotifyStopped(-2);
      break;
    default:  // -1, -2: the cycle end
      NotifyStopped(r);
      break;
  }
}

// ---------------------------------------------------------------------------------------------------- cycle

bool ImpCntC::ICOpen() {
  if (mStatus != StsOff) {
    if (mLine && mLine->IsOpen()) return true;
    mStatus = StsOff;  // the line was closed behind the unit's back: open it again
  }
  if (mLine && mLine->DevStart()) {
    auto& c = mLine->CommP();
    c.SetInBufferCount(0);
    c.SetOutBufferCount(0);
    c.SetRThreshold(1);
    mStatus = StsWait;
    return true;
  }
  // The session's end signalled waits for nobody (a pump's stop at the end switches through the unit).
  if (!SplMainM::SessionEnding())
    stx::ui::MsgBox(std::string("Проблема связи с ЗЛМ!") + stx::ui::vbCrLf + stx::ui::vbCrLf +
                        (mLine ? mLine->ErrMsg() : std::string()),
                    stx::ui::vbExclamation | stx::ui::vbSystemModal, "Связь с ЗЛМ");
  if (mLine) mLine->CommP().SetRThreshold(0);
  return false;
}

bool ImpCntC::SendTimeLng() {
  if (!ICOpen()) return false;
  DiscardInput();
  const auto ticks = static_cast<int64_t>(stx::RoundHalfEven(mTimeLng / mTickSec)) + mExtraTicks;
  const std::vector<uint8_t> frame{0x40, static_cast<uint8_t>(ticks & 0xFF), static_cast<uint8_t>((ticks >> 8) & 0xFF),
                                   static_cast<uint8_t>((ticks >> 16) & 0xFF)};
  bool ok = false;
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    mStatus = StsWCode;
    mPos = 1;
    mChannel = 0x85;
    DiscardInput();
    DiscardOutput();
    if (!Send(frame)) break;  // the line closed under the command
    const int32_t t0 = Now();
    do {
      stx::Sleep(16);
      LetEventsRun();
    } while (mChannel != 0 && mStatus == StsWCode && TmDiff(Now(), t0) < 25);
    ok = mChannel == 0;
  }
  EndAwait();
  DiscardInput();
  return ok;
}

bool ImpCntC::ICStart() {
  auto fail = [this] {
    stx::ui::MsgBox("Счетчик не отвечает", stx::ui::vbExclamation | stx::ui::vbSystemModal, "Старт счетчика");
    mMarker = false;
    mPrmUp = true;
    return false;
  };
  mStopPending = false;
  if (mStatus == StsOff && !ICOpen()) return fail();
  if (mStatus != StsWait) {
    const bool events = mGenEvents;
    mGenEvents = false;
    const bool stopped = ICStop();
    mGenEvents = events;
    if (!stopped) return fail();
    // A stop that found the marker overdue has closed the line; the start goes out on a line opened again.
    if (mStatus == StsOff && !ICOpen()) return fail();
  }
  if (mPrmUp) {
    const std::vector<uint8_t> prm = CurInputRowCount() > 0 ? std::vector<uint8_t>{0x79} : std::vector<uint8_t>{0x30, 0x02};
    if (!Send(prm)) return fail();
    LetEventsRun();
    if (!SendTimeLng()) return fail();
  }
  if (!mLine || !mLine->IsOpen()) return fail();
  DiscardOutput();
  mW[0] = mW[1] = mW[2] = 0;
  uint8_t start = 0x10;
  switch (RunStartMode()) {
    case 1:
    case 2: start = 0x03; break;
    case 3: start = 0x07; break;
    default: break;
  }
  SplMainM::SetMainColor(RunActiveFlag());
  // The cycle begins once its start byte is out: a start byte that cannot go out has begun none (and its line
  // error then tells of no cycle end).
  if (!Send({start})) {
    EndAwait();
    return fail();
  }
  mStatus = StsStart;
  mMarker = false;
  mPrmUp = false;
  return true;
}

bool ImpCntC::ICStop() {
  bool result = true;
  const uint32_t lineErrors = mLineErrors;
  if (mStatus != StsOff && mStatus != StsWait) {
    mHeldStop = 0;
    mStopPending = true;
    int32_t wait = 0;
    bool overdue = false;
    if (mStatus == StsStart || mStatus == StsWork) {
      uint8_t stop = 0x20;
      wait = 4200;
      switch (RunStartMode()) {
        case 1:
        case 2: stop = 0x04; wait = TmWaitStop(); break;
        case 3: stop = 0x08; wait = TmWaitStop(); break;
        default: break;
      }
      // The stop byte goes out between two markers, clear of the next one.
      while (mStatus == StsStart || mStatus == StsWork) {
        // What the line has reported meanwhile comes first: a unit that hung up is a line error, not a marker
        // overdue, and its line is not closed without a word.
        LetEventsRun();
        if (mStatus != StsStart && mStatus != StsWork) break;
        const int32_t d = mNextMarker == -1 ? -1 : TmDiff(mNextMarker, Now());
        if (d > mStopWindow && d < 900) {
          Send({stop});
          break;
        }
        if (d <= 0) {
          mStatus = StsOff;
          if (mLine) mLine->DevStop();
          overdue = true;
          break;
        }
        stx::Sleep(16);
      }
    }
    if (!overdue) {
      const int32_t t0 = Now();
      for (;;) {
        if (mStatus < StsStart) {
          if (mHeldStop != 0) {
            const bool good = mHeldStop == -1;
            mHeldStop = 0;
            Raise([&](ImpCntEvents& s) { s.ICStopped(good); });
          }
          break;
        }
        if (TmDiff(Now(), t0) >= wait) {
          RaiseUnitError("ICStop: - ЗЛМ не отвечает!");
          result = false;
          break;
        }
        LetEventsRun();
        stx::Sleep(16);
      }
    }
  }
  // A line that failed under the stop has closed with an error: the unit never confirmed the stop.
  if (mLineErrors != lineErrors) result = false;
  mStopPending = false;
  mMarker = false;
  return result;
}

bool ImpCntC::ICClose() {
  bool result = true;
  if (mStatus != StsOff && mStatus != StsWait) result = ICStop();
  if (mLine) mLine->DevStop();
  mPrmUp = true;
  mStatus = StsOff;
  return result;
}

// ---------------------------------------------------------------------------------------------------- the one unit

namespace {
std::shared_ptr<ImpCntC>& CounterUnitSlot() {
  static std::shared_ptr<ImpCntC> unit;
  return unit;
}
}  // namespace

std::shared_ptr<ImpCntC> ResetCounterUnit() {
  auto& slot = CounterUnitSlot();
  if (slot) slot->RS232(nullptr);
  slot = std::make_shared<ImpCntC>();
  slot->RS232(CounterLinePtr());
  return slot;
}

void ReleaseCounterUnit() {
  auto& slot = CounterUnitSlot();
  if (slot) slot->RS232(nullptr);
  slot.reset();
}

std::shared_ptr<ImpCntC> CounterUnitPtr() {
  auto& slot = CounterUnitSlot();
  if (!slot) {
    slot = std::make_shared<ImpCntC>();
    slot->RS232(CounterLinePtr());
  } else if (!slot->RS232()) {
    slot->RS232(CounterLinePtr());
  }
  return slot;
}

ImpCntC& CounterUnit() { return *CounterUnitPtr(); }
