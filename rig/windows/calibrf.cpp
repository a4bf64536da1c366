/*
 * Collects calibration points for the current inputs and fits a scale and an offset for each.
 * CreateTab comes first: it finds the inputs, sizes the arrays per channel and lays out the
 * buttons. StartMeasure then waits in an event loop of its own until the counter unit calls
 * ICStopped or ICError, which clear measuring_ and so end the loop. A successful cycle becomes one
 * point per channel through AddPoint, and ComputeCoeff turns the points into the coefficients held
 * by SplPubV. Collected points keep the window from closing until they are computed or erased.
 */
#include "rig/windows/calibrf.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "base/water.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/pause.h"
#include "native/bind/nativebind.h"
#include "platform/timing/timing.h"
#include "rig/windows/splmainm_curin.h"
#include "runs/run_globals.h"

namespace ui = stx::ui;

namespace {

// Button i takes caption i. StartMeasure swaps the first for "Стоп" and puts "Старт" back as a
// literal of its own, so the two texts must agree.
constexpr const char* kCommandList[] = {"Старт", "Вычислить", "Очистить", "Восстановить"};

// Geometry (twips): the design place and size of the first channel button, the gaps around the button area.
constexpr double kButtonLeft = 120, kButtonTop = 120;
constexpr double kButtonWidth = 2400, kButtonHeight = 330;
constexpr double kCalGap = 60;
constexpr double kBarHeight = 150;
constexpr double kCalCmdHeight = 390;

constexpr ui::Color kBackColor = 0xE0E0E0;
constexpr ui::Color kBarColor = 0xC000;
constexpr ui::Color kBorderColor = 0x808080;

// Shared by all windows and built on first use; while it is empty, the compute command skips the
// saving.
std::function<void()>& SaveConfigHook() {
  static std::function<void()> save;
  return save;
}

ui::Font ButtonFont(double size) {
  ui::Font f;
  f.name = "Arial";
  f.size = size;
  f.bold = true;
  // 204 is the Windows character set for Russian, which the Cyrillic captions need.
  f.charset = 204;
  return f;
}

}  // namespace

void CalibrF::SetSaveConfig(std::function<void()> save) { SaveConfigHook() = std::move(save); }

CalibrF::CalibrF() : CalibrationWin("CalibrF"), mImpCounter(CounterUnitPtr()) {
  mImpCounter->Advise(this);
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int& Cancel, int) { FormQueryUnload(Cancel); };
  OnUnload = [this](int&) { FormUnload(); };
  pbChName.On(&ui::Widget::OnClick, [this](int i) { ChannelClick(i); });
  cmdButton.On(&ui::Widget::OnClick, [this](int i) { CommandClick(i); });
}

// The unit may outlive the window and would otherwise go on raising events into a destroyed
// object.
CalibrF::~CalibrF() { mImpCounter->Unadvise(this); }

// Zero, negative and not-a-number values are ignored, because CreateTab divides by this length.
void CalibrF::CalibrLng(double NewVvalue) {
  if (NewVvalue > 0) calibrLng_ = NewVvalue;
}

bool CalibrF::Selected(int32_t ch) const { return ch >= lo_ && ch <= hi_ && sel_[static_cast<std::size_t>(ch - lo_)]; }

// An unknown channel or point number gives a default Point. Testing i against count_ is enough for
// every channel, since AddPoint appends to all of them together.
CalibrF::Point CalibrF::PointOf(int32_t ch, int32_t i) const {
  if (ch < lo_ || ch > hi_ || i < 0 || i >= count_) return {};
  return points_[static_cast<std::size_t>(ch - lo_)][static_cast<std::size_t>(i)];
}

void CalibrF::Design() {
  MDIChild(true);
  BorderStyle(ui::vbFixedSingle);
  MinButton(false);
  MaxButton(false);
  Caption("Калибровка токовых входов");
  BackColor(kBackColor);
  Move(0, 0, 6000, 2400);

  shBrd.ShapeKind(ui::vbShapeRectangle);
  shBrd.BorderColor(kBorderColor);
  shBrd.BorderWidth(1);
  shBrd.Move(kButtonLeft - kCalGap / 2, kButtonTop - kCalGap / 2, kButtonWidth + kCalGap, kButtonHeight + kCalGap);

  shpScroll.ShapeKind(ui::vbShapeRectangle);
  shpScroll.FillStyle(ui::vbFSSolid);
  shpScroll.FillColor(kBarColor);
  shpScroll.BorderColor(kBarColor);
  shpScroll.Visible(false);
  shpScroll.Move(kButtonLeft, kButtonTop + kButtonHeight + kCalGap, 0, kBarHeight);

  // Only element 0 of each button array is designed here; CreateTab loads the others and places
  // them all.
  OvValBox::PButton& b = pbChName[0];
  b.Move(kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
  b.SetFont(ButtonFont(9));
  b.Alignment(0);
  b.ColorBack(0xF0F0F0);
  b.ColorBackM(0x80FF80);
  OvValBox::PButton& c = cmdButton[0];
  c.Move(kButtonLeft, kButtonTop + kButtonHeight + 2 * kCalGap + kBarHeight, kButtonWidth, kCalCmdHeight);
  c.SetFont(ButtonFont(9.75));
  c.ColorBack(0xC0C0C0);
  c.ColorBackM(0x80FFFF);
}

void CalibrF::FormLoad() {
  if (ui::MDIForm* m = ui::TheMDIForm()) Icon(m->Icon());
  // The margins are where the design puts the first of the controls.
  marginX_ = kButtonLeft;
  marginY_ = kButtonTop;
  for (ui::Control* c : Controls()) {
    // The border lies kCalGap / 2 = 30 outside the first button and would pull the margins from
    // 120 down to 90.
    if (c == &shBrd) continue;
    marginX_ = std::min(marginX_, c->Left());
    marginY_ = std::min(marginY_, c->Top());
  }
  // Only the position is restored: CreateTab works out the size from the number of inputs.
  if (const WinPosRec* p = SavedPlace(kSlot, *this, PlaceKept::LeftTop)) Move(p->Left, p->Top);
}

bool CalibrF::CreateTab() {
  Hide();
  ImpCntC& unit = *mImpCounter;
  std::vector<std::shared_ptr<OvSensor>> rows;
  // An empty range until the first input is found. If it stays empty, Selected and PointOf refuse
  // every channel and FormQueryUnload stores no place.
  lo_ = 0;
  hi_ = -1;
  for (int32_t r = 1; r <= DevRowCount() && r < static_cast<int32_t>(DevRows().size()); ++r) {
    const auto& row = DevRows()[static_cast<std::size_t>(r)];
    if (!row || row->EntryNum() < unit.MinNumCh() || row->EntryNum() > unit.MaxNumCh()) continue;
    rows.push_back(row);
    if (hi_ < lo_) {
      lo_ = hi_ = row->EntryNum();
    } else {
      lo_ = std::min(lo_, row->EntryNum());
      hi_ = std::max(hi_, row->EntryNum());
    }
  }
  if (rows.empty()) {
    ui::MsgBox("Нет токовых входов!", ui::vbExclamation | ui::vbSystemModal);
    return false;
  }

  // One entry for each channel from lo_ to hi_, gaps included, at index ch - lo_: inputs 3, 4 and
  // 9 give seven entries, with channel 9 at index 6.
  const std::size_t channels = static_cast<std::size_t>(hi_ - lo_ + 1);
  sel_.assign(channels, false);
  cnt_.assign(channels, 0);
  points_.assign(channels, {});
  count_ = 0;
  measuring_ = false;

  // The buttons fill columns top to bottom.
  const int n = static_cast<int>(rows.size());
  // At least five columns are planned, and more once 20 buttons a column would not do. Rounding up
  // can leave some unused: 6 inputs give 2 per column and so 3 used columns, and the area is sized
  // by those.
  const int columns = std::max(5, (n - 1) / 20 + 1);
  const int perColumn = (n - 1) / columns + 1;
  const int usedColumns = (n - 1) / perColumn + 1;
  for (int i = 0; i < n; ++i) {
    OvValBox::PButton& b = pbChName.Load(i);
    const int32_t input = rows[static_cast<std::size_t>(i)]->EntryNum();
    b.Caption(rows[static_cast<std::size_t>(i)]->EntryName() + " ( " + std::to_string(input) + " )");
    // The tag carries the input number, because the button's index is only its place in the list;
    // ChannelClick reads it back.
    b.Tag(std::to_string(input));
    b.Mark(false);
    b.Move(marginX_ + (i / perColumn) * (kButtonWidth + kCalGap),
           marginY_ + (i % perColumn) * (kButtonHeight + kCalGap), kButtonWidth, kButtonHeight);
    b.Visible(true);
  }
  const double areaWidth = usedColumns * (kButtonWidth + kCalGap) - kCalGap;
  const double areaBottom = marginY_ + perColumn * (kButtonHeight + kCalGap) - kCalGap;
  shBrd.Move(marginX_ - kCalGap / 2, marginY_ - kCalGap / 2, areaWidth + kCalGap, areaBottom - marginY_ + kCalGap);
  shpScroll.Move(marginX_, areaBottom + kCalGap, 0, kBarHeight);
  shpScroll.Visible(false);

  // The commands share the width of the button area by the widths of their captions.
  double textSum = 0;
  double widths[kCommands];
  for (int i = 0; i < kCommands; ++i) {
    OvValBox::PButton& c = cmdButton.Load(i);
    c.Caption(kCommandList[i]);
    widths[i] = ui::MeasureTextWidth(c.GetFont(), kCommandList[i]);
    textSum += widths[i];
  }
  const double cmdTop = areaBottom + 2 * kCalGap + kBarHeight;
  double left = marginX_;
  for (int i = 0; i < kCommands; ++i) {
    // Rounding down loses fractions, so the last button takes whatever is left up to the right
    // edge of the button area.
    const double w = i == kCommands - 1 ? marginX_ + areaWidth - left
                                        : std::floor(areaWidth * widths[i] / (textSum > 0 ? textSum : 1));
    cmdButton[i].Move(left, cmdTop, std::max(0.0, w), kCalCmdHeight);
    cmdButton[i].Mark(false);
    cmdButton[i].Visible(true);
    left += w;
  }
  ClientSize(areaWidth + 2 * marginX_, cmdTop + kCalCmdHeight + marginY_);
  barFull_ = ScaleWidth() - 2 * marginX_;
  // The bar grows once per 300 ms pause, hence 0.3 of a second over the measuring time: with
  // calibrLng_ at 30 a step is 1 % and the bar is full after 100 steps.
  barStep_ = barFull_ * 0.3 / calibrLng_;
  Show();
  EnableCommands();
  return true;
}

void CalibrF::EnableCommands() {
  // Before CreateTab has loaded the commands there is nothing to enable.
  if (!cmdButton.Exists(kRestore)) return;
  cmdButton[kCompute].Enabled(count_ > 0);
  cmdButton[kClear].Enabled(count_ > 0);
  cmdButton[kRestore].Enabled(SplMainM::CurInCoeffChanged());
}

void CalibrF::ChannelClick(int index) {
  // The selection is frozen during a measurement, because AddPoint reads it only when the cycle
  // has ended.
  if (measuring_ || !pbChName.Exists(index)) return;
  const std::string tag = pbChName[index].Tag();
  if (!tag.empty()) {
    const int32_t ch = std::stoi(tag);
    if (ch >= lo_ && ch <= hi_) sel_[static_cast<std::size_t>(ch - lo_)] = !sel_[static_cast<std::size_t>(ch - lo_)];
  }
  // Every button is marked afresh from sel_, so two rows that name the same input stay in step.
  pbChName.ForEach([this](OvValBox::PButton& b) {
    if (!b.Tag().empty()) b.Mark(Selected(std::stoi(b.Tag())));
  });
}

void CalibrF::CommandClick(int index) {
  // This test must precede the one of commandRuns_: the start command is still running inside
  // StartMeasure, and its button now means stop. ICStop leads to the event that ends the loop.
  if (measuring_) {
    if (index == kStart) mImpCounter->ICStop();
    return;
  }
  if (commandRuns_ || !cmdButton.Exists(index)) return;
  // Commands show message boxes or run an event loop, during which another click can arrive; the
  // flag turns it away.
  commandRuns_ = true;
  cmdButton[index].Mark(true);
  switch (index) {
    case kStart:
      StartMeasure();
      break;
    case kCompute:
      ComputeCoeff();
      if (SaveConfigHook()) SaveConfigHook()();
      // The points go only after the coefficients are computed and saved; with them gone the
      // window may be closed.
      ErasePoints();
      break;
    case kClear:
      if (ui::MsgBox(std::string("Все полученные данные будут уничтожены!") + ui::vbCrLf + "              Продолжить?",
                     ui::vbYesNo | ui::vbSystemModal) == ui::vbYes)
        ErasePoints();
      break;
    case kRestore:
      SplMainM::RestoreCurInCoeff();
      ErasePoints();
      ui::MsgBox("Восстановлены исходные значения токовых коэффициентов!", ui::vbSystemModal);
      break;
    default:
      break;
  }
  commandRuns_ = false;
  // The operator may have closed the window meanwhile; touching it would load it again.
  if (!IsLoaded()) return;
  if (cmdButton.Exists(index)) cmdButton[index].Mark(false);
  EnableCommands();
}

void CalibrF::StartMeasure() {
  ImpCntC& unit = *mImpCounter;
  // Cleared first, so that after the ICStop below it tells of a failure in that stop alone.
  counterError_ = false;
  if (unit.Status() > ImpCntC::StsWait) {
    unit.ICStop();
    if (counterError_) return;
  }
  unit.TimeLng(calibrLng_);
  // The unit must be told the measuring time and the second bank's counting again: a run may have left others.
  unit.PrmUp(true);
  // Raised before the unit starts; the failed start and the normal end each lower it again, and a
  // new way out must do the same.
  ++CurInputRowCount();
  unit.ClearCnt();
  unit.GenEvents(true);
  if (!unit.ICStart()) {
    unit.ICClose();
    --CurInputRowCount();
    return;
  }
  measuring_ = true;
  cmdButton[kStart].Caption("Стоп");
  shpScroll.Width(0);
  shpScroll.Visible(true);
  // The window may be closed or its counter lost meanwhile; the unit's end, its failure or an error ends this.
  while (measuring_ && IsLoaded()) {
    // The bar is only an estimate. Once it is full the loop goes on pumping events until the unit
    // reports, sleeping 15 ms a turn to spare the processor.
    if (shpScroll.Width() < barFull_) {
      SrvTmOut::Pause(300);
      if (!IsLoaded()) break;
      shpScroll.Width(std::min(barFull_, shpScroll.Width() + barStep_));
    } else {
      ui::DoEvents();
      stx::Sleep(15);
    }
  }
  measuring_ = false;
  --CurInputRowCount();
  // The next start, a run's or ours, prepares the unit again for what it counts.
  unit.PrmUp(true);
  if (!IsLoaded()) return;
  cmdButton[kStart].Caption("Старт");
  shpScroll.Visible(false);
  shpScroll.Width(0);
}

void CalibrF::ICError(int16_t, std::string& ErrDsc) {
  ui::MsgBox(std::string("Ошибка счетчика импульсов") + ui::vbCrLf + ErrDsc + ui::vbCrLf +
                 "Выключите и снова включите счетчик!",
             ui::vbCritical | ui::vbSystemModal, "Сбой оборудования");
  counterError_ = true;
  // The unit has closed its line: no end of cycle will come, so the measurement ends here without a point.
  measuring_ = false;
}

void CalibrF::ICStopped(bool FStatus) {
  // A stop that belongs to no measurement of this window, such as the one StartMeasure asks for
  // before its own start, adds no point.
  if (!measuring_) return;
  // A cycle the unit ended without success ends the measurement too, without a point: waiting on would never end.
  measuring_ = false;
  if (!FStatus) return;
  const double aux = Cfg().AuxInterval;
  RunWorkTime() = mImpCounter->GetWorkTime();
  // A cycle cut short gives no point: with an interval of 30 the work time must reach 28.5.
  if (RunWorkTime() / aux < 0.95) return;
  double br = InpDefaultA(), bu = InpDefaultB();
  // The values are offered from the last accepted entry and stored only on acceptance; a refusal
  // drops the whole cycle.
  if (!InpDatF::GetCalibr(br, bu)) return;
  InpDefaultA() = br;
  InpDefaultB() = bu;
  // The current inputs count in the second bank, whose counters sit 128 above the channel number:
  // channel 3 is read from 131.
  mImpCounter->GetCntArr(std::span<int32_t>(cnt_), lo_ + 128, -1, -1);
  AddPoint(bu, br);
}

void CalibrF::AddPoint(double bu, double br) {
  for (int32_t ch = lo_; ch <= hi_; ++ch) {
    const std::size_t k = static_cast<std::size_t>(ch - lo_);
    // Channels left unselected get a point as well, at zero current, which gives their line its
    // lower end. A count of 3000 over a work time of 30 is a frequency of 100.
    points_[k].push_back({sel_[k] ? bu / br : 0.0, cnt_[k] / RunWorkTime()});
    cnt_[k] = 0;
  }
  ++count_;
  // The window may have been closed while the values were being entered; the point is kept but no
  // button is touched.
  if (!IsLoaded()) return;
  cmdButton[kCompute].Enabled(true);
  cmdButton[kClear].Enabled(true);
}

void CalibrF::ComputeCoeff() {
  if (count_ == 0) {
    ui::MsgBox("Нет калибровочных данных!", ui::vbExclamation | ui::vbSystemModal);
    return;
  }
  SplPubV::InputsState& in = SplPubV::Inputs();
  for (int32_t ch = lo_; ch <= hi_; ++ch) {
    const std::vector<Point>& pts = points_[static_cast<std::size_t>(ch - lo_)];
    std::vector<double> x, y;
    for (const Point& p : pts) {
      x.push_back(p.frequency);
      y.push_back(p.current);
    }
    // Each channel's fit starts afresh: a degenerate set leaves k as it finds it.
    double k = 0, b = 0;
    const double r = stx::native::reg_d(x.data(), y.data(), static_cast<uint32_t>(x.size()), &k, &b);
    const int32_t idx = ch - in.CurInLow;
    // Without a usable fit, or with an index outside the tables, the channel keeps its former
    // coefficients. Written as !(r > 0), the test also catches a result that is not a number.
    if (!(r > 0) || k == 0 || idx < 0 || idx >= static_cast<int32_t>(in.CurInOffset.size()) ||
        idx >= static_cast<int32_t>(in.CurInScale.size()))
      continue;
    // With current = k * frequency + b, the offset is the frequency at zero current and the scale
    // its rise over 20 units of current: k = 0.01 and b = -2 give a scale of 2000 and an offset of
    // 200.
    in.CurInScale[static_cast<std::size_t>(idx)] = 20 / k;
    in.CurInOffset[static_cast<std::size_t>(idx)] = -b / k;
  }
}

// The lists and count_ must be emptied together, since PointOf relies on their agreement. The
// selection stays for the next series.
void CalibrF::ErasePoints() {
  for (auto& pts : points_) pts.clear();
  count_ = 0;
}

void CalibrF::FormQueryUnload(int& Cancel) {
  if (count_ > 0) {
    ui::MsgBox(std::string("Перед закрытием диалога собранные данные") + ui::vbCrLf + "нужно обработать или очистить!",
               ui::vbSystemModal);
    Cancel = 1;
    return;
  }
  // A measurement under way would be cut off with the counter still counting: "Стоп" ends it first.
  if (measuring_) {
    Cancel = 1;
    return;
  }
  // A window that found no inputs was never shown: its design place would overwrite the operator's.
  if (WindowState() == ui::vbNormal && hi_ >= lo_) {
    StorePlace(kSlot, *this);
  }
}

void CalibrF::FormUnload() {
  commandRuns_ = false;
  if (FrmUnload) FrmUnload();
}
