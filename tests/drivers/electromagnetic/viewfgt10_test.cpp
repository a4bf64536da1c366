// The first-generation meter's service window on the simulated rig: the meter sits behind the simulated counter
// unit's channel switch, the main window's "Дополнительно" (device command 7) opens the window modally while the
// channel bracket holds the line, and the scripted modal run plays the operator: reading, editing the panels,
// writing, storing the references, closing.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/devcmdm.h"
#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/gt10/ovgt10c.h"
#include "drivers/electromagnetic/gt10/viewfgt10.h"
#include "drivers/electromagnetic/register.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/drivers/common/line_faults.h"
#include "tests/link/device/rig_fixture.h"

namespace {

using devtest::kAddr;
using devtest::kCommonChannel;
using Bytes = std::vector<uint8_t>;
namespace ui = stx::ui;
namespace input = stx::ui::input;

constexpr int32_t kSerial = 4711;
// Holding registers 0..7 as the meter starts: address, a register the window never shows, answer delay, the two
// cut-offs in tenths, the display word, the display period, the smoothing coefficient.
const std::vector<uint16_t> kBlock = {kAddr, 0x1234, 20, 12, 18, 0x00A1, 7, 150};
const char* const kNotRead = "Знач.";
const char* const kMustRead = "Устройство нужно прочитать!";
const char* const kReadFailed = "Ошибка при чтении из прибора.";

// The register reads of a reading, in the order the window takes them: the number, the settings block, the input
// registers, the reported floats. (The status byte that ends a reading is the simulated meter's own answer.)
struct Step {
  const char* name;
  uint8_t fn;
  uint16_t address;
};
const Step kSteps[] = {
    {"number", 3, 0x8000}, {"settings block", 3, 0x0000}, {"input registers", 4, 0x0000}, {"floats", 4, 0xC000}};

// The simulated meter, able to refuse one register read (exception 4, as a meter busy with itself) while the
// switch is on; the number is refused only after the read the connection check takes.
class RefusingGt10 : public stx::sim::Gt10Sim {
 public:
  using Gt10Sim::Gt10Sim;
  void Refuse(const Step& s) {
    fn_ = s.fn;
    address_ = s.address;
    serialSeen_ = 0;
    on_ = true;
  }
  void AnswerAll() { on_ = false; }
  void Refuse() { on_ = true; }

 protected:
  uint8_t Check(uint8_t fn, uint16_t start, uint16_t count) override {
    if (on_ && fn == fn_ && start == address_ && !(fn == 3 && start == 0x8000 && serialSeen_++ == 0)) return 4;
    return Gt10Sim::Check(fn, start, count);
  }

 private:
  std::atomic<bool> on_{false};
  std::atomic<int> fn_{0}, address_{0}, serialSeen_{0};
};

class ViewFGT10Test : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    EmDrivers::Register();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    IdentTries() = 0;
    WinPos()[ViewFGT10::kSlot] = {};
    meter = std::make_unique<RefusingGt10>(0, kAddr);
    meter->SetSerial(kSerial);
    meter->SetHoldings(0, kBlock);
    meter->SetInputFloat(0xC000, 6.0f);
    meter->SetInputFloat(0xC002, 1234.567f);
    meter->SetInputFloat(0xC004, 12.5f);
    meter->SetInputFloat(0xC008, 3.14159f);
    Attach(kCommonChannel, *meter);
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    ASSERT_EQ(snr->Connected(), OvGT10C::kTypeCode);
    CloseAfterSuccess();
  }
  void TearDown() override {
    DevCore().ShowMsg = nullptr;
    CurDev().reset();
    ViewFGT10::SetPrintHook({});
    WinPos()[ViewFGT10::kSlot] = {};
    meter.reset();
    RigTest::TearDown();
  }

  // The main window's "Дополнительно" on the row; act plays the operator while the window is up and closes it.
  void Service(std::function<void(ViewFGT10&)> act) {
    bool shown = false;
    ui->ExpectModal("ViewFGT10", [&](ui::Form& f) {
      shown = true;
      auto* w = dynamic_cast<ViewFGT10*>(&f);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(DevLine().IsOpen());
      act(*w);
      if (f.IsLoaded()) input::Close(f);
    });
    CurDev() = snr;
    int32_t tool = DevCmdM::kService;
    DevCmdM::ToolCommand(tool);
    CurDev().reset();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(DevLine().IsOpen());
  }

  static void Press(ViewFGT10& w, int16_t cmd) { ASSERT_TRUE(input::Click(w.DisplayMsr.lblCommand[cmd])); }
  // The operator clicks a value, replaces its text and presses Enter.
  static void Enter(OvEditPr::EditPrm& p, int16_t row, const std::string& text) {
    ASSERT_TRUE(input::Click(p.lblValue[row]));
    ASSERT_EQ(p.EditRow(), row);
    p.EditVal.SelStart(0);
    p.EditVal.SelLength(int(ui::CharCount(p.EditVal.Text())));
    input::TypeOn(p.EditVal, text);
    input::KeyOn(p.EditVal, ui::vbKeyReturn);
  }
  // Function 16 requests the meter got since the log was last cleared.
  std::vector<Bytes> Writes() const {
    std::vector<Bytes> w;
    for (const Bytes& q : meter->Requests())
      if (q.size() > 1 && q[1] == 16) w.push_back(q);
    return w;
  }

  std::unique_ptr<RefusingGt10> meter;
};

TEST_F(ViewFGT10Test, ServiceToolOpensTheWindowReadsWritesAndStoresReferences) {
  int printed = 0;
  std::pair<double, double> design;
  ViewFGT10::SetPrintHook([&](ui::Form& f) {
    EXPECT_EQ(f.Name(), "ViewFGT10");
    ++printed;
  });
  // Status bit 1 says an external address is in force, its value in input register 0; the meter answers there,
  // so it is the address the line uses.
  meter->SetExternalAddress(kAddr);
  // The message window asks the operator to wait while the opening reads the meter, and is hidden after it.
  std::vector<std::string> messages;
  DevCore().ShowMsg = [&](const std::string& text) { messages.push_back(text); };
  Service([&](ViewFGT10& w) {
    const std::string wait = "\r\n Ожидаем завершения операции чтения прибора \r\n";
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], wait);
    EXPECT_EQ(messages.back(), "");
    EXPECT_TRUE(w.Topmost());
    EXPECT_EQ(w.Caption(), snr->DevName());
    EXPECT_DOUBLE_EQ(w.Left(), 3120);
    EXPECT_DOUBLE_EQ(w.Top(), 3765);
    EXPECT_DOUBLE_EQ(w.ScaleWidth(), 4830);
    EXPECT_DOUBLE_EQ(w.ScaleHeight(), 7305);
    design = {w.Width(), w.Height()};
    EXPECT_TRUE(w.ReadComplete());

    const std::string values[] = {SplPubV::FormatSignif(12.5f, 7), SplPubV::FormatSignif(1234.567f, 7),
                                  SplPubV::FormatSignif(3.14159f, 5), std::to_string(kAddr),
                                  SplPubV::FormatSignif(6.0f * 16.6666666666667, 6)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.lblValue[i].Caption(), values[i]) << i;

    EXPECT_EQ(stx::CLng(w.ParamGT.Value(ViewFGT10::kRowNum)).value_or(0), kSerial);
    EXPECT_DOUBLE_EQ(stx::CDbl(w.ParamGT.Value(ViewFGT10::kRowCutDown)).value_or(0), 1.2);
    EXPECT_DOUBLE_EQ(stx::CDbl(w.ParamGT.Value(ViewFGT10::kRowCutUp)).value_or(0), 1.8);
    EXPECT_EQ(stx::CLng(w.ParamGT.Value(ViewFGT10::kRowSmooth)).value_or(0), 150);
    EXPECT_EQ(stx::CLng(w.ParamGT.Value(ViewFGT10::kRowAddr)).value_or(0), kAddr);
    EXPECT_EQ(stx::CLng(w.ParamGT.Value(ViewFGT10::kRowDelay)).value_or(0), 20);
    // Display word 0xA1: the current flow only, m3/h, m3, hours:minutes.
    const char* shown[] = {"Да", "Нет", "Нет", "Нет", "Нет"};
    for (int16_t k = 0; k < 5; ++k) EXPECT_EQ(w.DisplayPrm.Text(k), shown[k]) << k;
    EXPECT_EQ(w.DisplayMsr.Text(ViewFGT10::kRowFlowUnit), "м3/ч");
    EXPECT_EQ(w.DisplayMsr.Text(ViewFGT10::kRowVolUnit), "м3");
    EXPECT_EQ(w.DisplayMsr.Text(ViewFGT10::kRowTimeFmt), "часы:минуты");
    EXPECT_EQ(stx::CLng(w.DisplayMsr.Value(ViewFGT10::kRowPeriod)).value_or(0), 7);

    // The word goes back as it came; a cut-off of 2.5 is 25 tenths; register 1 goes back untouched.
    Enter(w.ParamGT, ViewFGT10::kRowCutDown, "2.5");
    Enter(w.DisplayMsr, ViewFGT10::kRowPeriod, "9");
    meter->ClearRequests();
    Press(w, ViewFGT10::kCmdWrite);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(meter->Holding(0), kAddr);
    EXPECT_EQ(meter->Holding(1), 0x1234);
    EXPECT_EQ(meter->Holding(3), 25);
    EXPECT_EQ(meter->Holding(4), 18);
    EXPECT_EQ(meter->Holding(5), 0x00A1);
    EXPECT_EQ(meter->Holding(6), 9);
    EXPECT_FALSE(w.ParamGT.Marked());
    EXPECT_TRUE(w.IsEnabledAll());

    // The standard values: cut-offs 0, the answer delay of the settings, only the current flow, l/min, litres.
    Cfg().RtsDelay = 25;
    Press(w, ViewFGT10::kCmdSet);
    EXPECT_EQ(meter->Holding(3), 0);
    EXPECT_EQ(meter->Holding(4), 0);
    EXPECT_EQ(meter->Holding(2), 25);
    EXPECT_EQ(meter->Holding(5), 0x01);
    EXPECT_EQ(meter->Holding(7), 150);
    EXPECT_EQ(meter->Holding(6), 9);

    const int before = meter->CommandCount(0, true);
    ASSERT_TRUE(input::Click(w.lblInit));
    EXPECT_EQ(meter->CommandCount(0, true), before + 1);
    EXPECT_EQ(w.lblInit.BackColor(), ui::RGB(0, 0, 0));

    // On the background, clear of every control.
    ASSERT_TRUE(input::DblClick(w, 60, 60));
    EXPECT_EQ(printed, 1);
  });
  Cfg().RtsDelay = 20;
  // Closed in its normal state, the window left its place in its slot.
  const WinPosRec& p = WinPos()[ViewFGT10::kSlot];
  EXPECT_FLOAT_EQ(p.Left, 3120);
  EXPECT_FLOAT_EQ(p.Top, 3765);
  EXPECT_FLOAT_EQ(p.Width, static_cast<float>(design.first));
  EXPECT_FLOAT_EQ(p.Height, static_cast<float>(design.second));
}

TEST_F(ViewFGT10Test, APlaceOffTheScreenIsPulledBack) {
  const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight();
  WinPos()[ViewFGT10::kSlot] = {static_cast<float>(sw - 1000), -400, 5000, static_cast<float>(sh + 100)};
  Service([&](ViewFGT10& w) {
    EXPECT_DOUBLE_EQ(w.Left(), sw - 5000);
    EXPECT_DOUBLE_EQ(w.Top(), 0);
    EXPECT_DOUBLE_EQ(w.Width(), 5000);
    EXPECT_FLOAT_EQ(WinPos()[ViewFGT10::kSlot].Left, static_cast<float>(sw - 5000));
    EXPECT_GE(WinPos()[ViewFGT10::kSlot].Top, 0);
    // Minimised at the close: the slot keeps the corrected place.
    w.WindowState(ui::vbMinimized);
  });
  EXPECT_FLOAT_EQ(WinPos()[ViewFGT10::kSlot].Width, 5000);
  EXPECT_FLOAT_EQ(WinPos()[ViewFGT10::kSlot].Left, static_cast<float>(sw - 5000));
}

// A reading that stops at any step says so and leaves the window unready: the first opening shows what the panels
// start with, a later one takes the reported values back to "Знач.", and neither "Записать" nor "Установить"
// reaches the meter, least of all the address 0 of an unread panel.
TEST_F(ViewFGT10Test, WritingNeedsACompleteLastReading) {
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    meter->Refuse(s);
    ui->ExpectMsgBox(ui::Containing(kReadFailed), ui::vbOK);
    Service([&](ViewFGT10& w) {
      EXPECT_FALSE(w.ReadComplete());
      for (int i = 0; i < 5; ++i) EXPECT_EQ(w.lblValue[i].Caption(), kNotRead) << i;
      const int32_t start[] = {0, 0, 0, 211, 0, 15};
      for (int16_t r = 0; r < 6; ++r) EXPECT_EQ(stx::CLng(w.ParamGT.Value(r)).value_or(-1), start[r]) << r;
      for (int16_t r = 0; r < 3; ++r) EXPECT_EQ(w.DisplayMsr.Selection(r), -1) << r;

      meter->ClearRequests();
      ui->ExpectMsgBox(ui::Exactly(kMustRead), ui::vbOK).Times(2);
      Press(w, ViewFGT10::kCmdWrite);
      Press(w, ViewFGT10::kCmdSet);
      EXPECT_TRUE(Writes().empty());

      // A complete reading makes it ready; a later one that stops again takes that back.
      meter->AnswerAll();
      Press(w, ViewFGT10::kCmdRead);
      EXPECT_TRUE(w.ReadComplete());
      Press(w, ViewFGT10::kCmdWrite);
      EXPECT_EQ(Writes().size(), 1u);
      meter->Refuse();
      ui->ExpectMsgBox(ui::Containing(kReadFailed), ui::vbOK);
      Press(w, ViewFGT10::kCmdRead);
      EXPECT_FALSE(w.ReadComplete());
      for (int i = 0; i < 5; ++i) EXPECT_EQ(w.lblValue[i].Caption(), kNotRead) << i;
      meter->ClearRequests();
      ui->ExpectMsgBox(ui::Exactly(kMustRead), ui::vbOK);
      Press(w, ViewFGT10::kCmdWrite);
      EXPECT_TRUE(Writes().empty());
    });
    meter->AnswerAll();
    EXPECT_EQ(meter->Holding(0), kAddr);
  }
}

// A meter answers on the address it was written from the write on: the window's next reading and the row speak to
// it there, and a later write goes through, unless an external address is in force (status bit 1, input register
// 0), at which the meter keeps answering whatever its register holds. Every box would fail the case.
TEST_F(ViewFGT10Test, AWrittenAddressIsWhereTheMeterIsSpokenToNext) {
  struct Case {
    const char* name;
    uint16_t external;
    int32_t spokenAt;  // the row's address afterwards, where the meter answers
  };
  const Case cases[] = {{"own address", 0, 19}, {"external address in force", kAddr, kAddr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter->SetExternalAddress(c.external);
    Service([&](ViewFGT10& w) {
      ASSERT_TRUE(w.ReadComplete());
      Enter(w.ParamGT, ViewFGT10::kRowAddr, "19");
      Press(w, ViewFGT10::kCmdWrite);
      EXPECT_EQ(meter->Holding(0), 19);
      EXPECT_EQ(snr->NetAddr(), c.spokenAt);
      Press(w, ViewFGT10::kCmdRead);
      EXPECT_TRUE(w.ReadComplete()) << "the meter was not found where it answers";
      // Back to the first address, through the address the meter answers at now.
      Enter(w.ParamGT, ViewFGT10::kRowAddr, std::to_string(kAddr));
      Press(w, ViewFGT10::kCmdWrite);
      EXPECT_EQ(meter->Holding(0), kAddr);
      EXPECT_EQ(snr->NetAddr(), kAddr);
    });
    EXPECT_TRUE(ui->VerifyScript());
  }
  meter->SetExternalAddress(0);
}

// The cut-offs and the address keep to what the meter can hold: a cut-off is kept in tenths of a per cent in a byte
// (30 made the nearest it holds, or dropped at the write, stops the pulses at every slow flow), an address of 0 is the
// broadcast every meter on the line obeys and the register carries no more than the line's address byte. A value
// beyond is refused with words and the edit stays open on its row; a command pressed then sends nothing, and a
// refused entry left with Esc is refused again by the write, which sends nothing either.
TEST_F(ViewFGT10Test, TheCutOffsAndTheAddressRefuseWhatTheMeterCannotHoldWithWords) {
  const std::string down = "Отсечка по убыванию", up = "Отсечка по нарастанию", addr = "Сетевой адрес прибора";
  const auto beyond = [](const std::string& title, const std::string& typed, const std::string& range) {
    return "Значение \"" + title + "\" (" + typed + ") вне пределов, которые может хранить прибор: " + range + ".";
  };
  struct Case {
    int16_t row;
    const char* typed;
    std::string why;  // "" taken
    int32_t held;     // the register after a write; -1 as the meter started
  };
  const Case cases[] = {
      {ViewFGT10::kRowCutDown, "30", beyond(down, "30", "от 0 до 25.5"), -1},
      {ViewFGT10::kRowCutDown, "25.56", beyond(down, "25.56", "от 0 до 25.5"), -1},
      {ViewFGT10::kRowCutUp, "-2", beyond(up, "-2", "от 0 до 25.5"), -1},
      {ViewFGT10::kRowCutUp, "-0.06", beyond(up, "-0.06", "от 0 до 25.5"), -1},
      {ViewFGT10::kRowAddr, "0", beyond(addr, "0", "от 1 до 246"), -1},
      {ViewFGT10::kRowAddr, "247", beyond(addr, "247", "от 1 до 246"), -1},
      {ViewFGT10::kRowAddr, "-5", beyond(addr, "-5", "от 1 до 246"), -1},
      {ViewFGT10::kRowCutDown, "25.54", "", 255},
      {ViewFGT10::kRowCutUp, "-0.04", "", 0},
      {ViewFGT10::kRowCutUp, "3.14", "", 31},
  };
  // ParamGT's row to the holding register it goes to.
  const auto reg = [](int16_t row) { return row == ViewFGT10::kRowAddr ? 0 : row == ViewFGT10::kRowCutDown ? 3 : 4; };
  Service([&](ViewFGT10& w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.row << " \"" << c.typed << "\"");
      const auto title = ui::Exactly("Запись в прибор");
      if (c.why.empty()) {
        Enter(w.ParamGT, c.row, c.typed);
        EXPECT_EQ(w.ParamGT.EditRow(), -1);
        meter->ClearRequests();
        Press(w, ViewFGT10::kCmdWrite);
        EXPECT_EQ(Writes().size(), 1u);
        EXPECT_EQ(meter->Holding(reg(c.row)), c.held);
        continue;
      }
      const uint16_t held = meter->Holding(reg(c.row));
      meter->ClearRequests();
      // Enter: the box, and the edit stays open on the row.
      ui->ExpectMsgBox(ui::Exactly(c.why), ui::vbOK).WithTitle(title);
      Enter(w.ParamGT, c.row, c.typed);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(w.ParamGT.EditRow(), c.row);
      // "Записать" with the edit open: the same box, and the command is not run.
      ui->ExpectMsgBox(ui::Exactly(c.why), ui::vbOK).WithTitle(title);
      Press(w, ViewFGT10::kCmdWrite);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_EQ(w.ParamGT.EditRow(), c.row);
      // Esc leaves the typed text in the row; the write refuses it in the same words.
      input::KeyOn(w.ParamGT.EditVal, ui::vbKeyEscape);
      EXPECT_EQ(w.ParamGT.EditRow(), -1);
      ui->ExpectMsgBox(ui::Exactly(c.why), ui::vbOK).WithTitle(title);
      Press(w, ViewFGT10::kCmdWrite);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_TRUE(Writes().empty());
      EXPECT_EQ(meter->Holding(reg(c.row)), held);
      // Read again, the window shows the meter as it is.
      Press(w, ViewFGT10::kCmdRead);
      EXPECT_TRUE(w.ReadComplete());
    }
    // The meter still answers where it did.
    EXPECT_EQ(meter->Holding(0), kAddr);
  });
}

// The electronic number: 0 is refused, a changed one is asked about; No writes the rest, Yes writes the number
// first, and a meter that refuses the number gets nothing else. A refused settings write says so, titled.
TEST_F(ViewFGT10Test, TheNumberIsCheckedAndAskedAbout) {
  struct Case {
    const char* name;
    const char* entry;
    std::optional<int> answer;  // the question's answer; nullopt: no question
    const char* box;            // a plain box instead (its beginning, for a titled one)
    const char* title;          // the box's title; nullptr: the program's own
    bool protect;
    int32_t serialAfter;
    bool settingsWritten;
  };
  const std::string question =
      std::string("Вы изменили электронный номер!") + "\r\n" + "Записать новое значение в прибор?";
  const Case cases[] = {
      {"zero", "0", std::nullopt, "Электронный номер не может быть нулем!", nullptr, false, kSerial, false},
      {"changed, No", "4712", ui::vbNo, nullptr, nullptr, false, kSerial, true},
      {"changed, Yes", "4713", ui::vbYes, nullptr, nullptr, false, 4713, true},
      {"changed, Yes, refused", "4714", ui::vbYes, nullptr, nullptr, true, kSerial, false},
      {"unchanged, settings refused", "4711", std::nullopt, "Ошибка при записи в прибор\r\n\r\n", "WriteFromView", true,
       kSerial, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter->SetSerial(kSerial);
    meter->SetProtected(false);
    meter->SetHoldings(0, kBlock);
    Service([&](ViewFGT10& w) {
      ASSERT_TRUE(w.ReadComplete());
      Enter(w.ParamGT, ViewFGT10::kRowNum, c.entry);
      Enter(w.ParamGT, ViewFGT10::kRowSmooth, "99");
      meter->SetProtected(c.protect);
      meter->ClearRequests();
      if (c.answer) ui->ExpectMsgBox(ui::Exactly(question), *c.answer);
      if (c.box && c.title) {
        ui->ExpectMsgBox(ui::Containing(c.box), ui::vbOK).WithTitle(ui::Exactly(c.title));
      } else if (c.box) {
        ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK);
      }
      Press(w, ViewFGT10::kCmdWrite);
      meter->SetProtected(false);
    });
    EXPECT_EQ(static_cast<int32_t>(meter->Serial()), c.serialAfter);
    EXPECT_EQ(meter->Holding(7), c.settingsWritten ? 99 : 150);
  }
}

// A number written after the question is not taken as the number read: until the window reads the meter again,
// each "Записать" asks about it anew; No then writes the settings and the meter keeps the number it took.
TEST_F(ViewFGT10Test, AWrittenNumberIsAskedAboutAgainUntilTheNextReading) {
  const std::string question =
      std::string("Вы изменили электронный номер!") + "\r\n" + "Записать новое значение в прибор?";
  Service([&](ViewFGT10& w) {
    ASSERT_TRUE(w.ReadComplete());
    Enter(w.ParamGT, ViewFGT10::kRowNum, "4713");
    ui->ExpectMsgBox(ui::Exactly(question), ui::vbYes);
    Press(w, ViewFGT10::kCmdWrite);
    EXPECT_EQ(meter->Serial(), 4713u);
    ui->ExpectMsgBox(ui::Exactly(question), ui::vbNo);
    Enter(w.ParamGT, ViewFGT10::kRowSmooth, "99");
    Press(w, ViewFGT10::kCmdWrite);
    EXPECT_EQ(meter->Holding(7), 99);
    EXPECT_EQ(meter->Serial(), 4713u);
    // A reading takes the meter's number: the next write asks nothing.
    Press(w, ViewFGT10::kCmdRead);
    Enter(w.ParamGT, ViewFGT10::kRowSmooth, "98");
    Press(w, ViewFGT10::kCmdWrite);
    EXPECT_EQ(meter->Holding(7), 98);
  });
}

// "Читать" with the device line's adapter unplugged, or with the meter gone silent, before the read or part-way
// through it: a box says so, the values of the last reading (and of the half-read) are not shown as if read, nothing
// is written from what the window still holds, and a dead line is let go at once rather than when the window closes.
// A fresh rig for each: an unplugged line stays so.
class ViewFGT10ReadFailsTest : public ViewFGT10Test, public ::testing::WithParamInterface<drvtest::LineFault> {};

TEST_P(ViewFGT10ReadFailsTest, AFailedReadIsToldShowsNothingAsReadAndLetsADeadLineGo) {
  const drvtest::LineFault& fault = GetParam();
  Service([&](ViewFGT10& w) {
    ASSERT_TRUE(w.ReadComplete());
    ASSERT_NE(w.lblValue[0].Caption(), kNotRead);
    drvtest::Strike(*meter, fault, [this] { sim.HangUpDeviceLine(); });
    ui->ExpectMsgBox(ui::Containing(kReadFailed), ui::vbOK);
    Press(w, ViewFGT10::kCmdRead);
    ASSERT_FALSE(ui->Boxes().empty());
    EXPECT_EQ(ui->Boxes().back().title, "ParamDevRead");
    EXPECT_FALSE(w.ReadComplete());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.lblValue[i].Caption(), kNotRead) << i;
    // The panels' values, still what the last reading found, are drawn as values without information.
    for (const OvEditPr::EditPrm* p : {&w.ParamGT, &w.DisplayPrm, &w.DisplayMsr}) EXPECT_EQ(p->ColorValue(), 0xFFFFFF);
    EXPECT_EQ(DevLine().IsOpen(), !fault.lineGone);
    ui->ExpectMsgBox(ui::Exactly(kMustRead), ui::vbOK);
    Press(w, ViewFGT10::kCmdWrite);
    if (!fault.lineGone) {
      // The meter back: the next reading shows its values in the panels' own colour again.
      drvtest::Heard(*meter);
      Press(w, ViewFGT10::kCmdRead);
      EXPECT_TRUE(w.ReadComplete());
      EXPECT_EQ(w.ParamGT.ColorValue(), ui::RGB(0, 0, 192));
    }
  });
  EXPECT_TRUE(ui->VerifyScript());
  drvtest::Heard(*meter);
}

INSTANTIATE_TEST_SUITE_P(LineGoneOrSilent, ViewFGT10ReadFailsTest, ::testing::ValuesIn(drvtest::kLineFaults),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
