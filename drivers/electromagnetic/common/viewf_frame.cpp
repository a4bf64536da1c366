/*
 * Carries a service window from load to unload. CreateView lets the model's overrides fill the
 * tables, adds the commands, lays out the columns and makes the first readings; later commands and
 * edits arrive through callbacks and go to the model's overrides or the range driver. Busy and
 * Free bracket the reads and writes of the tables. ReadDevice sets mLinkOk after a good read,
 * WriteCourse and InitCourse refuse to start without it, and a failed write in WriteCourse
 * withdraws it. ParamDev values are judged by DevRowRefusal on entry, and KimpVerdict judges a
 * changed pulse constant again before a write collects anything.
 */
#include "drivers/electromagnetic/common/viewf_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "config/settings.h"
#include "drivers/common/view_read.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;

namespace em {

namespace {

// Design applies this common look first and then overrides single fonts and colours per table; run
// after those overrides, it would undo them.
void TableLook(QRNEdit& t, bool fieldSpacing) {
  t.Delimiter(",");
  t.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  t.FontCommand(ui::MakeFont("Courier New", 9.75));
  t.FontTitle(ui::MakeFont("Arial", 9.75, true));
  t.FontValue(ui::MakeFont("Arial", 9.75, true));
  t.ColorBack(ui::RGB(192, 192, 255));
  t.ColorBkSlt(ui::RGB(0, 192, 192));
  t.ColorCaption(ui::RGB(255, 255, 192));
  t.ColorCmdBk(ui::RGB(0, 64, 64));
  t.ColorTitle(ui::RGB(0, 128, 128));
  t.ColorValue(ui::RGB(0, 0, 192));
  t.ColorValueLock(ui::RGB(224, 224, 224));
  t.MaxTtlWidth(4200);
  if (fieldSpacing) t.SpaceFld(30);
}

void CommandLabel(ui::Label& l, const char* caption, double width) {
  l.Move(0, 0, width, 300);
  l.Caption(caption);
  l.BackStyle(ui::vbOpaque);
  l.BackColor(ui::RGB(0, 0, 0));
  l.ForeColor(ui::RGB(255, 192, 128));
  l.Alignment(ui::vbCenter);
  l.SetFont(ui::MakeFont("Arial", 9.75, true));
}

}  // namespace

// The handlers may capture this because the tables and labels are members and end with the window.
// The command table's handler is set in CreateView instead: CommandTable is answered by the
// derived class, which a base constructor cannot reach.
ViewFrame::ViewFrame(std::string name, int32_t slot, RangeDriver& drv, double rangeWidth, bool fieldSpacing)
    : Form(std::move(name)), drv_(drv), mSlot(slot), mRangeWidth(rangeWidth), mFieldSpacing(fieldSpacing) {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  // The shell offers to print the window's picture, as for every device window.
  OnDblClick = [this] { DevCoreCall::PrintForm(*this); };
  ParamDev.OnChange = [this](int16_t Index, stx::Variant& v, std::string& s, bool& Ok) { DevChange(Index, v, s, Ok); };
  ParamDev.OnRefused = [this](int16_t Index, const std::string& text) { DevRefused(Index, text); };
  RangePrm.OnCmdPress = [this](int16_t Index) {
    // The operator's own range write titles the coefficient rule's boxes; one made by another command keeps its.
    const KPGuard::Command command("Записать");
    RangeCmdPress(Index);
  };
  RangePrm.OnChange = [this](int16_t Index, stx::Variant& v, std::string& s, bool& Ok) {
    drv_.RangePrmChange(RangePrm, Index, v, s, Ok);
  };
  ParamDev.OnEditFinished = [this](int16_t Index) { DevEditFinished(Index); };
  lblInit.OnClick = [this] { InitClick(); };
  lblDEP.OnClick = [this] { DepClick(); };
}

ViewFrame::~ViewFrame() = default;

void ViewFrame::Design() {
  BackColor(ui::RGB(192, 192, 255));
  ForeColor(ui::RGB(0, 128, 0));
  MaxButton(false);
  MinButton(false);
  SetFont(ui::MakeFont("Arial", 12, true));
  for (QRNEdit* t : {&ParamRO, &ParamDev, &ParamDspl, &ParamUM}) {
    TableLook(*t, mFieldSpacing);
    t->Move(0, 0, 5955, 1000);
  }
  ParamRO.CanEditValue(false);
  ParamDev.ColorTitle(ui::RGB(0, 128, 0));
  for (QRNEdit* t : {&ParamDspl, &ParamUM}) {
    t->FontCaption(ui::MakeFont("Arial", 9.75, true));
    t->ColorCaption(ui::RGB(128, 64, 0));
    t->ColorTitle(ui::RGB(0, 128, 0));
  }
  ParamDspl.Caption("Показывать на индикаторе");
  ParamUM.Caption("Формат индикации");
  ParamUM.FontCommand(ui::MakeFont("Arial", 9.75, true));
  ParamUM.ColorCmdFr(ui::RGB(255, 192, 128));
  RangePrm.Move(0, 0, mRangeWidth, 1000);
  RangePrm.FontTitle(ui::MakeFont("Arial", 12, true));
  RangePrm.FontValue(ui::MakeFont("Arial", 12, true));
  RangePrm.ColorBack(ui::RGB(0, 128, 128));
  RangePrm.ColorTitle(ui::RGB(0, 255, 255));
  RangePrm.ColorValue(ui::RGB(255, 255, 255));
  RangePrm.ColorValueLock(ui::RGB(224, 224, 224));
  RangePrm.ColorCmdBk(ui::RGB(0, 64, 64));
  lblErrTtl.Move(0, 0, 2130, 360);
  lblErrTtl.Caption("   Регистр ошибок");
  lblErrTtl.ForeColor(ui::RGB(0, 0, 192));
  lblErrTtl.BackStyle(ui::vbTransparent);
  ui::Label& lamp = lblErr[0];
  lamp.Move(0, 0, 240, 360);
  lamp.Caption("0");
  lamp.ForeColor(ui::RGB(128, 128, 128));
  lamp.BackColor(ui::RGB(192, 255, 255));
  lamp.BackStyle(ui::vbTransparent);
  lamp.Alignment(ui::vbCenter);
  lamp.SetFont(ui::MakeFont("Arial", 12));
  CommandLabel(lblInit, "Записать референции", 2985);
  CommandLabel(lblDEP, "Выключать ДПТ", 2970);
  // Runs last so that the model's settings win over the shared ones above.
  ModelDesign();
}

void ViewFrame::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  Topmost(true);
}

void ViewFrame::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

// The order matters: rows and commands must exist before Layout can measure the tables, and Layout
// must set the window's size before PlaceWindow looks for room. The readings come last and fill
// rows that are already there.
void ViewFrame::CreateView(OvSensor& snr) {
  Load();
  mSnr = &snr;
  // Resetting first leaves -1 in the index of a row that FillTables does not add, and the row
  // tests below rely on that.
  ResetItemIndexes();
  FillTables(snr);
  QRNEdit& cmd = CommandTable();
  mCmdRead = static_cast<int16_t>(cmd.AddCmd("Читать"));
  mCmdWrite = static_cast<int16_t>(cmd.AddCmd("Записать"));
  mCmdSet = static_cast<int16_t>(cmd.AddCmd("Установить"));
  cmd.OnCmdPress = [this](int16_t Index) { CmdPress(Index); };
  drv_.MakeRangePrm(RangePrm, false);
  mRangeRead = static_cast<int16_t>(RangePrm.AddCmd("Читать"));
  mRangeWrite = static_cast<int16_t>(RangePrm.AddCmd("Записать"));
  RangePrm.RePaint();
  Layout();
  if (snr.Direction() < 0) lblInit.Enabled(false);
  PlaceWindow();
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Ожидаем завершения операции чтения прибора " + stx::vbCrLf);
  // Must precede ReadDevice, which shows mCrc in the checksum row and compares it with the list.
  ReadVerId();
  ReadDevice();
  // Called directly, not through the table's OnCmdPress, so no command title is set for this first
  // read.
  RangeCmdPress(mRangeRead);
  DevCoreCall::ShowMsg("");
}

// Levels the two columns at the bottom. y is the bottom of the left column and d the room left
// above the range table once RightColumnTop is kept free. With y = 5000, a range table 4000 high
// and a right top of 1500, d is -500: the MovedDown widgets go 500 lower, y becomes 5500 and the
// range table starts at exactly 1500.
void ViewFrame::Layout() {
  double y = 0;
  LayoutLeft(y);
  const double w = ParamRO.Width();
  const double d = y - RangePrm.Height() - RightColumnTop();
  if (d < 0) {
    for (ui::Widget* c : MovedDown()) c->Move(c->Left(), c->Top() - d, c->Width(), c->Height());
    y -= d;
  }
  RangePrm.Move(w, y - RangePrm.Height(), RangePrm.Width(), RangePrm.Height());

  // The lamps share what the range table's width leaves beside the register title.
  const std::vector<std::string> texts = LampTexts();
  const double n = static_cast<double>(texts.size());
  if (texts.empty()) {
    lblErrTtl.Visible(false);
    lblErr[0].Visible(false);
  } else {
    // Half a lamp's width is held back as a margin at the right edge. A table 6000 wide, a title
    // of 2130, a lamp of 240 and 10 lamps give (6000 - 2130 - 120) / 10 = 375 for each lamp.
    const double step = (RangePrm.Width() - lblErrTtl.Width() - lblErr[0].Width() / 2) / n;
    double x = lblErrTtl.Left() + lblErrTtl.Width();
    for (size_t i = 0; i < texts.size(); ++i) {
      ui::Label& lamp = lblErr.Load(static_cast<int>(i));
      lamp.Move(x, lblErrTtl.Top(), step, lamp.Height());
      lamp.Caption(std::to_string(i));
      lamp.ToolTipText(texts[i]);
      lamp.Visible(true);
      x += step;
    }
  }
  ClientSize(RangePrm.Left() + RangePrm.Width(), y);
}

void ViewFrame::PlaceWindow() {
  // Never stored (or not usable): the window opens with the computed size beside the shown windows (the device table
  // it serves); at its initial place, the screen's corner, it would lie over the main window's menu.
  // The slot keeps the place corrected to the screen, by the slot's size or by the window's own.
  const WinPosRec* p = SavedPlace(mSlot, *this, CorrectBySlotSize() ? PlaceKept::All : PlaceKept::LeftTop);
  if (!p) {
    ui::PlaceClearOfWindows(*this);
    return;
  }
  // Only the corner comes from the record; the size stays the one Layout computed from the present
  // rows.
  Move(p->Left, p->Top, Width(), Height());
}

// Without a valid row in the checksum list nothing is read and mCrc keeps its value; the caption
// is set either way.
void ViewFrame::ReadVerId() {
  if (!mSnr) return;
  const int32_t row = mSnr->CRC16LSTnr();
  if (row >= 0 && row < static_cast<int32_t>(Crc16List().size())) {
    std::vector<int16_t> reg(1, 0);
    const auto got = drv_.ReadRInt(Crc16List()[static_cast<size_t>(row)].Register, 1, reg);
    // A missing answer and a count of zero or less are both treated as a failed read.
    if (got.value_or(0) <= 0) {
      const auto& line = drv_.CommDev();
      ui::MsgBox(std::string("Ошибка при чтении контрольной суммы из прибора.") + stx::vbCrLf + stx::vbCrLf +
                     (line ? line->ErrMsg() : std::string()),
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "VerId");
      mCrc = 0;
    } else {
      mCrc = reg[0];
    }
  }
  Caption(mSnr->DevName());
}

void ViewFrame::ReadDevice() {
  // Cleared before the exchange and set again only at the end, so writing stays barred until the
  // rows have been filled from a good read.
  mLinkOk = false;
  Busy();

  const bool ok = drv::ViewRead(
      drv_.CommDev(), [this] { return ReadForView(); }, {}, &mUnread);
  if (ok) {
    if (const int16_t r = CrcRow(); r >= 0 && mSnr) {
      char hex[8];
      // The cast to 16 bits stops sign extension: a stored -4660 prints as EDCC, not FFFFEDCC. It
      // also limits the text to four digits, which fit the buffer with their terminator.
      std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<uint16_t>(mCrc)));
      ParamRO.Value(r, stx::Variant(std::string("0x") + hex));
      const int32_t n = mSnr->CRC16LSTnr();
      // The list index is tested before the lookup; a device row without a list entry counts as
      // different and shows the checksum in red.
      const bool same =
          n >= 0 && n < static_cast<int32_t>(Crc16List().size()) &&
          static_cast<uint16_t>(Crc16List()[static_cast<size_t>(n)].Checksum) == static_cast<uint16_t>(mCrc);
      ParamRO.ItemColorVal(r, same ? ParamRO.ColorValue() : kRed);
    }
    const int32_t mode = ModeValue();
    ParamRO.Value(ModeRow(), stx::Variant::FromLong(mode));
    // The working mode is the one in which settings cannot be written: it is shown as a warning.
    ParamRO.ItemColorVal(ModeRow(), mode == 0 ? kDarkRed : ParamRO.ColorValue());
    FillRows();
  }

  Free();
  mLinkOk = ok;
}

// Pair each call with one Free and do not nest them: a second Busy would keep the grey as the
// colour to restore. The range table has its own colour, so it is turned by XOR instead: 0x808000
// becomes 0x202000, and the same XOR in Free brings 0x808000 back.
void ViewFrame::Busy() {
  mKeptBack = BackColor();
  BackColor(kGrey);
  for (QRNEdit* t : {&ParamRO, &ParamDev, &ParamDspl, &ParamUM}) t->ColorBack(kGrey);
  RangePrm.ColorBack(RangePrm.ColorBack() ^ kRangeBusyXor);
  Enabled(false);
}

void ViewFrame::Free() {
  // The four tables get the form's kept colour, not their own, which works because Design gives
  // them and the form the same background.
  for (QRNEdit* t : {&ParamRO, &ParamDev, &ParamDspl, &ParamUM}) t->ColorBack(mKeptBack);
  RangePrm.ColorBack(RangePrm.ColorBack() ^ kRangeBusyXor);
  BackColor(mKeptBack);
  Enabled(true);
}

// Rounds to the nearest tenth, halves upwards: 1.26 gives floor(12.6 + 0.5) = 13 and so 1.3. A
// value that is not a number becomes 0.
void ViewFrame::CutOffInTenths(QRNEdit& t, int16_t Index) {
  const double v = stx::CDbl(t.Value(Index)).value_or(0);
  t.Value(Index, stx::Variant(std::floor(10 * v + 0.5) / 10.0));
}

void ViewFrame::Warn(const std::string& text) {
  ui::MsgBox(text, ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
}

// The early return comes before Busy; every later branch runs on to the single Free at the end, so
// a new exit after Busy must call Free too. flagw gathers the group bits and stays 0 when the
// write is stopped or nothing has changed.
std::optional<bool> ViewFrame::WriteCourse(const WriteSteps& steps, int32_t& flagw) {
  flagw = 0;
  if (!mLinkOk) {
    Warn(std::string("Записывать в прибор можно только, если успешно") + stx::vbCrLf +
         "завершена последняя операция чтения/записи.");
    return std::nullopt;
  }
  Busy();
  std::optional<bool> result;
  const int32_t number = stx::CLng(ParamDev.Value(steps.serialRow)).value_or(0);
  // Reset first, so that a write stopped below does not leave the permission of an earlier one
  // standing.
  mKimpGoes = false;
  // KimpVerdict is asked only when the serial number is not zero. Its result has three states, and
  // only an actual false stops the write; nullopt, meaning an unchanged constant, goes on.
  if (number == 0) {
    ui::MsgBox("Электронный номер не может быть нулем!", ui::vbOKOnly | ui::vbSystemModal);
  } else if (const std::optional<bool> kimp = KimpVerdict(); kimp == false) {
    // The constant is judged before the serial number's question and before any row enters the image: refused or
    // declined, it stops the whole write, and the image stays as the meter holds it, so the other rows stay the
    // operator's edits for the next write.
  } else {
    mKimpGoes = kimp.value_or(false);
    // Answering no skips only the serial number: its bit stays out of flagw, and the other changed
    // rows are still collected and sent.
    if (number != steps.imageSerial() &&
        ui::MsgBox(std::string("Вы изменили электронный номер!") + stx::vbCrLf + "Записать новое значение в прибор?",
                   ui::vbYesNo | ui::vbSystemModal) == ui::vbYes) {
      steps.keepSerial(number);
      flagw |= 0x2000;
    }
    flagw |= steps.collect();
    // With no bits set the driver is not called and the result stays nullopt, which callers can
    // tell from a failed write (false).
    if (flagw != 0) {
      if (mSnr) mSnr->StandartSet(-1);
      result = steps.write(flagw);
      if (!*result) {
        Warn("Ошибка связи при записи в прибор");
        mLinkOk = false;
      }
    }
  }
  Free();
  return result;
}

void ViewFrame::InitCourse(const std::function<bool()>& steps, QRNEdit& cleared) {
  if (!mLinkOk) {
    Warn(std::string("Записывать референции можно только, если успешно") + stx::vbCrLf +
         "завершена последняя операция чтения/записи.");
    return;
  }
  // The label's two colours are swapped while the steps run and put back at the end, whether they
  // succeed or fail.
  const ui::Color fore = lblInit.ForeColor(), back = lblInit.BackColor();
  lblInit.ForeColor(back);
  lblInit.BackColor(fore);
  Busy();
  if (mSnr) mSnr->StandartSet(-1);
  const bool ok = steps();
  Free();
  if (ok) {
    // The edit marks go only after success; a failure leaves them on the rows.
    cleared.MarkClear();
  } else {
    Warn("Ошибка связи при записи в прибор");
  }
  lblInit.ForeColor(fore);
  lblInit.BackColor(back);
}

// The second state copies lblInit's current colours, so a call while InitCourse has them swapped
// would copy the swapped pair.
void ViewFrame::SetDepOff(int32_t flag) {
  if (flag != 0) {
    lblDEP.ForeColor(ui::RGB(224, 0, 0));
    lblDEP.BackColor(ui::RGB(0, 255, 224));
    lblDEP.Caption("Использовать ДПТ");
  } else {
    lblDEP.ForeColor(lblInit.ForeColor());
    lblDEP.BackColor(lblInit.BackColor());
    lblDEP.Caption("ДПТ выключать");
  }
}

void ViewFrame::ShowErrBits(int32_t word) {
  const size_t n = LampTexts().size();
  // The limit of 31 keeps the shift within the positive range of int32_t, so bit 31 has no lamp. A
  // word of 5 lights lamps 0 and 2.
  for (size_t i = 0; i < n && i < 31; ++i) {
    if (!lblErr.Exists(static_cast<int>(i))) continue;
    ui::Label& lamp = lblErr[static_cast<int>(i)];
    if ((word & (int32_t{1} << i)) != 0) {
      lamp.BackStyle(ui::vbOpaque);
      lamp.ForeColor(kRed);
      lamp.FontBold(true);
    } else {
      lamp.BackStyle(ui::vbTransparent);
      lamp.ForeColor(ui::RGB(128, 128, 128));
      lamp.FontBold(false);
    }
  }
}

// Index is matched against the numbers AddCmd returned in CreateView. Each Command object lives
// until the end of its branch, so its title covers the whole write or set-up and no more.
void ViewFrame::CmdPress(int16_t Index) {
  Enabled(false);
  if (Index == mCmdRead) {
    ReadDevice();
  } else if (Index == mCmdWrite) {
    // The pulse constant the write sends passes its rule under the command's title.
    const KPGuard::Command command("Записать");
    WriteDevice();
  } else if (Index == mCmdSet) {
    // A standard K the command writes into the range table (PEL) passes the coefficient rule under its title.
    const KPGuard::Command command("Установить");
    SetDefaults();
  }
  Enabled(true);
  // The marks of an edit mean "not yet in the meter": after a command they are either there or reported lost.
  ParamUM.MarkClear();
  ParamDspl.MarkClear();
  ParamDev.MarkClear();
}

bool ViewFrame::RangeCmdPress(int16_t Index) {
  if (!mSnr) return false;
  Busy();
  // Starts as an engaged false, so an unknown index reports failure; a nullopt from the driver is
  // turned into false as well.
  std::optional<bool> done = false;
  if (Index == mRangeRead) {
    done = drv_.ReadRange(RangePrm, false);
  } else if (Index == mRangeWrite) {
    done = drv_.WriteRange(RangePrm, false);
  }
  Free();
  return done.value_or(false);
}

// A refused value ends here with Ok false and does not reach DevRowChange, so that override may
// assume an acceptable value.
void ViewFrame::DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok) {
  if (SayRefused(DevRowRefusal(Index, v))) {
    Ok = false;
    return;
  }
  DevRowChange(Index, v, s);
}

std::string ViewFrame::Beyond(int16_t Index, const stx::Variant& v, const std::string& lo,
                              const std::string& hi) const {
  return BeyondText(ParamDev.ItemCaption(Index), v, lo, hi);
}

std::string ViewFrame::DevRowRefusal(int16_t Index, const stx::Variant& v) const {
  // Absent rows have index -1, so without this test an Index of -1 would match one of them in the
  // comparisons below.
  if (Index < 0) return {};
  if (Index == NodeRow()) {
    return NodeRefusal(ParamDev.ItemCaption(Index), v);
  } else if (Index == KimpRow()) {
    // Text that does not convert is passed as NaN rather than 0, so the rule does not mistake it
    // for an entered zero.
    return PulseGuard::Refusal(stx::CDbl(v).value_or(std::numeric_limits<double>::quiet_NaN()),
                               ParamDev.ItemCaption(Index), 1, stx::CStr(v));
  } else if (IsCutOff(Index)) {
    return CutOffRefusal(ParamDev.ItemCaption(Index), v);
  }
  return {};
}

void ViewFrame::DevRefused(int16_t Index, const std::string& text) {
  if (Index < 0) return;
  if (Index == KimpRow()) {
    PulseGuard::SayRefused(text, ParamDev.ItemCaption(Index));
    return;
  }
  if (Index != NodeRow() && !IsCutOff(Index)) return;
  // NaN here means the text holds no number; otherwise the number was readable but did not fit the
  // row's type, and the box quotes it.
  const double x = KPGuard::ShownValue(text);
  const std::string what = "Значение \"" + ParamDev.ItemCaption(Index) + "\"";
  ui::MsgBox(std::isnan(x) ? what + " должно быть числом."
                           : what + " (" + stx::CStr(stx::Variant(x)) + ") вне пределов, которые может хранить прибор.",
             ui::vbExclamation | ui::vbSystemModal, KPGuard::Title());
}

// Compares as float because the meter's constant is held as one: a double 0.1 would differ from a
// float 0.1 and look like an edit. An unreadable row gives NaN, which equals nothing, and so goes
// on to the rule.
std::optional<bool> ViewFrame::KimpVerdict() {
  const int16_t row = KimpRow();
  if (row < 0) return std::nullopt;
  const float held = HeldKimp();
  const float x = stx::CSng(ParamDev.Value(row)).value_or(std::numeric_limits<float>::quiet_NaN());
  if (x == held) return std::nullopt;
  // The permission works once: exchange empties mKimpLet even when it does not match. If 2.5 was
  // let through and the row holds 2.5, the result is true without a question; a later write of a
  // changed constant is judged again.
  const std::optional<float> let = std::exchange(mKimpLet, std::nullopt);
  if (let && *let == x) return true;
  if (PulseGuard::Let(PulseGuard::RunWeight(mSnr), x, ParamDev.ItemCaption(row))) return true;
  // The window shows what the meter keeps, not a constant that did not go.
  ParamDev.Value(row, stx::Variant(held));
  return false;
}

void ViewFrame::FormQueryUnload() {
  // The place is stored only from the normal state, since a minimised or maximised window does not
  // have its usual corner.
  if (WindowState() == ui::vbNormal) StorePlace(mSlot, *this);
  // Goes from the highest index down to 1; lamp 0 belongs to the design and is not unloaded.
  for (int i = lblErr.UBound(); i >= 1; --i) {
    lblErr[i].Visible(false);
    lblErr.Unload(i);
  }
  // The device row is let go with the window; methods that test mSnr then skip their work on it
  // until CreateView sets it again.
  mSnr = nullptr;
}

}  // namespace em
