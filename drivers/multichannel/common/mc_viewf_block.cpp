// The write of the channel-block layout: the 5xx keeps each channel, the 7xx each beam, in a block of the same
// elements and registers, so the rows both windows put the same way are put here once, from a table.
#include <vector>

#include "drivers/multichannel/common/mc_driver.h"
#include "drivers/multichannel/common/mc_viewf.h"

namespace mc {

// The tables hold pointers to the index members, not the indexes, so one static table serves every
// window and each call uses the index the row has at that moment. The element is base + perCh·n:
// the reference speed (63, 32) of channel 2 goes into element 127.
void ViewFrame::PutFromTable(const std::vector<PutRow>& table, int32_t n, int32_t& flagw) {
  for (const PutRow& r : table) {
    const QRNEdit& t = r.ext ? ParamExt : ParamDev;
    const int16_t row = this->*r.row;
    const int32_t e = r.base + r.perCh * n;
    switch (r.bank) {
      case Bank::WChr:
        PutChr(t, row, e, r.bit, flagw);
        break;
      case Bank::WInt:
        PutInt(t, row, e, r.bit, flagw);
        break;
      case Bank::WSng:
        PutSng(t, row, e, r.bit, flagw);
        break;
      // A row of another bank puts nothing and leaves flagw as it was.
      default:
        break;
    }
  }
}

void ViewFrame::PutBlockLinkRows(bool FlagStd, int32_t& flagw) {
  static const std::vector<PutRow> rows = {
      {false, &ViewFrame::mRowNode, Bank::WChr, 0, 0, 0x1},     {false, &ViewFrame::mRowAnsDelay, Bank::WChr, 2, 0, 0x1},
      {false, &ViewFrame::mRowByteDelay, Bank::WInt, 0, 0, 0x10}, {false, &ViewFrame::mRowConfig, Bank::WChr, 69, 0, 0x4},
      {false, &ViewFrame::mRowProbeV, Bank::WChr, 96, 0, 0x8},
  };
  // Every perCh here is 0, so the channel number has no effect.
  PutFromTable(rows, 0, flagw);
  if (FlagStd) {
    // Zeroed and flagged without comparing, so the group's bit is set even when the elements
    // already hold 0.
    for (int32_t i = 229; i <= 236; ++i) drv_.MRegWChr(i, 0);
    // This is the sign bit: flagw turns negative, so it has to be tested by bits, not by > 0.
    flagw |= static_cast<int32_t>(0x80000000u);
  }
}

// A step of 1 is for values kept side by side by channel, 32 for those inside the block: for
// channel 2 the lower search limit is element 244, the cut-off 139.
void ViewFrame::PutBlockChannel(int32_t n, int16_t viscWr, bool vmaxChanged, int32_t& flagw) {
  static const std::vector<PutRow> rows = {
      {false, &ViewFrame::mRowFlo, Bank::WChr, 242, 1, 0x100},
      {false, &ViewFrame::mRowFhi, Bank::WChr, 246, 1, 0x200},
      {false, &ViewFrame::mRowArith, Bank::WInt, 25, 1, 0x400},
      {true, &ViewFrame::mRowRefSpeed, Bank::WSng, 63, 32, 0x80000},
      {false, &ViewFrame::mRowCut, Bank::WSng, 75, 32, 0x200000},
      {false, &ViewFrame::mRowQlo, Bank::WSng, 76, 32, 0x200000},
      {false, &ViewFrame::mRowQhi, Bank::WSng, 77, 32, 0x200000},
  };
  PutFromTable(rows, n, flagw);
  // Outside the table because the row index comes from the caller, not from a member of the frame.
  PutSng(ParamExt, viscWr, 32 * n + 61, 0x80000, flagw);
  // The maximum flow speed is shown from its own register and kept in the channel block as well: both take it.
  if (vmaxChanged) {
    // Nothing is compared here, vmaxChanged alone decides. Channel 1 takes the value into elements
    // 115 and 334.
    const float v = RowSingle(ParamDev, mRowVmax);
    drv_.MRegWSng(32 * n + 83, v);
    drv_.MRegWSng(333 + n, v);
    flagw |= 0x400000;
  }
}

void ViewFrame::PutBlockShown(int32_t s, int32_t& flagw) {
  static const std::vector<PutRow> rows = {
      {false, &ViewFrame::mRowDelay, Bank::WSng, 71, 32, 0x100000},
  };
  // Geometry rows are found by caption, as their place depends on the scheme's list.
  PutSng(ParamGmc, GeoIndexOf("База прибора, мм"), 32 * s + 59, 0x40000, flagw);
  PutFromTable(rows, s, flagw);
  // Kept out of the table because the offset must pass the coefficient rule; it shares its group
  // bit with the additional delay.
  PutDt0(32 * s + 72, 0x100000, flagw);
}

ViewFrame::CalPlan ViewFrame::BlockCalibration(int32_t chBeg, int32_t chEnd, int32_t selectorElem,
                                               int32_t selectorStep) {
  // The element numbers must match the put tables above: 242 and 246 are the search limits, 71 and
  // 72 the delay and zero offset.
  return {.together = false,
          .chBeg = chBeg,
          .chEnd = chEnd,
          .switchReg = 252,
          .switchCount = 4,
          .searchReg = 113,
          .searchStep = 32,
          .freqReg = 119,
          .delayReg = 49808,
          .dt0Reg = 49816,
          .errReg = 16492,
          .velReg = 49552,
          .speedReg = 49744,
          .viscReg = 49728,
          .delayRun = 268,
          .dt0Run = 264,
          .loElem = 242,
          .hiElem = 246,
          .selectorElem = selectorElem,
          .selectorStep = selectorStep,
          .delayElem = 71,
          .dt0Elem = 72,
          .elemStep = 32};
}

}  // namespace mc
