// Flow regulation and level compensation. The regulation steers the frequency by a square-root law with the
// constant Beta until the measured flow stays within the tolerance of the needed one, with at most three
// corrections; the run manager's readings advance it. The compensation raises the frequency with the elapsed
// time of a flow run, as the tank level falls, by the law of the compensation kind.
#include <cmath>

#include "base/splpubv.h"
#include "controls/rowedit/editctl.h"
#include "link/native_calls.h"
#include "platform/ui/services.h"
#include "rig/drive/drivec.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kTitleChange = "Управление насосом - ChangeFrequency";
constexpr const char* kTellDeveloper = "Расскажите, пожалуйста, об этом событии разработчику";
// A flow that two readings in a row agree on must come within this time after the frequency was reached.
constexpr int32_t kSettleMs = 30000;
// Readings of no flow in a row after which the regulation gives up.
constexpr int32_t kNoFlowLimit = 3;
constexpr int32_t kMaxCorrections = 3;

std::function<int32_t()>& Clock() {
  static std::function<int32_t()> clock = [] { return link_native::TmNow(); };
  return clock;
}

struct StateLook {
  const char* caption;
  int32_t back, text;
};
constexpr StateLook kStateLook[4] = {
    {"Управление насосом", -1, -1},
    {"Ожидаем стабилизации расхода", 0xE0E0, 0},
    {"Ожидаем стабилизации частоты", 0xE0, 0xE0FFE0},
    {"Ожидаем конца цикла измерения", 0xE000, 0},
};

}  // namespace

void DriveC::SetClock(std::function<int32_t()> clock) {
  Clock() = clock ? std::move(clock) : [] { return link_native::TmNow(); };
}

// ---------------------------------------------------------------------------------------------------- state

void DriveC::SetOutlayFlag(int32_t NewValue) {
  // A converter under local control is never steered from here.
  if (mLock != 0) NewValue = 0;
  if (NewValue == mRegSts) return;
  const int32_t old = mRegSts;
  mRegSts = NewValue;
  if (!ControlShown() || NewValue < 0 || NewValue > 3) return;
  const StateLook& look = kStateLook[NewValue];
  mTab->Caption(look.caption);
  if (mCmdSet >= 0) {
    mTab->CmdColorBk(static_cast<int16_t>(mCmdSet), look.back);
    mTab->CmdColorFr(static_cast<int16_t>(mCmdSet), look.text);
  }
  if (old == 0 || NewValue == 0) DrvCtrlStatus();
}

void DriveC::NeedOutlay(double NewValue) {
  if (NewValue < 0) NewValue = 0;
  mNeedOutlay = NewValue;
  SetOutlayFlag(0);
  if (ControlShown() && mRowNeed >= 0)
    mTab->Text(static_cast<int16_t>(mRowNeed), NewValue > 0 ? SplPubV::FormatSignif(NewValue, 5) : "");
}

void DriveC::HoldFlag(bool NewValue) {
  mHoldOutlay = 0;
  mHoldFlag = NewValue;
  if (ControlShown() && mCmdHold >= 0) mTab->CmdColorBk(static_cast<int16_t>(mCmdHold), NewValue ? 0xFF : -1);
}

void DriveC::HoldOutlay(double NewValue) {
  if (mHoldFlag) mHoldOutlay = NewValue;
}

// ---------------------------------------------------------------------------------------------------- regulation

void DriveC::RealOutlay(double NewValue) {
  const double q = NewValue;
  mRealOutlay = q;
  if (q > 0) mNoFlowCount = 0;
  if (!ControlShown()) return;
  if (mRowReal >= 0) mTab->Text(static_cast<int16_t>(mRowReal), SplPubV::FormatSignif(q, 5));
  if (mRegSts <= 0) return;
  if (mRunSts != 1 || !(mNeedOutlay > 0) || !(mSetFreq > 0)) {
    SetOutlayFlag(0);
    return;
  }
  const double tol = mSet.Tolerance;
  switch (mRegSts) {
    case 1: {
      const double change = std::fabs(mPrevFlow) >= 0.000001 ? std::fabs(q / mPrevFlow - 1) : std::fabs(q - mPrevFlow);
      mPrevFlow = q;
      if (change > tol) {
        // Still settling: wait on while the deadline lies ahead.
        if (static_cast<int32_t>(static_cast<uint32_t>(Clock()()) - static_cast<uint32_t>(mDeadline)) >= 0)
          SetOutlayFlag(0);
        return;
      }
      if (std::fabs(q / mNeedOutlay - 1) < tol || mCorrCount >= kMaxCorrections) {
        SetOutlayFlag(0);
        return;
      }
      const int32_t r = ChangeFrequency();
      if (r == 0) {
        SetOutlayFlag(2);
        ++mCorrCount;
      } else if (!ReportCorrection(r)) {
        SetOutlayFlag(0);
      }
      return;
    }
    case 2:
      ReadBackFrequency();
      return;
    case 3: {
      mCorrCount = 1;
      const int32_t r = ChangeFrequency();
      if (r == 0) {
        SetOutlayFlag(2);
      } else if (!ReportCorrection(r)) {
        SetOutlayFlag(0);
      }
      return;
    }
    default:
      SetOutlayFlag(0);
      return;
  }
}

void DriveC::ReadBackFrequency() {
  std::optional<double> f;
  if (LinkOpen()) f = ProtoRead();
  if (!f) {
    ui::MsgBox("Ошибка связи с насосом!", ui::vbExclamation | ui::vbSystemModal, "Управление насосом - ReadFrq");
    COMportSts(0);
    SetOutlayFlag(0);
    return;
  }
  if (std::fabs(mSetFreq - *f) < 0.1) {
    SetOutlayFlag(1);
    mDeadline = static_cast<int32_t>(static_cast<uint32_t>(Clock()()) + kSettleMs);
    mPrevFlow = -1;
  }
}

int32_t DriveC::ChangeFrequency() {
  const double f = mSetFreq, q = mRealOutlay, beta = mSet.Beta;
  if (!(q > 0)) return -2;
  const double d = std::sqrt(f) - beta;
  if (!(d > 0)) return -5;
  double next = std::pow(beta + d * mNeedOutlay / q, 2);
  if (next < mSet.Fmin) {
    if (!(f > mSet.Fmin)) return -3;
    next = mSet.Fmin;
  }
  if (next > mSet.Fmax) {
    if (!(f < mSet.Fmax)) return -4;
    next = mSet.Fmax;
  }
  // No snapping here: the protocol's write applies its own resolution.
  mReqFreq = next;
  return FrequencyWrt() ? 0 : -1;
}

std::string DriveC::CorrectionMessage(int32_t result) {
  switch (result) {
    case 0:
      return {};
    case -1:
      return "Сбой связи с насосом.";
    case -2:
      return "Нет расхода.";
    case -3:
      return "Нужная частота ниже нижнего предела частоты.";
    case -4:
      return "Нужная частота выше верхнего предела частоты.";
    case -5:
      return std::string("Что-то как-то не так: вычислено отрицательное значение коэффициента альфа.\r\n") +
             kTellDeveloper;
    default:
      return "Непонятный код возврата (retv = " + std::to_string(result) + ") из ChangeFrequency.\r\n" + kTellDeveloper;
  }
}

bool DriveC::ReportCorrection(int32_t result) {
  if (result == 0) return true;
  if (result == -2 && ++mNoFlowCount < kNoFlowLimit) return true;
  ui::MsgBox(CorrectionMessage(result), ui::vbExclamation | ui::vbSystemModal, kTitleChange);
  if (result == -1) COMportSts(0);
  return false;
}

// ---------------------------------------------------------------------------------------------------- compensation

void DriveC::FixForComp(bool flag) {
  if (!flag) {
    mCompRate = 0;
    return;
  }
  mCompRate = mHoldOutlay * mSet.Gamma;
  const double f0 = mSetFreq;
  mCompBase = mSet.Comp == 1 ? f0 : (mSet.Comp == 2 ? std::sqrt(f0) : f0 * f0);
}

bool DriveC::Compensation(double tm) {
  if (!(mCompRate > 0)) return true;
  const double x = mCompRate * tm + mCompBase;
  const double f = mSet.Comp == 1 ? x : (mSet.Comp == 2 ? x * x : std::sqrt(x));
  // Not limited to fmin..fmax, but a value the converter cannot take (an ABB reference beyond its register) is
  // never sent: it would arrive as another frequency.
  if (!std::isfinite(f) || !ProtoEncodable(f)) return false;
  mReqFreq = f;
  const int32_t keep = mSet.RepeatCount;
  mSet.RepeatCount = 1;
  const bool ok = FrequencyWrt();
  mSet.RepeatCount = keep;
  return ok;
}
