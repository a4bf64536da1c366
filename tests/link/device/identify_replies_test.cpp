// Identification of a meter that answers, but not with a whole identification: the mass meter whose answer is cut
// short, and meters of each family that answer the identification with a ModBus exception. The operator is told
// what came, never that nothing did.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "rig_fixture.h"
#include "sim/meters/bitbus_mass/mass_sim.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/older_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "sim/modbus_slave.h"

namespace devtest {
namespace {

using IdentifyRepliesTest = RigTest;

constexpr const char* kAnsweredUnread = "Прибор ответил, но прочитать его не удалось.\r\n";
constexpr const char* kTransfer = "Ошибка передачи данных.";

// The mass meter (silent to function 17, its texts in registers 95 and 424) whose identification is cut short at
// one of its two reads or at both, or whose second read is never answered: the box says it answered and could not be
// read, with the reason and the text that did come, and the identification ends on the link that answered.
TEST_F(IdentifyRepliesTest, AMassMeterCutShortIsToldAsAnsweredNotAsSilent) {
  const std::string ident = stx::sim::MassSim::IdentificationText();
  const std::string model = "CMF050M";
  // An answer cut to its first 9 bytes: address, function, byte count and six characters, without its checksum.
  const auto cut = [](const Bytes& a) { return Bytes(a.begin(), a.begin() + 9); };
  struct Case {
    const char* what;
    std::function<void(stx::sim::MassSim&)> fault;
    std::string shown;  // the text that came whole
  };
  const Case cases[] = {
      {"the identification text cut",
       [&](stx::sim::MassSim& m) {
         // The first text's answer to both tries of its read: the rewrite goes on for every answer after them.
         m.SetAnswerRewrite(0, [cut, answers = std::make_shared<int>(0)](const Bytes& a) {
           return (*answers)++ < 2 ? cut(a) : a;
         });
       },
       model},
      {"the model text cut", [&](stx::sim::MassSim& m) { m.SetAnswerRewrite(1, cut); }, ident},
      {"the model text never answered", [](stx::sim::MassSim& m) { m.SetDropAnswers(1, 1 << 20); }, ident},
      // Neither text whole, though both came: no text to show, and still no word of silence.
      {"both texts cut", [&](stx::sim::MassSim& m) { m.SetAnswerRewrite(0, cut); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stx::sim::MassSim meter(0, kAddr);
    meter.SetModel(model);
    Attach(kCommonChannel, meter);
    PutDriver(17);
    IdentTries() = 2;
    snr->Clear(true);
    c.fault(meter);
    sim.ClearReceived();
    ui->ExpectMsgBox(ui::Exactly(kAnsweredUnread + std::string(kTransfer) + (c.shown.empty() ? "" : "\r\n" + c.shown)),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Подключить"));
    EXPECT_FALSE(DevConM::SetConnect(*snr));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().size(), 1u) << "no word of silence";
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
    EXPECT_EQ(snr->Connected(), 0);
    EXPECT_EQ(IdentTries(), 2);
    // The meter answered on RS-485: no other link is asked after it.
    for (const Bytes& cmd : Switches(sim.Commands())) EXPECT_NE(cmd, Open(kOwnChannel, 11));
    EXPECT_EQ(sim.Commands().back(), Close(kCommonChannel));
    EXPECT_FALSE(DevLine().IsOpen());
    ui->ClearBoxes();
  }
}

// A reply cut short once is a failed try like a bad checksum: the read asks once more and takes the whole answer.
TEST_F(IdentifyRepliesTest, AMassMeterTextCutOnceIsReadThroughTheRepeat) {
  for (const int cutAt : {0, 1}) {
    SCOPED_TRACE(cutAt == 0 ? "the identification text cut once" : "the model text cut once");
    stx::sim::MassSim meter(0, kAddr);
    meter.SetModel("CMF050M");
    Attach(kCommonChannel, meter);
    PutDriver(17);
    IdentTries() = 2;
    snr->Clear(true);
    meter.SetAnswerRewrite(cutAt, [answers = std::make_shared<int>(0)](const Bytes& a) {
      return (*answers)++ == 0 ? Bytes(a.begin(), a.begin() + 9) : a;
    });
    EXPECT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
    EXPECT_EQ(snr->Connected(), 17);
    EXPECT_EQ(snr->DevName(), stx::sim::MassSim::IdentificationText() + " CMF050M");
    CloseAfterSuccess();
  }
}

// The bytes as the box lists them, in hexadecimal.
std::string HexBytes(const Bytes& b) {
  std::string s;
  char h[4];
  for (const uint8_t x : b) {
    std::snprintf(h, sizeof h, " %02X", x);
    s += h;
  }
  return s;
}

// Meters of the families that identify by ModBus, each on the link its family uses, answering the identification
// with an exception (and, on RS-485, the mass meter's registers with one too: no mass meter either). The box of the
// unknown device names the exception and the reply's bytes, where it named nothing after its colon.
TEST_F(IdentifyRepliesTest, AnExceptionToTheIdentificationIsNamedInTheUnknownDevicesBox) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<ModbusMeter>()> make;
    int32_t variant;
    int channel;
    uint8_t function;  // of the request the exception answers
    uint8_t code;
  };
  using stx::sim::McMeterSim;
  using stx::sim::OlderUsSim;
  const auto plain = [] { return std::make_unique<ModbusMeter>(0, kAddr); };
  const Case cases[] = {
      {"multichannel on RS-485", [] { return std::make_unique<McMeterSim>(McMeterSim::Series::S5xx, 0, kAddr); }, 2,
       kCommonChannel, 17, 1},
      {"single-channel ultrasonic on RS-485", [] { return std::make_unique<stx::sim::Alpo311Sim>(4, 0, kAddr); }, 2,
       kCommonChannel, 17, 4},
      {"two-channel ultrasonic on RS-485", [] { return std::make_unique<stx::sim::Alpo222Sim>(0, kAddr); }, 2,
       kCommonChannel, 17, 1},
      {"older ultrasonic on RS-232", [] { return std::make_unique<OlderUsSim>(OlderUsSim::Model::W010, 0, kAddr); }, 3,
       kOwnChannel, 17, 1},
      {"a numbered meter on RS-232", plain, 3, kOwnChannel, 17, 3},
      {"a meter silent to the identification, refusing the mass meter's registers",
       [] {
         auto m = std::make_unique<ModbusMeter>(0, kAddr);
         m->SetLimit(90);
         return m;
       },
       2, kCommonChannel, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ModbusMeter> meter = c.make();
    if (c.function == 17) {
      meter->SetIdentificationException(c.code);
      meter->SetLimit(90);  // registers 95 and 424 refused: it is no mass meter
    } else {
      meter->SetIdentificationSilent();
    }
    Attach(c.channel, *meter);
    IdentTries() = c.variant;
    snr->Clear(true);
    Bytes reply{kAddr, static_cast<uint8_t>(c.function | 0x80), c.code};
    stx::sim::AppendCrc(reply);
    char code[4];
    std::snprintf(code, sizeof code, "%02X", c.code);
    ui->ExpectMsgBox(ui::Exactly("Неизвестный программе тип прибора:\r\nОтвет прибора - исключение ModBus " +
                                 std::string(code) + ":" + HexBytes(reply)),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Подключить"));
    EXPECT_FALSE(DevConM::SetConnect(*snr));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(snr->Connected(), 0);
    EXPECT_FALSE(DevLine().IsOpen());
    ui->ClearBoxes();
  }
}

}  // namespace
}  // namespace devtest
