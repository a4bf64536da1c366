/*
 * Shows the driver's register image as table rows and turns edited rows back into register writes.
 * FillTables builds the rows and records their indexes, ReadForView has the driver read the meter,
 * and FillRows copies the image into the rows. On writing, CollectRows stores the differences in
 * the image and returns group bits, by which OvPELC::WriteFromView chooses what to send; both must
 * agree on the meaning of each bit. Cfg().DiagEmptyPipe[3] is the empty-pipe choice shared by the
 * label, the standard set-up and the storing of references.
 */
#include "drivers/electromagnetic/pel/viewfpel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/common/values.h"
#include "drivers/electromagnetic/common/view_values.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;

using em::AddRow;
using em::Code;
using em::IntOf;
using em::kM3hToLmin;
using em::LongOf;
using em::TextList;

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

// An index missing from this list would keep its value from an earlier build of the tables. The
// checksum row shows why that matters: it is not added for every meter.
void ViewFPEL::ResetItemIndexes() {
  for (int16_t* r :
       {&mRowCrc,     &mRowMode,    &mRowRef,    &mRowMeas,       &mRowQmax,     &mRowQcur,       &mRowResRef,
        &mRowResMeas, &mRowPipe,    &mRowSerial, &mRowNode,       &mRowAnsDelay, &mRowByteDelay,  &mRowCutDown,
        &mRowCutUp,   &mRowFmax,    &mRowKimp,   &mRowFlowFilter, &mRowCondTest, &mRowCondFilter, &mRowEpLevel,
        &mRowEpTime,  &mRowEpReact, &mRowIp,     &mRowLine1,      &mRowLine2,    &mRowFlowUnit,   &mRowVolUnit})
    *r = -1;
}

void ViewFPEL::FillTables(OvSensor& snr) {
  // FillRows picks by position: 0 and 1 are the state bit itself, 2 is the measurement switched
  // off, 3 is no usable reference.
  mPipeStates = {"Заполнена", "Пустая", "Не диагностируется", "ДПТ не калибрована"};
  // Code(-1) starts a list row without a choice; CollectRows passes over a row still in that
  // state.
  const Variant text = Code(QRNItemC::kText), integer = Code(QRNItemC::kInteger), none = Code(-1);
  const Variant empty{std::string()};

  ParamRO.Clear();
  // When present, this row shifts all that follow it in the table, so rows are reached through the
  // stored indexes and not by fixed numbers.
  if (snr.CRC16LSTnr() >= 0) mRowCrc = AddRow(ParamRO, "Контрольная сумма ПО", empty, text);
  // In the lists a text's position is the register's value: mode 1 shows as "СЕРВИС". In the
  // editable lists a changed order would also change what is written.
  mRowMode = AddRow(ParamRO, "Режим работы прибора", none, TextList({"РАБОТА", "СЕРВИС", "НАСТРОЙКА", "ТЕСТИРОВАНИЕ"}));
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
  // The register counts against the habit of a switch: 0 is on, 1 is off.
  mRowCondTest = AddRow(ParamDev, "Промер проводимости", none, TextList({"Включено", "Выключено"}));
  mRowCondFilter = AddRow(ParamDev, "Конст. фильтра проводимости", Variant(int16_t{10}), integer);
  mRowEpLevel = AddRow(ParamDev, "Отсечка НС «Пустая труба»", Variant(int16_t{500}), integer);
  mRowEpTime = AddRow(ParamDev, "Время уст. НС «Пустая труба»", Variant(int16_t{1}), integer);
  mRowEpReact = AddRow(ParamDev, "Реакция на НС «Пустая труба»", none, TextList({"Не обнулять расход", "Обнулять расход"}));
  mRowIp = AddRow(ParamDev, "Степень защиты по ГОСТ 14254", Code(0), TextList({"IP67", "IP68"}));
  ParamDev.RePaint();

  ParamDspl.Clear();
  mRowLine1 = AddRow(ParamDspl, "Первая строка", none, TextList({"Q", "Vsum", "V-", "V+"}));
  mRowLine2 = AddRow(ParamDspl, "Вторая строка", none,
                     TextList({"Q", "Vsum", "V-", "V+", "нет", "время работы", "% расход", "ошибка", "R измеренное"}));
  ParamDspl.RePaint();

  ParamUM.Clear();
  mRowFlowUnit = AddRow(ParamUM, "Ед. изм. расхода", none, TextList({"л/мин", "м3/ч"}));
  mRowVolUnit = AddRow(ParamUM, "Ед. изм. объема", none, TextList({"м3", "литры"}));
  ParamUM.RePaint();
}

// On return y is the lower edge of the column. Each top follows from the heights above it, so the
// tables are repainted before a height is read.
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
  // Shows the saved choice on the label as soon as the window is laid out.
  SetDepOff(Cfg().DiagEmptyPipe[3]);
  y += lblInit.Height();
}

std::vector<ui::Widget*> ViewFPEL::MovedDown() { return {&ParamDev, &ParamDspl, &ParamUM, &lblInit, &lblDEP}; }

// The texts stand in the bit order of the error word. The last two belong to bits 8 and 9, which
// OvPELC::ReadForView adds from the state word: 2 * 128 is 256 and 4 * 128 is 512.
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

float ViewFPEL::HeldKimp() const { return pel_.MRegWSng(118); }

int32_t ViewFPEL::ModeValue() const { return pel_.MRegRChr(38); }

void ViewFPEL::FillRows() {
  const OvPELC& d = pel_;
  using drv::SingleText;
  ParamRO.Value(mRowRef, Variant(SingleText(d.MRegWSng(124))));
  ParamRO.Value(mRowMeas, Variant(SingleText(d.MRegRSng(31))));
  // The maximum flow goes through its text first, so that l/min shows the value the meter's m3/h text means.
  const double qmax = SplPubV::SingleReading(stx::CDbl(Variant(SingleText(d.MRegRSng(26)))).value_or(0) * kM3hToLmin);
  ParamRO.Value(mRowQmax, Variant(stx::CStr(qmax)));
  ParamRO.Value(mRowQcur, Variant(SingleText(d.MRegRSng(38))));
  ParamRO.Value(mRowResRef, Variant(SingleText(d.MRegRSng(32))));
  ParamRO.Value(mRowResMeas, Variant(SingleText(d.MRegRSng(27))));
  // Not calibrated is the starting assumption. A measurement switched off (184 = 1) comes first;
  // otherwise the state bit counts only with a reference strictly between 0 and 1000000. A
  // reference of 0 shows as not calibrated whatever the bit says.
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
  // The protection degree comes from the row, not from the meter; without a row the first choice,
  // IP67, is shown.
  ParamDev.Value(mRowIp, Variant::FromLong(mSnr ? mSnr->Feature() : 0));
  ParamDspl.Value(mRowLine1, Variant::FromLong(d.MRegWChr(141)));
  ParamDspl.Value(mRowLine2, Variant::FromLong(d.MRegWChr(142)));
  ParamUM.Value(mRowFlowUnit, Variant::FromLong(d.MRegWChr(138)));
  ParamUM.Value(mRowVolUnit, Variant::FromLong(d.MRegWChr(139)));
}

// ---------------------------------------------------------------------------------------------------- writing
int32_t ViewFPEL::CollectRows() {
  OvPELC& d = pel_;
  // Registers sent as one run share a bit: 0x0002 covers 134 to 136, 0x0004 covers 138 and 139.
  // One changed register therefore sends its whole group from the image.
  int32_t flagw = 0;
  const auto chr = [&](QRNEdit& t, int16_t row, int32_t reg, int32_t bit) {
    const int16_t x = IntOf(t.Value(row));
    if (x != d.MRegWChr(reg)) {
      d.MRegWChr(reg, x);
      flagw |= bit;
    }
  };
  // A list row left without a choice holds a setting the window does not know: the meter keeps it.
  const auto list = [&](QRNEdit& t, int16_t row, int32_t reg, int32_t bit) {
    if (LongOf(t.Value(row)) >= 0) chr(t, row, reg, bit);
  };
  const auto integer = [&](int16_t row, int32_t idx, int32_t bit) {
    const int16_t x = IntOf(ParamDev.Value(row));
    if (x != d.MRegWInt(idx)) {
      d.MRegWInt(idx, x);
      flagw |= bit;
    }
  };
  // Compared in tenths with the same rounding as HystE, so a difference the register cannot hold
  // causes no write: 1.24 against a stored 12 gives 12 again.
  const auto hyst = [&](int16_t row, int32_t reg) {
    const double x = stx::CDbl(ParamDev.Value(row)).value_or(0);
    if (std::floor(10 * x + 0.5) != d.MRegWChr(reg)) {
      d.HystE(reg, x);
      flagw |= 0x0002;
    }
  };
  chr(ParamDev, mRowNode, 0, 0x0001);
  chr(ParamDev, mRowAnsDelay, 1, 0x0001);
  integer(mRowByteDelay, 0, 0x0800);
  hyst(mRowCutDown, 134);
  hyst(mRowCutUp, 135);
  integer(mRowFmax, 31, 0x0200);
  if (KimpGoes()) {
    d.MRegWSng(118, stx::CSng(ParamDev.Value(mRowKimp)).value_or(0));
    flagw |= 0x0400;
  }
  chr(ParamDev, mRowFlowFilter, 136, 0x0002);
  list(ParamDev, mRowCondTest, 184, 0x0080);
  chr(ParamDev, mRowCondFilter, 146, 0x0020);
  integer(mRowEpLevel, 29, 0x0100);
  chr(ParamDev, mRowEpTime, 144, 0x0010);
  list(ParamDev, mRowEpReact, 171, 0x0040);
  list(ParamDspl, mRowLine1, 141, 0x0008);
  list(ParamDspl, mRowLine2, 142, 0x0008);
  list(ParamUM, mRowFlowUnit, 138, 0x0004);
  list(ParamUM, mRowVolUnit, 139, 0x0004);
  return flagw;
}

void ViewFPEL::WriteDevice() {
  int32_t flagw = 0;
  // The serial number has no line in CollectRows: WriteCourse gets its row and the access to
  // WLng(4) separately.
  WriteCourse({mRowSerial, [this] { return pel_.MRegWLng(4); }, [this](int32_t n) { pel_.MRegWLng(4, n); },
               [this] { return CollectRows(); }, [this](int32_t f) { return pel_.WriteFromView(mSnr, f); }},
              flagw);
}

void ViewFPEL::SetDefaults() {
  // A row without a diameter has neither a pulse constant to derive nor a nominal K to look up: the meter keeps
  // both. The standard constant passes the pulse rule's refusal (derived for the row's diameter, it is not asked
  // about) and the nominal K goes in first, before any row takes its standard value: the standard set-up is one
  // command, and a constant the rule refuses, a K the operator declines ("Нет" to the far K), the rule refuses or
  // the line fails to take leaves the meter as it was, every register, and the window showing what the meter holds.
  constexpr int16_t kFmax = 2000;
  std::optional<float> kimp;
  if (mSnr && mSnr->DiameterVal() > 0) {
    const double D = mSnr->DiameterVal();
    // The constant gives kFmax pulses per second at this flow speed (m/s, D in mm), cut down to
    // hundredths so that the frequency stays within the limit. D = 100 gives 254647908.9 / 65000 =
    // 3917.66, cut to 3917, so 39.17 pulses per litre; D = 300 uses 3.25 and gives 8.70.
    const double speed = D < 270 ? 6.5 : 3.25;
    kimp = static_cast<float>(std::floor(127323.954473516 * kFmax / (speed * D * D)) / 100);
    // A constant equal to the held one changes nothing, so the rule is not asked. Once admitted,
    // the constant stays in mKimpLet for this set-up only, so each later exit has to clear it.
    if (*kimp != pel_.MRegWSng(118)) {
      if (!PulseGuard::Admit(*kimp, ParamDev.ItemCaption(mRowKimp))) return;
      mKimpLet = kimp;
    }
  }
  // A row whose P is not 0 keeps its pair; only one with P = 0 gets the nominal K.
  if (mSnr && mSnr->DiameterVal() > 0 && mSnr->PVal() == 0) {
    // The table is changed before it is known whether the K will be written, so its values are
    // kept to be put back.
    std::vector<Variant> held;
    for (int16_t i = 0; i < RangePrm.ItemCount(); ++i) held.push_back(RangePrm.Value(i));
    auto k = static_cast<float>(em::DnTabNearest(20, mSnr->DiameterVal()));
    pel_.ChgCoeffK(RangePrm, k);
    if (!RangeCmdPress(mRangeWrite)) {
      for (size_t i = 0; i < held.size(); ++i) RangePrm.Value(static_cast<int16_t>(i), held[i]);
      mKimpLet.reset();
      // Declined or lost, the K leaves the whole set-up undone: the operator is told, or would take the meter for
      // set up.
      ui::MsgBox("Значения параметров по умолчанию не установлены.",
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, KPGuard::Title());
      return;
    }
  }
  ParamDev.Value(mRowAnsDelay, Variant(Cfg().RtsDelay));
  // Only raised, never lowered: 3 becomes 5, while 20 stays 20.
  if (IntOf(ParamDev.Value(mRowByteDelay)) <= 5) ParamDev.Value(mRowByteDelay, Variant(int16_t{5}));
  ParamDev.Value(mRowCutDown, Variant(0.0));
  ParamDev.Value(mRowCutUp, Variant(0.0));
  ParamDev.Value(mRowFmax, Variant(kFmax));
  if (kimp) ParamDev.Value(mRowKimp, Variant(*kimp));
  ParamDev.Value(mRowCondTest, Variant::FromLong(0));
  ParamDev.Value(mRowCondFilter, Variant(int16_t{10}));
  ParamDev.Value(mRowEpLevel, Variant(int16_t{500}));
  ParamDev.Value(mRowEpTime, Variant(int16_t{1}));
  ParamDev.Value(mRowEpReact, Variant::FromLong(Cfg().DiagEmptyPipe[3]));
  // List positions again: "Q" on the first line, "нет" on the second.
  ParamDspl.Value(mRowLine1, Variant::FromLong(0));
  ParamDspl.Value(mRowLine2, Variant::FromLong(4));
  ParamUM.Value(mRowFlowUnit, Variant::FromLong(0));
  ParamUM.Value(mRowVolUnit, Variant::FromLong(0));
  // Apart from the nominal K, only rows have changed so far. This compares them with the image and
  // sends the groups that differ.
  WriteDevice();
  mKimpLet.reset();
}

// ---------------------------------------------------------------------------------------------------- commands
bool ViewFPEL::StoreReferences() {
  OvPELC& d = pel_;
  // Sends a single register and leaves the image alone, so the steps below set image and row
  // themselves where the window shows the register.
  const auto put = [&](int32_t reg, int16_t value) {
    const std::array<int16_t, 1> one{value};
    return d.WriteWInt(reg, 1, std::span<const int16_t>(one)) > 0;
  };
  // ok links the steps: after the first failed write no further one is sent and the result is
  // False.
  bool ok = put(159, 1);
  const int32_t f = Cfg().DiagEmptyPipe[3];
  if (f != 0) {
    if (d.MRegWChr(184) != 0) {
      // The meter switches the conductivity measurement on only with its filter constant cleared, and needs a
      // while before the constant may follow.
      d.MRegWChr(184, 0);
      ParamDev.Value(mRowCondTest, Variant::FromLong(0));
      if (d.MRegWChr(146) != 0) {
        d.MRegWChr(146, 0);
        if (ok) ok = put(146, 0);
      }
      if (ok) {
        ok = put(184, 0);
        if (ok) em::Wait(5 * 50, false);
      }
    }
    // Also true after the clearing above, which left 0 in the image; this is how the constant
    // comes back. From 184 = 1 and 146 = 10 the meter gets 146 = 0, then 184 = 0, then after the
    // wait 146 = 10.
    if (d.MRegWChr(146) != 10) {
      d.MRegWChr(146, 10);
      ParamDev.Value(mRowCondFilter, Variant(int16_t{10}));
      if (ok) ok = put(146, 10);
      em::Wait(50, false);
    }
    if (ok) ok = put(143, 1);
  }
  // The reaction follows the choice both ways. With a choice of 0 this is the only step after the
  // first write.
  if (LongOf(ParamDev.Value(mRowEpReact)) != f) {
    d.MRegWChr(171, static_cast<int16_t>(f));
    ParamDev.Value(mRowEpReact, Variant::FromLong(f));
    if (ok) ok = put(171, static_cast<int16_t>(f));
  }
  return ok;
}

void ViewFPEL::InitClick() {
  InitCourse([this] { return StoreReferences(); }, ParamDev);
}

// Works as a toggle because SetDepOff keeps the setting at 0 or 1.
void ViewFPEL::DepClick() { SetDepOff(1 - Cfg().DiagEmptyPipe[3]); }

// Changes the label and the setting only; the meter learns of the choice when StoreReferences or
// SetDefaults writes it.
void ViewFPEL::SetDepOff(int32_t flag) {
  ViewFrame::SetDepOff(flag);
  Cfg().DiagEmptyPipe[3] = flag != 0 ? 1 : 0;
}

// The test for Index >= 0 keeps an index of -1 from matching a row that was not built. A value
// that is no number counts as 0.
std::string ViewFPEL::DevRowRefusal(int16_t Index, const Variant& v) const {
  // The meter answers with an inter-byte delay below its least one no more: refused, not made that one in silence.
  if (Index >= 0 && Index == mRowByteDelay && stx::CDbl(v).value_or(0) < kByteDelayMin)
    return Beyond(Index, v, std::to_string(kByteDelayMin), std::to_string(INT16_MAX));
  return ViewFrame::DevRowRefusal(Index, v);
}

// The cut-offs are brought to the tenths their registers hold. The protection degree goes straight
// into the row as its Feature, which is why CollectRows has no line for it; OvPELC::KPText puts it
// last in the coefficient text.
void ViewFPEL::DevEditFinished(int16_t Index) {
  if (Index == mRowCutDown || Index == mRowCutUp) {
    CutOffInTenths(ParamDev, Index);
  } else if (Index == mRowIp && mSnr) {
    mSnr->Feature(LongOf(ParamDev.Value(Index)));
  }
}
