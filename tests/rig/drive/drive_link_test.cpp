// The converter object against each simulated converter on a pseudo-terminal (and against libmodbus as the ABB
// converter's peer): connection, start and stop from the table, frequency writes, the faults of the line, the
// converter behind a counter-unit channel, and the release.
#include <modbus/modbus.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/appstate.h"
#include "config/cfgsavem.h"
#include "drive_fixture.h"
#include "link/counter/rs232c.h"
#include "platform/basic/format.h"
#include "platform/files/files.h"
#include "rig/impcntc.h"
#include "sim/counter/counter_unit.h"
#include "sim/drives/drives.h"
#include "sim/modbus_slave.h"

namespace drivetest {
namespace {

using stx::sim::AbbSim;
using stx::sim::PDriveSim;
using stx::sim::VltSim;

const char* const kLinkFailed = "Ошибка связи с насосом!";

// The body of a frame as the simulator keeps it, without its two check characters.
std::vector<std::string> Bodies(const std::vector<std::string>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(f.size() >= 2 ? f.substr(0, f.size() - 2) : f);
  return out;
}

// ---------------------------------------------------------------------------------------------------- pDrive

class PDriveLine : public DriveLineTest {
 protected:
  // A converter connected with its table lent, the control page shown.
  void Connected(bool running, double hz = 40, const std::string& line = DirectLine(1)) {
    sim.Motor().SetFrequency(hz);
    sim.Motor().SetRunning(running);
    Make(line);
    Lend(*drive);
    drive->SetConnection();
    sim.ClearFrames();
    sim.ClearReceived();
  }
  // A running converter behind channel 6 of the counter unit, whose lines the program now uses.
  void BehindChannel6(stx::sim::CounterUnitSim& unit, PDriveSim& behind) {
    unit.SetDriven();
    ASSERT_TRUE(unit.AttachDevice(6, behind.SlavePath()));
    RefreshComPortNames();
    CounterLine().NumPort(kCounterCom);
    ResetCounterUnit();
    DevLine().NumPort(kDevCom);
    behind.Motor().SetRunning(true);
  }
  PDriveSim sim{kDriveCom, 1};
  // A starved converter's thread, or bytes late through the terminal, do not run out the line's time-outs.
  simtest::HeldPeer held{sim};
};

TEST_F(PDriveLine, ConnectReadsLocksStateAndFrequency) {
  sim.Motor().SetFrequency(40);
  sim.Motor().SetRunning(true);
  Make(DirectLine(1));
  Lend(*drive);
  EXPECT_EQ(drive->SetConnection(), 1);
  // The frequency read is the set frequency: in set-up mode nothing is written back, the converter holds it already.
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"0106A001", "0106A002", "0103", "0106F001"}));
  EXPECT_EQ(drive->LockFlags(), 0);
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 40);
  EXPECT_EQ(drive->COMportSts(), 1) << "a good connection leaves the link open";
  EXPECT_EQ(drive->TabType(), 0);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "40.");
  EXPECT_EQ(windowSteps, (std::vector<bool>{false, true})) << "hidden while the rows change, then shown";
}

// What the connect reads is the set frequency, standing or running: the pump window shows it at once (after a
// restart of the program the converter keeps what the last session set), and only a frequency outside the limits
// (18 .. 50 Hz) of a running converter in set-up mode is written, as its limit.
struct ConnectCase {
  double hz;
  bool running;
  double set;                        // the set frequency after the connect
  std::vector<std::string> written;  // the frames after the four reads
};
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.hz << " Hz " << (c.running ? "running" : "standing"); }
class PDriveConnect : public PDriveLine, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(PDriveConnect, TheFrequencyReadIsTheSetFrequency) {
  const ConnectCase& c = GetParam();
  sim.Motor().SetFrequency(c.hz);
  sim.Motor().SetRunning(c.running);
  Make(DirectLine(1));
  Lend(*drive);
  EXPECT_EQ(drive->SetConnection(), c.running ? 1 : 0);
  std::vector<std::string> frames = Bodies(sim.Frames());
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 4),
            (std::vector<std::string>{"0106A001", "0106A002", "0103", "0106F001"}));
  EXPECT_EQ(std::vector<std::string>(frames.begin() + 4, frames.end()), c.written);
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), c.set);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), stx::Format(c.set, "0.##"));
  EXPECT_DOUBLE_EQ(sim.Motor().SetHz(), c.set);
}

INSTANTIATE_TEST_SUITE_P(RunningOrStanding, PDriveConnect,
                         ::testing::Values(ConnectCase{40, true, 40, {}}, ConnectCase{30, false, 30, {}},
                                           ConnectCase{10, true, 18, {"0101001800"}}, ConnectCase{10, false, 10, {}},
                                           ConnectCase{55, true, 50, {"0101005000"}}));

TEST_F(PDriveLine, ALockedConverterIsOnlyWatched) {
  sim.Motor().SetFrequency(42.5);
  sim.Motor().SetRunning(true);
  sim.SetLocal(true, false, true);
  Make(DirectLine(1));
  Lend(*drive);
  EXPECT_EQ(drive->SetConnection(), 1);
  EXPECT_EQ(drive->LockFlags(), DriveC::kLockA001 | DriveC::kLockStatus);
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"0106A001", "0106A002", "0103"})) << "no F001";
  EXPECT_DOUBLE_EQ(drive->RequestedFrequency(), 42.5) << "the status frequency, only stored";
  sim.ClearFrames();
  EXPECT_TRUE(drive->FrequencyLet(30));
  EXPECT_DOUBLE_EQ(drive->RequestedFrequency(), 30);
  drive->NeedOutlay(10);
  drive->SetOutlayFlag(3);
  EXPECT_EQ(drive->OutlayFlag(), 0) << "no regulation of a locked converter";
  EXPECT_TRUE(sim.Frames().empty());
  // Its start/stop command connects again instead.
  Press("Стоп");
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"0106A001", "0106A002", "0103"}));
  EXPECT_TRUE(sim.Motor().Running());
  drive->Release();  // no stop question
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(PDriveLine, StartAndStopFrames) {
  Connected(false);
  // What a simulated rig hears of the pump: output frequency and flow at each change.
  std::mutex heardMutex;
  std::vector<std::pair<double, double>> heard;
  sim.Motor().SetFlowModel(10, 3.7);
  sim.Motor().SetListener([&](double hz, double flow) {
    std::lock_guard lock(heardMutex);
    heard.emplace_back(hz, flow);
  });
  EXPECT_EQ(table->CmdCaption(Cmd("Пуск")), "Пуск");
  Press("Пуск");
  EXPECT_EQ(sim.ReceivedBytes(), (Bytes{0x02, 0x30, 0x31, 0x30, 0x30, 0x31, 0x33, 0x30, 0x0D}));
  EXPECT_TRUE(sim.Motor().Running());
  EXPECT_EQ(drive->RunState(), 1);
  const int16_t run = Cmd("Стоп");
  EXPECT_EQ(table->CmdColorBk(run), 0xE0);
  EXPECT_EQ(table->CmdColorFr(run), 0xE0FFE0);
  sim.ClearFrames();
  Press("Стоп");
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"01000"}));
  EXPECT_FALSE(sim.Motor().Running());
  EXPECT_EQ(drive->RunState(), 0);
  EXPECT_EQ(drive->COMportSts(), 1);
  sim.Motor().SetListener(nullptr);
  std::lock_guard lock(heardMutex);
  ASSERT_EQ(heard.size(), 3u);  // at once, the start, the stop
  EXPECT_EQ(heard[0], (std::pair<double, double>{0, 0}));
  EXPECT_DOUBLE_EQ(heard[1].first, 40);
  EXPECT_NEAR(heard[1].second, 10 * (std::sqrt(40.0) - 3.7), 1e-12);
  EXPECT_EQ(heard[2], (std::pair<double, double>{0, 0}));
}

// Silence is no proof that the converter took the command: the start fails and is told.
TEST_F(PDriveLine, AStartOrStopWithoutAnAnswerFails) {
  struct Case {
    const char* what;
    std::function<void(PDriveSim&)> fault;
    bool done;
  };
  const Case cases[] = {
      {"silence", [](PDriveSim& s) { s.SetSilent(1); }, false},
      {"an 8-byte refusal", [](PDriveSim& s) { s.SetRefuseSwitch(1); }, false},
      {"two NAKs: a 9-byte answer", [](PDriveSim& s) { s.SetNak(2); }, true},
      {"a short answer", [](PDriveSim& s) { s.SetWrongLength(1); }, true},
  };
  for (const Case& c : cases) {
    Connected(false);
    c.fault(sim);
    if (!c.done)
      ui->ExpectMsgBox(ui::Exactly(kLinkFailed), ui::vbOK).WithTitle(ui::Exactly("Управление насосом - DriveOn"));
    Press("Пуск");
    EXPECT_EQ(drive->RunState(), c.done ? 1 : -1) << c.what;
    EXPECT_EQ(drive->COMportSts(), c.done ? 1 : 0) << c.what;
    EXPECT_GE(Cmd(c.done ? "Стоп" : "Обновить"), 0) << c.what;
    if (!c.done) {
      EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
      EXPECT_EQ(table->CmdColorBk(Cmd("Обновить")), 0xA0A0A0);
    }
    sim.ClearFaults();
    ui->ClearBoxes();
  }
}

TEST_F(PDriveLine, FrequencyInHundredthsAndOneRepeatAfterANak) {
  Connected(true, 40);
  EXPECT_TRUE(drive->FrequencyLet(37.5));
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"0101003750"}));
  EXPECT_DOUBLE_EQ(sim.Motor().SetHz(), 37.5);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "37.5");
  // The same frequency again sends nothing.
  sim.ClearFrames();
  EXPECT_TRUE(drive->FrequencyLet(37.501));
  EXPECT_TRUE(sim.Frames().empty());
  // A NAK is answered by the same frame once more.
  sim.SetNak(1);
  EXPECT_TRUE(drive->FrequencyLet(30));
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"0101003000", "0101003000"}));
  // A second NAK is the final answer: not the acknowledgement.
  sim.ClearFrames();
  sim.SetNak(2);
  EXPECT_FALSE(drive->FrequencyLet(31));
  EXPECT_EQ(sim.Frames().size(), 2u);
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 30) << "the converter did not take 31";
  // The rig's rule for the acknowledgement is its length, STX and ACK: a spoilt check of the answer passes, a short
  // answer does not.
  sim.SetBadCheck(1);
  EXPECT_TRUE(drive->FrequencyLet(32));
  sim.SetWrongLength(1);
  EXPECT_FALSE(drive->FrequencyLet(33));
}

TEST_F(PDriveLine, AFailedConnectClosesTheLinkAndOpensTheSettings) {
  sim.SetWrongLength(1);  // "A001" answered with 14 bytes
  Make(DirectLine(1));
  Lend(*drive);
  EXPECT_EQ(drive->SetConnection(), -1);
  EXPECT_EQ(drive->COMportSts(), 0);
  EXPECT_EQ(drive->TabType(), 1);
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"0106A001"}));
}

// The converter's port held by another line (the device line at the end of the session, another program): the line
// says so in its own box, and the link adds no box of its own with nothing in it.
TEST_F(PDriveLine, APortHeldElsewhereIsReportedOnceWithItsReason) {
  RS232QRN holder;
  holder.NumPort(kDriveCom);
  ASSERT_TRUE(holder.DevStart(100, 20)) << holder.ErrMsg();
  Make(DirectLine(1));
  Lend(*drive);
  ui->ExpectMsgBox(ui::Exactly("В данный момент COM" + std::to_string(kDriveCom) + " используется другой программой"),
                   ui::vbOK);
  EXPECT_EQ(drive->SetConnection(), -1);
  EXPECT_EQ(drive->COMportSts(), 0);
  EXPECT_TRUE(sim.Frames().empty());
  holder.DevStop();
}

TEST_F(PDriveLine, ReleaseAsksTheStopQuestionOnlyWhenRunning) {
  SplPubV::CreateDrives(1);  // the converter's text goes to index 0
  Connected(true, 40, DirectLine(1, "Насос 3"));
  ui->ExpectMsgBox(ui::Exactly("Остановить Насос 3 ?"), ui::vbYes).WithTitle(ui::Exactly("Управление насосом"));
  drive->Release();
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbYesNo | ui::vbQuestion | ui::vbSystemModal);
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"01000"}));
  EXPECT_FALSE(sim.Motor().Running());
  EXPECT_EQ(drive->COMportSts(), 0);
  EXPECT_EQ(SplPubV::Drives().DriveStr[0], DirectLine(1, "Насос 3"));
  EXPECT_EQ(drive->TabCtrl(), nullptr);

  // Answered No: nothing is sent.
  Connected(true, 40);
  ui->ExpectMsgBox(ui::Exactly("Остановить Насос ?"), ui::vbNo);
  drive->Release();
  EXPECT_TRUE(sim.Frames().empty());
  EXPECT_TRUE(sim.Motor().Running());

  // Stopped: no question.
  Connected(false);
  ui->ClearBoxes();
  drive->Release();
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(PDriveLine, CreateDrivesReleasesTheConvertersItDrops) {
  RegisterDrives();
  SplPubV::CreateDrives(2);
  auto second = std::dynamic_pointer_cast<DriveC>(SplPubV::Drives().Drives[1]);
  ASSERT_TRUE(second);
  sim.Motor().SetRunning(true);
  second->ObjStr("|", DirectLine(1, "Второй"));
  second->FlowSts(0);
  ASSERT_EQ(second->SetConnection(), 1);
  sim.ClearFrames();
  ui->ExpectMsgBox(ui::Exactly("Остановить Второй ?"), ui::vbYes);
  SplPubV::CreateDrives(1);
  EXPECT_EQ(Bodies(sim.Frames()), (std::vector<std::string>{"01000"}));
  EXPECT_EQ(second->COMportSts(), 0);
  EXPECT_EQ(SplPubV::Drives().DriveCount, 1);
}

// Two converters, both running, at the end of the session (signalled: nobody answers), one of them not answering:
// each is noted before its stop is tried, and a stop that reaches its converter takes back its own note only. The
// note keeps the other converter's name for the next start, whichever is released first. Before nothing held the
// note of one converter against the stop of another.
TEST_F(PDriveLine, AStopThatReachesItsPumpTakesBackOnlyItsOwnNote) {
  constexpr int kSecondCom = 245;
  PDriveSim second{kSecondCom, 1};
  simtest::HeldPeer heldSecond{second};
  std::string folder = (std::filesystem::temp_directory_path() / "stx-drive-note-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  CfgSaveM::SetAppFolder(folder);
  struct Reset {
    std::string folder;
    ~Reset() {
      SplMainM::SessionEnding() = false;
      CfgSaveM::SetAppFolder({});
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } reset{folder};
  auto lineOn = [](int com, const std::string& name) {
    return name + "|1|0|0|" + std::to_string(com) + "|1|9600|8|1|20|18|50|0.01|3.7|0.027|0|300|1";
  };
  PDriveSim* sims[] = {&sim, &second};
  const char* const names[] = {"Первый", "Второй"};
  RegisterDrives();
  for (int silent : {0, 1}) {
    SCOPED_TRACE(std::string(names[silent]) + " does not answer");
    SplPubV::InitDriveState();
    SplPubV::CreateDrives(2);
    for (int i = 0; i < 2; ++i) {
      sims[i]->ClearFaults();
      sims[i]->Motor().SetRunning(true);
      auto d = std::dynamic_pointer_cast<DriveC>(SplPubV::Drives().Drives[static_cast<std::size_t>(i)]);
      ASSERT_TRUE(d);
      d->ObjStr("|", lineOn(i == 0 ? kDriveCom : kSecondCom, names[i]));
      d->FlowSts(0);
      ASSERT_EQ(d->SetConnection(), 1) << names[i];
      ASSERT_EQ(d->RunState(), 1) << names[i];
    }
    sims[silent]->SetSilent(1000);
    ui->ClearBoxes();
    SplMainM::SessionEnding() = true;
    SplPubV::ReleaseDrives();
    SplMainM::SessionEnding() = false;
    EXPECT_TRUE(ui->Boxes().empty());
    EXPECT_FALSE(sims[1 - silent]->Motor().Running()) << "the other pump stopped";
    EXPECT_EQ(stx::files::ReadText1251(SplPubV::NotStoppedPath()).value_or(""), std::string(names[silent]) + "\r\n");
    std::filesystem::remove(SplPubV::NotStoppedPath());
  }
  sim.ClearFaults();
}

// Behind a counter-unit channel the converter answers on the device line's port once the channel is switched.
TEST_F(PDriveLine, BehindAChannelOfTheCounterUnit) {
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  PDriveSim behind{0, 4};
  BehindChannel6(unit, behind);
  if (HasFatalFailure()) return;
  behind.Motor().SetFrequency(35);
  Make("Через ЗЛМ|1|1|1|6|4|9600|7|1|20|18|50|0.01|3.7|0.027|0|300|1");
  EXPECT_EQ(drive->SetConnection(), 1);
  EXPECT_EQ(unit.SwitchedChannel(), 6);
  EXPECT_EQ(unit.SwitchedMode(), 15);
  EXPECT_EQ(OpenChannel(), 15 * 256 + 6);
  EXPECT_EQ(Bodies(behind.Frames()).front(), "0406A001");
  EXPECT_TRUE(sim.Frames().empty()) << "the converter on its own port heard nothing";
  unit.ClearReceived();
  drive->COMportSts(0);
  EXPECT_EQ(unit.Commands(), (std::vector<Bytes>{{0x50, 0x06}}));
  EXPECT_EQ(OpenChannel(), 0);
  ResetCounterUnit();
  ResetCounterLine();
}

// A counter channel the unit does not have, or a port number the line cannot hold, would reach another device (the
// unit switches the channel's low byte, the line keeps the port it had): the link refuses it with its reason before
// anything is switched, opened or sent.
TEST_F(PDriveLine, AChannelOrPortOutOfRangeIsRefusedBeforeAnyExchange) {
  stx::sim::CounterUnitSim unit{kCounterCom, kDevCom};
  PDriveSim behind{0, 4};
  BehindChannel6(unit, behind);
  if (HasFatalFailure()) return;
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"Через ЗЛМ|1|1|1|262|4|9600|7|1|20|18|50|0.01|3.7|0.027|0|300|1",
       "Номер канала ЗЛМ 262 вне допустимого диапазона 1..56."},
      {"Через ЗЛМ|1|1|1|57|4|9600|7|1|20|18|50|0.01|3.7|0.027|0|300|1",
       "Номер канала ЗЛМ 57 вне допустимого диапазона 1..56."},
      {"Напрямую|1|0|0|32768|1|9600|8|1|20|18|50|0.01|3.7|0.027|0|300|1",
       "Номер COM-порта 32768 вне допустимого диапазона 1..32767."},
      {"Напрямую|1|0|0|70000|1|9600|8|1|20|18|50|0.01|3.7|0.027|0|300|1",
       "Номер COM-порта 70000 вне допустимого диапазона 1..32767."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Make(c.line);
    // The line last opened this converter's own port: a number it cannot hold must not open that one again.
    drive->CommDev()->NumPort(kDriveCom);
    unit.ClearReceived();
    ui->ExpectMsgBox(ui::Exactly(c.reason), ui::vbOK).WithTitle(ui::Exactly("Управление насосом - Let COMportSts"));
    drive->COMportSts(1);
    EXPECT_EQ(drive->COMportSts(), 0);
    EXPECT_FALSE(drive->CommDev()->IsOpen());
    EXPECT_TRUE(unit.Commands().empty()) << "the counter unit switched a channel";
    EXPECT_LE(OpenChannel(), 0);
    // The connection, which opens the link first, stops there too.
    ui->ExpectMsgBox(ui::Exactly(c.reason), ui::vbOK).WithTitle(ui::Exactly("Управление насосом - Let COMportSts"));
    EXPECT_EQ(drive->SetConnection(), -1);
    EXPECT_EQ(drive->COMportSts(), 0);
    EXPECT_TRUE(unit.Commands().empty());
  }
  EXPECT_TRUE(behind.Frames().empty()) << "the converter behind channel 6 heard a frame";
  EXPECT_TRUE(sim.Frames().empty()) << "the converter on the port last opened heard a frame";
  ResetCounterUnit();
  ResetCounterLine();
}

// ---------------------------------------------------------------------------------------------------- ABB

class AbbLine : public DriveLineTest {
 protected:
  void Connected(uint16_t controlWord, uint16_t reference, const std::string& line = DirectLine(2)) {
    sim.SetState(controlWord, reference);
    Make(line);
    Lend(*drive);
    drive->SetConnection();
    sim.ClearWrites();
  }
  std::vector<uint16_t> ControlWrites() const {
    std::vector<uint16_t> out;
    for (const auto& w : sim.Writes())
      if (w.reg == AbbSim::kControlWord) out.push_back(w.value);
    return out;
  }
  AbbSim sim{kDriveCom, 1, 50};
  // A starved converter's thread, or bytes late through the terminal, do not run out the line's time-outs.
  simtest::HeldPeer held{sim};
};

TEST_F(AbbLine, ConnectReadsTheControlWordAndTheReference) {
  Connected(0x046F, 10000);
  EXPECT_EQ(drive->RunState(), 1);
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 25);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "25.");
  Connected(0x0007, 4321);
  EXPECT_EQ(drive->RunState(), 0);
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 4321 * 50.0 / 20000);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "10.8025");
}

TEST_F(AbbLine, StartStepsFromTheControlWordWithAPauseAfterSix) {
  Connected(0x0000, 10000);
  Press("Пуск");
  EXPECT_EQ(ControlWrites(), (std::vector<uint16_t>{6, 7, 0x0F, 0x2F, 0x6F}));
  const auto writes = sim.Writes();
  ASSERT_EQ(writes.size(), 5u);
  const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(writes[1].at - writes[0].at).count();
  EXPECT_GE(pause, 100) << "the converter is given 100 ms after the 6";
  EXPECT_EQ(drive->RunState(), 1);
  EXPECT_TRUE(sim.Motor().Running());

  Connected(0x0007, 10000);
  Press("Пуск");
  EXPECT_EQ(ControlWrites(), (std::vector<uint16_t>{0x0F, 0x2F, 0x6F}));

  sim.ClearWrites();
  Press("Стоп");
  EXPECT_EQ(ControlWrites(), (std::vector<uint16_t>{0}));
  EXPECT_FALSE(sim.Motor().Running());
}

TEST_F(AbbLine, FrequencyWritesTheReferenceOnlyWhenItChanges) {
  Connected(0x6F, 10000);
  EXPECT_TRUE(drive->FrequencyLet(50));
  ASSERT_EQ(sim.Writes().size(), 1u);
  EXPECT_EQ(sim.Writes()[0].reg, AbbSim::kReference);
  EXPECT_EQ(sim.Writes()[0].value, 20000);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "50.");
  const size_t requests = sim.RequestCount();
  EXPECT_TRUE(drive->FrequencyLet(50));
  EXPECT_EQ(sim.RequestCount(), requests) << "the frequency already set sends nothing";
  EXPECT_TRUE(drive->FrequencyLet(32.3456));
  EXPECT_EQ(sim.Writes().back().value, 12938);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "32.345");
}

TEST_F(AbbLine, FaultsOfTheLine) {
  // An exception to the connect's read: not connected.
  sim.SetExceptions(1);
  Connected(0x6F, 10000);
  EXPECT_EQ(drive->RunState(), -1);
  EXPECT_EQ(drive->TabType(), 1);
  // A corrupt CRC, then silence: each try fails, the repeats are taken.
  sim.SetCorruptCrc(1);
  Connected(0x6F, 10000, "a|2|0|0|" + std::to_string(kDriveCom) + "|1|9600|8|1|20|18|50|0.01|3.7|0.027|0|200|2");
  EXPECT_EQ(drive->RunState(), 1) << "the second try";
  sim.SetSilent(2);
  EXPECT_FALSE(drive->FrequencyLet(20));
  // Both tries of the stop's read cut short: the stop fails and is told.
  sim.SetTruncate(4, 2);
  ui->ExpectMsgBox(ui::Exactly(kLinkFailed), ui::vbOK).WithTitle(ui::Exactly("Управление насосом - DriveOn"));
  Press("Стоп");
  EXPECT_EQ(drive->RunState(), -1);
  EXPECT_TRUE(sim.Motor().Running());
}

// A reply whose CRC holds but that names another address or another function is not the converter's answer (another
// device's on the bus, or a late one to another request), nor is an exception of another function: the connect takes
// no state from it and a frequency write is not done. The exception of the asked function is the converter's refusal,
// which takes nothing either.
TEST_F(AbbLine, AReplyThatIsNotTheAnswerIsNotTaken) {
  auto body = [](const Bytes& a) { return Bytes(a.begin(), a.end() - 2); };
  auto crc = [](Bytes b) {
    stx::sim::AppendCrc(b);
    return b;
  };
  struct Case {
    const char* what;
    stx::sim::Peer::Rewrite rewrite;
  };
  const Case cases[] = {
      {"another address",
       [&](const Bytes& a) {
         Bytes b = body(a);
         b[0] = static_cast<uint8_t>(b[0] + 1);
         return crc(b);
       }},
      {"another function",
       [&](const Bytes& a) {
         Bytes b = body(a);
         b[1] = static_cast<uint8_t>(b[1] == 3 ? 4 : 3);
         return crc(b);
       }},
      {"another function's exception", [&](const Bytes& a) { return crc({a[0], 0x81, 2}); }},
      {"the exception form", [&](const Bytes& a) { return crc({a[0], static_cast<uint8_t>(a[1] | 0x80), 4}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim.SetAnswerRewrite(0, c.rewrite);
    Connected(0x046F, 10000);
    sim.SetAnswerRewrite(0, nullptr);
    EXPECT_EQ(drive->RunState(), -1) << "not connected";
    EXPECT_EQ(drive->SetFrequency(), 0) << "no frequency taken";

    Connected(0x046F, 10000);
    ASSERT_EQ(drive->RunState(), 1);
    sim.SetAnswerRewrite(0, c.rewrite);
    EXPECT_FALSE(drive->FrequencyLet(20));
    sim.SetAnswerRewrite(0, nullptr);
  }
}

TEST_F(AbbLine, WithFmaxZeroNoWriteGoesOut) {
  Connected(0x6F, 10000);
  Press("Параметры");
  Type(Row("Макс. частота"), "0");
  EXPECT_DOUBLE_EQ(drive->Setup().Fmax, 0);
  const size_t before = sim.RequestCount();
  EXPECT_FALSE(drive->FrequencyLet(30));
  EXPECT_EQ(sim.RequestCount(), before);
}

// The same converter protocol against an implementation we did not write.
class AbbAgainstLibModbus : public DriveLineTest {
 protected:
  void SetUp() override {
    DriveLineTest::SetUp();
    ASSERT_TRUE(pty.Ok());
    map = modbus_mapping_new(0, 0, 200, 0);
    ASSERT_NE(map, nullptr);
    ctx = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);  // never opened: it talks on the pair's master side
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 1);
    modbus_set_socket(ctx, pty.MasterFd());
    modbus_set_indication_timeout(ctx, 0, 50000);
    server = std::thread([this] {
      uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
      while (running) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0) modbus_reply(ctx, query, rc, map);
      }
    });
  }
  void TearDown() override {
    running = false;
    if (server.joinable()) server.join();
    if (ctx) modbus_free(ctx);
    if (map) modbus_mapping_free(map);
    DriveLineTest::TearDown();
  }
  stx::sim::PtyPair pty{kDriveCom};
  modbus_mapping_t* map = nullptr;
  modbus_t* ctx = nullptr;
  std::atomic<bool> running{true};
  std::thread server;
};

TEST_F(AbbAgainstLibModbus, ConnectStartFrequencyAndReadBack) {
  map->tab_registers[0] = 0x0007;
  map->tab_registers[1] = 8000;
  // The library's thread answers with no count of ours to hold the line's time-out by: the loaded-machine bound.
  Make(DirectLine(2, "Насос", stx::sim::kReplyBoundMs));
  Lend(*drive);
  ASSERT_EQ(drive->SetConnection(), 0);
  EXPECT_DOUBLE_EQ(drive->SetFrequency(), 20);
  Press("Пуск");
  EXPECT_EQ(drive->RunState(), 1);
  EXPECT_EQ(map->tab_registers[0], 0x6F);
  EXPECT_TRUE(drive->FrequencyLet(50));
  EXPECT_EQ(map->tab_registers[1], 20000);
  EXPECT_TRUE(drive->FrequencyLet(25));
  EXPECT_EQ(map->tab_registers[1], 10000);
  // One correction of the regulation (25 Hz, 5 of 6 wanted: 27.6676 Hz) and its read-back from register 102.
  drive->FlowSts(1);
  drive->NeedOutlay(6);
  Press("Установить");
  drive->RealOutlay(5);
  EXPECT_EQ(map->tab_registers[1], 11067);
  EXPECT_EQ(drive->OutlayFlag(), 2);
  map->tab_registers[102] = 277;
  drive->RealOutlay(5);
  EXPECT_EQ(drive->OutlayFlag(), 1) << "27.7 Hz read back: within 0.1 Hz of 27.6675";
}

// ---------------------------------------------------------------------------------------------------- VLT 6000

class VltLine : public DriveLineTest {
 protected:
  static std::string Line(int address = 10) {
    return "VLT|3|0|0|" + std::to_string(kDriveCom) + "|" + std::to_string(address) +
           "|9600|8|1|20|18|50|0.01|3.7|0.027|0|300|1";
  }
  VltSim sim{kDriveCom, 10, 60};
  // A starved converter's thread, or bytes late through the terminal, do not run out the line's time-outs.
  simtest::HeldPeer held{sim};
};

// The converter runs when its output frequency is above 0.
void RunAt(VltSim& sim, double hz) {
  sim.Motor().SetFrequency(hz);
  sim.Motor().SetRunning(true);
}

TEST_F(VltLine, ConnectIdentifiesAndTakesTheConvertersFmax) {
  RunAt(sim, 30);
  Make(Line());
  Lend(*drive);
  EXPECT_EQ(drive->SetConnection(), 1);
  const auto t = sim.Telegrams();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], "0AFB7");  // address 10, "F", check 48 + 65 + 70 = 183
  EXPECT_EQ(t[1].substr(0, 8), "0A110303");
  EXPECT_EQ(t[2].substr(0, 8), "0A150C02");
  EXPECT_EQ(t[3].substr(0, 8), "0A130003");
  EXPECT_DOUBLE_EQ(drive->Setup().Fmax, 60);
}

// Without the output frequency the converter's state is unknown: the connection fails.
TEST_F(VltLine, AFailedFrequencyReadLeavesItUnconnected) {
  RunAt(sim, 30);
  sim.SetRefuseFrequencyRead(1);
  Make(Line());
  Lend(*drive);
  EXPECT_EQ(drive->SetConnection(), -1);
  EXPECT_EQ(drive->COMportSts(), 0);
  EXPECT_EQ(drive->TabType(), 1);
  EXPECT_EQ(sim.Telegrams().size(), 2u) << "the connect ends at the failed read";

  sim.SetIdentification("A1062");
  EXPECT_EQ(drive->SetConnection(), -1);
  sim.SetIdentification("A1061");
  sim.SetSilent(1);
  EXPECT_EQ(drive->SetConnection(), -1);
  EXPECT_EQ(drive->SetConnection(), 1);
}

TEST_F(VltLine, StartStopAndTheReference) {
  sim.Motor().SetRunning(false);
  Make(Line());
  Lend(*drive);
  ASSERT_EQ(drive->SetConnection(), 0);
  sim.ClearTelegrams();
  Press("Пуск");
  auto t = sim.Telegrams();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].substr(0, 8), "0A110303");
  EXPECT_EQ(t[1].substr(0, 10), "0A72040401");
  EXPECT_TRUE(sim.Motor().Running());
  sim.ClearTelegrams();
  EXPECT_TRUE(drive->FrequencyLet(30));  // fmax 60: 8192
  t = sim.Telegrams();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].substr(0, 16), "0A72030046000000");
  EXPECT_DOUBLE_EQ(sim.Motor().SetHz(), 30);
  EXPECT_EQ(table->Text(Row("Частота вращения ")), "30.");
  sim.ClearTelegrams();
  EXPECT_TRUE(drive->FrequencyLet(30.001)) << "less than half a unit of the reference";
  EXPECT_TRUE(sim.Telegrams().empty());
  sim.SetNak(1);
  EXPECT_FALSE(drive->FrequencyLet(40));
  // The program reads only the places it names: answers without their CR, or with a spoilt check, still serve.
  sim.SetWrongLength(-1);
  EXPECT_EQ(drive->SetConnection(), 1);
  sim.ClearFaults();
  sim.SetBadCheck(-1);
  EXPECT_EQ(drive->SetConnection(), 1);
}

// An fmax of 0 (the settings page takes it) leaves the scale without a value: a write fails without sending.
TEST_F(VltLine, WithFmaxZeroNoWriteGoesOut) {
  RunAt(sim, 30);
  Make(Line());
  Lend(*drive);
  ASSERT_EQ(drive->SetConnection(), 1);
  Press("Параметры");
  Type(Row("Макс. частота"), "0");
  EXPECT_DOUBLE_EQ(drive->Setup().Fmax, 0);
  sim.ClearTelegrams();
  EXPECT_FALSE(drive->FrequencyLet(30));
  EXPECT_TRUE(sim.Telegrams().empty());
}

// ---------------------------------------------------------------------------------------------------- refusals

// A frequency the converter did not take is not the set one: the previous frequency stays set and shown, and the
// same entry typed again is sent again, in each protocol.
TEST_F(DriveLineTest, ARefusedFrequencyLeavesThePreviousOneSet) {
  // Builds the running converter at 40 Hz on kDriveCom and keeps it alive; returns what makes it refuse and what
  // makes it take frequencies again, and the motor's frequency.
  struct Sim {
    std::shared_ptr<void> keep;
    std::function<void()> refuse, heal;
    std::function<double()> motorHz;
    std::shared_ptr<simtest::HeldPeer> held;
  };
  struct Case {
    const char* what;
    std::string line;
    std::function<Sim()> make;
  };
  const Case cases[] = {
      {"pDrive, NAK", DirectLine(1),
       [] {
         auto sim = std::make_shared<PDriveSim>(kDriveCom, 1);
         sim->Motor().SetFrequency(40);
         sim->Motor().SetRunning(true);
         return Sim{sim, [sim] { sim->SetRefuseFrequency(-1); }, [sim] { sim->ClearFaults(); },
                    [sim] { return sim->Motor().SetHz(); }, std::make_shared<simtest::HeldPeer>(*sim)};
       }},
      {"ABB, exception", DirectLine(2),
       [] {
         auto sim = std::make_shared<AbbSim>(kDriveCom, 1, 50);
         sim->SetState(0x046F, 16000);  // running, 40 Hz of 50
         return Sim{sim, [sim] { sim->SetExceptions(-1); }, [sim] { sim->SetExceptions(0); },
                    [sim] { return sim->Motor().SetHz(); }, std::make_shared<simtest::HeldPeer>(*sim)};
       }},
      {"VLT, refused", "Насос|3|0|0|" + std::to_string(kDriveCom) + "|10|9600|8|1|20|18|50|0.01|3.7|0.027|0|300|1",
       [] {
         auto sim = std::make_shared<VltSim>(kDriveCom, 10, 50);
         sim->Motor().SetFrequency(40);
         sim->Motor().SetRunning(true);
         return Sim{sim, [sim] { sim->SetRefuseReference(-1); }, [sim] { sim->ClearFaults(); },
                    [sim] { return sim->Motor().SetHz(); }, std::make_shared<simtest::HeldPeer>(*sim)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sim sim = c.make();
    RefreshComPortNames();
    Make(c.line);
    Lend(*drive);
    ASSERT_EQ(drive->SetConnection(), 1);
    // The converters' steps make 30 and 35 Hz what each one can really run at: compared as the object set them.
    ASSERT_TRUE(drive->FrequencyLet(30));
    const double set = drive->SetFrequency();
    ASSERT_NEAR(set, 30, 0.01);
    const std::string shown = table->Text(Row("Частота вращения "));

    sim.refuse();
    EXPECT_FALSE(drive->FrequencyLet(35));
    EXPECT_EQ(drive->SetFrequency(), set);
    EXPECT_EQ(table->Text(Row("Частота вращения ")), shown);
    // Typed by the operator: the box, and the row shows the frequency the pump runs at.
    ui->ExpectMsgBox(ui::Exactly(kLinkFailed), ui::vbOK).WithTitle(ui::Exactly("Управление насосом - FrequencyLet"));
    Type(Row("Частота вращения "), "35");
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(drive->SetFrequency(), set);
    EXPECT_EQ(table->Text(Row("Частота вращения ")), shown);
    EXPECT_NEAR(sim.motorHz(), set, 1e-6);

    // The same entry once the converter answers again is sent, not taken as already set.
    sim.heal();
    EXPECT_TRUE(drive->FrequencyLet(35));
    EXPECT_NEAR(drive->SetFrequency(), 35, 0.01);
    EXPECT_NEAR(sim.motorHz(), drive->SetFrequency(), 1e-6);
    drive.reset();
    table.reset();
  }
}

}  // namespace
}  // namespace drivetest
