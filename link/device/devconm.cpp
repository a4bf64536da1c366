#include "link/device/devconm.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "link/answers.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/kpguard.h"
#include "link/device/mbusdevname.h"
#include "link/device/ovsensor.h"
#include "link/makeframe.h"
#include "link/native_calls.h"
#include "link/pause.h"
#include "link/rs232qrn.h"
#include "native/bind/nativebind.h"
#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"
#include "platform/text/vbstring.h"
#include "platform/timing/timing.h"
#include "platform/ui/services.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"

namespace DevConM {
namespace {

namespace ui = stx::ui;
constexpr const char* kConnectTitle = "Подключить";
// The identification goes round the links once, each question asked once, as a device of another link stays silent
// to every question. When no link answered at all it goes round once more: one lost request or reply then costs the
// round, not the device's identity (asked once, a ModBus meter's lost function-17 reply sent the identification to
// the mass meter's registers, which it answers with an exception: told as a device the program does not know). A
// question the device has shown it is there for (the BitBus model name, the mass meter's second text) is asked once
// more when it met silence, as every exchange of the line asks silence again.
constexpr int kRounds = 2;
constexpr int16_t kAnsweredTries = 2;

int32_t ModeRS232() { return ChModeByLink()[0]; }
int32_t ModeRS485() { return ChModeByLink()[1]; }

bool AcceptedOn(int32_t variant, int32_t code) {
  switch (variant) {
    case 1: return code == 1 || code == 2 || code == 4;
    case 2:
      return code == 3 || code == 9 || code == 10 || code == 12 || code == 13 || code == 14 || code == 15 ||
             code == 16 || code == 17 || code == 19;
    case 3: return code == 3 || code == 5 || code == 6 || code == 9 || code == 10 || code == 13 || code == 19;
    default: return false;
  }
}

std::string PrmText(const OvLbMod::PrmValue& v) {
  if (!v.Txt.empty()) return v.Txt;
  return stx::TryCStr(v.val).value_or(std::string());
}

// What one identification try brought. Partial: a device that tells its identification in several replies gave
// some of them (or a reply broken on its way) and not the rest.
struct TryResult {
  enum Kind { Code, Silence, NoChannel, LineFailed, Error, Unknown, Partial } kind = Silence;
  int32_t code = 0;
};

// One read of text registers as the mass meter's identification makes it (the request of RS232QRN::MBReadStr), with
// what came back told apart: a text, nothing, an exception reply, or a reply broken on its way (cut short, a bad
// checksum, a byte count that lies). Silence is no answer; the others are the device's.
struct RegisterTextRead {
  int16_t asked = 0;  // AskModBus's result; -1 also for a reply whose byte count lies
  std::string text;
  std::vector<uint8_t> reply;
  bool Text() const { return asked > 0; }
};

RegisterTextRead ReadTextRegisters(RS232QRN& line, int16_t addr, int32_t reg, int16_t count, int16_t tries) {
  std::vector<uint8_t> qs(8, 0);
  qs[0] = static_cast<uint8_t>(addr);
  qs[1] = 3;
  link_native::PQGetReg2(qs.data(), reg & 0xFFFF, count);
  RegisterTextRead r;
  // One byte more than the reply: the read ends at the interval after its last byte.
  r.asked = line.AskModBus(qs, r.reply, tries, true, 2 * int32_t{count} + 6);
  if (r.asked > 4 && link_answers::RegisterText(r.reply.data(), r.asked, count, r.text) < 0) {
    r.asked = -1;
    line.ErrMsg(RS232QRN::kTransferError);
  } else if (r.asked > 0 && r.asked <= 4) {
    r.asked = -1;
  }
  return r;
}

// Whether a register text holds anything besides zero bytes and spaces.
bool HoldsText(const std::string& t) {
  return std::any_of(t.begin(), t.end(), [](char c) { return c != '\0' && c != ' '; });
}

ConnectSleeper& Sleeper() {
  static ConnectSleeper sleeper;
  return sleeper;
}

void ConnectSleep(uint32_t ms) {
  if (const ConnectSleeper& s = Sleeper())
    s(ms);
  else
    stx::Sleep(ms);
}

}  // namespace

void SetConnectSleeper(ConnectSleeper sleeper) { Sleeper() = std::move(sleeper); }

int32_t BracketChannel(const OvSensor& snr) {
  const int32_t index = snr.ConChIndex();
  if (snr.RSmode() == ModeRS485() && index >= 1 && index <= 3) return CommonLinkCh()[static_cast<size_t>(index - 1)];
  return snr.ConChannel();
}

bool SwitchDevice(const OvSensor& snr) {
  DevLine().BaudRate(snr.BdRate());
  CounterUnit().ChOpen(BracketChannel(snr), snr.RSmode());
  return OpenChannel() > 0;
}

void CloseChannel() { CounterUnit().ChOpen(OpenChannel(), 0); }

void ReleaseLine() {
  RS232QRN& line = DevLine();
  if (!line.IsOpen()) return;
  line.DevStop();
  if (OpenChannel() > 0) CloseChannel();
}

BracketResult WithDevice(const OvSensor& snr, const std::function<void()>& op) {
  if (!SwitchDevice(snr)) return BracketResult::NoChannel;
  RS232QRN& line = DevLine();
  if (!line.DevStart(snr.TotalTM(), snr.InterTM())) {
    CloseChannel();
    return BracketResult::NoLine;
  }
  if (op) op();
  line.DevStop();
  CloseChannel();
  return BracketResult::Done;
}

bool SetConnect(OvSensor& snr) {
  ImpCntC& unit = CounterUnit();
  if (!unit.ICOpen()) return false;
  SplMainM::BusyScope busy;
  RS232QRN& line = DevLine();

  const int32_t ch232 = snr.ConChannel();
  const int32_t index = snr.ConChIndex();
  const int32_t ch485 = index != 0 ? CommonLinkCh()[static_cast<size_t>(index - 1)] : ch232;
  const bool slow = line.BaudRate() == 4800;
  const int32_t total485 = slow ? 500 : 300;
  const int32_t inter485 = slow ? 60 : 20;

  int32_t variant = IdentTries();
  if (variant < 1 || variant > 3) variant = 2;
  int32_t mode = -1;
  bool bitbusTried = false;
  std::string name;
  OvLbMod::PrmValue dnum;
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Определение типа прибора " + stx::vbCrLf);

  bool result = false;
  bool found = false;
  int32_t code = 0;
  std::shared_ptr<DeviceDriver> driver;

  // A switch that did not open ends here quietly (the counter unit has warned); a line that did not open or an
  // exchange error shows the line's reason.
  auto tryBitBus = [&]() -> TryResult {
    bitbusTried = true;
    unit.ChOpen(ch232, ModeRS232());
    if (OpenChannel() < 1) return {TryResult::NoChannel};
    mode = ModeRS232();
    if (!line.DevStart(100, 20)) return {TryResult::LineFailed};
    std::string ans;
    const int16_t r = line.AskBitBus(OrvantGf::MakeFrame(70, 0), ans, 1);
    if (r == 0) return {TryResult::Silence};
    if (r < 0) return {TryResult::Error};
    name = ans;
    const std::string up = stx::UCase(ans);
    int32_t c = 0;
    if (up.starts_with("JX-200"))
      c = 2;
    else if (up.starts_with("FB-400"))
      c = 1;
    else if (stx::Left(up, 1) == "Z")
      c = 4;
    if (c == 0) return {TryResult::Unknown};
    if (c == 1 || c == 2) {
      std::string model;
      // A meter that keeps no model text may leave the question unanswered, and keeps its first answer's name. A
      // meter the question did not rouse is asked once more, as every BitBus exchange asks silence again; the line
      // guards the read's first request against what the question may still have on its way.
      const int16_t r79 = line.AskBitBus(OrvantGf::MakeFrame(79, 0), model, kAnsweredTries);
      if (model != "Not implemented" && r79 > 1) name = model;
    }
    return {TryResult::Code, c};
  };
  auto modbusResult = [&](int16_t r) -> TryResult {
    if (r > 0) return {TryResult::Code, r};
    if (r == 0) return {TryResult::Silence};
    if (r == -1) return {TryResult::Error};
    return {TryResult::Unknown};
  };
  auto tryRS485 = [&]() -> TryResult {
    unit.ChOpen(ch485, ModeRS485());
    if (OpenChannel() < 1) return {TryResult::NoChannel};
    mode = ModeRS485();
    if (!line.DevStart(total485, inter485)) return {TryResult::LineFailed};
    const int16_t addr = static_cast<int16_t>(snr.NetAddr());
    int16_t r = MBusDevName(line, name, addr, 1);
    if (r < 1) {
      // The mass meter does not answer function 17 but has its texts in holding registers 95 and 424.
      std::string why = line.ErrMsg();
      // A device that answered function 17 in some way is there: its first text is asked again when it met silence.
      RegisterTextRead ident = ReadTextRegisters(line, addr, 95, 8, r != 0 ? kAnsweredTries : 1);
      // Silent to both questions: nothing on this link (the second text alone would not make the mass meter).
      if (r == 0 && ident.asked == 0) return {TryResult::Silence};
      // A reply that came broken is asked again, as the line asks a failed try again.
      if (r == 0 && ident.asked == -1) ident = ReadTextRegisters(line, addr, 95, 8, 1);
      const std::string identWhy = line.ErrMsg();
      if (r == 0 && !(ident.Text() && HoldsText(ident.text))) {
        // Something is there that does not hold the mass meter's first text (an exception, registers of zeros, a
        // reply broken again): its function-17 answer may have been lost, or broken by an answer of its own come
        // late. Asked once more (the line guards it against what the first question may still have on its way).
        if (const int16_t again = MBusDevName(line, name, addr, 1); again != 0) {
          if (again > 0) return modbusResult(again);
          r = again;
          why = line.ErrMsg();
        }
      }
      // Its first text came: the device is there, and a second text that met silence is asked again.
      const RegisterTextRead model = ReadTextRegisters(line, addr, 424, 8, ident.Text() ? kAnsweredTries : 1);
      const std::string modelWhy = line.ErrMsg();
      const bool identGot = ident.Text() && !ident.text.empty();
      const bool modelGot = model.Text() && !model.text.empty();
      if (identGot && modelGot) {
        r = 17;
        name = stx::Trim(ident.text + " " + model.text);
      } else if (r != -1 && (identGot != modelGot || ident.asked == -1 || model.asked == -1)) {
        // It answered, in part: told as silence, the operator would look for a line that works. (A broken reply
        // to the identification request itself is told as such, below.)
        name = stx::Trim(ident.text + " " + model.text);
        line.ErrMsg(ident.asked == -1 ? identWhy : model.asked == -1 ? modelWhy : std::string());
        return {TryResult::Partial};
      } else {
        line.ErrMsg(why);  // the reason of the identification request, not of the reads after it
        // Exception replies and nothing else: a device that answers, of a kind the program does not know.
        if (r == 0 && (ident.asked == -2 || model.asked == -2)) {
          const RegisterTextRead& e = ident.asked == -2 ? ident : model;
          name = DevIdent::ExceptionText(e.reply.data(), e.reply.size());
          r = -2;
        }
      }
    }
    return modbusResult(r);
  };
  auto tryRS232 = [&]() -> TryResult {
    unit.ChOpen(ch232, ModeRS232());
    if (OpenChannel() < 1) return {TryResult::NoChannel};
    mode = ModeRS232();
    if (!line.DevStart(300, 20)) return {TryResult::LineFailed};
    const int16_t r = MBusDevName(line, name, static_cast<int16_t>(snr.NetAddr()), 1);
    if (r == 5) dnum = snr.DevNum()->ValueCur();
    return modbusResult(r);
  };

  bool unknown = false;
  bool ended = false;
  constexpr int kTries = 3 * kRounds;
  for (int tryNo = 1; tryNo <= kTries && !ended; ++tryNo) {
    const TryResult t = variant == 1 ? tryBitBus() : (variant == 2 ? tryRS485() : tryRS232());
    switch (t.kind) {
      case TryResult::Code:
        if (!AcceptedOn(variant, t.code)) {
          unknown = true;
        } else {
          code = t.code;
          driver = DevBinding::Driver(code);
          if (!driver) {
            // This program has no driver for the model.
            unknown = true;
          } else {
            if (variant != 1) driver->Node(static_cast<uint8_t>(snr.NetAddr() & 0xFF));
            found = true;
          }
        }
        ended = true;
        break;
      case TryResult::Silence:
        line.DevStop();
        // The next channel switch closes this one: nothing its device still has on its way reaches the next link.
        line.ForgetLateAnswers();
        if (variant == 2 && bitbusTried && tryNo < kTries) ConnectSleep(static_cast<uint32_t>(900 - total485));
        if (variant == 3) ConnectSleep(100);
        variant = variant % 3 + 1;
        break;
      case TryResult::NoChannel:
        ended = true;
        break;
      case TryResult::LineFailed:
        line.TellStartFailure(kConnectTitle);
        ended = true;
        break;
      case TryResult::Error:
        // A line that gave only one- or two-byte replies leaves no reason of its own: the box would be empty.
        ui::MsgBox(line.ErrMsg().empty() ? std::string(RS232QRN::kTransferError) : line.ErrMsg(),
                   ui::vbCritical | ui::vbSystemModal, kConnectTitle);
        ended = true;
        break;
      case TryResult::Unknown:
        unknown = true;
        ended = true;
        break;
      case TryResult::Partial: {
        // The reads of its identification that did not come whole leave their reason; one that came to nothing
        // leaves none.
        const std::string reason = line.ErrMsg().empty() ? std::string(RS232QRN::kTransferError) : line.ErrMsg();
        std::string text = std::string("Прибор ответил, но прочитать его не удалось.") + stx::vbCrLf + reason;
        if (!name.empty()) text += stx::vbCrLf + name;
        ui::MsgBox(text, ui::vbCritical | ui::vbSystemModal, kConnectTitle);
        ended = true;
        break;
      }
    }
  }
  if (!ended)
    ui::MsgBox(std::string("Соединение не установлено - нет никакой реакции на запросы.") + stx::vbCrLf,
               ui::vbExclamation | ui::vbSystemModal, kConnectTitle);
  if (unknown)
    ui::MsgBox(std::string("Неизвестный программе тип прибора:") + stx::vbCrLf + name,
               ui::vbExclamation | ui::vbSystemModal, kConnectTitle);

  if (found) {
    IdentTries() = variant;
    snr.Connected(code);
    snr.DevName(name);
    snr.RSmode(mode);
    snr.StandartSet(-1);
    int32_t lv = 0, ur = 0;
    bool rv = false, rw = false;
    std::string cm = name;
    bool ok = false;
    bool told = false;
    if (driver->TestVer(lv, rv, rw, ur, cm)) {
      const bool read = driver->GetDevNum(dnum) > 0;
      // A serial number the device holds badly has been told by its driver; the row takes nothing of that reply.
      told = read && driver->DevNumBad(dnum);
      ok = !told && (code == 5 || read);
    }
    if (!ok) {
      // The meter told its model but not what the row needs of it (the caller takes the row out of the runs). A
      // reply the line took but the driver could not use (a byte count that lies) leaves the line without a reason.
      const std::string reason = line.ErrMsg().empty() ? RS232QRN::kTransferError : line.ErrMsg();
      if (!told)
        ui::MsgBox(
            std::string("Прибор ответил, но прочитать его не удалось.") + stx::vbCrLf + reason + stx::vbCrLf + name,
            ui::vbCritical | ui::vbSystemModal, kConnectTitle);
    }
    if (ok) {
      snr.DMode(cm);
      snr.DevNum()->SetValueDev(dnum);
      snr.DevNum()->SetValueCur(dnum);
      snr.DevNumTxt(PrmText(dnum));
      snr.LinkVar(lv);
      snr.CanReverse(rv);
      snr.CanRdWOut(rw);
      snr.ChgDmrLst(stx::native::VerRegId(stx::Utf8ToCp1251(name).c_str()));
      snr.UseRangePrj(ur);
      if (code == 16) snr.Feature(-1);
      // This model cannot tell its serial number, and answers nothing else without it: only the operator can give
      // it, or every later read of the row fails as if the line were down.
      if (code == 5 && snr.DevNumTxt().empty())
        ui::MsgBox(DeviceDriver::kSerialFromRowText, ui::vbExclamation | ui::vbSystemModal, kConnectTitle);
    }
    const int32_t row = snr.CRC16LSTnr();
    if (row >= 0 && row <= Crc16ListLast()) {
      const Crc16Row& expected = Crc16List()[static_cast<size_t>(row)];
      std::vector<int16_t> regs(1, 0);
      // A model that cannot read the register gives no checksum, as a device that answers 0.
      const std::optional<int32_t> r = driver->ReadRInt(expected.Register, 1, regs);
      const int32_t value = (r.has_value() && *r > 0 && !regs.empty()) ? (regs[0] & 0xFFFF) : 0;
      const int32_t want = expected.Checksum & 0xFFFF;
      if (value != want) {
        if (value == 0) {
          snr.CRC16LSTnr(-1);
        } else {
          ui::MsgBox(std::string("Неверная контрольная сумма ПО прибора.") + stx::vbCrLf + stx::vbCrLf +
                         "Прочитано:   0x" + stx::Hex(static_cast<int16_t>(value)) + stx::vbCrLf + "Должно быть: 0x" +
                         stx::Hex(static_cast<int16_t>(want)),
                     ui::vbOKOnly);
        }
      }
    }
    result = ok;
  }

  DevCoreCall::ShowMsg(std::string());
  if (!result) {
    line.DevStop();
    CloseChannel();
  }
  driver.reset();
  unit.ICClose();
  return result;
}

void DevCmd(const std::shared_ptr<OvSensor>& snrRef, int32_t& Cmd) {
  if (!snrRef) return;
  // Held for the command as the line is: the caller's pointer may be the selected row's, which the session's end
  // drops while a box of the command waits (a write's failure), and the command returns through the row's members.
  const std::shared_ptr<OvSensor> kept = snrRef;
  OvSensor& snr = *kept;
  // Held for the command: a service window may end the session under it (a termination signal), which gives the
  // line and its channel back and puts a new line in its place.
  const std::shared_ptr<RS232QRN> held = DevLinePtr();
  RS232QRN& line = *held;
  line.BaudRate(snr.BdRate());
  if (snr.RSmode() == 0 || snr.Connected() == 0) return;
  if (!SwitchDevice(snr)) return;
  if (!line.DevStart(snr.TotalTM(), snr.InterTM())) {
    line.TellStartFailure();
    CloseChannel();
    return;
  }
  const int16_t c = snr.CheckConnect(true);
  if (c > 0) ui::MsgBox("Ошибочное подключение", ui::vbOKOnly | ui::vbSystemModal);
  switch (Cmd) {
    case 3:
      if (c == 0) snr.ReadRSV(true, true);
      break;
    case 2:
      if (c == 0) {
        const int32_t w = snr.WrtSts();
        if (w == -1) {
          ui::MsgBox("Ошибка связи с прибором", ui::vbOKOnly);
        } else if (w == 1) {
          ui::MsgBox("Устройство защищено от записи", ui::vbExclamation | ui::vbSystemModal);
        } else if (w == DeviceDriver::kWrittenInView) {
          ui::MsgBox(DeviceDriver::kWrittenInViewText, ui::vbExclamation | ui::vbSystemModal);
        } else if (w == 0) {
          const float sentK = snr.KVal(), sentP = snr.PVal();
          const std::optional<bool> written = snr.SendRSV(true, true);
          if (written == true) {
            DevCoreCall::MarkLabel(2, 0);
            Cmd = 3;
            DevCoreCall::MarkLabel(3, 1);
            // The replies alone do not prove the write: the pair read back does, as at every door that writes one.
            if (snr.ReadRSV(true, true)) KPGuard::TakenAsSent(snr, sentK, sentP);
          } else if (written == false) {
            // A write whose replies were lost may have been taken in whole or in part (a new K, the old P): the pair
            // read back says what the meter holds, in one box, and the row shows it. Where the read fails too, what
            // the meter holds is not known, and the write is told as failed.
            if (snr.ReadRSV(true, true))
              KPGuard::SayWhatTheMeterHolds(snr, sentK, sentP);
            else
              snr.TellWriteFailure();
          }
        }
      }
      break;
    case 7:
      if (c >= 0) {
        // Held for the call: the window may rebind the row while it is open.
        const std::shared_ptr<DeviceDriver> driver = snr.Device();
        if (driver) driver->ViewDev(snr);
      }
      break;
    default:
      break;
  }
  // The session ended under the command: the close gave everything back, and the row and the table are gone.
  if (DevLinePtr() != held) return;
  if (DevCoreCall::CurTabView() >= 0) {
    DevCoreCall::TableUpdateRow(snr, snr.DevIndex());
    DevCoreCall::TabWinUpdateRow(snr.TabRow());
  }
  line.DevStop();
  CloseChannel();
}

void ReadUndefRange() {
  const int32_t n = DevCoreCall::TabWinRowsCount() - 1;
  if (n <= 0) return;
  std::string text = std::string(stx::vbCrLf) + " Среди подключенных приборов есть такие, у которых  " + stx::vbCrLf +
                     " неопределен режим использования диапазонов. " + stx::vbCrLf +
                     " Для исправления ситуации программа читает эти приборы. " + stx::vbCrLf;
  int32_t count = 0;
  bool failed = false;
  RS232QRN& line = DevLine();
  for (int32_t g = 1; g <= n; ++g) {
    const int32_t r = DevCoreCall::TabWinDRow(g);
    if (r < 1 || r > DevRowCount()) continue;
    const std::shared_ptr<OvSensor> snr = DevRows()[static_cast<size_t>(r)];
    if (!snr) continue;
    if (snr->Connected() == 0 || snr->RSmode() == 0 || snr->UseRangePrj() < 0 || snr->GrNum() <= 0 ||
        snr->UseRangeDev() >= 0)
      continue;
    ++count;
    text += std::string(stx::vbCrLf) + " " + snr->DevName() + "  №" + snr->DevNumTxt();
    if (snr->LinkVar() != 1) text += "  " + std::to_string(snr->Link()) + "-й канал";
    DevCoreCall::ShowMsg(text + stx::vbCrLf);
    bool ok = false;
    if (SwitchDevice(*snr) && line.DevStart(snr->TotalTM(), snr->InterTM())) {
      const std::shared_ptr<DeviceDriver> driver = snr->Device();
      if (driver) {
        driver->Node(static_cast<uint8_t>(snr->NetAddr() & 0xFF));
        // Whole or not at all, as the table's read: a row read in part keeps none of it.
        ok = snr->ReadDriverRSV(true, false);
      }
      line.DevStop();
    }
    // The next switch closes this device's channel: only the last one is closed below.
    text += ok ? "  O'k!" : "  Сбой связи!";
    if (!ok) failed = true;
    DevCoreCall::ShowMsg(text + stx::vbCrLf);
  }
  if (count > 0) {
    CloseChannel();
    if (!failed) SrvTmOut::Pause(100);
    DevCoreCall::ShowMsg(std::string());
  }
  if (failed)
    ui::MsgBox(text + stx::vbCrLf + stx::vbCrLf + " Не все приборы удалось прочитать. " + stx::vbCrLf +
                   " Попробуйте прочитать их на странице \"Приборы\". ",
               ui::vbOKOnly);
}

}  // namespace DevConM
