// Writing, standard values and the label commands of the later meters' service windows (ViewFGT77, ViewFPEL) on
// the simulated rig: the window reads its meter, the operator's edits and commands are played on the window, and
// what reached the meter is told from the meter's request log and registers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "drivers/common/clock.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/gt77/viewfgt77.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "drivers/electromagnetic/pel/viewfpel.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/text_layout.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/drivers/electromagnetic/viewf_fixture.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::kAddr;
using devtest::kOwnChannel;
using stx::Variant;
using stx::sim::Gt77Sim;
using stx::sim::PelSim;
namespace ui = stx::ui;
namespace input = stx::ui::input;

const std::string kNotRead =
    "Записывать в прибор можно только, если успешно\r\nзавершена последняя операция чтения/записи.";
const std::string kRefNotRead =
    "Записывать референции можно только, если успешно\r\nзавершена последняя операция чтения/записи.";
const std::string kWriteFailed = "Ошибка связи при записи в прибор";

using viewftest::Registers;
using viewftest::Write;
using viewftest::Writes;

// Types text into a row of ParamDev as the operator does.
void TypeInto(em::ViewFrame& w, int16_t row, const std::string& text) { rowedit_test::TypeInto(w.ParamDev, row, text); }

double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-99999); }

class ViewWriteTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    snr->RSmode(11);
    snr->BdRate(19200);
    for (auto& d : std::initializer_list<std::shared_ptr<em::RangeDriver>>{gt77, pel}) {
      d->CommDev(DevLinePtr());
      d->Node(kAddr);
    }
    em::PollLimitMs(0);
    Crc16List().clear();
    WinPos()[ViewFGT77::kSlot] = {};
    WinPos()[ViewFPEL::kSlot] = {};
    keptCfg = Cfg();
    // The window is opened for the main window's current row; the range members take their row from there.
    CurDev() = snr;
  }
  void TearDown() override {
    drv::SetClock(nullptr);
    Cfg() = keptCfg;
    CurDev().reset();
    WinPos()[ViewFGT77::kSlot] = {};
    WinPos()[ViewFPEL::kSlot] = {};
    gt.reset();
    pm.reset();
    RigTest::TearDown();
  }
  Gt77Sim& Gt(int variant) {
    DevBinding::SetDriver(OvGT77C::kTypeCode, gt77);
    snr->Connected(OvGT77C::kTypeCode);
    gt = std::make_unique<Gt77Sim>(variant, 0, kAddr);
    gt->SetMode(1);
    gt->SetSerial(4711);
    gt->SetHoldingFloat(0xC048, 5000.0f);
    gt->SetInputFloat(0xC002, 5000.0f);
    gt->SetQmax(6.0f);
    Attach(kOwnChannel, *gt);
    snr->DevVer(variant);
    snr->CRC16LSTnr(-1);
    return *gt;
  }
  PelSim& Pel() {
    DevBinding::SetDriver(OvPELC::kTypeCode, pel);
    snr->Connected(OvPELC::kTypeCode);
    pm = std::make_unique<PelSim>(0, kAddr);
    pm->SetMode(1);
    pm->SetSerial(5150);
    Attach(kOwnChannel, *pm);
    snr->CRC16LSTnr(-1);
    return *pm;
  }
  // Builds the window with the line open, as the driver's ViewDev does; act runs while the line is still open.
  template <typename W, typename D>
  void Open(D& drv, const std::function<void(W&)>& act) {
    W w(drv);
    ASSERT_EQ(DevConM::WithDevice(*snr,
                                  [&] {
                                    w.CreateView(*snr);
                                    w.Show();
                                    act(w);
                                  }),
              DevConM::BracketResult::Done);
    if (w.IsLoaded()) w.Unload();
  }
  void Gt77(const std::function<void(ViewFGT77&)>& act) { Open<ViewFGT77>(*gt77, act); }
  void PelWin(const std::function<void(ViewFPEL&)>& act) { Open<ViewFPEL>(*pel, act); }
  static void Command(em::ViewFrame& w, int16_t cmd) { w.CommandTable().lblCommand_Click(cmd); }
  void Forget() {
    if (gt) gt->ClearRequests();
    if (pm) pm->ClearRequests();
  }

  std::shared_ptr<OvGT77C> gt77 = std::make_shared<OvGT77C>();
  std::shared_ptr<OvPELC> pel = std::make_shared<OvPELC>();
  std::unique_ptr<Gt77Sim> gt;
  std::unique_ptr<PelSim> pm;
  CfgGlobals keptCfg;
};

// ---------------------------------------------------------------------------------------------------- writing
// Only what the operator changed reaches the meter; the serial number only when the operator confirms it, and a
// number of 0 never. The marks of the edits are cleared by the command.
TEST_F(ViewWriteTest, WritingSendsOnlyWhatChanged) {
  struct Case {
    const char* name;
    int32_t serial;         // typed into the serial row, 0: left as read
    int answer;             // to the question about the changed number; 0: no question expected
    bool zeroBox;           // "Электронный номер не может быть нулем!"
    int32_t filter;         // flow filter typed, -1 left
    std::vector<int> gt77;  // registers written to the GT77 (variant 3)
    std::vector<int> pelw;  // and to the PEL
  };
  const Case cases[] = {
      {"nothing changed", 0, 0, false, -1, {}, {}},
      {"serial, Yes", 123456, ui::vbYes, false, -1, {0x8000}, {0x8008}},
      {"serial, No", 123456, ui::vbNo, false, -1, {}, {}},
      {"serial, No, filter changed", 123456, ui::vbNo, false, 9, {}, {134}},
      {"serial 0", -1, 0, true, 9, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto play = [&](em::ViewFrame& w, int16_t serialRow, int16_t filterRow) {
      ASSERT_TRUE(w.LinkOk());
      if (c.serial != 0) TypeInto(w, serialRow, std::to_string(c.serial < 0 ? 0 : c.serial));
      if (c.filter >= 0) TypeInto(w, filterRow, std::to_string(c.filter));
      if (c.answer != 0)
        ui->ExpectMsgBox(ui::Exactly("Вы изменили электронный номер!\r\nЗаписать новое значение в прибор?"), c.answer);
      if (c.zeroBox) ui->ExpectMsgBox(ui::Exactly("Электронный номер не может быть нулем!"), ui::vbOK);
      Forget();
      Command(w, w.CmdWrite());
      EXPECT_TRUE(ui->VerifyScript());
      EXPECT_TRUE(w.LinkOk());
      EXPECT_TRUE(w.Enabled());
      EXPECT_EQ(w.ParamDev.ColorBack(), ui::RGB(192, 192, 255));
    };
    Gt(3);
    Gt77([&](ViewFGT77& w) {
      play(w, w.mRowDevNum, w.mRowFlowFilter);
      if (c.filter < 0 || c.zeroBox) {
        EXPECT_EQ(Registers(Writes(*gt)), c.gt77);
      } else {
        // The filter goes with the group of the display settings, whichever runs that group takes.
        EXPECT_FALSE(Writes(*gt).empty());
      }
      EXPECT_EQ(gt->Serial(), c.answer == ui::vbYes ? 123456u : 4711u);
      if (c.filter >= 0 && !c.zeroBox) {
        EXPECT_EQ(gt->Holding(7), c.filter);
        // The edit's mark went with the command.
        EXPECT_NE(w.ParamDev.ItemColorVal(w.mRowFlowFilter), 255);
      }
    });
    Pel();
    PelWin([&](ViewFPEL& w) {
      play(w, w.mRowSerial, w.mRowFlowFilter);
      EXPECT_EQ(Registers(Writes(*pm)), c.pelw);
      EXPECT_EQ(pm->Serial(), c.answer == ui::vbYes ? 123456u : 5150u);
      if (c.filter >= 0 && !c.zeroBox) {
        EXPECT_EQ(pm->Holding(136), c.filter);
      }
    });
  }
}

// Writing and storing references wait for a good reading; a failed write says so and makes writing wait again.
TEST_F(ViewWriteTest, WritingNeedsAGoodReadingAndAFailedWriteSaysSo) {
  Pel();
  PelWin([&](ViewFPEL& w) {
    ASSERT_TRUE(w.LinkOk());
    w.ParamDev.Value(w.mRowFlowFilter, Variant(int16_t{12}));
    pm->SetRawHook([](const devtest::Bytes& q) -> std::optional<devtest::Bytes> {
      if (q.size() >= 2 && q[1] == 16) return devtest::Bytes{q[0], 0x90, 4};
      return std::nullopt;
    });
    ui->ExpectMsgBox(ui::Exactly(kWriteFailed), ui::vbOK);
    Command(w, w.CmdWrite());
    pm->SetRawHook(nullptr);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(w.LinkOk());
    EXPECT_TRUE(w.Enabled());

    Forget();
    ui->ExpectMsgBox(ui::Exactly(kNotRead), ui::vbOK);
    Command(w, w.CmdWrite());
    ui->ExpectMsgBox(ui::Exactly(kRefNotRead), ui::vbOK);
    input::Click(w.lblInit);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_TRUE(Writes(*pm).empty());

    // A good reading lets the write through again.
    Command(w, w.CmdRead());
    ASSERT_TRUE(w.LinkOk());
    w.ParamDev.Value(w.mRowFlowFilter, Variant(int16_t{12}));
    Command(w, w.CmdWrite());
    EXPECT_EQ(pm->Holding(136), 12);
  });
}

// While the window writes or exchanges its ranges it is grey and disabled, the range table turned by 0xA0A000; the
// colours come back afterwards.
TEST_F(ViewWriteTest, TheWindowIsGreyWhileItWritesOrExchangesRanges) {
  struct Case {
    const char* name;
    std::function<void(ViewFPEL&)> run;
  };
  const Case cases[] = {
      {"write",
       [](ViewFPEL& w) {
         w.ParamDev.Value(w.mRowFlowFilter, Variant(int16_t{12}));
         w.CommandTable().lblCommand_Click(w.CmdWrite());
       }},
      {"range read", [](ViewFPEL& w) { w.RangePrm.lblCommand_Click(w.RangeReadCmd()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pel();
    PelWin([&](ViewFPEL& w) {
      std::optional<ui::Color> range, table, back;
      bool enabled = true;
      pm->SetRawHook([&](const devtest::Bytes&) -> std::optional<devtest::Bytes> {
        if (!range) {
          range = w.RangePrm.ColorBack();
          table = w.ParamRO.ColorBack();
          back = w.BackColor();
          enabled = w.Enabled();
        }
        return std::nullopt;
      });
      c.run(w);
      pm->SetRawHook(nullptr);
      ASSERT_TRUE(range.has_value());
      EXPECT_EQ(*range, ui::RGB(0, 128, 128) ^ 0xA0A000);
      EXPECT_EQ(*table, 0xA0A0A0);
      EXPECT_EQ(*back, 0xA0A0A0);
      EXPECT_FALSE(enabled);
      EXPECT_TRUE(w.Enabled());
      EXPECT_EQ(w.RangePrm.ColorBack(), ui::RGB(0, 128, 128));
      EXPECT_EQ(w.ParamRO.ColorBack(), ui::RGB(192, 192, 255));
      EXPECT_EQ(w.BackColor(), ui::RGB(192, 192, 255));
    });
  }
}

// ---------------------------------------------------------------------------------------------------- standard
// "Установить": the pulse constant from the row's diameter, the PEL's nominal K where the row has no P; a row
// without a diameter leaves the meter's constant and K as they were.
TEST_F(ViewWriteTest, StandardValuesFollowTheDiameter) {
  SplPubV::SetDefaultDnTabTexts();
  const std::vector<double>& dn = SplPubV::DnList();
  const int32_t i50 = SplPubV::NearestIndex(50, dn, 1);
  ASSERT_GE(i50, 0);
  const float k50 = static_cast<float>(SplPubV::DnTab(20)[static_cast<size_t>(i50)]);
  ASSERT_GT(k50, 0.0f);
  struct Case {
    float dn;
    float pelKimp, gtKimp;
    float pelK;
  };
  const Case cases[] = {{50, 156.7f, 31.83f, k50}, {0, 77.5f, 77.5f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dn);
    snr->DiameterVal(c.dn);
    snr->PVal(0);
    Pel().SetHoldingFloat(0xC0EC, 77.5f);
    pm->SetHoldingFloat(0xC0D2, 0.25f);
    pm->SetHolding(184, 1);
    // A complete table of bounds, so that the range table may be written.
    pm->SetHoldings(0x4017, {0, 1000, 1000, 4000, 4000, 10000});
    Cfg().DiagEmptyPipe[3] = 1;
    PelWin([&](ViewFPEL& w) {
      if (c.dn > 0) {
        // The nominal K is far from the meter's: asked under the command's title, and Enter keeps the meter's.
        const auto asked = [&](int answer) {
          ui->ExpectMsgBox(ui::Containing("Новый коэффициент К+ ("), answer).WithTitle(ui::Exactly("Установить"));
        };
        asked(ui::vbNo);
        // Declined, the set-up is undone, and says so.
        ui->ExpectMsgBox(ui::Exactly("Значения параметров по умолчанию не установлены."), ui::vbOK)
            .WithTitle(ui::Exactly("Установить"));
        Command(w, w.CmdSet());
        ASSERT_TRUE(ui->VerifyScript());
        ASSERT_GE(ui->Boxes().size(), 2u);
        EXPECT_NE(ui->Boxes()[ui->Boxes().size() - 2].buttons & ui::vbDefaultButton2, 0);
        EXPECT_FLOAT_EQ(pm->HoldingFloat(0xC0D2), 0.25f);
        asked(ui::vbYes);
      }
      Command(w, w.CmdSet());
      EXPECT_FLOAT_EQ(pm->HoldingFloat(0xC0EC), c.pelKimp);
      EXPECT_FLOAT_EQ(pm->HoldingFloat(0xC0D2), c.pelK);
      EXPECT_EQ(pm->Holding(184), 0);
      EXPECT_EQ(pm->Holding(171), 1);
      EXPECT_EQ(pm->Holding(142), 4);
      EXPECT_EQ(pm->Holding(1), Cfg().RtsDelay);
      EXPECT_EQ(w.ParamDev.Text(w.mRowFmax), "2000");
    });
    Gt(3).SetHoldingFloat(0xC02E, 77.5f);
    Gt77([&](ViewFGT77& w) {
      Command(w, w.CmdSet());
      EXPECT_FLOAT_EQ(gt->HoldingFloat(0xC02E), c.gtKimp);
      EXPECT_EQ(gt->Holding(0x4011), 500);
      EXPECT_EQ(gt->Holding(51), 80);
      EXPECT_EQ(gt->Holding(21), 3);
      EXPECT_EQ(gt->Holding(5), 1);
    });
  }
  snr->DiameterVal(0);
}

// The first row of a range table with this title.
int16_t RowTitled(const QRNEdit& t, const std::string& title) {
  for (int16_t i = 0; i < t.ItemCount(); ++i)
    if (t.ItemCaption(i) == title) return i;
  return -1;
}

// A command that writes more than the pair asks about the far K before it sends anything: "Нет" leaves every
// register and coil of the meter as it was (no write at all), and the window shows what the meter holds; "Да"
// writes the whole command. The PEL's "Установить" with its nominal K, and the range tables' "Записать" with a
// bound moved beside the K.
TEST_F(ViewWriteTest, NoToTheFarKLeavesTheWholeMeterAsItWas) {
  SplPubV::SetDefaultDnTabTexts();
  const int32_t i50 = SplPubV::NearestIndex(50, SplPubV::DnList(), 1);
  ASSERT_GE(i50, 0);
  const float k50 = static_cast<float>(SplPubV::DnTab(20)[static_cast<size_t>(i50)]);
  ASSERT_LT(k50, 1 / 1.5f) << "the nominal K is far from the meter's 1";
  snr->DiameterVal(50);
  snr->PVal(0);
  Cfg().DiagEmptyPipe[3] = 1;
  // The PEL as the rig found it: its own set-up, K+ 1 in every range.
  const auto pelAsFound = [this] {
    PelSim& m = Pel();
    m.SetHolding(1, 5);
    m.SetHoldings(134, {2, 2});
    m.SetHolding(0x401F, 1750);
    m.SetHoldingFloat(0xC0EC, 100.0f);
    m.SetHolding(0x401D, 50);
    m.SetHolding(144, 10);
    m.SetHolding(138, 1);
    m.SetHolding(184, 1);
    m.SetHoldings(0x4017, {0, 1000, 1000, 4000, 4000, 10000});
    for (uint16_t r : {0xC0D2, 0xC0DA, 0xC0E2}) m.SetHoldingFloat(r, 1.0f);
  };
  const auto gtAsFound = [this] {
    Gt77Sim& m = Gt(3);
    m.SetHoldings(0x4005, {0, 1000, 1000, 4000, 4000, 10000});
    for (uint16_t r : {0xC002, 0xC00A, 0xC012}) m.SetHoldingFloat(r, 1.0f);
  };
  // The range table's "Записать" after the operator moved range I's upper bound and typed K+ 0.6.
  const auto rangeWrite = [](em::ViewFrame& w) {
    rowedit_test::TypeInto(w.RangePrm, RowTitled(w.RangePrm, "Верхняя граница, %Qmax"), "20");
    rowedit_test::TypeInto(w.RangePrm, RowTitled(w.RangePrm, "Коэффициент К+"), "0.6");
    w.RangePrm.lblCommand_Click(w.RangeWriteCmd());
  };
  struct Case {
    const char* what;
    bool gt77;
    const char* title;
    std::function<void(em::ViewFrame&)> command;
  };
  const Case cases[] = {
      {"PEL \"Установить\"", false, "Установить", [](em::ViewFrame& w) { Command(w, w.CmdSet()); }},
      {"PEL range table", false, "Записать", rangeWrite},
      {"GT77 range table", true, "Записать", rangeWrite},
  };
  for (const Case& c : cases) {
    for (int answer : {ui::vbNo, ui::vbYes}) {
      SCOPED_TRACE(testing::Message() << c.what << (answer == ui::vbNo ? ", \"Нет\"" : ", \"Да\""));
      if (c.gt77) {
        gtAsFound();
      } else {
        pelAsFound();
      }
      stx::sim::EmMeterSim& m = c.gt77 ? static_cast<stx::sim::EmMeterSim&>(*gt) : *pm;
      const auto act = [&](em::ViewFrame& w) {
        const int16_t kRow = RowTitled(w.RangePrm, "Коэффициент К+");
        const auto holdings = m.Holdings();
        const auto coils = m.Coils();
        const std::string kimp = c.gt77 ? std::string() : w.ParamDev.Text(static_cast<ViewFPEL&>(w).mRowKimp);
        const std::string kShown = w.RangePrm.Text(kRow);
        Forget();
        ui->ExpectMsgBox(ui::Containing("Новый коэффициент К+ ("), answer).WithTitle(ui::Exactly(c.title));
        // A standard set-up declined says it set nothing up.
        if (answer == ui::vbNo && std::string(c.title) == "Установить")
          ui->ExpectMsgBox(ui::Exactly("Значения параметров по умолчанию не установлены."), ui::vbOK)
              .WithTitle(ui::Exactly("Установить"));
        // The bound moved then gives the flows from 10 to 20 % range I's new K in place of range II's.
        if (answer == ui::vbYes && std::string(c.title) == "Записать")
          ui->ExpectMsgBox(ui::Containing("новые границы диапазонов (0…20, 10…40, 40…100 %Qmax) изменят показания "
                                          "прибора на -40.00 %"),
                           ui::vbYes)
              .WithTitle(ui::Exactly(c.title));
        c.command(w);
        ASSERT_TRUE(ui->VerifyScript());
        if (answer == ui::vbNo) {
          EXPECT_EQ(Writes(m), std::vector<Write>{});
          EXPECT_EQ(m.Holdings(), holdings);
          EXPECT_EQ(m.Coils(), coils);
          if (std::string(c.title) == "Установить") {
            // The window shows what the meter holds (a range table's typed K stays the operator's edit).
            EXPECT_EQ(w.RangePrm.Text(kRow), kShown);
            EXPECT_EQ(w.ParamDev.Text(static_cast<ViewFPEL&>(w).mRowKimp), kimp);
          }
          return;
        }
        EXPECT_NE(m.Holdings(), holdings);
        if (c.gt77) {
          EXPECT_FLOAT_EQ(m.HoldingFloat(0xC002), 0.6f);
          EXPECT_EQ(m.Holding(0x4006), 2000);
        } else if (std::string(c.title) == "Установить") {
          for (uint16_t r : {0xC0D2, 0xC0DA, 0xC0E2}) EXPECT_FLOAT_EQ(m.HoldingFloat(r), k50) << r;
          EXPECT_EQ(m.Holding(1), Cfg().RtsDelay);
          EXPECT_EQ(m.Holding(134), 0);
          EXPECT_EQ(m.Holding(135), 0);
          EXPECT_EQ(m.Holding(0x401F), 2000);
          EXPECT_FLOAT_EQ(m.HoldingFloat(0xC0EC), 156.7f);
          EXPECT_EQ(m.Holding(0x401D), 500);
          EXPECT_EQ(m.Holding(144), 1);
          EXPECT_EQ(m.Holding(138), 0);
        } else {
          EXPECT_FLOAT_EQ(m.HoldingFloat(0xC0D2), 0.6f);
          EXPECT_EQ(m.Holding(0x4018), 2000);
        }
      };
      if (c.gt77) {
        Gt77([&](ViewFGT77& w) { act(w); });
      } else {
        PelWin([&](ViewFPEL& w) { act(w); });
      }
    }
  }
  snr->DiameterVal(0);
}

// The range tables' coefficient rows refuse a text their type cannot take with the coefficient rule's reason, titled
// as the rule titles its boxes; the row keeps its value and nothing reaches the meter.
TEST_F(ViewWriteTest, RangeTableCoefficientRowsSayWhyTheyRefuseAText) {
  struct Cell {
    const char* title;
    const char* text;
    std::string why;
  };
  const Cell cells[] = {
      {"Коэффициент К+", "1e40", "Коэффициент К+ (1E+40) вне пределов, которые может хранить прибор."},
      {"Коэффициент К+", "abc", "Коэффициент К+ должен быть числом."},
      {"Коэффициент Р+", "-1e39", "Коэффициент Р+ (-1E+39) вне пределов, которые может хранить прибор."},
      {"Коэффициент К-", "1,5x", "Коэффициент К- должен быть числом."},
      {"Коэффициент  К+", "4e38", "Коэффициент К+ (4E+38) вне пределов, которые может хранить прибор."},
  };
  for (bool gt77Meter : {false, true}) {
    SCOPED_TRACE(gt77Meter ? "GT77" : "PEL");
    const auto act = [&](em::ViewFrame& w) {
      Forget();
      for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << c.title << " \"" << c.text << "\"");
        const int16_t row = RowTitled(w.RangePrm, c.title);
        ASSERT_GE(row, 0);
        const std::string before = w.RangePrm.Text(row);
        ui->ExpectMsgBox(ui::Exactly(c.why), ui::vbOK).WithTitle(ui::Exactly("Запись в прибор"));
        rowedit_test::TypeInto(w.RangePrm, row, c.text);
        ASSERT_TRUE(ui->VerifyScript());
        EXPECT_NE(ui->Boxes().back().buttons & ui::vbExclamation, 0);
        w.RangePrm.EndEdit(false);
        EXPECT_EQ(w.RangePrm.Text(row), before);
      }
    };
    if (gt77Meter) {
      Gt(3);
      Gt77([&](ViewFGT77& w) { act(w); });
      EXPECT_EQ(Writes(*gt), std::vector<Write>{});
    } else {
      Pel();
      PelWin([&](ViewFPEL& w) { act(w); });
      EXPECT_EQ(Writes(*pm), std::vector<Write>{});
    }
  }
}

// Variant 5 gives the meter its flow range from the maximum flow; without a maximum flow there is none to give.
TEST_F(ViewWriteTest, Variant5FlowRangeNeedsAMaximumFlow) {
  struct Case {
    float qmax;
    float upper;  // what 0xC062 holds afterwards
  };
  const Case cases[] = {{6.0f, static_cast<float>(6.0 * 16.6666667)}, {0.0f, 40.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qmax);
    Gt(5).SetQmax(c.qmax);
    gt->SetHoldingFloat(0xC062, 40.0f);
    Gt77([&](ViewFGT77& w) {
      Forget();
      Command(w, w.CmdWrite());
      EXPECT_FLOAT_EQ(gt->HoldingFloat(0xC062), c.upper);
      bool range = false;
      for (const Write& x : Writes(*gt)) range = range || x.reg == 0xC060;
      EXPECT_EQ(range, c.qmax > 0);
    });
  }
}

// ---------------------------------------------------------------------------------------------------- editing
// Cut-offs keep tenths, the clock shift whole half hours (what the meter cannot hold at all is refused with words:
// viewf_limits_test.cpp).
TEST_F(ViewWriteTest, EditedRowsAreRounded) {
  struct Case {
    const char* text;
    double cut;
  };
  const Case cuts[] = {{"3.14", 3.1}, {"25.5", 25.5}, {"0", 0}, {"2.56", 2.6}};
  Gt(7);
  Gt77([&](ViewFGT77& w) {
    for (const Case& c : cuts) {
      SCOPED_TRACE(c.text);
      TypeInto(w, w.mRowCutDown, c.text);
      EXPECT_DOUBLE_EQ(Num(w.ParamDev, w.mRowCutDown), c.cut);
      EXPECT_EQ(w.ParamDev.ItemColorVal(w.mRowCutDown), 255);
    }
    const Case shifts[] = {{"2.3", 2.5}, {"-0.3", -0.5}, {"3", 3}, {"1.2", 1}};
    for (const Case& c : shifts) {
      SCOPED_TRACE(c.text);
      TypeInto(w, w.mRowTimeShift, c.text);
      EXPECT_DOUBLE_EQ(Num(w.ParamDev, w.mRowTimeShift), c.cut);
    }
  });
  Pel();
  PelWin([&](ViewFPEL& w) {
    for (const Case& c : cuts) {
      SCOPED_TRACE(c.text);
      TypeInto(w, w.mRowCutUp, c.text);
      EXPECT_DOUBLE_EQ(Num(w.ParamDev, w.mRowCutUp), c.cut);
    }
    const Case delays[] = {{"5", 5}, {"8", 8}};
    for (const Case& c : delays) {
      SCOPED_TRACE(c.text);
      TypeInto(w, w.mRowByteDelay, c.text);
      EXPECT_DOUBLE_EQ(Num(w.ParamDev, w.mRowByteDelay), c.cut);
    }
  });
}

// ---------------------------------------------------------------------------------------------------- labels
// "Записать референции" of the PEL: the detector flag decides what follows the reference command; a failed
// command skips every later write, yet the rows show what the steps set.
TEST_F(ViewWriteTest, PelReferencesAndTheDetector) {
  struct Case {
    const char* name;
    int32_t flag;
    bool fail159;
    std::vector<int> writes;
    const char* cond;
    int16_t filter, reaction;
  };
  const Case cases[] = {
      {"flag 1", 1, false, {159, 146, 184, 146, 143, 171}, "Включено", 10, 1},
      {"flag 0", 0, false, {159}, "Выключено", 5, 0},
      {"159 fails", 1, true, {159}, "Включено", 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cfg().DiagEmptyPipe[3] = c.flag;
    Pel().SetHolding(184, 1);
    pm->SetHolding(146, 5);
    pm->SetHolding(171, 0);
    PelWin([&](ViewFPEL& w) {
      ASSERT_TRUE(w.LinkOk());
      EXPECT_EQ(w.lblDEP.Caption(), c.flag ? "Использовать ДПТ" : "ДПТ выключать");
      Forget();
      if (c.fail159) {
        pm->SetRawHook([](const devtest::Bytes& q) -> std::optional<devtest::Bytes> {
          if (q.size() >= 4 && q[1] == 16 && (q[2] << 8 | q[3]) == 159) return devtest::Bytes{q[0], 0x90, 4};
          return std::nullopt;
        });
        ui->ExpectMsgBox(ui::Exactly(kWriteFailed), ui::vbOK);
      }
      const ui::Color fore = w.lblInit.ForeColor();
      const uint64_t t0 = em::NowMs();
      input::Click(w.lblInit);
      const uint64_t took = em::NowMs() - t0;
      pm->SetRawHook(nullptr);
      EXPECT_TRUE(ui->VerifyScript());
      EXPECT_EQ(Registers(Writes(*pm)), c.writes);
      // The meter is given 250 ms after the measurement is switched on and 50 ms after the filter.
      if (c.writes.size() > 2) {
        EXPECT_GE(took, 300u);
      }
      EXPECT_EQ(w.ParamDev.Text(w.mRowCondTest), c.cond);
      EXPECT_EQ(stx::CLng(w.ParamDev.Value(w.mRowCondFilter)).value_or(-1), c.filter);
      EXPECT_EQ(stx::CLng(w.ParamDev.Value(w.mRowEpReact)).value_or(-1), c.reaction);
      EXPECT_EQ(w.lblInit.ForeColor(), fore);
      EXPECT_TRUE(w.Enabled());
      EXPECT_TRUE(w.LinkOk());
      if (!c.fail159) {
        EXPECT_EQ(pm->Holding(171), c.reaction);
        EXPECT_EQ(pm->Holding(146), c.filter);
      }
    });
  }
}

// lblDEP toggles the variant's detector flag in the settings and shows it; variant 2 stores references with its
// flag on coil 2.
TEST_F(ViewWriteTest, TheDetectorLabelTogglesTheSettingsFlag) {
  Cfg().DiagEmptyPipe = {0, 1, 1, 1};
  Gt(3);
  Gt77([&](ViewFGT77& w) {
    ASSERT_TRUE(w.lblDEP.Visible());
    EXPECT_EQ(w.lblDEP.Caption(), "Использовать ДПТ");
    EXPECT_EQ(w.lblDEP.BackColor(), ui::RGB(0, 255, 224));
    input::Click(w.lblDEP);
    EXPECT_EQ(Cfg().DiagEmptyPipe[2], 0);
    EXPECT_EQ(w.lblDEP.Caption(), "ДПТ выключать");
    EXPECT_EQ(w.lblDEP.BackColor(), w.lblInit.BackColor());
    EXPECT_EQ(w.lblDEP.ForeColor(), w.lblInit.ForeColor());
  });
  // The settings writer carries the toggle and its reader brings it back.
  std::string line;
  for (const std::string& l : CfgSaveM::KeyLines())
    if (l.rfind("DIAGEMPTYPIPE", 0) == 0) line = l;
  ASSERT_FALSE(line.empty());
  Cfg().DiagEmptyPipe = {1, 1, 1, 1};
  CfgSaveM::ParseCfgLine(line);
  EXPECT_EQ((std::array<int32_t, 4>{0, 1, 0, 1}), Cfg().DiagEmptyPipe);
  // A later window of the family shows the flag as it was left.
  Gt(7);
  Gt77([&](ViewFGT77& w) {
    EXPECT_EQ(w.lblDEP.Caption(), "ДПТ выключать");
    input::Click(w.lblDEP);
    EXPECT_EQ(Cfg().DiagEmptyPipe[2], 1);
    EXPECT_EQ(w.lblDEP.Caption(), "Использовать ДПТ");
  });
  EXPECT_EQ((std::array<int32_t, 4>{0, 1, 1, 1}), Cfg().DiagEmptyPipe);

  Gt(2).SetCoil(2, true);
  Gt77([&](ViewFGT77& w) {
    EXPECT_EQ(w.lblDEP.Caption(), "ДПТ выключать");
    Forget();
    input::Click(w.lblInit);
    EXPECT_FALSE(gt->Coil(2));
    EXPECT_EQ(w.ParamDev.Text(w.mRowDepOn), "ДПТ отключена");
    EXPECT_EQ(gt->CommandCount(3, true), 0);
  });
}

// Storing references on the variants with the detector in a register: the detector is calibrated too, unless it is
// off, already calibrated, or measures something that is not water.
TEST_F(ViewWriteTest, GT77ReferencesCalibrateTheDetectorOnlyWhereItNeedsIt) {
  struct Case {
    const char* name;
    int variant;
    int16_t detector;  // H 50
    int16_t ref, measured;
    bool calibrated;
  };
  const Case cases[] = {
      {"never calibrated, water", 3, 1, 80, 60, true},
      {"never calibrated, water, variant 6", 6, 1, 80, 60, true},
      {"never calibrated, water, variant 7", 7, 1, 80, 60, true},
      {"reference out of bounds", 3, 1, 40, 60, true},
      {"detector off", 3, 0, 80, 60, false},
      {"already calibrated", 3, 1, 60, 70, false},
      {"measured above the bounds", 3, 1, 80, 90, false},
      {"measured below the bounds", 7, 1, 80, 51, false},
      {"at the bounds", 6, 1, 80, 85, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gt(c.variant).SetHolding(50, static_cast<uint16_t>(c.detector));
    gt->SetInput(0x4007, static_cast<uint16_t>(c.ref));
    gt->SetInput(0x4009, static_cast<uint16_t>(c.measured));
    gt->SetCommandClearMs(0);
    Gt77([&](ViewFGT77& w) {
      ASSERT_TRUE(w.LinkOk());
      input::Click(w.lblInit);
      EXPECT_TRUE(ui->VerifyScript());
      EXPECT_EQ(gt->CommandCount(13), 1) << "the references";
      EXPECT_EQ(gt->CommandCount(52), c.calibrated ? 1 : 0) << "the detector";
      EXPECT_EQ(gt->Holding(52), 0) << "every command finished before the window was given back";
      EXPECT_TRUE(w.Enabled());
    });
  }
}

// Variant 7 keeps the meter's clock: a write sends it again when the clock has drifted from the computer's more
// than 2.7 s (0.0015 half hours) from the shift shown, though no row was changed. The meter's clock and the
// computer's as the window compares them stand still at a whole second: the drift is the case's own, however long
// a loaded machine takes between reading the meter's clock and comparing it.
TEST_F(ViewWriteTest, Variant7SendsTheClockAgainOnlyWhenItHasDrifted) {
  struct Case {
    const char* name;
    int64_t ahead;  // seconds beyond the shift of 3 h
    bool sent;
  };
  const Case cases[] = {{"in step", 0, false}, {"2 s ahead", 2, false}, {"4 s behind", -4, true},
                        {"20 s ahead", 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gt(7);
    const auto now = static_cast<int64_t>(std::floor(gt77_protocol::LocalDaysNow() * 86400.0 + 0.5));
    drv::SetClock([now] { return drv::kEpochDate + static_cast<double>(now) / 86400.0; });
    gt->SetTimeSource([at = stx::sim::SimClock::now()] { return at; });
    gt->SetCommandClearMs(0);
    gt->SetClockSeconds(now + 3 * 3600 + c.ahead);
    Gt77([&](ViewFGT77& w) {
      ASSERT_TRUE(w.LinkOk());
      ASSERT_DOUBLE_EQ(stx::CDbl(w.ParamDev.Value(w.mRowTimeShift)).value_or(-1), 3);
      Forget();
      Command(w, w.CmdWrite());
      EXPECT_TRUE(ui->VerifyScript());
      EXPECT_EQ(!Writes(*gt).empty(), c.sent);
      const int64_t after = static_cast<int64_t>(std::floor(gt77_protocol::LocalDaysNow() * 86400.0 + 0.5));
      if (c.sent) {
        // Set from the computer's clock plus the shift; a loaded machine may pass a second or two meanwhile.
        EXPECT_NEAR(static_cast<double>(gt->ClockSeconds() - (after + 3 * 3600)), 0.0, 3.0);
      }
    });
  }
}

// A read that takes its time on a loaded machine: the computer's clock moves 5 s with every request the meter gets
// after its clock's. The meter's clock, exactly three hours ahead when it answered, is compared with the computer's
// time of that answer: the write that follows sends no clock.
TEST_F(ViewWriteTest, Variant7TakesASlowReadForNoDrift) {
  Gt(7);
  const auto now = static_cast<int64_t>(std::floor(gt77_protocol::LocalDaysNow() * 86400.0 + 0.5));
  drv::SetClock([this, now] {
    const std::vector<stx::sim::Bytes> asked = gt->Requests();
    const auto clock = std::find_if(asked.rbegin(), asked.rend(), [](const stx::sim::Bytes& q) {
      return q.size() > 4 && q[1] == 3 && (q[2] << 8 | q[3]) == 0x800A;
    });
    const auto after = clock == asked.rend() ? 0 : clock - asked.rbegin();
    return drv::kEpochDate + static_cast<double>(now + 5 * after) / 86400.0;
  });
  gt->SetTimeSource([at = stx::sim::SimClock::now()] { return at; });
  gt->SetCommandClearMs(0);
  gt->SetClockSeconds(now + 3 * 3600);
  gt->ClearRequests();
  Gt77([&](ViewFGT77& w) {
    ASSERT_TRUE(w.LinkOk());
    ASSERT_DOUBLE_EQ(stx::CDbl(w.ParamDev.Value(w.mRowTimeShift)).value_or(-1), 3);
    EXPECT_NE(w.ParamDev.ItemColorVal(w.mRowTimeShift), ViewFGT77::kRed);
    Forget();
    Command(w, w.CmdWrite());
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_TRUE(Writes(*gt).empty());
  });
}

// The error lamps: set bits red, bold and opaque, the others grey.
TEST_F(ViewWriteTest, TheErrorLamps) {
  Gt(1).SetInput(1, 0x09);
  Gt77([&](ViewFGT77& w) {
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      const bool on = i == 0 || i == 3;
      EXPECT_EQ(w.lblErr[i].ForeColor(), on ? ui::RGB(255, 0, 0) : ui::RGB(128, 128, 128));
      EXPECT_EQ(w.lblErr[i].GetFont().bold, on);
      EXPECT_EQ(w.lblErr[i].BackStyle(), on ? ui::vbOpaque : ui::vbTransparent);
    }
  });
}

}  // namespace
