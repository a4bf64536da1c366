/*
 * Decodes the counter line byte by byte: mStatus holds the state and mPos the place within a
 * packet, and both last between calls, so a packet may arrive split over several reads. A start
 * byte opens the cycle; a cycle end or an alarm leads back to StsWait. StsStart, StsWCode and
 * StsRaw are not entered here: the caller sets them.
 */
#include "rig/impcntc_receiver.h"

namespace {

// The unit clock wraps (its readings are the low 32 bits of a millisecond count): the due time wraps with it, and
// the waits compare readings by their wrap-safe difference.
int32_t After(int32_t now, int32_t ms) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(ms));
}

}  // namespace

int ImpCntReceiver::ParseInput(std::span<const uint8_t> bytes, int32_t now, bool& runEnded) {
  int result = 0;
  for (const uint8_t b : bytes) {
    switch (mStatus) {
      case StsStart:
        if (b == 0x81 || b == 0x82) {
          mBank = b;
          if (b == 0x81) mMarker = true;
          // Set by the start byte alone; a bank marker inside the cycle leaves it as it is.
          mStopWindow = b == 0x81 ? 200 : 700;
          mNextMarker = After(now, kMarkerPeriodMs);
          ++mMarkers;
          mPos = 0;
          mStatus = StsWork;
        } else if (b == 0x8A || b == 0x8B) {
          runEnded = true;
          result = b == 0x8A ? -3 : -4;
          mStatus = StsWait;
        } else {
          mPos = 0;
        }
        break;
      case StsWork:
        // Markers, the cycle end and alarms are recognised only at mPos 0; at 1 to 3 the same
        // values are packet data.
        switch (mPos) {
          case 0:
            if (b >= 1 && b <= kChannels) {
              mXor = b;
              mChannel = b;
              mAcc = 0;
              mPos = 1;
            } else if (b == 0x81 || b == 0x82) {
              mXor = b;
              mBank = b;
              mMarker = b == 0x81;
              mNextMarker = After(now, kMarkerPeriodMs);
              ++mMarkers;
            } else if (b == 0x80) {
              mXor = 0x80;
              runEnded = true;
              mStatus = StsWTime;
              mPos = 0;
            } else if (b == 0x8A || b == 0x8B) {
              runEnded = true;
              result = b == 0x8A ? -3 : -4;
              mStatus = StsWait;
            } else {
              mXor = b;
            }
            break;
          case 1:
            mXor ^= b;
            mAcc = b & 0x7F;
            mPos = 2;
            break;
          case 2:
            mXor ^= b;
            mAcc += 128 * (b & 0x7F);
            mPos = 3;
            break;
          default:
            // The check byte brings the XOR of the four bytes to zero: 05 2C 02 2B adds 44 + 128 *
            // 2 = 300 to channel 5. A packet that fails is dropped.
            mXor ^= b;
            if (mChannel >= mMinNumCh && mChannel <= mMaxNumCh && mXor == 0) {
              int32_t& cnt = mCnt[mBank == 0x82 ? mChannel + 128 : mChannel];
              cnt = static_cast<int32_t>(static_cast<uint32_t>(cnt) + static_cast<uint32_t>(mAcc));
              result = 1;
            }
            mPos = 0;
            break;
        }
        break;
      case StsWTime:
        // The check also covers the 0x80 that seeded mXor.
        mXor ^= b;
        if (mPos <= 2) {
          mW[mPos] = b;
          ++mPos;
        } else {
          result = mXor == 0 ? -1 : -2;
          mXor = 0;
          mStatus = StsWait;
        }
        break;
      case StsWCode:
        // mPos counts bytes down: 2 skips one byte and compares the second, 0 or 1 compare the
        // first.
        if (mPos > 0) --mPos;
        if (mPos == 0) {
          if (b == mChannel) mChannel = 0;
          mStatus = StsWait;
        }
        break;
      case StsRaw:
        mReceiveLog.push_back(b);
        break;
      default:  // StsOff, StsWait: nothing is expected
        break;
    }
  }
  return result;
}
