// The counter unit's receiver fed any byte stream, from any state it can be in, in chunks split where the input
// says. The stream read in one chunk and in the input's chunks leaves the same receiver; counters only grow, and by
// no more than the count packets in the stream carry (a channel byte, two 7-bit halves and a check byte whose XOR
// with them is 0); only the two banks' indexes are written; the state stays one of the unit's states.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "rig/impcntc_receiver.h"

namespace {

using Rx = ImpCntReceiver;

constexpr int32_t kStates[] = {Rx::StsOff,   Rx::StsWait,  Rx::StsStart, Rx::StsWork,
                               Rx::StsWTime, Rx::StsWCode, Rx::StsRaw};

bool KnownState(int32_t s) {
  for (int32_t k : kStates)
    if (s == k) return true;
  return false;
}

bool SameReceiver(const Rx& a, const Rx& b) {
  return a.mStatus == b.mStatus && std::memcmp(a.mCnt, b.mCnt, sizeof a.mCnt) == 0 &&
         std::memcmp(a.mW, b.mW, sizeof a.mW) == 0 && a.mBank == b.mBank && a.mPos == b.mPos && a.mXor == b.mXor &&
         a.mChannel == b.mChannel && a.mAcc == b.mAcc && a.mMarker == b.mMarker && a.mNextMarker == b.mNextMarker &&
         a.mStopWindow == b.mStopWindow && a.mReceiveLog == b.mReceiveLog;
}

void Check(const Rx& rx) {
  if (!KnownState(rx.mStatus)) __builtin_trap();
  if (rx.mPos < 0 || rx.mPos > 3) __builtin_trap();
  for (int32_t w : rx.mW)
    if (w < 0 || w > 255) __builtin_trap();
  // Index 0 and the gap between the banks are never written.
  if (rx.mCnt[0] != 0) __builtin_trap();
  for (int i = Rx::kChannels + 1; i <= 128; ++i)
    if (rx.mCnt[i] != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 10;
  if (size < kHead) return 0;
  // The head: the state, the channel range, the awaited acknowledgement, the clock, the seed of the split points.
  Rx start;
  start.mStatus = kStates[data[0] % 7];
  start.mMinNumCh = static_cast<int16_t>(1 + data[1] % Rx::kChannels);
  start.mMaxNumCh = static_cast<int16_t>(1 + data[2] % Rx::kChannels);
  if (start.mMinNumCh > start.mMaxNumCh) std::swap(start.mMinNumCh, start.mMaxNumCh);
  if (start.mStatus == Rx::StsWCode) {  // as the commands set it: 1 byte awaited (0x85) or 2 (the switch)
    start.mPos = 1 + (data[3] & 1);
    start.mChannel = start.mPos == 1 ? 0x85 : data[3] >> 1;
  }
  int32_t now;
  std::memcpy(&now, data + 4, sizeof now);
  uint32_t seed = uint32_t{data[8]} | uint32_t{data[9]} << 8;
  const std::span<const uint8_t> stream(data + kHead, size - kHead);

  Rx whole = start;
  bool endedWhole = false;
  const int r = whole.ParseInput(stream, now, endedWhole);
  if (r < -4 || r > 1) __builtin_trap();
  Check(whole);

  // The same stream in chunks, each in a buffer of its own size, so that a read past a chunk is caught.
  Rx split = start;
  bool endedSplit = false;
  size_t at = 0;
  while (at < stream.size()) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(stream.size() - at, 1 + (seed >> 16) % 9);
    const std::vector<uint8_t> chunk(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                     stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    const int rc = split.ParseInput(chunk, now, endedSplit);
    if (rc < -4 || rc > 1) __builtin_trap();
    Check(split);
    at += n;
  }
  if (!SameReceiver(whole, split) || endedWhole != endedSplit) __builtin_trap();

  // What the count packets in the stream can carry to each channel, wherever they begin.
  int64_t carried[Rx::kChannels + 1] = {};
  for (size_t i = 0; i + 3 < stream.size(); ++i) {
    const uint8_t ch = stream[i];
    if (ch < 1 || ch > Rx::kChannels || (ch ^ stream[i + 1] ^ stream[i + 2] ^ stream[i + 3]) != 0) continue;
    carried[ch] += (stream[i + 1] & 0x7F) + 128 * (stream[i + 2] & 0x7F);
  }
  for (int ch = 1; ch <= Rx::kChannels; ++ch) {
    const int64_t bank1 = whole.mCnt[ch], bank2 = whole.mCnt[ch + 128];
    if (bank1 < 0 || bank2 < 0 || bank1 + bank2 > carried[ch]) __builtin_trap();
    if ((ch < start.mMinNumCh || ch > start.mMaxNumCh) && bank1 + bank2 != 0) __builtin_trap();
  }
  // A raw collection keeps every byte as it came.
  if (start.mStatus == Rx::StsRaw &&
      !std::equal(stream.begin(), stream.end(), whole.mReceiveLog.begin(), whole.mReceiveLog.end()))
    __builtin_trap();
  return 0;
}
