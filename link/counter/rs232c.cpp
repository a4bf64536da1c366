/*
 * Wraps one communications control as a serial line: the setters filter and store the port
 * settings, and DevStart hands them to the control, opens the port and purges it. DevStop purges
 * and closes it, and the destructor calls it for a port still open. Changed settings reach the
 * control only at the next DevStart. A process-wide shared instance sits in a slot, from which
 * CounterLinePtr and CounterLine serve it and which ResetCounterLine refills.
 */
#include "link/counter/rs232c.h"

#include <cmath>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace {

// A field of the settings text as a number, when it is one.
std::optional<double> NumberOf(const std::string& field) {
  const auto parsed = stx::ParseNumber(field);
  // Infinities and NaN are refused as well, so the conversions and range checks that follow meet
  // finite values only.
  if (!parsed || !std::isfinite(parsed->value)) return std::nullopt;
  return parsed->value;
}

}  // namespace

RS232C::RS232C() : mDevCP(std::make_unique<stx::comm::MSComm>()) {
  auto& c = *mDevCP;
  c.SetInputMode(stx::comm::comInputModeBinary);
  c.SetInputLen(0);
  c.SetInBufferSize(1024);
  c.SetOutBufferSize(512);
  c.SetRThreshold(0);
  c.SetSThreshold(0);
  c.SetHandshaking(stx::comm::comNone);
  c.SetDTREnable(false);
  c.SetRTSEnable(false);
  // Zero bytes must stay in the input: the line carries binary data, where they count as data.
  c.SetNullDiscard(false);
  c.SetEOFEnable(false);
  // The buffers are empty: a closed control holds nothing.
}

RS232C::~RS232C() {
  if (mDevCP && mDevCP->PortOpen()) DevStop();
  mDevCP.reset();
}

void RS232C::NumPort(int16_t NewValue) {
  if (NewValue > 0) mNumPort = NewValue;
}

void RS232C::BaudRate(int32_t NewValue) { mBaudRate = SplPubV::NearestBaud(NewValue); }

void RS232C::Parity(std::string_view NewValue) {
  const std::string t = stx::UCase(stx::LTrim(NewValue));
  if (t.empty()) return;
  switch (t[0]) {
    case 'N': mParity = "None"; break;
    case 'E': mParity = "Even"; break;
    case 'O': mParity = "Odd"; break;
    case 'M': mParity = "Mark"; break;
    case 'S': mParity = "Space"; break;
    default: break;
  }
}

void RS232C::DataBits(int16_t NewValue) {
  if (NewValue >= 5 && NewValue <= 8) mDataBits = NewValue;
}

void RS232C::StopBits(double NewValue) {
  // Doubling, rounding and halving gives the nearest half: 1.3 becomes floor(3.1) / 2 = 1.5, and
  // 1.2 becomes floor(2.9) / 2 = 1.
  if (NewValue >= 1 && NewValue <= 2) mStopBits = std::floor(NewValue * 2 + 0.5) / 2;
}

void RS232C::TimeOut(int32_t NewValue) {
  if (NewValue > 0) mTimeOut = NewValue;
}

std::string RS232C::ErrCode() const { return std::to_string(mErrCode); }

void RS232C::ErrClear() {
  mErrMsg.clear();
  mErrCode = 0;
}

bool RS232C::IsOpen() const { return mDevCP && mDevCP->PortOpen(); }

bool RS232C::DevStart() {
  ErrClear();
  if (!mDevCP) {
    mErrMsg = std::string("RS232C.DevStar: mDevCP Is Nothing.") + stx::ui::vbCrLf +
              "Сообщите, пожалуйста, об этой ошибке разработчику!";
    return false;
  }
  // A missing port is told by ErrMsg and the False result alone; mErrCode stays 0 here.
  if (!ComPortPresent(mNumPort)) {
    mErrMsg = "На компьютере не найден СОМ" + std::to_string(mNumPort);
    return false;
  }

  auto& c = *mDevCP;
  // The control takes another port number only while closed, so a line that is already open is
  // closed and reopened with the current settings.
  if (c.PortOpen()) c.SetPortOpen(false);
  c.SetCommPort(mNumPort);
  c.SetRThreshold(0);
  // Refused settings end the test before the opening is tried; both failures give -3.
  if (c.SetSettings(CommSettings()) != 0 || c.SetPortOpen(true) != 0) {
    mErrMsg = "ОШИБКА - не могу открыть COM" + std::to_string(mNumPort) + ".";
    mErrCode = -3;
    return false;
  }
  mCommId = c.CommID();
  if (!c.PurgeComm()) {
    // A failed purge undoes the opening, so that a False result leaves the port closed and the id
    // at -1.
    mCommId = -1;
    c.SetPortOpen(false);
    mErrMsg = "Что-то не так с COM" + std::to_string(mNumPort) + ".)";
    mErrCode = -4;
    return false;
  }
  return true;
}

void RS232C::DevStop() {
  if (!mDevCP) {
    stx::ui::MsgBox(std::string("DevStop: mDevCP Is Nothing.") + stx::ui::vbCrLf + "Сообщите разработчику",
                    stx::ui::vbCritical | stx::ui::vbSystemModal, mName);
    return;
  }
  auto& c = *mDevCP;
  if (c.PortOpen()) {
    if (mCommId == 0 || mCommId == -1) mCommId = c.CommID();
    c.PurgeComm();
    // RTS can be cleared only while the port is still open, so this comes before the closing.
    if (mUseRTS) c.ClearRts();
    c.SetPortOpen(false);
  }
  mCommId = -1;
  c.SetRThreshold(0);
  // Closing the control has emptied both of its buffers.
}

std::string RS232C::CommSettings() const {
  return std::to_string(mBaudRate) + "," + stx::LCase(mParity.substr(0, 1)) + "," + std::to_string(mDataBits) + "," +
         stx::CStr(mStopBits);
}

std::string RS232C::ObjStr(std::string_view dlm) const {
  const std::string d(dlm);
  return std::to_string(mNumPort) + d + std::to_string(mBaudRate) + d + mParity + d + std::to_string(mDataBits) +
         d + stx::CStr(mStopBits) + d + std::to_string(mTimeOut) + d + (mUseRTS ? "1" : "0");
}

// Fields are taken from the left, and a text that ends early leaves the remaining settings alone:
// "2;9600;E" with ";" changes port, rate and parity only. A numeric field that does not parse or
// does not fit its type keeps its old value, and the fields after it are still applied.
void RS232C::ObjStr(std::string_view dlm, std::string_view NewValue) {
  if (dlm.empty() || NewValue.empty()) return;
  const std::vector<std::string> f = stx::Split(NewValue, dlm);
  const size_t n = f.size();
  if (n < 1) return;
  if (auto v = NumberOf(f[0])) {
    if (auto port = stx::CInt(*v)) mNumPort = *port;
  }
  if (n < 2) return;
  if (auto v = NumberOf(f[1])) {
    if (auto baud = stx::CLng(*v)) BaudRate(*baud);
  }
  if (n < 3) return;
  Parity(f[2]);
  if (n < 4) return;
  if (auto v = NumberOf(f[3])) {
    if (auto bits = stx::CInt(*v)) DataBits(*bits);
  }
  if (n < 5) return;
  if (auto v = NumberOf(f[4])) StopBits(*v);
  if (n < 6) return;
  if (auto v = NumberOf(f[5])) {
    if (auto t = stx::CLng(*v)) TimeOut(*t);
  }
  if (n < 7) return;
  if (auto v = NumberOf(f[6])) mUseRTS = *v != 0;
}

namespace {
std::shared_ptr<RS232C>& CounterLineSlot() {
  static std::shared_ptr<RS232C> line;
  return line;
}
}  // namespace

std::shared_ptr<RS232C> ResetCounterLine() {
  // The new line is set up before it enters the slot. Whoever still holds the old pointer keeps
  // the old line alive; its port is closed when the last holder lets go.
  auto line = std::make_shared<RS232C>();
  line->NumPort(1);
  line->CommP().SetInBufferSize(16384);
  CounterLineSlot() = line;
  return line;
}

std::shared_ptr<RS232C> CounterLinePtr() {
  if (!CounterLineSlot()) ResetCounterLine();
  return CounterLineSlot();
}

// The reference does not keep the line alive: code that may run across a ResetCounterLine must
// hold CounterLinePtr instead.
RS232C& CounterLine() { return *CounterLinePtr(); }
