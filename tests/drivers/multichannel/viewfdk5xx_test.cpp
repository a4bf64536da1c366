// The service window of the series-5xx meter against its simulated meter: the rows it builds from what the meter
// reports, what it shows of the register image for the shown channel, the frame's enabling, arrangement, lamps and
// change handling, and its opening through the driver.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/water.h"
#include "config/settings.h"
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"
#include "drivers/multichannel/register.h"
#include "mc_fixture.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"
#include "rig/rulm.h"

namespace mctest {
namespace {

using stx::Variant;

std::vector<std::string> ListOf(const QRNEdit& t, int16_t row) { return t.Item(row)->ListVal(); }
std::vector<std::string> Titles(const QRNEdit& t) {
  std::vector<std::string> r;
  for (int16_t i = 0; i < t.ItemCount(); ++i) r.push_back(t.ItemCaption(i));
  return r;
}
double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }

// The window with its write reachable as the standard settings reach it.
class Window5 : public ViewFDK5xx {
 public:
  using ViewFDK5xx::ViewFDK5xx;
  using ViewFDK5xx::WriteDevice;
};

class View5Test : public McLineTest {
 protected:
  // The window built for the row's channel (Link) against the meter as set up.
  std::unique_ptr<Window5> Open(int link) {
    snr->Link(link);
    dk5.DecodeConfig(-1);
    auto w = std::make_unique<Window5>(dk5);
    w->CreateView(*snr);
    return w;
  }
};

TEST_F(View5Test, ChannelListFollowsTheSection) {
  struct Case {
    int channels, config, link;
    std::vector<std::string> texts;
    int curCh;
    size_t configTexts;
    bool read = true;
  };
  const Case cases[] = {
      {4, 3, 3, {"1", "2", "3", "4"}, 2, 2},  // one 4-beam section
      {4, 7, 3, {"3", "4"}, 2, 2},            // the second of two 2-beam sections
      {4, 0, 2, {"2"}, 1, 1},                 // independent channels: only the row's own
      // No channel in the row: the meter cannot serve it, the list offers "0".
      {4, 0, 0, {"0"}, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config * 10 + c.link);
    meter.SetConfiguration(c.channels, c.config);
    if (!c.read) {
      ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
          .WithTitle(ui::Exactly("ParamDevRead"));
    }
    auto w = Open(c.link);
    EXPECT_EQ(ListOf(w->ParamDev, w->mRowChannel), c.texts);
    EXPECT_EQ(w->CurCh(), c.curCh);
    EXPECT_EQ(ListOf(w->ParamDev, w->mRowConfig).size(), c.configTexts);
    if (c.read) {
      EXPECT_EQ(w->Caption(), snr->DevName() + "   канал №" + std::to_string(c.curCh + 1));
    }
    EXPECT_EQ(w->DevRead(), c.read);
  }
}

TEST_F(View5Test, AFailedFirstReadStillBuildsTheWindow) {
  meter.FailRequest(1);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  auto w = Open(1);
  EXPECT_EQ(ListOf(w->ParamDev, w->mRowChannel), std::vector<std::string>{"0"});
  EXPECT_FALSE(w->DevRead());
  // Only reading is offered after a failed read.
  EXPECT_TRUE(w->ParamDev.CmdEnabled(w->mCmdRead));
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdSet));
}

TEST_F(View5Test, LayoutTextsAndLamps) {
  meter.SetConfiguration(4, 3);
  auto w = Open(1);
  // Not in the checksum list: no checksum row, the mode row first.
  EXPECT_EQ(w->mRowCrc, -1);
  EXPECT_EQ(w->mRowMode, 0);
  const auto f = ViewFDK5xx::ProbeFrequencies();
  ASSERT_EQ(f.size(), 46u);
  EXPECT_EQ(f[0], "0.200МГц");
  EXPECT_EQ(f[18], "0.313МГц");
  EXPECT_EQ(f[45], "2.000МГц");
  EXPECT_EQ(ListOf(w->ParamDev, w->mRowProbeV), (std::vector<std::string>{"Низкoe", "Высокoe"}));
  const auto dev = Titles(w->ParamDev);
  EXPECT_EQ(dev[6], "Схема уcтановки датчиков");
  EXPECT_EQ(dev[19], "Kонстанта преобр. Кр, имп/л");
  EXPECT_EQ(Titles(w->ParamExt)[11], "Вязкость записаннная, сСт");
  EXPECT_EQ(ListOf(w->ParamExt, w->mRowModif)[4], "2-х лучевой+1");
  EXPECT_EQ(w->ParamExt.Left(), 6960);
  EXPECT_EQ(w->lblErrTtl.Left(), 6960);
  ASSERT_EQ(w->lblErr.UBound(), 14);
  EXPECT_NEAR(w->lblErr[0].Left(), 8160, 0.5);
  EXPECT_NEAR(w->lblErr[1].Left() - w->lblErr[0].Left(), 5760 / 15.5, 0.01);
  EXPECT_NEAR(w->lblErr[14].Left(), 13362, 1);
  EXPECT_EQ(w->lblErr[14].ToolTipText(), "Набор времени инерции");
  EXPECT_EQ(w->lblErr[0].ToolTipText(), "F > Fмакс");
  // The water rows from the hand-set temperature.
  const double t = SplPubV::Water().WaterTempSet;
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTemp), t, 1e-3);
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTabSpeed), RulM::WaterSoundSpeed(t), 1e-6);
}

TEST_F(View5Test, ShowsTheImageOfTheShownChannel) {
  meter.SetConfiguration(4, 3);
  const int c = 1;
  meter.SetHoldingFloat(49264 + 96 * c, 314.5f);  // circumference
  meter.SetHolding16(98 + 32 * c, 3);             // wall material
  meter.SetHolding16(100 + 32 * c, 9);            // median filter length
  for (int u = 0; u < 9; ++u) meter.SetHoldingFloat(meter.WeightReg(u), 2500.0f);
  meter.SetHoldingFloat(49306 + 96 * c, -0.01f);  // dT0
  meter.SetHoldingFloat(49304 + 96 * c, 5.0f);    // additional delay
  meter.SetHolding16(96 + 32 * c, 0);             // delay-range selector
  meter.SetHoldingFloat(49318 + 96 * c, 6.0f);    // upper flow limit
  meter.SetInput(16492 + c, 5);                   // error word
  auto w = Open(c + 1);
  ASSERT_TRUE(w->DevRead());
  EXPECT_EQ(w->CurCh(), c);
  EXPECT_EQ(Num(w->ParamDev, w->mRowMedian), 4);
  EXPECT_EQ(w->ParamDev.Text(w->mRowMedian), "9");
  const int32_t u = dk5.SelUnOut(c);
  EXPECT_EQ(w->CurUnOut(), u);
  EXPECT_NEAR(Num(w->ParamDev, w->mRowKp), 2.5, 1e-6);
  EXPECT_EQ(w->ParamDev.ItemColorTtl(w->mRowDt0), ViewFDK5xx::kRed);
  EXPECT_EQ(w->ParamDev.ItemColorTtl(w->mRowDelay), ViewFDK5xx::kRed);
  EXPECT_NEAR(snr->MaxQ(), 6 * 16.6666666666667, 1e-9);
  // Scheme 1 from the meter: the Z list with the channel's circumference and wall material.
  EXPECT_EQ(w->CurScheme(), 1);
  EXPECT_EQ(w->ParamGmc.Caption(), "Геометрия");
  EXPECT_EQ(w->ParamGmc.ItemCount(), 10);
  EXPECT_NEAR(Num(w->ParamGmc, 0), 314.5, 1e-4);
  EXPECT_EQ(Num(w->ParamGmc, 3), 3);
  // Lamps 0 and 2 of mask 5.
  for (int j = 0; j <= 14; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(w->lblErr[j].GetFont().bold, j == 0 || j == 2);
    EXPECT_EQ(w->lblErr[j].ForeColor(), j == 0 || j == 2 ? ui::RGB(255, 0, 0) : ui::RGB(128, 128, 128));
  }

  // The title marks against their bounds: 0.009 is inside, a delay of 5 is inside the 0-13 of selector 1.
  meter.SetHoldingFloat(49306 + 96 * c, 0.009f);
  meter.SetHolding16(96 + 32 * c, 1);
  w->ParamDev.OnCmdPress(w->mCmdRead);
  EXPECT_EQ(w->ParamDev.ItemColorTtl(w->mRowDt0), w->ParamDev.ColorTitle());
  EXPECT_EQ(w->ParamDev.ItemColorTtl(w->mRowDelay), w->ParamDev.ColorTitle());
}

TEST_F(View5Test, CommandsFollowTheMode) {
  meter.SetConfiguration(4, 3);
  struct Case {
    int mode;
    bool write, set;
  };
  for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}, Case{3, true, true}}) {
    SCOPED_TRACE(c.mode);
    meter.SetInput(31, static_cast<uint16_t>(c.mode));
    auto w = Open(1);
    EXPECT_TRUE(w->ParamDev.CmdEnabled(w->mCmdRead));
    EXPECT_EQ(w->ParamDev.CmdEnabled(w->mCmdWrite), c.write);
    EXPECT_EQ(w->ParamDev.CmdEnabled(w->mCmdSet), c.set);
    ASSERT_GE(w->mCmdPass, 0);
    EXPECT_TRUE(w->ParamGmc.CmdEnabled(w->mCmdPass));
    EXPECT_EQ(w->ParamGmc.CmdEnabled(w->mCmdOpt), c.set);
    EXPECT_EQ(w->ParamGmc.CmdEnabled(w->mCmdCal), c.set);
    EXPECT_EQ(w->ParamExt.ItemColorVal(w->mRowMode), c.mode == 0 ? ViewFDK5xx::kDarkRed : w->ParamExt.ColorValueLock());
  }
}

TEST_F(View5Test, ArrangesTheEditorsOnOneBottomLine) {
  meter.SetConfiguration(4, 3);
  auto w = Open(1);
  // The full ParamDev is the taller; an emptied one rises to end with ParamGmc under the lamp row.
  for (bool emptied : {false, true}) {
    SCOPED_TRACE(emptied);
    if (emptied) {
      w->ParamDev.Clear();
      w->ParamDev.RePaint();
    }
    w->ArrangeEditors();
    const double hD = w->ParamDev.Height(), hG = w->ParamGmc.Height(), need = hG + w->lblErrTtl.Height() + 30;
    const double bottom = std::max(hD, need);
    EXPECT_EQ(emptied, hD < need);
    EXPECT_NEAR(w->ParamDev.Top(), bottom - hD, 1e-6);
    EXPECT_NEAR(w->ParamGmc.Top(), bottom - hG, 1e-6);
    EXPECT_NEAR(w->ScaleHeight(), bottom, 1);
  }
}

TEST_F(View5Test, ChangesOfRows) {
  meter.SetConfiguration(4, 3);
  auto w = Open(1);
  // Another channel is shown from the image, without an exchange, and no mark stays.
  Variant v = Variant(7.0f);
  std::string s = "7";
  bool ok = true;
  w->ParamDev.OnChange(w->mRowVmax, v, s, ok);
  EXPECT_EQ(w->ParamDev.ItemColorVal(w->mRowVmax), ViewFDK5xx::kRed);
  meter.ClearRequests();
  v = Variant::FromLong(2);
  s = "3";
  w->ParamDev.OnChange(w->mRowChannel, v, s, ok);
  EXPECT_EQ(w->CurCh(), 2);
  EXPECT_TRUE(meter.Requests().empty());
  EXPECT_EQ(w->ParamDev.ItemColorVal(w->mRowVmax), w->ParamDev.ColorValue());
  EXPECT_EQ(w->ParamDev.ItemColorVal(w->mRowChannel), w->ParamDev.ColorValue());
  EXPECT_EQ(w->Caption(), snr->DevName() + "   канал №3");

  // The water temperature recomputes the two table rows and marks nothing.
  v = Variant(20.0);
  s = "20";
  w->ParamExt.OnChange(w->mRowTemp, v, s, ok);
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTabSpeed), RulM::WaterSoundSpeed(20), 1e-6);
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTabVisc), RulM::WaterKinVisc(20), 1e-6);
  EXPECT_EQ(w->ParamExt.ItemColorVal(w->mRowTemp), w->ParamExt.ColorValue());

  // An address outside the meters' range is refused with words, the edit left open.
  for (const char* bad : {"0", "247"}) {
    SCOPED_TRACE(bad);
    v = Variant(static_cast<int16_t>(std::stoi(bad)));
    s = bad;
    ok = true;
    ui->ExpectMsgBox(ui::Exactly(std::string("Значение \"Сетевой адрес прибора\" (") + bad +
                                 ") вне пределов, которые может хранить прибор: от 1 до 246."),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Запись в прибор"));
    w->ParamDev.OnChange(w->mRowNode, v, s, ok);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(ok);
  }
  ok = true;
  v = Variant(static_cast<int16_t>(246));
  s = "246";
  w->ParamDev.OnChange(w->mRowNode, v, s, ok);
  EXPECT_TRUE(ok);

  // A circumference locks the outer diameter; choosing the shown scheme again keeps the lock, another rebuilds.
  v = Variant(300.0f);
  s = "300";
  w->ParamGmc.OnChange(0, v, s, ok);
  EXPECT_EQ(w->ParamGmc.ItemColorVal(0), ViewFDK5xx::kRed);
  EXPECT_FALSE(w->ParamGmc.CanEdit(1));
  v = Variant::FromLong(w->CurScheme());
  w->ParamDev.OnChange(w->mRowScheme, v, s, ok);
  EXPECT_FALSE(w->ParamGmc.CanEdit(1));
  struct Case {
    int scheme;
    std::vector<std::string> rows;
    int cmds;
  };
  const Case cases[] = {
      {5, {"Диаметр внутренний, мм", "База прибора, мм", "Аксиальная база прибора, мм"}, 3},
      {0, {}, 0},
      {4,
       {"Длина окружности, мм", "Диаметр наружный, мм", "Толщина стенки, мм", "База прибора, мм", "Осевая база, мм"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    v = Variant::FromLong(c.scheme);
    w->ParamDev.OnChange(w->mRowScheme, v, s, ok);
    EXPECT_EQ(Titles(w->ParamGmc), c.rows);
    EXPECT_EQ(w->ParamGmc.CmdCount(), c.cmds);
    EXPECT_EQ(w->ParamGmc.Caption(), c.scheme ? "Геометрия" : "");
    EXPECT_TRUE(w->ParamGmc.ItemCount() == 0 || w->ParamGmc.CanEdit(1) || c.scheme == 5);
  }
}

TEST_F(View5Test, TheDriverOpensTheWindowAndPassportClosesIt) {
  McDrivers::Register();
  meter.SetConfiguration(4, 3);
  struct Case {
    bool passport;
    int flag;
  };
  for (const Case c : {Case{false, 0}, Case{true, -1}}) {
    SCOPED_TRACE(c.passport);
    bool shown = false;
    ui->ExpectModal("ViewFDK5xx", [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<ViewFDK5xx&>(f);
      EXPECT_TRUE(w.Topmost());
      EXPECT_TRUE(w.DevRead());
      if (c.passport) {
        w.ParamGmc.OnCmdPress(w.mCmdPass);
      } else {
        ui::input::Close(f);
      }
    });
    dk5.ViewDev(*snr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(dk5.FlagClose(), c.flag);
    EXPECT_GT(WinPos()[ViewFDK5xx::kSlot].Width, 0);
  }
  drv::RegisterView(OvDK5xxC::kTypeCode, nullptr);
}

TEST_F(View5Test, WriteSendsOnlyWhatChanged) {
  meter.SetConfiguration(4, 3);
  meter.SetInput(31, 2);
  // Median filters of a meter as it leaves the factory (a length of 0 is none the list can show).
  for (int n = 0; n < 4; ++n) meter.SetHolding16(static_cast<uint16_t>(100 + 32 * n), 1);
  auto w = Open(2);
  const int s = 1;
  // Nothing changed: nothing goes over the line.
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty()) << ::testing::PrintToString(Reqs(meter.Requests()));
  EXPECT_TRUE(w->DevRead());

  // A channel row goes to every channel, a shown-channel row to the shown one, an output row to every output.
  w->ParamDev.Value(w->mRowVmax, Variant(7.5f));
  w->ParamDev.Value(w->mRowMedian, Variant::FromLong(7));
  w->ParamDev.Value(w->mRowProbeF, Variant::FromLong(10));
  w->ParamDev.Value(w->mRowDelay, Variant(15.0f));
  // The runs count with a weight near the new pulse constant: it is not asked about.
  snr->ImpulseWOutVal(2.0f);
  w->ParamDev.Value(w->mRowKp, Variant(2.5f));
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  ASSERT_TRUE(w->DevRead());
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(meter.HoldingFloat(49332 + 96 * n), 7.5f);
    EXPECT_EQ(meter.HoldingFloat(50234 + 2 * n), 7.5f);
    EXPECT_EQ(meter.Holding(100 + 32 * n), 15);
    EXPECT_EQ(meter.Holding(119 + 32 * n), n == s ? 10 : 0);
    EXPECT_EQ(meter.HoldingFloat(49304 + 96 * n), n == s ? 15.0f : 0.0f);
  }
  for (int u = dk5.SelUnOut(0); u <= dk5.SelUnOut(3); ++u) EXPECT_EQ(meter.HoldingFloat(meter.WeightReg(u)), 2500.0f);
  // A constant ten times the weight the runs count with is asked about once for all the outputs it goes to, "Нет"
  // the default; "Нет" leaves every output's constant and shows the meter's again.
  snr->ImpulseWOutVal(2.5f);
  w->ParamDev.Value(w->mRowKp, Variant(25.0f));
  ui->ExpectMsgBox(ui::Containing("(25.) отличается более чем в полтора раза"), ui::vbNo);
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_NE(ui->Boxes().back().buttons & ui::vbDefaultButton2, 0);
  for (int u = dk5.SelUnOut(0); u <= dk5.SelUnOut(3); ++u) EXPECT_EQ(meter.HoldingFloat(meter.WeightReg(u)), 2500.0f);
  EXPECT_NEAR(Num(w->ParamDev, w->mRowKp), 2.5, 1e-6);
  // The rows show what the meter now holds.
  EXPECT_EQ(w->ParamDev.Text(w->mRowMedian), "15");
  EXPECT_NEAR(Num(w->ParamDev, w->mRowVmax), 7.5, 1e-6);

  // Entry 0 is a filter of 1.
  w->ParamDev.Value(w->mRowMedian, Variant::FromLong(0));
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_EQ(meter.Holding(100 + 32 * s), 1);
}

// A meter that holds a median length of 0 (none the list shows): a write with nothing typed leaves it so, on every
// channel; a length typed goes, whichever the meter held.
TEST_F(View5Test, AFilterLengthNobodyTypedNeverReachesTheMeter) {
  meter.SetConfiguration(4, 3);
  meter.SetInput(31, 2);
  for (int n = 0; n < 4; ++n) meter.SetHolding16(static_cast<uint16_t>(100 + 32 * n), 0);
  auto w = Open(2);
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty()) << ::testing::PrintToString(Reqs(meter.Requests()));
  for (int n = 0; n < 4; ++n) EXPECT_EQ(meter.Holding(100 + 32 * n), 0) << n;
  w->ParamDev.Value(w->mRowMedian, Variant::FromLong(1));
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(meter.Holding(100 + 32 * n), 3) << n;
}

TEST_F(View5Test, TheElectronicNumberRule) {
  meter.SetConfiguration(4, 3);
  const int32_t serial = 5150;
  meter.SetSerial(serial);
  struct Case {
    int mode;
    int32_t typed;
    const char* box;
    int answer;
    int32_t stored;
  };
  const Case cases[] = {
      {1, 777, "Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!", ui::vbOK, serial},
      {2, 0, "Электронный номер не может быть нулем!", ui::vbOK, serial},
      {3, 777, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?", ui::vbNo, serial},
      {2, 777, "Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?", ui::vbYes, 777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    SCOPED_TRACE(c.mode);
    meter.SetSerial(serial);
    meter.SetInput(31, static_cast<uint16_t>(c.mode));
    auto w = Open(1);
    w->ParamDev.Value(w->mRowSerial, Variant::FromLong(c.typed));
    // Another row changes with it and is written whatever the answer.
    w->ParamDev.Value(w->mRowAnsDelay, Variant(static_cast<int16_t>(c.mode + 20)));
    ui->ExpectMsgBox(ui::Exactly(c.box), c.answer).WithTitle(ui::Exactly("Запись параметров в прибор"));
    w->ParamDev.OnCmdPress(w->mCmdWrite);
    EXPECT_EQ(meter.HoldingLong(meter.SerialReg()), c.stored);
    EXPECT_EQ(meter.Holding(2), c.mode + 20);
  }
}

TEST_F(View5Test, StandardWriteAndFailedWrite) {
  meter.SetConfiguration(4, 3);
  meter.SetInput(31, 2);
  auto w = Open(1);
  // The standard flag alone still sends its group.
  meter.ClearRequests();
  w->WriteDevice(true);
  EXPECT_FALSE(meter.Requests().empty());
  EXPECT_TRUE(w->DevRead());

  // A failed write keeps the typed value, reports it and leaves only reading.
  w->ParamDev.Value(w->mRowCut, Variant(0.25f));
  meter.FailRequest(1);
  ui->ExpectMsgBox(ui::Exactly("Ошибка при записи в прибор"), ui::vbOK);
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_FALSE(w->DevRead());
  EXPECT_NEAR(Num(w->ParamDev, w->mRowCut), 0.25, 1e-6);
  EXPECT_TRUE(w->ParamDev.CmdEnabled(w->mCmdRead));
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
  EXPECT_EQ(w->BackColor(), 16761024);
}

}  // namespace
}  // namespace mctest
