#pragma once
// The rig's scales: one reading of the weight, in kilograms, from scales that hang on the device line behind a
// channel of the counter unit. The caller switches that channel before the reading and closes it afterwards;
// WeightC borrows the line for the one reading (its baud rate, RTS handling and parity for the scales), opens it,
// exchanges, closes it and puts those settings back, so that the devices under test find their line as they left
// it. Two kinds of scales: polled ("COF9;" once, then "MSV?1;" until the scales are ready) and a free-running
// stream of text lines. How their words are read is rig/weightc_parse.h.
//
// One thread. A reading lets the event loop run (the stream every 16 ms, the polled kind inside each exchange),
// so a handler may cancel it through the FlagOn let meanwhile.
#include <cstdint>
#include <memory>
#include <string>

class RS232QRN;

class WeightC {
 public:
  // The stream with WaitBnd gives up after this long without a byte.
  static constexpr int32_t kSilenceMs = 1500;
  // No reading goes on longer than this (on the window system's clock), however the scales keep answering: scales
  // that never settle or never report ready end as "Нет связи" instead of holding the program.
  static constexpr int64_t kReadingLimitMs = 30000;
  // The stream's pause between two passes.
  static constexpr uint32_t kStreamStepMs = 16;

  WeightC();
  ~WeightC();  // releases the line
  WeightC(const WeightC&) = delete;
  WeightC& operator=(const WeightC&) = delete;

  // Outcome of the last reading: "Ok", or why it failed.
  const std::string& ErrMsg() const { return mErrMsg; }
  int32_t BdRate() const { return mBdRate; }
  void BdRate(int32_t NewValue);  // below 120: ignored
  // Raw units per kilogram.
  double CvtToKg() const { return mCvtToKg; }
  void CvtToKg(double NewValue);  // up to 0.0005: ignored
  // Stream: take a value only when two lines in a row carry it, and give up after kSilenceMs without bytes.
  bool WaitBnd() const { return mWaitBnd; }
  void WaitBnd(bool NewValue) { mWaitBnd = NewValue; }
  // Coefficients of the kilogram correction (see Value).
  double a0() const { return mA0; }
  void a0(double NewValue) { mA0 = NewValue; }
  double a1() const { return mA1; }
  void a1(double NewValue) { mA1 = NewValue; }
  double a2() const { return mA2; }
  void a2(double NewValue) { mA2 = NewValue; }
  // 1 polled; any other value the stream (with RTS handling unless 0).
  int32_t WghtType() const { return mWghtType; }
  void WghtType(int32_t NewValue) { mWghtType = NewValue; }
  // State of the reading: 1 pending, 0 value taken (and idle), -1 link failure; the polled kind keeps the byte
  // count of the last answer in it for a moment.
  int32_t FlagOn() const { return mFlagOn; }
  // The cancel: the argument is not used; a pending stream reading ends as a link failure. The polled kind
  // overwrites FlagOn with each answer, so there a cancel lasts only until the next answer. Idle, nothing happens.
  void FlagOn(int32_t NewValue);
  std::shared_ptr<RS232QRN> RS232() const { return mLine; }
  // Releases the line held so far; a new line is held and closed at once.
  void RS232(std::shared_ptr<RS232QRN> NewValue);

  // One reading. True with val in kilograms: x = raw / CvtToKg / 1000, val = a0 + a1 x + a2 x², or, when a0 lies
  // within 10 of 1000, x (a0 + a1 x + a2 x²) (with the defaults val = raw / CvtToKg). False with the reason in
  // ErrMsg: "Устройство занято" (the line was open: nothing sent), the line's own text (it would not open),
  // "Нет связи" (val untouched), "Сбой связи:" CR LF (a port error, a polled value that is no number, a cancel;
  // val = 0). In every case FlagOn is 0 afterwards and the line's baud rate, RTS handling and parity are as
  // before.
  bool Value(double& val);

 private:
  void ReadPolled(RS232QRN& line);
  void ReadStream(RS232QRN& line);
  // One pass over the stream: what the port holds, then at most one line.
  void PollStream(RS232QRN& line);
  bool PastLimit() const;

  int32_t mBdRate = 9600;
  double mCvtToKg = 1;
  bool mWaitBnd = true;
  int32_t mWghtType = 0;
  double mA0 = 1000, mA1 = 0, mA2 = 0;
  std::string mBuffer;
  double mPrev = -1e21, mCur = -1e22;
  double mRaw = 0;
  int32_t mFlagOn = 0;
  bool mGotBytes = false;
  int64_t mStartedAt = 0;  // window-system clock at the start of the reading
  std::shared_ptr<RS232QRN> mLine;
  std::string mErrMsg;
};

// The scales (WeighScale): nullptr until created.
std::shared_ptr<WeightC>& WeighScalePtr();
// Creates WeighScale when missing and only then gives it the device line (the start-up defaults).
void SetupWeighScale();
// WeighScale = Nothing (shutdown).
void ReleaseWeighScale();
