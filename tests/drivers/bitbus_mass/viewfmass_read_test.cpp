// A "Читать" of the mass transmitter's service window that fails: the transmitter's line unplugged, or the
// transmitter gone silent. The window says so in one box, draws its tables' values as values without information
// until a read gets through, offers no write meanwhile, and lets a dead line go at once.
#include <ostream>
#include <string>
#include <vector>

#include "tests/drivers/bitbus_mass/view_fixture.h"

namespace masstest {
namespace {

namespace ui = stx::ui;

struct Fault {
  const char* what;
  bool lineGone;  // else the transmitter is silent
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }
class MassReadFailsTest : public ViewTest, public ::testing::WithParamInterface<Fault> {};

std::vector<ui::Color> Colours(ViewFMass& v) {
  std::vector<ui::Color> c;
  for (const QRNEdit* t : {&v.ParamDev, &v.ParamUnit, &v.ParamTest, &v.ParamCUM, &v.ParamSUM, &v.ParamExt})
    for (int32_t i = 0; i < t->ItemCount(); ++i) c.push_back(t->ItemColorVal(i));
  return c;
}

TEST_P(MassReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const Fault& fault = GetParam();
  auto& v = Open();
  ASSERT_TRUE(v.CommandsEnabled());
  const std::vector<ui::Color> read = Colours(v);
  ASSERT_FALSE(read.empty());
  if (fault.lineGone) {
    sim.Pty().HangUp();
  } else {
    sim.SetSilent(-1);
  }
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  Press(v.ParamTest, v.mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(v.CommandsEnabled());
  for (ui::Color c : Colours(v)) EXPECT_EQ(c, 0xFFFFFF);
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    sim.SetSilent(0);
    Press(v.ParamTest, v.mCmdRead);
    EXPECT_TRUE(v.CommandsEnabled());
    EXPECT_EQ(Colours(v), read);
  }
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, MassReadFailsTest,
                         ::testing::Values(Fault{"line gone", true}, Fault{"silent", false}),
                         [](const auto& info) { return std::string(info.param.lineGone ? "LineGone" : "Silent"); });

}  // namespace
}  // namespace masstest
