// The later meters' service windows and the range window when "Читать" fails: the device line's adapter unplugged
// or the meter gone silent, before a read or part-way through it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/windows/devcmdm.h"
#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/common/clock.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/gt77/viewfgt77.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "drivers/electromagnetic/pel/viewfpel.h"
#include "drivers/electromagnetic/register.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/windows/rangef.h"
#include "platform/basic/variant.h"
#include "platform/serial/serial.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/pty_pair.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/drivers/common/line_faults.h"
#include "tests/drivers/electromagnetic/viewf_fixture.h"
#include "tests/link/device/rig_fixture.h"

using namespace viewftest;

namespace {

// ---------------------------------------------------------------------------------------------------- failed read
// "Читать" with the device line's adapter unplugged, or with the meter gone silent, before the read or part-way
// through it (after its first answer): a box says so, every value of the meter's tables is drawn as a value without
// information until a reading gets through (none of a half-read shown as read), nothing is written meanwhile, and a
// dead line is let go at once. A fresh rig for each case: an unplugged line stays so.
struct ReadFault {
  const char* window;
  bool pel;
  bool lineGone;  // else the meter is silent
  int answered;   // answers of the read that get through first
};
void PrintTo(const ReadFault& f, std::ostream* os) {
  *os << f.window << (f.lineGone ? ", line gone" : ", silent") << " after " << f.answered << " answers";
}
class ViewFReadFailsTest : public ViewFTest, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(ViewFReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const ReadFault& c = GetParam();
  stx::sim::EmMeterSim& meter = c.pel ? static_cast<stx::sim::EmMeterSim&>(Pel()) : Gt(6);
  const auto check = [&](em::ViewFrame& w) {
    ASSERT_TRUE(w.LinkOk());
    const auto colours = [&w] {
      std::vector<ui::Color> out;
      for (const QRNEdit* t : {&w.ParamRO, &w.ParamDev, &w.ParamDspl, &w.ParamUM})
        for (int32_t i = 0; i < t->ItemCount(); ++i) out.push_back(t->ItemColorVal(i));
      return out;
    };
    // The colours a "Читать" that gets through leaves (the command clears the edit marks after it).
    w.CommandTable().lblCommand_Click(w.CmdRead());
    ASSERT_TRUE(w.LinkOk());
    const std::vector<ui::Color> read = colours();
    ASSERT_FALSE(read.empty());
    Strike(meter, c.lineGone, c.answered);
    ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
        .WithTitle(ui::Exactly("ParamDevRead"));
    w.CommandTable().lblCommand_Click(w.CmdRead());
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(w.LinkOk());
    for (ui::Color col : colours()) EXPECT_EQ(col, kWhite);
    EXPECT_EQ(DevLine().IsOpen(), !c.lineGone);
    if (!c.lineGone) {
      Heard(meter);
      w.CommandTable().lblCommand_Click(w.CmdRead());
      EXPECT_TRUE(w.LinkOk());
      EXPECT_EQ(colours(), read);
    }
  };
  if (c.pel) {
    PelWin(check);
  } else {
    Gt77(check);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWindowAndFault, ViewFReadFailsTest,
                         ::testing::Values(ReadFault{"GT77", false, true, 0}, ReadFault{"GT77", false, false, 0},
                                           ReadFault{"PEL", true, true, 0}, ReadFault{"PEL", true, false, 0},
                                           ReadFault{"GT77", false, true, 1}, ReadFault{"GT77", false, false, 1},
                                           ReadFault{"PEL", true, true, 1}, ReadFault{"PEL", true, false, 1}),
                         [](const auto& info) {
                           return std::string(info.param.window) + (info.param.lineGone ? "_LineGone" : "_Silent") +
                                  (info.param.answered > 0 ? "AfterTheFirstAnswer" : "");
                         });

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------- range read
// The range table's "Читать", in the service window and in the range window, with the device line's adapter
// unplugged or the meter gone silent, before the table's first exchange or after its first answer: the "ReadRange"
// box with the line's reason, every value of the table drawn otherwise than the good read before drew it (the table
// draws its read values white on its dark ground) until a read gets through (none of a half-read table shown as
// read), a dead line let go at once. Nothing that leaves the table unfilled gives its look back: another failed
// "Читать", a "Записать" with nothing to write. A fresh rig for each case.
struct RangeFault {
  const char* what;
  bool lineGone;  // else the meter is silent
  int answered;   // answers of the table's read that get through first
};
struct RangeWindow {
  const char* what;
  bool pel;
  bool rangeWindow;  // else the service window's table
};
using RangeCase = std::tuple<RangeWindow, RangeFault>;
// The row carries the meter's number, as its connect left it: the range window checks the meter's identity by it
// before each read.
void NumberTheRow(em::RangeDriver& drv, OvSensor& snr) {
  ASSERT_EQ(DevConM::WithDevice(snr,
                                [&] {
                                  OvLbMod::PrmValue number;
                                  ASSERT_GT(drv.GetDevNum(number), 0);
                                  snr.DevNumTxt(number.Txt);
                                }),
            DevConM::BracketResult::Done);
}
void PrintTo(const RangeCase& c, std::ostream* os) { *os << std::get<0>(c).what << ", " << std::get<1>(c).what; }
class RangeReadFailsTest : public ViewFTest, public ::testing::WithParamInterface<RangeCase> {
 protected:
  static std::vector<ui::Color> Colours(const QRNEdit& t) {
    std::vector<ui::Color> out{t.ColorValue(), t.ColorValueLock()};
    for (int32_t i = 0; i < t.ItemCount(); ++i) out.push_back(t.ItemColorVal(i));
    return out;
  }
  // The failed "Читать" of table by press (fault struck by strike first), and what it must leave. unfilled: what
  // fills nothing of the table after it (another failed read, a write with nothing to write), each of which keeps
  // the look.
  void FailedRead(QRNEdit& table, const RangeFault& f, const std::function<void()>& press,
                  const std::vector<std::function<void()>>& unfilled, const std::function<void()>& again) {
    const std::vector<ui::Color> read = Colours(table);
    ASSERT_GT(read.size(), 2u);
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Containing(kReadFailed), ui::vbOK).WithTitle(ui::Exactly("ReadRange"));
    press();
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(ui->Boxes().size(), 1u);
    if (f.lineGone) {
      EXPECT_GT(ui->Boxes()[0].prompt.size(), kReadFailed.size()) << "the line's reason";
    }
    const std::vector<ui::Color> failed = Colours(table);
    drvtest::ExpectUnreadLook(read, failed);
    EXPECT_FALSE(f.lineGone && DevLine().IsOpen()) << "a dead line is let go";
    for (size_t i = 0; i < unfilled.size(); ++i) {
      unfilled[i]();
      EXPECT_EQ(Colours(table), failed) << "step " << i << " filled nothing of the table";
    }
    if (!again) return;
    again();
    EXPECT_EQ(Colours(table), read) << "a read that gets through gives the table its colours back";
  }
};

TEST_P(RangeReadFailsTest, AFailedRangeReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const RangeWindow& win = std::get<0>(GetParam());
  const RangeFault& f = std::get<1>(GetParam());
  stx::sim::EmMeterSim& meter = win.pel ? static_cast<stx::sim::EmMeterSim&>(Pel()) : Gt(6);
  // The row whose table is read is the current one, as when the operator opened its window.
  CurDev() = snr;
  if (!win.rangeWindow) {
    const auto check = [&](em::ViewFrame& w) {
      ASSERT_TRUE(w.LinkOk());
      const auto press = [&w] { w.RangePrm.lblCommand_Click(w.RangeReadCmd()); };
      const auto failsAgain = [&] {
        ui->ExpectMsgBox(ui::Containing(kReadFailed), ui::vbOK).WithTitle(ui::Exactly("ReadRange"));
        press();
        EXPECT_TRUE(ui->VerifyScript());
      };
      // The table as the meter holds it (the failed read changed nothing of it): nothing to write, and nothing
      // read back.
      const auto writesNothing = [&] {
        w.RangePrm.lblCommand_Click(w.RangeWriteCmd());
        EXPECT_TRUE(ui->VerifyScript());
      };
      FailedRead(w.RangePrm, f,
                 [&] {
                   Strike(meter, f.lineGone, f.answered);
                   press();
                   // A line whose meter is silent stays for the next read.
                   EXPECT_EQ(DevLine().IsOpen(), !f.lineGone);
                 },
                 {failsAgain, writesNothing},
                 f.lineGone ? std::function<void()>() : [&] {
                   Heard(meter);
                   press();
                 });
    };
    if (win.pel) {
      PelWin(check);
    } else {
      Gt77(check);
    }
    return;
  }
  // The range window: the row carries the meter's number, and the fault strikes once the row's identity is checked,
  // as the read begins.
  ASSERT_NO_FATAL_FAILURE(NumberTheRow(win.pel ? static_cast<em::RangeDriver&>(*pel) : *gt77, *snr));
  std::function<void()> strike;
  DevCore().ShowMsg = [&strike](const std::string& text) {
    if (strike && text.find("чтения") != std::string::npos) std::exchange(strike, nullptr)();
  };
  RangeF range;
  range.Show();
  ASSERT_TRUE(range.ReadPrm()) << "a read that gets through first";
  ASSERT_TRUE(range.Reached());
  // Read again with the fault still there: a pulled line does not open, a silent meter does not get past the check
  // of its identity. One box says so, the same one each time, with the system's own text: the line's reason, or the
  // check's. And read once more while the line's port is another program's (the node of a pulled adapter handed to
  // the next terminal opened, a silent meter's port taken): the line tells that in its own box and leaves no reason,
  // and no second, empty box follows.
  const auto failsAgain = [&] {
    const int warning = ui::vbExclamation | ui::vbSystemModal;
    const std::string held =
        "В данный момент COM" + std::to_string(devtest::kDevCom) + " используется другой программой";
    using drvtest::BoxSeen;
    const auto readBoxes = [&] { return drvtest::BoxesOf(*ui, [&] { EXPECT_FALSE(range.ReadPrm()); }); };
    const std::vector<BoxSeen> again =
        f.lineGone
            ? std::vector<BoxSeen>{{"ОШИБКА - не могу открыть COM" + std::to_string(devtest::kDevCom) + ".",
                                    ui::AppTitle(), warning}}
            : std::vector<BoxSeen>{{"Ошибка связи с прибором\r\n" + snr->DevName() + ", зав. №" + snr->DevNumTxt(),
                                    "CheckConnect", warning}};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(readBoxes(), again);
    }
    std::optional<stx::sim::PtyPair> next;  // the terminal that took the pulled adapter's node
    if (f.lineGone) next.emplace(devtest::kDevCom);
    stx::serial::Port other;
    ASSERT_EQ(other.OpenPath(f.lineGone ? next->SlavePath() : sim.DeviceLinePath()), stx::serial::OpenResult::Ok);
    EXPECT_EQ(readBoxes(), (std::vector<BoxSeen>{{held, ui::AppTitle(), ui::vbExclamation}}));
  };
  FailedRead(range.RangePrm, f,
             [&] {
               strike = [&] { Strike(meter, f.lineGone, f.answered); };
               EXPECT_FALSE(range.ReadPrm());
               EXPECT_TRUE(range.Reached()) << "the meter was identified before the read failed";
             },
             {failsAgain},
             f.lineGone ? std::function<void()>() : [&] {
               Heard(meter);
               EXPECT_TRUE(range.ReadPrm());
             });
  range.UnloadSilently();
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindowAndFault, RangeReadFailsTest,
    ::testing::Combine(::testing::Values(RangeWindow{"GT77", false, false}, RangeWindow{"PEL", true, false},
                                         RangeWindow{"GT77RangeWindow", false, true},
                                         RangeWindow{"PELRangeWindow", true, true}),
                       ::testing::Values(RangeFault{"LineGone", true, 0}, RangeFault{"Silent", false, 0},
                                         RangeFault{"LineGoneAfterTheFirstAnswer", true, 1},
                                         RangeFault{"SilentAfterTheFirstAnswer", false, 1})),
    [](const auto& info) { return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what; });

}  // namespace

namespace {

// The range window's "Читать" when the meter has gone silent (or its line was pulled) before the read begins: it
// fails at the check of the meter's identity, before the table's own read, and says so in its own box. The table's
// values are the last good read's all the same, and look it no more, until a read gets through.
void PrintTo(const RangeWindow& w, std::ostream* os) { *os << w.what; }
class RangeWindowUnreachedTest : public ViewFTest, public ::testing::WithParamInterface<RangeWindow> {};

TEST_P(RangeWindowUnreachedTest, AReadThatNeverReachedTheTableLooksFailed) {
  const RangeWindow& win = GetParam();
  stx::sim::EmMeterSim& meter = win.pel ? static_cast<stx::sim::EmMeterSim&>(Pel()) : Gt(6);
  CurDev() = snr;
  ASSERT_NO_FATAL_FAILURE(NumberTheRow(win.pel ? static_cast<em::RangeDriver&>(*pel) : *gt77, *snr));
  RangeF range;
  range.Show();
  ASSERT_TRUE(range.ReadPrm()) << "a read that gets through first";
  const auto colours = [&range] {
    std::vector<ui::Color> out{range.RangePrm.ColorValue(), range.RangePrm.ColorValueLock()};
    for (int32_t i = 0; i < range.RangePrm.ItemCount(); ++i) out.push_back(range.RangePrm.ItemColorVal(i));
    return out;
  };
  const std::vector<ui::Color> read = colours();
  meter.SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи с прибором"), ui::vbOK).WithTitle(ui::Exactly("CheckConnect"));
  EXPECT_FALSE(range.ReadPrm());
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(range.Reached());
  drvtest::ExpectUnreadLook(read, colours());
  Heard(meter);
  EXPECT_TRUE(range.ReadPrm());
  EXPECT_EQ(colours(), read);
  range.UnloadSilently();
}

INSTANTIATE_TEST_SUITE_P(GT77AndPEL, RangeWindowUnreachedTest,
                         ::testing::Values(RangeWindow{"GT77", false, true}, RangeWindow{"PEL", true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
