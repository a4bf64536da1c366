// The standard answer delay goes out as a ModBus broadcast on the device line, seen by a peer on a pseudo-terminal.
#include <gtest/gtest.h>

#include "app/core/orvantgf.h"
#include "base/splmainm.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/peer.h"

namespace {

using RtsTest = stx::uitest::RealTimeUiTest;

TEST_F(RtsTest, TheDelayIsBroadcastTwice) {
  constexpr int kCom = 231;
  stx::sim::FuncPeer peer(kCom, [](stx::sim::FuncPeer&, const stx::sim::Bytes&) {});  // a broadcast is not answered
  RefreshComPortNames();
  auto line = ResetDevLine();
  line->NumPort(kCom);
  ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
  int16_t delay = 20;
  SplPubV::WriteRtsDelay(delay);
  line->DevStop();
  const stx::sim::Bytes frame{0x00, 0x10, 0x00, 0x02, 0x00, 0x01, 0x02, 0x00, 0x14, 0xAA, 0x2D};
  stx::sim::Bytes twice = frame;
  twice.insert(twice.end(), frame.begin(), frame.end());
  ASSERT_TRUE(peer.WaitReceived(twice.size(), stx::sim::kArrivalBoundMs));
  EXPECT_EQ(peer.ReceivedBytes(), twice);
  ResetDevLine();
}

}  // namespace
