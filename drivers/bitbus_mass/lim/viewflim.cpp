/*
 * Shows and edits one channel of the LIM meter in a modal window made of three row editors and a
 * strip of error lamps. CreateView reads the meter through the driver, builds the rows and lamps,
 * and reads again once the rows exist. Values pass through the driver's register image, and the
 * editors' events come back to the window's handlers. A row or command is known by the index its
 * editor returned, with -1 for one that is absent, so indexes have to be reset whenever an editor
 * is cleared. The geometry editor is shared: it holds either the rows of the current sensor scheme
 * or the template form.
 */
#include "drivers/bitbus_mass/lim/viewflim.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "link/rs232qrn.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr ui::Color kFormBack = 0xFFC0C0;

// An empty text gives one empty element and a trailing comma adds an empty last one, so the result
// is never empty.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> r;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(',', from);
    r.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return r;
    from = at + 1;
  }
}

// Sets the look common to the three editors; a caller that wants something different has to set it
// after this call, as Design does for the geometry caption.
void EditorLook(QRNEdit& t, double maxTitle) {
  t.Delimiter(",");
  t.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  t.FontTitle(ui::MakeFont("Arial", 12, true));
  t.FontValue(ui::MakeFont("Arial", 12, true));
  t.FontCommand(ui::MakeFont("Arial", 12, true));
  t.ColorBack(kFormBack);
  t.ColorBkSlt(0xC0C000);
  t.ColorCaption(0xC0FFFF);
  t.ColorCmdFr(0x80C0FF);
  t.ColorTitle(0x8000);
  t.ColorValue(0xC00000);
  t.ColorValueLock(0x404040);
  t.MaxTtlWidth(maxTitle);
}

}  // namespace

// Ties the window to the driver's type code. The factory returns null for a device of another
// class, and the window keeps a reference to the driver, which must therefore outlive it.
void ViewFLIM::Register() {
  drv::RegisterView(OvLIMC::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* lim = dynamic_cast<OvLIMC*>(&d);
    if (!lim) return nullptr;
    return std::make_unique<ViewFLIM>(*lim);
  });
}

// The handlers capture this, so they are valid only as long as the window itself.
ViewFLIM::ViewFLIM(OvLIMC& drv) : Form("ViewFLIM"), drv_(drv) {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnDblClick = [this] { DevCoreCall::PrintForm(*this); };
  ParamDev.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { DevChange(i, v, s, ok); };
  // The pulse constant is a coefficient of the readings: a text its row cannot take is refused with the rule's
  // reason, not kept in the editor without a word.
  ParamDev.OnRefused = [this](int16_t i, const std::string& text) {
    // The test for i >= 0 matters because mRowKp is -1 while the row does not exist, and an index
    // of -1 would otherwise match it.
    if (i >= 0 && i == mRowKp) PulseGuard::SayRefused(text, ParamDev.ItemCaption(i), kKpScale);
  };
  ParamDev.OnCmdPress = [this](int16_t i) { DevCmdPress(i); };
  ParamExt.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { ExtChange(i, v, s, ok); };
  ParamGmc.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { GmcChange(i, v, s, ok); };
  ParamGmc.OnCmdPress = [this](int16_t i) { GmcCmdPress(i); };
}

ViewFLIM::~ViewFLIM() = default;

void ViewFLIM::Design() {
  BackColor(kFormBack);
  MaxButton(false);
  MinButton(false);
  SetFont(ui::MakeFont("Arial", 12, true));
  // Where the window stands while its slot has no saved place.
  Move(600, 600, 13560, 8000);
  EditorLook(ParamDev, 6300);
  EditorLook(ParamExt, 4200);
  EditorLook(ParamGmc, 4200);
  // Must follow EditorLook, which would otherwise overwrite this caption font and colour.
  ParamGmc.FontCaption(ui::MakeFont("Times New Roman", 15.75, true, true));
  ParamGmc.ColorCaption(0x4040);
  ParamDev.Move(0, 0, 6960, 300);
  ParamExt.Move(6960, 0, 6600, 300);
  ParamGmc.Move(6960, 720, 6600, 300);
  lblErrTtl.Move(6960, 360, 1200, 300);
  lblErrTtl.Caption("  Ошибки  ");
  lblErrTtl.BackStyle(ui::vbTransparent);
  lblErrTtl.ForeColor(0xC00000);
  // Lamp 0 is set up here; CreateView asks for lamps 0 to 3, and closing unloads them down to 1,
  // so this one remains for the next opening.
  ui::Label& lamp = lblErr[0];
  lamp.Move(0, 0, 240, 300);
  lamp.Caption("0");
  lamp.Alignment(ui::vbCenter);
  lamp.BackStyle(ui::vbTransparent);
  lamp.BackColor(0xFFFFC0);
  lamp.ForeColor(0x808080);
  lamp.SetFont(ui::MakeFont("Arial", 12));
}

void ViewFLIM::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  // Remembers the normal colour, which Free and AcceptTemplate put back after the window has been
  // grey.
  mBackColor = BackColor();
  Topmost(true);
}

void ViewFLIM::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

// Undoes what CreateView set up. The lamps are unloaded from the highest index down, so UBound is
// read once and the loop never meets a removed element.
void ViewFLIM::FormQueryUnload() {
  for (int i = lblErr.UBound(); i >= 1; --i) {
    lblErr[i].Visible(false);
    lblErr.Unload(i);
  }
  // A minimised or maximised window does not have the coordinates of its normal place, so these
  // are not stored.
  if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
  // The row belongs to the caller; the pointer is dropped so that nothing reaches it after
  // closing.
  mSnr = nullptr;
}

// ---------------------------------------------------------------------------------------------------- lists
Variant ViewFLIM::List(const std::vector<std::string>& texts) {
  // An array given to AddItem in place of a type code makes the row a choice from these texts,
  // with the position as its value.
  return Variant(Variant::Array(texts.begin(), texts.end()));
}
// Narrows without clamping, unlike RowInt16, so it is meant for values that already fit 16 bits.
Variant ViewFLIM::I16(int32_t v) { return Variant(static_cast<int16_t>(v)); }
Variant ViewFLIM::Sng(float v) { return Variant(v); }

// Text that is not a number counts as 0. The value is rounded before it is clamped: 2.5 gives 2,
// 3.5 gives 4, and 40000 gives 32767 instead of wrapping to a negative number.
int16_t ViewFLIM::RowInt16(const QRNEdit& t, int16_t row) {
  // The default rounding of the floating point unit takes a half to the even neighbour.
  const double v = std::nearbyint(stx::CDbl(t.Value(row)).value_or(0));
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// Text that is not a number gives 0, so the caller cannot tell it from a typed zero.
float ViewFLIM::RowSingle(const QRNEdit& t, int16_t row) {
  return static_cast<float>(stx::CDbl(t.Value(row)).value_or(0));
}

// Position k stands for the divisor 50 - k, so the 47 entries run from 200 kHz (divisor 50) to
// 2500 kHz (divisor 4).
std::vector<std::string> ViewFLIM::ProbeFrequencies() {
  std::vector<std::string> r;
  for (int k = 0; k <= 46; ++k) {
    const int n = 50 - k;
    // 10000 / n kHz, a half rounded up.
    r.push_back(std::to_string((20000 + n) / (2 * n)) + " кГц");
  }
  return r;
}

// The position is the scheme number that ShowGeometry switches on, 1 to 5, so the order must not
// change.
std::vector<std::string> ViewFLIM::SchemeTexts() {
  return {"Пусто", "Z-схема", "V-схема", "Диаметр", "Хорда", "U-колено"};
}

// The position is the material code: ShowGeometry puts WInt slot 27 into the row as it stands, and
// the template stores the same number. New entries may not be inserted in the middle.
std::vector<std::string> ViewFLIM::WallMaterials() {
  return Split(std::string("Ст.углер.,Ст.нерж,Чугун I,Чугун II,Латунь,Полистирол,Полиамид,Стекло пир.,") +
               "Стекло кр.,Стекло фл.,Стекло кв.,Полихлор.,Плексиглас,Тефлон,Другой");
}

// The position is the code held in WInt slot 28. Position 0 means no lining, and ShowGeometry
// locks the thickness row for it.
std::vector<std::string> ViewFLIM::LiningMaterials() {
  return Split(
      "Нет,Стекло пир,Стекло кр.,Стекло фл.,Стекло кв.,Полистирол,Полиамид,Полихлор.,Полиэтилен,Плексиглас,Тефлон,"
      "Другое");
}

// The cases follow the order of the output type list in CreateView: off, logical, pulse,
// frequency. Type 0 gets a single blank entry, and an unknown type gets an empty list.
std::vector<std::string> ViewFLIM::OutputLinks(int32_t t) {
  switch (t) {
    case 0:
      return {" "};
    case 1:
      return Split("Нет,Знак потока,Нет УЗС,Q > Qв.у.,Q < Qн.у.");
    case 2:
      return Split("Нет,V+,V-,Vсумм");
    case 3:
      return Split("Нет,Q+,Q-,|Q|");
    default:
      return {};
  }
}

// ---------------------------------------------------------------------------------------------------- the frame
void ViewFLIM::CreateView(OvSensor& snr) {
  // The form is loaded first, since the lines below work on its controls.
  Load();
  mSnr = &snr;
  mMeasSection = snr.UnOutN();
  // No scheme is on display yet, so the first real scheme passed to ShowGeometry differs from this
  // and builds the rows.
  mScheme = -1;
  // The message stays up during the exchanges with the meter and is cleared by the empty text
  // after them.
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Ожидаем завершения операции чтения прибора " + stx::vbCrLf);
  ReadVerId();
  ReadDevice(-1);
  DevCoreCall::ShowMsg("");
  // Done before the rows are added: those that depend on a condition, such as the checksum row,
  // must be left at -1 and not at an index from an earlier opening.
  ResetItemIndexes();

  // Type codes for the third argument of AddItem; kNone is used as the value of list rows, where
  // -1 means that nothing is chosen yet.
  const Variant kInt = Variant::FromLong(QRNItemC::kInteger), kLong = Variant::FromLong(QRNItemC::kLong),
                kSngT = Variant::FromLong(QRNItemC::kSingle), kDbl = Variant::FromLong(QRNItemC::kDouble),
                kStr = Variant::FromLong(QRNItemC::kText), kNone = Variant::FromLong(-1);
  auto dev = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamDev.AddItem(t, v, d));
  };
  auto lst = [](const char* texts) { return List(Split(texts)); };
  ParamDev.Clear();
  mRowSerial = dev("Серийный номер прибора", Variant::FromLong(0), kLong);
  mRowGroup = dev("Группа", Variant(std::string()), kStr);
  mRowSubgroup = dev("Подгруппа", Variant(std::string()), kStr);
  mRowObject = dev("Имя объекта", Variant(std::string()), kStr);
  mRowDate = dev("Дата", Variant::FromDate(0), Variant::FromLong(QRNItemC::kDate));
  mRowTime = dev("Время", Variant::FromDate(0), Variant::FromLong(QRNItemC::kTime));
  mRowShift = dev("Сдвиг времени по Москве", Variant(0.0), kDbl);
  mRowNode = dev("Сетевой адрес прибора", I16(0), kInt);
  mRowAnsDelay = dev("Задержка ответа прибора, мс", I16(0), kInt);
  mRowByteDelay = dev("Межбайтовая задержка, мс", I16(0), kInt);
  mRowScheme = dev("Схема уcтановки датчиков", kNone, List(SchemeTexts()));
  mRowMeasOn = dev("Включение измерений", kNone, lst("Выключено,Включено"));
  mRowAgc = dev("АРУ", kNone, lst("Выключено,Включено"));
  mRowVmax = dev("Макс. скорость потока, м/с", Sng(0), kSngT);
  mRowQlo = dev("Нижняя гр. расхода, м3/ч", Sng(0), kSngT);
  mRowQhi = dev("Верхняя гр. расхода, м3/ч", Sng(0), kSngT);
  mRowCut = dev("Отсечка по расходу, м3/ч", Sng(0), kSngT);
  mRowOutType = dev("Тип выхода", kNone, lst("Отключен,Логический,Импульсный,Частотный"));
  mRowOutLevel = dev("Активный уровень ун. вых.", kNone, lst("Низкий,Высокий"));
  // Starts with the texts of the frequency output, type 3, as the real type is not yet in the
  // rows.
  mRowOutLink = dev("Связь с параметром", kNone, List(OutputLinks(3)));
  mRowPulse = dev("Длительность импульса, мс", I16(0), kInt);
  mRowFmax = dev("Макс. частота импульсов, Гц", Sng(0), kSngT);
  mRowKp = dev("Kонстанта преобр. Кр, имп/л", Sng(0), kSngT);
  mRowMedian = dev("Длина медианного фильтра", I16(0), kInt);
  mRowArith = dev("Длина арифметического фильтра", I16(0), kInt);
  mRowProbeV = dev("Напряжение зонда", kNone, lst("Низкoe,Высокoe"));
  mRowVariant = dev("Частотный вар. датчика", kNone, lst("Низкая частота,Высокая частота"));
  mRowProbes = dev("Кол. зонд. на цикл измерений", I16(0), kInt);
  mRowProbeF = dev("Частота зонда, Гц", kNone, List(ProbeFrequencies()));
  mRowDelay = dev("Дополнительная задержка, мкс", Sng(0), kSngT);
  mRowDt0 = dev("Смещение нуля dT0, мкс", Sng(0), kSngT);
  mCmdRead = static_cast<int16_t>(ParamDev.AddCmd("Читать"));
  mCmdWrite = static_cast<int16_t>(ParamDev.AddCmd("Записать"));
  mCmdSet = static_cast<int16_t>(ParamDev.AddCmd("Установить"));
  mCmdTmpl = static_cast<int16_t>(ParamDev.AddCmd("Шаблон"));
  ParamDev.CanEdit(mRowDate, false);
  ParamDev.CanEdit(mRowTime, false);
  ParamDev.FloatFormat(mRowQhi, 2);
  ParamDev.RePaint();

  auto ext = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamExt.AddItem(t, v, d));
  };
  ParamExt.Clear();
  // The row exists only for a device with an entry number in the checksum list; otherwise mRowCrc
  // keeps -1, and that is what CanEdit below receives.
  if (snr.CRC16LSTnr() >= 0) mRowCrc = ext("Контрольная сумма ПО", Variant(std::string()), kStr);
  mRowMode = ext("Режим работы", kNone, lst("Ограниченный доступ,Полный доступ"));
  mRowModel = ext("Mодель датчиков", Variant::FromLong(0), List(SplPubV::SensorModelList()));
  mRowSection = ext("Измерительный участок", Variant::FromLong(mMeasSection), lst("Участок №1,Участок №2,Не нужно"));
  mRowQ = ext("Текущий расход, м3/ч", Sng(0), kSngT);
  mRowV = ext("Скорость потока, м/с", Sng(0), kSngT);
  mRowTemp = ext("Температура воды", Sng(0), kSngT);
  mRowTabSpeed = ext("Табличная скорость УЗС, км/с", Sng(0), kSngT);
  mRowMeasSpeed = ext("Измеренная скорость УЗС, км/с", Sng(0), kSngT);
  mRowRefSpeed = ext("Эталонная скорость УЗС, км/с", Sng(0), kSngT);
  mRowTabVisc = ext("Табличная вязкость, сСт", Sng(0), kSngT);
  mRowRefVisc = ext("Эталонная вязкость, сСт", Sng(0), kSngT);
  mRowGain = ext("Коэффициент усиления", I16(0), kInt);
  mRowAmp = ext("Амплитуда сигнала", I16(0), kInt);
  mRowThreshold = ext("Порог обнаружения сигнала", I16(0), kInt);
  mRowLiquid = ext("Тип жидкости", kNone, lst("Вода,Другая"));
  for (int16_t r : {mRowCrc, mRowMode, mRowQ, mRowV, mRowMeasSpeed, mRowAmp}) ParamExt.CanEdit(r, false);
  for (int16_t r : {mRowQ, mRowV}) ParamExt.FloatFormat(r, 5);
  ParamExt.FloatFormat(mRowTemp, 3);
  for (int16_t r : {mRowTabSpeed, mRowMeasSpeed, mRowRefSpeed}) ParamExt.FloatFormat(r, 7);
  ParamExt.RePaint();

  // The layout uses the editors' sizes, so it comes after the rows are added and painted: the
  // second editor goes to the right of the first, and the lamps go 30 units under it.
  ParamDev.Left(0);
  const double x = ParamDev.Width();
  ParamExt.Move(x, 0, ParamExt.Width(), ParamExt.Height());
  const double y = ParamExt.Height() + 30;
  lblErrTtl.Move(x, y, lblErrTtl.Width(), lblErrTtl.Height());
  ParamGmc.Left(x);
  ParamGmc.Width(ParamExt.Width());

  const std::vector<std::string> texts = Split("F>Fмакс.,Имп>Норма,Q < Qмин,Q > Qмакс");
  // Half a step is left free at the right end. With a width of 6600 and a title of 1200, the four
  // lamps stand 5400 / 4.5 = 1200 apart.
  const double step = (ParamExt.Width() - lblErrTtl.Width()) / (static_cast<double>(texts.size()) + 0.5);
  double lx = x + lblErrTtl.Width();
  for (size_t i = 0; i < texts.size(); ++i) {
    // The lamp's index is the number of the error bit it shows in ShowErrBits, so the order of the
    // texts is the order of the bits.
    ui::Label& lamp = lblErr.Load(static_cast<int>(i));
    lamp.Caption(std::to_string(i));
    lamp.ToolTipText(texts[i]);
    lamp.Move(lx, y, lamp.Width(), lamp.Height());
    lamp.Visible(true);
    lx += step;
  }

  // This read comes after the rows exist and their indexes are known; the one above ran before
  // they were built.
  ReadDevice(1);
  // Width includes the window frame and ScaleWidth does not, so their difference is added to the
  // right edge of the editors.
  PlaceWindow(ParamExt.Left() + ParamExt.Width() + (Width() - ScaleWidth()));
  // Without a temperature input the set water temperature is used. It comes after the read, so
  // that the read does not replace these three rows.
  if (SplPubV::Inputs().UseTempInput == 0) WaterRowsFrom(SplPubV::Water().WaterTempSet);
  Topmost(true);
}

// Sound speed and viscosity are both computed from the same temperature, which keeps the three
// rows consistent with one another.
void ViewFLIM::WaterRowsFrom(double t) {
  ParamExt.Value(mRowTemp, Variant(t));
  ParamExt.Value(mRowTabSpeed, Variant(RulM::WaterSoundSpeed(t)));
  ParamExt.Value(mRowTabVisc, Variant(RulM::WaterKinVisc(t)));
}

// Takes the width the contents need, not the saved one; a saved record counts only when its width
// is above 0. Without one, the window keeps the position set in Design and only its width changes.
void ViewFLIM::PlaceWindow(double w) {
  if (SavedPlace(kSlot, *this) && WinPos()[static_cast<size_t>(kSlot)].Width > 0) {
    // A reference, so the corrections below also change the stored record.
    WinPosRec& p = WinPos()[static_cast<size_t>(kSlot)];
    const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight(), H = Height();
    // The right and bottom edges are pulled in first, the left and top after them, so a window
    // larger than the screen still shows its upper left corner. On a screen 15360 wide, a window
    // of 13560 saved at 3000 moves to 1800.
    if (p.Left + w > sw) p.Left = static_cast<float>(sw - w);
    if (p.Left < 0) p.Left = 0;
    if (p.Top + H > sh) p.Top = static_cast<float>(sh - H);
    if (p.Top < 0) p.Top = 0;
    Move(p.Left, p.Top, w, H);
  } else {
    Width(w);
  }
}

// Reads the checksum register that the list names for this device. A negative or too large entry
// number means there is nothing to read, and mCrcDev then keeps its value.
void ViewFLIM::ReadVerId() {
  if (!mSnr) return;
  const int32_t r = mSnr->CRC16LSTnr();
  if (r >= 0 && r < static_cast<int32_t>(Crc16List().size())) {
    std::vector<int16_t> reg(1, 0);
    const auto got = drv_.ReadRInt(Crc16List()[static_cast<size_t>(r)].Register, 1, reg);
    // A missing result counts as a failure just like a status of 0 or below; the user is told and
    // the opening goes on with a checksum of 0.
    if (got.value_or(0) <= 0) {
      const auto& line = drv_.CommDev();
      ui::MsgBox(std::string("Ошибка при чтении контрольной суммы из прибора.") + stx::vbCrLf + stx::vbCrLf +
                     (line ? line->ErrMsg() : std::string()),
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "VerId");
      mCrcDev = 0;
    } else {
      mCrcDev = reg[0];
    }
  }
  mDevTitle = mSnr->DevName();
}

// Marks the rows and commands as absent. A new row index has to be added to this list, or it may
// keep a number from an earlier opening that now belongs to another row.
void ViewFLIM::ResetItemIndexes() {
  mTimeShift = 0;
  for (int16_t* i :
       {&mRowSerial,    &mRowGroup,     &mRowSubgroup,  &mRowObject,  &mRowDate,     &mRowTime,    &mRowShift,
        &mRowNode,      &mRowAnsDelay,  &mRowByteDelay, &mRowScheme,  &mRowMeasOn,   &mRowAgc,     &mRowVmax,
        &mRowQlo,       &mRowQhi,       &mRowCut,       &mRowOutType, &mRowOutLevel, &mRowOutLink, &mRowPulse,
        &mRowFmax,      &mRowKp,        &mRowMedian,    &mRowArith,   &mRowProbeV,   &mRowVariant, &mRowProbes,
        &mRowProbeF,    &mRowDelay,     &mRowDt0,       &mCmdRead,    &mCmdWrite,    &mCmdSet,     &mCmdTmpl,
        &mRowCrc,       &mRowMode,      &mRowModel,     &mRowSection, &mRowQ,        &mRowV,       &mRowTemp,
        &mRowTabSpeed,  &mRowMeasSpeed, &mRowRefSpeed,  &mRowTabVisc, &mRowRefVisc,  &mRowGain,    &mRowAmp,
        &mRowThreshold, &mRowLiquid})
    *i = -1;
  ResetGeometryIndexes();
}

// Kept apart from ResetItemIndexes because the geometry editor is cleared and refilled while the
// window is open. Scheme and template indexes are reset together, since each form replaces the
// other in the same editor.
void ViewFLIM::ResetGeometryIndexes() {
  for (int16_t* i : {&mGeoCirc, &mGeoOuter, &mGeoWallMat, &mGeoWall, &mGeoLining, &mGeoLiningT, &mGeoAxial,
                     &mGeoRecAxial, &mGeoRough, &mGeoPhase, &mGeoBase, &mGeoInner, &mGeoAxialDev, &mCmdCal, &mTplGroup,
                     &mTplSubgroup, &mCmdAccept, &mCmdCancel})
    *i = -1;
  for (auto* a : {&mTplHead, &mTplCirc, &mTplWall, &mTplMat, &mTplRough, &mTplAxial}) a->fill(-1);
}

// Writing, setting and calibration depend on mReadOk; reading and the template are left alone. The
// index tests skip commands that are not in an editor at the moment.
void ViewFLIM::EnableCommands() {
  if (mCmdWrite >= 0) ParamDev.CmdEnabled(mCmdWrite, mReadOk);
  if (mCmdSet >= 0) ParamDev.CmdEnabled(mCmdSet, mReadOk);
  if (mCmdCal >= 0) ParamGmc.CmdEnabled(mCmdCal, mReadOk);
}

void ViewFLIM::ArrangeLists() {
  const double h = ParamGmc.Height() + lblErrTtl.Height() + 30;
  double b = ParamDev.Height();
  if (ParamDev.Height() < h) {
    ParamDev.Top(h - ParamDev.Height());
    b = h;
  } else {
    ParamDev.Top(0);
  }
  // The geometry list stands on the bottom edge, so its top depends on its height and has to be
  // set again whenever its rows change.
  ParamGmc.Top(b - ParamGmc.Height());
  // The difference between Height and ScaleHeight is the title bar and frame, which the contents'
  // height does not include.
  Height(b + (Height() - ScaleHeight()));
}

// Bit i of the mask lights lamp i: a mask of 5 lights lamps 0 and 2 and puts the others back to
// grey. Indexes with no loaded lamp are skipped.
void ViewFLIM::ShowErrBits(int32_t mask) {
  for (int i = 0; i <= lblErr.UBound() && i < 16; ++i) {
    if (!lblErr.Exists(i)) continue;
    ui::Label& lamp = lblErr[i];
    if ((mask >> i & 1) != 0) {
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

// Calls may be nested: the depth is counted, and only the outermost call greys and disables the
// window. Each call needs its own Free.
void ViewFLIM::Busy() {
  if (mBusyDepth++ > 0) return;
  BackColor(kGrey);
  for (QRNEdit* t : {&ParamDev, &ParamExt, &ParamGmc}) t->ColorBack(kGrey);
  Enabled(false);
}

void ViewFLIM::Free() {
  // A call without a matching Busy changes nothing, and an inner one only lowers the depth; the
  // window is enabled again when the depth returns to 0.
  if (mBusyDepth == 0 || --mBusyDepth > 0) return;
  Enabled(true);
  for (QRNEdit* t : {&ParamDev, &ParamExt, &ParamGmc}) t->ColorBack(mBackColor);
  BackColor(mBackColor);
}

// ---------------------------------------------------------------------------------------------------- geometry
void ViewFLIM::ShowGeometry(int32_t scheme) {
  // -1 always rebuilds: a list of the template editor must not stay behind a scheme the meter reads as -1.
  if (scheme != mScheme || scheme == -1) {
    // For -1 the last real scheme is kept, so the rows are rebuilt for it; this is how the
    // geometry comes back after the template form.
    if (scheme != -1) mScheme = scheme;
    // Comes before the clearing and refilling, so that rows the new scheme lacks are left at -1.
    ResetGeometryIndexes();
    ParamGmc.Caption("");
    ParamGmc.Clear();
    const Variant kSngT = Variant::FromLong(QRNItemC::kSingle), kNone = Variant::FromLong(-1);
    auto num = [this, &kSngT](const char* t) { return static_cast<int16_t>(ParamGmc.AddItem(t, Sng(0), kSngT)); };
    auto lst = [this, &kNone](const char* t, const std::vector<std::string>& l) {
      return static_cast<int16_t>(ParamGmc.AddItem(t, kNone, List(l)));
    };
    // The rows depend on how the sensors are mounted: only schemes 1 and 2 have materials, lining
    // and phase velocity, and scheme 5 has just the inner diameter and two bases. Scheme 0 leaves
    // the list empty.
    switch (mScheme) {
      case 1:
      case 2:
        mGeoCirc = num("Длина окружности, мм");
        mGeoOuter = num("Диаметр наружный, мм");
        mGeoWallMat = lst("Материал стенки", WallMaterials());
        mGeoWall = num("Толщина стенки, мм");
        mGeoLining = lst("Материал покрытия", LiningMaterials());
        mGeoLiningT = num("Толщина покрытия, мм");
        mGeoAxial = num("Осевая база, мм");
        mGeoRecAxial = num("Рекоменд. осевая база, мм");
        mGeoRough = num("Шероховатость, мм");
        mGeoPhase = num("Фазовая скорость, км/с");
        break;
      case 3:
      case 4:
        mGeoCirc = num("Длина окружности, мм");
        mGeoOuter = num("Диаметр наружный, мм");
        mGeoWall = num("Толщина стенки, мм");
        mGeoBase = num("База прибора, мм");
        mGeoAxial = num("Осевая база, мм");
        mGeoRecAxial = num("Рекоменд. осевая база, мм");
        if (mScheme == 3) mGeoRough = num("Шероховатость, мм");
        break;
      case 5:
        mGeoInner = num("Диаметр внутренний, мм");
        mGeoBase = num("База прибора, мм");
        mGeoAxialDev = num("Аксиальная база прибора, мм");
        break;
      default:
        break;
    }
    if (mScheme > 0) {
      ParamGmc.Caption("Геометрия");
      mCmdCal = static_cast<int16_t>(ParamGmc.AddCmd("Калибровка"));
    }
    ParamGmc.RePaint();
    // The number of rows has changed, and with it the height of the list.
    ArrangeLists();
  }
  // From here on the values are refreshed on each call, rebuilt or not. Rows the scheme lacks are
  // addressed by -1.
  ParamGmc.Value(mGeoWallMat, I16(drv_.MRegWInt(27)));
  const int16_t c = drv_.MRegWInt(28);
  ParamGmc.Value(mGeoLining, I16(c));
  ParamGmc.Value(mGeoCirc, Sng(drv_.MRegWSng(11)));
  ParamGmc.Value(mGeoWall, Sng(drv_.MRegWSng(8)));
  ParamGmc.Value(mGeoLiningT, Sng(drv_.MRegWSng(10)));
  // Without a lining its thickness has no meaning, so the row is locked and recoloured; with one,
  // the editor's own colours are restored, as the row may have been locked by an earlier call.
  if (c != 0) {
    ParamGmc.CanEdit(mGeoLiningT, true);
    ParamGmc.ItemColorVal(mGeoLiningT, ParamGmc.ColorValue());
    ParamGmc.ItemColorTtl(mGeoLiningT, ParamGmc.ColorTitle());
  } else {
    ParamGmc.CanEdit(mGeoLiningT, false);
    ParamGmc.ItemColorVal(mGeoLiningT, kNoLining);
    ParamGmc.ItemColorTtl(mGeoLiningT, kNoLining);
  }
  ParamGmc.Value(mGeoOuter, Sng(drv_.MRegWSng(12)));
  ParamGmc.Value(mGeoAxial, Sng(drv_.MRegWSng(16)));
  ParamGmc.Value(mGeoRecAxial, Sng(drv_.MRegRSng(10)));
  if (mGeoRecAxial >= 0) {
    // The title turns red when the axial base is more than 3 mm off the recommended one: 103.5
    // against 100 does, exactly 103 does not.
    const bool far = std::fabs(drv_.MRegWSng(16) - drv_.MRegRSng(10)) > 3.0f;
    ParamGmc.ItemColorTtl(mGeoAxial, far ? kRed : ParamGmc.ColorTitle());
  }
  // Taken for each scheme, although only scheme 5 has a row that shows it.
  mInnerDmr = drv_.MRegWSng(14);
  ParamGmc.Value(mGeoInner, Sng(mInnerDmr));
  ParamGmc.Value(mGeoBase, Sng(drv_.MRegWSng(15)));
  ParamGmc.Value(mGeoAxialDev, Sng(drv_.MRegWSng(19)));
  ParamGmc.Value(mGeoRough, Sng(drv_.MRegWSng(17)));
  // The phase velocity belongs to the frequency variant in WInt slot 19: variant 0 uses single
  // slot 3, the other slot 5.
  ParamGmc.Value(mGeoPhase, Sng(drv_.MRegWSng(drv_.MRegWInt(19) == 0 ? 3 : 5)));
  // A rebuilt list has a new calibration command, whose state has to be set again.
  EnableCommands();
}

// Replaces the geometry rows with the template form and locks the other two editors until
// AcceptTemplate ends it. mScheme is left as it is, because the way back relies on it.
void ViewFLIM::EditTemplate() {
  for (QRNEdit* t : {&ParamDev, &ParamExt}) {
    t->ColorBack(kGrey);
    t->Enabled(false);
  }
  BackColor(kGrey);
  ResetGeometryIndexes();
  ParamGmc.Caption("");
  ParamGmc.Clear();
  const CfgGlobals& g = Cfg();
  const Variant kSngT = Variant::FromLong(QRNItemC::kSingle), kStr = Variant::FromLong(QRNItemC::kText);
  mTplGroup = static_cast<int16_t>(ParamGmc.AddItem("Группа", Variant(g.TmplGroup), kStr));
  mTplSubgroup = static_cast<int16_t>(ParamGmc.AddItem("Подгруппа", Variant(g.TmplSubgroup), kStr));
  for (size_t s = 0; s < 2; ++s) {
    // A heading for the section rather than a value, hence read-only and in its own colour; the
    // rows after it are stored under the same index s.
    const int16_t head =
        static_cast<int16_t>(ParamGmc.AddItem(s == 0 ? "Участок №1" : "Участок №2", Variant(std::string()), kStr));
    ParamGmc.CanEdit(head, false);
    ParamGmc.ItemColorTtl(head, kWhite);
    mTplHead[s] = head;
    mTplCirc[s] = static_cast<int16_t>(ParamGmc.AddItem("Длина окружности, мм", Sng(g.TmplCircumference[s]), kSngT));
    mTplWall[s] = static_cast<int16_t>(ParamGmc.AddItem("Толщина стенки, мм", Sng(g.TmplWall[s]), kSngT));
    mTplMat[s] = static_cast<int16_t>(
        ParamGmc.AddItem("Материал стенки", Variant::FromLong(g.TmplMaterial[s]), List(WallMaterials())));
    mTplRough[s] = static_cast<int16_t>(ParamGmc.AddItem("Шероховатость, мм", Sng(g.TmplRoughness[s]), kSngT));
    mTplAxial[s] = static_cast<int16_t>(ParamGmc.AddItem("Осевая база, мм", Sng(g.TmplAxialBase[s]), kSngT));
  }
  ParamGmc.Caption("Настройка шаблона");
  mCmdAccept = static_cast<int16_t>(ParamGmc.AddCmd("Принять"));
  mCmdCancel = static_cast<int16_t>(ParamGmc.AddCmd("Отмена"));
  // The rows still equal the stored settings, so there is nothing to accept yet.
  ParamGmc.CmdEnabled(mCmdAccept, false);
  ParamGmc.RePaint();
  ArrangeLists();
}

// Ends the template form for either command; a command other than the accept one drops what was
// typed. The test for cmd >= 0 keeps an absent command's -1 from counting as acceptance.
void ViewFLIM::AcceptTemplate(int16_t cmd) {
  if (cmd == mCmdAccept && cmd >= 0) {
    CfgGlobals& g = Cfg();
    g.TmplGroup = ParamGmc.Text(mTplGroup);
    g.TmplSubgroup = ParamGmc.Text(mTplSubgroup);
    for (size_t s = 0; s < 2; ++s) {
      g.TmplCircumference[s] = RowSingle(ParamGmc, mTplCirc[s]);
      g.TmplWall[s] = RowSingle(ParamGmc, mTplWall[s]);
      g.TmplRoughness[s] = RowSingle(ParamGmc, mTplRough[s]);
      g.TmplAxialBase[s] = RowSingle(ParamGmc, mTplAxial[s]);
      // A material that cannot be read as a number is stored as -1, the value for no choice.
      g.TmplMaterial[s] = static_cast<int16_t>(stx::CLng(ParamGmc.Value(mTplMat[s])).value_or(-1));
    }
  }
  // Has to follow the copying above, because it clears the editor and resets the template indexes
  // the copying uses.
  ShowGeometry(-1);
  for (QRNEdit* t : {&ParamDev, &ParamExt}) {
    t->ColorBack(mBackColor);
    t->Enabled(true);
  }
  BackColor(mBackColor);
}
