/*
 * Shows the registers of a GT77 meter in four tables and turns the operator's edits back into
 * register writes. FillTables lays out the rows that the sensor's variant has and keeps their
 * indexes, FillRows paints them from the register image loaded by the driver's ReadForView, and
 * CollectRows carries changed rows into that image and returns a word of group bits for
 * WriteFromView to send. The row indexes and mDevVer are shared by these steps, so
 * ResetItemIndexes has to come before FillTables, and FillTables before the rest. The standard
 * set-up takes the same write path, while the initialisation calls the driver's command polls.
 */
#include "drivers/electromagnetic/gt77/viewfgt77.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "base/lists.h"
#include "config/settings.h"
#include "drivers/common/clock.h"
#include "drivers/electromagnetic/common/view_values.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "platform/basic/datetime.h"
#include "platform/basic/variant.h"

namespace ui = stx::ui;
using stx::Variant;

using em::AddRow;
using em::Code;
using em::IntOf;
using em::kM3hToLmin;
using em::LongOf;
using em::TextList;

namespace {

// Days from 30.12.1899 (the calendar dates count from) to 01.01.1970 (the meter's clock counts from).
constexpr double kUnixEpochDays = 25569.0;


// The lamp texts of the variants that have an error register.
const char* const kCurrentOut = "Ошибки работы токового выхода";
const char* const kOut1 = "Значение КР универсального выхода №1  некорректно";
const char* const kOut2 = "Значение КР универсального выхода №2  некорректно";
const char* const kNoInit = "Рабочий режим без инициализации";
const char* const kNoSupport = "Аппаратная неисправность прибора - нет промера опоры";

}  // namespace

void ViewFGT77::Register() {
  em::RegisterView(OvGT77C::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<em::ViewWindow> {
    // The factory gives no window for a driver of another class, so the constructor can take an
    // OvGT77C reference without testing it.
    auto* gt = dynamic_cast<OvGT77C*>(&d);
    if (!gt) return nullptr;
    return std::make_unique<ViewFGT77>(*gt);
  });
}

ViewFGT77::ViewFGT77(OvGT77C& drv) : ViewFrame("ViewFGT77", kSlot, drv, 6315, true), gt_(drv) {
  // FillDetectorRows picks these texts by position: 0 to 2 are results and 3 is a calibration
  // still running. In mPipeStates 0 and 1 follow the meter's empty pipe bit and 2 stands for a
  // detector that is switched off, so neither list can be reordered alone.
  mDepStates = {"ДПТ не калибрована", "Калибрована успешно", "Калибрована с ошибкой", "Идет калибровка"};
  mPipeStates = {"Заполнена", "Пустая", "Не диагностируется"};
}

ViewFGT77::~ViewFGT77() = default;

void ViewFGT77::ModelDesign() {
  ShowInTaskbar(false);
  ParamDev.ColorValueLock(ui::RGB(64, 64, 64));
  ParamDspl.FontCommand(ui::MakeFont("Arial", 9.75, true));
  ParamDspl.ColorCmdFr(ui::RGB(255, 192, 128));
}

// An index of -1 marks a row the variant does not have. FillTables assigns only the rows it adds,
// so without this reset an index from an earlier variant would point at a wrong row.
void ViewFGT77::ResetItemIndexes() {
  for (int16_t* r :
       {&mRowCrc,       &mRowMode,     &mRowRefHi,     &mRowCurHi,    &mRowRefLo,     &mRowCurLo,      &mRowQmax,
        &mRowQcur,      &mRowExtAddr,  &mRowAmpCal,    &mRowDepState, &mRowDepRef,    &mRowDepMeas,    &mRowPipe,
        &mRowDevNum,    &mRowDevType,  &mRowDate,      &mRowTime,     &mRowTimeShift, &mRowNode,       &mRowAnsDelay,
        &mRowByteDelay, &mRowCutDown,  &mRowCutUp,     &mRowFmax,     &mRowKimp,      &mRowFlowFilter, &mRowDepOn,
        &mRowDepFilter, &mRowEpLevel,  &mRowEpTime,    &mRowEpReact,  &mRowIp,        &mRowShowQ,      &mRowShowTime,
        &mRowShowVsum,  &mRowShowVfwd, &mRowShowVrev,  &mRowShowKP,   &mRowShowKR,    &mRowShowCrc,    &mRowFlowUnit,
        &mRowVolUnit,   &mRowDsplFmt,  &mRowDsplPeriod})
    *r = -1;
  mClockDiff = 0;
  mClockRead = 0;
}

void ViewFGT77::FillTables(OvSensor& snr) {
  // The variant is kept here, and the layout, the register choice and the bit order further down
  // branch on this copy, so they agree with the rows added now.
  mDevVer = snr.DevVer();
  const int v = mDevVer;
  const bool apart = UnitsApart();
  const bool upper = v != 5, lower = apart, amp = v == 4 || v == 5, dep = v >= 2, depRef = v >= 3;
  const Variant single = Code(QRNItemC::kSingle), text = Code(QRNItemC::kText), integer = Code(QRNItemC::kInteger);
  // A list row that starts at -1 has no choice made; CollectRows tests for negative values, so
  // that such a row does not overwrite the meter's setting.
  const Variant none = Code(-1);

  ParamRO.Clear();
  if (snr.CRC16LSTnr() >= 0) mRowCrc = AddRow(ParamRO, "Контрольная сумма ПО", Variant(""), text);
  mRowMode = AddRow(ParamRO, "Режим работы", none, TextList({"РАБОТА", "СЕРВИС", "НАСТРОЙКА"}));
  if (upper) {
    mRowRefHi = AddRow(ParamRO, "Эталонный ур. верхней опоры", Variant(0.0f), single);
    mRowCurHi = AddRow(ParamRO, "Текущий ур. верхней опоры", Variant(0.0f), single);
  }
  if (lower) {
    mRowRefLo = AddRow(ParamRO, "Эталонный ур. нижней опоры", Variant(0.0f), single);
    mRowCurLo = AddRow(ParamRO, "Текущий ур. нижней опоры", Variant(0.0f), single);
  }
  mRowQmax = AddRow(ParamRO, "Максимальный расход (л/мин)", Variant(0.0f), single);
  mRowQcur = AddRow(ParamRO, "Текущий расход (л/мин)", Variant(0.0f), single);
  mRowExtAddr = AddRow(ParamRO, "Внешний сетевой адрес", Variant(""), text);
  if (amp) mRowAmpCal = AddRow(ParamRO, "Калибровка усилителя", Variant(10.0f), single);
  if (dep) mRowDepState = AddRow(ParamRO, "Сост. калибровки ДПТ", Variant(""), text);
  if (depRef) mRowDepRef = AddRow(ParamRO, "Эталонное знач. для ДПТ", Variant(0.0f), single);
  if (dep) {
    mRowDepMeas = AddRow(ParamRO, "Измеренное знач. для ДПТ", Variant(0.0f), single);
    mRowPipe = AddRow(ParamRO, "Состояние трубы", Variant(""), text);
  }
  ParamRO.RePaint();

  ParamDev.Clear();
  mRowDevNum = AddRow(ParamDev, "Номер прибора", Variant::FromLong(0), Code(QRNItemC::kLong));
  if (v == 6 || v == 7) mRowDevType = AddRow(ParamDev, "Тип прибора", none, TextList({"Фланцевый", "Сэндвич"}));
  if (v == 7) {
    mRowDate = AddRow(ParamDev, "Дата", Variant::FromDate(0), Code(QRNItemC::kDate));
    mRowTime = AddRow(ParamDev, "Время", Variant::FromDate(0), Code(QRNItemC::kTime));
    mRowTimeShift = AddRow(ParamDev, "Сдвиг времени по Москве", Variant(0.0), Code(QRNItemC::kDouble));
  }
  mRowNode = AddRow(ParamDev, "Сетевой адрес прибора", Variant(int16_t{0}), integer);
  mRowAnsDelay = AddRow(ParamDev, "Задержка ответа (мс)", Variant(int16_t{0}), integer);
  mRowByteDelay = AddRow(ParamDev, "Межбайтовая задержка (мс)", Variant(int16_t{0}), integer);
  mRowCutDown = AddRow(ParamDev, "Отсечка по убыванию", Variant(0.0), Code(QRNItemC::kDouble));
  mRowCutUp = AddRow(ParamDev, "Отсечка по нарастанию", Variant(0.0), Code(QRNItemC::kDouble));
  mRowFmax = AddRow(ParamDev, "Максимальная частота", Variant(int16_t{0}), integer);
  mRowKimp = AddRow(ParamDev, "Kонст. преобразования (имп/л)", Variant(0.0f), single);
  mRowFlowFilter = AddRow(ParamDev, "Конст. фильтра расхода", Variant(int16_t{0}), integer);
  if (dep) mRowDepOn = AddRow(ParamDev, "Диагностика пустой трубы", none, TextList({"ДПТ отключена", "ДПТ работает"}));
  if (v == 4) mRowDepFilter = AddRow(ParamDev, "Конст. фильтра ДПТ", Variant(int16_t{0}), integer);
  if (depRef) {
    // Variant 4 keeps this threshold in a float element (WSng 52), the others in a word element,
    // and CollectRows uses a different comparison for each.
    const bool asSingle = v == 4 || v == 5;
    mRowEpLevel = AddRow(ParamDev, "Порог для НС «Пустая труба», %", asSingle ? Variant(0.0f) : Variant(int16_t{0}),
                         asSingle ? single : integer);
  }
  if (v == 4) {
    mRowEpTime = AddRow(ParamDev, "Время уст. НС «Пустая труба»", Variant(int16_t{0}), integer);
    mRowEpReact = AddRow(ParamDev, "Реакция на НС «Пустая труба»", none, TextList({"Обнулять расход", "Не обнулять"}));
  }
  // The protection class is not a register: FillRows takes it from a bit of the sensor's Feature
  // and DevEditFinished puts it back there.
  if (v == 6 || v == 7) mRowIp = AddRow(ParamDev, "Степень защиты по ГОСТ 14254", Code(0), TextList({"Обычная", "IP68"}));
  // The clock is the meter's own: it is shown, and set only through the shift.
  if (mRowDate >= 0) ParamDev.CanEdit(mRowDate, false);
  if (mRowTime >= 0) ParamDev.CanEdit(mRowTime, false);
  ParamDev.RePaint();

  ParamDspl.Clear();
  const Variant yesNo = Code(QRNItemC::kYesNo);
  mRowShowQ = AddRow(ParamDspl, "Текущий расход", Variant(false), yesNo);
  mRowShowTime = AddRow(ParamDspl, "Общее время работы", Variant(false), yesNo);
  mRowShowVsum = AddRow(ParamDspl, "Общий баланс объема", Variant(false), yesNo);
  mRowShowVfwd = AddRow(ParamDspl, "Общий объем (прям.)", Variant(false), yesNo);
  mRowShowVrev = AddRow(ParamDspl, "Общий объем (обрат.)", Variant(false), yesNo);
  if (apart) {
    mRowShowKP = AddRow(ParamDspl, "Калибровочные коэфф. К и Р", Variant(false), yesNo);
    mRowShowKR = AddRow(ParamDspl, "Коэффициенты преобр. КР1 и КР2", Variant(false), yesNo);
    mRowShowCrc = AddRow(ParamDspl, "Контрольные суммы базы", Variant(false), yesNo);
  }
  ParamDspl.RePaint();

  ParamUM.Clear();
  mRowFlowUnit = AddRow(ParamUM, "Ед. изм. расхода", none, TextList({"л/мин", "м3/ч"}));
  mRowVolUnit = AddRow(ParamUM, "Ед. изм. объема", none, TextList({"м3", "литры"}));
  // One index serves two settings: the scrolling mode in these variants and the time format in the
  // others. CollectRows needs no distinction, because only the place of the bit differs.
  if (apart || v == 5) {
    mRowDsplFmt = AddRow(ParamUM, "Способ прокрутки индикации", none, TextList({"Кнопкой", "Автоматически"}));
  } else {
    mRowDsplFmt = AddRow(ParamUM, "Формат времени", none, TextList({"часы:минуты", "часы.сотые часа"}));
  }
  mRowDsplPeriod = AddRow(ParamUM, "Период индикации", Variant(int16_t{0}), integer);
  ParamUM.RePaint();
  // The last table of the left column: ParamUM stands there only when the units are not apart,
  // otherwise LayoutLeft moves it to the right column.
  LastEd = apart ? &ParamDspl : &ParamUM;
}

// Stacks the left column from the top and leaves in y the height where it ends. The tables are
// repainted before any height is read, since each table's place is the sum of the heights above
// it.
void ViewFGT77::LayoutLeft(double& y) {
  const double w = ParamRO.Width();
  for (QRNEdit* t : {&ParamRO, &ParamDev, &ParamDspl, &ParamUM}) t->RePaint();
  ParamRO.Move(0, 0, w, ParamRO.Height());
  y = ParamRO.Height();
  ParamDev.Move(0, y, w, ParamDev.Height());
  y += ParamDev.Height();
  ParamDspl.Move(0, y, w, ParamDspl.Height());
  y += ParamDspl.Height();
  if (!UnitsApart()) {
    y += 30;
    ParamUM.Move(0, y, w, ParamUM.Height());
    y += ParamUM.Height();
    lblErrTtl.Move(w, 60, lblErrTtl.Width(), lblErrTtl.Height());
  } else {
    ParamUM.Move(w, 0, RangePrm.Width(), ParamUM.Height());
    ParamUM.RePaint();
    lblErrTtl.Move(w, ParamUM.Top() + ParamUM.Height() + 30, lblErrTtl.Width(), lblErrTtl.Height());
  }

  const int v = mDevVer;
  // Variants 4 and 5 have no initialisation label but do have the detector one, so the last branch
  // below is reached only with dep true and at least one label is shown.
  const bool init = !(v == 4 || v == 5), dep = v >= 2;
  lblInit.Visible(init);
  lblInit.Enabled(init);
  lblDEP.Visible(dep);
  lblDEP.Enabled(dep);
  if (init && dep) {
    lblInit.Move(0, y, w / 2, lblInit.Height());
    lblDEP.Move(w / 2, y, w / 2, lblDEP.Height());
  } else if (init) {
    lblInit.Move(0, y, w, lblInit.Height());
  } else {
    lblDEP.Move(0, y, w, lblDEP.Height());
  }
  // The dep test keeps variants 0 and 1 out: a DepFlagIndex of -1 would turn into a huge index in
  // the cast.
  if (dep) SetDepOff(Cfg().DiagEmptyPipe[static_cast<size_t>(DepFlagIndex())]);
  y += lblInit.Height();
}

// Depends on the place LayoutLeft gave to the error title, so it is right only after that has run.
double ViewFGT77::RightColumnTop() const { return lblErrTtl.Top() + lblErrTtl.Height(); }

// Lists what stands below ParamRO in the left column. ParamUM belongs to it under the same
// condition as in LayoutLeft; in the right column it does not depend on the height of ParamRO.
std::vector<ui::Widget*> ViewFGT77::MovedDown() {
  std::vector<ui::Widget*> m = {&ParamDev, &ParamDspl};
  if (!UnitsApart()) m.push_back(&ParamUM);
  m.push_back(&lblInit);
  m.push_back(&lblDEP);
  return m;
}

// The order of the texts has to follow the bits of the error word that FillRows composes for the
// same variant. Variant 5 needs the most care, because its word is joined from three registers.
std::vector<std::string> ViewFGT77::LampTexts() const {
  const char* const sign1 = "Некорректный входной сигнад, однократная ошибка";
  switch (mDevVer) {
    case 1:
    case 2:
    case 4:
      return {mDevVer == 2 ? "Не используется" : kCurrentOut,     sign1,       kOut1,      kOut2,
              "Некорректный входной сигнад, многократная ошибка", "Q > Qмакс", kNoSupport, kNoInit};
    case 3:
    case 6:
    case 7: {
      std::vector<std::string> t = {"Пустая или незаполненная труба",
                                    "Ошибка памяти",
                                    kOut1,
                                    kOut2,
                                    "Некорректный входной сигнад, , устойчивый зашкал",
                                    "Q > Qмакс",
                                    "Аппаратная неисправность прибора - некорректная опора",
                                    kNoInit,
                                    "Напряжение питания ниже допустимого"};
      // Variants 3 and 6 share the first nine texts; the tenth exists for variant 7 alone and so
      // must stay last.
      if (mDevVer == 7) t.push_back("Нет контакта нулевого потенциала с водой");
      return t;
    }
    case 5:
      return {kNoSupport,
              kNoInit,
              "Некорректный входной сигнал",
              "Q > Qмакс",
              kOut1,
              kOut2,
              kCurrentOut,
              "Расход ниже пользовательской границы",
              "Расход выше пользовательской границы",
              "Пустая труба",
              "Отказ энергонезависимая памяти"};
    // Variant 0 ends here with an empty list, so it has no lamps.
    default:
      return {};
  }
}

bool ViewFGT77::ReadForView() { return gt_.ReadForView(mSnr); }

float ViewFGT77::HeldKimp() const { return gt_.MRegWSng(23); }

// The values follow the order of the mode row's list: WriteStd in the driver refuses at 0, the
// working mode, and stops halfway at 1, the service mode.
int32_t ViewFGT77::ModeValue() const { return gt_.MRegRChr(7); }

// Called only for variants 4 and 5, the ones for which FillTables adds this row. The value 10 is
// an exact mark for "not calibrated", not a measurement, hence the comparison without a tolerance.
void ViewFGT77::ShowAmplifier(float x) {
  if (x == 10.0f) {
    // The row is a number row; the text of an uncalibrated amplifier needs a text row until a number comes back.
    ParamRO.VarDsc(mRowAmpCal, QRNItemC::kText);
    ParamRO.Value(mRowAmpCal, Variant("Некалибровано"));
    ParamRO.ItemColorVal(mRowAmpCal, kRed);
    return;
  }
  // After an uncalibrated reading the row is still a text row, so its kind is put back before the
  // number goes in. A row that is already numeric is left alone.
  if (ParamRO.VarDsc(mRowAmpCal) != QRNItemC::kSingle) ParamRO.VarDsc(mRowAmpCal, QRNItemC::kSingle);
  ParamRO.Value(mRowAmpCal, Variant(x));
  ParamRO.ItemColorVal(mRowAmpCal, x < 0 ? kWhite : ParamRO.ColorValue());
}

// Works from the image alone and asks the meter for nothing, so ReadForView must have succeeded
// first. Rows the variant lacks are skipped by the same variant tests that FillTables used to add
// them.
void ViewFGT77::FillRows() {
  const int v = mDevVer;
  const OvGT77C& d = gt_;
  if (v != 5) {
    ParamRO.Value(mRowRefHi, Variant(d.MRegWSng(36)));
    ParamRO.Value(mRowCurHi, Variant(d.MRegRSng(1)));
    // The low reference is tested before the ratio, which also keeps a reference of 0 out of the
    // division. With a reference of 2000 a current level of 2040 gives 0.02 and turns both rows
    // red, while 2020 gives 0.01 and passes.
    const double ref = stx::CDbl(ParamRO.Value(mRowRefHi)).value_or(0);
    const double cur = stx::CDbl(ParamRO.Value(mRowCurHi)).value_or(0);
    // A reference level this low means the support was never measured; a current level that drifted from it
    // means the electrodes or the coil circuit have changed since.
    if (ref <= 100) {
      ParamRO.ItemColorVal(mRowRefHi, kRed);
    } else if (std::fabs(cur / ref - 1) > 0.015) {
      ParamRO.ItemColorVal(mRowRefHi, kRed);
      ParamRO.ItemColorVal(mRowCurHi, kRed);
    }
  }
  if (UnitsApart()) {
    ParamRO.Value(mRowRefLo, Variant(d.MRegWSng(37)));
    ParamRO.Value(mRowCurLo, Variant(d.MRegRSng(2)));
  }
  // The register holds m3/h and the row is in l/min, so 6 m3/h appears as 100. The current flow in
  // the next row is shown as it comes, without this factor.
  ParamRO.Value(mRowQmax, Variant(static_cast<double>(d.MRegRSng(0)) * kM3hToLmin));
  ParamRO.Value(mRowQcur, Variant(d.MRegRSng(4)));
  if (v == 5) {
    ParamRO.Value(mRowExtAddr, Variant("???"));
    ParamRO.ItemColorVal(mRowExtAddr, kWhite);
  } else {
    // Zero means that no address is given from outside. WriteFromView relies on the same rule:
    // only then does the program follow the address register after a write.
    const int16_t a = d.MRegRChr(0);
    ParamRO.Value(mRowExtAddr, Variant(a != 0 ? std::to_string(a) : std::string("Не используется")));
    ParamRO.ItemColorVal(mRowExtAddr, a < 1 ? kWhite : ParamRO.ColorValue());
  }
  FillDetectorRows();

  int32_t err = d.MRegRChr(1);
  if (UnitsApart()) {
    // The cast to unsigned keeps a set top bit from spreading: 0x8000 stays 32768 instead of
    // becoming a negative number with the upper sixteen bits set.
    err = static_cast<uint16_t>(d.MRegRInt(17));
  } else if (v == 5) {
    // Joins three registers into one word: RChr(1) starts at bit 0, RChr(8) at bit 3 and RChr(9)
    // at bit 10. Bit 64 of RChr(8), the empty pipe, becomes 64 << 3 = 512, which is bit 9 and the
    // place of that text in LampTexts counted from 0.
    err = d.MRegRChr(1) | (d.MRegRChr(8) << 3) | (d.MRegRChr(9) << 10);
  }
  ShowErrBits(err);

  ParamDev.Value(mRowDevNum, Variant::FromLong(d.MRegWLng(0)));
  if (v == 6 || v == 7) {
    // Brings the sensor's own device type into line with what the meter reports; WriteDevice does
    // the same after a successful write.
    if (mSnr) mSnr->DModeShort(d.MRegWChr(54) != 0);
    ParamDev.Value(mRowDevType, Variant::FromLong(d.MRegWChr(54)));
    const int32_t feature = mSnr ? mSnr->Feature() : 0;
    ParamDev.Value(mRowIp, Variant::FromLong((feature & 2) ? 1 : 0));
  }
  if (v == 7) FillClockRows();

  ParamDev.Value(mRowNode, Variant(d.MRegWChr(0)));
  ParamDev.Value(mRowAnsDelay, Variant(d.MRegWChr(2)));
  ParamDev.Value(mRowByteDelay, Variant(d.MRegWInt(1)));
  // The register counts tenths, so 25 is shown as 2.5; the tenths step in CollectRows is the way
  // back.
  ParamDev.Value(mRowCutDown, Variant(d.MRegWChr(3) * 0.1));
  ParamDev.Value(mRowCutUp, Variant(d.MRegWChr(4) * 0.1));
  ParamDev.Value(mRowFmax, Variant(d.MRegWInt(17)));
  ParamDev.Value(mRowKimp, Variant(d.MRegWSng(23)));
  ParamDev.Value(mRowFlowFilter, Variant(d.MRegWChr(7)));
  FillDisplayWord();
  ParamUM.Value(mRowDsplPeriod, Variant(d.MRegWChr(6)));
}

// The detector sits in different registers in each variant, with a different mark for "never
// calibrated": 80 in the later ones, 2000 in variant 4 and 600 in variant 5. Variants 0 and 1 have
// no detector rows and must match none of the branches.
void ViewFGT77::FillDetectorRows() {
  const int v = mDevVer;
  const OvGT77C& d = gt_;
  const auto dep = [&](int entry, std::optional<ui::Color> colour) {
    ParamRO.Value(mRowDepState, Variant(mDepStates[static_cast<size_t>(entry)]));
    if (colour) ParamRO.ItemColorVal(mRowDepState, *colour);
  };
  const auto pipe = [&](bool on, int entry) {
    // Only the lowest bit of entry counts, so callers may pass a whole status register. With the
    // detector off its bit means nothing and the third text is shown.
    ParamRO.Value(mRowPipe, Variant(mPipeStates[static_cast<size_t>(on ? (entry & 1) : 2)]));
  };
  const ui::Color normal = ParamRO.ColorValue();
  if (v == 2) {
    // Coil 3 is the one CalibrDEP2 sets to start a calibration; while it reads 1 the result bits
    // below are not looked at.
    if (d.MRegWByte(3) == 1) {
      dep(3, std::nullopt);
    } else {
      // The result is in bits 4 and 5: 0x10 gives 1, calibrated. A result of 3 is shown as an
      // error, because entry 3 of the list means a calibration in progress.
      const int c = (d.MRegRChr(14) >> 4) & 3;
      dep(c < 3 ? c : 2, std::nullopt);
    }
    pipe(d.MRegWByte(2) != 0, d.MRegRByte(0));
    ParamDev.Value(mRowDepOn, Variant::FromLong(d.MRegWByte(2)));
  } else if (UnitsApart()) {
    const int16_t x = d.MRegRInt(7);
    const auto& bounds = SplPubV::Lists().DepLevelBounds;
    // The mark has to be tested before the bounds, since 80 could lie between them and would then
    // pass for a good calibration. CalibrDEP3 in the driver makes the same exception.
    if (x == 80) {
      dep(0, kRed);
    } else if (x >= bounds[0] && x <= bounds[1]) {
      dep(1, normal);
    } else {
      dep(2, kRed);
    }
    ParamRO.Value(mRowDepRef, Variant(x));
    ParamRO.Value(mRowDepMeas, Variant(d.MRegRInt(9)));
    pipe(d.MRegWChr(50) != 0, d.MRegRChr(1));
    ParamDev.Value(mRowDepOn, Variant::FromLong(d.MRegWChr(50)));
    ParamDev.Value(mRowEpLevel, Variant(d.MRegWChr(51)));
  } else if (v == 4) {
    ShowAmplifier(d.MRegRSng(25));
    const float y = d.MRegWSng(51);
    if (y == 2000.0f) {
      dep(0, kRed);
    } else {
      dep(1, normal);
    }
    ParamRO.Value(mRowDepRef, Variant(y));
    // The register counts in 1024ths, so 2048 is shown as 2.0.
    ParamRO.Value(mRowDepMeas, Variant(d.MRegRLng(19) / 1024.0));
    pipe(d.MRegWChr(51) != 0, d.MRegRByte(0));
    ParamDev.Value(mRowDepOn, Variant::FromLong(d.MRegWChr(51)));
    ParamDev.Value(mRowDepFilter, Variant(d.MRegWChr(52)));
    ParamDev.Value(mRowEpLevel, Variant(d.MRegWSng(52)));
    ParamDev.Value(mRowEpTime, Variant(d.MRegWChr(54)));
    ParamDev.Value(mRowEpReact, Variant::FromLong(d.MRegWChr(58)));
  } else if (v == 5) {
    ShowAmplifier(d.MRegRSng(15));
    const int16_t q = d.MRegRInt(0);
    if (q == 600) {
      dep(0, kRed);
    } else {
      dep(1, normal);
    }
    ParamRO.Value(mRowDepRef, Variant(q));
    ParamRO.Value(mRowDepMeas, Variant::FromLong(d.MRegRLng(32)));
    // The same bit lights the empty pipe lamp through the error word; it is reduced to 0 or 1
    // because pipe looks at the lowest bit only.
    pipe(d.MRegWChr(16) != 0, (d.MRegRChr(8) & 64) ? 1 : 0);
    ParamDev.Value(mRowDepOn, Variant::FromLong(d.MRegWChr(16)));
    ParamDev.Value(mRowEpLevel, Variant(d.MRegWChr(59)));
  }
}

// Converts the meter's seconds since 1970 to a calendar date: 43200 gives 25569.5, noon on
// 01.01.1970. Both rows get the full value, each showing its own part, and CollectRows puts them
// together again.
void ViewFGT77::FillClockRows() {
  mClockRead = gt_.MRegWLng(5);
  const double t = mClockRead;
  const stx::Date dt = kUnixEpochDays + t / 86400.0;
  ParamDev.Value(mRowDate, Variant::FromDate(dt));
  ParamDev.Value(mRowTime, Variant::FromDate(dt));
  // The difference is taken against the moment the clock register was read, not the present one,
  // so the time spent reading and drawing does not look like a clock error.
  mClockDiff = drv::ClockDiffHalfHours(t, gt_.ClockReadAt());
  // The meter takes the shift only in whole half hours and within a day's zones around Moscow: a clock further off
  // is a clock that was never set.
  const std::optional<double> shift = drv::ShownShiftHours(mClockDiff);
  // Without a shift that can be shown the row gets 0 and a dark red title, which tells it from a
  // true shift of 0.
  ParamDev.ItemColorTtl(mRowTimeShift, shift ? ParamDev.ColorTitle() : kDarkRed);
  ParamDev.Value(mRowTimeShift, Variant(shift.value_or(0)));
  // Red when the clock is not exactly on the shown half hours. A shift of 1 hour with a difference
  // of 2.1 half hours is off by 0.1; the tolerance of 0.002 half hours is 3.6 seconds.
  if (std::fabs(stx::CDbl(ParamDev.Value(mRowTimeShift)).value_or(0) * 2 - mClockDiff) > 0.002)
    ParamDev.ItemColorVal(mRowTimeShift, kRed);
}

// The display word has three layouts. Word 0x29 shows the flow, the forward volume and m3/h in
// variant 4, but the flow, the total balance and m3/h in variant 5. CollectRows builds the word
// with the same bits, so a change here has to be made there too.
void ViewFGT77::FillDisplayWord() {
  const int v = mDevVer;
  const int32_t b = static_cast<uint16_t>(gt_.MRegWChr(5));
  const auto show = [&](int16_t row, int32_t bit) { ParamDspl.Value(row, Variant((b & bit) != 0)); };
  const auto unit = [&](int16_t row, int32_t word, int32_t bit) {
    ParamUM.Value(row, Variant::FromLong((word & bit) ? 1 : 0));
  };
  show(mRowShowQ, 0x01);
  if (v == 0 || v == 1 || v == 2 || v == 4) {
    show(mRowShowTime, 0x02);
    show(mRowShowVsum, 0x04);
    show(mRowShowVfwd, 0x08);
    show(mRowShowVrev, 0x10);
    unit(mRowFlowUnit, b, 0x20);
    unit(mRowDsplFmt, b, 0x40);
    unit(mRowVolUnit, b, 0x80);
    return;
  }
  show(mRowShowVfwd, 0x02);
  show(mRowShowVrev, 0x04);
  show(mRowShowVsum, 0x08);
  show(mRowShowTime, 0x10);
  if (v == 5) {
    unit(mRowFlowUnit, b, 0x20);
    unit(mRowVolUnit, b, 0x40);
    unit(mRowDsplFmt, b, 0x80);
    return;
  }
  show(mRowShowKP, 0x20);
  show(mRowShowKR, 0x40);
  show(mRowShowCrc, 0x80);
  // In these variants the eight low bits of the display word are all taken by the shown items, so
  // the units and the scrolling mode have a register of their own.
  const int32_t c = gt_.MRegWChr(38);
  unit(mRowFlowUnit, c, 1);
  unit(mRowVolUnit, c, 2);
  unit(mRowDsplFmt, c, 4);
}

// ---------------------------------------------------------------------------------------------------- writing
int32_t ViewFGT77::DepFlagIndex() const {
  // Picks the element of DiagEmptyPipe that holds the program's own detector setting for this
  // variant. -1 means there is none, and DepClick then does nothing.
  const int v = mDevVer;
  if (v == 2) return 0;
  if (v == 4 || v == 5) return 1;
  if (UnitsApart()) return 2;
  return -1;
}

// Compares the rows with the image, stores what differs and sets the bit of the register group it
// belongs to; WriteFromView later sends the marked groups from the image. A result of 0 means that
// nothing needs writing. The order of the steps does not set the order of sending, which follows
// the driver's list of groups.
int32_t ViewFGT77::CollectRows(bool setStd) {
  OvGT77C& d = gt_;
  const int v = mDevVer;
  int32_t flagw = 0;
  const auto chr = [&](int16_t row, QRNEdit& t, int32_t reg, int32_t bit) {
    // Rows missing in this variant are passed over, so the calls below need no variant test where
    // only the row's presence matters.
    if (row < 0) return;
    const int16_t x = IntOf(t.Value(row));
    if (x != d.MRegWChr(reg)) {
      d.MRegWChr(reg, x);
      flagw |= bit;
    }
  };
  // A list row left without a choice holds a setting the window does not know: the meter keeps it.
  const auto listChr = [&](int16_t row, int32_t reg, int32_t bit) {
    if (row >= 0 && LongOf(ParamDev.Value(row)) >= 0) chr(row, ParamDev, reg, bit);
  };
  const auto tenths = [&](int16_t row, int32_t reg) {
    const double x = stx::CDbl(ParamDev.Value(row)).value_or(0);
    // Rounds to the nearest tenth and holds the result within 0 to 255: 2.57 becomes 26, 30 is cut
    // to 255 (25.5), and a negative entry becomes 0.
    const auto n = static_cast<int16_t>(std::clamp(std::floor(10 * x + 0.5), 0.0, 255.0));
    if (n != d.MRegWChr(reg)) {
      d.MRegWChr(reg, n);
      flagw |= 0x0002;
    }
  };
  const auto sng = [&](int16_t row, int32_t idx, int32_t bit) {
    if (row < 0) return;
    const float x = stx::CSng(ParamDev.Value(row)).value_or(0);
    if (x != d.MRegWSng(idx)) {
      d.MRegWSng(idx, x);
      flagw |= bit;
    }
  };
  const auto on = [](const QRNEdit& t, int16_t row) { return row >= 0 && LongOf(t.Value(row)) != 0; };

  if (v == 6 || v == 7) listChr(mRowDevType, 54, 0x0080);
  chr(mRowNode, ParamDev, 0, 0x0001);
  chr(mRowAnsDelay, ParamDev, 2, 0x1000);
  // This register is mirrored in WInt, not WChr, so chr cannot serve it; the same goes for the
  // maximum frequency below.
  if (const int16_t x = IntOf(ParamDev.Value(mRowByteDelay)); x != d.MRegWInt(1)) {
    d.MRegWInt(1, x);
    flagw |= 0x0800;
  }
  tenths(mRowCutDown, 3);
  tenths(mRowCutUp, 4);

  // The word is built anew from the rows instead of being patched, so each bit must stand where
  // FillDisplayWord reads it for the same variant.
  int32_t mask = 0;
  const auto bit = [&](bool set, int32_t b) { mask |= set ? b : 0; };
  bit(on(ParamDspl, mRowShowQ), 0x01);
  if (v == 0 || v == 1 || v == 2 || v == 4) {
    bit(on(ParamDspl, mRowShowTime), 0x02);
    bit(on(ParamDspl, mRowShowVsum), 0x04);
    bit(on(ParamDspl, mRowShowVfwd), 0x08);
    bit(on(ParamDspl, mRowShowVrev), 0x10);
    bit(on(ParamUM, mRowFlowUnit), 0x20);
    bit(on(ParamUM, mRowDsplFmt), 0x40);
    bit(on(ParamUM, mRowVolUnit), 0x80);
  } else {
    bit(on(ParamDspl, mRowShowVfwd), 0x02);
    bit(on(ParamDspl, mRowShowVrev), 0x04);
    bit(on(ParamDspl, mRowShowVsum), 0x08);
    bit(on(ParamDspl, mRowShowTime), 0x10);
    if (v == 5) {
      bit(on(ParamUM, mRowFlowUnit), 0x20);
      bit(on(ParamUM, mRowVolUnit), 0x40);
      bit(on(ParamUM, mRowDsplFmt), 0x80);
    } else {
      bit(on(ParamDspl, mRowShowKP), 0x20);
      bit(on(ParamDspl, mRowShowKR), 0x40);
      bit(on(ParamDspl, mRowShowCrc), 0x80);
    }
  }
  if (mask != d.MRegWChr(5)) {
    d.MRegWChr(5, static_cast<int16_t>(mask));
    flagw |= 0x0002;
  }
  if (UnitsApart()) {
    const int16_t old = d.MRegWChr(38);
    // Only the three low bits belong to the window; the rest of the word goes back as it was. With
    // old = 13 the word starts at 8; a flow unit of 0 adds nothing, a volume unit without a choice
    // keeps its 0 bit, and a scrolling mode of 1 adds 4, so 12 is written.
    int32_t word = old & ~7;
    const auto unit = [&](int16_t row, int32_t b) {
      const int32_t x = LongOf(ParamUM.Value(row));
      // Without a choice the meter's own bit stays.
      word |= x < 0 ? (old & b) : (x != 0 ? b : 0);
    };
    unit(mRowFlowUnit, 1);
    unit(mRowVolUnit, 2);
    unit(mRowDsplFmt, 4);
    if (word != old) {
      d.MRegWChr(38, static_cast<int16_t>(word));
      flagw |= 0x0002;
    }
  }
  chr(mRowDsplPeriod, ParamUM, 6, 0x0002);
  chr(mRowFlowFilter, ParamDev, 7, 0x0002);
  // These three registers have no row in the window: they are brought to their standard values
  // only by the standard set-up and are left alone in an ordinary write.
  if (setStd) {
    const int16_t stdv[3] = {3, 0, 0};
    for (int k = 0; k < 3; ++k) {
      if (d.MRegWChr(21 + k) != stdv[k]) {
        d.MRegWChr(21 + k, stdv[k]);
        flagw |= 0x0004;
      }
    }
  }
  if (const int16_t x = IntOf(ParamDev.Value(mRowFmax)); x != d.MRegWInt(17)) {
    d.MRegWInt(17, x);
    flagw |= 0x0008;
  }
  // KimpGoes decides here instead of a comparison with the image, and the row's value then goes
  // into the image whether or not it differs.
  if (KimpGoes()) {
    d.MRegWSng(23, stx::CSng(ParamDev.Value(mRowKimp)).value_or(0));
    flagw |= 0x0010;
  }
  if (v == 2 && mRowDepOn >= 0 && LongOf(ParamDev.Value(mRowDepOn)) >= 0) {
    const auto x = static_cast<uint8_t>(LongOf(ParamDev.Value(mRowDepOn)) != 0 ? 1 : 0);
    if (x != d.MRegWByte(2)) {
      d.MRegWByte(2, x);
      flagw |= 0x0020;
    }
  }
  if (UnitsApart()) {
    listChr(mRowDepOn, 50, 0x0040);
    chr(mRowEpLevel, ParamDev, 51, 0x0040);
  }
  if (v == 4) {
    // The switch and the filter constant share one bit, so a change in either sends both.
    // WriteFromView takes care of their order when it switches the detector on.
    listChr(mRowDepOn, 51, 0x0040);
    chr(mRowDepFilter, ParamDev, 52, 0x0040);
    chr(mRowEpTime, ParamDev, 54, 0x0080);
    listChr(mRowEpReact, 58, 0x0100);
    sng(mRowEpLevel, 52, 0x0200);
  }
  if (v == 5) {
    listChr(mRowDepOn, 16, 0x0040);
    chr(mRowEpLevel, ParamDev, 59, 0x0200);
    // The range has no row and follows the maximum flow: 6 m3/h gives 100 l/min. An upper end of
    // 100.05 is within a thousandth and stays, while 100.2 or a lower end other than 0 makes both
    // ends go again. The test for s > 0 also keeps zero out of the division.
    const auto s = static_cast<float>(d.MRegRSng(0) * 16.6666667);
    // Without a maximum flow there is no range to give the meter: a range of 0 would stop its flow output.
    if (s > 0 && (d.MRegWSng(48) != 0 || std::fabs(d.MRegWSng(49) / s - 1) > 0.001)) {
      d.MRegWSng(48, 0);
      d.MRegWSng(49, s);
      flagw |= 0x0400;
    }
  }
  if (v == 7) {
    const double date = stx::CDbl(ParamDev.Value(mRowDate)).value_or(0);
    const double time = stx::CDbl(ParamDev.Value(mRowTime)).value_or(0);
    // The day comes from the date row and the fraction from the time row. Rounding to whole
    // seconds below undoes the loss in the day fraction: 25569.5 in both rows gives 0.5 days and
    // again 43200, equal to mClockRead while nothing has changed.
    const double days = std::floor(date) + (time - std::floor(time)) - kUnixEpochDays;
    const auto t = static_cast<int32_t>(std::floor(days * 86400 + 0.5));
    const double shift = stx::CDbl(ParamDev.Value(mRowTimeShift)).value_or(0);
    // The clock goes when the operator moved the shift or the meter's clock was found off the computer's beyond
    // the shift's half hours; it is compared with the clock as the window read it, never with the image's element,
    // which holds the shift after a write and a later clock after the range table's read: a clock in step is not
    // written again with every write.
    if (t != mClockRead || std::fabs(2 * shift - mClockDiff) > 0.0015) {
      // The image element takes the shift in half hours for the moment, 1.5 hours as 3;
      // WriteFromView turns it into clock seconds just before sending, so that the time is fresh.
      d.MRegWLng(5, static_cast<int32_t>(std::nearbyint(2 * shift)));
      flagw |= 0x10000;
    }
  }
  return flagw;
}

// Gives WriteCourse the access to the device number and the steps that collect and send, and gets
// the collected group bits back in flagw. What follows acts only on a result of true; a missing
// result counts as not written.
void ViewFGT77::WriteDevice(bool setStd) {
  int32_t flagw = 0;
  const std::optional<bool> ok = WriteCourse(
      {mRowDevNum, [this] { return gt_.MRegWLng(0); }, [this](int32_t n) { gt_.MRegWLng(0, n); },
       [this, setStd] { return CollectRows(setStd); }, [this](int32_t f) { return gt_.WriteFromView(mSnr, f); }},
      flagw);
  // The sensor takes over the new device type only once the meter has accepted it, so a failed
  // write does not leave the two apart.
  if (ok.value_or(false) && (mDevVer == 6 || mDevVer == 7) && (flagw & 0x0080) != 0 && mSnr)
    mSnr->DModeShort(gt_.MRegWChr(54) != 0);
  // The meter's clock now runs at the computer's plus the shift sent: in step until the operator moves the shift.
  if (ok.value_or(false) && (flagw & 0x10000) != 0)
    mClockDiff = 2 * stx::CDbl(ParamDev.Value(mRowTimeShift)).value_or(0);
}

void ViewFGT77::SetDefaults() {
  const int v = mDevVer;
  // The frequency has to be known first, because the pulse constant below is derived from it.
  const auto fmax = static_cast<int16_t>(v <= 2 ? 2000 : 500);
  // A row without a diameter has no pulse constant to derive: the meter keeps its own. The standard constant passes
  // the pulse rule's refusal before any row takes its standard value (refused, the standard set-up leaves the meter
  // and the window as they were); derived for the row's diameter, it is not asked about.
  std::optional<float> kimp;
  if (mSnr && mSnr->DiameterVal() > 0) {
    const double D = mSnr->DiameterVal();
    const double speed = D < 260 ? 8 : 4;
    // Pulses per litre that give fmax at the chosen speed in a pipe of D mm: 127323.95 is 400000 /
    // pi, and the floor with the division by 100 cuts to two decimals. For D = 100 and fmax = 500
    // the speed is 8 m/s: 795.77 becomes 795, thus 7.95. Cutting downwards keeps the frequency at
    // that speed from passing fmax.
    kimp = static_cast<float>(std::floor(127323.954473516 * fmax / (speed * D * D)) / 100);
    if (*kimp != gt_.MRegWSng(23)) {
      if (!PulseGuard::Admit(*kimp, ParamDev.ItemCaption(mRowKimp))) return;
      mKimpLet = kimp;
    }
  }
  ParamDev.Value(mRowAnsDelay, Variant(Cfg().RtsDelay));
  // Only a delay of zero or less is replaced by 4; a positive one set by the operator survives the
  // standard set-up.
  if (IntOf(ParamDev.Value(mRowByteDelay)) <= 0) ParamDev.Value(mRowByteDelay, Variant(int16_t{4}));
  ParamDev.Value(mRowCutDown, Variant(0.0));
  ParamDev.Value(mRowCutUp, Variant(0.0));
  ParamDev.Value(mRowFmax, Variant(fmax));
  if (kimp) ParamDev.Value(mRowKimp, Variant(*kimp));
  // Only variant 2 takes the detector setting from the configuration here; in the others the
  // standard set-up of the window switches the detector off.
  if (v >= 2) ParamDev.Value(mRowDepOn, Variant::FromLong(v == 2 ? Cfg().DiagEmptyPipe[0] : 0));
  if (v == 4) ParamDev.Value(mRowEpReact, Variant::FromLong(0));
  if (UnitsApart()) ParamDev.Value(mRowEpLevel, Variant(int16_t{80}));
  ParamDspl.Value(mRowShowQ, Variant(true));
  // The last three rows exist only where the units are apart, and in the other variants their
  // index is -1.
  for (int16_t r : {mRowShowTime, mRowShowVsum, mRowShowVfwd, mRowShowVrev, mRowShowKP, mRowShowKR, mRowShowCrc})
    if (r >= 0) ParamDspl.Value(r, Variant(false));
  for (int16_t r : {mRowFlowUnit, mRowVolUnit, mRowDsplFmt}) ParamUM.Value(r, Variant::FromLong(0));
  WriteDevice(true);
  // The admitted constant holds for this one write, so a value entered later does not pass on the
  // strength of it.
  mKimpLet.reset();
}

// ---------------------------------------------------------------------------------------------------- commands
void ViewFGT77::InitClick() {
  InitCourse(
      [this] {
        // The reference is taken first, and a failure there ends the course before any detector
        // step.
        bool ok = gt_.PutRef();
        if (!ok) return false;
        if (mDevVer == 2) {
          const int32_t flag = Cfg().DiagEmptyPipe[0];
          ParamDev.Value(mRowDepOn, Variant::FromLong(flag));
          // The image keeps what the meter had, so the next write sends the coil again where it differs.
          ok = gt_.WriteWByte(2, flag) > 0;
          // With the flag at 0 the coil has just been switched off and there is nothing to
          // calibrate, so the write alone decides the result.
          if (ok && flag > 0) ok = gt_.CalibrDEP2();
        } else if (UnitsApart()) {
          // CalibrDEP3 also returns true when the detector is off, already calibrated or measuring
          // outside the bounds, so a good result does not prove that a calibration took place.
          ok = gt_.CalibrDEP3();
        }
        return ok;
      },
      ParamRO);
}

// Flips the program's setting between 0 and 1 and sends nothing to the meter. In variant 2 the
// setting reaches the meter with the next initialisation or standard set-up.
void ViewFGT77::DepClick() {
  const int32_t i = DepFlagIndex();
  if (i < 0) return;
  int32_t& flag = Cfg().DiagEmptyPipe[static_cast<size_t>(i)];
  flag = 1 - flag;
  SetDepOff(flag);
}

void ViewFGT77::DevRowChange(int16_t Index, Variant& v, std::string& s) {
  ParamDev.ItemColorVal(Index, kRed);
  if (Index == mRowTimeShift) {
    // The meter takes the shift in whole half hours.
    const double x = std::floor(2 * stx::CDbl(v).value_or(0) + 0.5) / 2;
    v = Variant(x);
    s = stx::CStr(v);
  }
}

// The protection class is stored in the sensor as soon as the edit ends, because CollectRows has
// no register for it. Only bit 2 of Feature is touched and the others keep their state.
void ViewFGT77::DevEditFinished(int16_t Index) {
  if (Index == mRowCutDown || Index == mRowCutUp) {
    CutOffInTenths(ParamDev, Index);
  } else if (Index == mRowIp && mSnr) {
    const int32_t f = mSnr->Feature();
    mSnr->Feature(LongOf(ParamDev.Value(Index)) != 0 ? (f | 2) : (f & ~2));
  }
}
