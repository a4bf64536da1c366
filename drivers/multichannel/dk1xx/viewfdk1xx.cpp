#include "drivers/multichannel/dk1xx/viewfdk1xx.h"

#include <cmath>
#include <memory>
#include <string>

#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "link/device/ovsensor.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;

void ViewFDK1xx::Register() {
  drv::RegisterView(OvDK1xxC::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* dk = dynamic_cast<OvDK1xxC*>(&d);
    if (!dk) return nullptr;
    return std::make_unique<ViewFDK1xx>(*dk);
  });
}

ViewFDK1xx::ViewFDK1xx(OvDK1xxC& drv) : ViewFrame("ViewFDK1xx", kSlot, drv), dk_(drv) {}

ViewFDK1xx::~ViewFDK1xx() = default;

void ViewFDK1xx::Design() {
  ViewFrame::Design();
  Move(795, 1785, Width(), Height());
}

const std::vector<ViewFDK1xx::GeoRow>& ViewFDK1xx::GeoTable() const {
  // The two channels lie side by side in the image.
  static const std::vector<GeoRow> rows = {
      {"Длина окружности, мм", GeoKind::Number, {1, 1, 1, 1, 0}, [](int32_t c) { return c + 22; }},
      {"Диаметр наружный, мм", GeoKind::Number, {2, 2, 2, 2, 0}, [](int32_t c) { return c + 24; }},
      {"Диаметр в плоскости ПЭА, мм", GeoKind::Number, {3, 3, 3, 0, 0}, [](int32_t c) { return c + 26; }},
      {"Толщина стенки, мм", GeoKind::Number, {4, 4, 4, 3, 0}, [](int32_t c) { return c + 20; }},
      {"Диаметр внутренний, мм", GeoKind::Number, {0, 0, 0, 0, 1}, [](int32_t c) { return c + 28; }},
      {"База прибора, мм", GeoKind::Number, {0, 0, 5, 4, 2}, [](int32_t c) { return c + 30; }},
      {"Осевая база, мм", GeoKind::Number, {5, 5, 6, 5, 0}, [](int32_t c) { return c + 32; }},
      {"Аксиальная база прибора, мм", GeoKind::Number, {0, 0, 0, 0, 3}, [](int32_t c) { return c + 38; }},
      {"Шероховатость, мм", GeoKind::Number, {6, 6, 7, 0, 0}, [](int32_t c) { return c + 34; }},
  };
  return rows;
}

double ViewFDK1xx::GeoValue(const GeoRow& r, int32_t c) const { return dk_.MRegWSng(r.elem(c)); }

void ViewFDK1xx::ResetItemIndexes() {
  ViewFrame::ResetItemIndexes();
  for (int16_t* i : {&mRowJournal, &mRowModif, &mRowQ, &mRowV, &mRowMeasSpeed, &mRowRefSpeed, &mRowRefVisc,
                     &mRowGain, &mRowPower, &mRowAmp})
    *i = -1;
}

int32_t ViewFDK1xx::ModeValue() const { return dk_.MRegRChr(14); }

void ViewFDK1xx::CreateView(OvSensor& snr) {
  StartView(snr);
  ResetItemIndexes();
  AddDevRows(dk_.MRegRChr(16) != 0, dk_.ChBeg(), dk_.ChEnd());

  const Variant kInt = Variant::FromLong(QRNItemC::kInteger), kLong = Variant::FromLong(QRNItemC::kLong),
                kSng = Variant::FromLong(QRNItemC::kSingle), kText = Variant::FromLong(QRNItemC::kText),
                kNone = Variant::FromLong(-1);
  auto ext = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamExt.AddItem(t, v, d));
  };
  ParamExt.Clear();
  if (snr.CRC16LSTnr() >= 0) mRowCrc = ext("Контрольная сумма ПО", Variant(std::string()), kText);
  mRowMode = ext("Режим работы", kNone, List({"РАБОТА", "СЕРВИС", "НАСТРОЙКА", "ТЕСТ"}));
  mRowJournal = ext("Записей в журнале изменений", I16(0), kInt);
  mRowModif = ext("Модификация прибора", Variant(std::string()), kText);
  mRowQ = ext("Текущий расход, м3/ч", Sng(0), kSng);
  mRowV = ext("Скорость потока, м/с", Sng(0), kSng);
  mRowTemp = ext("Температура воды", Sng(0), kSng);
  mRowTabSpeed = ext("Табличная скорость УЗС, км/с", Sng(0), kSng);
  mRowMeasSpeed = ext("Измеренная скорость УЗС, км/с", Sng(0), kSng);
  mRowRefSpeed = ext("Эталонная скорость УЗС, км/с", Sng(0), kSng);
  mRowTabVisc = ext("Табличная вязкость, сСт", Sng(0), kSng);
  mRowRefVisc = ext("Эталонная вязкость, сСт", Sng(0), kSng);
  mRowGain = ext("Коэффициент усиления", I16(0), kInt);
  mRowPower = ext("Мощность полезного сигнала", Variant::FromLong(0), kLong);
  mRowAmp = ext("Амплитуда сигнала", I16(0), kInt);
  for (int16_t r : {mRowCrc, mRowMode, mRowJournal, mRowModif, mRowQ, mRowV, mRowMeasSpeed, mRowGain, mRowPower,
                    mRowAmp})
    if (r >= 0) ParamExt.CanEdit(r, false);
  ParamExt.FloatFormat(mRowQ, 5);
  ParamExt.FloatFormat(mRowV, 5);
  for (int16_t r : {mRowTabSpeed, mRowMeasSpeed, mRowRefSpeed}) ParamExt.FloatFormat(r, 7);
  ParamExt.FloatFormat(mRowTemp, 3);
  ParamExt.RePaint();

  LayoutColumns({"Нет УЗС в канале 1", "Нет УЗС в канале 2", "Ошибка оператора в канале 1",
                 "Ошибка оператора в канале 2", "Превышение максимальной частоты", "Превышение максимального расхода",
                 "Превышение верхнего порога", "Принижение нижнего порога", "Превышение верхней уставки",
                 "Принижение нижней уставки", "Кратковременная потеря УЗС"});
  ReadDevice(1);
  PlaceAndWater();
  if (dk_.MRegRInt(10) > kJournalMax) {
    const std::string sep = "\r\n\r\n";
    ui::MsgBox("     П Р Е Д У П Р Е Ж Д Е Н И Е ! ! !" + sep + "В ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ ИЗМЕНЕНИЙ." + sep +
                   "НИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!" + sep + "     ПРИБОР НЕСЕМ В РЕМОНТ!!!",
               ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
  }
  // The box may have taken the top of the desktop.
  Topmost(true);
}

bool ViewFDK1xx::ReadMeter() { return dk_.ReadForView(mSnr); }

void ViewFDK1xx::FillRows() {
  const int32_t c = mCurCh;
  const int32_t journal = dk_.MRegRInt(10);
  ParamExt.Value(mRowJournal, I16(journal));
  ParamExt.ItemColorVal(mRowJournal, journal > kJournalMax ? kDarkRed : ParamExt.ColorValueLock());
  ParamExt.Value(mRowModif, Variant(std::string(dk_.MRegRChr(16) == 1   ? "Двухлучевой"
                                                : dk_.MRegRChr(15) == 1 ? "Одноканальный"
                                                                        : "Двухканальный")));
  ParamExt.Value(mRowQ, Sng(dk_.MRegRSng(4 + c)));
  ParamExt.Value(mRowV, Sng(dk_.MRegRSng(16 + c)));
  ParamExt.Value(mRowMeasSpeed, Sng(dk_.MRegRSng(18 + c)));
  ParamExt.Value(mRowRefSpeed, Sng(dk_.MRegWSng(58 + c)));
  ParamExt.Value(mRowRefVisc, Sng(dk_.MRegWSng(36 + c)));
  ParamExt.Value(mRowGain, I16(dk_.MRegRChr(4 + c)));
  ParamExt.Value(mRowPower, Variant::FromLong(dk_.MRegRLng(0 + c)));
  ParamExt.Value(mRowAmp, I16(dk_.MRegRInt(6 + c)));
  ShowErrBits(dk_.MRegRInt(0 + c));

  const int32_t u = dk_.SelUnOut(c);
  mCurUnOut = u;
  ParamDev.Value(mRowSerial, Variant::FromLong(dk_.MRegWLng(0)));
  ParamDev.Value(mRowNode, I16(dk_.MRegWChr(0)));
  ParamDev.Value(mRowAnsDelay, I16(dk_.MRegWChr(2)));
  ParamDev.Value(mRowByteDelay, I16(dk_.MRegWInt(0)));
  ParamDev.Value(mRowConfig, I16(dk_.MRegWChr(62)));
  ParamDev.Value(mRowChannel, I16(c - dk_.ChBeg()));
  mCurScheme = dk_.MRegWChr(33 + c);
  ParamDev.Value(mRowScheme, I16(mCurScheme));
  ParamDev.Value(mRowMeasOn, I16(dk_.MRegWChr(37 + c)));
  ParamDev.Value(mRowAgc, I16(dk_.MRegWChr(47 + c)));
  ParamDev.Value(mRowVmax, Sng(dk_.MRegWSng(50 + c)));
  ParamDev.Value(mRowQlo, Sng(dk_.MRegWSng(16 + c)));
  ParamDev.Value(mRowQhi, Sng(dk_.MRegWSng(12 + c)));
  ParamDev.Value(mRowCut, Sng(dk_.MRegWSng(52 + c)));
  ParamDev.Value(mRowUnOut, Variant::FromLong(u + 1));
  ParamDev.Value(mRowOutType, I16(dk_.MRegWChr(11 + u)));
  ParamDev.Value(mRowOutLevel, I16(dk_.MRegWChr(27 + u)));
  ParamDev.Value(mRowOutLink, I16(dk_.MRegWChr(15 + u)));
  ParamDev.Value(mRowPulse, I16(dk_.MRegWInt(1 + u)));
  ParamDev.Value(mRowFmax, Sng(dk_.MRegWSng(8 + u)));
  ParamDev.Value(mRowKp, Sng(dk_.MRegWSng(u) / 1000));
  ParamDev.Value(mRowMedian, I16(dk_.MRegWChr(39 + c)));
  ParamDev.Value(mRowArith, I16(dk_.MRegWInt(7 + c)));
  ParamDev.Value(mRowProbeV, I16(dk_.MRegWChr(53)));
  ParamDev.Value(mRowProbes, I16(dk_.MRegWChr(43 + c)));
  ParamDev.Value(mRowProbeF, I16(dk_.MRegWChr(41 + c)));
  ParamDev.Value(mRowFlo, I16(dk_.MRegWChr(54 + c)));
  ParamDev.Value(mRowFhi, I16(dk_.MRegWChr(56 + c)));
  const float delay = dk_.MRegWSng(56 + c), dt0 = dk_.MRegWSng(54 + c);
  ParamDev.Value(mRowDelay, Sng(delay));
  ParamDev.Value(mRowDt0, Sng(dt0));
  ParamDev.ItemColorTtl(mRowDt0, std::fabs(dt0) > 0.009f ? kRed : ParamDev.ColorTitle());
  ParamDev.ItemColorTtl(mRowDelay, delay < 0.0f || delay > 13.0f ? kRed : ParamDev.ColorTitle());

  ShowGeometry(-1);
  // The first four lamps mean the two channels of a pair, or the one channel and nothing else.
  const bool pair = stx::CLng(ParamDev.Value(mRowConfig)).value_or(0) != 0;
  const char* const single[] = {"Нет УЗС", "???", "Ошибка оператора", "???"};
  const char* const two[] = {"Нет УЗС в канале 1", "Нет УЗС в канале 2", "Ошибка оператора в канале 1",
                             "Ошибка оператора в канале 2"};
  for (int j = 0; j < 4; ++j)
    if (lblErr.Exists(j)) lblErr[j].ToolTipText(pair ? two[j] : single[j]);
  if (mSnr) mSnr->MaxQ(stx::CDbl(ParamDev.Value(mRowQhi)).value_or(0) * 16.6666666666667);
}

void ViewFDK1xx::WriteDevice(bool) {
  // The series has no standard-settings group: the flag changes nothing here.
  WriteCourse(0, 0x2000, 14, [&](int32_t& f) {
    const QRNEdit& d = ParamDev;
    PutChr(d, mRowNode, 0, 0x1, f);
    PutChr(d, mRowAnsDelay, 2, 0x1, f);
    PutInt(d, mRowByteDelay, 0, 0x400, f);
    PutChr(d, mRowConfig, 62, 0x200, f);
    PutChr(d, mRowProbeV, 53, 0x100, f);
    const int32_t s = mCurCh;
    auto geo = [this](const char* caption) { return GeoIndexOf(caption); };
    for (int32_t n = dk_.ChBeg(); n >= 0 && n <= dk_.ChEnd(); ++n) {
      if (mRowScheme >= 0) {
        const int16_t k = RowInt16(d, mRowScheme);
        if (k != dk_.MRegWChr(n + 33)) {
          dk_.MRegWChr(n + 33, k);
          f |= 0x10;
        }
        const int16_t narrow = k > 2 ? 1 : 0;
        if (narrow != dk_.MRegWChr(n + 31)) {
          dk_.MRegWChr(n + 31, narrow);
          f |= 0x10;
        }
      }
      PutChr(d, mRowMedian, n + 39, 0x20, f);
      PutChr(d, mRowAgc, n + 47, 0x80, f);
      PutChr(d, mRowProbes, n + 43, 0x40, f);
      PutChr(d, mRowMeasOn, n + 37, 0x20, f);
      PutChr(d, mRowFlo, n + 54, 0x100, f);
      PutChr(d, mRowFhi, n + 56, 0x100, f);
      PutInt(d, mRowArith, n + 7, 0x1000, f);
      PutSng(ParamGmc, geo("Длина окружности, мм"), n + 22, 0x100000, f);
      PutSng(ParamGmc, geo("Толщина стенки, мм"), n + 20, 0x80000, f);
      PutSng(ParamGmc, geo("Диаметр наружный, мм"), n + 24, 0x200000, f);
      PutSng(ParamGmc, geo("Диаметр в плоскости ПЭА, мм"), n + 26, 0x400000, f);
      PutSng(ParamGmc, geo("Осевая база, мм"), n + 32, 0x2000000, f);
      PutSng(ParamGmc, geo("Диаметр внутренний, мм"), n + 28, 0x800000, f);
      PutSng(ParamGmc, geo("Аксиальная база прибора, мм"), n + 38, 0x10000000, f);
      PutSng(ParamExt, mRowRefVisc, n + 36, 0x8000000, f);
      PutSng(ParamExt, mRowRefSpeed, n + 58, 0x20000000, f);
      PutSng(d, mRowCut, n + 52, 0x20000000, f);
      // The flow limits are kept twice in the image; both take the row.
      if (mRowQlo >= 0 && RowSingle(d, mRowQlo) != dk_.MRegWSng(n + 16)) {
        dk_.MRegWSng(n + 16, RowSingle(d, mRowQlo));
        dk_.MRegWSng(n + 68, RowSingle(d, mRowQlo));
        f |= 0x20000;
      }
      if (mRowQhi >= 0 && RowSingle(d, mRowQhi) != dk_.MRegWSng(n + 12)) {
        dk_.MRegWSng(n + 12, RowSingle(d, mRowQhi));
        dk_.MRegWSng(n + 70, RowSingle(d, mRowQhi));
        f |= 0x10000;
      }
      PutSng(d, mRowVmax, n + 50, 0x20000000, f);
      // The outputs follow the channels one to one.
      PutChr(d, mRowOutType, n + 11, 0x2, f);
      PutChr(d, mRowOutLevel, n + 27, 0x8, f);
      PutInt(d, mRowPulse, n + 1, 0x800, f);
      PutSng(d, mRowKp, n, 0x4000, f, 1000);
      PutSng(d, mRowFmax, n + 8, 0x8000, f);
    }
    PutSng(ParamGmc, geo("Шероховатость, мм"), s + 34, 0x4000000, f);
    PutChr(d, mRowProbeF, s + 41, 0x40, f);
    PutSng(ParamGmc, geo("База прибора, мм"), s + 30, 0x1000000, f);
    PutSng(d, mRowDelay, s + 56, 0x20000000, f);
    PutSng(d, mRowDt0, s + 54, 0x20000000, f);
    PutChr(d, mRowOutLink, s + 15, 0x4, f);
  }, [this](int32_t flagw) { return dk_.WriteFromView(mSnr, flagw); });
}
