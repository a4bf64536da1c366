// The LIM window as it opens against the simulated meter: its rows and lists, the checksum row, the error labels,
// the arrangement and place of the window, the geometry of each mounting scheme and the pipe template editor.
#include <algorithm>
#include <string>
#include <vector>

#include "drivers/bitbus_mass/register.h"
#include "lim_view_fixture.h"
#include "platform/ui/input.h"
#include "platform/ui/system.h"

namespace limview {
namespace {

// Captions in row order, so one comparison checks the number, the wording and the order of the
// rows.
std::vector<std::string> Titles(const QRNEdit& t) {
  std::vector<std::string> r;
  for (int16_t i = 0; i < t.ItemCount(); ++i) r.push_back(t.ItemCaption(i));
  return r;
}
std::vector<std::string> ListOf(const QRNEdit& t, int16_t row) { return t.Item(row)->ListVal(); }

using LimFrameTest = LimViewTest;

// The captions are compared byte for byte, so a Latin letter among the Cyrillic ones has to stay
// as it is, although it looks the same on screen.
TEST_F(LimFrameTest, OpensWithItsRowsCommandsAndLabels) {
  auto w = Open();
  EXPECT_TRUE(w->ReadOk());
  EXPECT_EQ(w->Caption(), "ЛИМ-1   объект №1");
  ASSERT_EQ(w->ParamDev.ItemCount(), 31);
  const auto dev = Titles(w->ParamDev);
  EXPECT_EQ(dev[10], "Схема уcтановки датчиков");     // a Latin c
  EXPECT_EQ(dev[22], "Kонстанта преобр. Кр, имп/л");  // a Latin K
  EXPECT_EQ(dev[30], "Смещение нуля dT0, мкс");
  EXPECT_EQ(ListOf(w->ParamDev, w->mRowProbeV), (std::vector<std::string>{"Низкoe", "Высокoe"}));
  const auto freq = ListOf(w->ParamDev, w->mRowProbeF);
  // Spot checks at both ends and in the middle: with the count fixed at 47, an entry lost or added
  // between them shifts a later one.
  ASSERT_EQ(freq.size(), 47u);
  EXPECT_EQ(freq[0], "200 кГц");
  EXPECT_EQ(freq[1], "204 кГц");
  EXPECT_EQ(freq[18], "313 кГц");
  EXPECT_EQ(freq[45], "2000 кГц");
  EXPECT_EQ(freq[46], "2500 кГц");
  EXPECT_FALSE(w->ParamDev.CanEdit(w->mRowDate));
  EXPECT_FALSE(w->ParamDev.CanEdit(w->mRowTime));
  ASSERT_EQ(w->ParamDev.CmdCount(), 4);
  EXPECT_EQ(w->ParamDev.CmdCaption(w->mCmdTmpl), "Шаблон");
  // No checksum-list row: no checksum row and no checksum read; the other rows in order.
  EXPECT_EQ(w->mRowCrc, -1);
  // 99 is the register that the checksum test below puts in its list row. An index of -1 stands
  // for a row that is not there.
  EXPECT_FALSE(Sent(4, 99));
  const auto ext = Titles(w->ParamExt);
  ASSERT_EQ(ext.size(), 15u);
  EXPECT_EQ(ext[0], "Режим работы");
  EXPECT_EQ(ext[1], "Mодель датчиков");  // a Latin M
  EXPECT_EQ(ext[14], "Тип жидкости");
  EXPECT_EQ(w->ParamExt.CmdCount(), 0);
  // The labels: four, numbered, with the error texts, spread over ParamExt's width after the title.
  ASSERT_EQ(w->lblErr.UBound(), 3);
  EXPECT_EQ(w->lblErr[2].Caption(), "2");
  EXPECT_EQ(w->lblErr[3].ToolTipText(), "Q > Qмакс");
  // The width left beside the title is divided by 4.5 for the four labels. With a list 500 wide
  // and a title of 50 they would stand 100 apart.
  const double step = (w->ParamExt.Width() - w->lblErrTtl.Width()) / 4.5;
  EXPECT_NEAR(w->lblErr[1].Left() - w->lblErr[0].Left(), step, 0.01);
  EXPECT_EQ(w->lblErrTtl.Top(), w->ParamExt.Height() + 30);
  EXPECT_EQ(w->ParamExt.Left(), w->ParamDev.Width());
  // The water rows from the hand-set temperature.
  EXPECT_NEAR(Num(w->ParamExt, w->mRowTemp), 22, 1e-4);
  // Read: every command enabled.
  for (int16_t c : {w->mCmdRead, w->mCmdWrite, w->mCmdSet, w->mCmdTmpl}) EXPECT_TRUE(w->ParamDev.CmdEnabled(c));
  EXPECT_TRUE(w->ParamGmc.CmdEnabled(w->mCmdCal));
}

// The row turns red when the value read differs from the listed one: 0x1A2B against 0x1A2C does,
// and so does the 0 left by a failed read against 0x1A2B.
TEST_F(LimFrameTest, TheChecksumRowShowsWhatWasReadAgainstTheList) {
  struct Case {
    int32_t expected;
    bool silent;
    std::string text;
    bool red;
  } cases[] = {{0x1A2B, false, "0x1A2B", false}, {0x1A2C, false, "0x1A2B", true}, {0x1A2B, true, "0x0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The list and the row's index into it must be in place before Open, since they decide whether
    // the window gets a checksum row at all.
    Crc16List() = {Crc16Row{"ЛИМ", c.expected, 99, 0}};
    snr->CRC16LSTnr(0);
    meter.SetInput(99, 0x1A2B);
    meter.SetRefused({});
    if (c.silent) {
      // A register outside the map answers with an exception: the box, and the checksum 0.
      Crc16List()[0].Register = 98;
      // Only the start of the message is fixed; what follows it is left open. The expectation has
      // to stand before Open, which does the reading.
      ui->ExpectMsgBox(ui::Containing("Ошибка при чтении контрольной суммы из прибора.\r\n\r\n"), ui::vbOK)
          .WithTitle(ui::Exactly("VerId"));
    }
    auto w = Open();
    ASSERT_GE(w->mRowCrc, 0);
    EXPECT_EQ(w->mRowCrc, 0);
    // One more than the 15 rows without a checksum. The new row takes index 0, so the others move
    // down by one.
    EXPECT_EQ(w->ParamExt.ItemCount(), 16);
    EXPECT_EQ(w->ParamExt.Text(w->mRowCrc), c.text);
    // Comparing two truth values also catches a matching checksum that is shown in red.
    EXPECT_EQ(w->ParamExt.ItemColorVal(w->mRowCrc) == ViewFLIM::kRed, c.red);
    EXPECT_FALSE(w->ParamExt.CanEdit(w->mRowCrc));
  }
}

// 5 is binary 0101, so labels 0 and 2 light up and 1 and 3 stay dark. Bold type is taken as the
// sign of a lit label.
TEST_F(LimFrameTest, ErrorLabelsLightTheirBitsOnly) {
  meter.SetInput(304, 5);
  auto w = Open();
  auto lit = [&] {
    std::vector<bool> r;
    for (int i = 0; i <= w->lblErr.UBound(); ++i) r.push_back(w->lblErr[i].GetFont().bold);
    return r;
  };
  EXPECT_EQ(lit(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(w->lblErr[0].ForeColor(), 0x0000FFu);
  EXPECT_EQ(w->lblErr[0].BackStyle(), ui::vbOpaque);
  EXPECT_EQ(w->lblErr[1].ForeColor(), 0x808080u);
  EXPECT_EQ(w->lblErr[1].BackStyle(), ui::vbTransparent);
  // The low four bits of 0xFFF0 are clear, so all four labels go out although every higher bit is
  // set. This also shows that a lit label is switched back.
  w->ShowErrBits(0xFFF0);
  EXPECT_EQ(lit(), (std::vector<bool>(4, false)));
}

// Two arrangements of one window: first the full ParamDev sets the common bottom line, then it is
// emptied and the right column sets it.
TEST_F(LimFrameTest, BothColumnsEndOnOneLine) {
  auto w = Open();
  // The geometry of a Z-scheme is short: ParamDev at the top, ParamGmc bottom-aligned with it.
  EXPECT_EQ(w->ParamDev.Top(), 0);
  EXPECT_NEAR(w->ParamGmc.Top() + w->ParamGmc.Height(), w->ParamDev.Height(), 1e-6);
  // A ParamDev shorter than the right column moves down to end with it.
  w->ParamDev.Clear();
  w->ParamDev.RePaint();
  w->ArrangeLists();
  const double h = w->ParamGmc.Height() + w->lblErrTtl.Height() + 30;
  EXPECT_NEAR(w->ParamDev.Top() + w->ParamDev.Height(), h, 1e-6);
  EXPECT_NEAR(w->ParamGmc.Top() + w->ParamGmc.Height(), h, 1e-6);
  EXPECT_NEAR(w->ScaleHeight(), h, 1);
}

TEST_F(LimFrameTest, TheWindowTakesItsSlotsPlacePulledOntoTheScreen) {
  {
    // The inner block ends this window before the slot is filled below, so nothing it does while
    // closing can overwrite the saved place.
    auto w = Open();
    // Never saved: the design place, the width of the two columns.
    EXPECT_EQ(w->Left(), 600);
    EXPECT_EQ(w->Top(), 600);
    // Width less ScaleWidth is what the frame takes up; added to the two columns it gives the
    // outer width.
    EXPECT_NEAR(w->Width(), w->ParamExt.Left() + w->ParamExt.Width() + (w->Width() - w->ScaleWidth()), 1);
  }
  const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight();
  // The saved corner lies 100 short of the right and bottom edges, so a window of any real size
  // would run off the screen. It must be moved until its far edges meet the screen's.
  WinPos()[ViewFLIM::kSlot] = WinPosRec{static_cast<float>(sw - 100), static_cast<float>(sh - 100), 9000, 6000};
  auto w = Open();
  EXPECT_NEAR(w->Left() + w->Width(), sw, 1);
  EXPECT_NEAR(w->Top() + w->Height(), sh, 1);
  EXPECT_GE(w->Left(), 0);
  // The corrected place goes back into the slot while the window is still open.
  EXPECT_NEAR(WinPos()[ViewFLIM::kSlot].Left, w->Left(), 1);
  EXPECT_NEAR(WinPos()[ViewFLIM::kSlot].Top, w->Top(), 1);
}

// Scheme 0 leaves the list empty and without a command, while 6 has no rows either but keeps the
// caption and the calibration. Scheme 4 is scheme 3 without the roughness row.
TEST_F(LimFrameTest, GeometryOfEachScheme) {
  struct Case {
    int scheme;
    std::string caption;
    std::vector<std::string> rows;
    bool cmd;
  } cases[] = {
      {0, "", {}, false},
      {1,
       "Геометрия",
       {"Длина окружности, мм", "Диаметр наружный, мм", "Материал стенки", "Толщина стенки, мм", "Материал покрытия",
        "Толщина покрытия, мм", "Осевая база, мм", "Рекоменд. осевая база, мм", "Шероховатость, мм",
        "Фазовая скорость, км/с"},
       true},
      {3,
       "Геометрия",
       {"Длина окружности, мм", "Диаметр наружный, мм", "Толщина стенки, мм", "База прибора, мм", "Осевая база, мм",
        "Рекоменд. осевая база, мм", "Шероховатость, мм"},
       true},
      {4,
       "Геометрия",
       {"Длина окружности, мм", "Диаметр наружный, мм", "Толщина стенки, мм", "База прибора, мм", "Осевая база, мм",
        "Рекоменд. осевая база, мм"},
       true},
      {5, "Геометрия", {"Диаметр внутренний, мм", "База прибора, мм", "Аксиальная база прибора, мм"}, true},
      {6, "Геометрия", {}, true},
  };
  // Set once for all the schemes: the window has to hold the inner diameter even where no row
  // shows it. Only scheme 5 is checked for a row with the value.
  meter.SetChannelFloat(0, 181, 81.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    // The scheme is read when the window opens, so every case sets the register first and opens a
    // window of its own.
    meter.SetChannelHolding(0, 162, static_cast<uint16_t>(c.scheme));
    auto w = Open();
    EXPECT_EQ(w->Scheme(), c.scheme);
    EXPECT_EQ(w->ParamGmc.Caption(), c.caption);
    EXPECT_EQ(Titles(w->ParamGmc), c.rows);
    EXPECT_EQ(w->ParamGmc.CmdCount(), c.cmd ? 1 : 0);
    if (c.cmd) {
      EXPECT_EQ(w->ParamGmc.CmdCaption(w->mCmdCal), "Калибровка");
    }
    EXPECT_FLOAT_EQ(w->InnerDmr(), 81.5f);
    if (c.scheme == 5) {
      EXPECT_NEAR(Num(w->ParamGmc, w->mGeoInner), 81.5, 1e-4);
    }
  }
}

TEST_F(LimFrameTest, GeometryValuesLiningAxialBaseAndPhaseVelocity) {
  struct Case {
    int lining;
    float axial, recommended;
    int variant;
    bool liningEditable, axialRed;
    float phase;
  } cases[] = {{0, 120.0f, 123.5f, 0, false, true, 2.5f}, {2, 120.0f, 123.0f, 1, true, false, 3.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lining);
    meter.SetChannelHolding(0, 164, static_cast<uint16_t>(c.lining));
    meter.SetChannelFloat(0, 185, c.axial);
    meter.SetChannelInputFloat(0, 195, c.recommended);
    meter.SetChannelHolding(0, 139, static_cast<uint16_t>(c.variant));
    meter.SetChannelFloat(0, 140, 2.5f);
    meter.SetChannelFloat(0, 146, 3.1f);
    meter.SetChannelFloat(0, 173, 1.5f);
    auto w = Open();
    EXPECT_EQ(w->ParamGmc.CanEdit(w->mGeoLiningT), c.liningEditable);
    const ui::Color lining = w->ParamGmc.ItemColorVal(w->mGeoLiningT);
    EXPECT_EQ(lining, c.liningEditable ? w->ParamGmc.ColorValue() : ViewFLIM::kNoLining);
    EXPECT_EQ(w->ParamGmc.ItemColorTtl(w->mGeoLiningT),
              c.liningEditable ? w->ParamGmc.ColorTitle() : ViewFLIM::kNoLining);
    EXPECT_EQ(w->ParamGmc.ItemColorTtl(w->mGeoAxial) == ViewFLIM::kRed, c.axialRed);
    EXPECT_NEAR(Num(w->ParamGmc, w->mGeoPhase), c.phase, 1e-6);
    // Without a lining the thickness row is locked and recoloured, but it still shows the 1.5 that
    // the meter holds.
    EXPECT_NEAR(Num(w->ParamGmc, w->mGeoLiningT), 1.5, 1e-6);
    EXPECT_EQ(w->ParamGmc.Text(w->mGeoWallMat), "Ст.углер.");
  }
}

// The editor borrows ParamGmc from the geometry, so the row and command indexes of one are valid
// only until the other is shown. Both ways out, cancelling and accepting, are tried on the same
// window.
TEST_F(LimFrameTest, TheTemplateEditorKeepsOrStoresTheTemplate) {
  auto w = Open();
  w->EditTemplate();
  EXPECT_EQ(w->ParamGmc.Caption(), "Настройка шаблона");
  // Two general rows and two sections of six, each with its heading: the headings stand at 2 and
  // 8, and 8 + 6 = 14.
  ASSERT_EQ(w->ParamGmc.ItemCount(), 14);
  EXPECT_EQ(Titles(w->ParamGmc)[2], "Участок №1");
  EXPECT_EQ(Titles(w->ParamGmc)[8], "Участок №2");
  EXPECT_EQ(w->ParamGmc.ItemColorTtl(w->mTplHead[1]), ViewFLIM::kWhite);
  EXPECT_FALSE(w->ParamGmc.CanEdit(w->mTplHead[0]));
  // The calibration command gives way to the editor's own commands and gets an index again once
  // the geometry is back.
  EXPECT_EQ(w->mCmdCal, -1);
  EXPECT_FALSE(w->ParamGmc.CmdEnabled(w->mCmdAccept));
  EXPECT_FALSE(w->ParamDev.Enabled());
  EXPECT_FALSE(w->ParamExt.Enabled());
  // Defaults: empty texts, zeros, no material chosen.
  EXPECT_EQ(w->ParamGmc.Text(w->mTplGroup), "");
  EXPECT_EQ(Num(w->ParamGmc, w->mTplCirc[0]), 0);
  EXPECT_EQ(Num(w->ParamGmc, w->mTplMat[1]), -1);
  // "Отмена" keeps every setting.
  Enter(w->ParamGmc, w->mTplCirc[0], Variant(300.0f));
  // Accept was disabled on opening; the first change enables it.
  EXPECT_TRUE(w->ParamGmc.CmdEnabled(w->mCmdAccept));
  w->ParamGmc.OnCmdPress(w->mCmdCancel);
  EXPECT_EQ(Cfg().TmplCircumference[0], 0);
  EXPECT_EQ(w->ParamGmc.Caption(), "Геометрия");
  EXPECT_GE(w->mCmdCal, 0);
  EXPECT_TRUE(w->ParamDev.Enabled());
  // "Принять" after section 2 only: section 1 stored again as it was, section 2 replaced.
  Cfg().TmplCircumference = {150.0f, 0};
  Cfg().TmplMaterial = {1, -1};
  // The settings above must be stored before this press, because the editor takes its starting
  // values from them. That is how section 1 can come back as 150 and material 1 untouched.
  w->ParamDev.OnCmdPress(w->mCmdTmpl);
  Enter(w->ParamGmc, w->mTplCirc[1], Variant(400.0f));
  // The material is entered as a whole number and stored as that number, where -1 means none
  // chosen.
  Enter(w->ParamGmc, w->mTplMat[1], Variant::FromLong(4));
  Enter(w->ParamGmc, w->mTplSubgroup, Variant(std::string("Стенд")));
  w->ParamGmc.OnCmdPress(w->mCmdAccept);
  EXPECT_EQ(Cfg().TmplCircumference[0], 150.0f);
  EXPECT_EQ(Cfg().TmplCircumference[1], 400.0f);
  EXPECT_EQ(Cfg().TmplMaterial[0], 1);
  EXPECT_EQ(Cfg().TmplMaterial[1], 4);
  EXPECT_EQ(Cfg().TmplSubgroup, "Стенд");
  EXPECT_EQ(Cfg().TmplGroup, "");
}

// Scheme 5 is the U-bend. Cancelling must bring back its three geometry rows and leave the stored
// wall thickness at 0.
TEST_F(LimFrameTest, UnderTheUBendAChangedTemplateDoesNotEnableAccept) {
  meter.SetChannelHolding(0, 162, 5);
  auto w = Open();
  w->EditTemplate();
  Enter(w->ParamGmc, w->mTplWall[0], Variant(4.0f));
  EXPECT_FALSE(w->ParamGmc.CmdEnabled(w->mCmdAccept));
  w->ParamGmc.OnCmdPress(w->mCmdCancel);
  EXPECT_EQ(w->ParamGmc.ItemCount(), 3);
  EXPECT_EQ(Cfg().TmplWall[0], 0);
}

// Entering one of the two values locks the other and marks the entered one red, so only one of
// them can be changed at a time.
TEST_F(LimFrameTest, TheCircumferenceAndTheOuterDiameterLockEachOther) {
  auto w = Open();
  Enter(w->ParamGmc, w->mGeoCirc, Variant(200.0f));
  EXPECT_FALSE(w->ParamGmc.CanEdit(w->mGeoOuter));
  EXPECT_TRUE(w->ParamGmc.CanEdit(w->mGeoCirc));
  EXPECT_EQ(w->ParamGmc.ItemColorVal(w->mGeoCirc), ViewFLIM::kRed);
  // Showing the geometry again builds the rows anew and drops the lock, so that the outer diameter
  // can be entered and the opposite direction tried.
  w->ShowGeometry(3);
  Enter(w->ParamGmc, w->mGeoOuter, Variant(60.0f));
  EXPECT_FALSE(w->ParamGmc.CanEdit(w->mGeoCirc));
}

TEST_F(LimFrameTest, WithoutAGoodReadOnlyReadAndTemplateStayEnabled) {
  // -1 keeps the meter silent for every request until ClearFaults, unlike a positive count, which
  // runs out.
  meter.SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора."), ui::vbOK).WithTitle(ui::Exactly("ParamDevRead"));
  auto w = Open();
  // The faults are lifted only after the opening has failed, so that the read command further down
  // gets an answer.
  meter.ClearFaults();
  EXPECT_FALSE(w->ReadOk());
  // The lists were filled from the image all the same.
  EXPECT_EQ(w->ParamDev.ItemCount(), 31);
  EXPECT_EQ(w->Caption(), "ЛИМ-1   объект №1");
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdWrite));
  EXPECT_FALSE(w->ParamDev.CmdEnabled(w->mCmdSet));
  EXPECT_TRUE(w->ParamDev.CmdEnabled(w->mCmdRead));
  EXPECT_TRUE(w->ParamDev.CmdEnabled(w->mCmdTmpl));
  // A read that succeeds enables them.
  w->ParamDev.OnCmdPress(w->mCmdRead);
  EXPECT_TRUE(w->ReadOk());
  EXPECT_TRUE(w->ParamDev.CmdEnabled(w->mCmdWrite));
}

// The hook records the address of the form it is given, which proves that this very window is
// offered and not just any form.
TEST_F(LimFrameTest, ADoubleClickOffersToPrintTheWindow) {
  auto w = Open();
  ui::Form* printed = nullptr;
  DevCore().PrintForm = [&](ui::Form& f) { printed = &f; };
  // Stops the test before a handler that was never set is called.
  ASSERT_TRUE(w->OnDblClick);
  w->OnDblClick();
  EXPECT_EQ(printed, w.get());
}

// ViewDev returns only after the modal window has closed, so the checks inside the handler see the
// state while it is open and those after the call see the state afterwards.
TEST_F(LimFrameTest, TheDriverOpensTheWindowWithTheMenuBarDisabled) {
  BbmDrivers::RegisterLim();
  std::vector<bool> bar;
  DevCore().MainBarEnabled = [&](bool on) { bar.push_back(on); };
  // Without this flag the test could pass with no window opened, since the handler's checks would
  // simply not run.
  bool shown = false;
  ui->ExpectModal("ViewFLIM", [&](ui::Form& f) {
    shown = true;
    auto& w = dynamic_cast<ViewFLIM&>(f);
    EXPECT_TRUE(w.Topmost());
    EXPECT_TRUE(w.ReadOk());
    // Only the switching off has happened by now; the switching on is added once the window is
    // gone.
    EXPECT_EQ(bar, (std::vector<bool>{false}));
    ui::input::Close(f);
  });
  // The row bound to the driver, which reads it again afterwards.
  snr->Device(std::shared_ptr<DeviceDriver>(&lim, [](DeviceDriver*) {}));
  // Emptying the log ties the last request checked below to this call.
  meter.ClearRequests();
  lim.ViewDev(*snr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(bar, (std::vector<bool>{false, true}));
  // The row is read again after the window closed: K is the last thing asked.
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked().back(), (std::pair{3, 140}));
  EXPECT_GT(WinPos()[ViewFLIM::kSlot].Width, 0);
  // The pointer given to the row has a deleter that does nothing, because lim belongs to the
  // fixture; it is taken back here so that the row keeps no reference to it. The view registered
  // at the start is withdrawn as well.
  snr->Device(nullptr);
  drv::RegisterView(OvLIMC::kTypeCode, nullptr);
}

}  // namespace
}  // namespace limview
