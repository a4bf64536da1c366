// The passport of a measuring channel against the simulated meters: its rows and where they come from, the
// firmware variant that moves the sensitivity, the U-elbow's captions and colours, printing without the selection,
// a failed read keeping what was shown, and "Закрыть".
#include <memory>
#include <string>
#include <vector>

#include "drivers/multichannel/common/mc_passport.h"
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/register.h"
#include "link/windows/editprmf.h"
#include "mc_fixture.h"
#include "platform/basic/variant.h"

namespace mctest {
namespace {

using mc::Passport;
using stx::Variant;

// Opens the passport window of a channel over a simulated line and compares its rows with the
// registers set in the meter. Opening reads the registers into the editor, whose commands then
// work on that state: 0 reads again, 1 prints, 2 closes. The row's link chooses the channel and
// its firmware version chooses where the sensitivity is read, so both are set before opening.
class Pass5Test : public McLineTest {
 protected:
  // The print hook refers to locals of the test, so it is removed first; the passport is closed
  // before the base class detaches the drivers and stops the line.
  void TearDown() override {
    DevCore().PrintForm = nullptr;
    if (auto* p = dk5.PassportNow()) p->CmdPress(2);
    McLineTest::TearDown();
  }
  // The returned reference is good until command 2, after which Editor() is null.
  RowPad::EditCtl& Open() {
    dk5.OpenPassportForTest();
    return *dk5.PassportNow()->Editor();
  }
};

TEST_F(Pass5Test, RowsFromTheChannelsRegisters) {
  // j counts channels from 0. A channel's 16-bit registers lie 32 apart and its float registers 96
  // apart: for j = 1 the scheme is at 97 + 32 = 129 and the inner diameter at 49276 + 96 = 49372.
  const int j = 1;
  snr->Link(j + 1);
  snr->SnrNum("7-2");
  meter.SetSerial(424242);
  meter.SetHolding16(static_cast<uint16_t>(96 + 32 * j), 1);
  meter.SetHolding16(static_cast<uint16_t>(97 + 32 * j), 2);
  meter.SetHolding16(static_cast<uint16_t>(116 + 32 * j), 0);
  meter.SetHoldingFloat(static_cast<uint16_t>(49276 + 96 * j), 98.123456f);
  meter.SetHoldingFloat(static_cast<uint16_t>(49274 + 96 * j), 150.25f);
  meter.SetHoldingFloat(static_cast<uint16_t>(49280 + 96 * j), 77.0f);
  meter.SetHoldingFloat(static_cast<uint16_t>(49306 + 96 * j), 0.0012345f);
  RowPad::EditCtl& t = Open();
  ASSERT_EQ(t.ItemCount(), 28);
  EXPECT_EQ(t.CmdCount(), 3);
  EXPECT_EQ(t.CmdCaption(1), "Печать");
  const std::string tail = ",  зав.№ 424242";
  ASSERT_GT(t.Caption().size(), tail.size());
  EXPECT_EQ(t.Caption().substr(t.Caption().size() - tail.size()), tail);
  EXPECT_EQ(stx::CLng(t.Value(Passport::kChannel)).value_or(0), 2);
  EXPECT_EQ(t.Text(Passport::kSection), "7-2");
  EXPECT_EQ(t.Text(Passport::kScheme), "V-схема");
  EXPECT_EQ(t.Text(Passport::kSnrType), "Врезной");
  EXPECT_EQ(t.Text(Passport::kSectType), "Фланцевый");
  EXPECT_EQ(t.Text(Passport::kDevices), "Нет");
  // The rows round differently: 98.123456 keeps five decimals, 150.25 one and 0.0012345 six.
  EXPECT_EQ(t.Text(Passport::kInner), "98.12346");
  EXPECT_EQ(t.Text(Passport::kAxial), "150.3");
  EXPECT_EQ(t.ItemCaption(Passport::kAxial), "Осевая база");
  EXPECT_EQ(t.Text(Passport::kDt0), "0.001235");
  // The register holds the amplitude less one.
  EXPECT_EQ(stx::CDbl(t.Value(Passport::kAmp)).value_or(0), 1);
  EXPECT_TRUE(t.CanEdit(Passport::kFirst));
  EXPECT_EQ(t.ItemColorTtl(Passport::kFirst), 255);
  EXPECT_FALSE(t.CanEdit(Passport::kInner));
  // The V scheme greys this К row and leaves kCalib in the normal colour; the U-elbow below
  // reverses that.
  EXPECT_EQ(t.ItemColorTtl(Passport::kK1), ui::vbGrayText);
  EXPECT_EQ(t.ItemColorTtl(Passport::kCalib), t.ColorTitle());

  // The U-elbow: its own axial base and the К rows.
  meter.SetHolding16(static_cast<uint16_t>(97 + 32 * j), 5);
  t.OnCmdPress(0);
  EXPECT_EQ(t.ItemCaption(Passport::kAxial), "Аксиальная база");
  // The elbow's base comes from 49280 + 96 * j, not from the 150.25 at 49274 + 96 * j.
  EXPECT_EQ(t.Text(Passport::kAxial), "77.0");
  EXPECT_EQ(t.ItemColorTtl(Passport::kCalib), ui::vbGrayText);
  EXPECT_EQ(t.ItemColorTtl(Passport::kK2), t.ColorTitle());

  // A failed read keeps what is shown, hand-typed rows included.
  t.Text(Passport::kFirst, "A-17");
  // The meter's scheme now differs from the one shown, so a read that got through would change the
  // row.
  meter.SetHolding16(static_cast<uint16_t>(97 + 32 * j), 1);
  meter.FailRequest(1);
  t.OnCmdPress(0);
  EXPECT_EQ(t.Text(Passport::kScheme), "U-колено");
  EXPECT_EQ(t.Text(Passport::kFirst), "A-17");
}

// Up to variant 132 the sensitivity is read as two registers at 102 + 32 * j, from 133 on as one
// at 316 + j. Both requests are checked, so reading the two places at once fails too.
TEST_F(Pass5Test, TheFirmwareVariantMovesTheSensitivity) {
  const int j = 0;
  for (int variant : {132, 133}) {
    SCOPED_TRACE(variant);
    snr->DevVer(variant);
    meter.ClearRequests();
    Open();
    const auto& r = meter.Requests();
    EXPECT_EQ(Sent(r, Req{3, static_cast<uint16_t>(316 + j), 1}), variant > 132);
    EXPECT_EQ(Sent(r, Req{3, static_cast<uint16_t>(102 + 32 * j), 2}), variant <= 132);
  }
}

TEST_F(Pass5Test, PrintingHidesTheSelectionAndNoRowKeepsTheChannel) {
  snr->Link(3);
  RowPad::EditCtl& t = Open();
  const auto selection = t.ColorBkSlt();
  std::vector<int32_t> during;
  // The colour is sampled inside the hook, since it is back to normal once the command returns.
  DevCore().PrintForm = [&](ui::Form&) { during.push_back(static_cast<int32_t>(t.ColorBkSlt())); };
  t.OnCmdPress(1);
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0], static_cast<int32_t>(t.ColorBack()));
  EXPECT_EQ(t.ColorBkSlt(), selection);

  // Without a current row the passport keeps its channel.
  CurDev().reset();
  dk5.MakeEditPrm(&t);
  EXPECT_EQ(stx::CLng(t.Value(Passport::kChannel)).value_or(0), 3);
  CurDev() = snr;

  // "Закрыть" releases the editor and closes the window.
  EditPrmF* w = dk5.PassportNow()->Window();
  ASSERT_NE(w, nullptr);
  t.OnCmdPress(2);
  // The passport object outlives the closing without its editor and window, so t must not be used
  // from here on.
  EXPECT_EQ(dk5.PassportNow()->Editor(), nullptr);
  EXPECT_EQ(dk5.PassportNow()->Window(), nullptr);
}

class Pass1Test : public Mc1xxLineTest {
 protected:
  void TearDown() override {
    if (auto* p = dk1.PassportNow()) p->CmdPress(2);
    Mc1xxLineTest::TearDown();
  }
};

TEST_F(Pass1Test, TwentyThreeRowsFromThePairsRegisters) {
  snr->Link(2);
  meter.SetHoldingFloat(157, 61.5f);  // inner diameter of channel 2
  // A small negative value shows that the row keeps the sign and drops trailing zeros.
  meter.SetHoldingFloat(213, -0.0025f);
  dk1.OpenPassportForTest();
  RowPad::EditCtl& t = *dk1.PassportNow()->Editor();
  EXPECT_EQ(t.ItemCount(), 23);
  EXPECT_EQ(t.Text(Passport::kInner), "61.5");
  EXPECT_EQ(t.Text(Passport::kDt0), "-0.0025");
  EXPECT_EQ(dk1.PassportNow()->Window()->FrmObjNum(), OvDK1xxC::kPassportSlot);
}

}  // namespace
}  // namespace mctest
