#include "drivers/electromagnetic/pel/viewfpel.h"

#include <initializer_list>
#include <memory>

#include "app/shared/splpubv.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "link/device/ovsensor.h"
#include "platform/basic/variant.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr double kM3hToLmin = 16.6666666666667;

Variant List(std::initializer_list<const char*> items) {
  Variant::Array a;
  for (const char* s : items) a.push_back(Variant(s));
  return Variant(std::move(a));
}
Variant Code(int32_t c) { return Variant::FromLong(c); }
int16_t AddRow(QRNEdit& t, const char* title, const Variant& v, const Variant& kind) {
  return static_cast<int16_t>(t.AddItem(title, v, kind));
}
std::string SingleText(float x) { return SplPubV::FormatSignif(x, 7); }

}  // namespace

void ViewFPEL::Register() {
  em::RegisterView(OvPELC::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<em::ViewWindow> {
    auto* pel = dynamic_cast<OvPELC*>(&d);
    if (!pel) return nullptr;
    return std::make_unique<ViewFPEL>(*pel);
  });
}

ViewFPEL::ViewFPEL(OvPELC& drv) : ViewFrame("ViewFPEL", kSlot, drv, 5655, false), pel_(drv) {}

void ViewFPEL::ModelDesign() { BorderStyle(ui::vbFixedSingle); }

ViewFPEL::~ViewFPEL() = default;

void ViewFPEL::ResetItemIndexes() {
  for (int16_t* r :
       {&mRowCrc,     &mRowMode,    &mRowRef,    &mRowMeas,       &mRowQmax,     &mRowQcur,       &mRowResRef,
        &mRowResMeas, &mRowPipe,    &mRowSerial, &mRowNode,       &mRowAnsDelay, &mRowByteDelay,  &mRowCutDown,
        &mRowCutUp,   &mRowFmax,    &mRowKimp,   &mRowFlowFilter, &mRowCondTest, &mRowCondFilter, &mRowEpLevel,
        &mRowEpTime,  &mRowEpReact, &mRowIp,     &mRowLine1,      &mRowLine2,    &mRowFlowUnit,   &mRowVolUnit})
    *r = -1;
}

void ViewFPEL::FillTables(OvSensor& snr) {
  mPipeStates = {"Заполнена", "Пустая", "Не диагностируется", "ДПТ не калибрована"};
  const Variant text = Code(QRNItemC::kText), integer = Code(QRNItemC::kInteger), none = Code(-1);
  const Variant empty{std::string()};

  ParamRO.Clear();
  if (snr.CRC16LSTnr() >= 0) mRowCrc = AddRow(ParamRO, "Контрольная сумма ПО", empty, text);
  mRowMode = AddRow(ParamRO, "Режим работы прибора", none, List({"РАБОТА", "СЕРВИС", "НАСТРОЙКА", "ТЕСТИРОВАНИЕ"}));
  mRowRef = AddRow(ParamRO, "Эталонная опора", empty, text);
  mRowMeas = AddRow(ParamRO, "Измеренная опора", empty, text);
  mRowQmax = AddRow(ParamRO, "Максимальный расход (л/мин)", empty, text);
  mRowQcur = AddRow(ParamRO, "Текущий расход (л/мин)", empty, text);
  mRowResRef = AddRow(ParamRO, "Эталонное знач. сопрот. (Ом)", empty, text);
  mRowResMeas = AddRow(ParamRO, "Измеренное знач. сопрот. (Ом)", empty, text);
  mRowPipe = AddRow(ParamRO, "Состояние трубы", empty, text);
  ParamRO.RePaint();

  ParamDev.Clear();
  mRowSerial = AddRow(ParamDev, "Серийный номер", Variant::FromLong(0), Code(QRNItemC::kLong));
  mRowNode = AddRow(ParamDev, "Сетевой адрес", Variant(int16_t{0}), integer);
  mRowAnsDelay = AddRow(ParamDev, "Задержка ответа (мс)", Variant(int16_t{0}), integer);
  mRowByteDelay = AddRow(ParamDev, "Межбайтовая задержка (мс)", Variant(int16_t{0}), integer);
  mRowCutDown = AddRow(ParamDev, "Отсечка расх. по убыванию (%)", Variant(0.0), Code(QRNItemC::kDouble));
  mRowCutUp = AddRow(ParamDev, "Отсечка расх. по нарастанию (%)", Variant(0.0), Code(QRNItemC::kDouble));
  mRowFmax = AddRow(ParamDev, "Максимальная частота (Гц)", Variant(int16_t{2000}), integer);
  mRowKimp = AddRow(ParamDev, "Kонст. преобразования (имп/л)", Variant(0.0f), Code(QRNItemC::kSingle));
  mRowFlowFilter = AddRow(ParamDev, "Конст. фильтра расхода", Variant(int16_t{0}), integer);
  mRowCondTest = AddRow(ParamDev, "Промер проводимости", none, List({"Включено", "Выключено"}));
  mRowCondFilter = AddRow(ParamDev, "Конст. фильтра проводимости", Variant(int16_t{10}), integer);
  mRowEpLevel = AddRow(ParamDev, "Отсечка НС «Пустая труба»", Variant(int16_t{500}), integer);
  mRowEpTime = AddRow(ParamDev, "Время уст. НС «Пустая труба»", Variant(int16_t{1}), integer);
  mRowEpReact = AddRow(ParamDev, "Реакция на НС «Пустая труба»", none, List({"Не обнулять расход", "Обнулять расход"}));
  mRowIp = AddRow(ParamDev, "Степень защиты по ГОСТ 14254", Code(0), List({"IP67", "IP68"}));
  ParamDev.RePaint();

  ParamDspl.Clear();
  mRowLine1 = AddRow(ParamDspl, "Первая строка", none, List({"Q", "Vsum", "V-", "V+"}));
  mRowLine2 = AddRow(ParamDspl, "Вторая строка", none,
                     List({"Q", "Vsum", "V-", "V+", "нет", "время работы", "% расход", "ошибка", "R измеренное"}));
  ParamDspl.RePaint();

  ParamUM.Clear();
  mRowFlowUnit = AddRow(ParamUM, "Ед. изм. расхода", none, List({"л/мин", "м3/ч"}));
  mRowVolUnit = AddRow(ParamUM, "Ед. изм. объема", none, List({"м3", "литры"}));
  ParamUM.RePaint();
}

void ViewFPEL::LayoutLeft(double& y) {
  const double w = ParamRO.Width();
  for (QRNEdit* t : {&ParamRO, &ParamDev, &ParamDspl, &ParamUM}) t->RePaint();
  ParamRO.Move(0, 0, w, ParamRO.Height());
  y = ParamRO.Height() + 30;
  ParamDev.Move(0, y, w, ParamDev.Height());
  y += ParamDev.Height() + 30;
  ParamDspl.Move(0, y, w, ParamDspl.Height());
  y += ParamDspl.Height() + 30;
  ParamUM.Move(0, y, w, ParamUM.Height());
  y += ParamUM.Height();
  lblErrTtl.Move(w, 60, lblErrTtl.Width(), lblErrTtl.Height());
  lblInit.Move(0, y, lblInit.Width(), lblInit.Height());
  lblDEP.Move(lblInit.Width(), y, lblDEP.Width(), lblDEP.Height());
  SetDepOff(3);
  y += lblInit.Height();
}

std::vector<ui::Widget*> ViewFPEL::MovedDown() { return {&ParamDev, &ParamDspl, &ParamUM, &lblInit, &lblDEP}; }

std::vector<std::string> ViewFPEL::LampTexts() const {
  return {"Ошибки работы токового выхода",
          "зашкал входного сигнала",
          "Значение КР универсального выхода №1  некорректно",
          "Значение КР универсального выхода №2  некорректно",
          "устойчивый зашкал входного сигнала",
          "Q > Qмакс",
          "Аппаратная неисправность прибора - нет промера опоры",
          "Рабочий режим без инициализации",
          "Проводимость вне диапазона",
          "Расход вне диапазона"};
}

bool ViewFPEL::ReadForView() { return pel_.ReadForView(mSnr); }

int32_t ViewFPEL::ModeValue() const { return pel_.MRegRChr(38); }

void ViewFPEL::FillRows() {
  const OvPELC& d = pel_;
  ParamRO.Value(mRowRef, Variant(SingleText(d.MRegWSng(124))));
  ParamRO.Value(mRowMeas, Variant(SingleText(d.MRegRSng(31))));
  // The maximum flow goes through its text first, so that l/min shows the value the meter's m3/h text means.
  const double qmax = stx::CDbl(Variant(SingleText(d.MRegRSng(26)))).value_or(0) * kM3hToLmin;
  ParamRO.Value(mRowQmax, Variant(SplPubV::FormatSignif(qmax, 15)));
  ParamRO.Value(mRowQcur, Variant(SingleText(d.MRegRSng(38))));
  ParamRO.Value(mRowResRef, Variant(SingleText(d.MRegRSng(32))));
  ParamRO.Value(mRowResMeas, Variant(SingleText(d.MRegRSng(27))));
  size_t pipe = 3;
  const float ref = d.MRegRSng(32);
  if (d.MRegWChr(184) == 1) {
    pipe = 2;
  } else if (ref > 0 && ref < 1000000) {
    pipe = static_cast<size_t>(d.MRegRChr(47) & 1);
  }
  ParamRO.Value(mRowPipe, Variant(mPipeStates[pipe]));
  ShowErrBits(d.MRegRChr(46));

  ParamDev.Value(mRowSerial, Variant::FromLong(d.MRegWLng(4)));
  ParamDev.Value(mRowNode, Variant(d.MRegWChr(0)));
  ParamDev.Value(mRowAnsDelay, Variant(d.MRegWChr(1)));
  ParamDev.Value(mRowByteDelay, Variant(d.MRegWInt(0)));
  ParamDev.Value(mRowCutDown, Variant(d.HystE(134)));
  ParamDev.Value(mRowCutUp, Variant(d.HystE(135)));
  ParamDev.Value(mRowFmax, Variant(d.MRegWInt(31)));
  ParamDev.Value(mRowKimp, Variant(d.MRegWSng(118)));
  ParamDev.Value(mRowFlowFilter, Variant(d.MRegWChr(136)));
  ParamDev.Value(mRowCondTest, Variant::FromLong(d.MRegWChr(184)));
  ParamDev.Value(mRowCondFilter, Variant(d.MRegWChr(146)));
  ParamDev.Value(mRowEpLevel, Variant(d.MRegWInt(29)));
  ParamDev.Value(mRowEpTime, Variant(d.MRegWChr(144)));
  ParamDev.Value(mRowEpReact, Variant::FromLong(d.MRegWChr(171)));
  ParamDev.Value(mRowIp, Variant::FromLong(mSnr ? mSnr->Feature() : 0));
  ParamDspl.Value(mRowLine1, Variant::FromLong(d.MRegWChr(141)));
  ParamDspl.Value(mRowLine2, Variant::FromLong(d.MRegWChr(142)));
  ParamUM.Value(mRowFlowUnit, Variant::FromLong(d.MRegWChr(138)));
  ParamUM.Value(mRowVolUnit, Variant::FromLong(d.MRegWChr(139)));
}
