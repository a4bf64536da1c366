// Identification end to end: the program's counter unit switches the simulated counter unit's channels, behind
// which simulated meters (or silent peers) answer on the device line.
#include "platform/timing/timing.h"
#include "rig_fixture.h"
#include "sim/meters/bitbus_mass/mass_sim.h"

namespace devtest {
namespace {

using IdentifyTest = RigTest;

// The meter answers the identification text of its kind by the device type code.
void IdentifyAs(ModbusMeter& meter, int code) {
  std::string second;
  const std::string text = stx::sim::IdentificationText(code, &second);
  if (second.empty())
    meter.SetIdentification(text);
  else
    meter.SetIdentification(text, second, true);
}

// From variant 1 a silent device costs BitBus, RS-485 with its wait, RS-232 with its 100 ms, and then the same round
// once more (a lost answer costs the round, not the device), then the box. Each question is asked once a round: the
// RS-485 link asks function 17 and the mass meter's first text, and a device silent to both is not asked the second.
// The waits are watched as the program makes them; the time-outs show as a lower bound of the whole identification
// (when the peers read the requests tells how a loaded machine let them run).
TEST_F(IdentifyTest, SilenceFromBitBusTriesEachLinkWithItsWaitsTwice) {
  struct Case {
    int32_t baud;
    long long total485;  // the RS-485 time-out
    long long sleep485;  // the sleep after the RS-485 try
  };
  for (const Case c : {Case{19200, 300, 600}, Case{4800, 500, 400}}) {
    SCOPED_TRACE(c.baud);
    FuncPeer own(0, Quiet()), common(0, Quiet());
    Attach(kOwnChannel, own);
    Attach(kCommonChannel, common);
    sim.ClearReceived();
    IdentTries() = 1;
    DevLine().BaudRate(c.baud);
    std::vector<uint32_t> waits;
    DevConM::SetConnectSleeper([&](uint32_t ms) {
      waits.push_back(ms);
      stx::Sleep(ms);
    });
    ui->ExpectMsgBox(ui::Exactly(kSilent), ui::vbOK).WithTitle(ui::Exactly("Подключить"));
    const uint32_t waitOuts = DevLine().WaitOuts();
    const auto begin = stx::sim::Peer::Now();
    EXPECT_FALSE(DevConM::SetConnect(*snr));
    const auto end = stx::sim::Peer::Now();
    DevConM::SetConnectSleeper(nullptr);
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);

    // The second round's BitBus try uses the channel the first round's RS-232 try has just opened in the same mode.
    EXPECT_EQ(Switches(sim.Commands()), (std::vector<Bytes>{Open(5, 11), Close(5), Open(9, 15), Close(9), Open(5, 11),
                                                            Close(5), Open(9, 15), Close(9), Open(5, 11), Close(5)}));
    Bytes f17{kAddr, 17};
    stx::sim::AppendCrc(f17);
    Bytes read95{kAddr, 3, 0, 95, 0, 8};
    stx::sim::AppendCrc(read95);
    Bytes bitbus70{0, 0, 0, 0, 4, 70, 0, 190};
    // Each link's questions once a round, in its order: BitBus and RS-232 on the row's channel, RS-485 on the common.
    Bytes ownWant, commonWant;
    for (int r = 0; r < 2; ++r) {
      ownWant.insert(ownWant.end(), bitbus70.begin(), bitbus70.end());
      ownWant.insert(ownWant.end(), f17.begin(), f17.end());
      commonWant.insert(commonWant.end(), f17.begin(), f17.end());
      commonWant.insert(commonWant.end(), read95.begin(), read95.end());
    }
    EXPECT_EQ(own.ReceivedBytes(), ownWant);
    EXPECT_EQ(common.ReceivedBytes(), commonWant);
    // The wait after the RS-485 try, then the 100 ms after the RS-232 one, in each round.
    EXPECT_EQ(waits,
              (std::vector<uint32_t>{static_cast<uint32_t>(c.sleep485), 100, static_cast<uint32_t>(c.sleep485), 100}));
    // Between two links the channel is switched: nothing of one link's questions can reach the next link's, and the
    // line waits for none.
    EXPECT_EQ(DevLine().WaitOuts(), waitOuts);
    // Each round: BitBus 100 ms; RS-485 function 17 and the first text, a time-out each, and its wait; RS-232 300 ms
    // and its wait.
    EXPECT_GE(MsBetween(begin, end), 2 * (100 + 2 * c.total485 + c.sleep485 + 300 + 100));

    EXPECT_EQ(OpenChannel(), 0);
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
    EXPECT_FALSE(SplMainM::GetBusy());
    EXPECT_EQ(IdentTries(), 1) << "nothing answered";
  }
}

// The waits between the tries are watched as the program makes them, not told from when a loaded machine let the
// peers read the requests; the time-outs themselves show as a lower bound of the whole identification.
TEST_F(IdentifyTest, SilenceFromTheStartBeginsWithRS485AndGoesRoundTwice) {
  FuncPeer own(0, Quiet()), common(0, Quiet());
  Attach(kOwnChannel, own);
  Attach(kCommonChannel, common);
  IdentTries() = 0;
  std::vector<uint32_t> waits;
  DevConM::SetConnectSleeper([&](uint32_t ms) {
    waits.push_back(ms);
    stx::Sleep(ms);
  });
  ui->ExpectMsgBox(ui::Exactly(kSilent), ui::vbOK);
  const auto begin = stx::sim::Peer::Now();
  EXPECT_FALSE(DevConM::SetConnect(*snr));
  const auto end = stx::sim::Peer::Now();
  // BitBus uses the channel RS-232 has just opened in the same mode: no switch for it.
  const std::vector<Bytes> round{Open(9, 15), Close(9), Open(5, 11), Close(5)};
  std::vector<Bytes> rounds = round;
  rounds.insert(rounds.end(), round.begin(), round.end());
  EXPECT_EQ(Switches(sim.Commands()), rounds);
  EXPECT_FALSE(common.Received().empty());
  // The RS-232 request, then the BitBus one on the same channel.
  Bytes f17{kAddr, 17};
  stx::sim::AppendCrc(f17);
  const Bytes ownBytes = own.ReceivedBytes();
  ASSERT_GT(ownBytes.size(), f17.size()) << "a BitBus request after the RS-232 one";
  EXPECT_EQ(Bytes(ownBytes.begin(), ownBytes.begin() + static_cast<std::ptrdiff_t>(f17.size())), f17);
  // No BitBus try before the first: the RS-485 try is followed by the RS-232 one without the long wait, and the 100 ms
  // after the RS-232 try is the first round's only wait; the second round's RS-485 try follows a BitBus one.
  EXPECT_EQ(waits, (std::vector<uint32_t>{100, 600, 100}));
  // Each round: RS-485 function 17 and the first text, 300 ms each; RS-232 300 ms and its 100 ms; BitBus 100 ms.
  EXPECT_GE(MsBetween(begin, end), 2 * (2 * 300 + 300 + 100 + 100) + 600);
}

TEST_F(IdentifyTest, BitBusMetersAreFoundByTheirModelText) {
  struct Case {
    const char* model;
    std::optional<std::string> name79;
    int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {"JX-200 v2", std::string("Прибор JX"), 2, "Прибор JX"},
      {"jx-200 v2", std::nullopt, 2, "jx-200 v2"},
      {"FB-400", std::string("Прибор FB"), 1, "Прибор FB"},
      {"zeta 5", std::string("not asked"), 4, "zeta 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    BitBusMeter meter;
    meter.SetModel(c.model, c.name79);
    Attach(kOwnChannel, meter);
    auto drv = PutDriver(c.code, 100, 20);
    IdentTries() = 1;
    snr->Clear(true);
    EXPECT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), c.code);
    EXPECT_EQ(snr->DevName(), c.name);
    EXPECT_EQ(snr->RSmode(), 11);
    EXPECT_EQ(snr->DMode(), "МОД-1");
    EXPECT_EQ(snr->DevNumTxt(), "123456");
    EXPECT_EQ(drv->cmIn, c.name);
    EXPECT_EQ(meter.RequestCount(), c.code == 4 ? 1u : 2u) << "command 79 only for codes 1 and 2";
    EXPECT_EQ(IdentTries(), 1);
    EXPECT_EQ(snr->TotalTM(), 100);
    CloseAfterSuccess();
  }
}

// A meter the model question did not rouse (its answer lost on the line) is asked once more and read: the row
// takes the model text, with no box.
TEST_F(IdentifyTest, AModelQuestionLostOnceIsAskedAgain) {
  BitBusMeter meter;
  meter.SetModel("FB-400", std::string("Прибор FB"));
  meter.SetDropAnswers(1, 1);  // the identification's answer goes out, the model question's first answer is lost
  Attach(kOwnChannel, meter);
  auto drv = PutDriver(1, 100, 20);
  IdentTries() = 1;
  snr->Clear(true);
  EXPECT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), 1);
  EXPECT_EQ(snr->DevName(), "Прибор FB");
  EXPECT_EQ(meter.RequestCount(), 3u);
  CloseAfterSuccess();
}

// Every question of the identification, its answer lost once, on each link: the meter is asked again and found, with
// no box. Asked once, a GT77 whose function-17 reply was lost was sent to the mass meter's registers, answered them
// with an exception and was told as a device the program does not know.
TEST_F(IdentifyTest, EveryQuestionLostOnceIsAskedAgainOnItsLink) {
  enum class Kind { Modbus485, Modbus232, Mass, SilentMass, BitBus };
  struct Case {
    const char* what;
    Kind kind;
    int code;
    int pass;  // answers that go out before the one lost
    size_t requests;
  } cases[] = {
      {"function 17 on RS-485", Kind::Modbus485, 10, 0, 2},
      {"function 17 on RS-232", Kind::Modbus232, 5, 0, 2},
      {"the mass meter's register 95", Kind::Mass, 17, 1, 4},
      {"the mass meter's register 424", Kind::Mass, 17, 2, 4},
      // Silent to function 17 and to the lost first text: nothing answered on any link, and the second round reads
      // it.
      {"the first text of a mass meter silent to function 17", Kind::SilentMass, 17, 0, 5},
      {"the BitBus model name", Kind::BitBus, 4, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FuncPeer quiet(0, Quiet());
    std::unique_ptr<stx::sim::Peer> meter;
    if (c.kind == Kind::BitBus) {
      auto m = std::make_unique<BitBusMeter>();
      m->SetModel("zeta 5", std::nullopt);
      meter = std::move(m);
    } else if (c.kind == Kind::SilentMass) {
      auto m = std::make_unique<stx::sim::MassSim>(0, kAddr);
      m->SetModel("CMF025");
      meter = std::move(m);
    } else {
      auto m = std::make_unique<ModbusMeter>(0, kAddr);
      if (c.kind == Kind::Mass) {
        m->SetIdentificationException(1);
        m->SetTextRegisters(95, "MASS IDENT", 8);
        m->SetTextRegisters(424, "CMF025", 8);
      } else {
        IdentifyAs(*m, c.code);
      }
      meter = std::move(m);
    }
    meter->SetDropAnswers(c.pass, 1);
    const bool own = c.kind == Kind::Modbus232 || c.kind == Kind::BitBus;
    Attach(own ? kOwnChannel : kCommonChannel, *meter);
    Attach(own ? kCommonChannel : kOwnChannel, quiet);
    auto drv = PutDriver(c.code);
    drv->hasInterDelay = c.code != 5;
    snr->Clear(true);
    IdentTries() = c.kind == Kind::Modbus232 ? 3 : c.kind == Kind::BitBus ? 1 : 2;
    EXPECT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_TRUE(ui->Boxes().empty()) << ui->Boxes().front().prompt;
    EXPECT_EQ(snr->Connected(), c.code);
    if (c.kind == Kind::Mass) {
      EXPECT_EQ(snr->DevName(), "MASS IDENT CMF025");
    }
    if (c.kind == Kind::SilentMass) {
      EXPECT_EQ(snr->DevName(), stx::sim::MassSim::IdentificationText() + " CMF025");
    }
    const size_t asked = c.kind == Kind::BitBus ? static_cast<BitBusMeter&>(*meter).RequestCount()
                                                : static_cast<ModbusMeter&>(*meter).RequestCount();
    EXPECT_GE(asked, c.requests) << "the lost question asked once more";
    CloseAfterSuccess();
    ui->ClearBoxes();
  }
}

TEST_F(IdentifyTest, ModbusMeterOnTheCommonRS485Channel) {
  ModbusMeter meter(0, kAddr);
  meter.SetIdentification(stx::sim::IdentificationText(10));
  meter.SetTextRegisters(50, "SN-4711", 4);
  Attach(kCommonChannel, meter);
  auto drv = PutDriver(10, 300, 30);
  drv->readSerialReg = 50;  // the serial number is read over the open line
  drv->lv = 5;
  drv->ur = 0;
  drv->rv = false;
  IdentTries() = 0;
  snr->BdRate(19200);
  EXPECT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), 10);
  EXPECT_EQ(snr->RSmode(), 15);
  EXPECT_EQ(snr->DevName(), stx::sim::IdentificationText(10));
  EXPECT_EQ(snr->DevNumTxt(), "SN-4711");
  EXPECT_EQ(snr->DevNum()->ValueDev().Txt, "SN-4711");
  EXPECT_EQ(snr->LinkVar(), 5);
  EXPECT_EQ(snr->UseRangePrj(), 0);
  EXPECT_FALSE(snr->CanReverse());
  EXPECT_EQ(drv->nodes, (std::vector<uint8_t>{kAddr}));
  EXPECT_EQ(IdentTries(), 2);
  EXPECT_EQ(OpenChannel(), 15 * 256 + kCommonChannel);
  EXPECT_EQ(DevLine().TotalTM(), 300);
  EXPECT_EQ(DevLine().InterTM(), 30) << "the model's time-outs, applied by the binding";
  EXPECT_EQ(unit->Status(), ImpCntC::StsOff);
  CloseAfterSuccess();
}

TEST_F(IdentifyTest, ModbusMeterOnItsOwnRS232ChannelKeepsTheRowsSerialForCode5) {
  FuncPeer common(0, Quiet());
  Attach(kCommonChannel, common);
  ModbusMeter meter(0, kAddr);
  std::string second;
  const std::string text = stx::sim::IdentificationText(5, &second);
  meter.SetIdentification(text, second, true);
  Attach(kOwnChannel, meter);
  auto drv = PutDriver(5);
  drv->hasInterDelay = false;
  drv->getDevNum = 0;
  snr->DevNumTxt("A77");
  IdentTries() = 2;
  EXPECT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), 5);
  EXPECT_EQ(snr->RSmode(), 11);
  EXPECT_EQ(snr->DevName(), second + " " + text);
  EXPECT_EQ(snr->DevNumTxt(), "A77");
  EXPECT_EQ(drv->Count("GetDevNum"), 1);
  EXPECT_EQ(IdentTries(), 3);
  CloseAfterSuccess();
}

// A meter wired to one link of its own channel, as on the rig: the identification goes through the links in its
// order from the one that answered last until it reaches the meter's, and keeps that link and its variant.
TEST_F(IdentifyTest, AMeterWiredToOneLinkOfItsChannelIsFoundOnThatLink) {
  struct Case {
    int code;
    CounterUnitSim::Link link;
    int32_t startVariant, mode, foundVariant;
  } cases[] = {
      // A W010 on RS-232: the RS-485 try of the same channel leads nowhere.
      {5, CounterUnitSim::Link::RS232, 2, 11, 3},
      // A GT10 on RS-485 after an RS-232 meter answered last: RS-232 and BitBus find nothing there.
      {3, CounterUnitSim::Link::RS485, 3, 15, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ModbusMeter meter(0, kAddr);
    IdentifyAs(meter, c.code);
    ASSERT_TRUE(sim.AttachDevice(kOwnChannel, meter.SlavePath(), c.link));
    PutDriver(c.code);
    snr->Clear(true);
    snr->ConChIndex(0);  // the row's own channel for both links
    IdentTries() = c.startVariant;
    EXPECT_TRUE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), c.code);
    EXPECT_EQ(snr->RSmode(), c.mode);
    EXPECT_EQ(IdentTries(), c.foundVariant);
    CloseAfterSuccess();
  }
}

TEST_F(IdentifyTest, MassMeterAnswersItsRegistersInsteadOfFunction17) {
  ModbusMeter meter(0, kAddr);
  meter.SetIdentificationException(1);
  meter.SetTextRegisters(95, "MASS IDENT", 8);
  meter.SetTextRegisters(424, "CMF025", 8);
  Attach(kCommonChannel, meter);
  PutDriver(17);
  EXPECT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), 17);
  EXPECT_EQ(snr->DevName(), "MASS IDENT CMF025");
  CloseAfterSuccess();
}

TEST_F(IdentifyTest, CodesNotAcceptedOnTheirLinkAreUnknownDevices) {
  struct Case {
    int32_t variant;
    int channel;
    int code;
  };
  for (const Case c : {Case{3, kOwnChannel, 12}, Case{2, kCommonChannel, 5}}) {
    SCOPED_TRACE(c.code);
    ModbusMeter meter(0, kAddr);
    IdentifyAs(meter, c.code);
    Attach(c.channel, meter);
    PutDriver(c.code);
    IdentTries() = c.variant;
    snr->Clear(true);
    sim.ClearReceived();
    ui->ExpectMsgBox(ui::Containing("Неизвестный программе тип прибора:\r\n"), ui::vbOK)
        .WithTitle(ui::Exactly("Подключить"));
    EXPECT_FALSE(DevConM::SetConnect(*snr));
    EXPECT_EQ(snr->Connected(), 0);
    EXPECT_EQ(sim.Commands().back(), Close(c.channel));
    EXPECT_FALSE(DevLine().IsOpen());
  }
}

TEST_F(IdentifyTest, AnUnknownBitBusAnswerNamesItself) {
  BitBusMeter meter;
  meter.SetModel("QQ-1");
  Attach(kOwnChannel, meter);
  IdentTries() = 1;
  ui->ExpectMsgBox(ui::Exactly("Неизвестный программе тип прибора:\r\nQQ-1"), ui::vbOK);
  EXPECT_FALSE(DevConM::SetConnect(*snr));
}

TEST_F(IdentifyTest, AModelWithoutADriverIsAnUnknownDevice) {
  ModbusMeter meter(0, kAddr);
  meter.SetIdentification(stx::sim::IdentificationText(14));
  Attach(kCommonChannel, meter);
  ui->ExpectMsgBox(ui::Containing("Неизвестный программе тип прибора:"), ui::vbOK);
  EXPECT_FALSE(DevConM::SetConnect(*snr));
}

TEST_F(IdentifyTest, AStrangeReplyShowsItsReason) {
  ModbusMeter meter(0, kAddr);
  meter.SetIdentificationBytes({});
  meter.SetLimit(90);  // registers 95 and 424 give exceptions: it is no mass meter
  Attach(kCommonChannel, meter);
  ui->ExpectMsgBox(ui::Exactly("От прибора получен странный ответ (MBusDevName)."), ui::vbOK)
      .WithTitle(ui::Exactly("Подключить"));
  EXPECT_FALSE(DevConM::SetConnect(*snr));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
}

// A line that gives the identification only a byte or two leaves no reason of its own: the box still says what
// failed.
TEST_F(IdentifyTest, AnIdentificationCutToAByteOrTwoIsToldAsATransferError) {
  for (const size_t n : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(n);
    ModbusMeter meter(0, kAddr);
    meter.SetIdentification(stx::sim::IdentificationText(10));
    meter.SetAnswerRewrite(0, [n](const Bytes& a) { return Bytes(a.begin(), a.begin() + static_cast<long>(n)); });
    Attach(kCommonChannel, meter);
    IdentTries() = 2;
    ui->ExpectMsgBox(ui::Exactly("Ошибка передачи данных."), ui::vbOK).WithTitle(ui::Exactly("Подключить"));
    EXPECT_FALSE(DevConM::SetConnect(*snr));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(DevLine().IsOpen());
  }
}

TEST_F(IdentifyTest, FirmwareChecksum) {
  struct Case {
    const char* what;
    int input;  // the checksum register's content; -1: the model cannot read it
    bool box;
    int32_t rowAfter;
  };
  const Case cases[] = {
      {"equal", 0x1234, false, 0},
      {"differs", 0xABCD, true, 0},
      {"zero", 0, false, -1},
      {"unreadable", -1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModbusMeter meter(0, kAddr);
    meter.SetIdentification(stx::sim::IdentificationText(3));
    meter.SetInput(20, static_cast<uint16_t>(c.input < 0 ? 0x1234 : c.input));
    Attach(kCommonChannel, meter);
    auto drv = PutDriver(3);
    drv->readRIntOverLine = true;
    drv->hasReadRInt = c.input >= 0;
    Crc16List() = {{"Нет такого", 0x1111, 1, 0}, {"Расходомер-ЭМ", 0x1234, 20, 0}};
    snr->Clear(true);
    if (c.box)
      ui->ExpectMsgBox(ui::Exactly("Неверная контрольная сумма ПО прибора.\r\n\r\nПрочитано:   0xABCD\r\n"
                                   "Должно быть: 0x1234"),
                       ui::vbOK);
    EXPECT_TRUE(DevConM::SetConnect(*snr));
    if (c.box) {
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly);
    }
    EXPECT_EQ(drv->Count("ReadRInt"), 1);
    EXPECT_EQ(drv->lastRegStart, 20);
    EXPECT_EQ(snr->CRC16LSTnr(), c.rowAfter == 0 ? 1 : -1);
    CloseAfterSuccess();
  }
}

TEST_F(IdentifyTest, ABindingThatFailsStillReadsTheVariant) {
  ModbusMeter meter(0, kAddr);
  meter.SetIdentification(stx::sim::IdentificationText(9));
  Attach(kCommonChannel, meter);
  auto drv = PutDriver(9);
  drv->interDelayFails = true;
  EXPECT_TRUE(DevConM::SetConnect(*snr));
  EXPECT_EQ(snr->Connected(), 0);
  EXPECT_EQ(snr->Device(), nullptr);
  EXPECT_EQ(drv->Count("TestVer"), 1);
  EXPECT_EQ(snr->DMode(), "МОД-1");
  CloseAfterSuccess();
}

// A meter that tells its model but cannot then be read: the operator is told so, with the line's reason (or the
// transfer error where the line took a reply the driver could not use), and the row takes nothing of what came (its
// place in the runs is the connect's, tested with the device table's command).
TEST_F(IdentifyTest, AMeterUnreadableAfterItsIdentificationIsToldAndTakesNothing) {
  struct Case {
    const char* what;
    bool testVer;
    bool serialOverLine;  // the serial number read over the line, whose answer is rewritten
    stx::sim::Peer::Rewrite rewrite;
    std::string lineError;  // the reason the line is left with by a failed serial read ("": none)
    const char* reason;     // the reason the box gives
  };
  const char* const kTransfer = "Ошибка передачи данных.";
  const char* const kReadFailed = "Ошибка при вызове ReadFile (функция AskRS).";
  const Case cases[] = {
      {"variant refused, nothing asked", false, false, nullptr, "", kTransfer},
      {"serial answered with a bad CRC", true, true,
       [](const Bytes& a) {
         Bytes b = a;
         b.back() ^= 0x5A;
         return b;
       },
       "", kTransfer},
      {"serial answered 8 bytes too long with a good CRC", true, true,
       [](const Bytes& a) {
         Bytes b(a.begin(), a.end() - 2);
         b.insert(b.end(), 8, 0x20);
         stx::sim::AppendCrc(b);
         return b;
       },
       "", kTransfer},
      {"serial read failed on the port", true, false, nullptr, kReadFailed, kReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModbusMeter meter(0, kAddr);
    meter.SetIdentification(stx::sim::IdentificationText(10));
    meter.SetTextRegisters(50, "SN-4711", 4);
    if (c.rewrite) meter.SetAnswerRewrite(1, c.rewrite);  // the identification goes through
    Attach(kCommonChannel, meter);
    auto drv = PutDriver(10, 300, 30);
    drv->testVer = c.testVer;
    if (c.serialOverLine) drv->readSerialReg = 50;
    drv->getDevNumLineError = c.lineError;
    IdentTries() = 2;
    snr->Clear(true);
    snr->GrNum(1);  // the row was on
    snr->ImpulseWOutVal(100);
    sim.ClearReceived();
    ui->ExpectMsgBox(ui::Exactly("Прибор ответил, но прочитать его не удалось.\r\n" + std::string(c.reason) + "\r\n" +
                                 stx::sim::IdentificationText(10)),
                     ui::vbOK)
        .WithTitle(ui::Exactly("Подключить"));
    EXPECT_FALSE(DevConM::SetConnect(*snr));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().back().buttons, ui::vbCritical | ui::vbSystemModal);
    EXPECT_EQ(drv->Count("GetDevNum"), c.testVer ? 1 : 0);
    EXPECT_EQ(snr->Connected(), 10) << "the record stays bound";
    EXPECT_EQ(snr->DevNumTxt(), "");
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_EQ(sim.Commands().back(), Close(kCommonChannel));
    ui->ClearBoxes();
  }
}

TEST_F(IdentifyTest, AChannelThatDoesNotOpenEndsQuietly) {
  sim.SetSilentAcks(-1);
  ui->ExpectMsgBox(ui::Containing("ЗЛМ не отвечает."), ui::vbOK).WithTitle(ui::Exactly("ChOpen"));
  EXPECT_FALSE(DevConM::SetConnect(*snr));
  EXPECT_EQ(ui->Boxes().size(), 1u);
  EXPECT_FALSE(DevLine().IsOpen());
}

}  // namespace
}  // namespace devtest
