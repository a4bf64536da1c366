// The transmitter's service window on the headless window model against the simulated transmitter: what a read
// shows, what an edit changes, which groups a write sends, "Установить Кр", the lamps and the failure boxes.
#include <cmath>

#include "tests/drivers/bitbus_mass/view_fixture.h"

namespace masstest {
namespace {

namespace ui = stx::ui;
using stx::Variant;

TEST_F(ViewTest, AReadShowsTheTransmitterInBothUnits) {
  sim.SetByteOrder(1);
  sim.SetK(250);
  sim.SetPulseWeight(0.004f);
  sim.SetReadings(1000.0f, 0.9979f, 22.1f, 1002.0f);
  auto& v = Open();
  EXPECT_EQ(v.Caption(), snr->DevName() + "  №3112233");
  EXPECT_TRUE(v.CommandsEnabled());
  EXPECT_EQ(Num(v.ParamDev, v.mRowAddr), 1);
  EXPECT_EQ(Num(v.ParamDev, v.mRowOrder), 1);
  EXPECT_EQ(v.ParamDev.Text(v.mRowOrder), "3-4 1-2");
  EXPECT_EQ(v.ParamDev.Text(v.mRowProcess), "Массовый расход");
  EXPECT_DOUBLE_EQ(Num(v.ParamDev, v.mRowMaxQ), 136 * 60);
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowK)), 250.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowPulse)), 0.004f);
  EXPECT_EQ(v.ParamUnit.Text(v.mRowMassUnit), "кг/ч");
  EXPECT_EQ(v.ParamUnit.Text(v.mRowVolUnit), "л/ч");
  EXPECT_EQ(v.ParamUnit.Text(v.mRowDensUnit), "г/см3");
  EXPECT_EQ(v.ParamUnit.Text(v.mRowTempUnit), "Градус Цельсия (°C)");
  EXPECT_EQ(v.ParamCUM.ItemCaption(v.mRowCumTemp), "Температура (°C)");
  EXPECT_EQ(v.ParamCUM.ItemCaption(v.mRowCumMass), "Массовый расход (кг/ч)");
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamSUM, v.mRowSumDens)), 0.9979f);
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamSUM, v.mRowSumTemp)), 22.1f);
  EXPECT_EQ(v.ParamSUM.ItemCaption(v.mRowSumTemp), "Температура (°С)");
  EXPECT_EQ(snr->SignalMode(), 4);
  EXPECT_FALSE(v.TestLB.Visible());
  EXPECT_EQ(v.lblErr.Count(), 15);
}

TEST_F(ViewTest, UnitsOfTheReadingsByTheTable) {
  struct Case {
    uint16_t densUnit, tempUnit;
    float dens, temp;
    double kgl, celsius;
    const char* tempTitle;
  };
  const Case cases[] = {
      {104, 34, 10.0f, 527.67f, 1.0, 20.0, "Температура (°Ra)"},  // degrees API, Rankine
      {92, 33, 998.2f, 68.0f, 0.9982, 20.0, "Температура (°F)"},  // kg/m3
      {99, 35, 1.0f, 293.15f, 1.186552843, 20.0, "Температура (K)"},
      {200, 40, 1.0f, 20.0f, 0.0, 0.0, "Температура"},  // codes the tables lack
  };
  for (const auto& c : cases) {
    sim.SetHolding(39, c.densUnit);
    sim.SetHolding(40, c.tempUnit);
    sim.SetReadings(0, c.dens, c.temp, 0);
    auto& v = Open();
    EXPECT_NEAR(Num(v.ParamSUM, v.mRowSumDens), c.kgl, 1e-6) << c.densUnit;
    EXPECT_NEAR(Num(v.ParamSUM, v.mRowSumTemp), c.celsius, 1e-3) << c.tempUnit;
    EXPECT_EQ(v.ParamCUM.ItemCaption(v.mRowCumTemp), c.tempTitle);
    v.UnloadSilently();
  }
}

TEST_F(ViewTest, LampsFollowTheStatusWord) {
  struct Case {
    uint16_t status;
    std::vector<int> lit;
    bool titleLit;
  };
  const Case cases[] = {{2, {}, false}, {0x8001, {0, 15}, true}, {0x0404, {2, 10}, true}, {0, {}, false}};
  for (const auto& c : cases) {
    sim.SetStatus(c.status);
    auto& v = Open();
    EXPECT_EQ(v.lblErrTtl.ForeColor(), c.titleLit ? v.ParamCUM.ColorCaption() : 0xC0C0C0) << c.status;
    for (int i = 0; i <= 15; ++i) {
      if (i == 1) {
        EXPECT_FALSE(v.lblErr.Exists(1));
        continue;
      }
      const bool on = std::find(c.lit.begin(), c.lit.end(), i) != c.lit.end();
      EXPECT_EQ(v.lblErr[i].BackStyle() == ui::vbOpaque, on) << c.status << " lamp " << i;
      EXPECT_EQ(v.lblErr[i].ForeColor(), on ? 0x0000FFu : 0x808080u);
    }
    EXPECT_EQ(v.lblErr[15].ToolTipText(), "Power reset occurred");
    v.UnloadSilently();
  }
}

TEST_F(ViewTest, KTypedSetsThePulseWeightAndWritesGroup32Alone) {
  // The Кр written here is far from the transmitter's on purpose: the operator agrees to it.
  ui->ExpectMsgBox(ui::Containing("более чем в полтора раза"), ui::vbYes).Repeatedly();
  auto& v = Open();
  TypeInto(v.ParamDev, v.mRowK, "250");
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowPulse)), 0.004f);
  EXPECT_EQ(v.ParamDev.ItemColorVal(v.mRowK), ViewFMass::kRed);
  EXPECT_TRUE(v.KChanged());
  sim.ClearRequests();
  Press(v.ParamTest, v.mCmdWrite);
  const auto reqs = Reqs(sim.Requests());
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0], (Req{16, 1100}));
  EXPECT_EQ(std::count_if(reqs.begin(), reqs.end(), [](const Req& r) { return r.fn == 16; }), 1);
  EXPECT_EQ(sim.K(), 250.0f);
  EXPECT_FALSE(v.KChanged()) << "the read after the write clears it";
}

// "Кр" and "Вес импульса" in pulses per litre and litres per pulse whatever unit the transmitter counts in (here
// m3/h of the volume process): "Кр" from register 1100, the pulse weight from register 1102 as the transmitter
// holds it, also after a write of "Кр" (read back, not the reciprocal the edit showed). "Кр" typed in pulses per
// litre reaches the transmitter in pulses per its own unit.
TEST_F(ViewTest, KAndPulseWeightInLitresFromTheirOwnRegisters) {
  sim.SetHolding(13, 5);   // volume process
  sim.SetHolding(41, 19);  // m3/h: 0.001 m3 a litre
  sim.SetK(100000);
  sim.SetPulseWeight(1e-5f);
  auto& v = Open();
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowK)), 100.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowPulse)), 0.01f);
  sim.SetPulseWeight(2e-5f);  // what the transmitter makes of it is its own
  TypeInto(v.ParamDev, v.mRowK, "125");
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowPulse)), 0.008f);
  // A quarter more pulses: what the runs read of the transmitter moves by as much, asked.
  ui->ExpectMsgBox(ui::Containing("Новый коэффициент Кр (125.) изменит показания прибора на 25.00 % при любом расходе"),
                   ui::vbYes);
  Press(v.ParamTest, v.mCmdWrite);
  EXPECT_FLOAT_EQ(sim.K(), 125000.0f) << "pulses per m3";
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowK)), 125.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(Num(v.ParamDev, v.mRowPulse)), sim.PulseWeight() / 0.001f);
}

TEST_F(ViewTest, RowsThatRefuseAValueKeepTheEditOpen) {
  auto& v = Open();
  struct Case {
    int16_t row;
    const char* text;
  };
  const Case cases[] = {{v.mRowMaxQ, "0"}, {v.mRowMaxQ, "-1"}, {v.mRowAddr, "0"}, {v.mRowAddr, "247"}};
  for (const auto& c : cases) {
    const Variant before = v.ParamDev.Value(c.row);
    // Each says why in words.
    const std::string why = c.row == v.mRowAddr ? std::string("Значение \"Сетевой адрес\" (") + c.text +
                                                      ") вне пределов, которые может хранить прибор: от 1 до 246."
                                                : "Значение \"Максимальный расход (л/ч)\" должно быть больше 0.";
    ui->ExpectMsgBox(ui::Exactly(why), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
    TypeInto(v.ParamDev, c.row, c.text);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_TRUE(v.ParamDev.Value(c.row).Same(before)) << c.row << " " << c.text;
    v.ParamDev.EndEdit(false);
  }
  EXPECT_FALSE(v.KChanged());
  TypeInto(v.ParamDev, v.mRowAddr, "246");
  EXPECT_EQ(Num(v.ParamDev, v.mRowAddr), 246);
}

// "Кр" and the pulse weight that is its reciprocal refuse a text with the coefficient rule's reason, whether the
// window refuses it (0 or below) or the row's type does (no number, beyond a single): the edit stays open, the row
// and the transmitter keep their value.
TEST_F(ViewTest, KRowsSayWhyTheyRefuseAText) {
  sim.SetK(1000);
  auto& v = Open();
  struct Case {
    int16_t row;
    const char* text;
    std::string why;
  };
  const std::string kMore = "Коэффициент Кр должен быть больше 0.", kNumber = "Коэффициент Кр должен быть числом.",
                    kBeyond = "вне пределов, которые может хранить прибор.";
  const Case cases[] = {{v.mRowK, "0", kMore},          {v.mRowK, "-1", kMore},      {v.mRowK, "1e40", kBeyond},
                        {v.mRowK, "abc", kNumber},      {v.mRowPulse, "0", kMore},   {v.mRowPulse, "-0.5", kMore},
                        {v.mRowPulse, "1e40", kBeyond}, {v.mRowPulse, "x1", kNumber}};
  sim.ClearRequests();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " \"" << c.text << "\"");
    const Variant before = v.ParamDev.Value(c.row);
    ui->ExpectMsgBox(c.why == kBeyond ? ui::Containing(c.why) : ui::Exactly(c.why), ui::vbOK)
        .WithTitle(ui::Exactly("Запись в прибор"));
    TypeInto(v.ParamDev, c.row, c.text);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_NE(ui->Boxes().back().buttons & ui::vbExclamation, 0);
    EXPECT_TRUE(v.ParamDev.Value(c.row).Same(before));
    v.ParamDev.EndEdit(false);
  }
  EXPECT_FALSE(v.KChanged());
  EXPECT_EQ(sim.RequestCount(), 0u);
  EXPECT_EQ(sim.K(), 1000.0f);
}

// A "Нет" to the far Кр leaves the transmitter as it was, every register, also where the command writes more than
// the pair (the response delay changed beside Кр, or "Установить Кр" over the other edits); "Да" writes them
// all.
TEST_F(ViewTest, NoToAFarKLeavesTheWholeTransmitterAsItWas) {
  struct Case {
    const char* what;
    bool setK;
  };
  for (const Case& c : {Case{"\"Записать\" with Кр typed", false}, Case{"\"Установить Кр\"", true}}) {
    for (int answer : {ui::vbNo, ui::vbYes}) {
      SCOPED_TRACE(testing::Message() << c.what << (answer == ui::vbNo ? ", \"Нет\"" : ", \"Да\""));
      sim.SetK(1000);
      auto& v = Open();
      TypeInto(v.ParamDev, v.mRowDelay, "9");
      if (c.setK) {
        TypeInto(v.ParamDev, v.mRowMaxQ, "5000");  // Кр 2016 from it
      } else {
        TypeInto(v.ParamDev, v.mRowK, "250");
      }
      const auto holdings = sim.Holdings();
      const auto coils = sim.Coils();
      sim.ClearRequests();
      ui->ExpectMsgBox(ui::Containing("Новый коэффициент Кр ("), answer)
          .WithTitle(ui::Exactly(c.setK ? "Установить Кр" : "Записать"));
      if (c.setK) {
        Press(v.ParamExt, v.mCmdSetK);
      } else {
        Press(v.ParamTest, v.mCmdWrite);
      }
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_NE(ui->Boxes().back().buttons & ui::vbDefaultButton2, 0);
      if (answer == ui::vbNo) {
        for (const auto& q : sim.Requests()) EXPECT_NE(q.size() >= 2 ? q[1] : 0, 16) << "a write reached it";
        EXPECT_EQ(sim.Holdings(), holdings);
        EXPECT_EQ(sim.Coils(), coils);
      } else {
        EXPECT_EQ(sim.K(), c.setK ? 2016.0f : 250.0f);
        EXPECT_NE(sim.Holdings(), holdings);
      }
      w->UnloadSilently();
      w.reset();
    }
  }
}

TEST_F(ViewTest, SetKFactorFromTheMaximumFlow) {
  // The Кр written here is far from the transmitter's on purpose: the operator agrees to it.
  ui->ExpectMsgBox(ui::Containing("более чем в полтора раза"), ui::vbYes).Repeatedly();
  auto& v = Open();
  TypeInto(v.ParamDev, v.mRowMaxQ, "5000");
  sim.ClearRequests();
  Press(v.ParamExt, v.mCmdSetK);
  ASSERT_FALSE(sim.Requests().empty());
  EXPECT_EQ(sim.Requests()[0], Hex("01 10 04 4C 00 02 04 44 FC 00 00 11 CA"));
  EXPECT_EQ(sim.K(), 2016.0f);
  EXPECT_NEAR(snr->MaxQ(), 5000.0 / 60, 1e-9);

  v.ParamDev.Value(v.mRowMaxQ, Variant(0.0));
  sim.ClearRequests();
  ui->ExpectMsgBox(ui::Exactly("Не задан максимальный расход"), ui::vbOK);
  Press(v.ParamExt, v.mCmdSetK);
  EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST_F(ViewTest, MassToVolumeSendsTheProcessAndKAndTheRowFollows) {
  sim.SetK(1000);
  auto& v = Open();
  ASSERT_EQ(snr->SignalMode(), 4);
  ChooseEntry(v, v.ParamDev, v.mRowProcess, 1);
  sim.ClearRequests();
  Press(v.ParamTest, v.mCmdWrite);
  const auto reqs = Reqs(sim.Requests());
  ASSERT_GE(reqs.size(), 3u);
  EXPECT_EQ((std::vector<Req>(reqs.begin(), reqs.begin() + 3)), (std::vector<Req>{{16, 13}, {3, 13}, {16, 1100}}));
  EXPECT_EQ(sim.Reg(13), 5);
  EXPECT_EQ(snr->SignalMode(), 0) << "Имп+М becomes Имп";
  EXPECT_EQ(snr->DMode(), "ММIV");
}

TEST_F(ViewTest, AWriteWithNothingChangedSendsNothingButKeepsTheSettings) {
  auto& v = Open();
  TypeInto(v.ParamTest, v.mRowCount, "1");
  TypeInto(v.ParamExt, v.mRowTemp, "21.5");
  EXPECT_EQ(v.ParamExt.ItemColorVal(v.mRowTemp), ViewFMass::kRed);
  sim.ClearRequests();
  Press(v.ParamTest, v.mCmdWrite);
  EXPECT_EQ(sim.RequestCount(), 0u);
  EXPECT_EQ(Cfg().MassTestCount, 1);
  EXPECT_DOUBLE_EQ(SplPubV::Water().WaterTempSet, 21.5);
}

TEST_F(ViewTest, FailuresLeaveOnlyTheRead) {
  // The Кр written here is far from the transmitter's on purpose: the operator agrees to it.
  ui->ExpectMsgBox(ui::Containing("более чем в полтора раза"), ui::vbYes).Repeatedly();
  auto& v = Open();
  // The write fails: its box, and every command but "Читать" is off until a read succeeds.
  TypeInto(v.ParamDev, v.mRowK, "300");
  sim.SetSilent(-1);
  ui->ExpectMsgBox(ui::Containing("Ошибка при записи в прибор\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("WriteFromView"));
  Press(v.ParamTest, v.mCmdWrite);
  EXPECT_FALSE(v.CommandsEnabled());
  EXPECT_FALSE(v.ParamTest.CmdEnabled(v.mCmdWrite));
  EXPECT_FALSE(v.ParamExt.CmdEnabled(v.mCmdSave));
  EXPECT_TRUE(v.ParamTest.CmdEnabled(v.mCmdRead));
  ui->ExpectMsgBox(ui::Exactly("Записывать в прибор можно только, если успешно\r\nзавершена последняя операция "
                               "чтения/записи."),
                   ui::vbOK);
  v.WriteDevice();
  // A failed read: its box, the rows as they were.
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении из прибора.\r\n\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("ParamDevRead"));
  const std::string caption = v.Caption();
  Press(v.ParamTest, v.mCmdRead);
  EXPECT_EQ(v.Caption(), caption);
  EXPECT_FALSE(v.CommandsEnabled());
  sim.ClearFaults();
  Press(v.ParamTest, v.mCmdRead);
  EXPECT_TRUE(v.CommandsEnabled());
}

TEST_F(ViewTest, ARowWithoutAChoiceIsNotWritten) {
  // The Кр written here is far from the transmitter's on purpose: the operator agrees to it.
  ui->ExpectMsgBox(ui::Containing("более чем в полтора раза"), ui::vbYes).Repeatedly();
  sim.SetHolding(16, 9);   // a direction outside the list
  sim.SetHolding(520, 7);  // an order outside the list
  auto& v = Open();
  EXPECT_EQ(Num(v.ParamDev, v.mRowDirection), -1);
  EXPECT_EQ(Num(v.ParamDev, v.mRowOrder), -1);
  TypeInto(v.ParamDev, v.mRowK, "300");
  sim.ClearRequests();
  Press(v.ParamTest, v.mCmdWrite);
  EXPECT_EQ(Reqs(sim.Requests())[0], (Req{16, 1100}));
  EXPECT_EQ(sim.Reg(16), 9);
  EXPECT_EQ(sim.Reg(520), 7);
  EXPECT_EQ(sim.K(), 300.0f) << "an order outside 0..3 travels as order 0";
}

// ---------------------------------------------------------------------------------------------------- the test
TEST_F(ViewTest, OneReadingAgainstTheHandSetRig) {
  Cfg().MassTestCount = 1;
  sim.SetReadings(0, 0.9979f, 22.1f, 0);
  auto& v = Open();
  Press(v.ParamTest, v.mCmdTest);
  ASSERT_EQ(apps.size(), 1u);
  auto wb = std::dynamic_pointer_cast<stx::office::RecordingWorkbook>(WorkbookWrapper()->WB());
  ASSERT_TRUE(wb);
  auto sheet = wb->SheetAt(1);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->Name().value_or(""), "3112233");
  auto num = [&](int r, int c) { return stx::CDbl(sheet->Stored(r, c)).value_or(-1); };
  EXPECT_EQ(num(14, 1), 1);
  EXPECT_EQ(num(14, 3), 22);
  EXPECT_NEAR(num(14, 5), 0.21, 1e-12);
  EXPECT_NEAR(num(14, 7), 0.9978269128917562, 1e-12);
  EXPECT_EQ(num(14, 9), 0.0005);
  EXPECT_EQ(sheet->Stored(17, 1).AsString(), "Преобразователь расхода к дальнейшей эксплуатации годен.");
  EXPECT_EQ(sheet->Stored(21, 1).AsString().rfind("Дата поверки   ", 0), 0u);
  EXPECT_EQ(sheet->Stored(16, 1).AsString(), "Заключение:");
  ASSERT_EQ(v.TestLB.ListCount(), 3);
  EXPECT_EQ(v.TestLB.List(2), "  1   22.10  22.00   0.10  0.21     0.99790  0.99783   0.00007  0.0005");
  EXPECT_FALSE(v.TestLB.Visible());
  EXPECT_EQ(v.TestCounter(), 0);
  EXPECT_TRUE(wb->App()->Visible());
}

TEST_F(ViewTest, AnErrorEqualToItsAllowancePassesAndIsNotBold) {
  auto& v = Open();
  auto app = stx::office::RecordingApplication::Create();
  auto wb = app->Add();
  ASSERT_TRUE(wb);
  auto sheet = std::dynamic_pointer_cast<stx::office::RecordingSheet>(wb.value()->Sheet(1).value());
  // Reading 1: both errors at their allowance; reading 2: the density beyond it; row 3 was never read.
  const double rows[2][4] = {{0.25, 0.25, -0.0005, 0.0005}, {-0.1, 0.25, -0.0006, 0.0005}};
  for (int k = 0; k < 2; ++k) {
    sheet->Type(14 + k, 4, Variant(rows[k][0]));
    sheet->Type(14 + k, 5, Variant(rows[k][1]));
    sheet->Type(14 + k, 8, Variant(rows[k][2]));
    sheet->Type(14 + k, 9, Variant(rows[k][3]));
  }
  v.FormatTestSheet(sheet, 3);
  const auto& f = sheet->Formats();
  auto has = [&](const std::string& e) { return std::find(f.begin(), f.end(), e) != f.end(); };
  EXPECT_FALSE(has("R14C4:R14C4 Bold True"));
  EXPECT_FALSE(has("R14C8:R14C8 Bold True"));
  EXPECT_FALSE(has("R15C4:R15C4 Bold True"));
  EXPECT_TRUE(has("R15C8:R15C8 Bold True"));
  EXPECT_FALSE(has("R16C4:R16C4 Bold True")) << "an empty cell is never marked";
  EXPECT_TRUE(has("PageSetup 3.5 1.5 1.5 1.5")) << ::testing::PrintToString(f);
  // Nothing without a sheet or a reading.
  const size_t n = f.size();
  v.FormatTestSheet(sheet, 0);
  v.FormatTestSheet(nullptr, 3);
  EXPECT_EQ(sheet->Formats().size(), n);
  app->Quit();
}

TEST_F(ViewTest, TestLineFields) {
  EXPECT_EQ(ViewFMass::TestLine(1, 22.1, 22, 0.1, 0.21, 0.9979, 0.99783, 0.00007, 0.0005),
            "  1   22.10  22.00   0.10  0.21     0.99790  0.99783   0.00007  0.0005");
  const std::string zero = ViewFMass::TestLine(12, 22, 22, 0, 0.21, 0.9979, 0.9979, 0, 0.0005);
  EXPECT_EQ(zero, " 12   22.00  22.00  0.00  0.21     0.99790  0.99790  0.00000  0.0005");
  EXPECT_EQ(zero.size() + 2, ViewFMass::TestLine(12, 22.1, 22, 0.1, 0.21, 0.9980, 0.9979, 0.0001, 0.0005).size());
}

TEST_F(ViewTest, AnEarlyEndIsNeverFit) {
  Cfg().MassTestCount = 2;
  Cfg().MassTestInterval = 1;
  sim.SetReadings(0, 0.9978f, 22.0f, 0);
  auto& v = Open();
  // The second reading finds the transmitter silent.
  int reads = 0;
  sim.SetRawHook([&reads](const Bytes& q) -> std::optional<Bytes> {
    if (q.size() >= 4 && q[1] == 3 && q[3] == 248 && ++reads == 2) return Bytes{};
    return std::nullopt;
  });
  Press(v.ParamTest, v.mCmdTest);
  auto wb = std::dynamic_pointer_cast<stx::office::RecordingWorkbook>(WorkbookWrapper()->WB());
  ASSERT_TRUE(wb);
  auto sheet = wb->SheetAt(1);
  EXPECT_EQ(sheet->Stored(18, 1).AsString(), "Преобразователь расхода к дальнейшей эксплуатации не годен.");
  EXPECT_EQ(stx::CDbl(sheet->Stored(15, 1)).value_or(0), 2);
  EXPECT_TRUE(sheet->Stored(15, 2).IsEmpty()) << "the row of the failed reading keeps only the rig's values";
  EXPECT_FALSE(sheet->Stored(15, 3).IsEmpty());
}

TEST_F(ViewTest, ClosingDuringTheWaitWritesNothing) {
  Cfg().MassTestCount = 2;
  Cfg().MassTestInterval = 1;
  auto& v = Open();
  ui::Post([&v] { v.Unload(); });
  Press(v.ParamTest, v.mCmdTest);
  EXPECT_TRUE(apps.empty()) << "no workbook was opened";
  EXPECT_FALSE(std::filesystem::exists(Cfg().MassTestFile));
}

}  // namespace
}  // namespace masstest
