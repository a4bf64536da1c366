// The two pages of the converter's table on the row editor the pump window lends: the control page (frequency,
// needed and measured flow; start/stop, regulate, higher, lower, hold, settings) and the settings page (every
// setting; accept, close). All pump logic answers the table's events here; the window only hosts the control.
#include <algorithm>
#include <cmath>

#include "base/lists.h"
#include "base/splpubv.h"
#include "controls/rowedit/editctl.h"
#include "link/rs232qrn.h"
#include "platform/basic/numeric.h"
#include "platform/ui/services.h"
#include "rig/drive/drivec.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

// Type argument of AddItem for a row with a typed number; a row with a list to choose from passes
// a TextList there instead.
constexpr int32_t kLong = 3, kDouble = 5;
constexpr const char* kTitleFreq = "Управление насосом - FrequencyLet";
constexpr const char* kTableCaption = "Управление насосом";

// Indexed by the kRow constants, so the order here must follow theirs. The port title is the one
// for ConKind 1; with ConKind 0 kPortTitleCom takes its place.
constexpr const char* kSettingTitles[] = {
    "Тип част. пр.",      "Способ подключения", "Тип связи",      "Канал связи ",         "Сетевой адрес",
    "Скорость связи",     "Длина слова",        "Число стоп-бит", "Ожидание ответа (мс)", "Межбайтовая задержка",
    "Повторений запроса", "Мин. частота",       "Макс. частота",  "Погрешность (%)",      "Коэф. Beta",
    "Коэф. Gamma",        "Компенсация",
};
constexpr const char* kPortTitleCom = "COM-порт";

Variant Long(int32_t v) { return Variant::FromLong(v); }

Variant TextList(const std::vector<std::string>& items) {
  Variant::Array a;
  a.reserve(items.size());
  for (const std::string& s : items) a.emplace_back(s);
  return Variant(std::move(a));
}

// What does not convert to a number counts as 0, so the caller's range check decides: as a network
// address it is refused, as fmin it is taken.
double AsNumber(const Variant& v) {
  const auto d = stx::CDbl(v);
  return d ? *d : 0;
}

// Rounds halves to the even neighbour, 2.5 to 2 and 3.5 to 4. The clamp comes before the cast
// because casting a double outside the int32 range is undefined; infinity and NaN give 0.
int32_t AsWhole(const Variant& v) {
  const auto d = stx::CDbl(v);
  if (!d || !std::isfinite(*d)) return 0;
  const double r = stx::RoundHalfEven(*d);
  return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- binding

void DriveC::TabCtrl(std::shared_ptr<RowPad::EditCtl> NewValue) {
  // The handlers capture this, and the table is shared, so it may live on in its window: they are
  // cleared before the pointer is replaced. Lending a table only hooks its events; TabType builds
  // the page.
  if (mTab) {
    mTab->OnChange = nullptr;
    mTab->OnCmdPress = nullptr;
  }
  mTab = std::move(NewValue);
  if (mTab) {
    mTab->OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { OnChange(i, v, s, ok); };
    mTab->OnCmdPress = [this](int16_t i) { OnCmdPress(i); };
    return;
  }
  // With no table left, the page and its row indexes are forgotten first, so that the status calls
  // below find no control page to write to.
  mTabType = -1;
  mRowSel = mRowFreq = mRowNeed = mRowReal = -1;
  FlowSts(0);
  COMportSts(0);
}

// The regulation and the flow setters test this before they touch the control page, since their
// row and command indexes hold only while that page is up.
bool DriveC::ControlShown() const { return mTab && mTabType == 0; }

// ---------------------------------------------------------------------------------------------------- pages

void DriveC::TabType(int32_t NewValue) {
  // Any positive number means the settings page, 0 the control page, any negative one no page: 5
  // becomes 1. Asking for the page already shown rebuilds nothing.
  const int32_t t = NewValue > 0 ? 1 : (NewValue < 0 ? -1 : 0);
  if (t == mTabType) return;
  if (t == -1) {
    // Set before HoldFlag, which then no longer sees a control page and leaves the table's
    // commands alone.
    mTabType = t;
    HoldFlag(false);
    ui::MsgBox(std::string("mTabType = -1\r\n") + "Этого не может быть никогда!\r\n" +
                   "ЗАПОМНИТЕ, ПОЖАЛУЙСТА, КАК ЭТО СЛУЧИЛОСЬ,\r\n" + " И ОБРАТИТЕСЬ К РАЗРАБОТЧИКУ!\r\n",
               ui::vbCritical | ui::vbSystemModal, "Управление насосом - Let TabType");
    TabCtrl(nullptr);
    return;
  }
  // Without a table there is no page: the state stays "no page" until a window lends one.
  if (!mTab) return;
  mTabType = t;
  // The indexes of the page shown so far mean nothing on the page to come.
  mRowSel = mRowFreq = mRowNeed = mRowReal = -1;
  mCmdRun = mCmdSet = mCmdUp = mCmdDown = mCmdHold = mCmdParams = mCmdAccept = mCmdClose = -1;
  mSetRows.fill(-1);
  // mCmdHold is already -1 here, so this clears the hold without colouring a command that belongs
  // to the old page.
  HoldFlag(false);

  // The window is hidden while the rows are replaced and comes back only after the repaint.
  SplPubV::ShowDriveWindow(false);
  mTab->Enabled(true);
  mTab->Clear();
  const SplPubV::DriveState& d = SplPubV::Drives();
  // The selector takes a row only with two or more converters, and the rows after it move down by
  // one. That is why indexes are kept as AddItem returns them and never assumed.
  if (d.DriveCount >= 2) mRowSel = mTab->AddItem("Част. преобразователь", Long(mIndex), TextList(d.DriveNames));
  if (t == 0) {
    BuildControlPage();
  } else {
    BuildSettingsPage();
  }
  if (!mTab) return;
  mTab->RePaint();
  SplPubV::ShowDriveWindow(true);
  if (mTab) mTab->Enabled(true);
  // Has the last word on what is enabled: with mFlowSts at 2 or more it disables the table that
  // was enabled just above.
  DrvCtrlStatus();
}

void DriveC::BuildControlPage() {
  // The value -1 selects none of the four offered frequencies; the row's text is then set to the
  // real one.
  mRowFreq = mTab->AddItem("Частота вращения ", Long(-1), TextList({"20", "30", "40", "50"}));
  mTab->Text(static_cast<int16_t>(mRowFreq), FrequencyText(mSetFreq));
  mRowNeed = mTab->AddItem("Заданный расход", Variant(), Long(kDouble));
  if (mNeedOutlay > 0) mTab->Value(static_cast<int16_t>(mRowNeed), Variant(mNeedOutlay));
  mRowReal = mTab->AddItem("Реальный расход", Variant(), Long(kDouble));
  // This row is filled by RealOutlay from the readings, so the operator cannot type into it.
  mTab->CanEdit(static_cast<int16_t>(mRowReal), false);
  mCmdRun = mTab->AddCmd("Пуск");
  mCmdSet = mTab->AddCmd("Установить");
  mCmdUp = mTab->AddCmd("Выше");
  mCmdDown = mTab->AddCmd("Ниже");
  mCmdHold = mTab->AddCmd("Держать");
  mCmdParams = mTab->AddCmd("Параметры");
}

void DriveC::BuildSettingsPage() {
  // The port state goes to 0 before any setting is offered for change. mTab is tested again
  // afterwards, as the call leaves this function's control.
  COMportSts(0);
  if (!mTab) return;
  // Edits go straight into mSet, so this snapshot is what closing without saving restores. The
  // tolerance is the exception: the page edits it as a percentage in mCopyTolPct, 0.02 being shown
  // as 2, and only accepting writes it back.
  mCopy = mSet;
  mCopyTolPct = mSet.Tolerance * 100;
  // Remembers the table index of each setting, which SettingRowOf later turns back into the kRow
  // number.
  auto row = [this](int which, const Variant& v, const Variant& type) {
    const char* title = kSettingTitles[which];
    if (which == kRowPort && mSet.ConKind == 0) title = kPortTitleCom;
    mSetRows[static_cast<size_t>(which)] = mTab->AddItem(title, v, type);
  };
  row(kRowKind, Long(mSet.ModeDrv), TextList(SplPubV::Lists().DriveKindNames));
  row(kRowConKind, Long(mSet.ConKind), TextList({"Напрямую", "Через ЗЛМ"}));
  row(kRowLinkKind, Long(mSet.LinkKind), TextList({"RS-232", "RS-485"}));
  row(kRowPort, Long(mSet.NumPort), Long(kLong));
  row(kRowAddr, Long(mSet.NetAddr), Long(kLong));
  row(kRowBaud, Long(mSet.Baud), Long(kLong));
  row(kRowDataBits, Long(mSet.DataBits), Long(kLong));
  row(kRowStopBits, Variant(mSet.StopBits), Long(kDouble));
  row(kRowReplyTm, Long(mSet.ReplyTm), Long(kLong));
  row(kRowInterTm, Long(mSet.InterTm), Long(kLong));
  row(kRowRepeats, Long(mSet.RepeatCount), Long(kLong));
  row(kRowFmin, Variant(mSet.Fmin), Long(kDouble));
  row(kRowFmax, Variant(mSet.Fmax), Long(kDouble));
  row(kRowTolPct, Variant(mCopyTolPct), Long(kDouble));
  row(kRowBeta, Variant(mSet.Beta), Long(kDouble));
  row(kRowGamma, Variant(mSet.Gamma), Long(kDouble));
  // The list position is the stored value and picks the law in FixForComp and Compensation: 1 is
  // linear, 2 the root, anything else the square.
  row(kRowComp, Long(mSet.Comp), TextList({"Квадрат", "Линейно", "Корень"}));
  mCmdAccept = mTab->AddCmd("Принять");
  mCmdClose = mTab->AddCmd("Закрыть");
}

// ---------------------------------------------------------------------------------------------------- refresh

void DriveC::DrvCtrlStatus() {
  // Brings captions, colours and enabled commands in line with the flow, port, run and regulation
  // states. It has to run again after a change of any of them; SetOutlayFlag calls it when a
  // regulation begins or ends.
  if (!mTab) return;
  auto enable = [this](int32_t cmd, bool on) {
    if (cmd >= 0) mTab->CmdEnabled(static_cast<int16_t>(cmd), on);
  };
  if (mTabType == 0) enable(mCmdParams, mFlowSts == 0);
  mTab->Enabled(mFlowSts < 2);
  // A table the run manager holds takes no click, and the pump runs on at the frequency it has: its caption says why
  // and what frees it, or a frequency typed at it goes nowhere and the next run goes at the old flow. The caption of
  // the regulation, at rest meanwhile, comes back with the table.
  if (mFlowSts >= 2) {
    mTab->Caption(kRunCaption);
  } else if (mTab->Caption() == kRunCaption) {
    // Only the run caption is replaced, so one that SetOutlayFlag has put up for a regulation in
    // progress stays.
    mTab->Caption(kTableCaption);
  }
  if (mTabType == 0) {
    if (mCmdRun >= 0) {
      const auto cmd = static_cast<int16_t>(mCmdRun);
      // A negative run state is an unknown one: the command then offers a refresh, and
      // ControlCommand answers it with SetConnection instead of switching the pump.
      if (mRunSts < 0) {
        mTab->CmdCaption(cmd, "Обновить");
        mTab->CmdColorBk(cmd, 0xA0A0A0);
      } else if (mRunSts == 0) {
        mTab->CmdCaption(cmd, "Пуск");
        mTab->CmdColorBk(cmd, -1);
        mTab->CmdColorFr(cmd, -1);
      } else {
        mTab->CmdCaption(cmd, "Стоп");
        mTab->CmdColorBk(cmd, 0xE0);
        mTab->CmdColorFr(cmd, 0xE0FFE0);
      }
    }
    if (mCOMportSts == 1) {
      // Steps and hold need a running pump and no regulation, which would otherwise steer the same
      // frequency at the same time.
      const bool steady = mRunSts == 1 && mRegSts == 0;
      enable(mCmdRun, mRegSts == 0);
      // Stays enabled during a regulation, because pressing it then ends the regulation.
      enable(mCmdSet, mFlowSts == 1);
      enable(mCmdUp, steady);
      enable(mCmdDown, steady);
      enable(mCmdHold, steady);
    } else {
      enable(mCmdRun, mFlowSts == 0);
      enable(mCmdSet, false);
      enable(mCmdUp, false);
      enable(mCmdDown, false);
      enable(mCmdHold, false);
    }
  } else if (mTabType == 1) {
    enable(mCmdAccept, mFlowSts == 0);
    enable(mCmdClose, true);
  }
}

// ---------------------------------------------------------------------------------------------------- edits

int DriveC::SettingRowOf(int16_t Index) const {
  for (int which = 0; which < kSetRows; ++which)
    if (mSetRows[static_cast<size_t>(which)] == Index) return which;
  return -1;
}

// v, s and Ok go both ways: the handler puts back the value and text it settled on, and sets Ok to
// false for an entry it does not take.
void DriveC::OnChange(int16_t Index, Variant& v, std::string& s, bool& Ok) {
  if (!mTab) return;
  if (mRowSel >= 0 && Index == mRowSel) {
    // A choice from the list is the pump window's; a typed name that is in no entry renames this converter.
    if (AsWhole(v) != -1) return;
    v = Long(SplPubV::Drives().DriveSel);
    // The rename comes before the list is refilled from the converters' names, so the row offers
    // the new name.
    DrvName(s);
    mTab->VarDsc(Index, TextList(SplPubV::Drives().DriveNames));
    mTab->Text(Index, s);
    return;
  }
  if (mTabType == 0) {
    if (Index == mRowFreq) {
      // Keeps ShowFrequencyRow off this row while FrequencyLet runs. The flag must be cleared on
      // every path, so there is no return before the end of this branch.
      mFreqEditing = true;
      const std::string t = stx::Trim(s);
      Ok = !t.empty() && stx::IsNumeric(t);
      if (Ok) {
        Ok = FrequencyLet(stx::Val(t));
        if (Ok) {
          // A taken entry is shown as the requested frequency, a failed one falls back to
          // mSetFreq, to which ProtoWrite returns when an exchange fails.
          v = Variant(mReqFreq);
        } else {
          ui::MsgBox("Ошибка связи с насосом!", ui::vbExclamation | ui::vbSystemModal, kTitleFreq);
          v = Variant(mSetFreq);
        }
        s = FrequencyText(AsNumber(v));
      }
      mFreqEditing = false;
    } else if (Index == mRowNeed) {
      // A blank entry means no needed flow, and a negative one becomes 0. Unlike NeedOutlay, this
      // does not stop a regulation at once: it goes on towards the new value, or ends at the next
      // reading if that is 0.
      if (!stx::Trim(s).empty()) {
        Ok = stx::IsNumeric(stx::Trim(s));
        if (Ok) {
          double x = AsNumber(v);
          if (x < 0) x = 0;
          v = Variant(x);
          mNeedOutlay = x;
          s = stx::CStr(x);
        }
      } else {
        mNeedOutlay = 0;
      }
    }
    return;
  }
  if (mTabType == 1) {
    // Every change on this page counts, taken or not: closing the page asks whether to keep the changes.
    mChanged = true;
    const int which = SettingRowOf(Index);
    if (which >= 0) ChangeSetting(which, v, s, Ok);
  }
}

void DriveC::ChangeSetting(int which, Variant& v, std::string& s, bool& Ok) {
  auto show = [&](const Variant& value) {
    v = value;
    s = stx::CStr(value);
  };
  switch (which) {
    case kRowKind: {
      // The kind can bring its own data bits, so their row and the open line are refreshed from
      // mSet afterwards.
      DriveModeDrv(AsWhole(v));
      v = Long(mSet.ModeDrv);
      if (mSetRows[kRowDataBits] >= 0) mTab->Value(static_cast<int16_t>(mSetRows[kRowDataBits]), Long(mSet.DataBits));
      if (mCommDev) mCommDev->DataBits(static_cast<int16_t>(mSet.DataBits));
      if (mCmdAccept >= 0) mTab->CmdEnabled(static_cast<int16_t>(mCmdAccept), mSet.ModeDrv >= 1 && mSet.ModeDrv <= 3);
      break;
    }
    case kRowLinkKind:
      mSet.LinkKind = AsWhole(v) != 0 ? 1 : 0;
      v = Long(mSet.LinkKind);
      break;
    case kRowConKind:
      mSet.ConKind = AsWhole(v) != 0 ? 1 : 0;
      v = Long(mSet.ConKind);
      if (mSetRows[kRowPort] >= 0)
        mTab->ItemCaption(static_cast<int16_t>(mSetRows[kRowPort]),
                          mSet.ConKind == 1 ? kSettingTitles[kRowPort] : kPortTitleCom);
      break;
    case kRowPort:
    case kRowAddr:
      // The test is on the number before rounding: 0.9 is refused and leaves the old setting, 1.4
      // is stored as 1.
      Ok = AsNumber(v) >= 1;
      if (Ok) (which == kRowPort ? mSet.NumPort : mSet.NetAddr) = AsWhole(v);
      break;
    case kRowBaud:
      if (!mCommDev) break;
      // The rate is read back from the line, so the setting and the row hold what the line
      // adopted, which need not be what was typed.
      mCommDev->BaudRate(AsWhole(v));
      mSet.Baud = mCommDev->BaudRate();
      show(Long(mSet.Baud));
      break;
    case kRowDataBits:
      DataBits(AsWhole(v));
      show(Long(mSet.DataBits));
      break;
    case kRowStopBits:
      StopBits(AsNumber(v));
      show(Variant(mSet.StopBits));
      break;
    case kRowReplyTm: {
      int32_t x = AsWhole(v);
      // A floor: 5 becomes 20. The interbyte delay below differs, as there only 0 or less is
      // replaced by 20 and 5 stays 5.
      if (x < 20) x = 20;
      mSet.ReplyTm = x;
      if (mCommDev) mCommDev->TimeOut(x);
      show(Long(x));
      break;
    }
    case kRowInterTm: {
      int32_t x = AsWhole(v);
      if (x <= 0) x = 20;
      mSet.InterTm = x;
      show(Long(x));
      break;
    }
    case kRowRepeats: {
      // Passed as the number of tries with pDrive and ABB requests, so at least one must remain: 0
      // becomes 1, 9 becomes 5.
      const int32_t x = std::clamp(AsWhole(v), 1, 5);
      mSet.RepeatCount = x;
      show(Long(x));
      break;
    }
    case kRowFmin:
    case kRowFmax:
    case kRowTolPct:
    case kRowGamma: {
      const double x = AsNumber(v);
      Ok = x >= 0;
      if (!Ok) break;
      if (which == kRowFmin) mSet.Fmin = x;
      if (which == kRowFmax) mSet.Fmax = x;
      if (which == kRowTolPct) mCopyTolPct = x;
      if (which == kRowGamma) mSet.Gamma = x;
      break;
    }
    case kRowBeta:
      // Taken without a range check. ChangeFrequency needs the root of the frequency to exceed it
      // and returns -5 otherwise: at 49 Hz a Beta of 8 gives 7 - 8 = -1.
      mSet.Beta = AsNumber(v);
      break;
    case kRowComp: {
      int32_t x = AsWhole(v);
      if (x < 0) x = 0;
      mSet.Comp = x;
      v = Long(x);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------- commands

void DriveC::OnCmdPress(int16_t Index) {
  if (!mTab) return;
  if (mTabType == 0) {
    ControlCommand(Index);
  } else if (mTabType == 1) {
    SettingsCommand(Index);
  }
}

void DriveC::FrequencyWriteFailed() {
  ui::MsgBox("Ошибка связи с насосом!", ui::vbExclamation | ui::vbSystemModal, kTitleFreq);
}

void DriveC::ControlCommand(int16_t Index) {
  // While a request is pending the steps start from it, so presses in a row add up: 40, 40.4,
  // 40.804.
  const double f = SplPubV::Drives().DriveFreqPending ? mReqFreq : mSetFreq;
  if (Index == mCmdRun) {
    // Under a lock, or with the run state unknown, the press connects anew instead of switching
    // the pump.
    if (mLock == 0 && (mRunSts == 0 || mRunSts == 1)) {
      DriveOn(mRunSts == 0);
    } else {
      SetConnection();
    }
  } else if (Index == mCmdSet) {
    if (mNeedOutlay > 0 && mRunSts == 1 && mRegSts == 0) {
      // Starts in state 3, where the next reading makes the first correction. A count left at 2
      // would end the regulation at its first reading without flow instead of the third.
      mNoFlowCount = 0;
      SetOutlayFlag(3);
    } else {
      SetOutlayFlag(0);
    }
  } else if (Index == mCmdUp) {
    // The limit is tested before the step: with Fmax 50, a pump at 49.9 still asks FrequencyLet
    // for 50.399. One step up and one down do not cancel out: 40 goes to 40.4, then 39.996.
    if (f < mSet.Fmax && !FrequencyLet(f * 1.01)) FrequencyWriteFailed();
  } else if (Index == mCmdDown) {
    if (f > mSet.Fmin && !FrequencyLet(f * 0.99)) FrequencyWriteFailed();
  } else if (Index == mCmdHold) {
    HoldFlag(!mHoldFlag);
  } else if (Index == mCmdParams) {
    // Cleared before the page opens, so that closing asks only about changes made on it.
    mChanged = false;
    TabType(1);
  }
}

void DriveC::SettingsCommand(int16_t Index) {
  if (Index == mCmdAccept) {
    // The typed percentage becomes a fraction before the connection is made: 3 is stored as 0.03.
    mSet.Tolerance = mCopyTolPct / 100;
    SetConnection();
  } else if (Index == mCmdClose) {
    if (mChanged && ui::MsgBox("Сохранить изменения настроек?", ui::vbYesNo | ui::vbQuestion) == ui::vbNo) {
      // The tolerance only changes through "Принять"; a name typed into the selector meanwhile goes back with the
      // rest, in the converters' names too.
      const double tolerance = mSet.Tolerance;
      // mCopy dates from the opening of the page, and accepting may have changed the tolerance
      // since; the copy alone would undo that.
      mSet = mCopy;
      mSet.Tolerance = tolerance;
      DrvName(mCopy.Name);
      // ChangeSetting has already passed speed, data bits and timeout to the line, so restoring
      // mSet alone would leave the line on the rejected values.
      ApplyLineSettings();
      // The settings are those of before the page again: nothing is left that the next connection should ask the
      // operator to save.
      mChanged = false;
    }
    SplPubV::ShowDrive(0);
  }
}
