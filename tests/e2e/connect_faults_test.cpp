// Faults that used to pass without a word, on the simulated rig through the program's own windows: a meter that tells
// its model and then gives bad replies to "Подключить", and a device line that another program holds when the run
// manager opens. Each is told, once, and no run takes a row it could not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/serial/serial.h"
#include "sim/modbus_slave.h"
#include "sim/peer.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 185;
constexpr int kDevCom = 186;
constexpr int kRefRow = 8;
constexpr int k5xxRow = 2;   // the 5xx at address 2
constexpr int kNokRow = 18;  // the two-channel BitBus meter
constexpr int kFbRow = 19;   // the pulse-output BitBus meter
constexpr int kZdRow = 20;   // the simplest BitBus meter
constexpr int kGt10Row = 1;

using stx::sim::Bytes;
using stx::sim::Peer;

const char* const kUnread = "Прибор ответил, но прочитать его не удалось.\r\n";

Bytes WithCrc(Bytes b) {
  stx::sim::AppendCrc(b);
  return b;
}
Bytes WithoutCrc(const Bytes& a) { return a.size() < 2 ? Bytes{} : Bytes(a.begin(), a.end() - 2); }

struct BadReply {
  const char* what;
  Peer::Rewrite rewrite;
};

// What a relay between the program and the meter made of the meter's ModBus replies.
const BadReply kModbusReplies[] = {
    {"8 bytes too long, good CRC",
     [](const Bytes& a) {
       Bytes b = WithoutCrc(a);
       b.insert(b.end(), 8, 0x31);
       return WithCrc(b);
     }},
    {"bad CRC",
     [](const Bytes& a) {
       Bytes b = a;
       b.back() ^= 0x5A;
       return b;
     }},
    {"short", [](const Bytes& a) { return Bytes(a.begin(), a.begin() + 4); }},
    {"garbage", [](const Bytes&) { return Bytes{0xC3, 0x17, 0x9E, 0x42, 0x08, 0xF1, 0x66}; }},
    {"zeros", [](const Bytes& a) { return Bytes(a.size(), 0); }},
    {"exception",
     [](const Bytes& a) {
       return WithCrc({a[0], static_cast<uint8_t>(a[1] | 0x80), 2});
     }},
    {"two replies glued",
     [](const Bytes& a) {
       Bytes b = a;
       b.insert(b.end(), a.begin(), a.end());
       return b;
     }},
};

class ConnectFaults : public RigProgram {
 protected:
  ConnectFaults() : RigProgram(kCounterCom, kDevCom) {}

  // The row as the operator left it before: on, at the meter's 100 pulses a litre.
  void RowOn(int row) {
    Row(row).GrNum(1);
    Row(row).ImpulseWOutVal(100);
    DevTablePtr()->UpdateRow(row);
  }
  // "Подключить" on the row while the relay rewrites the meter's replies after the first `pass`; the box names the
  // line's reason and the model.
  void ConnectUnread(int row, int pass, const Peer::Rewrite& rewrite) {
    Peer* meter = rig->PeerOn(row);
    ASSERT_NE(meter, nullptr);
    RowOn(row);
    SelectDevice(row);
    meter->SetAnswerRewrite(pass, rewrite);
    ui->ExpectMsgBox(ui::Containing(std::string(kUnread) + "Ошибка передачи данных.\r\n"), ui::vbOK)
        .WithTitle(ui::Exactly("Подключить"));
    Tool(DevCmdM::kConnect);
    meter->SetAnswerRewrite(0, nullptr);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_NE(Row(row).Connected(), 0) << "the meter told its model";
    EXPECT_EQ(Row(row).GrNum(), 0) << "out of the runs";
    EXPECT_EQ(Row(row).ImpulseWOutTxt(), "") << "no pulse weight it never read";
    EXPECT_EQ(DevTablePtr()->Item(row, Columns().ColImpulseWOut), "");
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
  }
  // A timed run of the reference and the GT10 after the failed connects: no row left off takes part, and the
  // journal holds the GT10's record alone.
  void RunRecordsTheGt10Alone(std::initializer_list<int> offRows) {
    DriveC* drive = nullptr;
    ASSERT_NO_FATAL_FAILURE(PrepareTimedRun(kRefRow, {kGt10Row}, drive));
    EXPECT_EQ(Mng().RunRowCount(), 2) << "the reference and the GT10";
    Command(SplMngF::kRun);
    ASSERT_TRUE(Counting());
    ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes);
    ASSERT_TRUE(ToTheEnd());
    for (const int row : offRows) EXPECT_EQ(Row(row).Volume(), 0) << row;
    ASSERT_EQ(Journal().size(), 1u) << "the GT10's record alone";
  }
};

// A meter that answers its identification and then gives bad replies is told as unread, each kind of bad reply alike;
// the run that follows takes neither row, and the journal holds the connected meter's record alone.
TEST_F(ConnectFaults, AMeterUnreadAfterItsIdentificationIsToldAndNoRunTakesIt) {
  for (const BadReply& r : kModbusReplies) {
    SCOPED_TRACE(r.what);
    ASSERT_NO_FATAL_FAILURE(ConnectUnread(k5xxRow, 1, r.rewrite));  // function 17 goes through
  }
  // The BitBus meter: its model (command 70) and name (79) go through, then a reply with a failure status.
  ASSERT_NO_FATAL_FAILURE(ConnectUnread(kNokRow, 2, [](const Bytes& a) {
    Bytes b = a;
    b[0] = 1;
    return b;
  }));

  RunRecordsTheGt10Alone({k5xxRow, kNokRow});
}

// A reply whose CRC holds is still not the meter's answer when it names another address or another function: on the
// RS-485 bus it is another device's, or a late answer to another request. Every ModBus meter of the rig, with each of
// its replies so rewritten from its identification on, or from the first exchange after it, is told and left off, and
// the row takes nothing of what came; the exception form of the asked function likewise.
TEST_F(ConnectFaults, AReplyThatIsNotTheAnswerToTheRequestIsNotTaken) {
  struct Stray {
    const char* what;
    Peer::Rewrite rewrite;
  };
  const Stray strays[] = {
      {"the next address",
       [](const Bytes& a) {
         Bytes b = WithoutCrc(a);
         b[0] = static_cast<uint8_t>(b[0] + 1);
         return WithCrc(b);
       }},
      {"another function",
       [](const Bytes& a) {
         Bytes b = WithoutCrc(a);
         b[1] = static_cast<uint8_t>(b[1] == 2 ? 3 : b[1] - 1);  // 3 to 2, 17 to 16, 4 to 3, 16 to 15
         return WithCrc(b);
       }},
      {"the exception form",
       [](const Bytes& a) {
         return WithCrc({a[0], static_cast<uint8_t>(a[1] | 0x80), 4});
       }},
  };
  struct Meter {
    const char* what;
    int row;
  };
  const Meter meters[] = {{"GT10", kGt10Row}, {"5xx", k5xxRow}, {"GT77", 3},  {"PEL", 4},   {"1xx", 9},
                          {"7xx", 22},        {"311", 13},      {"222", 15},  {"LIM", 21},  {"mass", 23}};
  // The identification's exception is an unknown device's; every other stray reply is a transfer error.
  ui->ExpectMsgBox(ui::Containing(""), ui::vbOK).WithTitle(ui::Exactly("Подключить")).Repeatedly();
  for (const Meter& m : meters) {
    for (const Stray& r : strays) {
      for (const int pass : {0, 1}) {
        SCOPED_TRACE(std::string(m.what) + ", " + r.what + (pass == 0 ? " from the identification" : " after it"));
        Peer* meter = rig->PeerOn(m.row);
        ASSERT_NE(meter, nullptr);
        RowOn(m.row);
        SelectDevice(m.row);
        ui->ClearBoxes();
        meter->SetAnswerRewrite(pass, r.rewrite);
        Tool(DevCmdM::kConnect);
        meter->SetAnswerRewrite(0, nullptr);
        EXPECT_EQ(ui->Boxes().size(), 1u) << "told once";
        EXPECT_EQ(Row(m.row).GrNum(), 0) << "out of the runs";
        EXPECT_EQ(Row(m.row).ImpulseWOutTxt(), "");
        EXPECT_EQ(Row(m.row).DevNumTxt(), "");
        EXPECT_EQ(Row(m.row).DMode(), "");
        EXPECT_EQ(Row(m.row).KTxt(), "");
        EXPECT_EQ(Row(m.row).PTxt(), "");
        EXPECT_FALSE(DevLine().IsOpen());
        EXPECT_LE(OpenChannel(), 0);
      }
    }
    // With its own replies the meter connects.
    RowOn(m.row);
    SelectDevice(m.row);
    ui->ClearBoxes();
    Tool(DevCmdM::kConnect);
    EXPECT_TRUE(ui->Boxes().empty()) << m.what;
    EXPECT_NE(Row(m.row).DevNumTxt(), "") << m.what;
    EXPECT_EQ(Row(m.row).GrNum(), 1) << m.what;
  }
  ASSERT_TRUE(ui->VerifyScript());
}

// A BitBus answer has neither a length nor a check: cut short it reads as a whole shorter one ("10" of a pulse
// weight of "100", "НО" of the model). Each cut the relay makes of the BitBus meters' answers after their
// identification, and an answer longer than the line takes, is told as unread: the row leaves the runs and takes
// nothing of what came, and the run that follows records the GT10 alone.
TEST_F(ConnectFaults, CutBitBusAnswersAtTheConnectLeaveTheRowOff) {
  struct Cut {
    const char* what;
    Peer::Rewrite rewrite;
  };
  const Cut cuts[] = {
      {"status and two characters",
       [](const Bytes& a) { return Bytes(a.begin(), a.begin() + std::min<size_t>(3, a.size())); }},
      {"without its closing zero",
       [](const Bytes& a) {
         Bytes b = a;
         if (!b.empty() && b.back() == 0) b.pop_back();
         return b;
       }},
      {"700 characters",
       [](const Bytes&) {
         Bytes b(700, 'A');
         b.front() = 0;
         b.back() = 0;
         return b;
       }},
  };
  for (const int row : {kNokRow, kZdRow, kFbRow}) {
    for (const Cut& c : cuts) {
      SCOPED_TRACE(std::string(c.what) + ", row " + std::to_string(row));
      // Everything after the model's answer (command 70) is cut, the two-channel and the pulse-output meters'
      // name (79) too.
      ASSERT_NO_FATAL_FAILURE(ConnectUnread(row, 1, c.rewrite));
      EXPECT_EQ(Row(row).DevNumTxt(), "");
      EXPECT_EQ(Row(row).DMode(), "");
      EXPECT_EQ(Row(row).KTxt(), "");
      EXPECT_EQ(Row(row).PTxt(), "");
    }
  }

  RunRecordsTheGt10Alone({kNokRow, kZdRow, kFbRow});
}

// Wherever in the connect the cut falls, in the identification's reads or in the first reading of the row, the
// operator is told once and the row leaves the runs; with nothing cut the row reads.
TEST_F(ConnectFaults, ACutBitBusAnswerAnywhereInTheConnectLeavesTheRowOff) {
  Peer* meter = rig->PeerOn(kNokRow);
  ASSERT_NE(meter, nullptr);
  const auto cut = [](const Bytes& a) { return Bytes(a.begin(), a.begin() + std::min<size_t>(3, a.size())); };
  ui->ExpectMsgBox(ui::Containing(std::string(kUnread) + "Ошибка передачи данных.\r\n"), ui::vbOK)
      .WithTitle(ui::Exactly("Подключить"))
      .Repeatedly();
  ui->ExpectMsgBox(ui::Containing("Ошибка связи при чтении прибора"), ui::vbOK).Repeatedly();
  bool read = false;
  for (int pass = 2; pass < 20 && !read; ++pass) {
    SCOPED_TRACE("answers before the cut: " + std::to_string(pass));
    RowOn(kNokRow);
    SelectDevice(kNokRow);
    ui->ClearBoxes();
    meter->SetAnswerRewrite(pass, cut);
    Tool(DevCmdM::kConnect);
    meter->SetAnswerRewrite(0, nullptr);
    read = ui->Boxes().empty();
    if (read) {
      EXPECT_EQ(Row(kNokRow).GrNum(), 1) << "nothing cut: the row reads";
      EXPECT_FLOAT_EQ(Row(kNokRow).ImpulseWOutVal(), 100);
      break;
    }
    EXPECT_EQ(ui->Boxes().size(), 1u) << "told once";
    EXPECT_EQ(Row(kNokRow).GrNum(), 0) << "out of the runs";
    EXPECT_EQ(Row(kNokRow).ImpulseWOutTxt(), "");
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
  }
  EXPECT_TRUE(read) << "the whole connect went through in the end";
}

// A whole answer to the serial number that is no number: the meter's driver tells it, and the connect ends there
// with the row out of the runs and nothing of that answer in it (no second box).
TEST_F(ConnectFaults, ASerialNumberThatIsNoNumberLeavesTheRowOff) {
  for (const int row : {kNokRow, kFbRow, kZdRow}) {
    SCOPED_TRACE(row);
    Peer* meter = rig->PeerOn(row);
    ASSERT_NE(meter, nullptr);
    RowOn(row);
    SelectDevice(row);
    // After the identification: the model (70), and the name (79) the two-channel and pulse-output meters tell.
    meter->SetAnswerRewrite(row == kZdRow ? 1 : 2, [](const Bytes&) {
      Bytes b(40, 'A');
      b.front() = 0;
      b.back() = 0;
      return b;
    });
    ui->ExpectMsgBox(ui::Exactly("В приборе записан плохой электронный номер"), ui::vbOK);
    Tool(DevCmdM::kConnect);
    meter->SetAnswerRewrite(0, nullptr);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(Row(row).GrNum(), 0) << "out of the runs";
    EXPECT_EQ(Row(row).ImpulseWOutTxt(), "");
    EXPECT_EQ(Row(row).DevNumTxt(), "");
    EXPECT_EQ(Row(row).KTxt(), "");
    EXPECT_EQ(Row(row).PTxt(), "");
    EXPECT_EQ(Row(row).DMode(), "");
    EXPECT_FALSE(DevLine().IsOpen());
    EXPECT_LE(OpenChannel(), 0);
  }
}

// The run manager opened while another program holds the device line: its start reads the connected meters whose
// range use is undefined and the rig's instruments through that port, and the operator is told once that the port
// is held, then which meters could not be read.
class HeldLine : public RigProgram {
 protected:
  // The ports told as held live for the process: an operation begun and ended here forgets them, so that a port an
  // earlier test told is not taken as told already when the tests share a process.
  HeldLine() : RigProgram(kCounterCom, kDevCom) { RS232QRN::InUseToldOnce forget; }
  void WriteStartSettings() override { WriteSettingsFile(StarterLines()); }
};

TEST_F(HeldLine, TheRunManagerOpenedOnAHeldLineTellsItOnce) {
  // The meters the newcomer connects, read before the line was taken.
  for (int row : {1, 3, 4}) {
    SelectDevice(row);
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(row).Connected(), 0) << "row " << row;
    Row(row).UseRangeDev(-1);  // read again before a run
  }
  stx::serial::Port other;
  ASSERT_EQ(other.OpenPath(rig->Unit().DeviceLinePath()), stx::serial::OpenResult::Ok);
  const std::string held = "В данный момент COM" + std::to_string(kDevCom) + " используется другой программой";
  ui->ExpectMsgBox(ui::Exactly(held), ui::vbOK);
  ui->ExpectMsgBox(ui::Containing(" Не все приборы удалось прочитать. "), ui::vbOK);
  Menu(2);
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_NE(AppWindows::SpillMng(), nullptr);
  const std::string unread = ui->Boxes().back().prompt;
  size_t meters = 0;
  for (size_t at = unread.find("Сбой связи!"); at != std::string::npos; at = unread.find("Сбой связи!", at + 1))
    ++meters;
  EXPECT_GE(meters, 2u) << "the port was tried for more than one meter: " << unread;
  other.Close();

  // Opened again with the line free, it reads the meters without a box.
  Menu(1);
  Menu(2);
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_NE(AppWindows::SpillMng(), nullptr);
}

}  // namespace
}  // namespace e2e
