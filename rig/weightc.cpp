#include "rig/weightc.h"

#include <cmath>
#include <vector>

#include "link/rs232qrn.h"
#include "native/bind/nativebind.h"
#include "platform/serial/serial.h"
#include "platform/text/codepage.h"
#include "platform/timing/timing.h"
#include "platform/ui/services.h"
#include "rig/weightc_parse.h"

namespace {

constexpr const char* kBusy = "Устройство занято";
constexpr const char* kNoLink = "Нет связи";
constexpr const char* kLinkFault = "Сбой связи:";

// Milliseconds of the native clock; should the clock be unavailable (-1), the platform's own, so that the
// silence limit still ends a reading.
int32_t ScalesNow() {
  static const bool native = stx::native::TmNow() >= 0;
  return native ? stx::native::TmNow() : static_cast<int32_t>(stx::MonotonicMs());
}

std::vector<uint8_t> Ascii(const char* text) {
  std::vector<uint8_t> bytes;
  for (const char* p = text; *p; ++p) bytes.push_back(static_cast<uint8_t>(*p));
  return bytes;
}

// The line's settings that a reading changes, put back however the reading ends.
class LineSettingsKeeper {
 public:
  explicit LineSettingsKeeper(RS232QRN& line)
      : line_(line), baud_(line.BaudRate()), rts_(line.UseRTS()), parity_(line.Parity()) {}
  ~LineSettingsKeeper() {
    line_.BaudRate(baud_);
    line_.UseRTS(rts_);
    line_.Parity(parity_);
  }
  LineSettingsKeeper(const LineSettingsKeeper&) = delete;
  LineSettingsKeeper& operator=(const LineSettingsKeeper&) = delete;

 private:
  RS232QRN& line_;
  int32_t baud_;
  bool rts_;
  std::string parity_;
};

}  // namespace

WeightC::WeightC() = default;

WeightC::~WeightC() { mLine.reset(); }

// ---------------------------------------------------------------------------------------------------- properties

void WeightC::BdRate(int32_t NewValue) {
  if (NewValue >= 120) mBdRate = NewValue;
}

void WeightC::CvtToKg(double NewValue) {
  if (NewValue > 0.0005) mCvtToKg = NewValue;
}

void WeightC::FlagOn(int32_t /*NewValue*/) {
  if (mFlagOn <= 0) return;
  // The stream ends at once; the polled kind overwrites FlagOn with its next answer, so there the cancel has no
  // lasting effect (the reading's time limit still ends a poll that never gets ready).
  mFlagOn = -1;
}

void WeightC::RS232(std::shared_ptr<RS232QRN> NewValue) {
  mLine.reset();
  if (!NewValue) return;
  mLine = std::move(NewValue);
  mLine->DevStop();
}

// ---------------------------------------------------------------------------------------------------- reading

bool WeightC::Value(double& val) {
  if (!mLine) {
    mErrMsg = kNoLink;
    return false;
  }
  // Held for the whole reading: a handler that runs meanwhile may give the scales another line.
  const std::shared_ptr<RS232QRN> held = mLine;
  RS232QRN& line = *held;
  const LineSettingsKeeper keeper(line);
  line.BaudRate(mBdRate);
  line.UseRTS(mWghtType != 0);
  if (mWghtType == 1) line.Parity("Even");

  // Someone else holds the line (a device operation, a pump's link): the scales must not talk into it.
  if (line.IsOpen()) {
    mErrMsg = kBusy;
    return false;
  }
  if (!line.DevStart(-1, -1)) {
    mErrMsg = line.ErrMsg();
    return false;
  }
  mStartedAt = stx::ui::NowMs();
  if (mWghtType == 1)
    ReadPolled(line);
  else
    ReadStream(line);
  line.DevStop();

  bool ok = false;
  if (mFlagOn < 0) {
    mErrMsg = std::string(kLinkFault) + "\r\n";
    val = 0;
  } else if (mFlagOn == 0) {
    mErrMsg = "Ok";
    const double x = mRaw / mCvtToKg / 1000;
    const double poly = mA0 + mA1 * x + mA2 * x * x;
    // a0 near 1000 is the multiplying form; with the defaults the result is the raw value itself.
    val = std::fabs(mA0 - 1000) <= 10 ? x * poly : poly;
    ok = true;
  } else {
    mErrMsg = kNoLink;
  }
  mFlagOn = 0;
  return ok;
}

bool WeightC::PastLimit() const { return stx::ui::NowMs() - mStartedAt >= kReadingLimitMs; }

void WeightC::ReadPolled(RS232QRN& line) {
  // Pending from the start, so that a cancel during the first exchanges counts.
  mFlagOn = 1;
  std::vector<uint8_t> ans;
  line.AskRS(Ascii("COF9;"), ans, false, 0);
  const std::vector<uint8_t> poll = Ascii("MSV?1;");
  for (;;) {
    const int32_t n = line.AskRS(poll, ans, false, 0);
    if (n <= 0) {
      mFlagOn = 1;
      return;
    }
    mFlagOn = n;
    const auto reply = weight_parse::ReadPolledReply(ans.data(), static_cast<size_t>(n));
    switch (reply.kind) {
      case weight_parse::PolledReply::Kind::NoStatus:
        mFlagOn = 1;
        return;
      case weight_parse::PolledReply::Kind::BadWeight:
        mFlagOn = -1;
        return;
      case weight_parse::PolledReply::Kind::Weight:
        mRaw = reply.raw;
        mFlagOn = 0;
        return;
      case weight_parse::PolledReply::Kind::NotReady:
        if (PastLimit()) {
          mFlagOn = 1;
          return;
        }
        break;
    }
  }
}

void WeightC::ReadStream(RS232QRN& line) {
  mBuffer.clear();
  mPrev = -1e21;
  mCur = -1e22;
  mFlagOn = 1;
  int32_t lastBytes = ScalesNow();
  for (;;) {
    stx::Sleep(kStreamStepMs);
    stx::ui::DoEvents();
    mGotBytes = false;
    PollStream(line);
    if (mFlagOn <= 0) return;
    if (!mWaitBnd) continue;  // without the wait only a value or a cancel ends the reading
    if (mGotBytes) lastBytes = ScalesNow();
    if (stx::native::TmDiff(ScalesNow(), lastBytes) > kSilenceMs || PastLimit()) return;
  }
}

void WeightC::PollStream(RS232QRN& line) {
  if (mFlagOn <= 0) return;
  stx::serial::Port& port = line.SerialPort();
  stx::serial::CommStatus status;
  if (!port.ClearError(status)) {
    mFlagOn = -1;
    return;
  }
  if (status.InQueue > 0) {
    std::string bytes(status.InQueue, '\0');
    size_t got = 0;
    if (!port.Read(bytes.data(), bytes.size(), got)) {
      mFlagOn = -1;
      return;
    }
    bytes.resize(got);
    mGotBytes = got > 0;
    mBuffer += stx::Cp1251ToUtf8(bytes);
  }
  // One line a pass, also when nothing new came: a second line of the same chunk is taken on the next pass.
  const auto text = weight_parse::TakeLine(mBuffer);
  if (!text) return;
  const auto value = weight_parse::ReadStreamLine(*text);
  if (!value) return;
  if (!mWaitBnd) {
    mRaw = *value;
    mFlagOn = 0;
    return;
  }
  mPrev = mCur;
  mCur = *value;
  if (mPrev == mCur) {
    mRaw = mCur;
    mFlagOn = 0;
  }
}

// ---------------------------------------------------------------------------------------------------- the one scales

std::shared_ptr<WeightC>& WeighScalePtr() {
  static std::shared_ptr<WeightC> scales;
  return scales;
}

void SetupWeighScale() {
  auto& scales = WeighScalePtr();
  if (scales) return;
  scales = std::make_shared<WeightC>();
  scales->RS232(DevLinePtr());
}

void ReleaseWeighScale() { WeighScalePtr().reset(); }
