// A "Читать" of the LIM meter's service window that fails: the meter's line unplugged, or the meter gone silent.
// The window says so in one box, draws its tables' values as values without information until a read gets through,
// offers no write meanwhile, and lets a dead line go at once.
#include <ostream>
#include <string>
#include <vector>

#include "tests/drivers/bitbus_mass/lim_view_fixture.h"

namespace limview {
namespace {

struct Fault {
  const char* what;
  bool lineGone;  // else the meter is silent
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }
class LimReadFailsTest : public LimViewTest, public ::testing::WithParamInterface<Fault> {};

std::vector<ui::Color> Colours(Window& w) {
  std::vector<ui::Color> c;
  for (const QRNEdit* t : {&w.ParamDev, &w.ParamExt, &w.ParamGmc})
    for (int32_t i = 0; i < t->ItemCount(); ++i) c.push_back(t->ItemColorVal(i));
  return c;
}

TEST_P(LimReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const Fault& fault = GetParam();
  auto w = Open();
  ASSERT_TRUE(w->ReadOk());
  const std::vector<ui::Color> read = Colours(*w);
  ASSERT_FALSE(read.empty());
  if (fault.lineGone) {
    meter.Pty().HangUp();
  } else {
    meter.SetSilent(-1);
  }
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  w->ParamDev.OnCmdPress(w->mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(w->ReadOk());
  for (ui::Color c : Colours(*w)) EXPECT_EQ(c, 0xFFFFFF);
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    meter.SetSilent(0);
    w->ParamDev.OnCmdPress(w->mCmdRead);
    EXPECT_TRUE(w->ReadOk());
    EXPECT_EQ(Colours(*w), read);
  }
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, LimReadFailsTest,
                         ::testing::Values(Fault{"line gone", true}, Fault{"silent", false}),
                         [](const auto& info) { return std::string(info.param.lineGone ? "LineGone" : "Silent"); });

}  // namespace
}  // namespace limview
