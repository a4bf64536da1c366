// A "Читать" of the multi-channel meters' service windows that fails: the meter's line unplugged, or the meter gone
// silent, before the read or part-way through it. Each window says so in one box, draws the values of its tables as
// values without information until a read gets through, offers nothing but reading meanwhile, and lets a dead line
// go at once.
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"
#include "drivers/multichannel/register.h"
#include "mc_fixture.h"
#include "tests/drivers/common/line_faults.h"

namespace mctest {
namespace {

constexpr stx::ui::Color kNoInformation = 0xFFFFFF;

struct Window {
  const char* name;
  Series series;
  int channels, config;
};
using Fault = drvtest::LineFault;
void PrintTo(const Window& w, std::ostream* os) { *os << w.name; }

class McReadFailsTest : public McLineTest, public ::testing::WithParamInterface<std::tuple<Window, Fault>> {
 protected:
  McReadFailsTest()
      : McLineTest(std::get<0>(GetParam()).series, std::get<0>(GetParam()).channels, std::get<0>(GetParam()).config) {}
  std::unique_ptr<mc::ViewFrame> Open() {
    snr->Link(1);
    std::unique_ptr<mc::ViewFrame> w;
    switch (std::get<0>(GetParam()).series) {
      case Series::S5xx:
        dk5.DecodeConfig(-1);
        w = std::make_unique<ViewFDK5xx>(dk5);
        break;
      case Series::S1xx:
        dk1.DecodeConfig(-1);
        w = std::make_unique<ViewFDK1xx>(dk1);
        break;
      case Series::S7xx:
        snr->Feature(4);
        w = std::make_unique<ViewFDK7xx>(dk7);
        break;
    }
    w->CreateView(*snr);
    return w;
  }
  // The value colour of every row of the window's tables.
  static std::vector<stx::ui::Color> Colours(mc::ViewFrame& w) {
    std::vector<stx::ui::Color> c;
    for (QRNEdit* t : {&w.ParamDev, &w.ParamExt, &w.ParamGmc})
      for (int32_t i = 0; i < t->ItemCount(); ++i) c.push_back(t->ItemColorVal(i));
    return c;
  }
};

TEST_P(McReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const Fault& fault = std::get<1>(GetParam());
  auto w = Open();
  ASSERT_TRUE(w->DevRead());
  const std::vector<stx::ui::Color> read = Colours(*w);
  ASSERT_FALSE(read.empty());
  drvtest::Strike(meter, fault, [this] { meter.Pty().HangUp(); });
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  w->ParamDev.OnCmdPress(w->mCmdRead);
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(w->DevRead());
  for (stx::ui::Color c : Colours(*w)) EXPECT_EQ(c, kNoInformation);
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
  EXPECT_EQ(line->IsOpen(), !fault.lineGone);
  if (!fault.lineGone) {
    // The meter back: the next read gives the rows their own colours again.
    drvtest::Heard(meter);
    w->ParamDev.OnCmdPress(w->mCmdRead);
    EXPECT_TRUE(w->DevRead());
    EXPECT_EQ(Colours(*w), read);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindowAndFault, McReadFailsTest,
    ::testing::Combine(::testing::Values(Window{"DK5xx", Series::S5xx, 4, 0}, Window{"DK1xx", Series::S1xx, 2, 0},
                                         Window{"DK7xx", Series::S7xx, 4, 3}),
                       ::testing::ValuesIn(drvtest::kLineFaults)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).what; });

}  // namespace
}  // namespace mctest
