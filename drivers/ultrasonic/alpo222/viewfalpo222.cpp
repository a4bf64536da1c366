/*
 * Builds and runs the modal window that shows one channel of the meter, with its settings, live
 * readings, error lamps, calibration steps and range table. CreateView sets the device row and
 * channel, builds the tables, lays the window out and then reads the meter. Registers travel
 * through the driver: ReadForView fills the driver's register image, ShowLists copies the image
 * into the editor rows, and the range table goes through the driver's ReadRange and WriteRange.
 * The image holds both channels, so changing channel redraws from it without an exchange. The
 * operating mode and the result of the last read decide which commands are enabled.
 */
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/splpubv.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/common/view_limits.h"
#include "drivers/common/view_read.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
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

// The position of a text matters: ShowLists hands such rows the raw register code, so the texts
// must stand in the order of the meter's codes, starting from 0. In the operating mode list, for
// example, code 0 is "РАБОТА" and code 2 is "НАСТРОЙКА".
Variant List(std::initializer_list<const char*> texts) {
  Variant::Array a;
  for (const char* t : texts) a.emplace_back(std::string(t));
  return Variant(std::move(a));
}
// The cast does not limit the value, so anything outside 16 bits changes silently. A caller with a
// wider source clamps first, as ShowLists does for the maximum pulse frequency.
Variant I16(int32_t v) { return Variant(static_cast<int16_t>(v)); }
Variant Sng(float v) { return Variant(v); }
Variant Type(int32_t code) { return Variant::FromLong(code); }

void EditorLook(QRNEdit& t, double width, double maxTitle) {
  t.Delimiter(",");
  t.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  t.FontCommand(ui::MakeFont("Arial", 12, true));
  t.FontTitle(ui::MakeFont("Arial", 9.75, true));
  t.FontValue(ui::MakeFont("Arial", 9.75, true));
  t.ColorBack(ui::RGB(192, 192, 255));
  t.ColorBkSlt(ui::RGB(0, 192, 192));
  t.ColorCaption(ui::RGB(255, 255, 192));
  t.ColorCmdFr(ui::RGB(255, 192, 128));
  t.ColorTitle(ui::RGB(0, 128, 0));
  t.ColorValue(ui::RGB(0, 0, 192));
  t.ColorValueLock(ui::RGB(64, 64, 64));
  t.MaxTtlWidth(maxTitle);
  t.Move(0, 0, width, 300);
}

// The lamps' tool tips; the first four name the channel in the multi-beam configuration.
const char* const kErrTips[11] = {"Нет УЗС",
                                  "???",
                                  "Ошибка оператора",
                                  "???",
                                  "Превышение максимальной частоты",
                                  "Превышение максимального расхода",
                                  "Превышение верхнего порога",
                                  "Принижение нижнего порога",
                                  "Превышение верхней уставки",
                                  "Принижение нижней уставки",
                                  "Кратковременная потеря УЗС"};
const char* const kBeamTips[4] = {"Нет УЗС в канале 1", "Нет УЗС в канале 2", "Ошибка оператора в канале 1",
                                  "Ошибка оператора в канале 2"};

}  // namespace

// Ties the window to the device type code. The cast guards against a driver of another class under
// that code: the answer is then null and no window is made.
void ViewFALPO222::Register() {
  drv::RegisterView(OvALPO222C::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* m = dynamic_cast<OvALPO222C*>(&d);
    if (!m) return nullptr;
    return std::make_unique<ViewFALPO222>(*m);
  });
}

ViewFALPO222::ViewFALPO222(OvALPO222C& drv) : Form("ViewFALPO222"), drv_(drv) {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnDblClick = [this] { DevCoreCall::PrintForm(*this); };
  ParamDev.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { DevChange(i, v, s, ok); };
  // The pulse constant is a coefficient of the readings: a text its row cannot take is refused with the rule's
  // reason, not kept in the editor without a word.
  ParamDev.OnRefused = [this](int16_t i, const std::string& text) {
    // Row indexes are -1 until the tables are filled, so the check for a non-negative index keeps
    // an event without a row from matching an unfilled mRowKp.
    if (i >= 0 && i == mRowKp) PulseGuard::SayRefused(text, ParamDev.ItemCaption(i), kKpScale);
  };
  ParamDev.OnCmdPress = [this](int16_t i) { DevCmdPress(i); };
  ParamExt.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { ExtChange(i, v, s, ok); };
  RangePrm.OnCmdPress = [this](int16_t i) { RangeCmdPress(i); };
  RangePrm.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) {
    drv_.RangePrmChange(RangePrm, i, v, s, ok);
  };
  // Packs the chosen steps into a bit mask: "ОЧ" is 1, "ДЗ" is 2 and "dT0" is 4. With the
  // combinations CalibrClick allows, the mask is 7, 6, 4 or 0.
  lblInit.OnClick = [this] { Calibrate(mCalibrSteps[0] + 2 * mCalibrSteps[1] + 4 * mCalibrSteps[2]); };
  lblCalibr.On(&ui::Label::OnClick, [this](int index) { CalibrClick(index); });
}

ViewFALPO222::~ViewFALPO222() = default;

// Sets the fixed look and the starting sizes. Positions that depend on how tall the filled tables
// are come later, from Layout.
void ViewFALPO222::Design() {
  BackColor(ui::RGB(192, 192, 255));
  MaxButton(false);
  MinButton(false);
  SetFont(ui::MakeFont("Arial", 12, true));
  Move(0, 0, 12810, 8835);
  EditorLook(ParamDev, 6435, 6300);
  EditorLook(ParamExt, 6255, 4200);
  ParamExt.ColorCmdBk(ui::RGB(0, 64, 64));
  RangePrm.Move(0, 0, 6255, 300);
  RangePrm.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  RangePrm.FontCommand(ui::MakeFont("Courier New", 9.75));
  RangePrm.FontTitle(ui::MakeFont("Arial", 12, true));
  RangePrm.FontValue(ui::MakeFont("Arial", 12, true));
  RangePrm.ColorBack(ui::RGB(0, 128, 128));
  RangePrm.ColorBkSlt(ui::RGB(0, 192, 192));
  RangePrm.ColorCaption(ui::RGB(255, 255, 192));
  RangePrm.ColorCmdBk(ui::RGB(0, 64, 64));
  RangePrm.ColorTitle(ui::RGB(0, 255, 255));
  RangePrm.ColorValue(ui::RGB(255, 255, 255));
  RangePrm.ColorValueLock(ui::RGB(224, 224, 224));
  RangePrm.MaxTtlWidth(4200);
  for (ui::Label* l : {&lblErrTtl, &lblCalibrTtl}) {
    l->Move(0, 0, 2280, 300);
    l->BackStyle(ui::vbTransparent);
    l->ForeColor(ui::RGB(0, 0, 192));
  }
  lblErrTtl.Caption("   Регистр ошибок");
  lblCalibrTtl.Caption("   Калибровка");
  for (int i = 0; i < 11; ++i) {
    ui::Label& l = lblErr[i];
    l.Move(0, 0, 240, 300);
    l.Caption(std::to_string(i));
    l.Alignment(ui::vbCenter);
    l.BackStyle(ui::vbTransparent);
    l.BackColor(ui::RGB(192, 255, 255));
    l.ForeColor(ui::RGB(128, 128, 128));
    l.SetFont(ui::MakeFont("Arial", 12));
    // These tips suit the multi-channel configuration. ShowLists replaces the first four whenever
    // it learns the configuration from the meter.
    l.ToolTipText(kErrTips[i]);
  }
  const char* const caps[3] = {"ОЧ", "ДЗ", "dT0"};
  const char* const tips[3] = {"Оптимизация частоты", "Дополнительная задержка", "Смещение нуля (dT0)"};
  for (int i = 0; i < 3; ++i) {
    ui::Label& l = lblCalibr[i];
    l.Move(0, 0, 600, 300);
    l.Caption(caps[i]);
    l.ToolTipText(tips[i]);
    l.Alignment(ui::vbCenter);
    l.BackColor(ui::RGB(0, 255, 0));
  }
  lblInit.Move(0, 0, 6435, 300);
  lblInit.Caption("Калибровка");
  lblInit.Alignment(ui::vbCenter);
  lblInit.BackStyle(ui::vbOpaque);
  lblInit.BackColor(ui::RGB(0, 0, 0));
  lblInit.ForeColor(ui::RGB(255, 192, 128));
}

void ViewFALPO222::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  Topmost(true);
}

void ViewFALPO222::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

// Gives the texts for the probe frequency lists, where the register code k stands for the divisor
// 50 - k of 10 MHz. Code 0 gives 10/50, shown as 0.200, and code 45 gives 10/5, shown as 2.000.
// The order and the count of 46 must stay, because the rows take the raw code as the list
// position.
std::vector<std::string> ViewFALPO222::ProbeFrequencies() {
  std::vector<std::string> r;
  for (int k = 0; k <= 45; ++k) {
    // For k = 3 the divisor is 47: (20000 + 47) / 94 gives 213 in whole numbers, shown as 0.213.
    // Integer arithmetic keeps the texts free of floating point rounding.
    const int n = 50 - k;
    // Thousandths of a megahertz, a half rounded up: 10000 / n, plus a half.
    const int t = (20000 + n) / (2 * n);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%03dМГц", t / 1000, t % 1000);
    r.emplace_back(buf);
  }
  return r;
}

int32_t ViewFALPO222::DigitsFor(double x, int32_t decimals) {
  // The editor shows significant digits: digits - 1 decimals from 1 to 10, one fewer per factor of ten above, one
  // more per factor of ten below.
  const double a = std::fabs(x);
  // Zero, infinity and NaN have no usable logarithm, so they are treated as numbers from 1 to 10.
  const int32_t k = a > 0 && std::isfinite(a) ? static_cast<int32_t>(std::floor(std::log10(a))) : 0;
  // The lower limit keeps one digit for very small values: 0.0004 with 2 decimals would come to -1
  // digits, and shows its first significant digit instead.
  return std::clamp(decimals + 1 + k, 1, 12);
}

// The digit count depends on the size of the value, so the format is set again with each value and
// before it. A row that was not created has index -1 and is passed over.
void ViewFALPO222::ShowFixed(QRNEdit& t, int16_t row, double v, int32_t decimals) {
  if (row < 0) return;
  t.FloatFormat(row, DigitsFor(v, decimals));
  t.Value(row, Variant(v));
}

// Picks the Russian plural ending. Numbers whose last two digits are 10 to 20 take the bare form
// whatever their last digit, so that test comes first: 11 and 112 give "секунд", 21 gives
// "секунда" and 22 gives "секунды".
std::string ViewFALPO222::Seconds(int32_t n) {
  std::string s = " секунд";
  const int32_t m10 = n % 10, m100 = n % 100;
  if (m100 >= 10 && m100 <= 20) return s;
  if (m10 == 1) return s + "а";
  if (m10 >= 2 && m10 <= 4) return s + "ы";
  return s;
}

// Marks the rows and commands as absent before the tables are rebuilt. An optional row that
// FillLists leaves out, such as the checksum, then stays at -1, which the code using it tests for.
// A new index member belongs in this list too, or it could keep a number from an earlier build.
void ViewFALPO222::ResetItemIndexes() {
  for (int16_t* i :
       {&mRowSerial, &mRowNode,   &mRowAnsDelay, &mRowByteDelay, &mRowConfig,   &mRowMeasOn, &mRowAgc,   &mRowVmax,
        &mRowQlo,    &mRowQhi,    &mRowCut,      &mRowOutType,   &mRowOutLevel, &mRowLink1,  &mRowLink2, &mRowPulse,
        &mRowFmax,   &mRowKp,     &mRowMedian,   &mRowArith,     &mRowDiam,     &mRowBase,   &mRowAxial, &mRowProbeV,
        &mRowProbes, &mRowFreq1,  &mRowFreq2,    &mRowFlo,       &mRowFhi,      &mCmdRead,   &mCmdWrite, &mCmdSet,
        &mCmdSwitch, &mRowCrc,    &mRowMode,     &mRowJournal,   &mRowQ,        &mRowV,      &mRowTemp,  &mRowTabSpeed,
        &mRowSpeed1, &mRowSpeed2, &mRowSpread,   &mRowRefSpeed,  &mRowGain,     &mRowPower,  &mRowAmp,   &mRowDt0,
        &mRowDelay,  &mRangeRead, &mRangeWrite})
    *i = -1;
}

// Creates the rows and keeps the index of each in its member; the order of the calls is the order
// on the screen. The third argument is either a value type or a list of texts, and a list row
// starts at -1, with nothing chosen. The channel and the device row must be set beforehand, since
// a command caption and the checksum row depend on them.
void ViewFALPO222::FillLists() {
  const Variant kInt = Type(QRNItemC::kInteger), kLong = Type(QRNItemC::kLong), kSng = Type(QRNItemC::kSingle),
                none = Variant::FromLong(-1);
  const Variant onOff = List({"Выключено", "Включено"});
  const std::vector<std::string> freqTexts = ProbeFrequencies();
  const Variant freq(Variant::Array(freqTexts.begin(), freqTexts.end()));
  // The order is the meter's link code. When the driver writes a new configuration it relies on
  // the same codes: 3 (|Q1|) for the first output, and for the second 6 (|Q2|) in the
  // multi-channel configuration or 0 (none) in the multi-beam one.
  const Variant links = List({"Нет", "Q1+", "Q1-", "|Q1|", "Q2+", "Q2-", "|Q2|"});
  auto dev = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamDev.AddItem(t, v, d));
  };
  ParamDev.Clear();
  mRowSerial = dev("Серийный номер прибора", Variant::FromLong(0), kLong);
  mRowNode = dev("Сетевой адрес прибора", I16(0), kInt);
  mRowAnsDelay = dev("Задержка ответа прибора, мс", I16(0), kInt);
  mRowByteDelay = dev("Межбайтовая задержка", I16(0), kInt);
  mRowConfig = dev("Конфигурация прибора", none, List({"Многоканальный", "Многолучевой"}));
  mRowMeasOn = dev("Включение измерений", none, onOff);
  mRowAgc = dev("АРУ", none, onOff);
  mRowVmax = dev("Максимальная скорость потока, м/с", Sng(0), kSng);
  mRowQlo = dev("Нижняя гр. расхода, м3/ч", Sng(0), kSng);
  mRowQhi = dev("Верхняя гр. расхода, м3/ч", Sng(0), kSng);
  mRowCut = dev("Отсечка по расходу, м3/ч", Sng(0), kSng);
  mRowOutType = dev("Тип выхода", none, List({"Отключен", "Логический", "Импульсный", "Частотный"}));
  mRowOutLevel = dev("Активный уровень ун. вых.", none, List({"Низкий", "Высокий"}));
  mRowLink1 = dev("Связь с параметром, ун.вых.№1", none, links);
  mRowLink2 = dev("Связь с параметром, ун.вых.№2", none, links);
  mRowPulse = dev("Длительность импульса, мс", I16(0), kInt);
  mRowFmax = dev("Максимальная частота импульсов, Гц", I16(0), kInt);
  mRowKp = dev("Kонстанта преобразования Кр, имп/л", Sng(0), kSng);
  mRowMedian = dev("Длина медианного фильтра", none, List({"1", "3", "5", "7", "9", "11", "13", "15"}));
  mRowArith = dev("Длина арифметического фильтра", I16(0), kInt);
  mRowDiam = dev("Диаметр внутренний, мм", Sng(0), kSng);
  mRowBase = dev("База прибора, мм", Sng(0), kSng);
  mRowAxial = dev("Осевая база, мм", Sng(0), kSng);
  mRowProbeV = dev("Напряжение зонда", none, List({"Низкoe", "Высокoe"}));
  mRowProbes = dev("Кол. зонд. на цикл измерений", I16(0), kInt);
  mRowFreq1 = dev("Частота зонда 1-го канала", none, freq);
  mRowFreq2 = dev("Частота зонда 2-го канала", none, freq);
  mRowFlo = dev("Нижн. гр. при калибр. частоты, Гц", none, freq);
  mRowFhi = dev("Верхн. гр. при калибр. частоты, Гц", none, freq);
  mCmdRead = static_cast<int16_t>(ParamDev.AddCmd("Читать"));
  mCmdWrite = static_cast<int16_t>(ParamDev.AddCmd("Записать"));
  mCmdSet = static_cast<int16_t>(ParamDev.AddCmd("Установить"));
  // Names the other channel: index 0 gives №2 and index 1 gives №1.
  mCmdSwitch = static_cast<int16_t>(ParamDev.AddCmd("Перекл. на №" + std::to_string(2 - mChannel)));
  ParamDev.RePaint();

  auto ext = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamExt.AddItem(t, v, d));
  };
  ParamExt.Clear();
  // The checksum row exists just for a device that has an entry in the checksum list; otherwise
  // mRowCrc stays at -1 and ShowLists skips it.
  if (mSnr && mSnr->CRC16LSTnr() >= 0)
    mRowCrc = ext("Контрольная сумма ПО", Variant(std::string()), Type(QRNItemC::kText));
  mRowMode = ext("Режим работы", none, List({"РАБОТА", "СЕРВИС", "НАСТРОЙКА"}));
  mRowJournal = ext("Записей в журнале изменений", I16(0), kInt);
  mRowQ = ext("Текущий расход, м3/ч", Sng(0), kSng);
  mRowV = ext("Скорость потока, м/с", Sng(0), kSng);
  mRowTemp = ext("Температура воды", Sng(0), kSng);
  mRowTabSpeed = ext("Табличная скорость УЗС, км/с", Sng(0), kSng);
  mRowSpeed1 = ext("Измеренная скорость УЗС 1, км/с", Sng(0), kSng);
  mRowSpeed2 = ext("Измеренная скорость УЗС 2, км/с", Sng(0), kSng);
  mRowSpread = ext("Разборс скорости УЗС, %", Sng(0), kSng);
  mRowRefSpeed = ext("Эталонная скорость УЗС, км/с", Sng(0), kSng);
  mRowGain = ext("Коэффициент усиления", I16(0), kInt);
  mRowPower = ext("Мощность полезного сигнала", Variant::FromLong(0), kLong);
  mRowAmp = ext("Амплитуда сигнала", I16(0), kInt);
  mRowDt0 = ext("Смещение нуля dT0, мкс", Sng(0), kSng);
  mRowDelay = ext("Дополнительная задержка, мкс", Sng(0), kSng);
  // These rows hold what the meter reports or what is computed from it, so they are locked. The
  // water temperature stays editable because ExtChange derives the table sound speed from it.
  for (int16_t r :
       {mRowCrc, mRowMode, mRowJournal, mRowQ, mRowV, mRowSpeed1, mRowSpeed2, mRowSpread, mRowGain, mRowPower, mRowAmp})
    if (r >= 0) ParamExt.CanEdit(r, false);
  ParamExt.RePaint();
}

// The order of the steps matters. The device row and channel come before FillLists, which uses
// them, and the range commands are added after the driver has built the range rows. Layout needs
// the filled tables. The checksum is read before ReadDevice, which shows it, and the range table
// comes last because its write command depends on the mode row that ReadDevice fills.
void ViewFALPO222::CreateView(OvSensor& snr) {
  Load();
  mSnr = &snr;
  // Link numbers start at 1 and the channel index at 0. A Link other than 1 or 2 falls back to the
  // first channel, as in the driver.
  mChannel = snr.Link() == 1 || snr.Link() == 2 ? snr.Link() - 1 : 0;
  ResetItemIndexes();
  FillLists();
  drv_.MakeRangePrm(RangePrm, false);
  mRangeRead = static_cast<int16_t>(RangePrm.AddCmd("Читать"));
  mRangeWrite = static_cast<int16_t>(RangePrm.AddCmd("Записать"));
  RangePrm.RePaint();
  Layout();
  PlaceWindow();
  // Without a temperature input the preset temperature is entered once here. ShowLists leaves both
  // rows alone in that case, so a temperature typed by hand survives later reads.
  if (SplPubV::Inputs().UseTempInput == 0) {
    const double t = SplPubV::Water().WaterTempSet;
    ShowFixed(ParamExt, mRowTemp, t, 3);
    ShowFixed(ParamExt, mRowTabSpeed, RulM::WaterSoundSpeed(t), 7);
  }
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Ожидаем завершения операции чтения прибора " + stx::vbCrLf);
  ReadVerId();
  ReadDevice(1);
  RangeCmdPress(mRangeRead);
  DevCoreCall::ShowMsg("");
  // This is the bound ShowLists uses for its colour, written there as above 540: 540 records raise
  // no warning and 541 do.
  if (drv_.MRegRInt(10) >= 541)
    ui::MsgBox(std::string("     П Р Е Д У П Р Е Ж Д Е Н И Е ! ! !") + stx::vbCrLf + stx::vbCrLf +
                   "В ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ ИЗМЕНЕНИЙ." + stx::vbCrLf + stx::vbCrLf +
                   "НИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!" + stx::vbCrLf + stx::vbCrLf + "     ПРИБОР НЕСЕМ В РЕМОНТ!!!",
               ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
}

// Arranges two columns: the device settings with the calibration bar on the left, and the
// readings, lamps, calibration steps and range table on the right. The columns end at the same
// height, and the window is then sized around them.
void ViewFALPO222::Layout() {
  ParamDev.Move(0, ParamDev.Top(), ParamDev.Width(), ParamDev.Height());
  lblInit.Move(0, lblInit.Top(), ParamDev.Width(), lblInit.Height());
  const double xr = ParamDev.Width();
  ParamExt.Move(xr, 0, ParamExt.Width(), ParamExt.Height());
  double y = ParamExt.Height() + 30;
  lblErrTtl.Move(xr, y, lblErrTtl.Width(), lblErrTtl.Height());
  double x = lblErrTtl.Left() + lblErrTtl.Width();
  // Dividing by 11.5 for 11 lamps leaves half a lamp's width free at the right edge. With the
  // design widths, (6255 - 2280) / 11.5 is about 346.
  const double step = (ParamExt.Width() - lblErrTtl.Width()) / (11 + 0.5);
  for (int i = 0; i < 11; ++i) {
    ui::Label& l = lblErr[i];
    // Each lamp as wide as its share, so that "10" fits.
    l.Move(x, y, step, l.Height());
    x += step;
  }
  // The window opens with all three steps chosen, which gives the calibration mask 7.
  mCalibrSteps = {1, 1, 1};
  y += lblErrTtl.Height() + 30;
  lblCalibrTtl.Move(xr, y, lblCalibrTtl.Width(), lblCalibrTtl.Height());
  x = lblCalibrTtl.Left() + lblCalibrTtl.Width();
  for (int i = 0; i < 3; ++i) {
    ui::Label& l = lblCalibr[i];
    l.Move(x, y, l.Width(), l.Height());
    x += l.Width() + 120;
    ShowStepLook(i);
  }
  RangePrm.Move(xr, RangePrm.Top(), ParamExt.Width(), RangePrm.Height());
  double hL = ParamDev.Height() + lblInit.Height();
  // Here y is already the top of the calibration line, so it includes the readings table and the
  // lamp line above it.
  const double hR = RangePrm.Height() + lblCalibrTtl.Height() + y + 30;
  ParamDev.Top(0);
  // The shorter column moves down. If the left is 6000 high and the right 6600, the settings start
  // at 600 and both end at 6600; if the left is taller, the range table is placed against its
  // bottom instead.
  if (hL < hR) {
    ParamDev.Top(hR - hL);
    hL = hR;
  }
  lblInit.Top(ParamDev.Top() + ParamDev.Height());
  RangePrm.Top(hL - RangePrm.Height());
  // The frame is the outer size less the client size. Adding it back makes the client area, not
  // the whole window, fit the columns.
  const double frameH = Height() - ScaleHeight(), frameW = Width() - ScaleWidth();
  Height(hL + frameH);
  Width(RangePrm.Left() + RangePrm.Width() + frameW);
}

void ViewFALPO222::PlaceWindow() {
  // Never stored (or not usable): the window opens with the computed size beside the shown windows (the device table
  // it serves); at its design place, the screen's corner, it would lie over the main window's menu.
  const WinPosRec* p = SavedPlace(kSlot, *this, PlaceKept::LeftTop);
  if (!p) {
    stx::ui::PlaceClearOfWindows(*this);
    return;
  }
  // Just the corner comes from the stored place. The size stays as Layout computed it, since it
  // follows the rows of this device.
  Move(p->Left, p->Top, Width(), Height());
}

// Fetches the checksum register into a buffer of its own and keeps the value for ShowLists to
// compare. The title is taken from the device row whether or not there is a checksum to read.
void ViewFALPO222::ReadVerId() {
  if (!mSnr) return;
  const int32_t row = mSnr->CRC16LSTnr();
  if (row >= 0 && row < static_cast<int32_t>(Crc16List().size())) {
    std::vector<int16_t> reg(1, 0);
    const auto got = drv_.ReadRInt(Crc16List()[static_cast<size_t>(row)].Register, 1, reg);
    if (got.value_or(0) <= 0) {
      const auto& line = drv_.CommDev();
      ui::MsgBox((line ? line->ErrMsg() : std::string()) + stx::vbCrLf + stx::vbCrLf +
                     "Ошибка при чтении контрольной суммы из прибора.",
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "VerId");
      // Zero replaces a value left by an earlier read, so a failed read is not shown as an old
      // checksum.
      mCrcDev = 0;
    } else {
      mCrcDev = reg[0];
    }
  }
  mDevTitle = mSnr->DevName();
}

// The codes follow the order of the mode list in FillLists: 0 work, 1 service, 2 setup. The value
// comes from the register image, so it is as recent as the last read.
int32_t ViewFALPO222::Mode() const { return drv_.MRegRChr(14); }

// A row whose content is not a number counts as 0.
float ViewFALPO222::RowSingle(const QRNEdit& t, int16_t row) const {
  return static_cast<float>(stx::CDbl(t.Value(row)).value_or(0));
}

// Limiting comes before the cast, because converting a number outside the type's range is
// undefined: 40000 becomes 32767. Halves go to the even side, so 2.5 gives 2 and 3.5 gives 4.
int16_t ViewFALPO222::RowInt16(const QRNEdit& t, int16_t row) const {
  // The default rounding of the floating point unit takes a half to the even neighbour.
  const double v = std::nearbyint(stx::CDbl(t.Value(row)).value_or(0));
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// Greys the window and disables it for the length of an exchange. It must be paired with Free and
// not nested: a second call would save the grey as the colour to restore.
void ViewFALPO222::Busy() {
  mKeptBack = BackColor();
  BackColor(kGrey);
  ParamDev.ColorBack(kGrey);
  ParamExt.ColorBack(kGrey);
  RangePrm.ColorBack(RangePrm.ColorBack() ^ kRangeBusyXor);
  Enabled(false);
}

// One saved colour serves the form and both parameter tables, which share their background in
// Design. The range table has a different one, and applying the same XOR a second time brings it
// back.
void ViewFALPO222::Free() {
  ParamDev.ColorBack(mKeptBack);
  ParamExt.ColorBack(mKeptBack);
  RangePrm.ColorBack(RangePrm.ColorBack() ^ kRangeBusyXor);
  BackColor(mKeptBack);
  Enabled(true);
}

// The range table is left out because the driver's ReadRange clears its marks itself after filling
// it.
void ViewFALPO222::ClearMarks() {
  ParamDev.MarkClear();
  ParamExt.MarkClear();
}

// With flag 0 it redraws from the register image without touching the meter, and mReadOk keeps the
// result of the last real read. Any other flag reads the meter first, and the rows are refreshed
// just when that succeeds.
void ViewFALPO222::ReadDevice(int32_t flag) {
  Enabled(false);
  bool ok = true;
  if (flag != 0) {
    // Clearing the mode first means that a failed read leaves -1 in the row. EnableRangeWrite
    // takes the mode from this row and so keeps the range write command off.
    ParamExt.Value(mRowMode, Variant::FromLong(-1));
    Busy();
    ok = drv::ViewRead(
        drv_.CommDev(), [this] { return drv_.ReadForView(mSnr); }, {}, &mUnread, drv::ReasonPlace::Before);
    Free();
    mReadOk = ok;
  }
  if (ok) ShowLists();
  EnableCommands();
  Enabled(true);
}

// Copies the register image into both tables for the current channel. Paired registers are
// addressed as the first channel's index plus c, while values such as the address, the
// configuration and the two sound speeds have fixed indexes. The derived rows come last because
// they are computed from rows filled earlier.
void ViewFALPO222::ShowLists() {
  const int32_t c = mChannel;
  ClearMarks();
  Caption(mDevTitle + "   канал №" + std::to_string(c + 1));
  if (mRowCrc >= 0) {
    char hex[8];
    // The checksum is kept as a signed number. Going through the unsigned 16-bit type prevents
    // sign extension, so -1 prints as FFFF and not as eight digits; the comparison below converts
    // both sides for the same reason.
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<uint16_t>(mCrcDev)));
    ParamExt.Value(mRowCrc, Variant(std::string("0x") + hex));
    const int32_t n = mSnr ? mSnr->CRC16LSTnr() : -1;
    const bool same =
        n >= 0 && n < static_cast<int32_t>(Crc16List().size()) &&
        static_cast<uint16_t>(Crc16List()[static_cast<size_t>(n)].Checksum) == static_cast<uint16_t>(mCrcDev);
    ParamExt.ItemColorVal(mRowCrc, same ? ParamExt.ColorValue() : kRed);
  }
  const int32_t mode = Mode();
  ParamExt.Value(mRowMode, I16(mode));
  // The working mode is the one that takes no write: shown as a warning.
  ParamExt.ItemColorVal(mRowMode, mode == 0 ? kDarkRed : ParamExt.ColorValueLock());
  const int32_t journal = drv_.MRegRInt(10);
  ParamExt.Value(mRowJournal, I16(journal));
  ParamExt.ItemColorVal(mRowJournal, journal > 540 ? kDarkRed : ParamExt.ColorValueLock());
  ShowFixed(ParamExt, mRowQ, drv_.MRegRSng(4 + c), 5);
  ShowFixed(ParamExt, mRowV, drv_.MRegRSng(16 + c), 5);
  ShowFixed(ParamExt, mRowSpeed1, drv_.MRegRSng(18), 7);
  ShowFixed(ParamExt, mRowSpeed2, drv_.MRegRSng(19), 7);
  ShowFixed(ParamExt, mRowRefSpeed, drv_.MRegWSng(58 + c), 7);
  ParamExt.Value(mRowGain, I16(drv_.MRegRChr(4 + c)));
  ParamExt.Value(mRowPower, Variant::FromLong(drv_.MRegRLng(c)));
  ParamExt.Value(mRowAmp, I16(drv_.MRegRInt(6 + c)));
  const float dt0 = drv_.MRegWSng(54 + c), delay = drv_.MRegWSng(56 + c);
  ParamExt.Value(mRowDt0, Sng(dt0));
  ParamExt.Value(mRowDelay, Sng(delay));
  const float dt0Row = RowSingle(ParamExt, mRowDt0), delayRow = RowSingle(ParamExt, mRowDelay);
  // The title turns red when the zero offset is beyond 0.009 either way, or when the delay lies
  // outside 0 to 5. A delay of exactly 5 still counts as normal.
  ParamExt.ItemColorTtl(mRowDt0, std::fabs(dt0Row) > 0.009f ? kRed : ParamExt.ColorTitle());
  ParamExt.ItemColorTtl(mRowDelay, delayRow < 0 || delayRow > 5 ? kRed : ParamExt.ColorTitle());
  ShowErrBits(drv_.MRegRInt(c));

  ParamDev.Value(mRowSerial, Variant::FromLong(drv_.MRegWLng(0)));
  ParamDev.Value(mRowNode, I16(drv_.MRegWChr(0)));
  ParamDev.Value(mRowAnsDelay, I16(drv_.MRegWChr(2)));
  ParamDev.Value(mRowByteDelay, I16(drv_.MRegWInt(0)));
  ParamDev.Value(mRowConfig, I16(drv_.MRegWChr(62)));
  ParamDev.Value(mRowMeasOn, I16(drv_.MRegWChr(37 + c)));
  ParamDev.Value(mRowAgc, I16(drv_.MRegWChr(47 + c)));
  ParamDev.Value(mRowVmax, Sng(drv_.MRegWSng(50 + c)));
  ParamDev.Value(mRowQlo, Sng(drv_.MRegWSng(16 + c)));
  ShowFixed(ParamDev, mRowQhi, drv_.MRegWSng(12 + c), 2);
  ParamDev.Value(mRowCut, Sng(drv_.MRegWSng(52 + c)));
  ParamDev.Value(mRowOutType, I16(drv_.MRegWChr(11 + c)));
  ParamDev.Value(mRowOutLevel, I16(drv_.MRegWChr(27 + c)));
  ParamDev.Value(mRowLink1, I16(drv_.MRegWChr(15)));
  ParamDev.Value(mRowLink2, I16(drv_.MRegWChr(16)));
  ParamDev.Value(mRowPulse, I16(drv_.MRegWInt(1 + c)));
  // The register is a float while the row takes 16 bits, so the value is rounded and limited
  // before the cast; 40000 shows as 32767.
  ParamDev.Value(mRowFmax, I16(static_cast<int32_t>(std::clamp(
                               std::nearbyint(static_cast<double>(drv_.MRegWSng(8 + c))), -32768.0, 32767.0))));
  // The image holds the constant a thousand times larger than the row's unit, so 1000 in the
  // register shows as 1 имп/л. The driver divides in the same way when it reads the constant back.
  ParamDev.Value(mRowKp, Sng(drv_.MRegWSng(0) / 1000));
  ParamDev.Value(mRowMedian, I16(drv_.MRegWChr(39 + c)));
  ParamDev.Value(mRowArith, I16(drv_.MRegWInt(7 + c)));
  ParamDev.Value(mRowDiam, Sng(drv_.MRegWSng(28 + c)));
  ParamDev.Value(mRowBase, Sng(drv_.MRegWSng(30 + c)));
  ParamDev.Value(mRowAxial, Sng(drv_.MRegWSng(32 + c)));
  ParamDev.Value(mRowProbeV, I16(drv_.MRegWChr(53)));
  ParamDev.Value(mRowProbes, I16(drv_.MRegWChr(43 + c)));
  ParamDev.Value(mRowFreq1, I16(drv_.MRegWChr(41)));
  ParamDev.Value(mRowFreq2, I16(drv_.MRegWChr(42)));
  ParamDev.Value(mRowFlo, I16(drv_.MRegWChr(54 + c)));
  ParamDev.Value(mRowFhi, I16(drv_.MRegWChr(56 + c)));
  ParamDev.ItemColorTtl(mRowBase, ui::RGB(0, 0, 0));

  if (SplPubV::Inputs().UseTempInput > 0) {
    if (DevCoreCall::ReadWaterInputs()) {
      const double t = SplPubV::Water().WaterTemp;
      ShowFixed(ParamExt, mRowTemp, t, 3);
      ShowFixed(ParamExt, mRowTabSpeed, RulM::WaterSoundSpeed(t), 7);
    } else {
      // Zeros replace the earlier temperature and speed when the inputs cannot be read, so an old
      // reading is not taken for a current one.
      ShowFixed(ParamExt, mRowTemp, 0, 3);
      ShowFixed(ParamExt, mRowTabSpeed, 0, 7);
    }
  }
  // The spread is the sample standard deviation of the table speed and the two measured speeds, in
  // percent of their mean. Speeds of 1.480, 1.482 and 1.484 have a mean of 1.482 and a deviation
  // of 0.002, which gives about 0.135 percent and so the warning colour. A mean of zero would
  // divide by zero, and the spread then stays 0.
  const double T = stx::CDbl(ParamExt.Value(mRowTabSpeed)).value_or(0);
  const double V1 = stx::CDbl(ParamExt.Value(mRowSpeed1)).value_or(0);
  const double V2 = stx::CDbl(ParamExt.Value(mRowSpeed2)).value_or(0);
  const double m = (T + V1 + V2) / 3;
  double spread = 0;
  if (m > 0) spread = 100 * std::sqrt(((T - m) * (T - m) + (V1 - m) * (V1 - m) + (V2 - m) * (V2 - m)) / 2) / m;
  ShowFixed(ParamExt, mRowSpread, spread, 2);
  ParamExt.ItemColorVal(mRowSpread, spread >= 0.1 ? kDarkRed : ParamExt.ColorValueLock());

  const bool beams = stx::CLng(ParamDev.Value(mRowConfig)).value_or(0) != 0;
  for (int i = 0; i < 4; ++i) lblErr[i].ToolTipText(beams ? kBeamTips[i] : kErrTips[i]);
  // The factor is 1000 / 60, from cubic metres per hour to litres per minute: 6 м3/ч becomes 100.
  if (mSnr) mSnr->MaxQ(SplPubV::SingleReading(stx::CDbl(ParamDev.Value(mRowQhi)).value_or(0) * 16.6666666666667));
}

// Reading is open in any state, so a failed read can be repeated. Writing needs a good read and a
// mode above 0; the standard settings and calibration need setup mode. Switching needs a good read
// because it shows the other channel from the image.
void ViewFALPO222::EnableCommands() {
  const int32_t mode = Mode();
  ParamDev.CmdEnabled(mCmdRead, true);
  ParamDev.CmdEnabled(mCmdSwitch, mReadOk);
  ParamDev.CmdEnabled(mCmdWrite, mReadOk && mode > 0);
  ParamDev.CmdEnabled(mCmdSet, mReadOk && mode > 1);
  lblInit.Enabled(mReadOk && mode > 1);
}

// Besides setup mode it needs the last range command to have succeeded. After a refused or failed
// range write the command therefore stays off until the table is read again.
void ViewFALPO222::EnableRangeWrite(bool ok) {
  const int32_t mode = stx::CLng(ParamExt.Value(mRowMode)).value_or(-1);
  RangePrm.CmdEnabled(mRangeWrite, mode > 1 && ok);
}

// Bit i lights lamp i: the value 65 (1 + 64) lights lamps 0 and 6. Both branches set the full
// look, so a lamp goes out again once its bit clears.
void ViewFALPO222::ShowErrBits(int32_t bits) {
  for (int i = 0; i < 11; ++i) {
    ui::Label& l = lblErr[i];
    if ((bits & (1 << i)) != 0) {
      l.BackStyle(ui::vbOpaque);
      l.ForeColor(ui::RGB(255, 0, 0));
      l.FontBold(true);
    } else {
      l.BackStyle(ui::vbTransparent);
      l.ForeColor(ui::RGB(128, 128, 128));
      l.FontBold(false);
    }
  }
}

// Shows the other channel from the image, and the false passed to ReadRange keeps the range table
// from reading the meter too. Values typed but not written are replaced. The command's caption now
// names the channel just left.
void ViewFALPO222::SwitchChannel() {
  const int32_t o = mChannel;
  mChannel = 1 - o;
  ParamDev.CmdCaption(mCmdSwitch, "Перекл. на №" + std::to_string(o + 1));
  ReadDevice(0);
  drv_.ReadRange(RangePrm, false, false, mChannel);
}

// An accepted value is just coloured red here and nothing is sent to the meter. A refusal clears
// Ok and returns before the colouring, so the red marks belong to accepted entries.
void ViewFALPO222::DevChange(int16_t Index, Variant& v, std::string& /*s*/, bool& Ok) {
  if (Index >= 0 && Index == mRowKp && PulseGuard::RefusedEntry(v, ParamDev.ItemCaption(Index), kKpScale)) {
    Ok = false;
    return;
  }
  // An address the meter could not be reached at is refused with words, the edit left open.
  if (Index == mRowNode && Index >= 0 && drv::SayRefused(drv::NodeRefusal(ParamDev.ItemCaption(Index), v))) {
    Ok = false;
    return;
  }
  ParamDev.ItemColorVal(Index, kRed);
}

// A new water temperature updates the table sound speed at once. The spread row keeps its value
// until ShowLists runs again.
void ViewFALPO222::ExtChange(int16_t Index, Variant& v, std::string&, bool&) {
  if (Index != mRowTemp || Index < 0) return;
  ShowFixed(ParamExt, mRowTabSpeed, RulM::WaterSoundSpeed(stx::CDbl(v).value_or(0)), 7);
}

void ViewFALPO222::DevCmdPress(int16_t Index) {
  if (Index < 0) return;
  if (Index == mCmdRead) {
    ReadDevice(1);
  } else if (Index == mCmdWrite) {
    WriteDevice(0);
  } else if (Index == mCmdSet) {
    SetDefaults();
  } else if (Index == mCmdSwitch) {
    SwitchChannel();
  }
}

// Runs one range command with the window blocked. Any index other than the two commands leaves ok
// false, which turns the write command off. Without a device row, as after closing, nothing
// happens.
void ViewFALPO222::RangeCmdPress(int16_t Index) {
  if (!mSnr) return;
  Busy();
  bool ok = false;
  if (Index == mRangeRead && Index >= 0) {
    ok = drv_.ReadRange(RangePrm, false, true, mChannel);
  } else if (Index == mRangeWrite && Index >= 0) {
    // A named object, so that it lives until WriteRange has returned; the coefficient checks made
    // through KPGuard run inside that call.
    const KPGuard::Command command("Записать");
    ok = drv_.WriteRange(RangePrm, false, mChannel);
  }
  Free();
  EnableRangeWrite(ok);
}

// Keeps the chosen steps as an unbroken run that ends with the last one. Clearing a step clears
// those before it, and choosing one chooses those after it: from all three, a click on the second
// leaves just "dT0", and another click on the second gives "ДЗ" and "dT0".
void ViewFALPO222::CalibrClick(int index) {
  if (index < 0 || index > 2) return;
  if (mCalibrSteps[static_cast<size_t>(index)] != 0) {
    for (int i = 0; i <= index; ++i) mCalibrSteps[static_cast<size_t>(i)] = 0;
  } else {
    for (int i = index; i <= 2; ++i) mCalibrSteps[static_cast<size_t>(i)] = 1;
  }
  for (int i = 0; i < 3; ++i) ShowStepLook(i);
}

// A chosen step turns opaque and so shows the green background set in Design; a transparent label
// hides it.
void ViewFALPO222::ShowStepLook(int index) {
  ui::Label& l = lblCalibr[index];
  if (mCalibrSteps[static_cast<size_t>(index)] != 0) {
    l.BackStyle(ui::vbOpaque);
    l.ForeColor(ui::RGB(160, 64, 0));
  } else {
    l.BackStyle(ui::vbTransparent);
    l.ForeColor(ui::RGB(128, 128, 128));
  }
}

// The place is stored just from the normal state, since a minimised or maximised window does not
// have the position to return to. Dropping the device pointer makes the methods that test it do
// nothing until CreateView sets it again.
void ViewFALPO222::FormQueryUnload() {
  if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
  mSnr = nullptr;
}
