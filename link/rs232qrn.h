#pragma once
// The device line: the serial port through which the program talks to the devices under test and the smaller
// rig instruments, with its raw request/answer exchange and the ModBus RTU and BitBus exchanges built on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/serial.h"

class RS232QRN {
 public:
  // The answer buffer of AskRS.
  static constexpr int32_t kAnswerSize = 256;
  // The reason of a reply that came but cannot be taken (a checksum, an exception, a byte count that lies).
  static constexpr const char* kTransferError = "Ошибка передачи данных.";

  // While one lives, a port that another program holds is told once per port number, however many lines try it:
  // an operation that reads device after device and instrument after instrument (the run manager's start) gives
  // one box, not one per read. Nested scopes share the first one's record.
  class InUseToldOnce {
   public:
    InUseToldOnce();
    ~InUseToldOnce();
    InUseToldOnce(const InUseToldOnce&) = delete;
    InUseToldOnce& operator=(const InUseToldOnce&) = delete;
  };

  // The pause between the BitBus wake-up's two pairs of zeros (stx::Sleep unless replaced; an empty function
  // restores it), for every line. A test puts bytes on the line in it.
  using WakePause = std::function<void(uint32_t ms)>;
  static void SetWakePause(WakePause pause);
  // Holds a pause while it lives and puts back the one before at its end: a test whose check fails before it would
  // clear the pause by hand left its pause, and the bytes it puts on a line, to every later wake-up of the program.
  class WakePauseScope {
   public:
    explicit WakePauseScope(WakePause pause);
    ~WakePauseScope();
    WakePauseScope(const WakePauseScope&) = delete;
    WakePauseScope& operator=(const WakePauseScope&) = delete;

   private:
    WakePause before_;
  };

  RS232QRN();
  ~RS232QRN();  // closes an open port without purging
  RS232QRN(const RS232QRN&) = delete;
  RS232QRN& operator=(const RS232QRN&) = delete;

  int32_t PauseAsk() const { return mPauseAsk; }
  void PauseAsk(int32_t NewValue);  // negative: 0
  int32_t PauseAskCur() const { return mPauseAskCur; }
  void PauseAskCur(int32_t NewValue);  // negative: PauseAsk
  const std::string& name() const { return mName; }
  void name(std::string NewValue) { mName = std::move(NewValue); }
  int32_t CommId() const;  // -1 while closed
  int16_t NumPort() const { return mNumPort; }
  void NumPort(int16_t NewValue);  // above 0: closes the port and stores the number; else ignored
  int32_t BaudRate() const { return mBaudRate; }
  void BaudRate(int32_t NewValue);  // the nearest standard rate
  const std::string& Parity() const { return mParity; }
  void Parity(std::string_view NewValue);  // by the first letter: N O E M S
  int16_t ParityCode() const { return mParityCode; }
  int16_t DataBits() const { return mDataBits; }
  void DataBits(int16_t NewValue);  // 5..8
  double StopBits() const { return mStopBits; }
  void StopBits(double NewValue);  // 1..2, to the nearest half
  int16_t StopCode() const { return mStopCode; }
  int32_t TimeOut() const { return mTimeOut; }
  void TimeOut(int32_t NewValue);  // above 0
  int32_t InterTM() const { return mInterTM; }
  int32_t TotalTM() const { return mTotalTM; }
  const std::string& ErrMsg() const { return mErrMsg; }
  void ErrMsg(std::string NewValue) { mErrMsg = std::move(NewValue); }
  bool UseRTS() const { return mUseRTS; }
  void UseRTS(bool NewValue) { mUseRTS = NewValue; }
  // The port itself, for reading back what was applied to it, and for the scales' stream, which reads the open
  // port directly (its error state and queued bytes).
  const stx::serial::Port& SerialPort() const { return mPort; }
  stx::serial::Port& SerialPort() { return mPort; }

  // Opens the port with the settings and the time-outs (ms; 0 or less: TimeOut and 20). An open line stays as it
  // is and gives True, unless its peer has hung up: then it is closed and opened anew, and False (with ErrMsg)
  // tells that the device is gone. A port another program holds is told in a box of the line's own (once within
  // an InUseToldOnce) and gives False with no ErrMsg.
  bool DevStart(int32_t TmGl = 0, int32_t TmIn = 0);
  // Tells the operator why DevStart gave False: ErrMsg in a system-modal warning box titled title (the program's
  // title when empty). A port another program holds has been told by DevStart in its own box and left no reason:
  // nothing more is shown then, where a second box would come up empty.
  void TellStartFailure(std::string_view title = {}) const;
  void DevStop();
  bool IsOpen() const;
  // Applies time-outs to the open port: total TmGl + n x ms per character, read interval TmIn.
  bool CommTM(int32_t TmGl, int32_t TmIn);

  // Raw exchange: sends qs (after the BitBus wake-up with flag00) and reads up to lenans bytes (0 or less: 96,
  // at most 256). Result: bytes read (ans holds them), 0 no answer (ans: 256 zero bytes), -1 error (ErrMsg). What
  // the line holds before the request goes out is dropped, the wake-up's time included: nothing that began
  // arriving before it was sent is its answer.
  int32_t AskRS(const std::vector<uint8_t>& qs, std::vector<uint8_t>& ans, bool flag00, int32_t lenans);
  // ModBus RTU transaction: above 0 reply length, 0 no answer, -1 transfer error, -2 exception reply. With the
  // check on, only a reply of the request's address and function (or its exception) is taken: any other is a
  // failed try, asked again while tries are left (see link_answers::JudgeModbus).
  // A repeat's reply answers the same request and is taken. An exchange in which a try met silence (nothing, or the
  // lone zero byte) or an answer not its own leaves a guard on the line: answers of its tries may still be on their
  // way. The guard is paid by the next exchange of the same shape (address, function, and a read's count or a write's
  // start and count; every BitBus exchange is of one shape, its answers telling nothing of their request; see Shape),
  // which first reads and drops what comes until the line has been quiet for the window of the guard (see
  // LeaveGuard), less the time that has passed since. An
  // exchange of another shape pays nothing: the judgement of its reply refuses an answer of another shape (another
  // function is asked again, another read of the same function ends the exchange with the transfer error).
  int16_t AskModBus(const std::vector<uint8_t>& qs, std::vector<uint8_t>& ans, int16_t CntRepeats, bool CheckOn,
                    int32_t lenans);
  // Reads regCount holding registers as text; the length of s, or -1.
  int16_t MBReadStr(std::string& s, int16_t SlAddr, int32_t regStart, int16_t regCount, int16_t CntRepeats);
  // BitBus request/answer: answer bytes (above 1) with the text in ans, 0 no answer, -1 error. Only an answer that
  // came whole, with its closing zero, is read: one still without it at the line's time-out is asked again as
  // silence is, and after the last try it is an error ("Ошибка передачи данных."), with ans untouched.
  // A repeat's answer is taken; a try not answered whole leaves a guard as in AskModBus (the 150 ms between tries
  // counts in its window).
  int16_t AskBitBus(const std::vector<uint8_t>& qs, std::string& ans, int16_t CntRepeats);

  // The device the line reached is switched away (the counter unit closes its channel): nothing it still has on its
  // way can reach the next request, and no guard is paid for it.
  void ForgetLateAnswers() { mGuards.clear(); }
  // How many times the line has waited out late answers before an exchange: what its guard has cost.
  uint32_t WaitOuts() const { return mWaitOuts; }
  // A read of several exchanges ends in step with its requests when its last answer is its last request's. A read
  // whose exchanges all went clean is; one in which an exchange met silence or another request's answer is when its
  // last request has a shape (address, function, what the reply tells of the request; for BitBus none) that no other
  // request of the read had, for then no other request's answer could be taken for it; else the last request is
  // asked again and its answer must be the one taken: a line a reply behind gives the next request's answer there,
  // and the read ends without taking what it read. A BitBus answer with bytes after its closing zero shows a second
  // talker on the wire: a read that met one ends without taking what it read. BeginRead marks the read's start; EndRead
  // ends it with the read's own verdict ok, and gives false when that was false or the read did not end in step.
  void BeginRead();
  bool EndRead(bool ok);

 private:
  // The answer buffer of a BitBus exchange.
  static constexpr int32_t kBitBusAnswerSize = 96;
  // One try of a BitBus exchange: AskRS with the wake-up, read on until the answer is whole (see AskBitBus).
  int32_t AskBitBusTry(const std::vector<uint8_t>& qs, std::vector<uint8_t>& raw);
  // The longest time between the starts of two tries of one exchange (0 with one try).
  class RepeatSpacing {
   public:
    void TryStarts();
    uint64_t Longest() const { return longest_; }

   private:
    bool started_ = false;
    uint64_t last_ = 0, longest_ = 0;
  };
  // What an answer still on its way of one exchange could be taken by: the next exchange of the same shape.
  struct Guard {
    std::vector<uint8_t> shape;  // see Shape
    uint64_t sinceMs = 0;        // the line was last heard, or the exchange ended
    uint64_t quietMs = 0;        // the window
    int tries = 1;
  };
  // What a taken answer tells of its request: a ModBus request's address, function and what the judgement compares
  // besides (a read's count, a write's start and count); for BitBus nothing (one shape for all).
  static std::vector<uint8_t> Shape(const std::vector<uint8_t>& qs, bool bitbus);
  // Sets the guard of an exchange that met silence or another's answer, its window from the tries' spacing.
  void LeaveGuard(const std::vector<uint8_t>& shape, uint64_t spacingMs, int tries);
  // Pays the guards of the shape, before its exchange's first try; drops guards whose window has passed.
  void PayGuards(const std::vector<uint8_t>& shape);
  // Notes an exchange for the read's end: its request's shape and, when it took an answer, the answer.
  void NoteExchange(const std::vector<uint8_t>& qs, bool bitbus, bool trouble, bool took,
                    const std::vector<uint8_t>& answer, int16_t tries, int32_t lenans);
  // Reads and drops what arrives until the line has been quiet for firstMs and then, after each answer, for quietMs;
  // at most two reads with bytes per try and one more (a line that never stops is left to the next purge). The
  // line's time-outs are put back after.
  void WaitOutLateAnswers(uint64_t firstMs, uint64_t quietMs, int tries);
  // Whether a whole BitBus answer of n bytes has bytes after its closing zero.
  static bool BitBusTail(const uint8_t* raw, int32_t n);
  int32_t AskRSInner(const std::vector<uint8_t>& qs, std::vector<uint8_t>& ans, bool flag00, int32_t lenans);

  std::string mName = "RS232QRN";
  int16_t mNumPort = 1;
  int32_t mBaudRate = 19200;
  std::string mParity = "None";
  int16_t mParityCode = 0;
  int16_t mDataBits = 8;
  double mStopBits = 1;
  int16_t mStopCode = 0;
  int32_t mTimeOut = 300;
  int32_t mTotalTM = 0, mInterTM = 0;
  int32_t mPauseAsk = 0, mPauseAskCur = 0;
  std::string mErrMsg;
  bool mUseRTS = false;
  stx::serial::Port mPort;
  std::vector<Guard> mGuards;
  uint32_t mWaitOuts = 0;
  bool mStray = false;  // an exchange's purge found bytes no request waited for
  // The read's record (BeginRead): exchanges in trouble, the shapes asked, the last answer taken.
  struct ReadRecord {
    bool open = false;  // between BeginRead and EndRead
    bool trouble = false;
    bool secondTalker = false;
    std::vector<std::vector<uint8_t>> shapes;
    bool took = false;
    bool bitbus = false;
    std::vector<uint8_t> qs, answer;
    int16_t tries = 1;
    int32_t lenans = 0;
  } mRead;
};

// The device line (DevLine): one line object shared by the drivers, the identification, the scales and the relay
// module. Created on first use with the settings defaults: port 2, 2 stop bits, RTS while sending, 500 ms.
std::shared_ptr<RS232QRN> DevLinePtr();
RS232QRN& DevLine();
// A fresh device line with the defaults, replacing the old one (the settings defaults at start; tests).
std::shared_ptr<RS232QRN> ResetDevLine();
