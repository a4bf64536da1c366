// The service windows of the three BitBus meters against their simulated meters on the simulated rig: what a read
// shows, what a write sends (frames byte for byte where the layout matters), the electronic number's checks, the
// standard values, the calibration start of the two meters that have one, and the window's place.
#include <optional>
#include <string>
#include <vector>

#include "drivers/bitbus_mass/fb/viewffb.h"
#include "drivers/bitbus_mass/nok/viewfnok.h"
#include "drivers/bitbus_mass/zd/viewfzd.h"
#include "tests/drivers/bitbus_mass/bb_view_fixture.h"
#include "tests/drivers/common/frame_bytes.h"

namespace bbview {
namespace {

using drvtest::Hex;
using Settings = stx::sim::BitBusMassSim::Settings;

// ---------------------------------------------------------------------------------------------------- NOK
using ViewFNOKTest = BbViewTest;

TEST_F(ViewFNOKTest, AReadShowsTheMeterAndAWriteSendsTheRows) {
  Connect(Model::Nok, "00457");
  auto ch2 = meter->Values(2);
  ch2.flowLpm = 50;
  meter->SetValues(2, ch2);
  Settings s;
  s.unit1 = s.unit2 = "1";
  s.mode = "(1) Реж.Б-0";
  s.period = 90;
  meter->SetService(s);
  Service<ViewFNOK>("ViewFNOK", [&](ViewFNOK& w) {
    EXPECT_TRUE(w.Topmost());
    EXPECT_EQ(w.Caption(), "НОК-2 вер. 3.1");
    const char* pairs[] = {"1.25", "0.01", "1.25", "0.01", "0", "3"};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(w.lblValue[k].Caption(), pairs[k]) << k;
    EXPECT_EQ(w.DevNumTxt(), "00457");
    EXPECT_EQ(w.Param.Text(ViewFNOK::kRowNum), "00457");
    EXPECT_EQ(w.Param.Text(ViewFNOK::kRowUnit), "м3/ч");
    EXPECT_EQ(w.Param.Selection(ViewFNOK::kRowMode), 3);
    EXPECT_EQ(w.Param.Text(ViewFNOK::kRowPeriod), "90");
    EXPECT_EQ(w.lblInit.Caption(), "Инициализация");

    // The number is unchanged (its leading zeros aside): no question, no "Q". Mode entry 3 goes as code 1, the
    // period of 300 as 300 And 255.
    Enter(w.Param, ViewFNOK::kRowPeriod, "300");
    ClearLog();
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_TRUE(Sent(0x51).empty());
    EXPECT_EQ(Sent(0xAC), std::vector<Bytes>{Hex("04 AC 01 57")});
    EXPECT_EQ(Sent(0xD4), std::vector<Bytes>{Hex("04 D4 01 2F")});
    EXPECT_EQ(Sent(0x89), std::vector<Bytes>{Hex("05 89 2C 00 60")});
    EXPECT_EQ(meter->Service().period, 44);
    EXPECT_FALSE(w.Param.Marked());
    EXPECT_TRUE(w.IsEnabledAll());

    // A changed number is asked about: No leaves the meter's, Yes sends it.
    Enter(w.Param, ViewFNOK::kRowNum, "458");
    ClearLog();
    ui->ExpectMsgBox(ui::Exactly(kQuestion), ui::vbNo);
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_TRUE(Sent(0x51).empty());
    EXPECT_EQ(Sent(0x89).size(), 1u);
    ui->ExpectMsgBox(ui::Exactly(kQuestion), ui::vbYes);
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_EQ(meter->Serial(), "458");
    // The write does not take the number as read: the next read does.
    EXPECT_EQ(w.DevNumTxt(), "00457");
    Press(w, bb::BbView::kCmdRead);
    EXPECT_EQ(w.DevNumTxt(), "458");
  });
  const WinPosRec& p = WinPos()[ViewFNOK::kSlot];
  EXPECT_GT(p.Width, 0);
}

// The unit row of the two channels' replies and whether a write sends it; the mode row likewise.
TEST_F(ViewFNOKTest, UnitsAndModesThatAreNoEntryAreShownAndNotWritten) {
  struct Case {
    const char* unit1;
    const char* unit2;
    const char* mode;
    const char* unitShown;
    std::optional<uint8_t> unitSent;
    std::optional<uint8_t> modeSent;
  };
  const Case cases[] = {
      {"1", "1", "(1) Реж.Б-0", "м3/ч", 1, 1},
      {"0", "2", "(3) Реж.А-0", "Разнобой в каналах", std::nullopt, 3},
      {"7", "7", "Реж.Х", "7", std::nullopt, std::nullopt},
      {"2", "2", "(6) Стендикс обоих каналов", "т/ч", 2, 6},
  };
  Connect(Model::Nok);
  Service<ViewFNOK>("ViewFNOK", [&](ViewFNOK& w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.unitShown);
      Settings s;
      s.unit1 = c.unit1;
      s.unit2 = c.unit2;
      s.mode = c.mode;
      meter->SetService(s);
      Press(w, bb::BbView::kCmdRead);
      EXPECT_EQ(w.Param.Text(ViewFNOK::kRowUnit), c.unitShown);
      ClearLog();
      Press(w, bb::BbView::kCmdWrite);
      const auto units = Sent(0xAC), modes = Sent(0xD4);
      ASSERT_EQ(units.size(), c.unitSent ? 1u : 0u);
      if (c.unitSent) {
        EXPECT_EQ(units[0][2], *c.unitSent);
      }
      ASSERT_EQ(modes.size(), c.modeSent ? 1u : 0u);
      if (c.modeSent) {
        EXPECT_EQ(modes[0][2], *c.modeSent);
      }
      EXPECT_EQ(Sent(0x89).size(), 1u) << "the period goes all the same";
    }
  });
}

TEST_F(ViewFNOKTest, TheNumberMustBeReadAndBeANumber) {
  Connect(Model::Nok);
  // The first request unanswered: the read stops there and says so, and nothing is known of the number.
  meter->SetUnanswered({0x52});
  ui->ExpectMsgBox(ui::Exactly("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  Service<ViewFNOK>("ViewFNOK", [&](ViewFNOK& w) {
    EXPECT_EQ(w.lblValue[0].Caption(), bb::BbView::kNotRead);
    EXPECT_EQ(w.DevNumTxt(), "");
    ClearLog();
    ui->ExpectMsgBox(ui::Exactly("Устройство нужно прочитать!"), ui::vbOK);
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_TRUE(Commands().empty());

    meter->SetUnanswered({});
    Press(w, bb::BbView::kCmdRead);
    Enter(w.Param, ViewFNOK::kRowNum, "12a");
    ClearLog();
    ui->ExpectMsgBox(ui::Exactly("Электронный номер должен быть числом!"), ui::vbOK);
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_TRUE(Commands().empty());
  });
}

TEST_F(ViewFNOKTest, AnAnsweredInitialisationIsSentTwiceAndAsksToCloseTheWindow) {
  Connect(Model::Nok);
  Service<ViewFNOK>("ViewFNOK", [&](ViewFNOK& w) {
    // Unanswered: one attempt, and the caption comes back.
    meter->SetUnanswered({0x54});
    ClearLog();
    ASSERT_TRUE(input::Click(w.lblInit));
    EXPECT_EQ(Sent(0x54).size(), 1u);
    EXPECT_EQ(w.lblInit.Caption(), "Инициализация");

    meter->SetUnanswered({});
    ClearLog();
    ASSERT_TRUE(input::Click(w.lblInit));
    EXPECT_EQ(Sent(0x54), (std::vector<Bytes>{Hex("04 54 00 B0"), Hex("04 54 00 B0")}));
    EXPECT_EQ(w.lblInit.Caption(), "ЭТО ОКНО НАДО ЗАКРЫТЬ!");
    Press(w, bb::BbView::kCmdRead);
    EXPECT_EQ(w.lblInit.Caption(), "ЭТО ОКНО НАДО ЗАКРЫТЬ!");
  });
}

// ---------------------------------------------------------------------------------------------------- FB
using ViewFFBTest = BbViewTest;

TEST_F(ViewFFBTest, AReadShowsCutOffsUnitAndFlagsAndAWriteSendsThemBack) {
  Connect(Model::Fb);
  auto v = meter->Values(1);
  v.flowLpm = 25;
  meter->SetValues(1, v);
  Settings s;
  s.displayCut = 15;
  s.cutDown = 3;
  s.cutUp = 7;
  s.unit1 = "1";
  s.flags = 5;
  s.period = 30;
  s.smoothing = 12;
  s.pulseMode = "1";
  meter->SetService(s);
  Service<ViewFFB>("ViewFFB", [&](ViewFFB& w) {
    EXPECT_EQ(w.Caption(), "FB-400 вер. 2.0");
    EXPECT_EQ(w.lblValue[0].Caption(), "1.25");
    EXPECT_EQ(w.lblValue[1].Caption(), "0.01");
    // Unit 1: m3/h, and the flow asked with "1".
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowUnit), "м3/ч");
    EXPECT_EQ(w.lblValue[2].Caption(), "1.5");
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutDisplay), 1.5);
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutDown), 0.3);
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutUp), 0.7);
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowShowFlow), "Да");
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowShowVolume), "Нет");
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowShowTime), "Да");
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowPeriod), "30");
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowSmoothing), "12");
    EXPECT_EQ(w.Param.Text(ViewFFB::kRowPulse), "Пачками");
    EXPECT_TRUE(w.PulseModeRead());
    // Fitted to the panel.
    EXPECT_DOUBLE_EQ(w.ScaleHeight(), w.lblInit.Top() + w.lblInit.Height());

    ClearLog();
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_EQ(Sent(0x97), std::vector<Bytes>{Hex("06 97 0F FF 00 9F")});
    EXPECT_EQ(Sent(0x88), std::vector<Bytes>{Hex("04 88 05 77")});
    EXPECT_EQ(Sent(0x9F).at(0)[2], 1);
    EXPECT_EQ(Sent(0x01).at(0), Hex("05 01 31 00 CB"));
    EXPECT_EQ(meter->Service().cutDown, 3);
    EXPECT_EQ(meter->Service().cutUp, 7);
    EXPECT_EQ(meter->Service().smoothing, 12);
    const std::vector<uint8_t> order = {0x97, 0x92, 0x90, 0x9F, 0x88, 0x89, 0x98, 0x01};
    EXPECT_EQ(Commands(), order);

    // The flow follows the unit read: "1" for m3/h; a unit outside the list chooses no entry, asks with "2" and is
    // not written.
    ClearLog();
    Press(w, bb::BbView::kCmdRead);
    EXPECT_EQ(Sent(0x31), std::vector<Bytes>{Hex("03 31 CE")});
    EXPECT_TRUE(Sent(0x32).empty());
    s.unit1 = "5";
    meter->SetService(s);
    ClearLog();
    Press(w, bb::BbView::kCmdRead);
    EXPECT_EQ(w.Param.Selection(ViewFFB::kRowUnit), -1);
    EXPECT_EQ(Sent(0x32), std::vector<Bytes>{Hex("03 32 CF")});
    EXPECT_EQ(w.lblValue[2].Caption(), "25");
    ClearLog();
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_TRUE(Sent(0x9F).empty());
    EXPECT_EQ(meter->Service().unit1, "5");
  });
}

// A cut-off travels as Int(0.5 + 10 × value) in one byte: half a tenth rounds up, and an entry whose byte would lie
// outside 0 .. 255 is refused with words under the write's title, the edit left open on its row, and never sent:
// nothing wraps into the byte, and nothing is given back in silence. Both single-channel windows with cut-offs, each
// of their three cut-off rows.
TEST_F(ViewFFBTest, CutOffEntriesOutsideTheByteAreRefusedWithWords) {
  struct Entry {
    const char* text;
    int sent;  // tenths the meter gets; -1 refused
  };
  const Entry entries[] = {{"0.04", 0},  {"0.05", 1},    {"25.5", 255},   {"25.54", 255}, {"-0.04", 0},
                           {"1.26", 13}, {"25.55", -1},  {"99", -1},      {"300", -1},    {"-0.06", -1},
                           {"-2", -1}};
  const std::string titles[] = {"Отсечка изображения", "Отсечка по убыванию", "Отсечка по нарастанию"};
  struct Window {
    Model model;
    const char* form;
  };
  for (const Window& win : {Window{Model::Fb, "ViewFFB"}, Window{Model::Zd, "ViewFZD"}}) {
    SCOPED_TRACE(win.form);
    Connect(win.model);
    Service<bb::BbView>(win.form, [&](bb::BbView& w) {
      for (int16_t row = bb::BbView::kRowCutDisplay; row <= bb::BbView::kRowCutUp; ++row) {
        const std::string& title = titles[row - bb::BbView::kRowCutDisplay];
        ASSERT_EQ(w.Param.lblTitle[row].Caption(), title);
        for (const Entry& e : entries) {
          SCOPED_TRACE(testing::Message() << title << " " << e.text);
          const auto held = [&] {
            const Settings a = meter->Service();
            return row == bb::BbView::kRowCutDisplay ? a.displayCut : row == bb::BbView::kRowCutDown ? a.cutDown
                                                                                                    : a.cutUp;
          };
          const int before = held();
          const std::string why =
              "Значение \"" + title + "\" (" + e.text + ") вне пределов, которые может хранить прибор: от 0 до 25.5.";
          if (e.sent < 0) ui->ExpectMsgBox(ui::Exactly(why), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
          Enter(w.Param, row, e.text);
          ASSERT_TRUE(ui->VerifyScript());
          if (e.sent < 0) {
            EXPECT_EQ(w.Param.EditRow(), row);
            // Esc leaves the typed text in the row; the write refuses it in the same words and sends nothing.
            input::KeyOn(w.Param.EditVal, ui::vbKeyEscape);
            EXPECT_EQ(w.Param.EditRow(), -1);
            ui->ExpectMsgBox(ui::Exactly(why), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
            ClearLog();
            Press(w, bb::BbView::kCmdWrite);
            ASSERT_TRUE(ui->VerifyScript());
            EXPECT_TRUE(Log().empty());
            EXPECT_EQ(held(), before);
            // The row put right again, the write goes on.
            Enter(w.Param, row, "0.3");
            Press(w, bb::BbView::kCmdWrite);
            EXPECT_EQ(held(), 3);
            continue;
          }
          EXPECT_EQ(w.Param.EditRow(), -1);
          Press(w, bb::BbView::kCmdWrite);
          EXPECT_EQ(held(), e.sent);
        }
      }
    });
  }
}

TEST_F(ViewFFBTest, TheStandardValuesAreWrittenWithThePeriodAndSmoothingAsTheyAre) {
  struct Case {
    const char* pulseReply;  // "" the meter's own "1"
    bool pulseSent;
  };
  for (const Case c : {Case{"", true}, Case{"нет", false}}) {
    SCOPED_TRACE(c.pulseReply);
    Connect(Model::Fb);
    Settings s;
    s.displayCut = 40;
    s.cutDown = 5;
    s.cutUp = 9;
    s.unit1 = "1";
    s.flags = 6;
    s.period = 33;
    s.smoothing = 44;
    s.pulseMode = "1";
    s.pulseModeReply = c.pulseReply;
    meter->SetService(s);
    Service<ViewFFB>("ViewFFB", [&](ViewFFB& w) {
      EXPECT_EQ(w.PulseModeRead(), c.pulseSent);
      ClearLog();
      Press(w, bb::BbView::kCmdSet);
      const Settings a = meter->Service();
      EXPECT_EQ(a.displayCut, 0);
      EXPECT_EQ(a.cutDown, 0);
      EXPECT_EQ(a.cutUp, 0);
      EXPECT_EQ(a.unit1, "0");
      EXPECT_EQ(a.flags, 1);
      EXPECT_EQ(a.period, 33);
      EXPECT_EQ(a.smoothing, 44);
      EXPECT_EQ(Sent(0x01).size(), c.pulseSent ? 1u : 0u);
      EXPECT_EQ(a.pulseMode, c.pulseSent ? "0" : "1");
      EXPECT_EQ(w.Param.Text(ViewFFB::kRowPulse), "Непрерывно");
      EXPECT_EQ(w.Param.Text(ViewFFB::kRowUnit), "л/мин");
    });
    meter.reset();
  }
}

// A read that meets silence stops there and says so: nothing after is asked, and the pairs go back to "Знач.".
TEST_F(ViewFFBTest, AReadStopsAtTheFirstUnansweredRequestAndSaysSo) {
  Connect(Model::Fb);
  Settings s;
  s.displayCut = 15;
  s.flagsReply = "abc";
  meter->SetService(s);
  Service<ViewFFB>("ViewFFB", [&](ViewFFB& w) {
    // Flags that are no number show "???" in all three rows.
    for (int16_t r = ViewFFB::kRowShowFlow; r <= ViewFFB::kRowShowTime; ++r) EXPECT_EQ(w.Param.Text(r), "???");
    meter->SetUnanswered({0x93});
    ClearLog();
    s.displayCut = 22;
    meter->SetService(s);
    ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK);
    Press(w, bb::BbView::kCmdRead);
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutDisplay), 2.2);
    EXPECT_EQ(w.lblValue[0].Caption(), bb::BbView::kNotRead);
    const auto cmds = Commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back(), 0x93);
    EXPECT_EQ(Sent(0x93).size(), static_cast<size_t>(bb::BbView::kAttempts));
    EXPECT_TRUE(Sent(0x91).empty());
  });
}

TEST_F(ViewFFBTest, TheCalibrationPollsTheNumberUntilTheMeterAnswersAgain) {
  Connect(Model::Fb);
  Service<ViewFFB>("ViewFFB", [&](ViewFFB& w) {
    std::vector<uint32_t> waits;
    std::vector<std::string> captions;
    // Each wait of the poll sees the label's caption; the meter answers "P" again after the third wait.
    drv::WaitSleeper([&](uint32_t ms) {
      waits.push_back(ms);
      captions.push_back(w.lblInit.Caption());
      if (waits.size() == 1) meter->SetUnanswered({0x50});
      if (waits.size() == 3) meter->SetUnanswered({});
    });
    ClearLog();
    ASSERT_TRUE(input::Click(w.lblInit));
    EXPECT_EQ(waits, (std::vector<uint32_t>{500, 500, 500}));
    for (const std::string& c : captions) EXPECT_EQ(c, "Ждем...");
    EXPECT_EQ(Sent(0x54).size(), 1u);
    EXPECT_EQ(Sent(0x50), (std::vector<Bytes>(3, Hex("04 50 00 AC"))));
    EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
  });
}

// The meter busy for 700 ms after "T" on the real sleeper: the first "P", half a second after "T", finds it busy;
// the poll goes on until it answers, and no box is shown.
TEST_F(ViewFFBTest, ABusyMeterIsPolledUntilItAnswers) {
  Connect(Model::Fb);
  Service<ViewFFB>("ViewFFB", [&](ViewFFB& w) {
    meter->SetCalibrationMs(700);
    ClearLog();
    ASSERT_TRUE(input::Click(w.lblInit));
    EXPECT_GE(Sent(0x50).size(), 2u);
    EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
  });
}

TEST_F(ViewFFBTest, ACalibrationThatNeverEndsIsGivenUpAfterThePollLimit) {
  Connect(Model::Fb);
  Service<ViewFFB>("ViewFFB", [&](ViewFFB& w) {
    drv::PollLimitMs(600);
    drv::WaitSleeper([](uint32_t) {});
    meter->SetCalibrationMs(3600 * 1000);
    ui->ExpectMsgBox(ui::Exactly("Ошибка связи с прибором."), ui::vbOK);
    ASSERT_TRUE(input::Click(w.lblInit));
    EXPECT_EQ(w.lblInit.Caption(), "Калибровка");
    EXPECT_GE(Sent(0x50).size(), 1u);
  });
}

// ---------------------------------------------------------------------------------------------------- ZD
using ViewFZDTest = BbViewTest;

TEST_F(ViewFZDTest, ReadsWritesAndSetsOnlyItsOwnRows) {
  Connect(Model::Zd);
  auto v = meter->Values(1);
  v.flowLpm = 12.5;
  meter->SetValues(1, v);
  Settings s;
  s.displayCut = 15;
  s.cutDown = 2;
  s.cutUp = 4;
  s.period = 25;
  s.smoothing = 8;
  meter->SetService(s);
  Service<ViewFZD>("ViewFZD", [&](ViewFZD& w) {
    EXPECT_EQ(w.Caption(), "ZD-20");
    EXPECT_EQ(w.lblValue[0].Caption(), "12.5");
    EXPECT_FALSE(w.lblInit.Enabled());
    EXPECT_EQ(w.lblInit.Caption(), "С инициализацией нужно разбираться");
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutDisplay), 1.5);
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutDown), 0.2);
    EXPECT_DOUBLE_EQ(Num(w.Param, bb::BbView::kRowCutUp), 0.4);
    EXPECT_EQ(w.Param.Text(ViewFZD::kRowPeriod), "25");
    EXPECT_EQ(w.Param.Text(ViewFZD::kRowSmoothing), "8");

    Enter(w.Param, ViewFZD::kRowSmoothing, "300");
    ClearLog();
    Press(w, bb::BbView::kCmdWrite);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x97, 0x92, 0x90, 0x89, 0x98}));
    EXPECT_EQ(meter->Service().smoothing, 44);

    ClearLog();
    Press(w, bb::BbView::kCmdSet);
    const Settings a = meter->Service();
    EXPECT_EQ(a.displayCut, 0);
    EXPECT_EQ(a.cutDown, 0);
    EXPECT_EQ(a.cutUp, 0);
    EXPECT_EQ(a.period, 25);
    EXPECT_EQ(a.smoothing, 44);
    // The label does nothing.
    ClearLog();
    input::Click(w.lblInit);
    EXPECT_TRUE(Commands().empty());
  });
}

// The window opens where it was closed, and a place beyond the screen is pulled back inside it.
TEST_F(ViewFZDTest, TheWindowKeepsItsPlace) {
  Connect(Model::Zd);
  WinPos()[ViewFZD::kSlot] = {1000, 900, 5000, 4000};
  Service<ViewFZD>("ViewFZD", [&](ViewFZD& w) {
    EXPECT_DOUBLE_EQ(w.Left(), 1000);
    EXPECT_DOUBLE_EQ(w.Top(), 900);
    w.Move(1500, 1200);
  });
  EXPECT_FLOAT_EQ(WinPos()[ViewFZD::kSlot].Left, 1500);
  EXPECT_FLOAT_EQ(WinPos()[ViewFZD::kSlot].Top, 1200);
  const double sw = ui::ScreenWidth();
  WinPos()[ViewFZD::kSlot] = {static_cast<float>(sw + 2000), 900, 5000, 4000};
  Service<ViewFZD>("ViewFZD", [&](ViewFZD& w) {
    EXPECT_LE(w.Left() + w.Width(), sw);
    w.WindowState(ui::vbMinimized);
  });
}

}  // namespace
}  // namespace bbview
