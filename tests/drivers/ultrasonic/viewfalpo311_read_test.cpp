// A "Читать" of the single-channel meter's service window that fails: the meter's line unplugged, or the meter gone
// silent. The window says so in one box, draws its tables' values as values without information until a read gets
// through, offers no write meanwhile, and lets a dead line go at once.
#include "us311_view_fixture.h"
#include "us_view_read_cases.h"

namespace us311 {
namespace {

class Read311Test : public View311Test, public ::testing::WithParamInterface<usread::Fault> {};

TEST_P(Read311Test, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const usread::Fault& fault = GetParam();
  Start(0);
  Window& w = Open();
  ASSERT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite));
  const auto read = usread::Colours({&w.ParamDev, &w.ParamExt});
  ASSERT_FALSE(read.empty());
  usread::Strike(*meter, fault);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK).WithTitle(ui::Exactly("ParamDevRead"));
  w.ParamDev.OnCmdPress(w.mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  for (stx::ui::Color c : usread::Colours({&w.ParamDev, &w.ParamExt})) EXPECT_EQ(c, usread::kNoInformation);
  EXPECT_FALSE(w.ParamDev.CmdEnabled(w.mCmdWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    usread::Heard(*meter);
    w.ParamDev.OnCmdPress(w.mCmdRead);
    EXPECT_TRUE(w.ParamDev.CmdEnabled(w.mCmdWrite));
    EXPECT_EQ(usread::Colours({&w.ParamDev, &w.ParamExt}), read);
  }
}

// The range table's "Читать" that fails: the "ReadRange" box, the table's values (the clock's read with them) drawn
// as values without information until a read of the table gets through, a dead line let go.
TEST_P(Read311Test, AFailedRangeReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const usread::Fault& fault = GetParam();
  Start(0);
  Window& w = Open();
  const auto read = usread::TableColours(w.RangePrm);
  const bool writable = w.RangePrm.CmdEnabled(w.mRangeWrite);
  usread::Strike(*meter, fault);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ReadRange"));
  w.RangePrm.OnCmdPress(w.mRangeRead);
  EXPECT_TRUE(ui->VerifyScript());
  usread::ExpectUnreadLook(read, usread::TableColours(w.RangePrm));
  EXPECT_FALSE(w.RangePrm.CmdEnabled(w.mRangeWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    usread::Heard(*meter);
    w.RangePrm.OnCmdPress(w.mRangeRead);
    EXPECT_EQ(w.RangePrm.CmdEnabled(w.mRangeWrite), writable);
    EXPECT_EQ(usread::TableColours(w.RangePrm), read);
  }
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, Read311Test, ::testing::ValuesIn(usread::kFaults), usread::FaultName);

}  // namespace
}  // namespace us311
