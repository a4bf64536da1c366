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
  if (fault.lineGone) {
    meter.Pty().HangUp();
  } else {
    meter.SetSilent(-1);
  }
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK).WithTitle(ui::Exactly("ParamDevRead"));
  v.ParamDev.OnCmdPress(v.mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(v.ReadOk());
  for (stx::ui::Color c : usread::Colours({&v.ParamDev, &v.ParamExt})) EXPECT_EQ(c, usread::kNoInformation);
  EXPECT_FALSE(v.ParamDev.CmdEnabled(v.mCmdWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    meter.SetSilent(0);
    v.ParamDev.OnCmdPress(v.mCmdRead);
    EXPECT_TRUE(v.ReadOk());
    EXPECT_EQ(usread::Colours({&v.ParamDev, &v.ParamExt}), read);
  }
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, Read222Test, ::testing::ValuesIn(usread::kFaults), usread::FaultName);

}  // namespace
}  // namespace us222test
