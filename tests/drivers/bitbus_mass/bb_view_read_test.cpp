// A "Читать" of the BitBus meters' service windows that fails: the device line's adapter unplugged, or the meter
// gone silent, before the read or part-way through it. Each says so in one box, shows none of the last read's values
// (nor of the half-read) as if read, refuses a write until a read gets through, and lets a dead line go at once.
#include <ostream>
#include <string>
#include <tuple>

#include "drivers/bitbus_mass/fb/viewffb.h"
#include "drivers/bitbus_mass/nok/viewfnok.h"
#include "drivers/bitbus_mass/zd/viewfzd.h"
#include "tests/drivers/bitbus_mass/bb_view_fixture.h"
#include "tests/drivers/common/line_faults.h"

namespace bbview {
namespace {

struct Window {
  Model model;
  const char* form;
};
using Fault = drvtest::LineFault;
void PrintTo(const Window& w, std::ostream* os) { *os << w.form; }
// A fresh rig for each case: an unplugged line stays unplugged.
class ViewReadFailsTest : public BbViewTest, public ::testing::WithParamInterface<std::tuple<Window, Fault>> {};

TEST_P(ViewReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const Window& win = std::get<0>(GetParam());
  const Fault& fault = std::get<1>(GetParam());
  SCOPED_TRACE(std::string(win.form) + ", " + fault.what);
  Connect(win.model);
  Service<bb::BbView>(win.form, [&](bb::BbView& w) {
    // The opening read got through: the first pair and the number are the meter's.
    ASSERT_NE(w.lblValue[0].Caption(), bb::BbView::kNotRead);
    ASSERT_FALSE(w.DevNumTxt().empty());
    drvtest::Strike(*meter, fault, [this] { sim.HangUpDeviceLine(); });
    ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK);
    Press(w, bb::BbView::kCmdRead);
    ASSERT_FALSE(ui->Boxes().empty());
    EXPECT_EQ(ui->Boxes().back().title, "ParamDevRead");
    for (int k = 0; k < w.lblValue.Count(); ++k) EXPECT_EQ(w.lblValue[k].Caption(), bb::BbView::kNotRead) << k;
    EXPECT_TRUE(w.DevNumTxt().empty());
    // The panel's values, still what the last read found, are drawn as values without information.
    EXPECT_EQ(w.Param.ColorValue(), 0xFFFFFF);
    // A dead line is closed at once; a line whose meter is silent stays for the next read.
    EXPECT_EQ(DevLine().IsOpen(), !fault.lineGone);
    // What the window still holds is not the meter's: nothing of it is written.
    ui->ExpectMsgBox(ui::Exactly("Устройство нужно прочитать!"), ui::vbOK);
    Press(w, bb::BbView::kCmdWrite);
  });
  EXPECT_TRUE(ui->VerifyScript());
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindowAndFault, ViewReadFailsTest,
    ::testing::Combine(::testing::Values(Window{Model::Nok, "ViewFNOK"}, Window{Model::Fb, "ViewFFB"},
                                         Window{Model::Zd, "ViewFZD"}),
                       ::testing::ValuesIn(drvtest::kLineFaults)),
    [](const auto& info) { return std::string(std::get<0>(info.param).form) + "_" + std::get<1>(info.param).what; });

}  // namespace
}  // namespace bbview
