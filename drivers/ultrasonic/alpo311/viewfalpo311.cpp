/*
 * Builds and runs a modal window over one meter driver: settings on the left; state, error lamps
 * and range table on the right. CreateView is the entry point: it takes the sensor and its
 * variant, rebuilds the rows for that variant, lays out the controls and then does the first
 * readings. Building the rows fills a set of row indexes, and the edit handlers, the readings and
 * the calibration find their cells through these, so an index of -1 means the row does not exist
 * in this variant. Exchanges with the meter go through the driver, and the window is greyed and
 * disabled while they run. The mode shown by the meter, together with the success of the last
 * exchange, decides which commands are offered.
 */
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"

#include <cmath>
#include <memory>
#include <utility>

#include "base/water.h"
#include "config/settings.h"
#include "drivers/common/view_limits.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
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

Variant Code(int32_t c) { return Variant::FromLong(c); }
// The texts become a Variant array, which AddItem takes in place of a type code when a row offers
// a fixed choice.
Variant Alpo311List(std::initializer_list<const char*> texts) {
  Variant::Array a;
  for (const char* t : texts) a.emplace_back(std::string(t));
  return Variant(std::move(a));
}

// The look both settings lists share.
void ListLook(QRNEdit& t, double maxTitle) {
  t.Delimiter(",");
  t.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  t.FontCommand(ui::MakeFont("Arial", 12, true));
  t.FontTitle(ui::MakeFont("Arial", 9.75, true));
  t.FontValue(ui::MakeFont("Arial", 9.75, true));
  t.ColorBack(16761024);
  t.ColorBkSlt(12632064);
  t.ColorCaption(12648447);
  t.ColorCmdFr(8438015);
  t.ColorTitle(32768);
  t.ColorValue(12582912);
  t.ColorValueLock(4210752);
  t.MaxTtlWidth(maxTitle);
}

}  // namespace

void ViewFALPO311::Register() {
  // The factory gets a general driver reference, so the cast checks its real class; a driver of
  // another class yields no window instead of one bound to the wrong type.
  drv::RegisterView(OvALPO311C::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* us = dynamic_cast<OvALPO311C*>(&d);
    if (!us) return nullptr;
    return std::make_unique<ViewFALPO311>(*us);
  });
}

ViewFALPO311::ViewFALPO311(OvALPO311C& drv) : Form("ViewFALPO311"), drv_(drv) {
  // The handlers are attached once here and capture this, while the rows they serve are built
  // later by CreateView. They therefore compare against the index members at call time, not
  // against fixed row numbers.
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  // The shell offers to print the window's picture, as for every device window.
  OnDblClick = [this] { DevCoreCall::PrintForm(*this); };
  ParamDev.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { DevChange(i, v, s, ok); };
  // The pulse constant is a coefficient of the readings: a text its row cannot take is refused with the rule's
  // reason, not kept in the editor without a word.
  ParamDev.OnRefused = [this](int16_t i, const std::string& text) {
    // mRowKp is -1 until the rows are built, so the test for i >= 0 keeps an index of -1 from
    // matching it.
    if (i >= 0 && i == mRowKp) PulseGuard::SayRefused(text, ParamDev.ItemCaption(i), kKpScale);
  };
  ParamDev.OnCmdPress = [this](int16_t i) { DevCmdPress(i); };
  ParamExt.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) { ExtChange(i, v, s, ok); };
  RangePrm.OnCmdPress = [this](int16_t i) { RangeCmdPress(i); };
  // Edits of the range table go to the driver, which also builds its rows through MakeRangePrm;
  // the window adds only the two commands.
  RangePrm.OnChange = [this](int16_t i, Variant& v, std::string& s, bool& ok) {
    drv_.RangePrmChange(RangePrm, i, v, s, ok);
  };
  lblInit.OnClick = [this] { Calibrate(); };
}

ViewFALPO311::~ViewFALPO311() = default;

// Sets the look and the starting places. ParamExt and RangePrm start at the same spot and the
// heights are nominal: Layout moves everything once the rows are known, but keeps the widths given
// here.
void ViewFALPO311::Design() {
  BorderStyle(ui::vbFixedSingle);
  BackColor(0x00FFC0C0);
  MaxButton(false);
  MinButton(false);
  SetFont(ui::MakeFont("Arial", 12, true));
  // Where the window stands while its slot keeps no place.
  Move(1200, 900, 13000, 9000);
  ListLook(ParamDev, 6300);
  ListLook(ParamExt, 4200);
  ParamExt.ColorCmdBk(4210688);
  ParamDev.Move(0, 0, 7800, 300);
  ParamExt.Move(7800, 0, 6300, 300);
  RangePrm.Move(7800, 0, 6300, 300);
  RangePrm.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  RangePrm.FontCommand(ui::MakeFont("Courier New", 9.75));
  RangePrm.FontTitle(ui::MakeFont("Arial", 12, true));
  RangePrm.FontValue(ui::MakeFont("Arial", 12, true));
  RangePrm.ColorBack(8421376);
  RangePrm.ColorBkSlt(12632064);
  RangePrm.ColorCaption(12648447);
  RangePrm.ColorCmdBk(4210688);
  RangePrm.ColorTitle(16776960);
  RangePrm.ColorValue(16777215);
  RangePrm.ColorValueLock(14737632);
  RangePrm.MaxTtlWidth(4200);
  lblErrTtl.Move(0, 0, 2400, 360);
  lblErrTtl.Caption("    Регистр ошибок");
  lblErrTtl.BackStyle(ui::vbTransparent);
  lblErrTtl.ForeColor(0x00C00000);
  lblErrTtl.SetFont(ui::MakeFont("Arial", 12, true));
  // Element 0 is the pattern for the other lamps: Layout sets only place, digit, tip and
  // visibility, so size, font and colours have to come from here.
  ui::Label& lamp = lblErr[0];
  lamp.Move(0, 0, 300, 360);
  lamp.Caption("0");
  lamp.BackColor(0x00FFFFC0);
  lamp.ForeColor(0x00808080);
  lamp.BackStyle(ui::vbTransparent);
  lamp.Alignment(ui::vbCenter);
  lamp.SetFont(ui::MakeFont("Arial", 12));
  lblInit.Move(0, 0, 7800, 420);
  lblInit.Caption("Калибровка");
  lblInit.BackStyle(ui::vbOpaque);
  lblInit.BackColor(0);
  lblInit.ForeColor(0x0080C0FF);
  lblInit.Alignment(ui::vbCenter);
  lblInit.SetFont(ui::MakeFont("Arial", 12, true));
}

void ViewFALPO311::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  Topmost(true);
}

void ViewFALPO311::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

void ViewFALPO311::FormQueryUnload() {
  // The place is stored only from the normal state, since the coordinates of a minimised or
  // maximised window are not the ones to return to. The sensor pointer is borrowed, not owned, and
  // is dropped here; the methods that use it test it for null.
  if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
  mSnr = nullptr;
}

// The argument is the index in the list of output types: 0 off, 1 logical, 2 pulse, 3 frequency. A
// logical output follows a state, a pulse output a volume and a frequency output a flow rate,
// hence the different lists.
Variant ViewFALPO311::LinkTexts(int32_t type) {
  switch (type) {
    case 0:
      return Alpo311List({" "});
    case 1:
      return Alpo311List({"Направление потока", "Ошибка \"Нет УЗС\"", "Ошибка \"Q>Qmax\"", "Любая ошибка",
                          "Низкое напр. батареи", "Подключено вн. питание"});
    case 2:
      return Alpo311List({"|Объем|", "Объем+", "Объем-"});
    case 3:
      return Alpo311List({"|Расход|", "Расход+", "Расход-"});
    default:
      return Variant();
  }
}

// Every index goes back to -1 before the rows are built, because BuildRows assigns only those its
// variant has; an index left from an earlier variant would point at a different row. Needs mDevVer
// already set, as the delay limit depends on Late().
void ViewFALPO311::ResetItemIndexes() {
  for (int16_t* i :
       {&mRowSerial, &mRowDate,     &mRowTime,     &mRowShift,   &mRowNode,      &mRowAnsDelay, &mRowByteDelay,
        &mRowCut,    &mRowOutType,  &mRowOutLevel, &mRowOutLink, &mRowPulse,     &mRowFmax,     &mRowKp,
        &mRowQlo,    &mRowQhi,      &mRowInterval, &mRowMedian,  &mRowArith,     &mRowBase,     &mRowAxial,
        &mRowRefSpeed, &mRowDelay,  &mRowDt0,      &mRowAutoWin, &mRowInertia,   &mRowProbes,   &mRowWinPower,
        &mRowWinStart, &mRowPulse1, &mRowPulse2,   &mRowPulse3,  &mRowThreshold, &mRowHalf1,    &mRowHalf2,
        &mRowRefHalf, &mRowCrc,     &mRowMode,     &mRowPower,   &mRowMaxQ,      &mRowQ,        &mRowV,
        &mRowCorr,   &mRowFreqKK,   &mRowFreqCalc, &mRowAmp1,    &mRowAmp2,      &mRowMeasSpeed, &mRowTabSpeed,
        &mRowTemp,   &mRowMinLevel, &mRowMaxLevel, &mCmdRead,    &mCmdWrite,     &mCmdSet,      &mRangeRead,
        &mRangeWrite})
    *i = -1;
  mTimeShift = 0;
  mCalcFreq = mAmp1 = mAmp2 = 0;
  // The upper limit, in microseconds, against which Calibrate checks the additional delay measured
  // by the meter.
  mDelayLimit = Late() ? 10.0f : 5.0f;
}

// Each row is added by title, starting value and either a type code or a list of texts, and the
// returned index is kept. The rows appear conditionally, so code elsewhere must use the kept
// indexes and not count positions. List rows start at -1, meaning nothing chosen yet.
void ViewFALPO311::BuildRows() {
  const Variant kNone = Variant::FromLong(-1);
  const Variant i0 = Variant(int16_t{0});
  const Variant s0 = Variant(0.0f);
  auto dev = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamDev.AddItem(t, v, d));
  };
  const Variant kInt = Code(QRNItemC::kInteger), kLong = Code(QRNItemC::kLong), kSng = Code(QRNItemC::kSingle),
                kDbl = Code(QRNItemC::kDouble);
  const bool late = Late();
  ParamDev.Clear();
  mRowSerial = dev("Серийный номер прибора", Variant::FromLong(0), kLong);
  mRowDate = dev("Дата", Variant::FromDate(0), Code(QRNItemC::kDate));
  mRowTime = dev("Время", Variant::FromDate(0), Code(QRNItemC::kTime));
  mRowShift = dev("Сдвиг времени по Москве", Variant(0.0), kDbl);
  mRowNode = dev("Сетевой адрес прибора", i0, kInt);
  mRowAnsDelay = dev("Задержка ответа прибора, мс", i0, kInt);
  mRowByteDelay = dev("Межбайтовая задержка", i0, kInt);
  mRowCut = dev("Отсечка по расходу, м3/ч", s0, kSng);
  mRowOutType = dev("Тип выхода №1", kNone, Alpo311List({"Выключен", "Логический", "Импульсный", "Частотный"}));
  mRowOutLevel = dev("Активный уровень выхода №1", kNone, Alpo311List({"Низкий", "Высокий"}));
  // Starts with the texts for a frequency output; DevChange exchanges them when another output
  // type is entered.
  mRowOutLink = dev("Связь с параметром выхода №1", kNone, LinkTexts(3));
  mRowPulse = dev("Период импульсов в имп. режиме вых. №1, мс", i0, kInt);
  mRowFmax = dev("Максимальная частота выхода №1, Гц", i0, kInt);
  mRowKp = dev("Kонстанта преобр. выхода №1, имп/л", s0, kSng);  // a Latin K
  mRowQlo = dev("Нижняя гр. расхода выхода №1, м3/ч", s0, kSng);
  mRowQhi = dev("Верхняя гр. расхода выхода №1, м3/ч", s0, kSng);
  mRowInterval = dev("Интервал между измерениями, с", i0, kInt);
  mRowMedian = dev("Длина медианного фильтра", i0, kInt);
  mRowArith = dev("Длина арифметического фильтра", i0, kInt);
  mRowBase = dev("База прибора, мм", s0, kSng);
  if (late) mRowAxial = dev("Осевая база, мм", s0, kSng);
  mRowRefSpeed = dev("Эталонная скорость УЗС, м/с", s0, kSng);
  mRowDelay = dev("Дополнительная задержка, мкс", s0, kSng);
  mRowDt0 = dev("Смещение нуля dT0, мкс", s0, kSng);
  mRowAutoWin = dev("Разрешение автопоиска окна", kNone, Alpo311List({"Нет", "Да"}));
  mRowInertia = dev("Время инерции при потере УЗС, с", i0, kInt);
  if (late) {
    mRowProbes = dev("Кол. зонд. на цикл измерений", i0, kInt);
    mRowWinStart = dev("Окно до старта измерений", i0, kInt);
    mRowPulse1 = dev("Первый рабочий импульс", i0, kInt);
    mRowPulse2 = dev("Второй рабочий импульс", i0, kInt);
    mRowPulse3 = dev("Третий рабочий импульс", i0, kInt);
    mRowThreshold = dev("Порог компаратора", kNone,
                        Alpo311List({"+35 мВ", "+30 мВ", "+25 мВ", "+20 мВ", "+15 мВ", "+10 мВ", "-10 мВ", "-15 мВ",
                                     "-20 мВ", "-25 мВ", "-30 мВ", "-35 мВ"}));
  } else {
    // The early layout offers the powers of two from 1 to 32 as a list, where the late layout
    // takes a typed integer.
    mRowProbes = dev("Кол. зонд. на цикл измерений", kNone, Alpo311List({"1", "2", "4", "8", "16", "32"}));
    mRowWinPower = dev("Окно до вкл. питания приемника", i0, kInt);
    mRowWinStart = dev("Окно до старта измерений", i0, kInt);
    mRowThreshold = dev("Порог компаратора, 10мВ", i0, kInt);
    mRowHalf1 = dev("Изм. длина полуволны 1, мкс", s0, kSng);
    mRowHalf2 = dev("Изм. длина полуволны 2, мкс", s0, kSng);
    mRowRefHalf = dev("Эталонная дл. полуволны, мкс", s0, kSng);
  }
  mCmdRead = static_cast<int16_t>(ParamDev.AddCmd("Читать"));
  mCmdWrite = static_cast<int16_t>(ParamDev.AddCmd("Записать"));
  mCmdSet = static_cast<int16_t>(ParamDev.AddCmd("Установить"));
  // The half-wave rows exist only in the early layout, so on a late meter their indexes are -1 and
  // must be skipped. All four rows show what the meter reports and are not entered by hand.
  for (int16_t r : {mRowDate, mRowTime, mRowHalf1, mRowHalf2})
    if (r >= 0) ParamDev.CanEdit(r, false);
  ParamDev.RePaint();

  auto ext = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamExt.AddItem(t, v, d));
  };
  ParamExt.Clear();
  // The checksum row appears only if the sensor names an entry of the checksum list; otherwise
  // mRowCrc stays -1 and the loop that locks rows passes over it.
  if (mSnr && mSnr->CRC16LSTnr() >= 0) mRowCrc = ext("Контрольная сумма ПО", Variant(std::string()), Code(QRNItemC::kText));
  mRowMode = ext("Режим работы", kNone, Alpo311List({"РАБОТА", "СЕРВИС", "НАСТРОЙКА", "ТЕСТ"}));
  // The supply type comes from the sensor object, not from a register, and an edit goes back there
  // in ExtChange. Feature 1 stands for external supply.
  mRowPower = ext("Тип питания прибора", Variant::FromLong(mSnr ? mSnr->Feature() : 0),
                  Alpo311List({"Батарейка", "Внешнее питание"}));
  mRowMaxQ = ext("Максимальный расход, м3/ч", s0, kSng);
  mRowQ = ext("Текущий расход, м3/ч", s0, kSng);
  mRowV = ext("Скорость потока, м/с", s0, kSng);
  mRowCorr = ext("Корректирующий коэфф.", Variant(1.0f), kSng);
  if (!late) {
    mRowFreqKK = ext("Частота УЗC по КК, МГц", s0, kSng);  // a Latin C in the abbreviation
    mRowFreqCalc = ext("Выч. частота УЗC, МГц", Variant(0.0), kDbl);
    mRowAmp1 = ext("Амплитуда УЗС 1, мВ", Variant(0.0), kDbl);
    mRowAmp2 = ext("Амплитуда УЗС 2, мВ", Variant(0.0), kDbl);
  }
  mRowMeasSpeed = ext("Измеренная скорость УЗС, м/с", s0, kSng);
  mRowTabSpeed = ext("Табличная скорость УЗС, м/с", s0, kSng);
  mRowTemp = ext("Температура воды", s0, kSng);
  if (!late) {
    mRowMinLevel = ext("Мин. порог комп. при калибровке", i0, kInt);
    mRowMaxLevel = ext("Макс. порог комп. при калибровке", i0, kInt);
  }
  for (int16_t r : {mRowCrc, mRowMode, mRowQ, mRowV, mRowCorr, mRowFreqKK, mRowFreqCalc, mRowAmp1, mRowAmp2,
                    mRowMeasSpeed})
    if (r >= 0) ParamExt.CanEdit(r, false);
  // Only variants 4 and 5 let the operator change the maximum flow; in the others the row is for
  // display.
  if (!(mDevVer == 4 || mDevVer == 5)) ParamExt.CanEdit(mRowMaxQ, false);
  for (int16_t r : {mRowFreqCalc, mRowAmp1, mRowAmp2})
    if (r >= 0) ParamExt.ItemColorTtl(r, kNoResult);
  ParamExt.RePaint();
  ParamExt.FloatFormat(mRowMaxQ, 5);
  ParamExt.FloatFormat(mRowQ, 5);
  ParamExt.FloatFormat(mRowV, 4);
  ParamExt.FloatFormat(mRowCorr, 7);
  ParamExt.FloatFormat(mRowMeasSpeed, 5);

  drv_.MakeRangePrm(RangePrm, false);
  mRangeRead = static_cast<int16_t>(RangePrm.AddCmd("Читать"));
  mRangeWrite = static_cast<int16_t>(RangePrm.AddCmd("Записать"));
  RangePrm.RePaint();
}

// The order of calls matters: the variant must be known before the indexes are reset and the rows
// built, the rows must exist before Layout can use the table heights, and the place is restored
// after the size is final. Only then does the window talk to the meter.
void ViewFALPO311::CreateView(OvSensor& snr) {
  Load();
  mSnr = &snr;
  mDevVer = snr.DevVer();
  ResetItemIndexes();
  BuildRows();
  Layout();
  PlaceWindow();
  // Without a temperature input in use, the water temperature from the settings fills the row and
  // gives the table speed of sound.
  if (SplPubV::Inputs().UseTempInput <= 0) ShowWater(SplPubV::Water().WaterTempSet);
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Ожидаем завершения операции чтения прибора " + stx::vbCrLf);
  ReadVerId();
  ReadDevice();
  // The first range reading takes the same path as the button, so it also sets the state of the
  // range write command. It follows ReadDevice because that state depends on the meter's mode.
  RangeCmdPress(mRangeRead);
  DevCoreCall::ShowMsg("");
}

void ViewFALPO311::ShowWater(double t) {
  ParamExt.Value(mRowTemp, Variant(static_cast<float>(t)));
  // The factor brings the speed to the metres per second of the row: a result of 1.482 is shown as
  // 1482. Calibrate later sends the value of this row to the meter as the reference speed.
  ParamExt.Value(mRowTabSpeed, Variant(static_cast<float>(RulM::WaterSoundSpeed(t) * 1000)));
}

// Arranges two columns: settings above the calibration label on the left; state, lamps and range
// table on the right. The heights depend on the rows of the variant, so this runs after BuildRows.
void ViewFALPO311::Layout() {
  const double gap = 30;
  const double wDev = ParamDev.Width(), wExt = ParamExt.Width();
  ParamExt.Move(wDev, 0, wExt, ParamExt.Height());
  const double errTop = ParamExt.Height() + gap;
  lblErrTtl.Move(wDev, errTop, lblErrTtl.Width(), lblErrTtl.Height());
  // With the design widths the step is (6300 - 2400) / 6.5 = 600, so six lamps 300 wide start at 0
  // to 3000 after the title and a margin remains on the right.
  const double step = (wExt - lblErrTtl.Width()) / 6.5;
  static const char* const kTips[] = {"Аппаратная неисправность прибора",
                                      "Напряжение батареи ниже заданного порога",
                                      "Нет УЗС",
                                      "Расход больше максимального",
                                      "Превышение верхнего порога по расходу, заданного для УВ №1",
                                      "Принижение нижнего порога по расходу, заданного для УВ №1"};
  double x = wDev + lblErrTtl.Width();
  for (int i = 0; i < 6; ++i) {
    ui::Label& lamp = lblErr.Load(i);
    lamp.Move(x, errTop, lamp.Width(), lamp.Height());
    lamp.Caption(std::to_string(i));
    lamp.ToolTipText(kTips[i]);
    lamp.Visible(true);
    x += step;
  }
  const double right = errTop + lblErrTtl.Height() + gap + RangePrm.Height();
  const double left = ParamDev.Height() + lblInit.Height();
  // Both columns must end at the same bottom edge. If the right one is taller, the left one moves
  // down: 9000 against 8400 gives a shift of 600. If the left one is taller, the shift is 0 and
  // the range table, placed from the bottom up, leaves the spare space above itself.
  const double shift = right > left ? right - left : 0;
  ParamDev.Move(0, shift, wDev, ParamDev.Height());
  lblInit.Move(0, shift + ParamDev.Height(), wDev, lblInit.Height());
  const double bottom = lblInit.Top() + lblInit.Height();
  RangePrm.Move(wDev, bottom - RangePrm.Height(), wExt, RangePrm.Height());
  ClientSize(wDev + wExt, bottom);
}

void ViewFALPO311::PlaceWindow() {
  // Never stored (or not usable): the design place with the computed size.
  const WinPosRec* p = SavedPlace(kSlot, *this, PlaceKept::LeftTop);
  if (!p) return;
  // Only the corner is restored; the size stays as Layout computed it for the rows of this
  // variant.
  Move(p->Left, p->Top, Width(), Height());
}

// Reads the firmware checksum from the register that the sensor's entry in the checksum list
// names. With no valid entry nothing is read and mDevCRC keeps its value; a failed reading is
// reported and sets it to 0. The window title is set in each of these cases.
void ViewFALPO311::ReadVerId() {
  if (!mSnr) return;
  const int32_t row = mSnr->CRC16LSTnr();
  if (row >= 0 && row < static_cast<int32_t>(Crc16List().size())) {
    int16_t reg[1] = {0};
    if (drv_.ReadRInt(Crc16List()[static_cast<size_t>(row)].Register, 1, std::span<int16_t>(reg)) <= 0) {
      // The driver may have no line object; the message then goes out without the line's error
      // text.
      const auto& line = drv_.CommDev();
      ui::MsgBox((line ? line->ErrMsg() : std::string()) + stx::vbCrLf + stx::vbCrLf +
                     "Ошибка при чтении контрольной суммы из прибора.",
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "VerId");
      mDevCRC = 0;
    } else {
      mDevCRC = reg[0];
    }
  }
  Caption(mSnr->DevName());
}

// The index in the list of modes: 0 work, 1 service, 2 setup, 3 test. An unreadable cell gives -1,
// which fails the mode tests of the commands and so keeps them disabled.
int32_t ViewFALPO311::ModeValue() const { return stx::CLng(ParamExt.Value(mRowMode)).value_or(-1); }

void ViewFALPO311::EnableCommands(bool flag) {
  const int32_t m = ModeValue();
  // Writing needs service mode or higher, standard values need setup or test. A false flag
  // disables all of them whatever the mode.
  ParamDev.CmdEnabled(mCmdWrite, flag && m > 0);
  ParamDev.CmdEnabled(mCmdSet, flag && m > 1);
  // The calibration stays offered until each of its results is in the meter.
  const bool open = drv_.MRegWSng(100) == 0 || drv_.MRegWSng(106) == 0 || drv_.MRegWSng(114) == 0;
  // Elements 100, 106 and 114 are the ones Calibrate tests for 0 before the zero offset, the delay
  // and the early comparator tuning.
  lblInit.Enabled(flag && open);
}

void ViewFALPO311::EnableRangeWrite(bool flag) { RangePrm.CmdEnabled(mRangeWrite, flag && ModeValue() > 1); }

// Bit n drives lamp n: a value of 5 lights lamps 0 and 2, a hardware fault and a lost signal. Bits
// above 5 have no lamp.
void ViewFALPO311::ShowErrBits(int32_t bits) {
  for (int i = 0; i < 6; ++i) {
    // Before Layout has run only the pattern lamp is there, so a missing element is skipped.
    if (!lblErr.Exists(i)) continue;
    ui::Label& lamp = lblErr[i];
    if ((bits & (1 << i)) != 0) {
      lamp.BackStyle(ui::vbOpaque);
      lamp.ForeColor(kRed);
      lamp.FontBold(true);
    } else {
      lamp.BackStyle(ui::vbTransparent);
      lamp.ForeColor(8421504);
      lamp.FontBold(false);
    }
  }
}

void ViewFALPO311::Busy() {
  // Calls may nest; only the outermost changes anything. A second pass would store the grey as the
  // colour to restore.
  if (mBusyDepth++ > 0) return;
  mKeptBack = BackColor();
  BackColor(kGrey);
  ParamDev.ColorBack(kGrey);
  ParamExt.ColorBack(kGrey);
  // The range table has a colour of its own and needs no stored copy: the same XOR applied twice
  // gives it back. With the design colour, 0x808000 becomes 0x202000 and then 0x808000 again.
  RangePrm.ColorBack(RangePrm.ColorBack() ^ kRangeBusyXor);
  Enabled(false);
}

void ViewFALPO311::Free() {
  // A call without a matching Busy is ignored, so the count cannot go below zero; an inner call
  // only counts down.
  if (mBusyDepth == 0 || --mBusyDepth > 0) return;
  BackColor(mKeptBack);
  // One kept colour serves the form and both tables, because Design gives them the same
  // background.
  ParamDev.ColorBack(mKeptBack);
  ParamExt.ColorBack(mKeptBack);
  RangePrm.ColorBack(RangePrm.ColorBack() ^ kRangeBusyXor);
  Enabled(true);
}

void ViewFALPO311::DevCmdPress(int16_t Index) {
  if (Index == mCmdRead) {
    ReadDevice();
  } else if (Index == mCmdWrite) {
    WriteDevice();
  } else if (Index == mCmdSet) {
    SetDefaults();
  }
}

void ViewFALPO311::RangeCmdPress(int16_t Index) {
  if (!mSnr) return;
  Busy();
  // Stays empty when the index matches neither command; an empty result counts as a failure and
  // leaves the range write disabled.
  std::optional<bool> r;
  if (Index == mRangeRead) {
    r = drv_.ReadRange(RangePrm, false);
  } else if (Index == mRangeWrite) {
    // A named object, so that it lives until the end of this branch and covers the whole
    // WriteRange call.
    const KPGuard::Command command("Записать");
    r = drv_.WriteRange(RangePrm, false);
  }
  EnableRangeWrite(r.value_or(false));
  Free();
}

void ViewFALPO311::DevChange(int16_t Index, Variant& v, std::string& s, bool& Ok) {
  if (Index >= 0 && Index == mRowKp && PulseGuard::RefusedEntry(v, ParamDev.ItemCaption(Index), kKpScale)) {
    Ok = false;
    return;
  }
  // An address the meter cannot answer at is refused with words, the edit left open.
  if (Index >= 0 && Index == mRowNode && drv::SayRefused(drv::NodeRefusal(ParamDev.ItemCaption(Index), v))) {
    Ok = false;
    return;
  }
  // Reached only by accepted entries: a refused one has already returned with Ok false, so red
  // marks a row whose value was really changed.
  ParamDev.ItemColorVal(Index, kRed);
  if (Index == mRowShift) {
    // The meter's clock is set in whole half hours.
    v = Variant(std::floor(2 * stx::CDbl(v).value_or(0) + 0.5) / 2);
    // The value is rounded to the nearest half hour: 1.3 becomes 1.5, 1.2 becomes 1, and an entry
    // that is no number becomes 0. The text is rewritten too, so the cell shows what was kept.
    s = stx::CStr(v);
  } else if (Index == mRowOutType) {
    const int32_t t = stx::CLng(v).value_or(-1);
    if (t >= 0 && t <= 3) {
      // The link value is taken before its list is exchanged and put back afterwards, so that
      // changing the output type does not itself change the chosen link number.
      const Variant keep = ParamDev.Value(mRowOutLink);
      ParamDev.ListVal(mRowOutLink, LinkTexts(t));
      ParamDev.Value(mRowOutLink, keep);
    }
  }
}

void ViewFALPO311::ExtChange(int16_t Index, Variant& v, std::string& s, bool&) {
  if (Index == mRowTemp) {
    const double t = stx::CDbl(v).value_or(0);
    // The table speed depends on the water temperature, so it is recomputed at once and the next
    // calibration uses the new value.
    ParamExt.Value(mRowTabSpeed, Variant(static_cast<float>(RulM::WaterSoundSpeed(t) * 1000)));
  } else if (Index == mRowPower && mSnr) {
    mSnr->Feature(stx::CLng(v).value_or(0));
    // The value is read back from the sensor, so the cell shows what the sensor holds and not
    // merely what was typed.
    v = Variant::FromLong(mSnr->Feature());
    s = mSnr->Feature() == 1 ? "Внешнее питание" : "Батарейка";
    // The bar code parameter counts the other way round: external supply (1) is passed as 0,
    // battery (0) as 1.
    mSnr->BarCodePrmV(1, 1 - mSnr->Feature());
  }
}
