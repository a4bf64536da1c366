// The water-properties window on the headless window model against the simulated counter unit's analogue inputs
// (driven clock): the properties view from the hand-set values or the inputs, the texts beyond the fits' ranges,
// the transducer settings, the verification series with its waits, the adjustment of the inputs' frequencies and
// its undoing, and the K3-rule window's temperature replaced by a reading.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/water.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "platform/basic/format.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"
#include "rig/windows/proprwtf.h"
#include "rig/windows/rulf.h"
#include "runs/run_globals.h"
#include "sim/counter/counter_unit.h"
#include "tests/rig/counter_fixture.h"
#include "tests/rig/held_unit_clock.h"

namespace {

namespace ui = stx::ui;
using countertest::kCounterCom;

// Readings under the default scalings (inputs of 800 Hz zero and 5280 Hz span): 20 °C and 0.13 MPa.
constexpr uint16_t kTempReading = 27008;
// Raw readings are tenths of a hertz: 52880 is 5288 Hz, (5288 - 800) / 5280 * 20 = 17 mA, and on a
// 4 to 20 mA transducer for 0 to 0.16 MPa that is 13 / 16 * 0.16 = 0.13 MPa. The temperature's
// 27008 gives 7.2 mA and, over 0 to 100 °C, 20 °C.
constexpr uint16_t kPressReading = 52880;
const std::string kReadErrorPrefix = "Ошибка чтения температуры!";

// Finds a control by name and index. The cast is not checked, so T must be the control's real
// type. The default index -1 is the one the editor's text box EditVal carries; the value and
// command labels are found by row or command number. A part not found throws, which ends the test
// instead of going on with a bad reference.
template <class T = ui::Label>
T& Part(ui::Container& editor, std::string_view name, int index = -1) {
  for (ui::Control* c : editor.AllControls())
    if (c->Name() == name && c->Index() == index) return static_cast<T&>(*c);
  throw std::runtime_error("no part " + std::string(name));
}

class ProprWtFTest : public stx::uitest::UiTest {
 protected:
  // Water, inputs, counter line and window slot are program-wide, so each test starts by putting
  // them back to defaults. The window is made last, and its Show is left to the test, which can
  // change the globals before they are read at load.
  void SetUp() override {
    ResetRunGlobals();
    RefreshComPortNames();
    ResetCounterLine();
    CounterLine().NumPort(kCounterCom);
    ResetCounterUnit();
    SplPubV::Water() = {};
    SplPubV::Ambient() = {};
    SplPubV::Inputs() = {};
    SplPubV::Inputs().InputNames = {"Датчик температуры", "Датчик давления"};
    RulM::Register();
    SplPubV::ComputeWaterState();
    WinPos()[ProprWtF::kSlot] = {};
    sim.SetDriven();
    sim.SetAnalogInputs(kTempReading, kPressReading);
    w = std::make_unique<ProprWtF>();
  }
  // Unloading stores the window's place in its slot, so the slot is cleared after that. The unit
  // lets go of its line before the line is reset.
  void TearDown() override {
    if (w->IsLoaded()) w->Unload();
    w.reset();
    CounterUnit().RS232(nullptr);
    ResetCounterLine();
    SplPubV::Inputs() = {};
    WinPos()[ProprWtF::kSlot] = {};
  }
  // Both transducers on their inputs with the default scalings, as the settings reader leaves them.
  static void ConfigureInputs() {
    SplPubV::InputsState& in = SplPubV::Inputs();
    in.TempInput() = 1;
    in.PressInput() = 2;
    // Input numbers count from 1 and the ranges from 0, hence the - 1. The two inputs must be set
    // before this loop: an input of 0 would index before the array. The line's coefficients are
    // computed from Zero and Span, so they come after both.
    for (SplPubV::ScaleRec* rec : {&in.TempInScale, &in.PressInScale}) {
      rec->Zero = in.InputRanges[rec->Input - 1].Zero;
      rec->Span = in.InputRanges[rec->Input - 1].Span;
      SplMainM::CalcLineCoeff(*rec);
    }
    in.UseTempInput = in.UsePressInput = in.UseAnyInput = 1;
  }
  RowPad::EditCtl& Tab() { return w->mTabTrm; }
  std::string Text(int16_t row) { return Tab().Text(row); }
  // Enters a value as the operator does: the click opens the text box on the row, the text is
  // replaced whole and Enter commits it. An entry the window refuses leaves the box open, and the
  // caller has to close it with Escape before the next one.
  void Type(int16_t row, const std::string& text) {
    ASSERT_GE(row, 0);
    ASSERT_TRUE(ui::input::Click(Part(Tab(), "lblValue", row)));
    auto& box = Part<ui::TextBox>(Tab(), "EditVal");
    ASSERT_TRUE(box.Visible());
    box.Text(text);
    ui::input::Key(*w, ui::vbKeyReturn);
  }
  // The command must be enabled: a click on a disabled one would otherwise go unnoticed and the
  // test would fail later for another reason.
  void Press(int16_t cmd) {
    ASSERT_GE(cmd, 0);
    ASSERT_TRUE(Tab().CmdEnabled(cmd));
    ui::input::Click(Part(Tab(), "lblCommand", cmd));
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (int16_t i = 0; i < Tab().ItemCount(); ++i) out.push_back(Tab().ItemCaption(i));
    return out;
  }
  // Counts the analogue-input requests, the commands made of the single byte 0x75, since the
  // simulator was made. The count is cumulative, so tests compare running totals. Pending events
  // are handled first so that requests still on their way are counted.
  int Requests() {
    ui::DoEvents();
    int n = 0;
    for (const auto& c : sim.Commands()) n += c == std::vector<uint8_t>{0x75};
    return n;
  }

  // Members are destroyed in reverse order, so the simulator outlives both its held clock and the
  // window that talks to it.
  stx::sim::CounterUnitSim sim{kCounterCom};
  // The acknowledgement windows are not what these tests check.
  rigtest::HeldRig held{sim};
  std::unique_ptr<ProprWtF> w;
};

TEST_F(ProprWtFTest, WithoutInputsTheViewShowsTheHandSetWaterAndTextsEndWhereTheFitsDo) {
  SplPubV::Water().WaterTemp = 35;  // a current state that the hand-set values replace
  w->Show();
  EXPECT_EQ(w->TabType(), ProprWtF::kProperties);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Дог. температура, °C", "Дог. изб. давление, МПа",
                                                "Кинематическая вязкость, м2/с", "Скорость ультразвука, км/с",
                                                "Плотность, кг/л"}));
  const auto& r = w->Row();
  // With no input in use there is nothing to measure: the command is off, and the view asks the
  // unit for nothing.
  EXPECT_FALSE(Tab().CmdEnabled(r.CmdMeasure));
  EXPECT_EQ(Text(r.Temp), "22.00");
  EXPECT_EQ(Text(r.Press), "0.13");
  EXPECT_EQ(Text(r.Sound), stx::Format(RulM::WaterSoundSpeed(22), "0.0000"));
  EXPECT_EQ(Requests(), 0);

  struct Case {
    double t;
    bool sound, visc;
  };
  // The upper ends belong to the ranges: sound speed still has a text at 100 °C and loses it at
  // 100.01, viscosity at 150 and 150.01. At -20.01 both are below their ranges.
  for (const Case c : {Case{100, true, true}, Case{100.01, false, true}, Case{150, false, true},
                       Case{150.01, false, false}, Case{-20.01, false, false}}) {
    SCOPED_TRACE(c.t);
    SplPubV::Water().WaterTempSet = c.t;
    w->UpdateTab();
    EXPECT_EQ(Text(r.Temp), stx::Format(c.t, "0.00"));
    EXPECT_EQ(Text(r.Sound).empty(), !c.sound);
    EXPECT_EQ(Text(r.Visc).empty(), !c.visc);
    // The values themselves stay those of the clamped fits.
    EXPECT_DOUBLE_EQ(SplPubV::Water().WaterSoundSpeed, RulM::WaterSoundSpeed(c.t));
    EXPECT_DOUBLE_EQ(SplPubV::Water().WaterViscosity, RulM::WaterKinVisc(c.t));
  }
}

TEST_F(ProprWtFTest, ConfiguredInputsAreReadAndATypedTemperatureHoldsUntilTheNextReading) {
  ConfigureInputs();
  w->Show();
  const auto& r = w->Row();
  EXPECT_EQ(Tab().ItemCaption(r.Temp), "Температура, °C");
  EXPECT_EQ(Text(r.Temp), "20.00");
  EXPECT_EQ(Text(r.Press), "0.13");
  // One request brings both the temperature and the pressure.
  EXPECT_EQ(Requests(), 1);
  Type(r.Temp, "30");
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterTemp, 30);
  // The typed value replaces the current temperature alone; the hand-set one keeps its default of
  // 22.
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterTempSet, 22);
  EXPECT_EQ(Text(r.Temp), "30.00");
  EXPECT_EQ(Text(r.Visc), stx::Format(RulM::WaterKinVisc(30), "0.0000"));
  Press(r.CmdMeasure);
  EXPECT_NEAR(SplPubV::Water().WaterTemp, 20, 1e-9);
  EXPECT_EQ(Text(r.Temp), "20.00");

  // The K3-rule window's temperature goes the same way, at once.
  RulF rule;
  // The rule window calls this after a change of the water. UpdateTab reads the inputs again, so
  // the typed 45 is overwritten by the measured 20 before the entry is finished, and the rule
  // window's own rows show the reading.
  rule.WaterUpdate = [this] { w->UpdateTab(); };
  rule.Show();
  ASSERT_TRUE(ui::input::Click(rule.EditItem.lblValue[RulF::kTemp]));
  rule.EditItem.EditVal.Text("45");
  ui::input::KeyOn(rule.EditItem.EditVal, ui::vbKeyReturn);
  EXPECT_NEAR(SplPubV::Water().WaterTemp, 20, 1e-9);
  // One request each for the first show, the measure command and the entry in the rule window.
  EXPECT_EQ(Requests(), 3);
  EXPECT_NEAR(stx::CDbl(rule.EditItem.Value(RulF::kViscosity)).value_or(0), RulM::WaterKinVisc(20), 1e-12);
  EXPECT_NEAR(stx::CDbl(rule.EditItem.Value(RulF::kTemp)).value_or(0), 20, 1e-9);
  rule.Unload();
}

TEST_F(ProprWtFTest, TheSettingsViewClampsTheInputAndStoresOnlyValidRanges) {
  // Input 2 gets a range of its own, so the frequencies shown tell which input the view has taken.
  SplPubV::Inputs().InputRanges[1] = {810, 5300};
  w->Show();
  Press(w->Row().CmdSetup);
  ASSERT_EQ(w->TabType(), ProprWtF::kSettings);
  const auto& r = w->Row();
  EXPECT_EQ(Tab().ItemCaption(r.V1), "Температура мин., (°С)");
  // The channel is still 0, no input, and such a setting cannot be applied; choosing input 1 below
  // enables the command.
  EXPECT_FALSE(Tab().CmdEnabled(r.CmdApply));
  struct Case {
    const char* typed;
    const char* shown;
    double f0, df;
  };
  // A channel above 2 is brought down to 2 and shows that input's range; 0 means no input and zero
  // frequencies; 1 shows the default range.
  for (const Case c : {Case{"3", "2", 810, 5300}, Case{"0", "0", 0, 0}, Case{"1", "1", 800, 5280}}) {
    SCOPED_TRACE(c.typed);
    Type(r.Channel, c.typed);
    EXPECT_EQ(Text(r.Channel), c.shown);
    EXPECT_DOUBLE_EQ(stx::CDbl(Tab().Value(r.F0)).value_or(-1), c.f0);
    EXPECT_DOUBLE_EQ(stx::CDbl(Tab().Value(r.DF)).value_or(-1), c.df);
  }
  EXPECT_TRUE(Tab().CmdEnabled(r.CmdApply));
  // V1 = V2 for the temperature: the switch to the pressure through the caption list stores nothing of it.
  Type(r.V2, "0");
  bool ok = true;
  int32_t pressure = 1;
  std::string caption = "Датчик давления";
  // The handler is called directly with index 1, the pressure; the arguments are variables because
  // it may write back to them.
  Tab().OnChangeCaption(pressure, caption, ok);
  EXPECT_EQ(w->Transducer(), 1);
  EXPECT_EQ(caption, "Датчик давления");
  EXPECT_EQ(Tab().ItemCaption(r.V1), "Изб. давление мин., (МПа)");
  EXPECT_DOUBLE_EQ(stx::CDbl(Tab().Value(r.V2)).value_or(-1), 0.16);
  // The globals hold what they held before the edits: no input, an upper value of 100 and the
  // input not in use.
  EXPECT_EQ(SplPubV::Inputs().TempInput(), 0);
  EXPECT_DOUBLE_EQ(SplPubV::Inputs().TempInScale.Y2, 100);
  EXPECT_EQ(SplPubV::Inputs().UseTempInput, 0);

  // The pressure on input 2, accepted: its scaling, the input's use and the view of the properties.
  Type(r.Channel, "2");
  Press(r.CmdApply);
  EXPECT_EQ(w->TabType(), ProprWtF::kProperties);
  const SplPubV::InputsState& in = SplPubV::Inputs();
  EXPECT_EQ(in.PressInScale.Input, 2);
  EXPECT_EQ(in.UsePressInput, 1);
  EXPECT_EQ(in.UseAnyInput, 1);
  // 0.16 MPa over the 16 mA between 4 and 20 is 0.01 MPa per mA; 20 mA over the 5300 Hz span of
  // input 2 turns that into about 3.77e-5 MPa per Hz.
  EXPECT_DOUBLE_EQ(in.PressInScale.Slope, 0.16 / 16 * 20 / 5300);
  EXPECT_EQ(Tab().ItemCaption(w->Row().Press), "Изб. давление, МПа");

  // Unconfirmed edits are gone on "Отмена" and on the next visit.
  Press(w->Row().CmdSetup);
  Type(w->Row().I1, "2");
  Press(w->Row().CmdCancel);
  Press(w->Row().CmdSetup);
  EXPECT_DOUBLE_EQ(stx::CDbl(Tab().Value(w->Row().I1)).value_or(-1), 4);
}

// Opens the window on the verification view with both inputs in use. Repeat is set to 1 so that
// one press of the measure command gives one reading, and the tests can put a different raw value
// behind each.
class ProprWtFSeries : public ProprWtFTest {
 protected:
  void SetUp() override {
    ProprWtFTest::SetUp();
    ConfigureInputs();
    w->Show();
    Press(w->Row().CmdTest);
    ASSERT_EQ(w->TabType(), ProprWtF::kVerification);
    Type(w->Row().Repeat, "1");
  }
  // One reading at a reference current, the inputs reading raw1 and raw2.
  void ReadAt(const std::string& ref, uint16_t raw1, uint16_t raw2) {
    // The simulated inputs change before the press, since the reading is taken while the press is
    // being handled.
    sim.SetAnalogInputs(raw1, raw2);
    Type(w->Row().Ref, ref);
    Press(w->Row().CmdMeasure);
  }
};

TEST_F(ProprWtFSeries, AReadingNeedsAReferenceAndTheSeriesWaitsBeforeEachReading) {
  // The message box appears and is answered inside the press, so the expected one is announced
  // beforehand.
  ui->ExpectMsgBox(ui::Containing("Вы забыли задать ток."), ui::vbOK);
  Press(w->Row().CmdMeasure);
  EXPECT_EQ(w->Readings(), 0);

  // Typed references below 0 and repeats outside 1..5 are refused.
  Type(w->Row().Repeat, "3");
  Type(w->Row().Ref, "4");
  const int64_t start = ui::NowMs();
  Press(w->Row().CmdMeasure);
  const int64_t took = ui::NowMs() - start;
  EXPECT_EQ(w->Readings(), 3);
  // Three readings have one first wait and two next waits. The upper bound leaves 3 s for the
  // readings themselves, so an extra long wait would show.
  EXPECT_GE(took, ProprWtF::kFirstWait + 2 * ProprWtF::kNextWait);
  EXPECT_LT(took, ProprWtF::kFirstWait + 2 * ProprWtF::kNextWait + 3000);
  EXPECT_EQ(Tab().CmdCaption(w->Row().CmdMeasure), "Измерить");
  EXPECT_EQ(w->TestIn[0].ListCount(), 3);
  EXPECT_TRUE(w->TestIn[0].Selected(2));
  EXPECT_EQ(w->lblPM[0].BackColor(), ProprWtF::kToggleReadyColor);
  // Reference, frequency, measured current and deviation: 2700.8 Hz is (2700.8 - 800) / 5280 * 20
  // = 7.2 mA, and that is 80 % away from the reference of 4 mA.
  EXPECT_EQ(w->TestIn[0].List(0), "   4.00   2700.8 7.200   80.00% ");

  // A failed second reading ends the series: one more line per list.
  Press(w->Row().CmdClear);
  EXPECT_EQ(w->TestIn[0].ListCount(), 0);
  EXPECT_FALSE(Tab().CmdEnabled(w->Row().CmdClear));
  // The unit's replies spoil between the first reading (at 20 s) and the second (at 30.5 s).
  const ui::TimerId spoil =
      ui::StartTimer(25000, [this] { sim.SetAnalogFault(stx::sim::CounterUnitSim::kAnalogShort, 1000); });
  // Answering No to the read error gives up the rest of the series; the reading already taken
  // stays in both lists.
  ui->ExpectMsgBox(ui::Containing(kReadErrorPrefix), ui::vbNo);
  Press(w->Row().CmdMeasure);
  ui::StopTimer(spoil);
  sim.SetAnalogFault(0, 0);
  EXPECT_EQ(w->Readings(), 1);
  EXPECT_EQ(w->TestIn[0].ListCount(), 1);
  EXPECT_EQ(w->TestIn[1].ListCount(), 1);
}

TEST_F(ProprWtFSeries, TwoReadingsAdjustTheInputsExactlyAndRestoreUndoesIt) {
  // Both inputs start from ranges that differ from the fit's result, so the values checked below
  // can come from the adjustment alone.
  SplPubV::Inputs().InputRanges[0] = {810, 5300};
  SplPubV::Inputs().InputRanges[1] = {790, 5200};
  ReadAt("4", 18560, 18560);
  ReadAt("20", 60800, 60800);
  ASSERT_EQ(w->Readings(), 2);
  ui->ExpectMsgBox(ui::Containing("Подстройка заверешена.\r\n\r\nВход №1: подстроен.\r\nВход №2: подстроен."),
                   ui::vbOK);
  Press(w->Row().CmdAdjust);
  const SplPubV::InputsState& in = SplPubV::Inputs();
  // The fitted line passes through both points: 1856 Hz at 4 mA and 6080 Hz at 20 mA give 4224 /
  // 16 = 264 Hz per mA, hence a zero of 1856 - 4 * 264 = 800 Hz and a span of 20 * 264 = 5280 Hz.
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(in.InputRanges[i].Zero, 800);
    EXPECT_DOUBLE_EQ(in.InputRanges[i].Span, 5280);
  }
  EXPECT_DOUBLE_EQ(in.TempInScale.Zero, 800);
  EXPECT_TRUE(w->RestoreAvailable());
  EXPECT_EQ(w->TestIn[0].List(1), "   20.00  6080.0 20.000  0.00% ");

  ui->ExpectMsgBox(ui::Containing("Kалибровочные коэффициенты восстановлены"), ui::vbOK);
  Press(w->Row().CmdRestore);
  EXPECT_DOUBLE_EQ(in.InputRanges[0].Zero, 800);  // the copy made at load: the defaults
  EXPECT_FALSE(w->RestoreAvailable());
  EXPECT_FALSE(Tab().CmdEnabled(w->Row().CmdRestore));
}

TEST_F(ProprWtFSeries, FitsThatCannotBeRightAreRefusedAndAWideScatterIsAsked) {
  struct Case {
    const char* name;
    uint16_t raw4, raw20, raw12;
    std::vector<std::string> boxes;
    std::vector<int> answers;
    bool adjusted;
  };
  // The first case falls by 264 Hz per mA; the second rises from 1000 to 1480 Hz over 16 mA, 30 Hz
  // per mA. Both are refused outright. In the scatter cases the reading at 12 mA is 4100 Hz, 132
  // Hz above the 3968 Hz of the line through the other two, and the operator decides for each
  // input.
  const Case cases[] = {
      {"falling line",
       60800,
       18560,
       0,
       {"Вход №1: ошибочные данные - подстройка невозможна.", "Вход №2: ошибочные данные - подстройка невозможна."},
       {ui::vbOK, ui::vbOK},
       false},
      {"30 Hz per mA",
       10000,
       14800,
       0,
       {"Вход №1: ошибочные данные - подстройка невозможна.", "Вход №2: ошибочные данные - подстройка невозможна."},
       {ui::vbOK, ui::vbOK},
       false},
      {"scatter, refused",
       18560,
       60800,
       41000,
       {"Вход №1: cлишком большая погрешность! (", "Вход №2: cлишком большая погрешность! ("},
       {ui::vbNo, ui::vbNo},
       false},
      {"scatter, taken",
       18560,
       60800,
       41000,
       {"Вход №1: cлишком большая погрешность! (", "Вход №2: cлишком большая погрешность! (", "Подстройка заверешена."},
       {ui::vbYes, ui::vbYes, ui::vbOK},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check at the end compares with 800, so an adjustment taken in an earlier case must not
    // carry over.
    SplPubV::Inputs().InputRanges[0] = {800, 5280};
    // The clear command is off while there are no readings, and Press insists on an enabled
    // command, so the first case skips it.
    if (w->Readings() > 0) Press(w->Row().CmdClear);
    ReadAt("4", c.raw4, c.raw4);
    ReadAt("20", c.raw20, c.raw20);
    // A raw value of 0 stands for no third reading.
    if (c.raw12) ReadAt("12", c.raw12, c.raw12);
    // The boxes come in the order of the inputs. The closing message follows when an adjustment
    // was made, so the refused cases do not expect it.
    for (size_t i = 0; i < c.boxes.size(); ++i) ui->ExpectMsgBox(ui::Containing(c.boxes[i]), c.answers[i]);
    Press(w->Row().CmdAdjust);
    EXPECT_EQ(SplPubV::Inputs().InputRanges[0].Zero != 800, c.adjusted);
  }
}

}  // namespace

namespace {

TEST_F(ProprWtFSeries, TheTogglesTickTheListsWhichScrollTogetherAndRefusedEntriesStayInEdit) {
  ReadAt("4", 18560, 18560);
  ReadAt("20", 60800, 60800);
  ReadAt("12", 41000, 41000);
  ui::ListBox& list = w->TestIn[0];
  // One unticked line is enough to turn the toggle to "+". A click then ticks every line and shows
  // "-", and the next click unticks them all.
  list.Selected(1, false);
  EXPECT_EQ(w->lblPM[0].Caption(), "+");
  ui::input::Click(w->lblPM[0]);
  EXPECT_TRUE(list.Selected(1));
  EXPECT_EQ(w->lblPM[0].Caption(), "-");
  ui::input::Click(w->lblPM[0]);
  for (int j = 0; j < 3; ++j) EXPECT_FALSE(list.Selected(j)) << j;
  EXPECT_EQ(w->lblPM[0].Caption(), "+");
  // Nothing ticked in list 1: its input stays as it is, without a word; list 2 is fitted.
  ui->ExpectMsgBox(ui::Containing("Вход №2: cлишком большая погрешность! (0."), ui::vbNo);
  Press(w->Row().CmdAdjust);
  // Input 1 had nothing to fit and the fit of input 2 was declined, so nothing was changed that
  // could be restored.
  EXPECT_FALSE(w->RestoreAvailable());

  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 2; ++i) w->TestIn[i].AddItem("x");
  w->TestIn[1].TopIndex(5);
  // The scroll event is raised by hand, as the display does when the operator scrolls; its handler
  // carries the position over to the other list.
  if (w->TestIn[1].OnScroll) w->TestIn[1].OnScroll();
  EXPECT_EQ(w->TestIn[0].TopIndex(), w->TestIn[1].TopIndex());

  struct Case {
    int16_t row;
    const char* typed;
    bool accepted;
  };
  // Repeats from 1 to 5 and references from 0 upwards are accepted, with 5 and 0 themselves still
  // allowed.
  for (const Case c : {Case{w->Row().Repeat, "6", false}, Case{w->Row().Repeat, "0", false},
                       Case{w->Row().Repeat, "5", true}, Case{w->Row().Ref, "-1", false},
                       Case{w->Row().Ref, "0", true}}) {
    SCOPED_TRACE(c.typed);
    Type(c.row, c.typed);
    EXPECT_EQ(Part<ui::TextBox>(Tab(), "EditVal").Visible(), !c.accepted);
    // A refused entry is still in edit; Escape drops it so that the next case can open its own
    // row.
    if (!c.accepted) ui::input::Key(*w, ui::vbKeyEscape);
  }
}

TEST_F(ProprWtFTest, LeavingTheWindowDropsToThePropertiesAndClosingKeepsItsPlace) {
  WinPos()[ProprWtF::kSlot] = {700, 800, 8000, 2000};
  w->Show();
  EXPECT_DOUBLE_EQ(w->Left(), 700);
  EXPECT_DOUBLE_EQ(w->Width(), 8000);
  Press(w->Row().CmdSetup);
  Type(w->Row().I1, "2");
  // Another window becomes active: the unconfirmed edit is gone.
  if (w->OnDeactivate) w->OnDeactivate();
  EXPECT_EQ(w->TabType(), ProprWtF::kProperties);
  w->TabType(ProprWtF::kSettings);
  EXPECT_DOUBLE_EQ(stx::CDbl(Tab().Value(w->Row().I1)).value_or(-1), 4);
  // A number that is no view leads to the properties.
  w->TabType(7);
  EXPECT_EQ(w->TabType(), ProprWtF::kProperties);
  w->Move(900, 1000, 8100, w->Height());
  w->Unload();
  EXPECT_EQ(w->TabType(), ProprWtF::kNone);
  // The slot keeps its numbers as float, so the comparison is made in float as well.
  EXPECT_FLOAT_EQ(WinPos()[ProprWtF::kSlot].Left, 900);
  EXPECT_FLOAT_EQ(WinPos()[ProprWtF::kSlot].Width, 8100);
  // The window keeps no height: a slot with none, as its load writes it, still gives the place.
  WinPos()[ProprWtF::kSlot] = {100, 200, 6000, 0};
  // The same object is shown again after its unload; it loads anew and takes its place from the
  // slot.
  w->Show();
  EXPECT_DOUBLE_EQ(w->Left(), 100);
  EXPECT_DOUBLE_EQ(w->Top(), 200);
  EXPECT_DOUBLE_EQ(w->Width(), 6000);
}

}  // namespace
