#include "rig/drive/drivec.h"

#include <algorithm>
#include <cmath>

#include "base/appstate.h"
#include "base/lists.h"
#include "base/splmainm.h"
#include "base/splpubv.h"
#include "controls/rowedit/editctl.h"
#include "link/device/dev_globals.h"
#include "link/rs232qrn.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "rig/channel_switch.h"
#include "rig/drive/drive_protocols.h"
#include "rig/impcntc.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kTitle = "Управление насосом";
constexpr const char* kTitleLink = "Управление насосом - Let COMportSts";
constexpr const char* kTitleDriveOn = "Управление насосом - DriveOn";
constexpr const char* kLinkFailed = "Ошибка связи с насосом!";
constexpr const char* kMayRunOn = "Насос может продолжать работать. Проверьте его и при необходимости остановите.";

// A number of a saved line; nothing for a field that is not one.
std::optional<double> FieldNumber(const std::string& field) {
  if (!stx::IsNumeric(field)) return std::nullopt;
  const auto n = stx::ParseNumber(field);
  if (!n || !std::isfinite(n->value)) return std::nullopt;
  return n->value;
}

std::optional<int32_t> FieldWhole(const std::string& field) {
  const auto n = FieldNumber(field);
  if (!n) return std::nullopt;
  return stx::CLng(*n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- life

DriveC::DriveC() : mCommDev(std::make_shared<RS232QRN>()) {
  mSetRows.fill(-1);
  mCommDev->name("RS232 насоса");
  mCommDev->BaudRate(4800);
  mCommDev->DataBits(7);
  mCommDev->StopBits(1);
  mCommDev->Parity("None");
  mCommDev->TimeOut(150);
  mCommDev->UseRTS(true);
  mSet.NumPort = mCommDev->NumPort();
}

DriveC::~DriveC() {
  // A converter dropped without its release (a test, an error path) still leaves its port and channel free.
  if (!mReleased && mCommDev && mCOMportSts == 1) {
    mCommDev->DevStop();
    if (mSet.ConKind == 1) CounterUnit().ChOpen(mSet.NumPort, 0);
  }
  if (mTab) {
    mTab->OnChange = nullptr;
    mTab->OnCmdPress = nullptr;
  }
}

void RegisterDrives() {
  SplPubV::SetDriveFactory([] { return std::make_shared<DriveC>(); });
}

void DriveC::DrvName(const std::string& NewValue) {
  mSet.Name = NewValue;
  auto& names = SplPubV::Drives().DriveNames;
  if (mIndex >= 0 && mIndex < static_cast<int32_t>(names.size())) names[static_cast<size_t>(mIndex)] = NewValue;
}

void DriveC::Release() {
  if (mReleased) return;
  // A connection that failed after this session started the pump (the line held by another program at the run
  // manager's opening) leaves its state unknown: it may run on, and is stopped as a running one is.
  const bool running = mRunSts == 1 || (mRunSts < 0 && mStartedHere);
  if (running && mLock == 0) {
    // At the end of the session nobody answers: a pump left running unattended is stopped, as a Yes would; so is
    // one whose question the session's end took away unanswered.
    if (SplMainM::SessionEnding() ||
        ui::MsgBox("Остановить " + mSet.Name + " ?", ui::vbYesNo | ui::vbQuestion | ui::vbSystemModal, kTitle) ==
            ui::vbYes ||
        SplMainM::SessionEnding())
      StopAtRelease();
  }
  SplPubV::Drives().DriveFreqPending = false;
  COMportSts(0);
  if (mTab) {
    mTab->OnChange = nullptr;
    mTab->OnCmdPress = nullptr;
    mTab.reset();
  }
  mTabType = -1;
  mReleased = true;
  auto& texts = SplPubV::Drives().DriveStr;
  if (mIndex >= 0 && mIndex < static_cast<int32_t>(texts.size())) texts[static_cast<size_t>(mIndex)] = ObjStr("|");
  mCommDev.reset();
}

// ---------------------------------------------------------------------------------------------------- saved line

std::string DriveC::ObjStr(std::string_view dlm) const {
  // The settings file splits its line at "," and the converter's line at "|": a name holding either would come
  // back cut, and every later field with it.
  std::string name = mSet.Name;
  for (char& c : name)
    if (c == ',' || c == '|') c = ';';
  if (!dlm.empty() && dlm != ";") name = stx::Replace(name, dlm, ";");
  const std::vector<std::string> fields = {
      name,
      std::to_string(mSet.ModeDrv),
      std::to_string(mSet.ConKind),
      std::to_string(mSet.LinkKind),
      std::to_string(mSet.NumPort),
      std::to_string(mSet.NetAddr),
      std::to_string(mSet.Baud),
      std::to_string(mSet.DataBits),
      stx::CStr(mSet.StopBits),
      std::to_string(mSet.InterTm),
      stx::CStr(mSet.Fmin),
      stx::CStr(mSet.Fmax),
      stx::CStr(mSet.Tolerance),
      stx::CStr(mSet.Beta),
      stx::CStr(mSet.Gamma),
      std::to_string(mSet.Comp),
      std::to_string(mSet.ReplyTm),
      std::to_string(mSet.RepeatCount),
  };
  return stx::Join(fields, dlm);
}

void DriveC::ObjStr(std::string_view dlm, std::string_view text) {
  if (dlm.empty() || text.empty()) return;
  const std::vector<std::string> f = stx::Split(text, dlm);
  if (f.empty()) return;
  DrvName(f[0]);
  auto whole = [&f](size_t i) { return i < f.size() ? FieldWhole(f[i]) : std::nullopt; };
  auto number = [&f](size_t i) { return i < f.size() ? FieldNumber(f[i]) : std::nullopt; };
  auto positive = [&](size_t i, double& out) {
    if (auto v = number(i); v && *v > 0) out = *v;
  };
  if (auto v = whole(1)) DriveModeDrv(*v);
  if (auto v = whole(2)) mSet.ConKind = *v != 0 ? 1 : 0;
  if (auto v = whole(3)) mSet.LinkKind = *v != 0 ? 1 : 0;
  if (auto v = whole(4); v && *v > 0) mSet.NumPort = *v;
  if (auto v = whole(5)) mSet.NetAddr = *v <= 0 ? 1 : *v;
  if (f.size() > 6 && mCommDev) {
    if (auto v = whole(6)) mCommDev->BaudRate(*v);
    mSet.Baud = mCommDev->BaudRate();
  }
  if (f.size() > 7 && mCommDev) {
    if (auto v = whole(7); v && *v >= INT16_MIN && *v <= INT16_MAX) mCommDev->DataBits(static_cast<int16_t>(*v));
    mSet.DataBits = mCommDev->DataBits();
  }
  if (f.size() > 8 && mCommDev) {
    if (auto v = number(8)) mCommDev->StopBits(*v);
    mSet.StopBits = mCommDev->StopBits();
  }
  if (auto v = whole(9)) mSet.InterTm = *v <= 0 ? 20 : *v;
  positive(10, mSet.Fmin);
  positive(11, mSet.Fmax);
  positive(12, mSet.Tolerance);
  positive(13, mSet.Beta);
  positive(14, mSet.Gamma);
  if (auto v = whole(15); v && *v >= 0 && *v <= 2) mSet.Comp = *v;
  if (auto v = whole(16); v && *v >= 20) {
    mSet.ReplyTm = *v;
    if (mCommDev) mCommDev->TimeOut(*v);
  }
  if (auto v = whole(17); v && *v >= 1 && *v <= 5) mSet.RepeatCount = *v;
}

// ---------------------------------------------------------------------------------------------------- settings

int32_t DriveC::LastKind() {
  const auto& kinds = SplPubV::Lists().DriveKindNames;
  return kinds.empty() ? kVlt : static_cast<int32_t>(kinds.size()) - 1;
}

void DriveC::DriveModeDrv(int32_t NewValue) {
  if (NewValue < 0) NewValue = 0;
  if (NewValue > LastKind()) NewValue = LastKind();
  if (NewValue == mSet.ModeDrv) return;
  mSet.ModeDrv = NewValue;
  if (NewValue == kPDrive) mSet.DataBits = 7;
  if (NewValue == kAbb || NewValue == kVlt) mSet.DataBits = 8;
}

void DriveC::NumPort(int32_t NewValue) {
  if (NewValue > 0) mSet.NumPort = NewValue;
}

void DriveC::DataBits(int32_t NewValue) {
  if (!mCommDev) return;
  if (NewValue >= INT16_MIN && NewValue <= INT16_MAX) mCommDev->DataBits(static_cast<int16_t>(NewValue));
  mSet.DataBits = mCommDev->DataBits();
}

void DriveC::StopBits(double NewValue) {
  if (!mCommDev) return;
  mCommDev->StopBits(NewValue);
  mSet.StopBits = mCommDev->StopBits();
}

void DriveC::RepeatCount(int32_t NewValue) {
  if (NewValue > 0) mSet.RepeatCount = NewValue > 5 ? 5 : NewValue;
}

void DriveC::ApplyLineSettings() {
  if (!mCommDev) return;
  mCommDev->BaudRate(mSet.Baud);
  mCommDev->DataBits(static_cast<int16_t>(mSet.DataBits));
  mCommDev->StopBits(mSet.StopBits);
  mCommDev->TimeOut(mSet.ReplyTm);
}

// ---------------------------------------------------------------------------------------------------- link

void DriveC::InternalLinkError(const std::string& reason, const std::string& request) {
  ui::MsgBox(reason + stx::vbCrLf + "ЗАПОМНИТЕ, ПОЖАЛУЙСТА, КАК ЭТО СЛУЧИЛОСЬ," + stx::vbCrLf + request + stx::vbCrLf,
             ui::vbCritical | ui::vbSystemModal, kTitleLink);
}

void DriveC::COMportSts(int32_t NewValue) {
  NewValue = std::clamp(NewValue, 0, 1);
  if (NewValue == mCOMportSts) return;
  if (NewValue == 1) {
    OpenLink(true);
    return;
  }
  if (mCommDev) mCommDev->DevStop();
  if (mSet.ConKind == 1) CounterUnit().ChOpen(mSet.NumPort, 0);
  mCOMportSts = 0;
  DrvCtrlStatus();
}

void DriveC::OpenLink(bool tell) {
  if (mCOMportSts == 1) return;
  if (!mCommDev) {
    if (tell)
      InternalLinkError("Обращение к mCommDev, который не существует.", " И СООБЩЗИТЕ, ПОЖАЛУЙСТА, РАЗРАБОТЧИКУ!");
    return;
  }
  if (mCommDev->IsOpen()) {
    if (tell) InternalLinkError("СОМ-порт открыт, а mCOMportSts=0", " И СООБЩИТЕ, ПОЖАЛУЙСТА, РАЗРАБОТЧИКУ!");
    return;
  }
  // The counter unit takes only the low byte of a channel number and the line keeps the port it had for a
  // number it cannot hold: either would reach another device than this converter, so such a number is refused
  // before anything is switched or opened.
  if (const std::string refused = PortRangeText(); !refused.empty()) {
    if (tell) ui::MsgBox(refused, ui::vbExclamation | ui::vbSystemModal, kTitleLink);
    return;
  }
  if (mSet.ConKind == 1) {
    // The converter answers on the device line's port once the counter unit has switched its channel there;
    // the counter unit reports a failed switch itself.
    mCommDev->NumPort(DevLine().NumPort());
    CounterUnit().ChOpen(mSet.NumPort, ChModeByLink()[mSet.LinkKind != 0 ? 1 : 0]);
    if (OpenChannel() <= 0) return;
  } else {
    mCommDev->NumPort(static_cast<int16_t>(mSet.NumPort));
  }
  if (!mCommDev->DevStart(mSet.ReplyTm, mSet.InterTm)) {
    if (tell) mCommDev->TellStartFailure(kTitleLink);
    return;
  }
  mCOMportSts = 1;
  DrvCtrlStatus();
}

std::string DriveC::PortRangeText() const {
  if (mSet.ConKind == 1) {
    const ImpCntC& unit = CounterUnit();
    if (mSet.NumPort >= unit.MinNumCh() && mSet.NumPort <= unit.MaxNumCh()) return {};
    return "Номер канала ЗЛМ " + std::to_string(mSet.NumPort) + " вне допустимого диапазона " +
           std::to_string(unit.MinNumCh()) + ".." + std::to_string(unit.MaxNumCh()) + ".";
  }
  if (mSet.NumPort >= 1 && mSet.NumPort <= INT16_MAX) return {};
  return "Номер COM-порта " + std::to_string(mSet.NumPort) + " вне допустимого диапазона 1.." +
         std::to_string(INT16_MAX) + ".";
}

bool DriveC::LinkOpen() {
  COMportSts(1);
  return mCOMportSts == 1;
}

// ---------------------------------------------------------------------------------------------------- connection

std::string DriveC::ConsistencyText() const {
  std::string p;
  if (mSet.Fmin >= mSet.Fmax) {
    p += std::string(stx::vbCrLf) + stx::vbCrLf +
         "Максимадьная частота должна быть строго больше минимальной частоты." + stx::vbCrLf +
         "В данном случае это требование не выполняется: " + stx::CStr(mSet.Fmin) +
         (mSet.Fmin > mSet.Fmax ? " > " : " = ") + stx::CStr(mSet.Fmax);
  }
  const double root = mSet.Fmin >= 0 ? std::sqrt(mSet.Fmin) : 0;
  if (mSet.Beta >= root) {
    p += std::string(stx::vbCrLf) + stx::vbCrLf +
         "Коэффициента Beta должен быть меньше корня квадратого из минимальной частоты." + stx::vbCrLf +
         "В данном случае это требование не выполняется: " + stx::CStr(mSet.Beta) + (mSet.Beta > root ? " > " : " = ") +
         SplPubV::FormatSignif(root, 4) + " = Sqrt(" + stx::CStr(mSet.Fmin) + ")";
  }
  return p;
}

int32_t DriveC::SetConnection() {
  const bool busy = SplMainM::GetBusy();
  mRunSts = -1;
  mLock = 0;
  const std::string p = ConsistencyText();
  if (p.empty()) {
    if (LinkOpen()) {
      SplMainM::SetBusy(true);
      ProtoConnect();
    }
  } else {
    ui::MsgBox("Несогласованные значения параметров управления насосом:" + p, ui::vbCritical | ui::vbSystemModal,
               kTitle);
  }
  SplMainM::SetBusy(busy);
  if (mRunSts == 0) mStartedHere = false;  // stopped since, at its panel
  if (mRunSts == -1) COMportSts(0);
  TabType(mRunSts < 0 ? 1 : 0);
  DrvCtrlStatus();
  SetOutlayFlag(0);
  if (mChanged && mRunSts >= 0) {
    ui::MsgBox(std::string("Параметры управления частотным преобразователем были изменены.") + stx::vbCrLf +
                   "Чтобы не потерять новые настройки в случае аварийного завершения программы," + stx::vbCrLf +
                   "перейдите на экран \"Приборы\" и сохраните конфигурационный файл.",
               ui::vbExclamation | ui::vbSystemModal);
  }
  mChanged = false;
  return mRunSts;
}

void DriveC::DriveOn(bool on) {
  if (mLock != 0 || mRunSts < 0 || mRunSts == (on ? 1 : 0)) return;
  if (LinkOpen() && ProtoSwitch(on)) {
    mRunSts = on ? 1 : 0;
    mStartedHere = on;
    DrvCtrlStatus();
    return;
  }
  mRunSts = -1;
  COMportSts(0);
  ui::MsgBox(kLinkFailed, ui::vbExclamation | ui::vbSystemModal, kTitleDriveOn);
  DrvCtrlStatus();
}

void DriveC::StopAtRelease() {
  // Nobody reads a box at the end of the session signalled: the next start tells what failed then.
  const bool quiet = SplMainM::SessionEnding();
  // At the session's end the pump is noted as running before its stop is tried: a box or a line that waits, or
  // the process ended meanwhile, must not lose it. The stop that reaches it takes the note back.
  const bool ending = SplPubV::Drives().SessionEnd;
  const bool noted = ending && SplPubV::NoteNotStopped(mSet.Name);
  OpenLink(!quiet);
  if (mCOMportSts == 1 && ProtoSwitch(false)) {
    if (noted) SplPubV::WithdrawNotStopped(mSet.Name);
    mRunSts = 0;
    mStartedHere = false;
    DrvCtrlStatus();
    return;
  }
  mRunSts = -1;
  COMportSts(0);
  if (!SplMainM::SessionEnding()) {
    // At the session's end the operator is told that the pump was left running (a signal may have come meanwhile).
    ui::MsgBox(ending ? std::string(kLinkFailed) + stx::vbCrLf + kMayRunOn : std::string(kLinkFailed),
               ui::vbExclamation | ui::vbSystemModal, kTitleDriveOn);
  }
  DrvCtrlStatus();
}

void DriveC::FlowSts(int32_t NewValue) {
  mFlowSts = std::clamp(NewValue, 0, 2);
  if (mRegSts != 0) {
    SetOutlayFlag(0);
  } else {
    DrvCtrlStatus();
  }
}

// ---------------------------------------------------------------------------------------------------- frequency

bool DriveC::FrequencyLet(double NewValue) {
  double f = NewValue;
  if (f < mSet.Fmin) f = mSet.Fmin;
  if (f > mSet.Fmax) f = mSet.Fmax;
  // The converter takes frequencies in its own steps; the requested one is what it will really run at.
  if (mSet.ModeDrv == kAbb && mSet.Fmax > 0) {
    f = std::floor(f * DriveProto::kAbbFullScale / mSet.Fmax + 0.5) * mSet.Fmax / DriveProto::kAbbFullScale;
  } else if (mSet.ModeDrv == kVlt && mSet.Fmax > 0) {
    f = std::floor(f * DriveProto::kVltFullScale / mSet.Fmax + 0.5) * mSet.Fmax / DriveProto::kVltFullScale;
  } else if (mSet.ModeDrv == kPDrive) {
    f = std::floor(f * 100 + 0.5) / 100;
  }
  mReqFreq = f;
  if (mLock != 0) return true;
  if (mFlowSts == 0) return FrequencyWrt();
  SplPubV::Drives().DriveFreqPending = true;
  return true;
}

bool DriveC::FrequencyWrt() {
  SplPubV::Drives().DriveFreqPending = false;
  if (mRunSts < 1) return true;
  if (!LinkOpen()) return false;
  return ProtoWrite(mReqFreq);
}
