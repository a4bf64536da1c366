// The service windows of the later meters (ViewFGT77 for each firmware variant, ViewFPEL) on the simulated rig: the
// meter sits behind the simulated counter unit's channel switch, the window is built and reads the meter while the
// channel bracket holds the line open, and what the window shows is checked row by row. The main window's
// "Дополнительно" opens each window modally, scripted as the operator would close it.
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
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/link/device/rig_fixture.h"
#include "tests/drivers/electromagnetic/viewf_fixture.h"

using namespace viewftest;

namespace {

// ---------------------------------------------------------------------------------------------------- frame
TEST_F(ViewFTest, TheRowsFollowTheFirmwareVariant) {
  const std::vector<std::string> upper = {"Эталонный ур. верхней опоры", "Текущий ур. верхней опоры"};
  const std::vector<std::string> lower = {"Эталонный ур. нижней опоры", "Текущий ур. нижней опоры"};
  const std::vector<std::string> flows = {"Максимальный расход (л/мин)", "Текущий расход (л/мин)",
                                          "Внешний сетевой адрес"};
  const std::vector<std::string> head = {"Контрольная сумма ПО", "Режим работы"};
  const std::vector<std::string> dep = {"Сост. калибровки ДПТ", "Эталонное знач. для ДПТ", "Измеренное знач. для ДПТ",
                                        "Состояние трубы"};
  const std::vector<std::string> num = {"Номер прибора"};
  const std::vector<std::string> ep37 = {"Диагностика пустой трубы", "Порог для НС «Пустая труба», %"};
  const VariantRows rows[] = {
      {0, Join(Join(head, upper), flows), Join(num, kDevCommon), 5, "Формат времени", 0, true, false},
      {2, Join(Join(Join(head, upper), flows), {"Сост. калибровки ДПТ", "Измеренное знач. для ДПТ", "Состояние трубы"}),
       Join(Join(num, kDevCommon), {"Диагностика пустой трубы"}), 5, "Формат времени", 8, true, true},
      {3, Join(Join(Join(Join(head, upper), lower), flows), dep), Join(Join(num, kDevCommon), ep37), 8,
       "Способ прокрутки индикации", 9, true, true},
      {4, Join(Join(Join(Join(head, upper), flows), {"Калибровка усилителя"}), dep),
       Join(Join(num, kDevCommon), {"Диагностика пустой трубы", "Конст. фильтра ДПТ", "Порог для НС «Пустая труба», %",
                                    "Время уст. НС «Пустая труба»", "Реакция на НС «Пустая труба»"}),
       5, "Формат времени", 8, false, true},
      {5, Join(Join(Join(head, flows), {"Калибровка усилителя"}), dep), Join(Join(num, kDevCommon), ep37), 5,
       "Способ прокрутки индикации", 11, false, true},
      {7, Join(Join(Join(Join(head, upper), lower), flows), dep),
       Join(Join(Join({"Номер прибора", "Тип прибора", "Дата", "Время", "Сдвиг времени по Москве"}, kDevCommon), ep37),
            {"Степень защиты по ГОСТ 14254"}),
       8, "Способ прокрутки индикации", 10, true, true},
  };
  for (const VariantRows& r : rows) {
    SCOPED_TRACE(r.variant);
    Gt(r.variant);
    Gt77([&](ViewFGT77& w) {
      EXPECT_EQ(Titles(w.ParamRO), r.ro);
      EXPECT_EQ(Titles(w.ParamDev), r.dev);
      EXPECT_EQ(static_cast<size_t>(w.ParamDspl.ItemCount()), r.dspl);
      ASSERT_EQ(w.ParamUM.ItemCount(), 4);
      EXPECT_EQ(w.ParamUM.ItemCaption(2), r.third);
      // The commands go with the display table where the units have their own register.
      const bool apart = r.variant == 3 || r.variant == 7;
      EXPECT_EQ(&w.CommandTable(), apart ? &w.ParamDspl : &w.ParamUM);
      EXPECT_EQ(w.CommandTable().CmdCaption(w.CmdWrite()), "Записать");
      EXPECT_EQ(w.lblInit.Visible(), r.init);
      EXPECT_EQ(w.lblDEP.Visible(), r.dep);
      EXPECT_EQ(w.lblErrTtl.Visible(), r.lamps > 0);
      size_t shown = 0;
      for (int i : w.lblErr.Indexes()) shown += w.lblErr[i].Visible() ? 1 : 0;
      EXPECT_EQ(shown, r.lamps);
      if (r.lamps > 0) {
        // The lamps share the range table's width beside the register title: 4065 twips between them.
        EXPECT_NEAR(w.lblErr[1].Left() - w.lblErr[0].Left(), 4065.0 / static_cast<double>(r.lamps), 1e-6);
        EXPECT_EQ(w.lblErr[0].ToolTipText().empty(), false);
      }
      EXPECT_DOUBLE_EQ(w.ScaleWidth(), 12270);
      EXPECT_FALSE(w.ShowInTaskbar());
      EXPECT_EQ(w.ParamDev.ColorValueLock(), ui::RGB(64, 64, 64));
      if (r.variant == 7) {
        EXPECT_FALSE(w.ParamDev.CanEdit(w.mRowDate));
        EXPECT_FALSE(w.ParamDev.CanEdit(w.mRowTime));
        EXPECT_EQ(w.lblErr[9].ToolTipText(), "Нет контакта нулевого потенциала с водой");
      }
      // The range table's bottom is level with the left column's.
      EXPECT_DOUBLE_EQ(w.RangePrm.Top() + w.RangePrm.Height(), w.ScaleHeight());
      EXPECT_GE(w.RangePrm.Top(), w.lblErrTtl.Top() + w.lblErrTtl.Height() - 1e-6);
    });
  }
}

// A device without a row in the checksum list has no checksum row and gets no checksum read; every row below moves
// up by one. A failing checksum read says so, titled, and the window opens all the same.
TEST_F(ViewFTest, TheChecksumRowAndItsRead) {
  struct Case {
    const char* name;
    int32_t listRow;
    uint16_t listReg;
    int16_t crcRow, modeRow;
    bool box;
  };
  const Case cases[] = {{"listed", 0, kCrcReg, 0, 1, false},
                        {"not listed", -1, kCrcReg, -1, 0, false},
                        {"read fails", 0, 98, 0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gt(1);
    Crc16List()[0].Register = c.listReg;
    snr->CRC16LSTnr(c.listRow);
    if (c.box) {
      ui->ExpectMsgBox(ui::Containing("Ошибка при чтении контрольной суммы из прибора.\r\n\r\n"), ui::vbOK)
          .WithTitle(ui::Exactly("VerId"));
    }
    gt->ClearRequests();
    Gt77([&](ViewFGT77& w) {
      EXPECT_EQ(w.mRowCrc, c.crcRow);
      EXPECT_EQ(w.mRowMode, c.modeRow);
      EXPECT_EQ(w.Caption(), "Расходомер 77");
      EXPECT_TRUE(w.LinkOk());
      if (c.crcRow >= 0) {
        EXPECT_EQ(w.ParamRO.Text(c.crcRow), c.box ? "0x0" : "0xBEEF");
        EXPECT_EQ(w.ParamRO.ItemColorVal(c.crcRow), c.box ? kRed : w.ParamRO.ColorValue());
      }
    });
    bool asked = false;
    for (const auto& q : gt->Requests())
      if (q.size() >= 4 && q[1] == 4 && (q[2] << 8 | q[3]) == c.listReg) asked = true;
    EXPECT_EQ(asked, c.listRow >= 0);
  }
}

// Each window's inner width from the design widths, its place kept in its slot when closed in the normal state and
// pulled back onto the screen when the slot has it partly off.
TEST_F(ViewFTest, SizeAndPlaceOfBothWindows) {
  const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight();
  for (int model = 0; model < 2; ++model) {
    SCOPED_TRACE(model == 0 ? "GT77" : "PEL");
    const int32_t slot = model == 0 ? ViewFGT77::kSlot : ViewFPEL::kSlot;
    const double inner = model == 0 ? 12270 : 11610;
    if (model == 0)
      Gt(3);
    else
      Pel();
    const auto first = [&](em::ViewFrame& w) {
      EXPECT_DOUBLE_EQ(w.ScaleWidth(), inner);
      w.Show();  // a place is kept only from a window shown since its load, as ViewDev shows it
      w.Move(600, 450);
    };
    if (model == 0)
      Gt77([&](ViewFGT77& w) { first(w); });
    else
      PelWin([&](ViewFPEL& w) { first(w); });
    const WinPosRec stored = WinPos()[slot];
    EXPECT_FLOAT_EQ(stored.Left, 600);
    EXPECT_FLOAT_EQ(stored.Top, 450);
    EXPECT_GT(stored.Width, inner);

    WinPos()[slot] = {static_cast<float>(sw - 1000), -400, stored.Width, stored.Height};
    const auto again = [&](em::ViewFrame& w) {
      EXPECT_DOUBLE_EQ(w.Left(), sw - stored.Width);
      EXPECT_DOUBLE_EQ(w.Top(), 0);
      EXPECT_FLOAT_EQ(WinPos()[slot].Left, static_cast<float>(sw - stored.Width));
      EXPECT_FLOAT_EQ(WinPos()[slot].Top, 0);
      // Closed while minimised: the slot keeps the corrected place.
      w.WindowState(ui::vbMinimized);
    };
    if (model == 0)
      Gt77([&](ViewFGT77& w) { again(w); });
    else
      PelWin([&](ViewFPEL& w) { again(w); });
    EXPECT_FLOAT_EQ(WinPos()[slot].Left, static_cast<float>(sw - stored.Width));
    EXPECT_LE(WinPos()[slot].Top + 0.0, sh);
  }
}

TEST_F(ViewFTest, AReverseRowCannotStoreReferences) {
  for (int32_t dir : {0, -1}) {
    snr->Direction(dir);
    Gt(3);
    Gt77([&](ViewFGT77& w) { EXPECT_EQ(w.lblInit.Enabled(), dir >= 0); });
    Pel();
    PelWin([&](ViewFPEL& w) {
      EXPECT_EQ(w.lblInit.Enabled(), dir >= 0);
      EXPECT_TRUE(w.lblDEP.Enabled());
      EXPECT_EQ(w.BorderStyle(), ui::vbFixedSingle);
      EXPECT_EQ(w.ParamDev.ColorValueLock(), ui::RGB(224, 224, 224));
      // Ten lamps of 340.5 twips each.
      ASSERT_TRUE(w.lblErr.Exists(9));
      EXPECT_DOUBLE_EQ(w.lblErr[1].Left() - w.lblErr[0].Left(), 340.5);
      EXPECT_EQ(w.lblErr[8].ToolTipText(), "Проводимость вне диапазона");
    });
  }
  snr->Direction(0);
}

// The PEL rows before the first reading, the list rows without a choice but the protection list.
TEST_F(ViewFTest, PelRowsStartWithTheirInitialValues) {
  Pel();
  pel->RepeatCount(1);
  pm->SetSilent(1000);
  ui->ExpectMsgBox(ui::Containing("Ошибка при чтении контрольной суммы"), ui::vbOK);
  ui->ExpectMsgBox(ui::Containing(kReadFailed), ui::vbOK).WithTitle(ui::Exactly("ParamDevRead"));
  snr->CRC16LSTnr(-1);
  snr->CRC16LSTnr(0);
  PelWin([&](ViewFPEL& w) {
    EXPECT_FALSE(w.LinkOk());
    EXPECT_EQ(w.mRowMode, 1);
    EXPECT_EQ(w.ParamDev.Text(w.mRowFmax), "2000");
    EXPECT_EQ(w.ParamDev.Text(w.mRowCondFilter), "10");
    EXPECT_EQ(w.ParamDev.Text(w.mRowEpLevel), "500");
    EXPECT_EQ(w.ParamDev.Text(w.mRowEpTime), "1");
    EXPECT_EQ(w.ParamDev.Text(w.mRowIp), "IP67");
    EXPECT_EQ(w.ParamDev.Text(w.mRowCondTest), "");
    EXPECT_EQ(w.ParamUM.Text(w.mRowFlowUnit), "");
  });
  pm->ClearFaults();
  pel->RepeatCount(3);
}

// ---------------------------------------------------------------------------------------------------- reading
// A failed reading: one box, the rows as they were, the window enabled with its colours; writing waits.
TEST_F(ViewFTest, AFailedReadingKeepsTheRowsAndRestoresTheColours) {
  Gt(3).SetSerial(4711);
  Gt77([&](ViewFGT77& w) {
    ASSERT_TRUE(w.LinkOk());
    const std::string number = w.ParamDev.Text(w.mRowDevNum);
    EXPECT_EQ(number, "4711");
    gt->SetSerial(99);
    gt->SetRawHook([](const devtest::Bytes& q) -> std::optional<devtest::Bytes> {
      if (q.size() >= 2 && (q[1] == 3 || q[1] == 4)) return devtest::Bytes{q[0], static_cast<uint8_t>(q[1] | 0x80), 4};
      return std::nullopt;
    });
    ui->ExpectMsgBox(ui::Containing(kReadFailed), ui::vbOK).WithTitle(ui::Exactly("ParamDevRead"));
    Reread(w);
    gt->SetRawHook(nullptr);
    EXPECT_FALSE(w.LinkOk());
    EXPECT_EQ(w.ParamDev.Text(w.mRowDevNum), number);
    EXPECT_TRUE(w.Enabled());
    EXPECT_EQ(w.BackColor(), ui::RGB(192, 192, 255));
    for (QRNEdit* t : {&w.ParamRO, &w.ParamDev, &w.ParamDspl, &w.ParamUM})
      EXPECT_EQ(t->ColorBack(), ui::RGB(192, 192, 255));
    EXPECT_EQ(w.RangePrm.ColorBack(), ui::RGB(0, 128, 128));
    Reread(w);
    EXPECT_TRUE(w.LinkOk());
    EXPECT_EQ(w.ParamDev.Text(w.mRowDevNum), "99");
  });
}

// While a reading runs the window and its tables are grey and disabled, the range table turned by 0xA0A000.
TEST_F(ViewFTest, TheWindowIsGreyWhileItReads) {
  Gt(1);
  Gt77([&](ViewFGT77& w) {
    // The first request of the reading finds the window as the reading set it up; the meter answers it normally.
    std::optional<ui::Color> range, table, back;
    bool enabled = true;
    gt->SetRawHook([&](const devtest::Bytes&) -> std::optional<devtest::Bytes> {
      if (!range) {
        range = w.RangePrm.ColorBack();
        table = w.ParamDev.ColorBack();
        back = w.BackColor();
        enabled = w.Enabled();
      }
      return std::nullopt;
    });
    Reread(w);
    gt->SetRawHook(nullptr);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(*range, ui::RGB(0, 128, 128) ^ 0xA0A000);
    EXPECT_EQ(*table, 0xA0A0A0);
    EXPECT_EQ(*back, 0xA0A0A0);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(w.Enabled());
    EXPECT_EQ(w.RangePrm.ColorBack(), ui::RGB(0, 128, 128));
    EXPECT_EQ(w.ParamDev.ColorBack(), ui::RGB(192, 192, 255));
  });
}

// The checksum text and the mode row of both windows.
TEST_F(ViewFTest, ChecksumTextAndMode) {
  struct Case {
    uint16_t crc;
    const char* text;
    bool red;
  };
  const Case crcs[] = {{0, "0x0", true}, {0xFFFF, "0xFFFF", true}, {kCrc, "0xBEEF", false}, {0x0BEE, "0xBEE", true}};
  for (const Case& c : crcs) {
    SCOPED_TRACE(c.text);
    Gt(1).SetChecksum(kCrcReg, c.crc);
    Gt77([&](ViewFGT77& w) {
      EXPECT_EQ(w.ParamRO.Text(w.mRowCrc), c.text);
      EXPECT_EQ(w.ParamRO.ItemColorVal(w.mRowCrc), c.red ? kRed : w.ParamRO.ColorValue());
    });
  }
  for (int mode : {0, 1}) {
    Gt(1).SetMode(mode);
    Gt77([&](ViewFGT77& w) {
      EXPECT_EQ(w.ParamRO.Text(w.mRowMode), mode == 0 ? "РАБОТА" : "СЕРВИС");
      EXPECT_EQ(w.ParamRO.ItemColorVal(w.mRowMode), mode == 0 ? kDarkRed : w.ParamRO.ColorValue());
    });
    Pel().SetMode(mode);
    PelWin([&](ViewFPEL& w) {
      EXPECT_EQ(w.ParamRO.Text(w.mRowMode), mode == 0 ? "РАБОТА" : "СЕРВИС");
      EXPECT_EQ(w.ParamRO.ItemColorVal(w.mRowMode), mode == 0 ? kDarkRed : w.ParamRO.ColorValue());
      EXPECT_EQ(w.ParamRO.Text(w.mRowCrc), "0xBEEF");
    });
  }
}

// The upper support check: a reference of 100 or less marks only the reference, a current level more than 1.5 %
// off marks both, anything else leaves the colours alone.
TEST_F(ViewFTest, TheUpperSupportCheck) {
  struct Case {
    float ref, cur;
    bool refRed, curRed;
  };
  const Case cases[] = {
      {100, 100, true, false}, {200, 202, false, false}, {200, 204, true, true}, {200, 196, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cur);
    Gt(1).SetHoldingFloat(0xC048, c.ref);
    gt->SetInputFloat(0xC002, c.cur);
    Gt77([&](ViewFGT77& w) {
      const ui::Color normal = w.ParamRO.ColorValue();
      EXPECT_EQ(w.ParamRO.ItemColorVal(w.mRowRefHi), c.refRed ? kRed : normal);
      EXPECT_EQ(w.ParamRO.ItemColorVal(w.mRowCurHi), c.curRed ? kRed : normal);
    });
  }
}

// The external address, the amplifier and the empty-pipe detector rows by variant.
TEST_F(ViewFTest, ExternalAddressAmplifierAndDetector) {
  struct Case {
    const char* name;
    int variant;
    std::function<void(Gt77Sim&)> set;
    std::function<int16_t(const ViewFGT77&)> row;
    const char* text;
    std::optional<ui::Color> colour;  // nullopt: the normal value colour
  };
  const auto ext = [](const ViewFGT77& w) { return w.mRowExtAddr; };
  const auto amp = [](const ViewFGT77& w) { return w.mRowAmpCal; };
  const auto dep = [](const ViewFGT77& w) { return w.mRowDepState; };
  const std::string addr = std::to_string(kAddr);
  const auto depIn = [](uint16_t v) { return [v](Gt77Sim& m) { m.SetInput(0x4007, v); }; };
  const Case cases[] = {
      {"variant 5 address", 5, [](Gt77Sim&) {}, ext, "???", kWhite},
      {"no external address", 1, [](Gt77Sim& m) { m.SetExternalAddress(0); }, ext, "Не используется", kWhite},
      // An external address in force is the one the meter answers at.
      {"external address", 1, [](Gt77Sim& m) { m.SetExternalAddress(kAddr); }, ext, addr.c_str(), std::nullopt},
      {"detector 80", 3, depIn(80), dep, "ДПТ не калибрована", kRed},
      {"detector 52", 6, depIn(52), dep, "Калибрована успешно", std::nullopt},
      {"detector 85", 7, depIn(85), dep, "Калибрована успешно", std::nullopt},
      {"detector 51", 3, depIn(51), dep, "Калибрована с ошибкой", kRed},
      {"detector 86", 3, depIn(86), dep, "Калибрована с ошибкой", kRed},
      {"amplifier 10", 4, [](Gt77Sim& m) { m.SetInputFloat(0xC032, 10.0f); }, amp, "Некалибровано", kRed},
      {"amplifier -1", 4, [](Gt77Sim& m) { m.SetInputFloat(0xC032, -1.0f); }, amp, "-1", kWhite},
      {"amplifier 12.5", 4, [](Gt77Sim& m) { m.SetInputFloat(0xC032, 12.5f); }, amp, "12.5", std::nullopt},
      {"variant 4 detector 2000", 4, [](Gt77Sim& m) { m.SetHoldingFloat(0xC066, 2000.0f); }, dep, "ДПТ не калибрована",
       kRed},
      // Variant 2 tells the calibration by a coil while it runs, else by bits the reading does not fetch.
      {"variant 2 calibrating", 2, [](Gt77Sim& m) { m.SetCoil(3, true); }, dep, "Идет калибровка", std::nullopt},
      {"variant 2", 2, [](Gt77Sim&) {}, dep, "ДПТ не калибрована", std::nullopt},
      {"variant 5 detector 600", 5, [](Gt77Sim& m) { m.SetInput(0x4000, 600); }, dep, "ДПТ не калибрована", kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(Gt(c.variant));
    Gt77([&](ViewFGT77& w) {
      const int16_t r = c.row(w);
      ASSERT_GE(r, 0);
      EXPECT_EQ(w.ParamRO.Text(r), c.text);
      EXPECT_EQ(w.ParamRO.ItemColorVal(r), c.colour.value_or(w.ParamRO.ColorValue()));
    });
  }
  // A number shows again when a later reading gives one.
  Gt(4).SetInputFloat(0xC032, 10.0f);
  Gt77([&](ViewFGT77& w) {
    EXPECT_EQ(w.ParamRO.Text(w.mRowAmpCal), "Некалибровано");
    gt->SetInputFloat(0xC032, 7.5f);
    Reread(w);
    EXPECT_EQ(w.ParamRO.Text(w.mRowAmpCal), "7.5");
  });
}

// The clock of variant 7 against the computer's: the shift to the half hour, red when the clocks differ beyond
// whole half hours, 0 with a dark-red title when the shift is out of range (8 hours ahead is the last shown). The
// meter's clock and the computer's stand still at a whole second, so that the case's own second decides an edge.
TEST_F(ViewFTest, TheClockShiftOfVariant7) {
  struct Case {
    const char* name;
    int64_t ahead;  // seconds
    double shift;
    bool red, titleDark;
  };
  const Case cases[] = {{"3 h 20 s", 3 * 3600 + 20, 3, true, false},
                        {"3 h", 3 * 3600, 3, false, false},
                        {"9 h", 9 * 3600, 0, true, true},
                        {"8 h", 8 * 3600, 8, false, false},
                        {"8 h 1 s", 8 * 3600 + 1, 0, true, true}};
  constexpr int64_t kNow = 1'797'249'600;  // 14.12.2026 12:00:00 as the meter counts it
  drv::SetClock([] { return drv::kEpochDate + static_cast<double>(kNow) / 86400.0; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gt(7);
    gt->SetTimeSource([at = stx::sim::SimClock::now()] { return at; });
    gt->SetClockSeconds(kNow + c.ahead);
    Gt77([&](ViewFGT77& w) {
      EXPECT_NEAR(w.ClockDiff(), static_cast<double>(c.ahead) / 1800.0, 0.0015);
      EXPECT_DOUBLE_EQ(stx::CDbl(w.ParamDev.Value(w.mRowTimeShift)).value_or(-1), c.shift);
      EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowTimeShift) == kRed, c.red);
      EXPECT_EQ(w.ParamDev.ItemColorTtl(w.mRowTimeShift), c.titleDark ? kDarkRed : w.ParamDev.ColorTitle());
    });
  }
}

// The display word by variant, and the units of variants 3, 6, 7 from their own register.
TEST_F(ViewFTest, TheDisplayWord) {
  Gt(1).SetHolding(5, 0x21);
  Gt77([&](ViewFGT77& w) {
    EXPECT_EQ(w.ParamDspl.Text(w.mRowShowQ), "Да");
    EXPECT_EQ(w.ParamDspl.Text(w.mRowShowTime), "Нет");
    EXPECT_EQ(w.ParamUM.Text(w.mRowFlowUnit), "м3/ч");
    EXPECT_EQ(w.ParamUM.Text(w.mRowVolUnit), "м3");
  });
  Gt(3).SetHolding(5, 0x21);
  gt->SetHolding(38, 0x06);
  Gt77([&](ViewFGT77& w) {
    EXPECT_EQ(w.ParamDspl.Text(w.mRowShowQ), "Да");
    EXPECT_EQ(w.ParamDspl.Text(w.mRowShowKP), "Да");
    EXPECT_EQ(w.ParamDspl.Text(w.mRowShowVfwd), "Нет");
    EXPECT_EQ(w.ParamUM.Text(w.mRowFlowUnit), "л/мин");
    EXPECT_EQ(w.ParamUM.Text(w.mRowVolUnit), "литры");
    EXPECT_EQ(w.ParamUM.Text(w.mRowDsplFmt), "Автоматически");
  });
}

// The PEL pipe state: the conductivity test off says nothing is diagnosed; a reference resistance outside
// (0, 1000000) says the detector is not calibrated; otherwise the pipe bit.
TEST_F(ViewFTest, PelPipeStateAndSettings) {
  struct Case {
    uint16_t condOff;
    float ref;
    uint16_t pipeBit;
    const char* text;
  };
  const Case cases[] = {{1, 500, 1, "Не диагностируется"}, {1, 0, 0, "Не диагностируется"},
                        {0, 0, 0, "ДПТ не калибрована"},   {0, 1000000, 0, "ДПТ не калибрована"},
                        {0, 500, 0, "Заполнена"},          {0, 500, 1, "Пустая"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pel().SetHolding(184, c.condOff);
    pm->SetInputFloat(0xC040, c.ref);
    pm->SetInput(47, c.pipeBit);
    pm->SetHolding(134, 25);
    pm->SetHolding(141, 2);
    pm->SetQmax(6.0f);
    PelWin([&](ViewFPEL& w) {
      EXPECT_EQ(w.ParamRO.Text(w.mRowPipe), c.text);
      EXPECT_EQ(w.ParamDev.Text(w.mRowCondTest), c.condOff ? "Выключено" : "Включено");
      EXPECT_DOUBLE_EQ(stx::CDbl(w.ParamDev.Value(w.mRowCutDown)).value_or(0), 2.5);
      EXPECT_EQ(w.ParamDspl.Text(w.mRowLine1), "V-");
      EXPECT_EQ(w.ParamRO.Text(w.mRowQmax), "100");
    });
  }
}

// The PEL's read-only rows show the texts of their values: a Single with at most seven significant digits and no
// trailing point, the maximum flow in l/min likewise, as the meter's reading in m3/h gives it (the reading times
// 1000/60 printed with a Double's fifteen digits showed 600.000000000001 for 36 m3/h).
TEST_F(ViewFTest, PelRowsShowTheTextsOfTheirValues) {
  struct Case {
    float value;
    const char* single;  // the Single's text
    float qmaxM3h;
    const char* qmaxLpm;  // the m3/h text times 1000/60, to a Single's digits
  };
  const Case cases[] = {{1000.0f, "1000", 36.0f, "600"},
                        {0.1f, "0.1", 60.0f, "1000"},
                        {1234.567f, "1234.567", 0.5f, "8.333333"},
                        {-2.5f, "-2.5", 1.2f, "20"},
                        {1.5e-5f, "1.5E-05", 0.0f, "0"},
                        {12345678.0f, "1.234568E+07", 100.0f, "1666.667"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.single);
    Pel().SetHoldingFloat(0xC0F8, c.value);
    pm->SetInputFloat(0xC03E, c.value);
    pm->SetInputFloat(0xC040, c.value);
    pm->SetInputFloat(0xC036, c.value);
    pm->SetInputFloat(0xC04C, c.value);
    pm->SetQmax(c.qmaxM3h);
    PelWin([&](ViewFPEL& w) {
      ASSERT_TRUE(w.LinkOk());
      for (int16_t row : {w.mRowRef, w.mRowMeas, w.mRowQcur, w.mRowResRef, w.mRowResMeas})
        EXPECT_EQ(w.ParamRO.Text(row), c.single) << w.ParamRO.ItemCaption(row);
      EXPECT_EQ(w.ParamRO.Text(w.mRowQmax), c.qmaxLpm);
    });
  }
}

// ---------------------------------------------------------------------------------------------------- address rows
// The address row keeps to what a meter can be given: 0 is the broadcast every meter on the line obeys, and the
// register carries no more than the line's address byte. An entry outside is refused with words, the edit left
// open on the row, and the row keeps the value it had before.
TEST_F(ViewFTest, TheAddressRowRefusesAnAddressOutsideTheMetersRange) {
  struct Entry {
    const char* text;
    int32_t shown;
  };
  const Entry entries[] = {{"0", kAddr}, {"300", kAddr}, {"247", kAddr}, {"-5", kAddr},
                           {"246", 246}, {"0", 246},     {"1", 1},       {"7", 7}};
  const auto play = [&](em::ViewFrame& w) {
    w.Show();
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.text);
      const int16_t row = w.NodeRow();
      const bool refused = e.shown != std::stoi(e.text);
      if (refused)
        ui->ExpectMsgBox(ui::Exactly("Значение \"" + w.ParamDev.ItemCaption(row) + "\" (" + e.text +
                                     ") вне пределов, которые может хранить прибор: от 1 до 246."),
                         ui::vbOK);
      rowedit_test::TypeInto(w.ParamDev, row, e.text);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(rowedit_test::Part<ui::TextBox>(w.ParamDev, "EditVal").Visible(), refused);
      if (refused) w.ParamDev.EndEdit(false);
      EXPECT_EQ(stx::CLng(w.ParamDev.Value(row)).value_or(-1), e.shown);
    }
  };
  Gt(3);
  Gt77([&](ViewFGT77& w) { play(w); });
  Pel();
  PelWin([&](ViewFPEL& w) { play(w); });
}

// ---------------------------------------------------------------------------------------------------- end to end
// The main window's "Дополнительно" on a row of each model opens its window modally while the channel bracket
// holds the line; the window has read the meter and its ranges, and its place is kept when it closes.
TEST_F(ViewFTest, TheServiceToolOpensEachWindow) {
  EmDrivers::Register();
  DevBinding::CreateDrivers();
  IdentTries() = 0;
  struct Case {
    const char* form;
    int32_t slot;
    int variant;  // -1: PEL
  };
  const Case cases[] = {{"ViewFGT77", ViewFGT77::kSlot, 6}, {"ViewFPEL", ViewFPEL::kSlot, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    std::unique_ptr<stx::sim::EmMeterSim> meter = IdentifiedMeter(c.variant);
    ConnectOnCommonChannel(*meter);
    if (HasFatalFailure()) return;
    std::vector<std::string> messages;
    DevCore().ShowMsg = [&](const std::string& text) { messages.push_back(text); };
    bool shown = false;
    int printed = 0;
    DevCore().PrintForm = [&](ui::Form& f) {
      EXPECT_EQ(f.Name(), c.form);
      ++printed;
    };
    ui->ExpectModal(c.form, [&](ui::Form& f) {
      shown = true;
      auto* w = dynamic_cast<em::ViewFrame*>(&f);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(DevLine().IsOpen());
      EXPECT_TRUE(w->Topmost());
      EXPECT_TRUE(w->LinkOk());
      ASSERT_GE(messages.size(), 2u);
      EXPECT_EQ(messages[messages.size() - 2], "\r\n Ожидаем завершения операции чтения прибора \r\n");
      EXPECT_EQ(messages.back(), "");
      EXPECT_EQ(w->ParamDev.Text(0), "5150");
      EXPECT_EQ(w->ParamRO.Text(0), "СЕРВИС");
      // The range table has been read: its rows carry the meter's bounds.
      EXPECT_GT(w->RangePrm.ItemCount(), 0);
      // A double click on the background, just above the register title, offers to print.
      const double x = w->ParamRO.Width() + 60, y = w->lblErrTtl.Top() - 15;
      ASSERT_GT(y, 0.0);
      ASSERT_TRUE(input::DblClick(f, x, y));
      EXPECT_EQ(printed, 1);
      input::Close(f);
    });
    ServiceTool();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_GT(WinPos()[c.slot].Width, 0);
    DevCore().ShowMsg = nullptr;
    DevCore().PrintForm = nullptr;
  }
}

// The operator's whole course through "Дополнительно": the window reads the meter, a setting and a range bound are
// edited and written, a second reading shows what the meter now holds, and the references are stored.
TEST_F(ViewFTest, TheServiceToolReadsEditsWritesAndStoresReferences) {
  EmDrivers::Register();
  DevBinding::CreateDrivers();
  IdentTries() = 0;
  // With both directions in the table each range takes a header and six rows: upper I and lower II follow.
  constexpr int16_t kUpperI = 2, kLowerII = 8, kUpperII = 9;
  struct Case {
    const char* form;
    int variant;  // -1: PEL
    uint16_t bounds, filterReg;
  };
  const Case cases[] = {{"ViewFGT77", 6, 0x4005, 7}, {"ViewFPEL", -1, 0x4017, 136}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    std::unique_ptr<stx::sim::EmMeterSim> meter = IdentifiedMeter(c.variant);
    auto* g = dynamic_cast<Gt77Sim*>(meter.get());
    if (g) {
      // A detector never calibrated, in water: storing the references calibrates it.
      g->SetHolding(50, 1);
      g->SetInput(0x4007, 80);
      g->SetInput(0x4009, 60);
    }
    meter->SetQmax(12);
    meter->SetCommandClearMs(0);
    meter->SetHoldings(c.bounds, {0, 1000, 1000, 4000, 4000, 10000});
    ConnectOnCommonChannel(*meter);
    if (HasFatalFailure()) return;
    bool shown = false;
    ui->ExpectModal(c.form, [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<em::ViewFrame&>(f);
      ASSERT_TRUE(w.LinkOk());
      const int16_t filter = c.variant >= 0 ? dynamic_cast<ViewFGT77&>(w).mRowFlowFilter
                                            : dynamic_cast<ViewFPEL&>(w).mRowFlowFilter;
      ASSERT_NEAR(stx::CDbl(w.RangePrm.Value(kUpperI)).value_or(-1), 10, 1e-9);

      rowedit_test::TypeInto(w.ParamDev, filter, "9");
      w.CommandTable().lblCommand_Click(w.CmdWrite());
      EXPECT_EQ(meter->Holding(c.filterReg), 9);

      rowedit_test::TypeInto(w.RangePrm, kUpperI, "25");
      rowedit_test::TypeInto(w.RangePrm, kLowerII, "25");
      w.RangePrm.lblCommand_Click(w.RangeWriteCmd());
      EXPECT_EQ(meter->Holding(static_cast<uint16_t>(c.bounds + 1)), 2500);
      EXPECT_EQ(meter->Holding(static_cast<uint16_t>(c.bounds + 2)), 2500);

      // What the meter now holds comes back with the next readings, unmarked.
      meter->SetHolding(static_cast<uint16_t>(c.bounds + 3), 5000);
      meter->SetHolding(static_cast<uint16_t>(c.bounds + 4), 5000);
      w.CommandTable().lblCommand_Click(w.CmdRead());
      ASSERT_TRUE(w.LinkOk());
      w.RangePrm.lblCommand_Click(w.RangeReadCmd());
      EXPECT_EQ(stx::CLng(w.ParamDev.Value(filter)).value_or(-1), 9);
      EXPECT_NE(w.ParamDev.ItemColorVal(filter), kRed);
      EXPECT_NEAR(stx::CDbl(w.RangePrm.Value(kUpperI)).value_or(-1), 25, 1e-9);
      EXPECT_NEAR(stx::CDbl(w.RangePrm.Value(kUpperII)).value_or(-1), 50, 1e-9) << "upper II";

      meter->ClearRequests();
      input::Click(w.lblInit);
      if (g) {
        EXPECT_EQ(g->CommandCount(13), 1);
        EXPECT_EQ(g->CommandCount(52), 1) << "the detector calibrated after the references";
      } else {
        const auto requests = meter->Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front()[2] << 8 | requests.front()[3], 159) << "the PEL's references first";
      }
      EXPECT_TRUE(w.Enabled());
      EXPECT_TRUE(ui->VerifyScript());
      input::Close(f);
    });
    ServiceTool();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(DevLine().IsOpen());
  }
}

// A meter on the water loop while 437.4 l/min flow through it: its service window shows the current flow in litres a
// minute, as its caption says and as the maximum flow beside it is shown, whatever unit of flow the meter displays.
TEST_F(ViewFTest, TheCurrentFlowIsShownInLitresAMinute) {
  EmDrivers::Register();
  DevBinding::CreateDrivers();
  struct Case {
    const char* form;
    int variant;  // -1: PEL
    int displayUnit;  // the PEL's unit of flow (holding register 138): 0 l/min, 1 m3/h; -1 the model has none
  };
  // The PEL displays m3/h here (its flow register's unit is the point of water_loop_test's case).
  const Case cases[] = {{"ViewFGT77", 6, -1}, {"ViewFPEL", -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.variant) + " " + std::to_string(c.displayUnit));
    std::unique_ptr<stx::sim::EmMeterSim> meter = IdentifiedMeter(c.variant);
    if (c.displayUnit >= 0) meter->SetHolding(138, static_cast<uint16_t>(c.displayUnit));
    meter->SetQmax(36.0f);
    meter->SetTrueFlow(437.4);
    ConnectOnCommonChannel(*meter);
    if (HasFatalFailure()) return;
    bool shown = false;
    ui->ExpectModal(c.form, [&](ui::Form& f) {
      shown = true;
      auto& w = dynamic_cast<em::ViewFrame&>(f);
      ASSERT_TRUE(w.LinkOk());
      const auto* gt = dynamic_cast<ViewFGT77*>(&w);
      const auto* pe = dynamic_cast<ViewFPEL*>(&w);
      const int16_t qmax = gt ? gt->mRowQmax : pe->mRowQmax, qcur = gt ? gt->mRowQcur : pe->mRowQcur;
      EXPECT_EQ(w.ParamRO.ItemCaption(qcur), "Текущий расход (л/мин)");
      EXPECT_NEAR(stx::CDbl(w.ParamRO.Value(qmax)).value_or(-1), 600, 1e-6);
      EXPECT_NEAR(stx::CDbl(w.ParamRO.Value(qcur)).value_or(-1), 437.4, 1e-3);
      input::Close(f);
    });
    ServiceTool();
    EXPECT_TRUE(shown);
  }
}

}  // namespace
