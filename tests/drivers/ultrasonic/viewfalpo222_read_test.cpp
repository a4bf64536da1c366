// A "Читать" of the two-channel meter's service window that fails: the meter's line unplugged, or the meter gone
// silent. The window says so in one box, draws its tables' values as values without information until a read gets
// through, offers no write meanwhile, and lets a dead line go at once.
#include "us_view_read_cases.h"
#include "viewfalpo222_fixture.h"

namespace us222test {
namespace {

class Read222Test : public View222Test, public ::testing::WithParamInterface<usread::Fault> {};

TEST_P(Read222Test, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const usread::Fault& fault = GetParam();
  ViewFALPO222& v = Open();
  ASSERT_TRUE(v.ReadOk());
  const auto read = usread::Colours({&v.ParamDev, &v.ParamExt});
  ASSERT_FALSE(read.empty());
  usread::Strike(meter, fault);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK).WithTitle(ui::Exactly("ParamDevRead"));
  v.ParamDev.OnCmdPress(v.mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(v.ReadOk());
  for (stx::ui::Color c : usread::Colours({&v.ParamDev, &v.ParamExt})) EXPECT_EQ(c, usread::kNoInformation);
  EXPECT_FALSE(v.ParamDev.CmdEnabled(v.mCmdWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    usread::Heard(meter);
    v.ParamDev.OnCmdPress(v.mCmdRead);
    EXPECT_TRUE(v.ReadOk());
    EXPECT_EQ(usread::Colours({&v.ParamDev, &v.ParamExt}), read);
  }
}

// The range table's "Читать" that fails: the "ReadRange" box, the table's values drawn as values without information
// until a read of the table gets through (a switch of the channel, which reads nothing, leaves them so), a dead line
// let go.
TEST_P(Read222Test, AFailedRangeReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const usread::Fault& fault = GetParam();
  ViewFALPO222& v = Open();
  const auto read = usread::TableColours(v.RangePrm);
  const bool writable = v.RangePrm.CmdEnabled(v.mRangeWrite);
  usread::Strike(meter, fault);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ReadRange"));
  v.RangePrm.OnCmdPress(v.mRangeRead);
  EXPECT_TRUE(ui->VerifyScript());
  const auto failed = usread::TableColours(v.RangePrm);
  usread::ExpectUnreadLook(read, failed);
  // The other channel shown from what the last reads left, and back: nothing read, the look stays.
  for (int i = 0; i < 2; ++i) {
    v.ParamDev.OnCmdPress(v.mCmdSwitch);
    EXPECT_EQ(usread::TableColours(v.RangePrm), failed) << "switch " << i;
  }
  EXPECT_FALSE(v.RangePrm.CmdEnabled(v.mRangeWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    usread::Heard(meter);
    v.RangePrm.OnCmdPress(v.mRangeRead);
    EXPECT_EQ(v.RangePrm.CmdEnabled(v.mRangeWrite), writable);
    EXPECT_EQ(usread::TableColours(v.RangePrm), read);
  }
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, Read222Test, ::testing::ValuesIn(usread::kFaults), usread::FaultName);

}  // namespace
}  // namespace us222test
