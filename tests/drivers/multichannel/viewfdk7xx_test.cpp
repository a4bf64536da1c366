// The service window of the series-7xx meter against its simulated meter: the output columns, the rows and lists
// that follow the beam count, what it shows of the shown beam, the chord-only geometry, its opening through the
// driver and what its write sends.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/water.h"
#include "config/settings.h"
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"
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
// A cell that does not convert to a number gives -12345, a value no check here expects, so an
// empty or textual cell fails the comparison instead of stopping the test.
double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }

// The using-declarations make the arrangement and the write callable from the tests directly,
// without a button press or a resize.
class Window7 : public ViewFDK7xx {
 public:
  using ViewFDK7xx::ArrangeEditors;
  using ViewFDK7xx::ViewFDK7xx;
  using ViewFDK7xx::WriteDevice;
};

class View7Test : public Mc7xxLineTest {
 protected:
  // The row's link and beam count must be set before CreateView, which does the first read through
  // that row. Links count from 1 and beams from 0, so Open(3) shows beam 2. Meter values set after
  // this call appear only after another read.
  std::unique_ptr<Window7> Open(int link, int beams = 4) {
    snr->Link(link);
    snr->Feature(beams);
    auto w = std::make_unique<Window7>(dk7);
    w->CreateView(*snr);
    return w;
  }
};

TEST_F(View7Test, ListsFollowTheBeamCount) {
  struct Case {
    int beams;
    std::vector<std::string> channels;
    size_t q, v;
    const char *lastQ, *lastV;
  };
  // Each beam adds three flow entries and four velocity entries to one common entry: 3 * 3 + 1 =
  // 10 and 4 * 3 + 1 = 13 for three beams, 13 and 17 for four.
  const Case cases[] = {
      {3, {"1-й канал", "2-й канал", "3-й канал"}, 10, 13, "|Q3|", "Имп.доз."},
      {4, {"1-й канал", "2-й канал", "3-й канал", "4-й канал"}, 13, 17, "|Q4|", "Имп.доз."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beams);
    meter.SetConfiguration(c.beams, 3);
    auto w = Open(1, c.beams);
    ASSERT_TRUE(w->DevRead());
    EXPECT_EQ(w->BeamCnt(), c.beams);
    EXPECT_EQ(ListOf(w->ParamDev, w->mRowChannel), c.channels);
    EXPECT_EQ(ListOf(w->ParamDev, w->mRowConfig), (std::vector<std::string>{"Многоканальный", "Многолучевой"}));
    const auto q = ListOf(w->ParamUnOut0, w->mOutLinkF), v = ListOf(w->ParamUnOut0, w->mOutLinkV);
    // The sizes are asserted, not just expected, because back() on an empty list is undefined.
    ASSERT_EQ(q.size(), c.q);
    ASSERT_EQ(v.size(), c.v);
    EXPECT_EQ(q.back(), c.lastQ);
    EXPECT_EQ(v.back(), c.lastV);
    EXPECT_EQ(ListOf(w->ParamUnOut1, w->mOutLinkF), q);
    EXPECT_EQ(w->ParamExt.Text(w->mRowModif), c.beams == 3 ? "3-х лучевой" : "4-х лучевой");
  }
  EXPECT_EQ(ViewFDK7xx::LinkListV(4)[13], "V4+");
}

TEST_F(View7Test, LayoutOfTheOutputColumnsAndRows) {
  auto w = Open(1);
  // The second column shows values only, under a green locked header.
  EXPECT_EQ(w->ParamUnOut0.ItemCount(), 11);
  EXPECT_EQ(w->ParamUnOut1.ItemCount(), 11);
  EXPECT_EQ(w->ParamUnOut0.ItemCaption(w->mOutKp), "Kонст. пр. Кр, имп/л");
  // The captions stand only in the first column, so a row must keep the same index in both columns
  // to stay readable.
  for (int16_t i = 0; i < 11; ++i) EXPECT_EQ(w->ParamUnOut1.ItemCaption(i), "");
  EXPECT_EQ(w->ParamUnOut0.Text(w->mOutHeader), "   1-й");
  EXPECT_EQ(w->ParamUnOut1.Text(w->mOutHeader), "   2-й");
  for (QRNEdit* t : {&w->ParamUnOut0, &w->ParamUnOut1}) {
    EXPECT_EQ(t->ItemColorVal(w->mOutHeader), 32768);
    EXPECT_FALSE(t->CanEdit(w->mOutHeader));
    EXPECT_FALSE(t->CanEdit(w->mOutLinkV));
    EXPECT_TRUE(t->CanEdit(w->mOutLinkF));
  }
  const auto errors = ListOf(w->ParamUnOut0, w->mOutErrors);
  ASSERT_EQ(errors.size(), 9u);
  EXPECT_EQ(errors[6], "Eсть ошибки (6)");
  EXPECT_EQ(errors[8], "Q>Qвп");
  // ParamDev: 21 rows, no scheme nor output rows; ParamExt without a checksum row starts with the mode.
  EXPECT_EQ(w->ParamDev.ItemCount(), 21);
  // An index of -1 marks a row this window does not build; code shared with the other series must
  // test for it before using the index.
  EXPECT_EQ(w->mRowScheme, -1);
  EXPECT_EQ(w->mRowUnOut, -1);
  EXPECT_EQ(w->ParamDev.CmdCount(), 3);
  EXPECT_EQ(w->mRowMode, 0);
  EXPECT_EQ(Titles(w->ParamExt)[2], "Схема уcтановки датчиков");
  EXPECT_EQ(Titles(w->ParamExt)[10], "Вязкость записаннная, сСт");
  EXPECT_FALSE(w->ParamExt.CanEdit(w->mRowExtScheme));
  EXPECT_EQ(w->ParamExt.CmdCount(), 1);
  // Placement: the output columns as wide as ParamDev under them; the lamps 300 below ParamExt.
  EXPECT_EQ(w->ParamUnOut1.Left(), 5520);
  EXPECT_EQ(w->ParamUnOut1.Width(), 7680 - 5520);
  EXPECT_EQ(w->ParamDev.Top() >= w->ParamUnOut0.Height() + 30, true);
  EXPECT_EQ(w->ParamExt.Left(), 7680);
  EXPECT_EQ(w->lblErrTtl.Top(), w->ParamExt.Height() + 300);
  ASSERT_EQ(w->lblErr.UBound(), 14);
  EXPECT_NEAR(w->lblErr[0].Left(), 7680 + 1200, 0.5);
  // Fifteen lamps share a width of 5760 with half a lamp to spare: 5760 / 15.5 is about 371.6 per
  // step.
  EXPECT_NEAR(w->lblErr[1].Left() - w->lblErr[0].Left(), 5760 / 15.5, 0.01);
  EXPECT_EQ(w->lblErr[14].ToolTipText(), "Набор времени инерции");
  // The width of the frame stands on both sides and cancels out: what is checked is that the
  // client area ends at the right edge of ParamExt.
  EXPECT_NEAR(w->Width(), w->ParamExt.Left() + w->ParamExt.Width() + (w->Width() - w->ScaleWidth()), 1);
  EXPECT_EQ(w->Caption(), snr->DevName());
}

TEST_F(View7Test, ShowsTheShownBeam) {
  // Zero-based beam. Word registers of a group lie side by side, float registers 96 apart: for
  // beam 2 the scheme is at 228 + 2 = 230 and the first float below at 49306 + 192 = 49498.
  const int c = 2;
  meter.SetHolding16(static_cast<uint16_t>(228 + c), 5);  // U-elbow: the read makes it a chord
  // The list offers odd lengths only, entry n standing for 2n + 1, so entry 4 is shown as "9".
  meter.SetHolding16(static_cast<uint16_t>(240 + c), 4);  // median filter entry
  meter.SetHoldingFloat(static_cast<uint16_t>(49306 + 96 * c), -0.01f);
  meter.SetHoldingFloat(static_cast<uint16_t>(49318 + 96 * c), 6.0f);
  meter.SetHoldingFloat(static_cast<uint16_t>(49276 + 96 * c), 98.5f);
  meter.SetHoldingFloat(meter.WeightReg(1), 2500.0f);
  // 5 is bits 0 and 2, so lamp 2 must be bold and lamp 1 between them must not.
  meter.SetInput(static_cast<uint16_t>(16492 + c), 5);
  auto w = Open(c + 1);
  ASSERT_TRUE(w->DevRead());
  EXPECT_EQ(w->CurCh(), c);
  EXPECT_EQ(Num(w->ParamDev, w->mRowChannel), c);
  EXPECT_EQ(w->ParamDev.Text(w->mRowMedian), "9");
  EXPECT_EQ(w->ParamDev.ItemColorTtl(w->mRowDt0), ViewFDK7xx::kRed);
  EXPECT_NEAR(snr->MaxQ(), 6 * 16.6666666666667, 1e-9);
  EXPECT_NEAR(Num(w->ParamUnOut1, w->mOutKp), 2.5, 1e-6);
  // The chord: locked colour and the three geometry rows with the calibration commands.
  EXPECT_EQ(w->CurScheme(), 4);
  EXPECT_EQ(w->ParamExt.ItemColorVal(w->mRowExtScheme), w->ParamExt.ColorValueLock());
  EXPECT_EQ(Titles(w->ParamGmc),
            (std::vector<std::string>{"Диаметр внутренний, мм", "База прибора, мм", "Осевая база, мм"}));
  EXPECT_NEAR(Num(w->ParamGmc, 0), 98.5, 1e-4);
  EXPECT_EQ(w->ParamGmc.CmdCount(), 2);
  EXPECT_EQ(w->mCmdPass, -1);
  EXPECT_TRUE(w->lblErr[2].GetFont().bold);
  EXPECT_FALSE(w->lblErr[1].GetFont().bold);

  // Another scheme in the image: red, and no list.
  dk7.MRegWChr(160 + c, 5);
  Variant v = Variant::FromLong(c);
  std::string s = "3-й канал";
  bool ok = true;
  // Choosing the same beam again redraws it from the register image. A full read here would force
  // the scheme back to 4 and hide the case.
  w->ParamDev.OnChange(w->mRowChannel, v, s, ok);
  EXPECT_EQ(w->ParamExt.ItemColorVal(w->mRowExtScheme), ViewFDK7xx::kRed);
  EXPECT_EQ(w->ParamGmc.ItemCount(), 0);
  EXPECT_EQ(w->ParamGmc.CmdCount(), 0);
  EXPECT_EQ(w->ParamGmc.Caption(), "");
}

TEST_F(View7Test, RefreshReadsAgain) {
  auto w = Open(1);
  // Set after the window has done its first read, so only a new exchange can bring 12.5 into the
  // row.
  meter.SetInputFloat(49576, 12.5f);
  meter.ClearRequests();
  w->ParamExt.OnCmdPress(w->mCmdRefresh);
  EXPECT_FALSE(meter.Requests().empty());
  EXPECT_NEAR(Num(w->ParamExt, w->mRowQ), 12.5, 1e-6);
}

TEST_F(View7Test, ArrangementMovesParamDevOnlyDown) {
  auto w = Open(1);
  const double top = w->ParamDev.Top();
  w->ArrangeEditors();
  EXPECT_EQ(w->ParamDev.Top(), top);
  // Both editors end on one bottom line, whichever is the taller.
  EXPECT_NEAR(w->ParamGmc.Top() + w->ParamGmc.Height(), top + w->ParamDev.Height(), 1e-6);
  w->ParamDev.Clear();
  w->ParamDev.RePaint();
  w->ArrangeEditors();
  // The height ParamGmc needs together with the lamp row above it and a gap of 30.
  const double need = w->ParamGmc.Height() + w->lblErrTtl.Height() + 30;
  // ParamDev starts below the output columns, so even an emptied one may reach far enough. With a
  // top of 5000 and a height of 300, a need of 6000 moves it to 5700, while a need of 5200 leaves
  // it at 5000.
  if (top + w->ParamDev.Height() < need) {
    EXPECT_NEAR(w->ParamDev.Top() + w->ParamDev.Height(), need, 1e-6);
  } else {
    EXPECT_EQ(w->ParamDev.Top(), top);
  }
  EXPECT_NEAR(w->ScaleHeight(), std::max(need, top + w->ParamDev.Height()), 1);
}

TEST_F(View7Test, TheDriverOpensTheWindow) {
  McDrivers::Register();
  // The saved places outlive a single test and closing the window fills this slot, so it is
  // emptied for the design place to apply.
  WinPos()[ViewFDK7xx::kSlot] = WinPosRec{};
  snr->Feature(4);
  bool shown = false;
  // The script must be in place before ViewDev, which shows the window modally; the handler closes
  // the form so that the call can return.
  ui->ExpectModal("ViewFDK7xx", [&](ui::Form& f) {
    shown = true;
    auto& w = dynamic_cast<ViewFDK7xx&>(f);
    EXPECT_TRUE(w.Topmost());
    EXPECT_TRUE(w.DevRead());
    // No saved place: the design place.
    EXPECT_EQ(w.Left(), 795);
    EXPECT_EQ(w.Top(), 1785);
    ui::input::Close(f);
  });
  dk7.ViewDev(*snr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(dk7.FlagClose(), 0);
  EXPECT_GT(WinPos()[ViewFDK7xx::kSlot].Width, 0);
  // The registration is global, so it is withdrawn for the tests that follow.
  drv::RegisterView(OvDK7xxC::kTypeCode, nullptr);
}

TEST_F(View7Test, WriteStoresShownAndBlockElements) {
  meter.SetInput(31, 2);
  auto w = Open(2);
  const int s = 1;
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty()) << ::testing::PrintToString(Reqs(meter.Requests()));

  // Entry 7 is length 2 * 7 + 1 = 15. The meter gets the length for every beam, while the image at
  // 172 + n keeps the entry.
  w->ParamDev.Value(w->mRowMedian, Variant::FromLong(7));
  // A row of the shown beam only: the other beams must keep their 0.
  w->ParamDev.Value(w->mRowProbeF, Variant::FromLong(10));
  w->ParamDev.Value(w->mRowVmax, Variant(7.5f));
  // The runs count with a weight near the new pulse constant: it is not asked about.
  snr->ImpulseWOutVal(2.0f);
  // The row is in thousandths of the register's unit, so 2.5 is stored as 2500. It is 1.25 times
  // the weight of 2.0 set above.
  w->ParamUnOut1.Value(w->mOutKp, Variant(2.5f));
  w->ParamUnOut0.Value(w->mOutLinkF, Variant::FromLong(4));
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  ASSERT_TRUE(w->DevRead());
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(meter.Holding(static_cast<uint16_t>(100 + 32 * n)), 15);
    EXPECT_EQ(meter.Holding(static_cast<uint16_t>(119 + 32 * n)), n == s ? 10 : 0);
    EXPECT_EQ(meter.HoldingFloat(static_cast<uint16_t>(49332 + 96 * n)), 7.5f);
    EXPECT_EQ(dk7.MRegWChr(172 + n), 7);
  }
  EXPECT_EQ(meter.HoldingFloat(meter.WeightReg(1)), 2500.0f);
  EXPECT_EQ(meter.Holding(27), 4);
  EXPECT_EQ(w->ParamDev.Text(w->mRowMedian), "15");

  // The standard flag alone sends the zeros of the standard group.
  meter.ClearRequests();
  // Nothing is typed here, so the requests come from the flag: two blocks of four registers, 321
  // to 324 and 325 to 328.
  w->WriteDevice(true);
  const auto reqs = Reqs(meter.Requests());
  EXPECT_TRUE(Sent(meter.Requests(), Req{16, 321, 4})) << ::testing::PrintToString(reqs);
  EXPECT_TRUE(Sent(meter.Requests(), Req{16, 325, 4})) << ::testing::PrintToString(reqs);
}

}  // namespace
}  // namespace mctest

namespace mctest {
namespace {

// The water rows from the temperature input: read, or 0 from a silent counter unit (the viscosity kept here, zeroed
// by the series 1xx).
TEST_F(View7Test, WaterRowsFromTheTemperatureInput) {
  // A global setting, like the hook below; both are put back at the end, or later windows would
  // take their temperature from here.
  SplPubV::Inputs().UseTempInput = 1;
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers);
    // Installed before Open, since the first read already asks for the water inputs. A silent unit
    // returns false and leaves WaterTemp as it was, so the row's 0 has to come from the window's
    // handling of the failure.
    DevCore().ReadWaterInputs = [answers] {
      if (answers) SplPubV::Water().WaterTemp = 30;
      return answers;
    };
    auto w = Open(1);
    // A mark unlike any computed result: it must give way to the table value when the unit answers
    // and survive the read when it does not.
    w->ParamExt.Value(w->mRowTabVisc, Variant(0.5));
    w->ParamDev.OnCmdPress(w->mCmdRead);
    EXPECT_NEAR(Num(w->ParamExt, w->mRowTemp), answers ? 30 : 0, 1e-6);
    EXPECT_NEAR(Num(w->ParamExt, w->mRowTabSpeed), answers ? RulM::WaterSoundSpeed(30) : 0, 1e-6);
    EXPECT_NEAR(Num(w->ParamExt, w->mRowTabVisc), answers ? RulM::WaterKinVisc(30) : 0.5, 1e-6);
  }
  DevCore().ReadWaterInputs = nullptr;
  SplPubV::Inputs().UseTempInput = 0;
}

}  // namespace
}  // namespace mctest
