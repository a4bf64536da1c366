#include "link/rs232qrn.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "base/appstate.h"
#include "base/splmainm.h"
#include "base/splpubv.h"
#include "link/answers.h"
#include "link/native_calls.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/timing/timing.h"
#include "platform/ui/services.h"

namespace {

// The ports told as held within the outermost InUseToldOnce; depth 0: none lives, every start tells its own.
struct InUseRecord {
  int depth = 0;
  std::set<int16_t> told;
};
InUseRecord& InUse() {
  static InUseRecord record;
  return record;
}

RS232QRN::WakePause& TheWakePause() {
  static RS232QRN::WakePause pause;
  return pause;
}

}  // namespace

void RS232QRN::SetWakePause(WakePause pause) { TheWakePause() = std::move(pause); }

RS232QRN::WakePauseScope::WakePauseScope(WakePause pause) : before_(std::move(TheWakePause())) {
  TheWakePause() = std::move(pause);
}

RS232QRN::WakePauseScope::~WakePauseScope() { TheWakePause() = std::move(before_); }

RS232QRN::InUseToldOnce::InUseToldOnce() { ++InUse().depth; }

RS232QRN::InUseToldOnce::~InUseToldOnce() {
  InUseRecord& r = InUse();
  if (--r.depth == 0) r.told.clear();
}

RS232QRN::RS232QRN() = default;

RS232QRN::~RS232QRN() { mPort.Close(); }

void RS232QRN::PauseAsk(int32_t NewValue) { mPauseAsk = NewValue < 0 ? 0 : NewValue; }

void RS232QRN::PauseAskCur(int32_t NewValue) { mPauseAskCur = NewValue < 0 ? mPauseAsk : NewValue; }

int32_t RS232QRN::CommId() const { return mPort.IsOpen() ? mPort.Fd() : -1; }

void RS232QRN::NumPort(int16_t NewValue) {
  if (NewValue <= 0) return;
  DevStop();
  mNumPort = NewValue;
}

void RS232QRN::BaudRate(int32_t NewValue) { mBaudRate = SplPubV::NearestBaud(NewValue); }

void RS232QRN::Parity(std::string_view NewValue) {
  const std::string t = stx::UCase(stx::LTrim(NewValue));
  if (t.empty()) return;
  static constexpr struct {
    char letter;
    const char* name;
  } kParities[] = {{'N', "None"}, {'O', "Odd"}, {'E', "Even"}, {'M', "Mark"}, {'S', "Space"}};
  for (int16_t code = 0; code < 5; ++code) {
    if (t[0] == kParities[code].letter) {
      mParity = kParities[code].name;
      mParityCode = code;
      return;
    }
  }
}

void RS232QRN::DataBits(int16_t NewValue) {
  if (NewValue >= 5 && NewValue <= 8) mDataBits = NewValue;
}

void RS232QRN::StopBits(double NewValue) {
  if (!(NewValue >= 1 && NewValue <= 2)) return;
  mStopBits = std::floor(2 * NewValue + 0.5) / 2;
  mStopCode = static_cast<int16_t>((mStopBits - 1) * 2);
}

void RS232QRN::TimeOut(int32_t NewValue) {
  if (NewValue > 0) mTimeOut = NewValue;
}

bool RS232QRN::IsOpen() const { return mPort.IsOpen(); }

bool RS232QRN::DevStart(int32_t TmGl, int32_t TmIn) {
  mErrMsg.clear();
  if (mPort.IsOpen()) {
    if (!mPort.HungUp()) return true;
    // The peer has hung up (a device or adapter gone): the line is useless as it stands, and is opened anew, so
    // that a device that is back is taken and one that is not is reported here rather than at the first exchange.
    DevStop();
  }

  if (!ComPortPresent(mNumPort)) {
    mErrMsg = "На компьютере не найден СОМ" + std::to_string(mNumPort);
    return false;
  }
  mPauseAskCur = mPauseAsk;

  const auto opened = mPort.Open(mNumPort);
  if (opened == stx::serial::OpenResult::InUse) {
    InUseRecord& record = InUse();
    // At the end of the session nobody reads it: the box would only hold the end (the pump's stop says for itself
    // what it could not reach).
    if (!SplMainM::SessionEnding() && (record.depth == 0 || record.told.insert(mNumPort).second))
      stx::ui::MsgBox("В данный момент COM" + std::to_string(mNumPort) + " используется другой программой",
                      stx::ui::vbExclamation);
    mPort.Close();
    return false;
  }
  bool ok = opened == stx::serial::OpenResult::Ok;
  if (ok) {
    stx::serial::Dcb dcb;
    ok = mPort.GetState(dcb);
    if (ok) {
      uint32_t flags = stx::serial::DcbBinary;
      if (mUseRTS) flags = 0x3001;
      if (mParityCode != 0) flags |= stx::serial::DcbParityCheck;
      stx::serial::Dcb want = dcb;
      want.BaudRate = static_cast<uint32_t>(mBaudRate);
      want.Flags = flags;
      want.ByteSize = static_cast<uint8_t>(mDataBits);
      want.Parity = static_cast<uint8_t>(mParityCode);
      want.StopBits = static_cast<uint8_t>(mStopCode);
      // Every operation opens the line anew: write the block only when the port holds another one.
      if (!(want == dcb)) ok = mPort.SetState(want);
    }
  }
  if (ok) ok = CommTM(TmGl, TmIn);
  if (ok) ok = mPort.Purge();
  if (ok) return true;
  DevStop();
  mErrMsg = "ОШИБКА - не могу открыть COM" + std::to_string(mNumPort) + ".";
  return false;
}

void RS232QRN::TellStartFailure(std::string_view title) const {
  if (mErrMsg.empty()) return;
  stx::ui::MsgBox(mErrMsg, stx::ui::vbExclamation | stx::ui::vbSystemModal, title);
}

void RS232QRN::DevStop() {
  if (!mPort.IsOpen()) return;
  mPort.Purge();
  if (mUseRTS) mPort.ClearRts();
  mPort.Close();
}

bool RS232QRN::CommTM(int32_t TmGl, int32_t TmIn) {
  if (!mPort.IsOpen()) return false;
  stx::serial::Timeouts cur;
  if (!mPort.GetTimeouts(cur)) return false;
  const double bits = mDataBits + 1 + mStopBits + (mParityCode != 0 ? 1 : 0);
  const auto msPerChar = static_cast<uint32_t>(std::floor(bits * 1000.0 / mBaudRate - 0.00001) + 1);
  if (TmGl <= 0) TmGl = mTimeOut;
  if (TmIn <= 0) TmIn = 20;
  mInterTM = TmIn;
  mTotalTM = TmGl;
  stx::serial::Timeouts want;
  want.ReadIntervalTimeout = static_cast<uint32_t>(TmIn);
  want.ReadTotalTimeoutMultiplier = msPerChar;
  want.ReadTotalTimeoutConstant = static_cast<uint32_t>(TmGl);
  want.WriteTotalTimeoutMultiplier = msPerChar;
  want.WriteTotalTimeoutConstant = static_cast<uint32_t>(TmGl);
  if (want == cur) return true;
  return mPort.SetTimeouts(want);
}

int32_t RS232QRN::AskRS(const std::vector<uint8_t>& qs, std::vector<uint8_t>& ans, bool flag00, int32_t lenans) {
  mErrMsg.clear();
  stx::ui::DoEvents();
  SplMainM::BusyScope busy;
  return AskRSInner(qs, ans, flag00, lenans);
}

int32_t RS232QRN::AskRSInner(const std::vector<uint8_t>& qs, std::vector<uint8_t>& ans, bool flag00,
                             int32_t lenans) {
  if (!mPort.IsOpen()) {
    mErrMsg = "Попытка связи через закрытый порт (функция AskRS).";
    return -1;
  }
  // Bytes no request waited for: a late answer, or another device's (an echoing converter, a second device on the
  // wire). Dropped here, they still tell that the line's answers may not be where they belong.
  if (mPort.InputQueue() > 0) mStray = true;
  if (!mPort.Purge()) {
    mErrMsg = "Ошибка при вызове PurgeComm (функция AskRS).";
    return -1;
  }
  size_t written = 0;
  if (flag00) {
    static const uint8_t kWake[2] = {0, 0};
    bool ok = mPort.Write(kWake, 2, written);
    if (ok && written == 2) {
      if (const WakePause& pause = TheWakePause())
        pause(15);
      else
        stx::Sleep(15);
      ok = mPort.Write(kWake, 2, written);
    }
    if (!ok || written != 2) {
      mErrMsg = "Ошибка при вызове WriteFile (функция AskRS).";
      return -1;
    }
    // What came while the device was woken began arriving before the request was sent: no answer to it (a late
    // answer to the request before it), and read with its answer it would be taken for the start of it.
    if (mPort.InputQueue() > 0) mStray = true;
    if (!mPort.PurgeInput()) {
      mErrMsg = "Ошибка при вызове PurgeComm (функция AskRS).";
      return -1;
    }
  }
  if (!mPort.Write(qs.data(), qs.size(), written) || written != qs.size()) {
    mErrMsg = "Ошибка при вызове WriteFile (функция AskRS).";
    return -1;
  }
  ans.assign(kAnswerSize, 0);
  // The buffer holds 256 bytes: a longer wish is cut to it.
  const size_t want = lenans <= 0 ? 96 : static_cast<size_t>(lenans > kAnswerSize ? kAnswerSize : lenans);
  size_t got = 0;
  if (!mPort.Read(ans.data(), want, got)) {
    mErrMsg = "Ошибка при вызове ReadFile (функция AskRS).";
    return -1;
  }
  if (got > 0) ans.resize(got);
  return static_cast<int32_t>(got);
}

int16_t RS232QRN::AskModBus(const std::vector<uint8_t>& qs, std::vector<uint8_t>& ans, int16_t CntRepeats,
                            bool CheckOn, int32_t lenans) {
  const int tries = CntRepeats < 1 ? 1 : CntRepeats;
  const std::vector<uint8_t> shape = Shape(qs, false);
  PayGuards(shape);
  RepeatSpacing spacing;
  bool trouble = false;
  mStray = false;
  for (int i = 1;; ++i) {
    spacing.TryStarts();
    const int32_t n = AskRS(qs, ans, false, lenans);
    const auto verdict = link_answers::JudgeModbus(qs, ans.data(), n, CheckOn);
    // A try that brought nothing (or the lone zero that counts as nothing) may still be answered, and one that
    // brought a reply refused (cut, garbled, another request's) shows a line whose answers are not where they
    // belong: the answer taken then, whether to this try or a later one, leaves others still on their way.
    trouble = trouble || mStray || n == 0 || (n == 1 && ans[0] == 0) || (n > 0 && verdict.result == -1);
    // Repeats follow at once: the port's time-out was the wait.
    if (verdict.final || i >= tries) {
      if (trouble && n >= 0) LeaveGuard(shape, spacing.Longest(), tries);
      NoteExchange(qs, false, trouble, verdict.result > 0 && CheckOn, ans, static_cast<int16_t>(tries), lenans);
      if (verdict.transferError) mErrMsg = kTransferError;
      return verdict.result;
    }
  }
}

void RS232QRN::RepeatSpacing::TryStarts() {
  const uint64_t now = stx::MonotonicMs();
  if (started_ && now - last_ > longest_) longest_ = now - last_;
  started_ = true;
  last_ = now;
}

std::vector<uint8_t> RS232QRN::Shape(const std::vector<uint8_t>& qs, bool bitbus) {
  if (bitbus) return {0xBB};
  // Beyond the address and the function, a reply tells its request by what link_answers::AnswersRequest compares:
  // a read by its count of registers, a write of several by its start and count. An answer of another read of the
  // same function is refused by the judgement and ends its exchange with the transfer error: never taken.
  std::vector<uint8_t> shape{0x4D};
  for (size_t i = 0; i < 2 && i < qs.size(); ++i) shape.push_back(qs[i]);
  if (qs.size() < 8) return shape;
  if (qs[1] == 3 || qs[1] == 4) {
    shape.push_back(qs[4]);
    shape.push_back(qs[5]);
  } else if (qs[1] == 16) {
    for (size_t i = 2; i < 6; ++i) shape.push_back(qs[i]);
  }
  return shape;
}

void RS232QRN::LeaveGuard(const std::vector<uint8_t>& shape, uint64_t spacingMs, int tries) {
  stx::serial::Timeouts line;
  const uint64_t replyMs =
      mPort.IsOpen() && mPort.GetTimeouts(line) ? line.ReadTotalTimeoutConstant : static_cast<uint64_t>(mTotalTM);
  // The answers to the tries come as far apart as the tries went out, give or take the meter's own unevenness (a
  // meter busy with its memory, a loaded line): the quiet window is the widest gap between two tries and a whole
  // reply time-out more, so the next answer still coming does not find the wait over, also when the answers come
  // exactly one time-out apart and one of them a little later than the others. With one try, one reply time-out:
  // an answer later than that after the exchange is a meter out of step, which the read's end finds.
  // A lost request or reply thus costs its try's time-out and, only where a request of its shape follows within the
  // window, the rest of the window: about 0.7 s after a meter of 300 ms (GT10, GT77, 1xx, 222, W010, W020, the mass
  // meter), 1 s after one of 500 ms (5xx, 311, LIM), 0.46 s after a BitBus meter of 100 ms (0.86 s the ZD), 4.1 s
  // after the PEL of 2 s and 10 s after the 7xx of 5 s. The PEL's and the GT10's reads ask no two requests of one
  // shape, and pay nothing within the read.
  uint64_t quietMs = spacingMs > 0 ? spacingMs + replyMs : replyMs;
  if (quietMs == 0) quietMs = static_cast<uint64_t>(mTimeOut);
  if (quietMs > 0xFFFFFFFEu) quietMs = 0xFFFFFFFEu;
  const uint64_t now = stx::MonotonicMs();
  for (Guard& g : mGuards) {
    if (g.shape != shape) continue;
    g.sinceMs = now;
    g.quietMs = std::max(quietMs, g.quietMs);
    g.tries = std::max(tries, g.tries);
    return;
  }
  mGuards.push_back(Guard{shape, now, quietMs, tries});
}

void RS232QRN::PayGuards(const std::vector<uint8_t>& shape) {
  if (mGuards.empty() || !mPort.IsOpen()) return;
  const uint64_t now = stx::MonotonicMs();
  // Bytes no request has read came since: an answer still on its way has come, and the next may follow it.
  if (mPort.InputQueue() > 0)
    for (Guard& g : mGuards) g.sinceMs = now;
  uint64_t firstMs = 0, quietMs = 0;
  int tries = 0;
  for (auto it = mGuards.begin(); it != mGuards.end();) {
    const uint64_t quietFor = now - it->sinceMs;
    if (quietFor >= it->quietMs) {
      it = mGuards.erase(it);  // quiet for its whole window: nothing more of it comes
      continue;
    }
    if (it->shape == shape) {
      firstMs = std::max(firstMs, it->quietMs - quietFor);
      quietMs = std::max(quietMs, it->quietMs);
      tries = std::max(tries, it->tries);
      it = mGuards.erase(it);
      continue;
    }
    ++it;
  }
  if (firstMs == 0) return;
  ++mWaitOuts;
  WaitOutLateAnswers(firstMs, quietMs, tries);
}

void RS232QRN::WaitOutLateAnswers(uint64_t firstMs, uint64_t quietMs, int tries) {
  stx::serial::Timeouts line;
  if (!mPort.GetTimeouts(line)) return;
  stx::serial::Timeouts quiet = line;
  quiet.ReadTotalTimeoutMultiplier = 0;
  quiet.ReadTotalTimeoutConstant = static_cast<uint32_t>(firstMs);
  if (quiet.ReadIntervalTimeout == 0 || quiet.ReadIntervalTimeout == stx::serial::MAXDWORD)
    quiet.ReadIntervalTimeout = static_cast<uint32_t>(mInterTM > 0 ? mInterTM : 20);
  if (!mPort.SetTimeouts(quiet)) return;
  // Each try may have one answer on its way, perhaps broken by a pause: a line that keeps sending beyond that is
  // left to the next request's purge rather than held here for ever.
  std::vector<uint8_t> late(kAnswerSize, 0);
  for (int reads = 0; reads < 2 * tries + 1; ++reads) {
    size_t got = 0;
    if (!mPort.Read(late.data(), late.size(), got) || got == 0) break;
    // An answer came: the next may follow it a whole window later.
    if (reads == 0) {
      quiet.ReadTotalTimeoutConstant = static_cast<uint32_t>(quietMs);
      if (!mPort.SetTimeouts(quiet)) break;
    }
  }
  mPort.PurgeInput();
  mPort.SetTimeouts(line);
}

void RS232QRN::NoteExchange(const std::vector<uint8_t>& qs, bool bitbus, bool trouble, bool took,
                            const std::vector<uint8_t>& answer, int16_t tries, int32_t lenans) {
  ReadRecord& r = mRead;
  if (!r.open) return;
  r.trouble = r.trouble || trouble;
  r.shapes.push_back(Shape(qs, bitbus));
  r.took = took;
  if (!took) return;
  r.bitbus = bitbus;
  r.qs = qs;
  r.answer = answer;
  r.tries = tries;
  r.lenans = lenans;
}

void RS232QRN::BeginRead() {
  mRead = ReadRecord{};
  mRead.open = true;
}

bool RS232QRN::EndRead(bool ok) {
  const ReadRecord r = std::move(mRead);
  mRead = ReadRecord{};  // the asking again below is no read's
  if (!ok || r.secondTalker) return false;
  if (!r.open || !r.trouble || !r.took) return true;
  const std::vector<uint8_t> last = Shape(r.qs, r.bitbus);
  if (std::count(r.shapes.begin(), r.shapes.end(), last) <= 1) return true;
  // Asked again, the last request must be answered as it was: a line a reply behind answers it with what the
  // request itself brought out of the meter, which is not what was taken for it.
  if (r.bitbus) {
    std::string text;
    std::string taken;
    if (link_answers::BitBusText(r.answer.data(), static_cast<int32_t>(r.answer.size()), taken) < 0) return false;
    return AskBitBus(r.qs, text, r.tries) > 0 && text == taken;
  }
  std::vector<uint8_t> again;
  return AskModBus(r.qs, again, r.tries, true, r.lenans) > 0 && again == r.answer;
}

int16_t RS232QRN::MBReadStr(std::string& s, int16_t SlAddr, int32_t regStart, int16_t regCount,
                            int16_t CntRepeats) {
  s.clear();
  if (regStart < 0) return -1;
  std::vector<uint8_t> qs(8, 0);
  qs[0] = static_cast<uint8_t>(SlAddr);
  qs[1] = 3;
  link_native::PQGetReg2(qs.data(), regStart & 0xFFFF, regCount);
  std::vector<uint8_t> ans;
  // One byte more than the reply: the read ends at the interval after its last byte.
  const int16_t r = AskModBus(qs, ans, CntRepeats, true, 2 * int32_t{regCount} + 6);
  if (r <= 4) return -1;
  const int16_t len = link_answers::RegisterText(ans.data(), r, regCount, s);
  if (len < 0) mErrMsg = kTransferError;  // its byte count lies: never read past what arrived
  return len;
}

int32_t RS232QRN::AskBitBusTry(const std::vector<uint8_t>& qs, std::vector<uint8_t>& raw) {
  SplMainM::BusyScope busy;
  int32_t n = AskRS(qs, raw, true, kBitBusAnswerSize);
  // The read ends at a pause between bytes, which a loaded line or machine may make inside an answer: the rest is
  // waited for until the closing zero, a full buffer, or a read that brings nothing within the line's time-outs. A
  // device that keeps the answer coming a byte at a time is given one more total time-out, not one per byte.
  const uint64_t end = stx::MonotonicMs() + static_cast<uint64_t>(mTotalTM > 0 ? mTotalTM : mTimeOut);
  while (n > 0 && n < kBitBusAnswerSize && !link_answers::BitBusWhole(raw.data(), n) && stx::MonotonicMs() < end) {
    raw.resize(kBitBusAnswerSize);
    size_t got = 0;
    const bool ok = mPort.Read(raw.data() + n, static_cast<size_t>(kBitBusAnswerSize - n), got);
    raw.resize(static_cast<size_t>(n) + got);
    if (!ok) {
      mErrMsg = "Ошибка при вызове ReadFile (функция AskRS).";
      return -1;
    }
    if (got == 0) break;
    n += static_cast<int32_t>(got);
  }
  return n;
}

bool RS232QRN::BitBusTail(const uint8_t* raw, int32_t n) {
  for (int32_t i = 1; i < n; ++i)
    if (raw[i] == 0) return i + 1 < n;
  return false;
}

int16_t RS232QRN::AskBitBus(const std::vector<uint8_t>& qs, std::string& ans, int16_t CntRepeats) {
  const int tries = CntRepeats < 1 ? 1 : CntRepeats;
  const std::vector<uint8_t> shape = Shape(qs, true);
  PayGuards(shape);
  std::vector<uint8_t> raw;
  RepeatSpacing spacing;
  int32_t n = 0;
  bool trouble = false;
  mStray = false;
  for (int i = 1; i <= tries; ++i) {
    spacing.TryStarts();
    n = AskBitBusTry(qs, raw);
    // An answer without its closing zero is no answer: it cannot be told from the first part of another, so it is
    // asked again as silence is, and never read as a text.
    const bool whole = n > 0 && link_answers::BitBusWhole(raw.data(), n);
    // A try not answered whole may be answered yet: the rest of its answer, or all of it, is still on its way.
    if ((n >= 0 && !whole) || mStray) trouble = true;
    // Bytes after the closing zero are another answer come with it: a second talker on the wire (an echoing
    // converter, a wiring fault) or a late answer. The text before them is the answer, as ever; but which talker
    // answered this request, or any other of the read's, cannot be told, and the read ends without taking it.
    if (whole && BitBusTail(raw.data(), n)) {
      trouble = true;
      if (mRead.open) mRead.secondTalker = true;
    }
    if (n < 0 || whole || i == tries) break;
    stx::Sleep(150);
  }
  // A BitBus answer tells nothing of the request it answers: what the earlier tries still have on the way would be
  // the next request's answer.
  if (trouble && n >= 0) LeaveGuard(shape, spacing.Longest(), tries);
  std::string text;
  const int16_t r = n > 0 ? link_answers::BitBusText(raw.data(), n, text) : static_cast<int16_t>(n);
  NoteExchange(qs, true, trouble || (n > 0 && r < 0), r > 0, raw, static_cast<int16_t>(tries), 0);
  if (n <= 0) return static_cast<int16_t>(n);  // -1 with the reason AskRS left, or 0: nothing arrived
  if (r < 0) {
    mErrMsg = kTransferError;
    return -1;
  }
  ans = text;
  return r;
}

namespace {
std::shared_ptr<RS232QRN>& DevLineSlot() {
  static std::shared_ptr<RS232QRN> line;
  return line;
}
}  // namespace

std::shared_ptr<RS232QRN> ResetDevLine() {
  auto line = std::make_shared<RS232QRN>();
  line->NumPort(2);
  line->StopBits(2);
  line->UseRTS(true);
  line->TimeOut(500);
  DevLineSlot() = line;
  return line;
}

std::shared_ptr<RS232QRN> DevLinePtr() {
  if (!DevLineSlot()) ResetDevLine();
  return DevLineSlot();
}

RS232QRN& DevLine() { return *DevLinePtr(); }
