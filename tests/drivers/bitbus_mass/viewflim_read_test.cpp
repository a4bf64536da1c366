// A "Читать" of the LIM meter's service window that fails: the meter's line unplugged, or the meter gone silent,
// before the read or part-way through it.
// The window says so in one box, draws its tables' values as values without information until a read gets through,
// offers no write meanwhile, and lets a dead line go at once.
#include <ostream>
#include <string>
#include <vector>

#include "tests/drivers/bitbus_mass/lim_view_fixture.h"
#include "tests/drivers/common/line_faults.h"

namespace limview {
namespace {

using drvtest::LineFault;
class LimReadFailsTest : public LimViewTest, public ::testing::WithParamInterface<LineFault> {};

std::vector<ui::Color> Colours(Window& w) {
  std::vector<ui::Color> c;
  for (const QRNEdit* t : {&w.ParamDev, &w.ParamExt, &w.ParamGmc})
    for (int32_t i = 0; i < t->ItemCount(); ++i) c.push_back(t->ItemColorVal(i));
  return c;
}

TEST_P(LimReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const LineFault& fault = GetParam();
  auto w = Open();
  ASSERT_TRUE(w->ReadOk());
  const std::vector<ui::Color> read = Colours(*w);
  ASSERT_FALSE(read.empty());
  drvtest::Strike(meter, fault, [this] { meter.Pty().HangUp(); });
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  w->ParamDev.OnCmdPress(w->mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(w->ReadOk());
  for (ui::Color c : Colours(*w)) EXPECT_EQ(c, 0xFFFFFF);
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    drvtest::Heard(meter);
    w->ParamDev.OnCmdPress(w->mCmdRead);
    EXPECT_TRUE(w->ReadOk());
    EXPECT_EQ(Colours(*w), read);
  }
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, LimReadFailsTest, ::testing::ValuesIn(drvtest::kLineFaults),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace limview
