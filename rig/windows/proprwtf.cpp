/*
 * Shows the water's properties and calibrates the two current inputs that can measure its
 * temperature and pressure. One table serves three views: TabType clears it, builds the view's
 * rows, fits the window and lets UpdateTab fill or measure. rows_ holds the row and command
 * numbers of the present view, so the event handlers look at tabType_ first and then compare
 * indexes. Edits of a transducer collect in copy_ and reach the shared inputs state through
 * ApplyInput. Verification gathers reference currents and frequencies as a series, from which
 * AdjustInputs fits new coefficients per input. Waiting and reading can outlast the view, so the
 * code after them checks again that the window is loaded and the view unchanged.
 */
#include "rig/windows/proprwtf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "config/settings.h"
#include "native/bind/nativebind.h"
#include "platform/basic/format.h"
#include "platform/text/vbstring.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr double kWtMargin = 60;
constexpr double kHeaderHeight = 255;
constexpr const char* kHeaders[2] = {" Ток эт.  Част.1   Ток1  Погр.1 ", " Ток эт.  Част.2   Ток2  Погр.2 "};
constexpr const char* kMeasure = "Измерить";

Variant Long(int32_t v) { return Variant::FromLong(v); }
Variant DoubleCode() { return Long(QRNItemC::kDouble); }
Variant LongCode() { return Long(QRNItemC::kLong); }

// With fewer than two configured names the built-in pair is used, so callers may index 0 and 1
// without a check.
std::vector<std::string> InputNames() {
  const std::vector<std::string>& names = SplPubV::Inputs().InputNames;
  if (names.size() >= 2) return names;
  return {"Датчик температуры", "Датчик давления"};
}

Variant TextList(const std::vector<std::string>& items) {
  Variant::Array a;
  for (const auto& s : items) a.emplace_back(s);
  return Variant(a);
}

// In Basic an empty value converts to 0, so emptiness is tested separately; otherwise a reference
// not yet entered would pass for 0 mA.
bool HasValue(const Variant& v) { return stx::CDbl(v).has_value() && !v.IsEmpty(); }

// Needs the absolute pressure in MPa: air pressure in kPa divided by 1000 plus the gauge pressure,
// so 101.3 and 0.2 give 0.3013. The last division turns kg/m3 into the kg/l the table shows. Call
// it after the temperature or pressure has changed.
void RecomputeDensity() {
  SplPubV::WaterState& w = SplPubV::Water();
  w.WaterDensity = RulM::WaterDensity(w.WaterTemp, SplPubV::Ambient().AirPressure / 1000 + w.WaterPressure) / 1000;
}

// Adds one blank at most, and counts characters rather than bytes. With limit 5, "0.50" grows to
// five characters and a text of six stays as it is.
void PadTo(std::string& s, size_t limit) {
  if (ui::CharCount(s) <= limit) s += ' ';
}

}  // namespace

ProprWtF::ProprWtF() : WaterWin("ProprWtF") {
  OnLoad = [this] { FormLoad(); };
  OnUnload = [this](int&) { FormUnload(); };
  OnResize = [this] { Arrange(); };
  // Losing activation returns to the properties view, which also drops unconfirmed transducer
  // edits and ends a running verification series.
  OnDeactivate = [this] { TabType(kProperties); };
  drag_.Attach();
  mTabTrm.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { Change(i, v, s, ok); };
  // "Принять" starts disabled in the settings view and is released by the first finished edit.
  mTabTrm.OnEditFinished = [this](int16_t) {
    if (tabType_ == kSettings && rows_.CmdApply >= 0) mTabTrm.CmdEnabled(rows_.CmdApply, true);
  };
  mTabTrm.OnCmdPress = [this](int16_t i) { CmdPress(i); };
  mTabTrm.OnChangeCaption = [this](int32_t& i, std::string& caption, bool& ok) { ChangeCaption(i, caption, ok); };
  lblPM.On(&ui::Widget::OnClick, [this](int i) { ToggleClick(i); });
  TestIn.On(&ui::ListBox::OnItemCheck, [this](int i, int) { ItemCheck(i); });
  TestIn.On(&ui::ListBox::OnScroll, [this](int i) { ListScroll(i); });
  // Gives input_ a valid index and fills copy_ before any view can use them.
  SelectInput(-1);
}

ProprWtF::~ProprWtF() = default;

void ProprWtF::Design() {
  MDIChild(true);
  BorderStyle(ui::vbSizableToolWindow);
  Caption("Свойства воды");
  BackColor(kBackColor);
  Move(kDesignLeft, kDesignTop, kDesignWidth, 2400);
  mTabTrm.Move(kWtMargin, kWtMargin, kDesignWidth - 2 * kWtMargin, 1800);
  mTabTrm.InitProperties();
  mTabTrm.CanEditValue(true);
  for (int i = 0; i < 2; ++i) {
    ui::Label& pm = lblPM.Load(i);
    pm.BackColor(ui::vbWhite);
    pm.ForeColor(ui::vbRed);
    pm.Alignment(ui::vbCenter);
    pm.BorderStyle(1);
    ui::Label& header = lblTest.Load(i);
    ui::Font f;
    // A fixed-pitch face keeps the columns of TestLine under the headings in kHeaders.
    f.name = "Courier New";
    f.size = 8;
    header.SetFont(f);
    ui::ListBox& list = TestIn.Load(i);
    list.Style(1);
    list.SetFont(f);
  }
}

// ---------------------------------------------------------------------------------------------------- life cycle

void ProprWtF::FormLoad() {
  const WinPosRec* saved = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth);
  const bool placed = saved != nullptr;
  if (placed) Move(saved->Left, saved->Top, saved->Width, Height());
  // Frame plus the table's offset on both sides; Arrange takes these off the window's size and
  // adds them back, so they must be measured before the first view is shown.
  marginX_ = Width() - ScaleWidth() + 2 * mTabTrm.Left();
  marginY_ = Height() - ScaleHeight() + 2 * mTabTrm.Top();
  mTabTrm.CaptionList(TextList(InputNames()));
  for (int i = 0; i < 2; ++i) {
    lblTest[i].Caption(kHeaders[i]);
    lblPM[i].Caption("");
  }
  // TabType returns at once for the view already set, so the view is reset to make it build the
  // first one.
  tabType_ = kNone;
  TabType(kProperties);
  if (!placed) {
    // Opened with the run manager's page, it leaves the windows shown there (the relay module's commands) uncovered,
    // at the height its view gives; that first place is kept.
    ui::PlaceClearOfChildren(*this);
    WinPosRec& p = WinPos()[kSlot];
    p.Left = static_cast<float>(Left());
    p.Top = static_cast<float>(Top());
    p.Width = static_cast<float>(Width());
  }
  // The coefficients as they stood when the window opened. "Восстановить" goes back to these,
  // however many adjustments were made since, and is offered only after one.
  for (int i = 0; i < 2; ++i) saved_[i] = SplPubV::Inputs().InputRanges[i];
  restoreOk_ = false;
}

void ProprWtF::FormUnload() {
  // A measurement still waiting further up the call stack sees the changed view and stops.
  tabType_ = kNone;
  rows_ = {};
  mTabTrm.Clear();
  drag_.Stop();
  if (WindowState() == ui::vbNormal) {
    StorePlace(kSlot, *this);
  }
}

// Sets the widths from the window and then the window's height from the table, plus the two lists
// in the verification view. A table 1800 high at top 60 gives a height of 1920 plus the frame.
// Changing the height can raise a resize again, which inArrange_ cuts off.
void ProprWtF::Arrange() {
  if (inArrange_ || !IsLoaded() || WindowState() == ui::vbMinimized) return;
  inArrange_ = true;
  const double w = std::max(0.0, Width() - marginX_);
  mTabTrm.Width(w);
  double bottom = mTabTrm.Top() + mTabTrm.Height();
  const bool test = tabType_ == kVerification;
  const double half = w / 2;
  for (int i = 0; i < 2; ++i) {
    lblPM[i].Visible(test);
    lblTest[i].Visible(test);
    TestIn[i].Visible(test);
    if (!test) continue;
    const double left = kWtMargin + i * half;
    lblPM[i].Move(left, bottom + kWtMargin, kHeaderHeight, kHeaderHeight);
    lblTest[i].Move(left + kHeaderHeight, bottom + kWtMargin, std::max(0.0, half - kHeaderHeight), kHeaderHeight);
    TestIn[i].Move(left, bottom + kWtMargin + kHeaderHeight, half, kListHeight);
  }
  if (test) bottom += kWtMargin + kHeaderHeight + kListHeight;
  const double h = bottom - mTabTrm.Top() + marginY_;
  if (WindowState() == ui::vbNormal && Height() != h) Height(h);
  inArrange_ = false;
}

// ---------------------------------------------------------------------------------------------------- views

void ProprWtF::TabType(int32_t view) {
  // A number outside 0 to 3 falls back to the properties view, and asking for the present view
  // does nothing, so its rows and entries stay.
  if (view < 0 || view > 3) view = kProperties;
  if (view == tabType_) return;
  if (view == kSettings) SelectInput(-1);  // an earlier visit's unconfirmed edits are gone
  tabType_ = view;
  BuildView(view);
  if (view == kNone) return;
  mTabTrm.RePaint();
  // Follows the building of the rows because it reads the table's height.
  Arrange();
  UpdateTab();
}

// Resets rows_ before filling it, so a number left from the previous view cannot match a row or
// command of this one.
void ProprWtF::BuildView(int32_t view) {
  const SplPubV::InputsState& in = SplPubV::Inputs();
  const SplPubV::WaterState& w = SplPubV::Water();
  rows_ = {};
  mTabTrm.Clear();
  auto row = [this](const char* title, const Variant& v, const Variant& code) {
    return static_cast<int16_t>(mTabTrm.AddItem(title, v, code));
  };
  auto cmd = [this](const char* title) { return static_cast<int16_t>(mTabTrm.AddCmd(title)); };
  switch (view) {
    case kProperties:
      mTabTrm.CanEditCaption(false);
      mTabTrm.Caption("Свойства воды");
      // Without an input assigned (Input 0) the title carries "Дог.": the value is then set by the
      // operator and not measured.
      rows_.Temp = row(in.TempInScale.Input != 0 ? "Температура, °C" : "Дог. температура, °C", Variant(w.WaterTemp),
                       DoubleCode());
      rows_.Press = row(in.PressInScale.Input != 0 ? "Изб. давление, МПа" : "Дог. изб. давление, МПа",
                        Variant(w.WaterPressure), DoubleCode());
      rows_.Visc = row("Кинематическая вязкость, м2/с", Variant(w.WaterViscosity), DoubleCode());
      rows_.Sound = row("Скорость ультразвука, км/с", Variant(w.WaterSoundSpeed), DoubleCode());
      rows_.Dens = row("Плотность, кг/л", Variant(w.WaterDensity), DoubleCode());
      // These three are computed from temperature and pressure, so they cannot be edited.
      for (int16_t r : {rows_.Visc, rows_.Sound, rows_.Dens}) mTabTrm.CanEdit(r, false);
      rows_.CmdMeasure = cmd(kMeasure);
      mTabTrm.CmdEnabled(rows_.CmdMeasure, in.UseTempInput != 0);
      rows_.CmdSetup = cmd("Настройка");
      rows_.CmdTest = cmd("Поверка");
      break;
    case kSettings: {
      mTabTrm.CanEditCaption(true);
      const std::vector<std::string> names = InputNames();
      mTabTrm.CapLstIndex(input_);
      mTabTrm.Caption(names[static_cast<size_t>(std::clamp(input_, 0, 1))]);
      const bool temp = input_ == 0;
      rows_.V1 = row(temp ? "Температура мин., (°С)" : "Изб. давление мин., (МПа)", Variant(copy_.V1), DoubleCode());
      rows_.V2 = row(temp ? "Температура макс., (°С)" : "Изб. давление макс., (МПа)", Variant(copy_.V2), DoubleCode());
      rows_.I1 = row("Ток минимальный, (mA)", Variant(copy_.I1), DoubleCode());
      rows_.I2 = row("Ток максимальный, (mA)", Variant(copy_.I2), DoubleCode());
      rows_.F0 = row("Частота при токе 0 mА", Variant(copy_.F0), DoubleCode());
      rows_.DF = row("Приращение при токе 20 mA", Variant(copy_.DF), DoubleCode());
      rows_.Channel = row("№ канала", Long(copy_.Input), LongCode());
      rows_.CmdApply = cmd("Принять");
      mTabTrm.CmdEnabled(rows_.CmdApply, false);
      rows_.CmdCancel = cmd("Отмена");
      break;
    }
    case kVerification:
      mTabTrm.CanEditCaption(false);
      mTabTrm.Caption("П о в е р к а");
      // Left empty on purpose: TabType calls UpdateTab right after building, and a reference
      // already present would start a reading at once.
      rows_.Ref = row("Эталон (мА)", Variant(), DoubleCode());
      rows_.Repeat = row("Повторностей", Long(repeats_), LongCode());
      rows_.CmdMeasure = cmd(kMeasure);
      rows_.CmdClose = cmd("Закрыть");
      rows_.CmdAdjust = cmd("Подстроить");
      // The series outlives a change of view, so the commands follow what it holds: a line needs
      // two points (last index 1), clearing needs one.
      mTabTrm.CmdEnabled(rows_.CmdAdjust, lastIndex_ >= 1);
      rows_.CmdRestore = cmd("Восстановить");
      mTabTrm.CmdEnabled(rows_.CmdRestore, restoreOk_);
      rows_.CmdClear = cmd("Очистить");
      mTabTrm.CmdEnabled(rows_.CmdClear, lastIndex_ >= 0);
      break;
    default:
      break;
  }
}

// Refreshes the present view, which for the properties may mean reading the counter unit and for
// verification adds a point. Showing the properties lets events run, so inUpdate_ turns away a
// call that arrives meanwhile.
void ProprWtF::UpdateTab() {
  if (inUpdate_) return;
  inUpdate_ = true;
  switch (tabType_) {
    case kProperties: {
      SplPubV::InputsState& in = SplPubV::Inputs();
      // With no transducer in use the operator's set values are taken, and the rest is derived
      // from them; the density comes after both temperature and pressure because it needs the two.
      // No reading is made, so the status counts as good.
      if (in.UseAnyInput < 1) {
        SplPubV::WaterState& w = SplPubV::Water();
        w.WaterTemp = w.WaterTempSet;
        w.WaterPressure = w.WaterPressureSet;
        w.WaterSoundSpeed = RulM::WaterSoundSpeed(w.WaterTemp);
        w.WaterViscosity = RulM::WaterKinVisc(w.WaterTemp);
        RecomputeDensity();
        readStatus_ = -1;
      } else {
        // readStatus_ follows Basic's truth values: -1 for a good reading, 0 for a failed one.
        readStatus_ = CounterUnit().GetFRTrmr() ? -1 : 0;
      }
      if (IsLoaded() && tabType_ == kProperties) ShowProperties();
      break;
    }
    case kSettings:
      ShowSettings();
      break;
    case kVerification:
      if (rows_.Ref >= 0 && HasValue(mTabTrm.Value(rows_.Ref))) Verify();
      break;
    default:
      break;
  }
  inUpdate_ = false;
}

// The two blanking ranges differ: at 120 degrees the viscosity is still shown while the sound
// speed is blank.
void ProprWtF::ShowProperties() {
  if (tabType_ != kProperties) return;
  const SplPubV::WaterState& w = SplPubV::Water();
  const double t = w.WaterTemp;
  mTabTrm.Text(rows_.Temp, stx::Format(t, "0.00"));
  mTabTrm.Text(rows_.Press, stx::Format(w.WaterPressure, "0.0##"));
  mTabTrm.Text(rows_.Dens, stx::Format(w.WaterDensity, "0.0#####"));
  // Beyond the fits' ranges the clamped values would only pretend to be measured.
  mTabTrm.Text(rows_.Sound, t >= 0 && t <= 100 ? stx::Format(w.WaterSoundSpeed, "0.0000") : "");
  mTabTrm.Text(rows_.Visc, t >= -20 && t <= 150 ? stx::Format(w.WaterViscosity, "0.0000") : "");
  mTabTrm.RePaint();
  ui::DoEvents();
}

void ProprWtF::ShowSettings() {
  if (tabType_ != kSettings) return;
  mTabTrm.Value(rows_.V1, Variant(copy_.V1));
  mTabTrm.Value(rows_.V2, Variant(copy_.V2));
  mTabTrm.Value(rows_.I1, Variant(copy_.I1));
  mTabTrm.Value(rows_.I2, Variant(copy_.I2));
  mTabTrm.Value(rows_.F0, Variant(copy_.F0));
  mTabTrm.Value(rows_.DF, Variant(copy_.DF));
  mTabTrm.Value(rows_.Channel, Long(copy_.Input));
}

// ---------------------------------------------------------------------------------------------------- transducer

void ProprWtF::LoadCopy() {
  const SplPubV::InputsState& in = SplPubV::Inputs();
  const SplPubV::ScaleRec& rec = input_ == 1 ? in.PressInScale : in.TempInScale;
  copy_ = {rec.Y1, rec.Y2, rec.X1, rec.X2, rec.Zero, rec.Span, rec.Input};
}

// A negative index reloads copy_ for the transducer already chosen and so discards its edits. An
// index of 0 or 1 switches to that transducer and first commits the edits of the one being left;
// larger numbers count as 1.
void ProprWtF::SelectInput(int32_t a) {
  if (inSelect_) return;
  inSelect_ = true;
  if (a < 0) {
    if (input_ < 0) input_ = 0;
    LoadCopy();
  } else {
    if (a > 1) a = 1;
    if (a != input_) {
      // Must come before input_ changes, since it writes to the record that input_ names.
      ApplyInput();
      const int32_t left = input_;
      input_ = a;
      LoadCopy();
      if (tabType_ == kSettings && left != a) {
        const bool temp = a == 0;
        // Only the titles change here; ChangeCaption then calls UpdateTab, which puts the new
        // transducer's values into the rows.
        mTabTrm.ItemCaption(rows_.V1, temp ? "Температура мин., (°С)" : "Изб. давление мин., (МПа)");
        mTabTrm.ItemCaption(rows_.V2, temp ? "Температура макс., (°С)" : "Изб. давление макс., (МПа)");
        mTabTrm.RePaint();
      }
    }
  }
  inSelect_ = false;
}

// Takes the copy over only if both the quantity and the current limits rise, because the scaling
// line is drawn between the two points. Otherwise the record and its use flag stay as they were.
void ProprWtF::ApplyInput() {
  SplPubV::InputsState& in = SplPubV::Inputs();
  if ((input_ == 0 || input_ == 1) && copy_.V1 < copy_.V2 && copy_.I1 < copy_.I2) {
    SplPubV::ScaleRec& rec = input_ == 1 ? in.PressInScale : in.TempInScale;
    rec.Y1 = copy_.V1;
    rec.Y2 = copy_.V2;
    rec.X1 = copy_.I1;
    rec.X2 = copy_.I2;
    rec.Zero = copy_.F0;
    rec.Span = copy_.DF;
    rec.Input = copy_.Input;
    // Channel n keeps its frequencies in InputRanges[n - 1]. For channel 0 nothing is written
    // there, so taking a transducer off its input leaves that input's calibration in place.
    if (copy_.Input > 0) {
      // The input's frequencies are the input's, whichever transducer is on it.
      in.InputRanges[copy_.Input - 1] = {copy_.F0, copy_.DF};
      SplMainM::CalcLineCoeff(rec);
    }
    (input_ == 1 ? in.UsePressInput : in.UseTempInput) = copy_.Input > 0 ? 1 : 0;
  }
  // Both flags are 0 or 1; UpdateTab reads the counter unit only when their union is 1.
  in.UseAnyInput = in.UseTempInput | in.UsePressInput;
}

// ---------------------------------------------------------------------------------------------------- editor events

void ProprWtF::Change(int16_t index, Variant& v, std::string& s, bool& ok) {
  const std::optional<double> d = stx::CDbl(v);
  SplPubV::WaterState& w = SplPubV::Water();
  const SplPubV::InputsState& in = SplPubV::Inputs();
  switch (tabType_) {
    case kProperties:
      if (!d) return;
      if (index == rows_.Temp) {
        if (in.TempInScale.Input == 0) {
          SplPubV::SetWaterTemp(*d);
        } else {
          // Holds until the input's next reading.
          w.WaterTemp = *d;
          RecomputeDensity();
          w.WaterSoundSpeed = RulM::WaterSoundSpeed(*d);
          w.WaterViscosity = RulM::WaterKinVisc(*d);
        }
        s = stx::Format(w.WaterTemp, "0.00");
      } else if (index == rows_.Press) {
        if (in.PressInScale.Input == 0) {
          SplPubV::SetWaterPressure(*d);
        } else {
          // Of the derived values only the density is recomputed, as the other two are computed
          // from temperature alone.
          w.WaterPressure = *d;
          RecomputeDensity();
        }
        s = stx::Format(w.WaterPressure, "0.0##");
      } else {
        return;
      }
      ShowProperties();
      break;
    case kSettings:
      if (!d) {
        // An emptied entry keeps what the row had.
        v = mTabTrm.Value(index);
        s = mTabTrm.Text(index);
        return;
      }
      if (index == rows_.V1)
        copy_.V1 = *d;
      else if (index == rows_.V2)
        copy_.V2 = *d;
      else if (index == rows_.I1)
        copy_.I1 = *d;
      else if (index == rows_.I2)
        copy_.I2 = *d;
      else if (index == rows_.F0)
        copy_.F0 = *d;
      else if (index == rows_.DF)
        copy_.DF = *d;
      else if (index == rows_.Channel) {
        // Rounded and limited to the channels there are: 1.6 becomes 2, 7 becomes 2 and -1 becomes
        // 0.
        const int32_t n = std::clamp(static_cast<int32_t>(std::lround(*d)), 0, 2);
        v = Long(n);
        s = std::to_string(n);
        if (n == 0) {
          copy_.F0 = copy_.DF = 0;
        } else {
          // The frequencies belong to the channel, so choosing another one replaces both
          // coefficients in the copy and in their rows, including any typed in before.
          copy_.F0 = in.InputRanges[n - 1].Zero;
          copy_.DF = in.InputRanges[n - 1].Span;
        }
        mTabTrm.Value(rows_.F0, Variant(copy_.F0));
        mTabTrm.Value(rows_.DF, Variant(copy_.DF));
        copy_.Input = n;
      }
      break;
    case kVerification:
      if (index == rows_.Repeat) {
        // The limits are tested before rounding: 2.5 is taken as 3, while 5.2 is refused.
        if (!d || *d < 1 || *d > 5) {
          ok = false;
          return;
        }
        repeats_ = static_cast<int32_t>(std::lround(*d));
      } else if (index == rows_.Ref) {
        if (!d || *d < 0) ok = false;
      }
      break;
    default:
      break;
  }
}

// A negative index keeps the present transducer's name, and SelectInput then reloads its stored
// values.
void ProprWtF::ChangeCaption(int32_t index, std::string& caption, bool&) {
  const std::vector<std::string> names = InputNames();
  const int32_t chosen = index < 0 ? std::max(input_, 0) : std::min(index, 1);
  caption = names[static_cast<size_t>(chosen)];
  SelectInput(index);
  UpdateTab();
}

void ProprWtF::CmdPress(int16_t index) {
  switch (tabType_) {
    case kProperties:
      if (index == rows_.CmdMeasure)
        UpdateTab();
      else if (index == rows_.CmdSetup)
        TabType(kSettings);
      else if (index == rows_.CmdTest)
        TabType(kVerification);
      break;
    case kSettings:
      if (index == rows_.CmdApply) {
        // If the limits do not rise, nothing is taken over, yet the view still changes and the
        // edits are gone at the next visit.
        ApplyInput();
      } else if (index == rows_.CmdCancel) {
        SelectInput(-1);
      } else {
        break;
      }
      TabType(kProperties);
      break;
    case kVerification:
      if (index == rows_.CmdMeasure)
        Measure();
      else if (index == rows_.CmdClose)
        TabType(kProperties);
      else if (index == rows_.CmdAdjust)
        AdjustInputs();
      else if (index == rows_.CmdRestore) {
        if (!restoreOk_) break;
        // The scaling records hold their own copies of these coefficients, and the list lines are
        // computed from them, so both are renewed below.
        for (int i = 0; i < 2; ++i) SplPubV::Inputs().InputRanges[i] = saved_[i];
        restoreOk_ = false;
        mTabTrm.CmdEnabled(rows_.CmdRestore, false);
        RebuildTestLists();
        RecomputeScalings();
        ui::MsgBox("Kалибровочные коэффициенты восстановлены");
      } else if (index == rows_.CmdClear) {
        ClearSeries();
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------- verification

void ProprWtF::Measure() {
  if (inMeasure_) return;
  if (!HasValue(mTabTrm.Value(rows_.Ref))) {
    ui::MsgBox("Вы забыли задать ток.", ui::vbExclamation);
    return;
  }
  inMeasure_ = true;
  const int16_t cmd = rows_.CmdMeasure;
  int64_t deadline = ui::NowMs() + kFirstWait;
  for (int32_t i = 1; i <= repeats_; ++i) {
    // The transducers settle after the reference current changes; the wait shows what is left of it.
    for (int64_t now = ui::NowMs(); now < deadline; now = ui::NowMs()) {
      // Whole tenths of a second, cut off and not rounded: 2340 ms left shows as 2.3.
      const long long tenths = (deadline - now) / 100;
      mTabTrm.CmdCaption(cmd, "№" + std::to_string(i) + ": " + stx::Format(double(tenths) / 10, "#0.0"));
      ui::Wait(100);
      // The operator may have closed the window or left the view during the wait; the table's
      // commands are then no longer this view's, so the caption is left alone.
      if (!IsLoaded() || tabType_ != kVerification) {
        inMeasure_ = false;
        return;
      }
    }
    // Goes through UpdateTab to Verify, which sets readStatus_ and, on success, lastReadMs_.
    UpdateTab();
    // A failed reading ends the series; the points already taken stay.
    if (readStatus_ == 0 || !IsLoaded() || tabType_ != kVerification) break;
    // Counted from the moment the last reading ended, so the time the reading itself took does not
    // shorten the pause.
    deadline = lastReadMs_ + kNextWait;
  }
  if (IsLoaded() && tabType_ == kVerification) mTabTrm.CmdCaption(cmd, kMeasure);
  inMeasure_ = false;
}

// Adds one point to the series if the reading succeeds. refs_, freq1_, freq2_ and the lines of
// both lists grow together, so one index means the same measurement in all of them, and lastIndex_
// is the last of these, -1 when empty.
void ProprWtF::Verify() {
  const bool good = CounterUnit().GetFRTrmr();
  readStatus_ = good ? -1 : 0;
  if (!good || !IsLoaded() || tabType_ != kVerification) return;
  lastReadMs_ = ui::NowMs();
  const SplPubV::InputsState& in = SplPubV::Inputs();
  refs_.push_back(stx::CDbl(mTabTrm.Value(rows_.Ref)).value_or(0));
  // The raw values are in tenths: 12345 stands for a frequency of 1234.5.
  freq1_.push_back(in.InputRaw[0] / 10.0);
  freq2_.push_back(in.InputRaw[1] / 10.0);
  ++lastIndex_;
  for (int i = 0; i < 2; ++i) {
    lblPM[i].BackColor(kToggleReadyColor);
    TestIn[i].AddItem(TestLine(i, lastIndex_, false));
    // New points start checked and so take part in an adjustment unless the operator unchecks
    // them.
    TestIn[i].Selected(lastIndex_, true);
  }
  mTabTrm.CmdEnabled(rows_.CmdAdjust, lastIndex_ >= 1);
  mTabTrm.CmdEnabled(rows_.CmdClear, true);
}

std::string ProprWtF::TestLine(int input, int index, bool adjusted) const {
  const SplPubV::InputRange& r = SplPubV::Inputs().InputRanges[input];
  const double ref = refs_[static_cast<size_t>(index)];
  const double f = (input == 0 ? freq1_ : freq2_)[static_cast<size_t>(index)];
  // With Zero 1000 and Span 4000 a frequency of 3000 gives 10 mA; against a reference of 10.1 the
  // error is -0.99%. A Span of 0 shows a current of 0 and avoids the division.
  const double current = r.Span != 0 ? (f - r.Zero) * 20 / r.Span : 0;
  std::string R = stx::Format(ref, " 0.00");
  std::string F = stx::Format(f, "0.0");
  std::string I = stx::Format(current, "0.000");
  std::string E;
  // Below 1 mA the error column stays empty: a relative error grows without bound towards 0, and
  // at 0 it would divide by zero.
  if (ref >= 1) {
    const double err = (current / ref - 1) * 100;
    E = stx::Format(err, "0.00") + "%" + (err >= 0 ? " " : "");
  }
  PadTo(R, 5);
  PadTo(F, 5);
  PadTo(I, 5);
  if (!adjusted)
    PadTo(E, 4);
  else if (!E.empty())
    PadTo(E, 5);
  return "  " + R + "  " + F + " " + I + "  " + E;
}

// Replaces the texts in place, since clearing and refilling the lists would lose the operator's
// check marks. Call it after InputRanges has changed.
void ProprWtF::RebuildTestLists() {
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j <= lastIndex_ && j < TestIn[i].ListCount(); ++j) TestIn[i].List(j, TestLine(i, j, true));
}

// Copies each channel's coefficients to the transducers that sit on it and renews their lines.
// copy_ needs no refresh, because entering the settings view reloads it.
void ProprWtF::RecomputeScalings() {
  SplPubV::InputsState& in = SplPubV::Inputs();
  for (SplPubV::ScaleRec* rec : {&in.TempInScale, &in.PressInScale}) {
    if (rec->Input < 1 || rec->Input > 2) continue;
    rec->Zero = in.InputRanges[rec->Input - 1].Zero;
    rec->Span = in.InputRanges[rec->Input - 1].Span;
    SplMainM::CalcLineCoeff(*rec);
  }
}

// Empties the series and both lists together to keep their indexes matched. The adjusted
// coefficients and the possibility of restoring them are not touched.
void ProprWtF::ClearSeries() {
  refs_.clear();
  freq1_.clear();
  freq2_.clear();
  lastIndex_ = -1;
  for (int i = 0; i < 2; ++i) {
    lblPM[i].BackColor(ui::vbWhite);
    lblPM[i].Caption("");
    TestIn[i].Clear();
  }
  mTabTrm.CmdEnabled(rows_.CmdAdjust, false);
  mTabTrm.CmdEnabled(rows_.CmdClear, false);
}

// Fits, for each input, the line current = k * frequency + b through its checked points and turns
// it into that input's Zero and Span. The inputs are treated independently: one may be refused or
// skipped while the other is adjusted.
void ProprWtF::AdjustInputs() {
  if (lastIndex_ < 1) return;
  bool adjusted[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    std::vector<double> x, y;
    for (int j = 0; j <= lastIndex_ && j < TestIn[i].ListCount(); ++j) {
      if (!TestIn[i].Selected(j)) continue;
      x.push_back((i == 0 ? freq1_ : freq2_)[static_cast<size_t>(j)]);
      y.push_back(refs_[static_cast<size_t>(j)]);
    }
    // One point fixes no line, so with fewer than two checked the input keeps its coefficients.
    if (x.size() < 2) continue;
    double k = 0, b = 0;
    const double variance = stx::native::reg_d(x.data(), y.data(), static_cast<uint32_t>(x.size()), &k, &b);
    const std::string n = std::to_string(i + 1);
    double f0 = 0, m = 0;
    if (k > 0) {
      // The line turned round: f0 is the frequency where the current is 0, m the frequency change
      // per mA. With k = 0.005 and b = -5, f0 is 1000 and m is 200, which makes a Span of 4000.
      f0 = -b / k;
      m = 1 / k;
    }
    // A line that falls, or an input below its frequencies' plausible range, is a wiring or reference fault.
    if (k <= 0 || f0 <= 600 || m <= 30) {
      ui::MsgBox("Вход №" + n + ": ошибочные данные - подстройка невозможна.", ui::vbSystemModal | ui::vbExclamation,
                 "Подстройка");
      continue;
    }
    // Rounding can leave a tiny negative variance for points lying exactly on a line, and its root
    // would not be a number.
    const double sigma = std::sqrt(std::max(variance, 0.0));
    if (sigma > 0.05) {
      const std::string prompt = "Вход №" + n + ": cлишком большая погрешность! (" + stx::Format(sigma, "0.000") +
                                 (i == 0 ? ")" : "%)") + ui::vbCrLf + "Продолжить подстройку входа №" + n;
      if (ui::MsgBox(prompt, ui::vbSystemModal | ui::vbYesNo, "Подстройка") != ui::vbYes) continue;
    }
    SplPubV::InputRange& r = SplPubV::Inputs().InputRanges[i];
    // Both are rounded to thousandths; m is multiplied by 20 as well, because Span covers 20 mA:
    // 200.00012 becomes 4000.002.
    r.Zero = std::floor(f0 * 1000 + 0.5) / 1000;
    r.Span = std::floor(m * 20000 + 0.5) / 1000;
    adjusted[i] = true;
  }
  if (!adjusted[0] && !adjusted[1]) return;
  restoreOk_ = true;
  mTabTrm.CmdEnabled(rows_.CmdRestore, true);
  // The lines now show the errors under the new coefficients, so the operator can judge the result
  // and, if need be, restore.
  RebuildTestLists();
  RecomputeScalings();
  auto state = [&](int i) { return adjusted[i] ? " подстроен." : " не изменен."; };
  ui::MsgBox(std::string("Подстройка заверешена.") + ui::vbCrLf + ui::vbCrLf + "Вход №1:" + state(0) + ui::vbCrLf +
             "Вход №2:" + state(1));
}

// "+" checks every line and "-" unchecks them; an empty mark, as after clearing, does nothing. The
// mark is read once before the loop because changing a check may raise ItemCheck, which rewrites
// it.
void ProprWtF::ToggleClick(int list) {
  const std::string mark = lblPM[list].Caption();
  if (mark != "+" && mark != "-") return;
  const bool on = mark == "+";
  for (int j = 0; j < TestIn[list].ListCount(); ++j) TestIn[list].Selected(j, on);
}

// The mark names what the next click will do: "-" when all lines are checked, "+" as soon as one
// is not.
void ProprWtF::ItemCheck(int list) {
  bool all = true;
  for (int j = 0; j < TestIn[list].ListCount(); ++j) all = all && TestIn[list].Selected(j);
  lblPM[list].Caption(all ? "-" : "+");
}

// Keeps the two lists at the same measurement. Moving the other list can raise its own scroll
// event, which inScroll_ stops from coming back.
void ProprWtF::ListScroll(int list) {
  if (inScroll_) return;
  inScroll_ = true;
  TestIn[1 - list].TopIndex(TestIn[list].TopIndex());
  inScroll_ = false;
}

// ---------------------------------------------------------------------------------------------------- dragging

