/*
 * Shows the mass transmitter's register caches as editable rows, with the status lamps and the
 * readings in the transmitter's own and in standard units, and writes back what the operator
 * changed. CreateView builds the rows, lays them out and then calls ReadDevice, which fills them
 * from the driver's caches. Edits go through DevChange, which vets them; WriteDevice then compares
 * the rows with the caches and with the unit indexes kept from the last read, stages the
 * differences in the cache slots, has the driver send those groups and reads everything again. A
 * failed exchange locks the write, test, save and restore commands until a read succeeds, because
 * the caches may no longer match the transmitter.
 */
#include "drivers/bitbus_mass/mass/viewfmass.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/splpubv.h"
#include "base/splpubv_mass.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/mass/mass_protocol.h"
#include "drivers/bitbus_mass/mass/massc.h"
#include "drivers/common/view_limits.h"
#include "drivers/common/view_read.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

// Widths of the left column (settings, units, test) and the right column (lamps, readings, rig
// values); together they are the width the form starts with before Layout measures the editors.
constexpr double kW1 = 7200, kW2 = 7575;

Variant List(std::initializer_list<const char*> texts) {
  Variant::Array a;
  for (const char* t : texts) a.emplace_back(std::string(t));
  return Variant(std::move(a));
}
Variant List(const std::vector<std::string>& texts) { return Variant(Variant::Array(texts.begin(), texts.end())); }
// A typed row is declared by a type code and a choice row by an array from List; both travel in
// the same argument of AddItem.
Variant Type(int32_t code) { return Variant::FromLong(code); }

// A maxTitle of 0 leaves the title width as the editor has it, which is how the three editors of
// the right column are set up.
void EditorLook(QRNEdit& t, double maxTitle) {
  t.Delimiter(",");
  t.FontCaption(ui::MakeFont("Times New Roman", 14.25, true));
  t.FontCommand(ui::MakeFont("Courier New", 12));
  t.FontTitle(ui::MakeFont("Arial", 12, true));
  t.FontValue(ui::MakeFont("Arial", 12, true));
  t.ColorBack(0xFFC0C0);
  t.ColorBkSlt(0xC0C000);
  t.ColorCaption(0x606000);
  t.ColorCmdFr(0xC0FFC0);
  t.ColorCmdBk(0x000040);
  t.ColorTitle(0x008000);
  t.ColorValue(0xFF0000);
  t.ColorValueLock(0xE0E0E0);
  if (maxTitle > 0) t.MaxTtlWidth(maxTitle);
}

// A value that does not convert to a number counts as 0, so callers for which 0 has a meaning must
// have vetted the row before.
double Num(const Variant& v) { return stx::CDbl(v).value_or(0); }
// Rounds and then clamps before the cast, since casting a double outside the 16-bit range is
// undefined: 40000 becomes 32767. The -1 of a list row without a choice passes through unchanged,
// and WriteDevice relies on that.
int16_t Int16(const Variant& v) {
  const double d = std::nearbyint(Num(v));
  return static_cast<int16_t>(std::clamp(d, -32768.0, 32767.0));
}

}  // namespace

void ViewFMass::Register() {
  // The code must equal MassC::kTypeCode. A driver of another class gets no window, as the cast
  // then gives null.
  drv::RegisterView(17, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* m = dynamic_cast<MassC*>(&d);
    if (!m) return nullptr;
    return std::make_unique<ViewFMass>(*m);
  });
}

// The window keeps a reference to the driver, not a share of it, so the driver must outlive the
// window. The handlers capture this, and they compare indexes with row numbers that stay at -1
// until BuildEditors has run.
ViewFMass::ViewFMass(MassC& drv) : Form("ViewFMass"), drv_(drv) {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int& Cancel, int UnloadMode) { FormQueryUnload(Cancel, UnloadMode); };
  OnDblClick = [this] { DevCoreCall::PrintForm(*this); };
  ParamDev.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { DevChange(i, v, s, ok); };
  // Кр and the pulse weight it gives are one coefficient: a text neither row can take is refused with the
  // coefficient rule's reason.
  ParamDev.OnRefused = [this](int16_t i, const std::string& text) {
    // The test for i >= 0 matters while the rows are not yet built: both row numbers are then -1
    // and would match an event that carries -1.
    if (i >= 0 && (i == mRowK || i == mRowPulse)) KPGuard::LetCell(Variant(text), 0, true, "Кр");
  };
  ParamUnit.OnChange = [this](int16_t i, Variant&, std::string&, bool&) { MarkChange(ParamUnit, i); };
  ParamTest.OnChange = [this](int16_t i, Variant&, std::string&, bool&) { MarkChange(ParamTest, i); };
  ParamExt.OnChange = [this](int16_t i, Variant&, std::string&, bool&) { MarkChange(ParamExt, i); };
  ParamTest.OnCmdPress = [this](int16_t i) { TestCmd(i); };
  ParamExt.OnCmdPress = [this](int16_t i) { ExtCmd(i); };
}

ViewFMass::~ViewFMass() = default;

void ViewFMass::Design() {
  BackColor(0x00E0FFFF);
  ForeColor(0x00008000);
  MaxButton(false);
  MinButton(false);
  ShowInTaskbar(false);
  SetFont(ui::MakeFont("Arial", 12, true));
  Move(4470, 3270, kW1 + kW2, 6000);
  EditorLook(ParamDev, 5700);
  EditorLook(ParamUnit, 6000);
  EditorLook(ParamTest, 6000);
  EditorLook(ParamCUM, 0);
  EditorLook(ParamSUM, 0);
  EditorLook(ParamExt, 0);
  for (QRNEdit* t : {&ParamDev, &ParamUnit, &ParamTest, &ParamExt}) t->CanEditValue(true);
  ParamDev.Move(0, 0, kW1, 300);
  ParamCUM.Move(kW1, 0, kW2, 300);
  ParamCUM.CanEditValue(false);
  ParamCUM.ViewOnly(true);
  ParamCUM.ColorValue(0x606000);
  ParamSUM.CanEditValue(false);
  ParamSUM.ViewOnly(true);
  ParamSUM.ColorValue(0x606000);
  ParamSUM.ColorValueLock(0xFF4040);
  ParamExt.ColorValueLock(0x606000);
  lblErrTtl.Caption("О ш и б к и  ");
  lblErrTtl.Alignment(ui::vbCenter);
  lblErrTtl.BackStyle(ui::vbTransparent);
  lblErrTtl.ForeColor(0x00C00000);
  lblErrTtl.Move(kW1, 0, kW2, 300);
  // Lamp 0 is the pattern of the row: Layout loads the others from the same array and spaces them
  // by their bit number.
  ui::Label& lamp = lblErr[0];
  // Wide enough for the two digits of bits 10 to 15 (the spacing leaves room for it).
  lamp.Move(0, 0, 360, 300);
  lamp.Caption("0");
  lamp.Alignment(ui::vbCenter);
  lamp.BackStyle(ui::vbTransparent);
  lamp.BackColor(0x00FFFFC0);
  lamp.ForeColor(0x808080);
  lamp.SetFont(ui::MakeFont("Arial", 12));
  TestLB.Visible(false);
  TestLB.SetFont(ui::MakeFont("Courier New", 14.25, true));
}

void ViewFMass::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  Topmost(true);
}

void ViewFMass::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

void ViewFMass::FormQueryUnload(int& /*Cancel*/, int /*UnloadMode*/) {
  // A test that runs sees the counter come down below 1 in its next wait and stops.
  --mTestCounter;
  // Layout loads lamps 2 to 15 again at the next opening, so they are dropped here. Lamp 0 belongs
  // to the design and stays, and lamp 1 does not exist.
  for (int i = 2; i <= 15; ++i)
    if (lblErr.Exists(i)) lblErr.Unload(i);
  // A minimized or maximized window does not report a place worth keeping, so the stored one is
  // left as it was.
  if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
}

// Sets every row and command number to -1, meaning not built. The event handlers drop negative
// indexes and EnableCommands skips negative commands, so nothing acts on numbers from an earlier
// build while the editors are being refilled. Any new row or command member has to join this list.
void ViewFMass::ResetItemIndexes() {
  for (int16_t* i :
       {&mRowAddr,    &mRowDelay,    &mRowOrder,   &mRowProcess,  &mRowDirection, &mRowMaxQ,     &mRowK,
        &mRowPulse,   &mRowMassUnit, &mRowVolUnit, &mRowDensUnit, &mRowTempUnit,  &mRowInterval, &mRowCount,
        &mRowErrT,    &mRowErrDens,  &mCmdRead,    &mCmdWrite,    &mCmdTest,      &mRowCumMass,  &mRowCumVol,
        &mRowCumDens, &mRowCumTemp,  &mRowSumMass, &mRowSumVol,   &mRowSumDens,   &mRowSumTemp,  &mRowPress,
        &mRowTemp,    &mRowDens,     &mCmdSetK,    &mCmdSave,     &mCmdRestore})
    *i = -1;
}

// ---------------------------------------------------------------------------------------------------- opening
void ViewFMass::BuildEditors() {
  // The last argument of add decides the kind of row: a type code makes a row for a typed value, a
  // list makes a row of choices. A choice row holds the zero-based position in its list, and -1
  // when nothing is chosen, so the order of the texts is part of the link to the registers.
  const Variant kInt = Type(2), kLng = Type(3), kSng = Type(4), kDbl = Type(5);
  auto add = [](QRNEdit& t, const char* title, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(t.AddItem(title, v, d));
  };
  ParamDev.Clear();
  mRowAddr = add(ParamDev, "Сетевой адрес", Variant(int16_t{0}), kInt);
  mRowDelay = add(ParamDev, "Задержка ответа", Variant(int16_t{0}), kInt);
  mRowOrder =
      add(ParamDev, "Порядок байт в числах Float", Variant(), List({"1-2 3-4", "3-4 1-2", "2-1 4-3", "4-3 2-1"}));
  // The position is not the register value here: 0 stands for register value 0 (mass) and 1 for 5
  // (volume). ReadDevice and WriteDevice do the conversion.
  mRowProcess = add(ParamDev, "Регистрируемый процесс", Variant(), List({"Массовый расход", "Объемный расход"}));
  mRowDirection =
      add(ParamDev, "Учет направления потока", Variant(),
          List({"Прямой", "Обратное", "Двунаправленный", "Абс. значение", "Инвер. прямой", "Инвер. двунаправл."}));
  mRowMaxQ = add(ParamDev, "Максимальный расход (л/ч)", Variant(0.0), kDbl);
  mRowK = add(ParamDev, "Конст. преобразования Кр (имп/л)", Variant(0.0f), kSng);
  mRowPulse = add(ParamDev, "Вес импульса (л/имп)", Variant(0.0f), kSng);
  for (int16_t r : {mRowMaxQ, mRowK, mRowPulse}) ParamDev.FloatFormat(r, 7);
  ParamDev.Caption("");
  ParamDev.RePaint();

  ParamUnit.Clear();
  mRowMassUnit = add(ParamUnit, "Массовый расход", Variant(), List(SplPubV::MassUnits().Names));
  mRowVolUnit = add(ParamUnit, "Объемный расход", Variant(), List(SplPubV::VolUnits().Names));
  mRowDensUnit = add(ParamUnit, "Плотность", Variant(), List(SplPubV::DensUnits().Names));
  // The order must follow the unit codes 32 to 35, because the position is obtained by subtracting
  // 32 from the register.
  mRowTempUnit = add(ParamUnit, "Температура", Variant(),
                     List({"Градус Цельсия (°C)", "Градус Фаренгейта (°F)", "Градус Ранкина (°Ra)", "Кельвин (K)"}));
  ParamUnit.Caption("Единицы измерения");
  ParamUnit.RePaint();

  const CfgGlobals& c = Cfg();
  ParamTest.Clear();
  // The test's settings come from the program's configuration, not from the transmitter, and
  // WriteDevice stores them back there.
  mRowInterval = add(ParamTest, "Интервал между замерами (с)", Variant(c.MassTestInterval), kLng);
  mRowCount = add(ParamTest, "Количество замеров", Variant(c.MassTestCount), kLng);
  mRowErrT = add(ParamTest, "Абс. погрешность по температуре  (°С)", Variant(c.MassTestErrT), kDbl);
  mRowErrDens = add(ParamTest, "Абс. погрешность по плотности (кг/л)", Variant(c.MassTestErrDens), kDbl);
  ParamTest.Caption("Тест");
  mCmdRead = static_cast<int16_t>(ParamTest.AddCmd("Читать"));
  mCmdWrite = static_cast<int16_t>(ParamTest.AddCmd("Записать"));
  mCmdTest = static_cast<int16_t>(ParamTest.AddCmd("Тест"));
  ParamTest.RePaint();

  ParamCUM.Clear();
  mRowCumMass = add(ParamCUM, "Массовый расход", Variant(0.0f), kSng);
  mRowCumVol = add(ParamCUM, "Объемный расход (Амер.миллигал./сутки)", Variant(0.0f), kSng);
  mRowCumDens = add(ParamCUM, "Плотность", Variant(0.0f), kSng);
  mRowCumTemp = add(ParamCUM, "Температура", Variant(0.0f), kSng);
  ParamCUM.Caption("Измерения (текущие ед. изм.)");
  for (int16_t r : {mRowCumMass, mRowCumVol, mRowCumDens}) ParamCUM.FloatFormat(r, 7);
  ParamCUM.FloatFormat(mRowCumTemp, 4);
  ParamCUM.RePaint();

  ParamSUM.Clear();
  mRowSumMass = add(ParamSUM, "Массовый расход (кг/ч)", Variant(0.0f), kSng);
  mRowSumVol = add(ParamSUM, "Объемный расход (л/ч)", Variant(0.0f), kSng);
  mRowSumDens = add(ParamSUM, "Плотность (кг/л)", Variant(0.0f), kSng);
  mRowSumTemp = add(ParamSUM, "Температура (°С)", Variant(0.0f), kSng);
  ParamSUM.Caption("Измерения (стандартные ед. изм.)");
  for (int16_t r : {mRowSumMass, mRowSumVol, mRowSumDens}) ParamSUM.FloatFormat(r, 7);
  ParamSUM.FloatFormat(mRowSumTemp, 4);
  ParamSUM.RePaint();

  ParamExt.Clear();
  mRowPress = add(ParamExt, "Избыточное давление (МПа)", Variant(0.0f), kSng);
  mRowTemp = add(ParamExt, "Температура (°С)", Variant(0.0f), kSng);
  mRowDens = add(ParamExt, "Плотность (кг/л)", Variant(0.0f), kSng);
  ParamExt.Caption("Незав. измерения на установке");
  mCmdSetK = static_cast<int16_t>(ParamExt.AddCmd("Установить Кр"));
  mCmdSave = static_cast<int16_t>(ParamExt.AddCmd("Запомнить"));
  mCmdRestore = static_cast<int16_t>(ParamExt.AddCmd("Восстановить"));
  ParamExt.CanEdit(mRowPress, true);
  ParamExt.CanEdit(mRowTemp, true);
  // Density is worked out from pressure and temperature in ReadDevice, so the operator may enter
  // those two but not the result.
  ParamExt.CanEdit(mRowDens, false);
  ParamExt.RePaint();
}

// Needs the rows built, since the editors' heights decide everything. The left column is stacked
// from the top; the right column is stacked so that its last editor ends level with the test
// editor, which leaves the space above it for the error title and the lamps.
void ViewFMass::Layout() {
  const double w1 = ParamDev.Width(), w2 = ParamCUM.Width();
  ParamDev.Move(0, 0, w1, ParamDev.Height());
  ParamUnit.Move(0, ParamDev.Top() + ParamDev.Height() + 30, w1, ParamUnit.Height());
  ParamTest.Move(0, ParamUnit.Top() + ParamUnit.Height() + 30, w1, ParamTest.Height());
  const double b = ParamTest.Top() + ParamTest.Height();
  const double top = b - ParamCUM.Height() - 30 - ParamSUM.Height() - 30 - ParamExt.Height();
  ParamCUM.Move(w1, top, w2, ParamCUM.Height());
  ParamSUM.Move(w1, ParamCUM.Top() + ParamCUM.Height() + 30, w2, ParamSUM.Height());
  ParamExt.Move(w1, ParamSUM.Top() + ParamSUM.Height() + 30, w2, ParamExt.Height());
  lblErrTtl.Move(w1, ParamDev.Top(), w2, lblErrTtl.Height());
  const double y = ParamDev.Top() + lblErrTtl.Height() + 30;
  const auto& texts = mass::StatusBitTexts();
  // The width is shared among the lamps, one fewer than the texts, plus half a step of margin.
  // With 16 texts and a width of 7575 the step is 7575 / 16.5, about 459, so lamps 360 wide do not
  // touch.
  const double step = w2 / (static_cast<double>(texts.size() - 1) + 1.5);
  double x = w1;
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    // Bit 1 has no lamp. ShowErrBits skips it as well and masks it out of the title's colour, so
    // the two methods must change together.
    if (i == 1) continue;
    ui::Label& lamp = i == 0 ? lblErr[0] : lblErr.Load(i);
    lamp.Caption(std::to_string(i));
    lamp.ToolTipText(texts[static_cast<size_t>(i)]);
    lamp.Move(x, y, lamp.Width(), lamp.Height());
    lamp.Visible(true);
    x += step;
  }
  const double h = std::max(b, y);
  // Width less ScaleWidth is the frame, which has to be added because the columns measure only the
  // inside of the form.
  const double W = w1 + w2 + (Width() - ScaleWidth());
  const double H = h + (Height() - ScaleHeight());
  // Only the position is taken from the stored record; the size follows from the rows. The right
  // and bottom edges are corrected first and the left and top last, so a window larger than the
  // screen still shows its upper left corner. On a screen 19200 wide, a window of 14865 stored at
  // 6000 moves to 4335. The correction is made in the stored record itself.
  if (SavedPlace(kSlot, *this) && WinPos()[static_cast<size_t>(kSlot)].Width > 0) {
    WinPosRec& p = WinPos()[static_cast<size_t>(kSlot)];
    const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight();
    if (p.Left + W > sw) p.Left = static_cast<float>(sw - W);
    if (p.Left < 0) p.Left = 0;
    if (p.Top + H > sh) p.Top = static_cast<float>(sh - H);
    if (p.Top < 0) p.Top = 0;
    Move(p.Left, p.Top, W, H);
  } else {
    Move(Left(), Top(), W, H);
  }
}

// The order is fixed: the numbers are reset before the rows are built, Layout needs the built
// heights, and ReadDevice needs both rows and lamps. The sensor is kept as a plain pointer, so it
// must live as long as the window uses it.
void ViewFMass::CreateView(OvSensor& snr) {
  mSnr = &snr;
  ResetItemIndexes();
  BuildEditors();
  Layout();
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Ожидаем завершения операции чтения прибора " + stx::vbCrLf);
  ReadDevice();
  DevCoreCall::ShowMsg("");
  mTestCounter = 0;
}

// ---------------------------------------------------------------------------------------------------- state
void ViewFMass::EnableCommands(bool flag) {
  // The flag is also what WriteDevice checks before it sends anything. The read command is left
  // out on purpose of this lock: after a failure, reading again is the way to unlock the others.
  mCommandsEnabled = flag;
  for (int16_t c : {mCmdWrite, mCmdTest})
    if (c >= 0) ParamTest.CmdEnabled(c, flag);
  for (int16_t c : {mCmdSetK, mCmdSave, mCmdRestore})
    if (c >= 0) ParamExt.CmdEnabled(c, flag);
}

// Only the low 16 bits count, so a status widened from a negative 16-bit number reads the same.
// For 0x0402, lamp 10 lights and the title is coloured; for 0x0002 alone the mask 0xFFFD leaves 0,
// and the title stays grey.
void ViewFMass::ShowErrBits(int32_t bits) {
  lblErrTtl.ForeColor((bits & 0xFFFD) != 0 ? ParamCUM.ColorCaption() : 0xC0C0C0);
  for (int i = 0; i <= 15; ++i) {
    if (i == 1 || !lblErr.Exists(i)) continue;
    ui::Label& lamp = lblErr[i];
    if ((bits & (1 << i)) != 0) {
      lamp.BackStyle(ui::vbOpaque);
      lamp.ForeColor(0x0000FF);
      lamp.FontBold(true);
    } else {
      lamp.BackStyle(ui::vbTransparent);
      lamp.ForeColor(0x808080);
      lamp.FontBold(false);
    }
  }
}

void ViewFMass::Busy() {
  // Calls nest: WriteDevice is still busy when it calls ReadDevice. Only the outermost call saves
  // the colour, as an inner one would save the grey and the window would never get its own colour
  // back.
  if (mBusyDepth++ > 0) return;
  mKeptBack = BackColor();
  BackColor(kGrey);
  for (QRNEdit* t : {&ParamDev, &ParamUnit, &ParamTest, &ParamCUM, &ParamSUM, &ParamExt}) t->ColorBack(kGrey);
  Enabled(false);
}

void ViewFMass::Free() {
  // Restores at the last matching call only; a surplus call at depth 0 does nothing. Every path
  // that called Busy must reach Free, or the window stays disabled.
  if (mBusyDepth == 0 || --mBusyDepth > 0) return;
  for (QRNEdit* t : {&ParamDev, &ParamUnit, &ParamTest, &ParamCUM, &ParamSUM, &ParamExt}) t->ColorBack(mKeptBack);
  BackColor(mKeptBack);
  Enabled(true);
}

// Factor between the transmitter's flow unit and the litre-based rows. Process 0 takes the mass
// unit, any other the volume unit. Both come from the cache slots, so once WriteDevice has staged
// a new process or unit the answer changes; it is asked for before the staging.
double ViewFMass::FlowUnitFactor() const {
  const int16_t p = drv_.MRegWInt(MassC::kProcess);
  return SplPubV::UnitFactor(p != 0, p == 0 ? drv_.MRegWInt(MassC::kMassUnit) : drv_.MRegWInt(MassC::kVolUnit));
}

// The measured water temperature is used when the temperature input is on and the counter's
// GetFRTrmr answers true; in all other cases the set temperature is.
double ViewFMass::RigTemperature() {
  if (SplPubV::Inputs().UseTempInput > 0) {
    if (auto counter = CounterUnitPtr(); counter && counter->GetFRTrmr()) return SplPubV::Water().WaterTemp;
  }
  return SplPubV::Water().WaterTempSet;
}

// ---------------------------------------------------------------------------------------------------- reading
void ViewFMass::ReadDevice() {
  EnableCommands(false);
  Busy();
  const bool ok = drv::ViewRead(
      drv_.CommDev(), [this] { return drv_.ReadForView(mSnr); }, {}, &mUnread);
  if (ok) {
    Caption(mSnr ? mSnr->DevName() + "  №" + std::to_string(drv_.MRegRLng(MassC::kSerial)) : "MICRO MOTION");
    ParamDev.MarkClear();
    ParamDev.Value(mRowAddr, Variant(drv_.MRegWInt(MassC::kAddress)));
    ParamDev.Value(mRowDelay, Variant(drv_.MRegWInt(MassC::kDelay)));
    ParamDev.Value(mRowOrder, Variant::FromLong(drv_.MRegWInt(MassC::kByteOrder)));
    const int16_t p = drv_.MRegWInt(MassC::kProcess);
    if (mSnr) mSnr->DModeShort(p != 0);
    ParamDev.Value(mRowProcess, Variant::FromLong(p == 0 ? 0 : 1));
    // Keeps the sensor's signal mode in step with the process: modes 0 and 1 go with volume, 4 and
    // 5 with mass. A sensor in mode 1 whose transmitter registers mass goes to 5, and back to 1
    // when it registers volume. Other modes are left alone.
    if (mSnr) {
      const int32_t sm = mSnr->SignalMode();
      if (p == 0 && (sm == 0 || sm == 1)) mSnr->SignalMode(sm + 4);
      if (p != 0 && (sm == 4 || sm == 5)) mSnr->SignalMode(sm - 4);
    }
    ParamDev.Value(mRowDirection, Variant::FromLong(drv_.MRegWInt(MassC::kDirection)));
    // The row is in litres per hour while the sensor holds the flow per minute, hence the 60 here
    // and the division in WriteDevice.
    ParamDev.Value(mRowMaxQ, Variant(mSnr ? mSnr->MaxQ() * 60 : 0.0));
    const double f = FlowUnitFactor();
    // The constant is multiplied by the factor and the pulse weight divided by it, so the two stay
    // reciprocal. With a factor of 0.5, 2000 shows as 1000 and 0.0005 as 0.001. A factor that is
    // not above 0 gives a pulse weight of 0 instead of a division by zero.
    ParamDev.Value(mRowK, Variant(static_cast<float>(drv_.MRegWSng(MassC::kK) * f)));
    ParamDev.Value(mRowPulse, Variant(f > 0 ? static_cast<float>(drv_.MRegWSng(MassC::kPulse) / f) : 0.0f));

    ParamUnit.MarkClear();
    // The positions are kept because the registers hold unit codes, and WriteDevice compares
    // positions to see what changed. A code outside the table gives -1, which leaves the row
    // without a choice.
    mMassUnitIndex = SplPubV::MassUnits().Find(drv_.MRegWInt(MassC::kMassUnit));
    mVolUnitIndex = SplPubV::VolUnits().Find(drv_.MRegWInt(MassC::kVolUnit));
    mDensUnitIndex = SplPubV::DensUnits().Find(drv_.MRegWInt(MassC::kDensUnit));
    const int32_t t = drv_.MRegWInt(MassC::kTempUnit) - 32;
    mTempUnitIndex = t >= 0 && t <= 3 ? t : -1;
    ParamUnit.Value(mRowMassUnit, Variant::FromLong(mMassUnitIndex));
    ParamUnit.Value(mRowVolUnit, Variant::FromLong(mVolUnitIndex));
    ParamUnit.Value(mRowDensUnit, Variant::FromLong(mDensUnitIndex));
    ParamUnit.Value(mRowTempUnit, Variant::FromLong(mTempUnitIndex));

    const CfgGlobals& c = Cfg();
    ParamTest.MarkClear();
    ParamTest.Value(mRowInterval, Variant(c.MassTestInterval));
    ParamTest.Value(mRowCount, Variant(c.MassTestCount));
    ParamTest.Value(mRowErrT, Variant(c.MassTestErrT));
    ParamTest.Value(mRowErrDens, Variant(c.MassTestErrDens));
    ShowErrBits(drv_.MRegRInt(MassC::kStatus));

    const auto& mu = SplPubV::MassUnits();
    const auto& vu = SplPubV::VolUnits();
    const auto& du = SplPubV::DensUnits();
    const auto& tu = SplPubV::TempUnitNames();
    // With an unknown unit the caption from BuildEditors stays, without a unit in brackets.
    if (mMassUnitIndex != -1) ParamCUM.ItemCaption(mRowCumMass, "Массовый расход (" + mu.Name(mMassUnitIndex) + ")");
    if (mVolUnitIndex != -1) ParamCUM.ItemCaption(mRowCumVol, "Объемный расход (" + vu.Name(mVolUnitIndex) + ")");
    if (mDensUnitIndex != -1) ParamCUM.ItemCaption(mRowCumDens, "Плотность (" + du.Name(mDensUnitIndex) + ")");
    if (mTempUnitIndex != -1 && static_cast<size_t>(mTempUnitIndex) < tu.size())
      ParamCUM.ItemCaption(mRowCumTemp, "Температура (" + tu[static_cast<size_t>(mTempUnitIndex)] + ")");
    // The slots run mass, density, temperature, volume, which is not the order of the rows on the
    // screen.
    const float mass = drv_.MRegRSng(MassC::kReadings), dens = drv_.MRegRSng(MassC::kReadings + 1),
                temp = drv_.MRegRSng(MassC::kReadings + 2), vol = drv_.MRegRSng(MassC::kReadings + 3);
    ParamCUM.Value(mRowCumMass, Variant(mass));
    ParamCUM.Value(mRowCumVol, Variant(vol));
    ParamCUM.Value(mRowCumDens, Variant(dens));
    ParamCUM.Value(mRowCumTemp, Variant(temp));
    ParamSUM.MarkClear();
    // A unit without a factor makes the standard reading 0, so a figure in an unknown unit does
    // not appear under a kg/h or l/h title.
    ParamSUM.Value(mRowSumMass, Variant(static_cast<float>(mass * mu.Factor(mMassUnitIndex).value_or(0))));
    ParamSUM.Value(mRowSumVol, Variant(static_cast<float>(vol * vu.Factor(mVolUnitIndex).value_or(0))));
    ParamSUM.Value(mRowSumDens, Variant(static_cast<float>(mass::DensityKgL(mDensUnitIndex, dens))));
    ParamSUM.Value(mRowSumTemp, Variant(static_cast<float>(mass::TemperatureC(mTempUnitIndex, temp))));

    ParamExt.MarkClear();
    const auto& w = SplPubV::Water();
    ParamExt.Value(mRowPress, Variant(static_cast<float>(w.WaterPressureSet)));
    const double T = RigTemperature();
    ParamExt.Value(mRowTemp, Variant(static_cast<float>(T)));
    // The temperature is read back from the row, so the density belongs to the value shown. The
    // pressure row is gauge pressure in MPa, so air pressure, divided by 1000, is added to make it
    // absolute: 101.3 and 0.3 give 0.4013. The final division by 1000 turns kg/m³ into kg/l.
    const double T2 = Num(ParamExt.Value(mRowTemp));
    ParamExt.Value(mRowDens,
                   Variant(static_cast<float>(
                       RulM::WaterDensity(T2, SplPubV::Ambient().AirPressure / 1000 + w.WaterPressureSet) / 1000)));
  }
  Free();
  EnableCommands(ok);
  mKChanged = false;
}

// ---------------------------------------------------------------------------------------------------- writing
void ViewFMass::WriteDevice() {
  // After a failed exchange the caches cannot tell what the transmitter holds, and the comparisons
  // below would pick the wrong groups.
  if (!mCommandsEnabled) {
    ui::MsgBox(std::string("Записывать в прибор можно только, если успешно") + stx::vbCrLf +
                   "завершена последняя операция чтения/записи.",
               ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
    return;
  }
  // The transmitter's Кр sets the pulses the runs count over the row's weight: what they read moves with it at every
  // flow, so it passes the coefficient rule against the one it holds, with that change, before anything is written.
  // Declined, the rows show the transmitter's own again.
  if (mKChanged) {
    const double f = FlowUnitFactor();
    if (!KPGuard::LetScale(drv_.MRegWSng(MassC::kK) * f, Num(ParamDev.Value(mRowK)), "Кр")) {
      ParamDev.Value(mRowK, Variant(static_cast<float>(drv_.MRegWSng(MassC::kK) * f)));
      ParamDev.Value(mRowPulse, Variant(f > 0 ? static_cast<float>(drv_.MRegWSng(MassC::kPulse) / f) : 0.0f));
      mKChanged = false;
      return;
    }
  }
  Busy();
  const double v = Num(ParamDev.Value(mRowMaxQ)) / 60;
  // The threshold keeps the sensor's value from being replaced by rounding left over from the
  // conversion to hours and back.
  if (mSnr && std::fabs(v - mSnr->MaxQ()) > 0.001) mSnr->MaxQ(v);
  CfgGlobals& c = Cfg();
  c.MassTestInterval = static_cast<int32_t>(std::nearbyint(Num(ParamTest.Value(mRowInterval))));
  c.MassTestCount = static_cast<int32_t>(std::nearbyint(Num(ParamTest.Value(mRowCount))));
  c.MassTestErrT = Num(ParamTest.Value(mRowErrT));
  c.MassTestErrDens = Num(ParamTest.Value(mRowErrDens));
  ParamTest.MarkClear();
  // These rows become the set values only while the matching input is off; with it on, they are
  // not the operator's to set.
  if (SplPubV::Inputs().UsePressInput == 0) SplPubV::Water().WaterPressureSet = Num(ParamExt.Value(mRowPress));
  if (SplPubV::Inputs().UseTempInput == 0) SplPubV::Water().WaterTempSet = Num(ParamExt.Value(mRowTemp));

  int32_t flagw = 0;
  // A list row that shows no choice (the transmitter holds a value outside the list) is not written: -1 is no
  // value the transmitter knows.
  const int16_t proc = Int16(ParamDev.Value(mRowProcess));
  // Choice 1 is stored as 5. A new process also marks the constant as changed, so its group goes
  // out too: process and K give flags 1 + 32 = 33, and a new delay adds 16, making 49.
  if (proc >= 0 && 5 * proc != drv_.MRegWInt(MassC::kProcess)) {
    drv_.MRegWInt(MassC::kProcess, static_cast<int16_t>(5 * proc));
    mKChanged = true;
    flagw |= MassC::kGrpProcess;
  }
  const int16_t dir = Int16(ParamDev.Value(mRowDirection));
  if (dir >= 0 && dir != drv_.MRegWInt(MassC::kDirection)) {
    drv_.MRegWInt(MassC::kDirection, dir);
    flagw |= MassC::kGrpDirection;
  }
  const int32_t mi = Int16(ParamUnit.Value(mRowMassUnit));
  // Compared with the position from the last read; the table then turns the new position into the
  // unit code the register takes. All four units share one group, so a change in one of them
  // raises the same flag.
  if (mi >= 0 && mi != mMassUnitIndex) {
    drv_.MRegWInt(MassC::kMassUnit, static_cast<int16_t>(SplPubV::MassUnits().Codes[static_cast<size_t>(mi)]));
    flagw |= MassC::kGrpUnits;
  }
  const int32_t di = Int16(ParamUnit.Value(mRowDensUnit));
  if (di >= 0 && di != mDensUnitIndex) {
    drv_.MRegWInt(MassC::kDensUnit, static_cast<int16_t>(SplPubV::DensUnits().Codes[static_cast<size_t>(di)]));
    flagw |= MassC::kGrpUnits;
  }
  const int32_t ti = Int16(ParamUnit.Value(mRowTempUnit));
  // The unit codes are consecutive from 32, so the position is compared with and stored as code
  // less 32, without a table.
  if (ti >= 0 && ti != drv_.MRegWInt(MassC::kTempUnit) - 32) {
    drv_.MRegWInt(MassC::kTempUnit, static_cast<int16_t>(ti + 32));
    flagw |= MassC::kGrpUnits;
  }
  const int32_t vi = Int16(ParamUnit.Value(mRowVolUnit));
  if (vi >= 0 && vi != mVolUnitIndex) {
    drv_.MRegWInt(MassC::kVolUnit, static_cast<int16_t>(SplPubV::VolUnits().Codes[static_cast<size_t>(vi)]));
    flagw |= MassC::kGrpUnits;
  }
  // A typed row has no empty choice, so there is no test for -1; DevChange has already refused
  // addresses the transmitter does not take.
  const int16_t addr = Int16(ParamDev.Value(mRowAddr));
  if (addr != drv_.MRegWInt(MassC::kAddress)) {
    drv_.MRegWInt(MassC::kAddress, addr);
    flagw |= MassC::kGrpAddress;
  }
  const int16_t order = Int16(ParamDev.Value(mRowOrder));
  if (order >= 0 && order != drv_.MRegWInt(MassC::kByteOrder)) {
    drv_.MRegWInt(MassC::kByteOrder, order);
    flagw |= MassC::kGrpOrder;
  }
  const int16_t delay = Int16(ParamDev.Value(mRowDelay));
  // The delay has no group of its own: it travels with the byte order, so a change in either one
  // raises the same flag.
  if (delay != drv_.MRegWInt(MassC::kDelay)) {
    drv_.MRegWInt(MassC::kDelay, delay);
    flagw |= MassC::kGrpOrder;
  }
  if (mKChanged) {
    drv_.MRegWSng(MassC::kK, static_cast<float>(Num(ParamDev.Value(mRowK))));
    flagw |= MassC::kGrpK;
  }
  // With no difference found nothing is sent, though the maximum flow and the test settings above
  // have been stored by then.
  if (flagw != 0) {
    if (mSnr) mSnr->StandartSet(-1);
    const bool r = drv_.WriteFromView(mSnr, flagw);
    EnableCommands(r);
    // On success the read replaces the staged values with what the transmitter reports, clears
    // mKChanged and decides about the commands itself. On failure the staged values remain in the
    // caches, so the commands are locked until a read brings the caches back in line.
    if (r) {
      ReadDevice();
    } else {
      const auto& line = drv_.CommDev();
      ui::MsgBox(std::string("Ошибка при записи в прибор") + stx::vbCrLf + stx::vbCrLf +
                     (line ? line->ErrMsg() : std::string()),
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "WriteFromView");
      EnableCommands(false);
    }
  }
  Free();
}

void ViewFMass::SetKFactor() {
  const auto q = static_cast<float>(Num(ParamDev.Value(mRowMaxQ)));
  if (q > 0) {
    // Chooses the constant so that the maximum flow gives at most 1.008e7 pulses per hour, which
    // is 2800 per second; rounding down keeps it from going over. A maximum of 7200 l/h gives 1400
    // pulses per litre. WriteDevice then puts the result through the coefficient rule.
    ParamDev.Value(mRowK, Variant(static_cast<float>(std::floor(1.008e7 / q))));
    mKChanged = true;
    WriteDevice();
  } else {
    ui::MsgBox("Не задан максимальный расход", ui::vbExclamation | ui::vbOKOnly);
  }
}

// ---------------------------------------------------------------------------------------------------- events
void ViewFMass::DevChange(int16_t Index, Variant& v, std::string& /*s*/, bool& Ok) {
  if (Index < 0) return;
  if (Index == mRowK || Index == mRowPulse) {
    const double x = Num(v);
    if (x <= 0) {
      Ok = false;
      // The rule's own reason for a Кр of 0 or below (the meter would show no flow, or a reversed one).
      KPGuard::Let(0, x, "Кр");
    } else {
      // The two rows are reciprocals, so an edit in one fills the other: 1000 pulses per litre
      // gives 0.001 litres per pulse. The check above has excluded zero, so the division is
      // defined.
      ParamDev.Value(Index == mRowK ? mRowPulse : mRowK, Variant(static_cast<float>(1 / x)));
      mKChanged = true;
    }
  } else if (Index == mRowMaxQ) {
    // The constant follows from the maximum flow: one of 0 or below is refused with words, the edit left open.
    if (drv::SayRefused(drv::PositiveRefusal(ParamDev.ItemCaption(Index), v))) Ok = false;
  } else if (Index == mRowAddr) {
    // 0 is the broadcast every transmitter on the line obeys, and the row's address byte ends at 246.
    if (drv::SayRefused(drv::NodeRefusal(ParamDev.ItemCaption(Index), v))) Ok = false;
  }
  if (Ok) ParamDev.ItemColorVal(Index, kRed);
}

void ViewFMass::MarkChange(QRNEdit& t, int16_t Index) {
  if (Index >= 0) t.ItemColorVal(Index, kRed);
}

void ViewFMass::TestCmd(int16_t Index) {
  if (Index < 0) return;
  if (Index == mCmdRead)
    ReadDevice();
  else if (Index == mCmdWrite) {
    // The object lives to the end of this branch, so the coefficient checks made inside
    // WriteDevice run while the command is named.
    const KPGuard::Command command("Записать");
    WriteDevice();
  } else if (Index == mCmdTest)
    RunTest();
}

void ViewFMass::ExtCmd(int16_t Index) {
  if (Index < 0) return;
  if (Index == mCmdSetK) {
    // Held until SetKFactor returns, which includes the write it starts.
    const KPGuard::Command command("Установить Кр");
    SetKFactor();
  } else if (Index == mCmdSave)
    SaveParams();
  else if (Index == mCmdRestore)
    RestoreParams();
}
