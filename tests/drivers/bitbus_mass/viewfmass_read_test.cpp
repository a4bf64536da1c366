// A "Читать" of the mass transmitter's service window that fails: the transmitter's line unplugged, or the
// transmitter gone silent, before the read or part-way through it. The window says so in one box, draws its tables'
// values as values without information until a read gets through, offers no write meanwhile, and lets a dead line go at
// once.
#include <ostream>
#include <string>
#include <vector>

#include "tests/drivers/bitbus_mass/view_fixture.h"
#include "tests/drivers/common/line_faults.h"

namespace masstest {
namespace {

namespace ui = stx::ui;

using drvtest::LineFault;
class MassReadFailsTest : public ViewTest, public ::testing::WithParamInterface<LineFault> {};

std::vector<ui::Color> Colours(ViewFMass& v) {
  std::vector<ui::Color> c;
  for (const QRNEdit* t : {&v.ParamDev, &v.ParamUnit, &v.ParamTest, &v.ParamCUM, &v.ParamSUM, &v.ParamExt})
    for (int32_t i = 0; i < t->ItemCount(); ++i) c.push_back(t->ItemColorVal(i));
  return c;
}

TEST_P(MassReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const LineFault& fault = GetParam();
  auto& v = Open();
  ASSERT_TRUE(v.CommandsEnabled());
  const std::vector<ui::Color> read = Colours(v);
  ASSERT_FALSE(read.empty());
  drvtest::Strike(sim, fault, [this] { sim.Pty().HangUp(); });
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  Press(v.ParamTest, v.mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(v.CommandsEnabled());
  for (ui::Color c : Colours(v)) EXPECT_EQ(c, 0xFFFFFF);
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    drvtest::Heard(sim);
    Press(v.ParamTest, v.mCmdRead);
    EXPECT_TRUE(v.CommandsEnabled());
    EXPECT_EQ(Colours(v), read);
  }
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, MassReadFailsTest, ::testing::ValuesIn(drvtest::kLineFaults),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace masstest
