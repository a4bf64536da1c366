// The older ultrasonic meters' drivers against their simulated meters: the identification and the singles of the
// W010 with its passport list, the W020's channels, pulse output and coefficient block.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "controls/rowedit/editctl.h"
#include "drivers/ultrasonic/w010/ovw010c.h"
#include "drivers/ultrasonic/w010/w010_protocol.h"
#include "drivers/ultrasonic/w020/ovw020c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/editprmf.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "tests/drivers/common/frame_bytes.h"

namespace {

namespace ui = stx::ui;
using Bytes = std::vector<uint8_t>;
using drvtest::Hex;
using Model = stx::sim::OlderUsSim::Model;

// The start addresses of the requests of function fn.
std::vector<int> Addresses(const std::vector<Bytes>& frames, uint8_t fn = 3) {
  std::vector<int> r;
  // Byte 1 of a request is the function and bytes 2 and 3 the start register, high byte first: 00
  // 30 gives 48.
  for (const auto& f : frames)
    if (f[1] == fn) r.push_back(f[2] << 8 | f[3]);
  return r;
}

// The meters and their line; the window clock is the test's choice (UiBase).
template <class UiBase>
class OlderFixture : public UiBase {
 protected:
  // The simulated meter and the line must name the same port number, or the drivers would have
  // nobody to talk to.
  static constexpr int kCom = 247;
  // The globals are reset at both ends of a test because the selected row is shared by the whole
  // program: W010SerialNumberOfTheSelectedRow starts from no row being selected.
  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    ResetDeviceGlobals();
  }
  // The order matters: the drivers let go of the line before it stops, and the meter at the other
  // end goes last.
  void TearDown() override {
    w010.CommDev(nullptr);
    w020.CommDev(nullptr);
    line->DevStop();
    meter.reset();
    ResetDeviceGlobals();
  }
  // Gives the test a new meter of the model on a restarted line. It may be called again within one
  // test, as the loops over cases do, and each call starts with an empty request log and the
  // simulator's own register values.
  void Use(Model model) {
    line->DevStop();
    // The old meter has to go first: the assignment below would build the new one before it
    // destroyed the old, and both would want port kCom at once.
    meter.reset();
    meter = std::make_unique<stx::sim::OlderUsSim>(model, kCom, 1);
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    // Both drivers hang on the one line, but just one meter answers on it, so a test has to call
    // the driver of the model it passed to Use.
    w010.CommDev(line);
    w020.CommDev(line);
    // The tests compare whole lists of requests, which leaves no room for a repeated one.
    w010.RepeatCount(1);
    w020.RepeatCount(1);
  }

  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  std::unique_ptr<stx::sim::OlderUsSim> meter;
  OvW010C w010;
  OvW020C w020;
  OvSensor snr;
};

using OlderTest = OlderFixture<stx::uitest::RealTimeUiTest>;
// The same on the driven window clock: a command's press shows for its time whatever the machine's load.
using W010PassportTest = OlderFixture<stx::uitest::UiTest>;

TEST(W010Protocol, IdentificationRequestAndText) {
  // 01 is the address passed in, 11 the function, and C0 2C the check sum, low byte first.
  EXPECT_EQ(w010::IdentRequest(1), Hex("01 11 C0 2C"));
  // 12.34, a zero, "Ультр" in code page 866, a zero; padded to 21 bytes.
  Bytes r = Hex("01 11 10 31 32 2E 33 34 00 93 AB EC E2 E0 20 20 00 00 00 00 00");
  // The check sum adds two bytes to the 21, so the length passed below is 23. The same bytes given
  // as 20 long are refused.
  drvtest::Bytes withCrc = drvtest::WithCrc(Bytes(r.begin(), r.end()));
  // The two texts of the reply change places: the name from the second comes first, then the
  // number from the first, with one space between and the padding dropped.
  EXPECT_EQ(w010::IdentText(withCrc, static_cast<int32_t>(withCrc.size())), std::optional<std::string>("Ультр 12.34"));
  EXPECT_FALSE(w010::IdentText(withCrc, 20));
  // The same words in another order are not an FB-110. W010CoefficientsByTheSensorType shows what
  // hangs on this: the last register read is 146 for the one name and 224 for the other.
  EXPECT_TRUE(w010::IsFb110("Ультразвук FB-110 12.12"));
  EXPECT_FALSE(w010::IsFb110("FB-110 12.12 Ультразвук"));
  // The register's single as the meter sends it (0.00015 is 39 1D 49 52): the quotient is a single too.
  struct W {
    uint32_t bits;
    double weight;
  } weights[] = {{0x38D1B717, 10}, {0x391D4952, 6.666667}, {0x3A83126F, 1}};
  for (const auto& w : weights) {
    const float v = std::bit_cast<float>(w.bits);
    EXPECT_EQ(*w010::PulseWeight(v), w.weight) << v;
  }
  // A zero register has no quotient, so the result is empty; ReadRSV turns that into a failed
  // read.
  EXPECT_FALSE(w010::PulseWeight(0));
}

TEST_F(OlderTest, W010IdentificationAndConnection) {
  Use(Model::W010);
  std::string text;
  EXPECT_GT(w010.ReadIdent(text), 0);
  EXPECT_EQ(text, "Ультразвук-10 12.34");
  EXPECT_EQ(meter->Requests().back(), Hex("01 11 C0 2C"));

  // The serial number of the row served, whichever row is selected.
  snr.DevNum()->SetText("4711");
  auto other = std::make_shared<OvSensor>();
  other->DevNum()->SetText("999");
  CurDev() = other;
  // The text compared is the identification with the serial number added at its end. The result is
  // 0 for the same meter, 1 for another, and -1 when the row has no number or the meter gives no
  // identification. Taking the number from the selected row, 999, would swap the first two
  // results.
  EXPECT_EQ(w010.CheckConnect(snr, "Ультразвук-10 12.344711"), 0);
  EXPECT_EQ(w010.CheckConnect(snr, "Ультразвук-10 12.34999"), 1);
  snr.DevNum()->SetText("");
  EXPECT_EQ(w010.CheckConnect(snr, "Ультразвук-10 12.34"), -1);

  // A reply of 20 bytes is no identification.
  snr.DevNum()->SetText("4711");
  // 15 bytes of text and the five around them, address, function, count and two of check sum, make
  // the 20.
  meter->SetIdentificationBytes(Bytes(15, 0x31));
  EXPECT_EQ(w010.ReadIdent(text), -1);
  EXPECT_EQ(w010.CheckConnect(snr, "Ультразвук-10 12.344711"), -1);
}

TEST_F(OlderTest, W010SerialNumberOfTheSelectedRow) {
  // The value starts filled so that the test sees it emptied when no row is selected. No line is
  // started here: the number comes from the row, not from a meter.
  OvLbMod::PrmValue dnum{stx::Variant(5), "5"};
  EXPECT_EQ(w010.GetDevNum(dnum), 0);
  EXPECT_EQ(dnum.Txt, "");
  auto cur = std::make_shared<OvSensor>();
  cur->DevNum()->SetText("12345");
  CurDev() = cur;
  EXPECT_EQ(w010.GetDevNum(dnum), 5);
  EXPECT_EQ(dnum.Txt, "12345");
  EXPECT_EQ(w010.WrtSts(), 1);
}

TEST_F(OlderTest, W010CoefficientsByTheSensorType) {
  // Register 94 is read first and decides the rest. Type 2 takes K from 96 and P from 76, and adds
  // a third coefficient whose register follows from the name; type 1 takes K from 92 and P from 58
  // and has no third one. The P and K3 values expected are those the simulator starts with.
  struct Case {
    float type;
    const char* name;
    std::vector<int> regs;
    int mode;
    float k, p;
  } cases[] = {
      {2.0f, "Ультразвук FB-110 12.12", {94, 96, 76, 146}, 2, 1.02f, 0.02f},
      {2.0f, "FB-110 12.12 Ультразвук", {94, 96, 76, 224}, 2, 1.02f, 0.02f},
      {1.0f, "Ультразвук-10 12.34", {94, 92, 58}, 1, 0.99f, 0.05f},
  };
  for (const auto& c : cases) {
    Use(Model::W010);
    meter->SetFloat(94, c.type);
    meter->SetFloat(96, 1.02f);
    meter->SetFloat(92, 0.99f);
    snr.DevName(c.name);
    ASSERT_TRUE(w010.ReadRSV(snr, false, false)) << c.name;
    EXPECT_EQ(Addresses(meter->Requests()), c.regs) << c.name;
    EXPECT_EQ(snr.CalcMode(), c.mode);
    EXPECT_FLOAT_EQ(snr.KVal(), c.k);
    EXPECT_FLOAT_EQ(snr.PVal(), c.p);
    EXPECT_EQ(snr.Direction(), 1);
    if (c.mode == 2) {
      // The two registers hold different values, so a read of the wrong one shows here as well as
      // in the list of requests.
      EXPECT_DOUBLE_EQ(snr.CoeffK3(), c.regs.back() == 146 ? 0.5 : 0.25);
    }
  }
}

TEST_F(OlderTest, W010PulseWeightAndDiameter) {
  struct Case {
    float v;
    bool ok;
    float weight;
    const char* text;
  } cases[] = {{0.0001f, true, 10.0f, "10"}, {0.00015f, true, 6.666667f, "6.666667"}, {0.0f, false, 0, ""}};
  for (const auto& c : cases) {
    Use(Model::W010);
    meter->SetFloat(100, c.v);
    const float kept = snr.KVal();
    EXPECT_EQ(w010.ReadRSV(snr, true, true), c.ok) << c.v;
    if (c.ok) {
      EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), c.weight);
      EXPECT_EQ(snr.ImpulseWOutTxt(), c.text);
      EXPECT_FLOAT_EQ(snr.DiameterVal(), 50.0f);
      // With both flags set the read begins at 38, ahead of register 94, which opens the plain
      // read.
      EXPECT_EQ(Addresses(meter->Requests()).front(), 38);
    } else {
      EXPECT_FLOAT_EQ(snr.KVal(), kept) << "a failed read takes no coefficients";
    }
  }
}

TEST_F(OlderTest, W010PassportList) {
  Use(Model::W010);
  auto cur = std::make_shared<OvSensor>();
  cur->DevNum()->SetText("4711");
  CurDev() = cur;
  struct Case {
    float type;
    const char* axialTitle;
    const char* axial;
  } cases[] = {{3.0f, "Осевая база", "62.0"}, {2.0f, "Аксиальная база", "40.0"}, {0.0f, "Осевая база", "60.0"}};
  EditPrmF w;
  w.Load();
  // The same list is filled again for each type. The count staying at 22 shows that a new reading
  // replaces the rows and does not add to them.
  for (const auto& c : cases) {
    meter->SetFloat(94, c.type);
    w010.MakeEditPrm(&w.EditPrm);
    RowPad::EditCtl& ed = w.EditPrm;
    EXPECT_EQ(ed.ItemCount(), 22);
    EXPECT_EQ(ed.Caption(), "Ультразвук-10 12.34,  зав.№ 4711");
    EXPECT_EQ(ed.ItemCaption(12), c.axialTitle) << c.type;
    EXPECT_EQ(ed.Text(12), c.axial) << c.type;
    EXPECT_EQ(ed.TitleCmd(), "Читать|Печать|Закрыть");
    EXPECT_EQ(ed.Text(7), "50.0");
    EXPECT_EQ(ed.Text(14), "1.5");
    EXPECT_EQ(ed.Text(20), "1.48");
    EXPECT_EQ(ed.Text(21), "3");
    EXPECT_EQ(ed.ItemCaption(0), "№ изм. участка");
    EXPECT_EQ(ed.ItemColorTtl(2), 0xFFu);
  }
  w010.MakeEditPrm(nullptr);  // the editor is let go before its window
  w.Unload();
}

// The passport closed by its own command "Закрыть", opened and closed twice, while a timer of the program runs: the
// timer fires while the command's press still shows (the list's command goes on with its own labels after the
// close), and hands out one more event inside its own. The window goes only once the click is done.
TEST_F(W010PassportTest, ThePassportClosedByItsOwnCommand) {
  Use(Model::W010);
  auto cur = std::make_shared<OvSensor>();
  cur->DevNum()->SetText("4711");
  CurDev() = cur;
  // Clears the stored window position, so that nothing left by another test decides where the
  // passport opens.
  WinPos()[OvW010C::kPassportSlot] = {};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    w010.ViewDev(*cur);
    EditPrmF* w = w010.PassportWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsLoaded());
    EXPECT_EQ(w->EditPrm.Caption(), "Ультразвук-10 12.34,  зав.№ 4711") << "the meter was read";
    ui::Label* close = nullptr;
    for (ui::Control* c : w->EditPrm.AllControls())
      if (c->Name() == "lblCommand" && c->Kind() == ui::ControlKind::Label && c->Visible() &&
          static_cast<ui::Label*>(c)->Caption() == "Закрыть")
        close = static_cast<ui::Label*>(c);
    ASSERT_NE(close, nullptr);
    // Looks for the address among the open forms and never follows the pointer, since the window
    // may be gone by then.
    const auto exists = [w] {
      const auto all = ui::AllForms();
      return std::find(all.begin(), all.end(), static_cast<ui::Form*>(w)) != all.end();
    };
    bool probed = false;
    const ui::TimerId timer = ui::StartTimer(5, [&] {
      if (probed || w010.PassportWindow()) return;  // not closed yet
      // Set before DoEvents, which may fire this timer again: the second call then returns at
      // once.
      probed = true;
      ui::Post([] {});
      ui::DoEvents();
      // Told here: the command's own code that follows would run on a window that went.
      EXPECT_TRUE(exists()) << "the passport went under its own command";
    });
    // The whole press runs inside this call, the timer's calls included, so afterwards the window
    // must be gone.
    ASSERT_TRUE(ui::input::Click(*close));
    // The timer's function holds references to locals of this round and must not outlive it.
    ui::StopTimer(timer);
    EXPECT_TRUE(probed) << "the timer did not fire while the press showed";
    EXPECT_EQ(w010.PassportWindow(), nullptr);
    EXPECT_FALSE(exists()) << "the passport did not go once its command was done";
  }
  CurDev().reset();
  WinPos()[OvW010C::kPassportSlot] = {};
}

TEST_F(OlderTest, W020ChannelRegistersAndPulseOutput) {
  Use(Model::W020);
  meter->SetHolding(17, 2);
  meter->SetFloat(131, 0.97f);
  meter->SetFloat(135, 0.003f);
  meter->SetFloat(153, 48.0f);
  meter->SetFloat(192, 10000.0f);
  snr.Link(2);
  ASSERT_TRUE(w020.ReadRSV(snr, true, true));
  // One request at 131 brings the whole coefficient block: P at 135 has no request of its own.
  EXPECT_EQ(Addresses(meter->Requests()), (std::vector<int>{17, 131, 153, 21, 192}));
  EXPECT_FLOAT_EQ(snr.KVal(), 0.97f);
  EXPECT_FLOAT_EQ(snr.PVal(), 0.003f);
  EXPECT_FLOAT_EQ(snr.DiameterVal(), 48.0f);
  // Channel 2 divides its register by 1000: 10000 gives 10. Channel 1 below goes the other way,
  // 0.001 / 0.0001 = 10.
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 10.0f);
  EXPECT_EQ(snr.CalcMode(), 2);

  snr.Link(1);
  meter->SetHolding(21, 1);
  meter->SetFloat(62, 0.0001f);
  ASSERT_TRUE(w020.ReadRSV(snr, true, false));
  EXPECT_FLOAT_EQ(snr.ImpulseWOutVal(), 10.0f);
  meter->SetHolding(21, 2);
  EXPECT_FALSE(w020.ReadRSV(snr, true, false));
  // Back to the value that was accepted, so that the zero in register 62 is the one reason left
  // for the failure.
  meter->SetHolding(21, 1);
  meter->SetFloat(62, 0.0f);
  EXPECT_FALSE(w020.ReadRSV(snr, true, false)) << "a pulse output of 0 gives no weight";
  // There is no channel 3, and the driver refuses it before it asks the meter anything.
  snr.Link(3);
  meter->ClearRequests();
  EXPECT_FALSE(w020.ReadRSV(snr, false, false));
  EXPECT_EQ(meter->RequestCount(), 0u);
}

TEST_F(OlderTest, W020WritesTheBlockOfItsOwnChannel) {
  Use(Model::W020);
  meter->SetFloat(50, 7.25f);
  // The middle values of the two blocks differ, so a write that reused the block of channel 2
  // would put 9.5 into register 50 instead of 7.25.
  meter->SetFloat(133, 9.5f);
  // The last read served channel 2; the write of channel 1 reads its own block again first.
  snr.Link(2);
  ASSERT_TRUE(w020.ReadRSV(snr, false, false));
  OvSensor row1;
  row1.Link(1);
  row1.KVal(1.0f);
  row1.PVal(0.5f);
  meter->ClearRequests();
  ASSERT_EQ(w020.WriteRSV(row1, true, false), std::optional<bool>(true));
  const auto frames = meter->Requests();
  ASSERT_FALSE(frames.empty());
  // Function 10 writes from register 00 30, which is 48, 6 registers in 0C = 12 bytes: K, the
  // middle value and P, two registers each. 3F 80 00 00 is the K of 1.0.
  Bytes want = Hex("01 10 00 30 00 06 0C 3F 80 00 00");
  const auto mid = std::bit_cast<uint32_t>(7.25f);
  // High byte first: 7.25 goes out as 40 E8 00 00. The P of 0.5 follows as 3F 00 00 00.
  for (int s = 24; s >= 0; s -= 8) want.push_back(static_cast<uint8_t>(mid >> s));
  for (const uint8_t b : Hex("3F 00 00 00")) want.push_back(b);
  EXPECT_EQ(frames.back(), drvtest::WithCrc(want));
  EXPECT_EQ(Addresses(frames, 16), (std::vector<int>{48})) << "only the block";
  EXPECT_FLOAT_EQ(meter->Float(133), 9.5f);
  EXPECT_FLOAT_EQ(meter->Float(52), 0.5f);
}

TEST_F(OlderTest, W020SerialNumberAndItsBox) {
  Use(Model::W020);
  meter->SetLong(8, 20457);
  // Unlike the W010, this meter tells its number itself, from register 8, and the row's own number
  // is not set here. The results are the same: 0 for this meter, 1 for another, -1 for no answer.
  EXPECT_EQ(w020.CheckConnect(snr, "Ультразвук-20 27 сборка20457"), 0);
  EXPECT_EQ(w020.CheckConnect(snr, "Ультразвук-20 27 сборка20458"), 1);
  meter->SetSilent(-1);
  EXPECT_EQ(w020.CheckConnect(snr, "Ультразвук-20 27 сборка20457"), -1);
  meter->ClearFaults();
  // The expected box has to be announced before ViewDev, which shows it during the call.
  ui->ExpectMsgBox(
      ui::Exactly("Для этого типа приборов редактирование\r\nдополнительных параметров не предусмотренно!"), ui::vbOK);
  w020.ViewDev(snr);
  ASSERT_FALSE(ui->Boxes().empty());
  EXPECT_EQ(ui->Boxes().back().title, "Кнопка <Дополнительно>");
  EXPECT_EQ(w020.WrtSts(), 0);
}

}  // namespace
