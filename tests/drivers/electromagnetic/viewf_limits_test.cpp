// What the later meters' service windows (ViewFGT77, ViewFPEL) let into the meter of the values that bound what it
// reads or counts out: the pulse constant, judged as a coefficient (refused when it cannot be, asked when far from
// the weight the runs count with), and the rows the meter holds in a narrow register (the cut-offs, the address, the
// PEL's inter-byte delay), refused with words as the operator enters them, never turned into another value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/drivers/electromagnetic/viewf_fixture.h"

namespace {

using viewftest::Writes;

const std::string kKimpTitle = "Kонст. преобразования (имп/л)";
// The question the pulse rule asks about a constant far from the runs' weight of 100 (numbers shown as the
// coefficient rule shows them).
std::string FarFrom100(const std::string& shown) {
  return "Новое значение \"" + kKimpTitle + "\" (" + shown +
         ") отличается более чем в полтора раза от веса импульса, с которым испытания считают импульсы прибора "
         "(100. имп/л).\r\n\r\nВсе равно записать в прибор?";
}
const std::string kKimpPositive = "Значение \"" + kKimpTitle + "\" должно быть больше 0.";

class ViewLimitsTest : public viewftest::ViewFTest {
 protected:
  void SetUp() override {
    ViewFTest::SetUp();
    CurDev() = snr;
    // The row counts the meter's pulses with the weight the meter gives.
    snr->ImpulseWOutVal(100.0f);
  }
  void TearDown() override {
    snr->DiameterVal(0);
    ViewFTest::TearDown();
  }
  // The meter of each window with the constant 100 in its register; the register's address; the GT77's firmware
  // (7: with a clock of its own, found seven minutes ahead, which a write that goes sets with the rest).
  struct Meter {
    bool gt77;
    uint16_t reg;
    int variant = 3;
  };
  stx::sim::EmMeterSim& Fresh(const Meter& m) {
    // A write of the constant leaves the row's weight at the written one.
    snr->ImpulseWOutVal(100.0f);
    if (m.gt77) {
      Gt(m.variant).SetHoldingFloat(m.reg, 100.0f);
      if (m.variant == 7) gt->SetClockSeconds(gt->ClockSeconds() + 7 * 60);
      return *gt;
    }
    Pel().SetHoldingFloat(m.reg, 100.0f);
    return *pm;
  }
  // Opens the meter's window, shown, and hands it to act with the row of its constant.
  void Window(const Meter& m, const std::function<void(em::ViewFrame&, int16_t)>& act) {
    if (m.gt77) {
      Gt77([&](ViewFGT77& w) {
        w.Show();
        act(w, w.mRowKimp);
      });
    } else {
      PelWin([&](ViewFPEL& w) {
        w.Show();
        act(w, w.mRowKimp);
      });
    }
  }
  static void PressWrite(em::ViewFrame& w) { w.CommandTable().lblCommand_Click(w.CmdWrite()); }
  static const std::vector<Meter>& Meters() {
    static const std::vector<Meter> m = {{true, 0xC02E}, {false, 0xC0EC}};
    return m;
  }
};

// ---------------------------------------------------------------------------------------------------- constant
// A constant ten times the runs' weight or a tenth of it is asked about under the command's title, "Нет" the default
// button: "Нет" sends nothing, not even the clock of a meter whose clock is off, and the row shows the meter's
// constant again; "Да" writes it. One near the weight is written without a question.
TEST_F(ViewLimitsTest, AConstantFarFromTheRunsWeightIsAsked) {
  struct Case {
    const char* typed;
    std::string question;  // "" none
    int answer;
    float held;  // the meter's register afterwards
  };
  const Case cases[] = {
      {"1000", FarFrom100("1000."), stx::ui::vbNo, 100},
      {"10", FarFrom100("10."), stx::ui::vbNo, 100},
      {"1000", FarFrom100("1000."), stx::ui::vbYes, 1000},
      {"120", "", 0, 120},
  };
  std::vector<Meter> meters = Meters();
  meters.push_back({true, 0xC02E, 7});
  for (const Meter& m : meters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (m.gt77 ? "GT77 " + std::to_string(m.variant) + " " : "PEL ") << c.typed
                                      << " answered " << c.answer);
      stx::sim::EmMeterSim& meter = Fresh(m);
      Window(m, [&](em::ViewFrame& w, int16_t row) {
        rowedit_test::TypeInto(w.ParamDev, row, c.typed);
        meter.ClearRequests();
        if (!c.question.empty())
          ui->ExpectMsgBox(stx::ui::Exactly(c.question), c.answer).WithTitle(stx::ui::Exactly("Записать"));
        PressWrite(w);
        ASSERT_TRUE(ui->VerifyScript());
        if (!c.question.empty()) {
          EXPECT_EQ(ui->Boxes().back().buttons, stx::ui::vbYesNo | stx::ui::vbDefaultButton2 | stx::ui::vbSystemModal);
        }
        EXPECT_FLOAT_EQ(meter.HoldingFloat(m.reg), c.held);
        if (c.held == 100) {
          EXPECT_TRUE(Writes(meter).empty());
          EXPECT_EQ(w.ParamDev.Text(row), "100");
        }
      });
    }
  }
}

// A meter that acknowledges the write of its constant and keeps the one it held (a firmware that takes the
// constant only in some modes): the device row counts the pulses with the constant read back, the one the meter still
// gives, never the one sent. A meter that takes the write gives the row the constant sent.
TEST_F(ViewLimitsTest, TheRowTakesTheConstantReadBackNotTheOneSent) {
  for (const Meter& m : Meters()) {
    for (bool takes : {false, true}) {
      SCOPED_TRACE(testing::Message() << (m.gt77 ? "GT77" : "PEL") << (takes ? ", takes it" : ", keeps its own"));
      stx::sim::EmMeterSim& meter = Fresh(m);
      const stx::sim::ModbusSlave::RawHook own = meter.TheRawHook();
      int acknowledged = 0;
      if (!takes) {
        // A write of several registers reaching the constant's two is answered as done and stored not at all.
        meter.SetRawHook([&, reg = m.reg](const std::vector<uint8_t>& q) -> std::optional<std::vector<uint8_t>> {
          if (q.size() >= 6 && q[1] == 16) {
            const int start = q[2] << 8 | q[3], count = q[4] << 8 | q[5];
            if (start <= reg + 1 && reg < start + count) {
              ++acknowledged;
              return std::vector<uint8_t>(q.begin(), q.begin() + 6);
            }
          }
          return own ? own(q) : std::nullopt;
        });
      }
      Window(m, [&](em::ViewFrame& w, int16_t row) {
        rowedit_test::TypeInto(w.ParamDev, row, "120");
        PressWrite(w);
        ASSERT_TRUE(ui->VerifyScript());
        const float held = takes ? 120.0f : 100.0f;
        EXPECT_FLOAT_EQ(meter.HoldingFloat(m.reg), held);
        EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), held);
        EXPECT_FLOAT_EQ(stx::CSng(snr->ImpulseWOut()->ValueDev().val).value_or(0), held);
      });
      meter.SetRawHook(own);
      EXPECT_EQ(acknowledged, takes ? 0 : 1);
    }
  }
}

// A constant the meter cannot hold is refused with the rule's reason as it is typed, titled as the coefficient
// rule titles its boxes, and the row keeps the meter's constant; one that reaches the write another way (the row
// given it by a command) is refused there. Nothing reaches the meter.
TEST_F(ViewLimitsTest, AConstantThatCannotBeIsRefusedWithWords) {
  struct Case {
    const char* typed;
    std::string why;
  };
  const Case typed[] = {
      {"0", kKimpPositive},
      {"-1", kKimpPositive},
      {"1e40", "Значение \"" + kKimpTitle + "\" (1E+40) вне пределов, которые может хранить прибор."},
      {"abc", "Значение \"" + kKimpTitle + "\" должно быть числом."},
  };
  for (const Meter& m : Meters()) {
    SCOPED_TRACE(m.gt77 ? "GT77" : "PEL");
    stx::sim::EmMeterSim& meter = Fresh(m);
    Window(m, [&](em::ViewFrame& w, int16_t row) {
      meter.ClearRequests();
      for (const Case& c : typed) {
        SCOPED_TRACE(c.typed);
        ui->ExpectMsgBox(stx::ui::Exactly(c.why), stx::ui::vbOK).WithTitle(stx::ui::Exactly("Запись в прибор"));
        rowedit_test::TypeInto(w.ParamDev, row, c.typed);
        ASSERT_TRUE(ui->VerifyScript());
        EXPECT_NE(ui->Boxes().back().buttons & stx::ui::vbExclamation, 0);
        w.ParamDev.EndEdit(false);
        EXPECT_EQ(w.ParamDev.Text(row), "100");
      }
      // The row given 0 behind the editor's back: the write refuses it and sends nothing.
      w.ParamDev.Value(row, stx::Variant(0.0f));
      ui->ExpectMsgBox(stx::ui::Exactly(kKimpPositive), stx::ui::vbOK).WithTitle(stx::ui::Exactly("Записать"));
      PressWrite(w);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(w.ParamDev.Text(row), "100");
      EXPECT_TRUE(Writes(meter).empty());
      EXPECT_FLOAT_EQ(meter.HoldingFloat(m.reg), 100.0f);
    });
  }
}

// "Установить" derives its constant for the row's diameter: no slip, and the runs' weight follows it once written, so
// it is not asked about however far it is from the weight; it is written with the rest of the standard set-up, and
// the row's weight follows it. Typed, the same constant is asked about.
TEST_F(ViewLimitsTest, TheStandardConstantIsNotAskedAbout) {
  snr->DiameterVal(50);
  struct Case {
    Meter m;
    float standard;
  };
  const Case cases[] = {{{true, 0xC02E}, 31.83f}, {{false, 0xC0EC}, 156.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard);
    stx::sim::EmMeterSim& meter = Fresh(c.m);
    snr->ImpulseWOutVal(50.0f);
    meter.SetHolding(c.m.gt77 ? 3 : 134, 4);
    // A PEL with an offset of its own: its nominal K is not looked up.
    if (!c.m.gt77)
      for (uint16_t r : {0xC0D4, 0xC0DC, 0xC0E4}) meter.SetHoldingFloat(r, 0.5f);
    Window(c.m, [&](em::ViewFrame& w, int16_t row) {
      const size_t boxes = ui->Boxes().size();
      w.CommandTable().lblCommand_Click(w.CmdSet());
      EXPECT_EQ(ui->Boxes().size(), boxes);
      EXPECT_FLOAT_EQ(meter.HoldingFloat(c.m.reg), c.standard);
      EXPECT_EQ(meter.Holding(c.m.gt77 ? 3 : 134), 0);
      EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), c.standard);
      // The same constant typed over a weight of 100 is asked about.
      meter.SetHoldingFloat(c.m.reg, 100.0f);
      w.CommandTable().lblCommand_Click(w.CmdRead());
      snr->ImpulseWOutVal(100.0f);
      rowedit_test::TypeInto(w.ParamDev, row, stx::CStr(stx::Variant(c.standard)));
      ui->ExpectMsgBox(stx::ui::Containing("Новое значение \"" + kKimpTitle + "\""), stx::ui::vbNo);
      PressWrite(w);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_FLOAT_EQ(meter.HoldingFloat(c.m.reg), 100.0f);
    });
  }
}

// "Установить" on the simulated rig: the row counts the meter's pulses with the very constant the meter's pulse output
// gives, read back from the meter, and a read of the row brings the same constant; the next run of the meter reads
// its volume within half a pulse.
TEST_F(ViewLimitsTest, TheStandardConstantIsWhatTheMeterPulsesByAndTheRowCountsWith) {
  snr->DiameterVal(50);
  struct Case {
    Meter m;
    int variant;  // GT77 firmware
    float standard;
  };
  const Case cases[] = {
      {{true, 0xC02E}, 3, 31.83f}, {{true, 0xC02E}, 0, 127.32f}, {{false, 0xC0EC}, -1, 156.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.m.gt77 ? "GT77 variant " : "PEL ") << c.variant);
    stx::sim::EmMeterSim& meter = c.m.gt77 ? static_cast<stx::sim::EmMeterSim&>(Gt(c.variant)) : Pel();
    meter.SetHoldingFloat(c.m.reg, 100.0f);
    if (!c.m.gt77)
      for (uint16_t r : {0xC0D4, 0xC0DC, 0xC0E4}) meter.SetHoldingFloat(r, 0.5f);
    snr->ImpulseWOutVal(100.0f);
    float standard = 0;
    Window(c.m, [&](em::ViewFrame& w, int16_t row) {
      w.CommandTable().lblCommand_Click(w.CmdSet());
      standard = stx::CSng(w.ParamDev.Value(row)).value_or(0);
    });
    ASSERT_GT(standard, 0);
    EXPECT_NE(standard, 100.0f);
    const float held = meter.HoldingFloat(c.m.reg);
    EXPECT_FLOAT_EQ(held, standard);
    // The row's weight is what the meter holds, as its held value too (read back, not only sent).
    EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), held);
    EXPECT_FLOAT_EQ(stx::CSng(snr->ImpulseWOut()->ValueDev().val).value_or(0), held);
    // The meter gives that many pulses a litre (the GT77 with K 1 and P 0: at 60 l/min one litre a second).
    if (c.m.gt77) {
      EXPECT_NEAR(meter.PulseTransfer()(60.0), held, 1e-3 * held);
    }
    // The row's read brings the same constant back.
    ASSERT_EQ(DevConM::WithDevice(*snr,
                                  [&] {
                                    if (c.m.gt77) {
                                      EXPECT_TRUE(gt77->ReadRSV(*snr, true, false));
                                    } else {
                                      EXPECT_TRUE(pel->ReadRSV(*snr, true, false));
                                    }
                                  }),
              DevConM::BracketResult::Done);
    EXPECT_FLOAT_EQ(snr->ImpulseWOutVal(), held);
    // A run of 2 minutes at 30 l/min: the volume the pulses give with the row's weight is the one they give with the
    // meter's own constant, within half a pulse.
    const double pulses = std::round(meter.PulseTransfer()(30.0) * 120);
    EXPECT_LE(std::abs(pulses / snr->ImpulseWOutVal() - pulses / held) * snr->ImpulseWOutVal(), 0.5);
    if (c.m.gt77) {
      gt.reset();
    } else {
      pm.reset();
    }
  }
}

// ---------------------------------------------------------------------------------------------------- narrow rows
// A cut-off is kept by the meter in tenths of a per cent in a byte: one that does not round into 0..25.5 is refused
// with words and never made 25.5 or 0; one that does is rounded to its tenths. The address keeps to 1..246 and the
// PEL's inter-byte delay to 5 ms or more, refused the same way.
TEST_F(ViewLimitsTest, NarrowRowsRefuseWhatTheMeterCannotHoldWithWords) {
  struct Case {
    std::string row;  // the row's title
    const char* typed;
    std::string why;  // "" taken
    double shown;     // what the row shows afterwards; -1 what it showed before
  };
  const auto beyond = [](const std::string& title, const std::string& typed, const std::string& range) {
    return "Значение \"" + title + "\" (" + typed + ") вне пределов, которые может хранить прибор: " + range + ".";
  };
  const auto cases = [&](bool gt77) {
    const std::string down = gt77 ? "Отсечка по убыванию" : "Отсечка расх. по убыванию (%)";
    const std::string up = gt77 ? "Отсечка по нарастанию" : "Отсечка расх. по нарастанию (%)";
    const std::string addr = gt77 ? "Сетевой адрес прибора" : "Сетевой адрес";
    std::vector<Case> c = {
        {down, "99", beyond(down, "99", "от 0 до 25.5"), -1},
        {down, "25.56", beyond(down, "25.56", "от 0 до 25.5"), -1},
        {up, "-2", beyond(up, "-2", "от 0 до 25.5"), -1},
        {up, "-0.06", beyond(up, "-0.06", "от 0 до 25.5"), -1},
        {up, "abc", "Значение \"" + up + "\" должно быть числом.", -1},
        {down, "25.54", "", 25.5},
        {up, "3.14", "", 3.1},
        {up, "-0.04", "", 0},
        {addr, "300", beyond(addr, "300", "от 1 до 246"), -1},
        {addr, "0", beyond(addr, "0", "от 1 до 246"), -1},
        {addr, "246", "", 246},
    };
    if (!gt77) {
      c.push_back({"Межбайтовая задержка (мс)", "3", beyond("Межбайтовая задержка (мс)", "3", "от 5 до 32767"), -1});
      // The bound itself: a PEL answers with 5, no longer with 4.
      c.push_back({"Межбайтовая задержка (мс)", "4", beyond("Межбайтовая задержка (мс)", "4", "от 5 до 32767"), -1});
      c.push_back({"Межбайтовая задержка (мс)", "5", "", 5});
      c.push_back({"Межбайтовая задержка (мс)", "8", "", 8});
    }
    return c;
  };
  for (const Meter& m : Meters()) {
    SCOPED_TRACE(m.gt77 ? "GT77" : "PEL");
    Fresh(m);
    Window(m, [&](em::ViewFrame& w, int16_t) {
      for (const Case& c : cases(m.gt77)) {
        SCOPED_TRACE(testing::Message() << c.row << " \"" << c.typed << "\"");
        int16_t row = -1;
        for (int16_t i = 0; i < w.ParamDev.ItemCount(); ++i)
          if (w.ParamDev.ItemCaption(i) == c.row) row = i;
        ASSERT_GE(row, 0);
        const double before = stx::CDbl(w.ParamDev.Value(row)).value_or(-1);
        if (!c.why.empty()) {
          ui->ExpectMsgBox(stx::ui::Exactly(c.why), stx::ui::vbOK).WithTitle(stx::ui::Exactly("Запись в прибор"));
        }
        rowedit_test::TypeInto(w.ParamDev, row, c.typed);
        ASSERT_TRUE(ui->VerifyScript());
        if (!c.why.empty()) w.ParamDev.EndEdit(false);
        EXPECT_DOUBLE_EQ(stx::CDbl(w.ParamDev.Value(row)).value_or(-1), c.shown < 0 ? before : c.shown);
      }
    });
  }
}

}  // namespace
