// Flow regulation and level compensation against simulated converters whose pump gives the flow c(sqrt(f) - Beta):
// the corrections, the states and their look on the table, every report, the settling deadline on a driven clock,
// and the compensated frequency with time.
#include <cmath>

#include "drive_fixture.h"
#include "sim/drives/drives.h"

namespace drivetest {
namespace {

using stx::sim::AbbSim;
using stx::sim::PDriveSim;

const char* const kTitleChange = "Управление насосом - ChangeFrequency";

// The caption and the colours of "Установить" as the table shows them.
struct Look {
  std::string caption;
  int32_t back, text;
  bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << l.caption << " " << std::hex << l.back << "/" << l.text;
}

class RegulationTest : public DriveLineTest {
 protected:
  void SetUp() override {
    DriveLineTest::SetUp();
    DriveC::SetClock([this] { return now; });
    sim.Motor().SetFlowModel(10, 3.7);
  }
  // Running at hz in monitor mode with the table's control page, the needed flow given.
  void Monitor(double hz, double need, const std::string& line = DirectLine(1)) {
    sim.Motor().SetFrequency(hz);
    sim.Motor().SetRunning(true);
    Make(line);
    Lend(*drive);
    ASSERT_EQ(drive->SetConnection(), 1);
    drive->FlowSts(1);
    drive->NeedOutlay(need);
    sim.ClearFrames();
  }
  // One reading of the run manager: the pump's flow now.
  void Read() { drive->RealOutlay(sim.Motor().Flow()); }
  std::vector<std::string> SetFrequencyFrames() const {
    std::vector<std::string> out;
    for (const auto& f : sim.Frames())
      if (f.compare(0, 4, "0101") == 0) out.push_back(f.substr(4, 6));
    return out;
  }
  Look Shown() const {
    const int16_t set = Cmd("Установить");
    return {table->Caption(), table->CmdColorBk(set), table->CmdColorFr(set)};
  }

  PDriveSim sim{kDriveCom, 1};
  // A starved converter's thread, or bytes late through the terminal, do not run out the line's time-outs.
  simtest::HeldPeer held{sim};
  int32_t now = 1000;
};

TEST_F(RegulationTest, OneCorrectionReachesTheFlowOfASquareRootPump) {
  Monitor(25, 15.6);  // 25 Hz gives 10 x (5 - 3.7) = 13: the needed flow is 1.2 times that
  const Look idle{"Управление насосом", table->ColorCmdBk(), table->ColorCmdFr()};
  EXPECT_EQ(Shown(), idle);
  Press("Установить");
  EXPECT_EQ(drive->OutlayFlag(), 3);
  EXPECT_EQ(Shown(), (Look{"Ожидаем конца цикла измерения", 0xE000, 0}));
  EXPECT_FALSE(table->CmdEnabled(Cmd("Стоп"))) << "no start or stop while regulating";

  Read();
  EXPECT_NEAR(drive->RequestedFrequency(), 27.6676, 1e-9);
  EXPECT_NEAR(drive->RequestedFrequency(), std::pow(3.7 + 1.3 * 1.2, 2), 1e-12);
  EXPECT_EQ(SetFrequencyFrames(), (std::vector<std::string>{"002767"}));
  EXPECT_EQ(drive->OutlayFlag(), 2);
  EXPECT_EQ(Shown(), (Look{"Ожидаем стабилизации частоты", 0xE0, 0xE0FFE0}));
  EXPECT_EQ(table->Text(Row("Реальный расход")), "13.");

  Read();  // the converter reports 27.67 Hz
  EXPECT_EQ(drive->OutlayFlag(), 1);
  EXPECT_EQ(Shown(), (Look{"Ожидаем стабилизации расхода", 0xE0E0, 0}));
  Read();  // the first reading after the frequency is never stable
  EXPECT_EQ(drive->OutlayFlag(), 1);
  Read();
  EXPECT_EQ(drive->OutlayFlag(), 0);
  EXPECT_EQ(Shown(), idle);
  EXPECT_NEAR(drive->RealOutlay(), 15.6, 15.6 * 0.01);
  EXPECT_EQ(SetFrequencyFrames().size(), 1u) << "one correction";
  EXPECT_TRUE(table->CmdEnabled(Cmd("Стоп")));
}

TEST_F(RegulationTest, AtMostThreeCorrections) {
  // The pump is not what the constant Beta says: each correction falls short of the flow.
  sim.Motor().SetFlowModel(10, 2.5);
  Monitor(25, 40);
  Press("Установить");
  for (int i = 0; i < 20 && drive->OutlayFlag() != 0; ++i) Read();
  EXPECT_EQ(drive->OutlayFlag(), 0);
  EXPECT_EQ(SetFrequencyFrames().size(), 3u);
  EXPECT_GT(std::fabs(drive->RealOutlay() / 40 - 1), 0.01) << "ended without reaching it";
}

TEST_F(RegulationTest, EveryReportOfACorrection) {
  struct Case {
    const char* what;
    double hz, need;
    std::function<void()> fault;
    std::string text;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"the write fails", 25, 15.6, [this] { sim.SetSilent(1); }, "Сбой связи с насосом.", {"002767"}},
      {"below fmin from fmin", 18, 2, {}, "Нужная частота ниже нижнего предела частоты.", {}},
      {"above fmax from fmax", 50, 100, {}, "Нужная частота выше верхнего предела частоты.", {}},
      {"below fmin from above it", 20, 2, {}, "", {"001800"}},
      {"above fmax from below it", 45, 100, {}, "", {"005000"}},
  };
  for (const Case& c : cases) {
    Monitor(c.hz, c.need);
    Press("Установить");
    if (c.fault) c.fault();
    if (!c.text.empty()) ui->ExpectMsgBox(ui::Exactly(c.text), ui::vbOK).WithTitle(ui::Exactly(kTitleChange));
    Read();
    EXPECT_EQ(SetFrequencyFrames(), c.sent) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal) << c.what;
      EXPECT_EQ(drive->OutlayFlag(), 0) << c.what;
    } else {
      EXPECT_EQ(drive->OutlayFlag(), 2) << c.what;
    }
    EXPECT_EQ(drive->COMportSts(), c.fault ? 0 : 1) << c.what << ": a failed write closes the link";
    sim.ClearFaults();
    ui->ClearBoxes();
  }
  EXPECT_EQ(DriveC::CorrectionMessage(0), "");
  EXPECT_EQ(DriveC::CorrectionMessage(-5),
            "Что-то как-то не так: вычислено отрицательное значение коэффициента альфа.\r\nРасскажите, пожалуйста, об "
            "этом событии разработчику");
  EXPECT_EQ(DriveC::CorrectionMessage(-7),
            "Непонятный код возврата (retv = -7) из ChangeFrequency.\r\nРасскажите, пожалуйста, об этом событии "
            "разработчику");
}

TEST_F(RegulationTest, NoFlowTwiceGoesOnTheThirdTimeEnds) {
  Monitor(25, 15.6);
  Press("Установить");
  drive->RealOutlay(0);
  drive->RealOutlay(0);
  EXPECT_EQ(drive->OutlayFlag(), 3);
  EXPECT_TRUE(ui->Boxes().empty());
  ui->ExpectMsgBox(ui::Exactly("Нет расхода."), ui::vbOK).WithTitle(ui::Exactly(kTitleChange));
  drive->RealOutlay(0);
  EXPECT_EQ(drive->OutlayFlag(), 0);
  EXPECT_TRUE(sim.Frames().empty());
  // A flow in between starts the count again.
  Press("Установить");
  drive->RealOutlay(0);
  drive->RealOutlay(0);
  Press("Установить");  // switched off
  Press("Установить");  // and on again: the count is cleared
  drive->RealOutlay(0);
  drive->RealOutlay(0);
  EXPECT_EQ(drive->OutlayFlag(), 3);
}

TEST_F(RegulationTest, TheFrequencyReadBack) {
  // A converter that never reaches the set frequency keeps the regulation waiting for it.
  sim.Motor().SetOutputOffset(0.5);
  Monitor(25, 15.6);
  Press("Установить");
  for (int i = 0; i < 4; ++i) Read();
  EXPECT_EQ(drive->OutlayFlag(), 2);
  // Until a read fails.
  sim.SetSilent(1);
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи с насосом!"), ui::vbOK)
      .WithTitle(ui::Exactly("Управление насосом - ReadFrq"));
  Read();
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(drive->OutlayFlag(), 0);
  EXPECT_EQ(drive->COMportSts(), 0);
}

TEST_F(RegulationTest, AFlowThatWillNotSettleEndsAtTheDeadline) {
  Monitor(25, 15.6);
  Press("Установить");
  Read();
  Read();
  ASSERT_EQ(drive->OutlayFlag(), 1);
  now += 29999;
  drive->RealOutlay(14);
  drive->RealOutlay(16);
  EXPECT_EQ(drive->OutlayFlag(), 1) << "still settling before the deadline";
  now += 1;
  drive->RealOutlay(14);
  EXPECT_EQ(drive->OutlayFlag(), 0);
}

TEST_F(RegulationTest, WhatSwitchesTheRegulationOff) {
  const std::pair<const char*, std::function<void(DriveC&)>> cases[] = {
      {"the needed flow changes", [](DriveC& d) { d.NeedOutlay(20); }},
      {"the run mode changes", [](DriveC& d) { d.FlowSts(2); }},
      {"a new connection", [](DriveC& d) { d.SetConnection(); }},
  };
  for (const auto& [what, act] : cases) {
    Monitor(25, 15.6);
    Press("Установить");
    act(*drive);
    EXPECT_EQ(drive->OutlayFlag(), 0) << what;
  }
  // A reading of a converter that does not run, or without a needed flow, ends it.
  Monitor(25, 15.6);
  Press("Установить");
  drive->NeedOutlay(0);
  drive->SetOutlayFlag(3);
  drive->RealOutlay(13);
  EXPECT_EQ(drive->OutlayFlag(), 0);
  EXPECT_TRUE(sim.Frames().empty());
  // With the settings page shown, a reading only stores the flow.
  Monitor(25, 15.6);
  Press("Установить");
  drive->TabType(1);
  drive->RealOutlay(13);
  EXPECT_DOUBLE_EQ(drive->RealOutlay(), 13);
  EXPECT_EQ(drive->OutlayFlag(), 3);
  EXPECT_TRUE(sim.Frames().empty());
  // "Установить" without a needed flow only switches it off.
  Monitor(25, 0);
  Press("Установить");
  EXPECT_EQ(drive->OutlayFlag(), 0);
}

// ---------------------------------------------------------------------------------------------------- compensation

TEST_F(RegulationTest, CompensationRaisesTheFrequencyWithTime) {
  Monitor(40, 0);
  drive->FlowSts(2);
  EXPECT_TRUE(drive->Compensation(50)) << "no start point: nothing to do";
  EXPECT_TRUE(sim.Frames().empty());
  struct Case {
    int32_t kind;
    double tm;
    std::string sent;
  };
  // Rate 10 x 0.01 = 0.1 per second from f0 = 40 Hz.
  const Case cases[] = {
      {1, 50, "004500"},   // 40 + 0.1 x 50
      {0, 50, "004006"},   // sqrt(40^2 + 5) = 40.062
      {2, 50, "012825"},   // (sqrt(40) + 5)^2 = 128.246
      {1, 150, "005500"},  // not limited to fmax
  };
  for (const Case& c : cases) {
    Monitor(40, 0);
    drive->FlowSts(2);
    drive->DriveComp(c.kind);
    drive->DriveGamma(0.01);
    drive->HoldFlag(true);
    drive->HoldOutlay(10);
    drive->FixForComp(true);
    EXPECT_TRUE(drive->Compensation(c.tm)) << c.kind;
    EXPECT_EQ(SetFrequencyFrames(), (std::vector<std::string>{c.sent})) << c.kind;
  }
  // The start point cleared: nothing more.
  sim.ClearFrames();
  drive->FixForComp(false);
  EXPECT_TRUE(drive->Compensation(100));
  EXPECT_TRUE(sim.Frames().empty());
  // Beyond what the converter can take: nothing is sent.
  drive->FixForComp(true);
  EXPECT_FALSE(drive->Compensation(1e6));
  EXPECT_TRUE(sim.Frames().empty());
}

TEST_F(RegulationTest, CompensationTriesOnce) {
  Monitor(40, 0, "a|1|0|0|" + std::to_string(kDriveCom) + "|1|9600|7|1|20|18|50|0.01|3.7|0.027|1|300|3");
  drive->FlowSts(2);
  drive->HoldFlag(true);
  drive->HoldOutlay(10);
  drive->DriveGamma(0.01);
  drive->FixForComp(true);
  sim.SetSilent(1);
  EXPECT_FALSE(drive->Compensation(10));
  EXPECT_EQ(sim.Frames().size(), 1u) << "one try, whatever the repeats of the setting";
  EXPECT_EQ(drive->RepeatCount(), 3);
}

// An ABB converter takes a reference up to 32767, 32767/20000 of fmax.
class AbbRegulationTest : public DriveLineTest {
 protected:
  AbbSim sim{kDriveCom, 1, 50};
  // A starved converter's thread, or bytes late through the terminal, do not run out the line's time-outs.
  simtest::HeldPeer held{sim};
};

TEST_F(AbbRegulationTest, CompensationNeverSendsAReferenceBeyondTheRegister) {
  sim.SetState(0x6F, 16000);  // 40 Hz
  Make(DirectLine(2));
  ASSERT_EQ(drive->SetConnection(), 1);
  drive->FlowSts(2);
  drive->DriveComp(1);
  drive->DriveGamma(0.01);
  drive->HoldFlag(true);
  drive->HoldOutlay(10);
  drive->FixForComp(true);
  sim.ClearWrites();
  EXPECT_TRUE(drive->Compensation(200));  // 60 Hz: above fmax, within the register
  ASSERT_EQ(sim.Writes().size(), 1u);
  EXPECT_EQ(sim.Writes()[0].value, 24000);
  EXPECT_FALSE(drive->Compensation(500));  // 90 Hz: 36000 would come out as another frequency
  EXPECT_EQ(sim.Writes().size(), 1u);
  EXPECT_TRUE(drive->Compensation(419.175)) << "81.9175 Hz: 32767";
  EXPECT_EQ(sim.Writes().back().value, 32767);
}

TEST_F(AbbRegulationTest, ACorrectionBelowBetaSquaredIsNoRegulation) {
  sim.SetState(0x6F, 2000);  // 5 Hz, set by hand at the converter: its root is below Beta
  Make(DirectLine(2));
  Lend(*drive);
  ASSERT_EQ(drive->SetConnection(), 1);
  drive->FlowSts(1);
  drive->NeedOutlay(10);
  Press("Установить");
  ui->ExpectMsgBox(ui::Exactly(DriveC::CorrectionMessage(-5)), ui::vbOK).WithTitle(ui::Exactly(kTitleChange));
  drive->RealOutlay(3);
  EXPECT_EQ(drive->OutlayFlag(), 0);
}

}  // namespace
}  // namespace drivetest
