// The converter's side of the three protocols: each offers connect, start or stop, a frequency write and a
// frequency read over the object's own line. The bytes are built and judged in drive_protocols.cpp.
#include <cmath>
#include <functional>

#include "controls/rowedit/editctl.h"
#include "link/pause.h"
#include "link/rs232qrn.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "rig/drive/drive_protocols.h"
#include "rig/drive/drivec.h"

namespace P = DriveProto;

// ---------------------------------------------------------------------------------------------------- dispatch

void DriveC::ProtoConnect() {
  switch (mSet.ModeDrv) {
    case kPDrive:
      PDriveConnect();
      break;
    case kAbb:
      AbbConnect();
      break;
    case kVlt:
      VltConnect();
      break;
    default:
      break;  // no protocol, no converter to connect
  }
}

bool DriveC::ProtoSwitch(bool on) {
  std::vector<uint8_t> ans;
  switch (mSet.ModeDrv) {
    case kPDrive:
      return P::PDriveSwitchDone(PDriveAsk(on ? "1" : "0", P::kPDriveSwitch, 0, ans));
    case kAbb:
      return AbbSwitch(on);
    case kVlt: {
      const auto f = VltRead(P::kVltReadFreq);
      if (!f) return false;
      if ((*f > 0) == on) return true;
      const int32_t n = VltAsk(P::VltSwitchText(on), ans);
      return P::VltOk(ans, n);
    }
    default:
      return false;
  }
}

bool DriveC::ProtoEncodable(double f) const {
  switch (mSet.ModeDrv) {
    case kPDrive:
      return P::PDriveEncodable(P::PDriveHundredths(f));
    case kAbb:
      return P::AbbReferenceOf(f, mSet.Fmax).has_value();
    case kVlt:
      return P::VltReferenceOf(f, mSet.Fmax).has_value();
    default:
      return true;  // never connected: nothing would be sent
  }
}

bool DriveC::ProtoWrite(double f) {
  std::vector<uint8_t> ans;
  // The set frequency is shown as sent; a converter that did not take it still runs at the previous one, which
  // comes back, so that the same entry is sent again and the regulation starts from what the pump really does.
  const double previous = mSetFreq;
  auto sent = [&](double newFreq, const std::function<bool()>& exchange) {
    mSetFreq = newFreq;
    ShowFrequencyRow();
    if (exchange()) return true;
    mSetFreq = previous;
    ShowFrequencyRow();
    return false;
  };
  switch (mSet.ModeDrv) {
    case kPDrive: {
      const int64_t k = P::PDriveHundredths(f);
      if (!P::PDriveEncodable(k)) return false;
      if (stx::RoundHalfEven(mSetFreq * 100) == static_cast<double>(k)) return true;
      return sent(static_cast<double>(k) / 100, [&] {
        const int32_t n = PDriveAsk(P::PDriveFreqText(k), P::kPDriveSetFreq, 0, ans);
        return P::PDriveFreqAck(ans, n);
      });
    }
    case kAbb: {
      // Without fmax the reference has no scale, and a value beyond the register would reach the converter
      // as another frequency: nothing is sent.
      const auto k = P::AbbReferenceOf(f, mSet.Fmax);
      if (!k) return false;
      if (P::AbbSameReference(mSetFreq, mSet.Fmax, *k)) return true;
      return sent(P::AbbFrequencyOf(*k, mSet.Fmax), [&] { return AbbWrite(P::kAbbReference, {*k}); });
    }
    case kVlt: {
      const auto s = P::VltReferenceOf(f, mSet.Fmax);
      if (!s) return false;
      if (std::fabs(mSetFreq * P::kVltFullScale / mSet.Fmax - *s) < 0.5) return true;
      return sent(*s * mSet.Fmax / P::kVltFullScale, [&] {
        const int32_t n = VltAsk(P::VltReferenceText(*s), ans);
        return P::VltOk(ans, n);
      });
    }
    default:
      return false;
  }
}

std::optional<double> DriveC::ProtoRead() {
  std::vector<uint8_t> ans;
  switch (mSet.ModeDrv) {
    case kPDrive: {
      const int32_t n = PDriveAsk("", P::kPDriveStatus, P::kPDriveStatusLen, ans);
      const auto st = P::PDriveStatusAnswer(ans, n);
      if (!st) return std::nullopt;
      return st->frequency;
    }
    case kAbb: {
      const auto v = AbbRead(P::kAbbActualFreq, 1);
      if (!v) return std::nullopt;
      return (*v)[0] * 0.1;
    }
    case kVlt: {
      const auto f = VltRead(P::kVltReadFreq);
      if (!f) return std::nullopt;
      return *f;
    }
    default:
      return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------------- frequency row

std::string DriveC::FrequencyText(double f) const { return stx::Format(f, mSet.ModeDrv == kAbb ? "0.####" : "0.##"); }

void DriveC::ShowFrequencyRow() {
  // While the operator's own entry is being applied, the row shows what the entry made of it afterwards.
  if (!mTab || mTabType != 0 || mFreqEditing || mRowFreq < 0) return;
  mTab->Text(static_cast<int16_t>(mRowFreq), FrequencyText(mSetFreq));
}

// ---------------------------------------------------------------------------------------------------- pDrive

int32_t DriveC::PDriveAsk(const std::string& t, int32_t n, int32_t lenans, std::vector<uint8_t>& ans) {
  ans.clear();
  if (!mCommDev) return -1;
  const P::Bytes frame = P::PDriveFrame(mSet.NetAddr, n, t);
  const auto tries = static_cast<int16_t>(mSet.RepeatCount);
  int32_t r = mCommDev->AskModBus(frame, ans, tries, false, lenans);
  // A converter that did not take the frame says NAK: it gets the same frame once more, and that answer counts.
  if (P::PDriveIsNak(ans, r)) r = mCommDev->AskModBus(frame, ans, tries, false, lenans);
  return r;
}

void DriveC::PDriveConnect() {
  std::vector<uint8_t> ans;
  auto fail = [this] { COMportSts(0); };
  int32_t n = PDriveAsk("A001", P::kPDriveParam, 0, ans);
  const auto a1 = P::PDriveParamAnswer(ans, n);
  if (!a1) return fail();
  if (a1->locked) mLock |= kLockA001;
  n = PDriveAsk("A002", P::kPDriveParam, 0, ans);
  const auto a2 = P::PDriveParamAnswer(ans, n);
  if (!a2) return fail();
  if (a2->locked) mLock |= kLockA002;
  n = PDriveAsk("", P::kPDriveStatus, P::kPDriveStatusLen, ans);
  const auto st = P::PDriveStatusAnswer(ans, n);
  if (!st) return fail();
  if (st->locked) mLock |= kLockStatus;
  mRunSts = st->run;
  double f = st->frequency;
  if (mLock == 0) {
    n = PDriveAsk("F001", P::kPDriveParam, 0, ans);
    const auto f001 = P::PDriveF001Answer(ans, n);
    if (!f001) return fail();
    f = *f001;
  }
  // What the converter holds is the set frequency, standing or running: the pump window shows it, and the request
  // below writes only a frequency outside the converter's limits, not the one it already has.
  mSetFreq = f;
  FrequencyLet(f);
}

// ---------------------------------------------------------------------------------------------------- ABB

std::optional<std::vector<int16_t>> DriveC::AbbRead(int32_t r, int32_t c) {
  if (!mCommDev) return std::nullopt;
  const auto frame = P::AbbReadFrame(mSet.NetAddr, r, c);
  if (!frame) return std::nullopt;
  std::vector<uint8_t> ans;
  const int32_t n = mCommDev->AskModBus(*frame, ans, static_cast<int16_t>(mSet.RepeatCount), true, 0);
  return P::AbbReadValues(ans, n, c);
}

bool DriveC::AbbWrite(int32_t r, std::vector<int16_t> values) {
  if (!mCommDev) return false;
  const auto frame = P::AbbWriteFrame(mSet.NetAddr, r, values);
  if (!frame) return false;
  std::vector<uint8_t> ans;
  return P::AbbWriteDone(mCommDev->AskModBus(*frame, ans, static_cast<int16_t>(mSet.RepeatCount), true, 0));
}

void DriveC::AbbConnect() {
  const auto v = AbbRead(P::kAbbControlWord, 2);
  if (!v) return;
  mRunSts = P::AbbRunning((*v)[0]) ? 1 : 0;
  mSetFreq = mSet.Fmax > 0 ? P::AbbFrequencyOf((*v)[1], mSet.Fmax) : 0;
}

bool DriveC::AbbSwitch(bool on) {
  const auto v = AbbRead(P::kAbbControlWord, 1);
  if (!v) return false;
  const int32_t b = (*v)[0] & P::kAbbRunBits;
  if (b == (on ? P::kAbbRunBits : 0)) return true;
  if (!on) return AbbWrite(P::kAbbControlWord, {0});
  bool ok = false;
  for (int16_t step : P::AbbStartSteps((*v)[0])) {
    ok = AbbWrite(P::kAbbControlWord, {step});
    if (!ok) return false;
    // The converter needs a moment after "ready to switch on" before it takes the next word.
    if (step == 6) SrvTmOut::Pause(100);
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------------- VLT 6000

int32_t DriveC::VltAsk(std::string_view t, std::vector<uint8_t>& ans) {
  ans.clear();
  if (!mCommDev) return -1;
  return mCommDev->AskRS(P::VltFrame(mSet.NetAddr, t), ans, false, 0);
}

std::optional<float> DriveC::VltRead(std::string_view t) {
  std::vector<uint8_t> ans;
  const int32_t n = VltAsk(t, ans);
  return P::VltValue(ans, n);
}

void DriveC::VltConnect() {
  std::vector<uint8_t> ans;
  const int32_t n = VltAsk(P::kVltIdent, ans);
  if (!P::VltOk(ans, n) || !P::VltIdentOk(ans, n)) return;
  // Without the output frequency nothing is known of the converter's state: it stays unconnected.
  const auto f = VltRead(P::kVltReadFreq);
  if (!f) return;
  mRunSts = *f > 0 ? 1 : 0;
  const auto fmax = VltRead(P::kVltReadFmax);
  // An fmax the converter cannot mean (not above 0, not a number) would leave every reference without a scale.
  if (!fmax || !(std::isfinite(*fmax) && *fmax > 0)) return;
  mSet.Fmax = *fmax;
  if (const auto ref = VltRead(P::kVltReadReference); ref && std::isfinite(*ref))
    mSetFreq = *ref * mSet.Fmax / P::kVltFullScale;
}
