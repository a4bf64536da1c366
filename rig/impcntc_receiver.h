#pragma once
// The counter unit's receiver: the bytes of the counter line turned into counters per channel (two banks),
// markers, the work time, the cycle end and the alarms. It is the state machine alone, without the line, the clock
// or the events, so that the unit's byte stream is tested and fuzzed without a port; ImpCntC (rig/impcntc.h) is
// built on it, sets its state for each command and raises the events that its results call for.
#include <cstdint>
#include <span>
#include <vector>

class ImpCntReceiver {
 public:
  // States of the unit.
  enum : int32_t {
    StsOff = 0,    // counter line closed
    StsWait = 1,   // line open, no cycle, nothing awaited
    StsStart = 2,  // start byte sent; waiting for the unit's start byte
    StsWork = 3,   // cycle running
    StsWTime = 4,  // cycle-end byte seen; work time and check byte arriving
    StsWCode = 5,  // an acknowledgement is awaited
    StsRaw = 255,  // raw collection
  };
  static constexpr int16_t kChannels = 56;
  // The counters: bank 1 at 1..56, bank 2 at 129..184; no other index is ever written.
  static constexpr int kCounters = 129 + kChannels;
  static constexpr int32_t kMarkerPeriodMs = 1150;  // the next marker is expected this long after one

  // Runs the bytes through the receiver, each in the state the bytes before it left. Returns 0 nothing special,
  // 1 at least one count packet was taken, -1 cycle end with a good check byte, -2 with a bad one, -3 diverter
  // alarm, -4 tank alarm (the last of these in the bytes wins). now: milliseconds of the unit clock, from which
  // the next marker is due. runEnded is set when a cycle end or an alarm was seen (the caller then ends the run's
  // colour) and is left alone otherwise.
  int ParseInput(std::span<const uint8_t> bytes, int32_t now, bool& runEnded);

  int32_t mStatus = StsOff;
  int16_t mMinNumCh = 1, mMaxNumCh = kChannels;
  int32_t mCnt[kCounters] = {};
  int32_t mW[3] = {};

  uint8_t mBank = 0x81;
  int mPos = 0;
  uint8_t mXor = 0;
  int32_t mChannel = -1;  // the packet's channel; the awaited acknowledgement (0 once matched, -1 none)
  int32_t mAcc = 0;
  bool mMarker = false;
  int32_t mNextMarker = -1;  // clock time of the next marker due; -1 before the first
  uint32_t mMarkers = 0;     // start bytes and markers taken, of either bank
  int32_t mStopWindow = 200;

  // The bytes of the last raw exchange.
  std::vector<uint8_t> mReceiveLog;
};
