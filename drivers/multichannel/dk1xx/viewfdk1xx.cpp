/*
 * Shows and edits the settings of one channel or pair through the register image held by the
 * driver. CreateView lays out the rows and reads the meter, and FillRows copies the image into the
 * rows for the current channel. WriteDevice goes the other way: it compares rows with the image,
 * stores what differs, collects a bit for each changed group and hands the bits to WriteFromView.
 * Element numbers and bits used here must therefore agree with the group tables of the driver, and
 * a row index of -1 means the row is absent.
 */
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"

#include <cmath>
#include <memory>
#include <string>

#include "base/splpubv.h"
#include "drivers/multichannel/dk1xx/ovdk1xxc.h"
#include "link/device/ovsensor.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;

// The cast yields null for a driver of another class, and then no window is made. The window keeps
// a reference to the driver, so the driver must outlive it.
void ViewFDK1xx::Register() {
  drv::RegisterView(OvDK1xxC::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* dk = dynamic_cast<OvDK1xxC*>(&d);
    if (!dk) return nullptr;
    return std::make_unique<ViewFDK1xx>(*dk);
  });
}

ViewFDK1xx::ViewFDK1xx(OvDK1xxC& drv) : ViewFrame("ViewFDK1xx", kSlot, drv), dk_(drv) {}

ViewFDK1xx::~ViewFDK1xx() = default;

// The base lays the window out first, since the move keeps the width and height it finds.
void ViewFDK1xx::Design() {
  ViewFrame::Design();
  Move(795, 1785, Width(), Height());
}

// In each of the five number columns the nonzero values count 1, 2, 3 and so on down the table
// without a gap, so inserting a row means renumbering those below it. The last item turns a
// channel from 0 into its image element. WriteDevice looks rows up by caption, so a caption
// changed here must be changed there too.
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

// Takes the value from the image without an exchange; for the inner diameter of channel 1 that is
// element 1 + 28 = 29.
double ViewFDK1xx::GeoValue(const GeoRow& r, int32_t c) const { return dk_.MRegWSng(r.elem(c)); }

// The two rows declared by this class must be cleared along with the inherited ones, or an index
// from an earlier layout could be taken for a present row.
void ViewFDK1xx::ResetItemIndexes() {
  ViewFrame::ResetItemIndexes();
  mRowJournal = mRowRefVisc = -1;
}

// Element 14 is filled from input register 210 by ReadForView.
int32_t ViewFDK1xx::ModeValue() const { return dk_.MRegRChr(14); }

// The indexes are reset before any row is added. Device rows are laid out from the configuration
// the driver holds at that point, ahead of ReadDevice; the journal check follows ReadDevice
// because it needs the fresh count.
void ViewFDK1xx::CreateView(OvSensor& snr) {
  StartView(snr);
  ResetItemIndexes();
  AddDevRows(dk_.MRegRChr(16) != 0, dk_.ChBeg(), dk_.ChEnd());

  const Variant kInt = Variant::FromLong(QRNItemC::kInteger), kLong = Variant::FromLong(QRNItemC::kLong),
                kSng = Variant::FromLong(QRNItemC::kSingle), kText = Variant::FromLong(QRNItemC::kText),
                kNone = Variant::FromLong(-1);
  // AddItem returns the new row's index, narrowed here to the type of the mRow fields.
  auto ext = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamExt.AddItem(t, v, d));
  };
  ParamExt.Clear();
  // This row is optional, which is why the locking loop below tests the index before using it.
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
  // Locks rows that only report. The reference speed and reference viscosity stay open because
  // WriteDevice sends them.
  for (int16_t r : {mRowCrc, mRowMode, mRowJournal, mRowModif, mRowQ, mRowV, mRowMeasSpeed, mRowGain, mRowPower,
                    mRowAmp})
    if (r >= 0) ParamExt.CanEdit(r, false);
  ParamExt.FloatFormat(mRowQ, 5);
  ParamExt.FloatFormat(mRowV, 5);
  for (int16_t r : {mRowTabSpeed, mRowMeasSpeed, mRowRefSpeed}) ParamExt.FloatFormat(r, 7);
  ParamExt.FloatFormat(mRowTemp, 3);
  ParamExt.RePaint();

  // The order is the lamp index. FillRows later rewrites the texts of lamps 0 to 3, so those four
  // must stay in front.
  LayoutColumns({"Нет УЗС в канале 1", "Нет УЗС в канале 2", "Ошибка оператора в канале 1",
                 "Ошибка оператора в канале 2", "Превышение максимальной частоты", "Превышение максимального расхода",
                 "Превышение верхнего порога", "Принижение нижнего порога", "Превышение верхней уставки",
                 "Принижение нижней уставки", "Кратковременная потеря УЗС"});
  ReadDevice(1);
  PlaceAndWater();
  // A count of 540 passes and 541 brings the box. The window opens either way; FillRows uses the
  // same limit to colour the journal row.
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

// True marks a row of ParamExt, false one of ParamDev. The number after the bank is the base
// element, followed by its step per channel and its step per output; a last number, where given,
// divides the value. For channel 1 the flow row reads element 4 + 1 = 5, while the pulse row reads
// the element of its output, so 1000 there shows as 1. Own adapts the pointer to mRowRefVisc,
// which is declared in this class and not in the base.
const std::vector<ViewFDK1xx::FillRow>& ViewFDK1xx::FillTable() {
  using mc::Bank;
  // The two channels lie side by side in the image; the outputs follow the channels one to one.
  static const std::vector<FillRow> rows = {
      {true, &ViewFDK1xx::mRowQ, Bank::RSng, 4, 1, 0},
      {true, &ViewFDK1xx::mRowV, Bank::RSng, 16, 1, 0},
      {true, &ViewFDK1xx::mRowMeasSpeed, Bank::RSng, 18, 1, 0},
      {true, &ViewFDK1xx::mRowRefSpeed, Bank::WSng, 58, 1, 0},
      {true, Own(&ViewFDK1xx::mRowRefVisc), Bank::WSng, 36, 1, 0},
      {true, &ViewFDK1xx::mRowGain, Bank::RChr, 4, 1, 0},
      {true, &ViewFDK1xx::mRowPower, Bank::RLng, 0, 1, 0},
      {true, &ViewFDK1xx::mRowAmp, Bank::RInt, 6, 1, 0},
      {false, &ViewFDK1xx::mRowSerial, Bank::WLng, 0, 0, 0},
      {false, &ViewFDK1xx::mRowNode, Bank::WChr, 0, 0, 0},
      {false, &ViewFDK1xx::mRowAnsDelay, Bank::WChr, 2, 0, 0},
      {false, &ViewFDK1xx::mRowByteDelay, Bank::WInt, 0, 0, 0},
      {false, &ViewFDK1xx::mRowConfig, Bank::WChr, 62, 0, 0},
      {false, &ViewFDK1xx::mRowScheme, Bank::WChr, 33, 1, 0},
      {false, &ViewFDK1xx::mRowMeasOn, Bank::WChr, 37, 1, 0},
      {false, &ViewFDK1xx::mRowAgc, Bank::WChr, 47, 1, 0},
      {false, &ViewFDK1xx::mRowVmax, Bank::WSng, 50, 1, 0},
      {false, &ViewFDK1xx::mRowQlo, Bank::WSng, 16, 1, 0},
      {false, &ViewFDK1xx::mRowQhi, Bank::WSng, 12, 1, 0},
      {false, &ViewFDK1xx::mRowCut, Bank::WSng, 52, 1, 0},
      {false, &ViewFDK1xx::mRowOutType, Bank::WChr, 11, 0, 1},
      {false, &ViewFDK1xx::mRowOutLevel, Bank::WChr, 27, 0, 1},
      {false, &ViewFDK1xx::mRowOutLink, Bank::WChr, 15, 0, 1},
      {false, &ViewFDK1xx::mRowPulse, Bank::WInt, 1, 0, 1},
      {false, &ViewFDK1xx::mRowFmax, Bank::WSng, 8, 0, 1},
      // The meter keeps pulses per cubic metre, the row shows them per litre.
      {false, &ViewFDK1xx::mRowKp, Bank::WSng, 0, 0, 1, 1000},
      {false, &ViewFDK1xx::mRowMedian, Bank::WChr, 39, 1, 0},
      {false, &ViewFDK1xx::mRowArith, Bank::WInt, 7, 1, 0},
      {false, &ViewFDK1xx::mRowProbeV, Bank::WChr, 53, 0, 0},
      {false, &ViewFDK1xx::mRowProbes, Bank::WChr, 43, 1, 0},
      {false, &ViewFDK1xx::mRowProbeF, Bank::WChr, 41, 1, 0},
      {false, &ViewFDK1xx::mRowFlo, Bank::WChr, 54, 1, 0},
      {false, &ViewFDK1xx::mRowFhi, Bank::WChr, 56, 1, 0},
      {false, &ViewFDK1xx::mRowDelay, Bank::WSng, 56, 1, 0},
      {false, &ViewFDK1xx::mRowDt0, Bank::WSng, 54, 1, 0},
  };
  return rows;
}

// Works on the image alone, so ReadMeter must have succeeded for the rows to match the meter.
void ViewFDK1xx::FillRows() {
  const int32_t c = mCurCh;
  const int32_t journal = dk_.MRegRInt(10);
  ParamExt.Value(mRowJournal, I16(journal));
  // The normal colour is set explicitly because the same row is refilled and may still be dark
  // red.
  ParamExt.ItemColorVal(mRowJournal, journal > kJournalMax ? kDarkRed : ParamExt.ColorValueLock());
  // The pair is tested first, since otherwise its channel count would decide and a pair of two
  // channels would be named as two separate ones.
  ParamExt.Value(mRowModif, Variant(std::string(dk_.MRegRChr(16) == 1   ? "Двухлучевой"
                                                : dk_.MRegRChr(15) == 1 ? "Одноканальный"
                                                                        : "Двухканальный")));
  ShowErrBits(dk_.MRegRInt(0 + c));
  // SelUnOut gives the channel's own number, or -1 outside the section; the output row adds 1, so
  // -1 appears there as 0.
  const int32_t u = dk_.SelUnOut(c);
  mCurUnOut = u;
  mCurScheme = dk_.MRegWChr(33 + c);
  FillFromTable(FillTable(), c, u);
  // Counted from the start of the section, not from the meter's first channel.
  ParamDev.Value(mRowChannel, I16(c - dk_.ChBeg()));
  ParamDev.Value(mRowUnOut, Variant::FromLong(u + 1));
  const float delay = dk_.MRegWSng(56 + c), dt0 = dk_.MRegWSng(54 + c);
  // The title turns red when the offset exceeds 0.009 in either direction: 0.01 and -0.01 both do.
  ParamDev.ItemColorTtl(mRowDt0, std::fabs(dt0) > 0.009f ? kRed : ParamDev.ColorTitle());
  // Both ends of the range 0 to 13 still count as normal.
  ParamDev.ItemColorTtl(mRowDelay, delay < 0.0f || delay > 13.0f ? kRed : ParamDev.ColorTitle());

  ShowGeometry(-1);
  // The first four lamps mean the two channels of a pair, or the one channel and nothing else.
  const bool pair = stx::CLng(ParamDev.Value(mRowConfig)).value_or(0) != 0;
  // Lamps 1 and 3 belong to the second channel, so they have no meaning for a single one.
  const char* const single[] = {"Нет УЗС", "???", "Ошибка оператора", "???"};
  const char* const two[] = {"Нет УЗС в канале 1", "Нет УЗС в канале 2", "Ошибка оператора в канале 1",
                             "Ошибка оператора в канале 2"};
  for (int j = 0; j < 4; ++j)
    if (lblErr.Exists(j)) lblErr[j].ToolTipText(pair ? two[j] : single[j]);
  // The factor is 1000/60, cubic metres per hour to litres per minute: a limit of 60 gives 1000. A
  // row that can't be read as a number counts as 0.
  if (mSnr) mSnr->MaxQ(SplPubV::SingleReading(stx::CDbl(ParamDev.Value(mRowQhi)).value_or(0) * 16.6666666666667));
}

// The first function only changes the image and gathers bits in f; the second passes them to the
// driver. A row equal to the image sets no bit, so its group is not sent on its account.
void ViewFDK1xx::WriteDevice(bool) {
  // The series has no standard-settings group: the flag changes nothing here.
  WriteCourse(0, 0x2000, 14, [&](int32_t& f) {
    const QRNEdit& d = ParamDev;
    // The node address and the answer delay share bit 0x1, which the driver serves through
    // WriteAddress instead of its step table.
    PutChr(d, mRowNode, 0, 0x1, f);
    PutChr(d, mRowAnsDelay, 2, 0x1, f);
    PutInt(d, mRowByteDelay, 0, 0x400, f);
    PutChr(d, mRowConfig, 62, 0x200, f);
    PutChr(d, mRowProbeV, 53, 0x100, f);
    // Settings written after the loop belong to the shown channel alone; those inside it go to the
    // whole section.
    const int32_t s = mCurCh;
    auto geo = [this](const char* caption) { return GeoIndexOf(caption); };
    // A negative start skips the loop. For a pair, channels 0 and 1 both receive the same row
    // values.
    for (int32_t n = dk_.ChBeg(); n >= 0 && n <= dk_.ChEnd(); ++n) {
      if (mRowScheme >= 0) {
        const int16_t k = RowInt16(d, mRowScheme);
        if (k != dk_.MRegWChr(n + 33)) {
          dk_.MRegWChr(n + 33, k);
          f |= 0x10;
        }
        // Derived from the scheme: 3 and above give 1, lower ones 0. Scheme 3 on channel 1 puts 3
        // into element 34 and 1 into element 32, and the single group of bit 0x10 (elements 31 to
        // 34) carries both.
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
      // These bits are among the geometry bits of the driver, so after the write the meter's
      // recomputed dimensions replace the image values.
      PutGeometry({geo("Длина окружности, мм"), n + 22, 0x100000}, {geo("Толщина стенки, мм"), n + 20, 0x80000},
                  {-1, -1, 0}, {geo("Диаметр наружный, мм"), n + 24, 0x200000}, n + 28, f);
      PutSng(ParamGmc, geo("Диаметр в плоскости ПЭА, мм"), n + 26, 0x400000, f);
      PutSng(ParamGmc, geo("Осевая база, мм"), n + 32, 0x2000000, f);
      PutDiameter(ParamGmc, geo("Диаметр внутренний, мм"), n + 28, 0x800000, f);
      PutSng(ParamGmc, geo("Аксиальная база прибора, мм"), n + 38, 0x10000000, f);
      PutSng(ParamExt, mRowRefVisc, n + 36, 0x8000000, f);
      PutSng(ParamExt, mRowRefSpeed, n + 58, 0x20000000, f);
      PutSng(d, mRowCut, n + 52, 0x20000000, f);
      // The flow limits are kept twice in the image; both take the row.
      if (mRowQlo >= 0 && RowSingle(d, mRowQlo) != dk_.MRegWSng(n + 16)) {
        // The comparison looks at the first copy only, but both are stored because bit 0x20000
        // sends elements 16 and 17 and then 68 and 69.
        dk_.MRegWSng(n + 16, RowSingle(d, mRowQlo));
        dk_.MRegWSng(n + 68, RowSingle(d, mRowQlo));
        f |= 0x20000;
      }
      if (mRowQhi >= 0 && RowSingle(d, mRowQhi) != dk_.MRegWSng(n + 12)) {
        // Same pairing for the upper limit: bit 0x10000 sends elements 12 and 13 and then 70 and
        // 71.
        dk_.MRegWSng(n + 12, RowSingle(d, mRowQhi));
        dk_.MRegWSng(n + 70, RowSingle(d, mRowQhi));
        f |= 0x10000;
      }
      PutSng(d, mRowVmax, n + 50, 0x20000000, f);
      // The outputs follow the channels one to one.
      PutChr(d, mRowOutType, n + 11, 0x2, f);
      PutChr(d, mRowOutLevel, n + 27, 0x8, f);
      PutInt(d, mRowPulse, n + 1, 0x800, f);
      // The row is per litre and the image per cubic metre. Bit 0x4000 also makes the driver read
      // the constants back.
      PutKp(ParamDev, mRowKp, ParamDev.ItemCaption(mRowKp), n, 0x4000, f);
      PutSng(d, mRowFmax, n + 8, 0x8000, f);
    }
    PutSng(ParamGmc, geo("Шероховатость, мм"), s + 34, 0x4000000, f);
    PutChr(d, mRowProbeF, s + 41, 0x40, f);
    PutSng(ParamGmc, geo("База прибора, мм"), s + 30, 0x1000000, f);
    // The delay shares one ten-float group with the limits, dT0 and reference speed, so any of
    // them resends all ten from the image.
    PutSng(d, mRowDelay, s + 56, 0x20000000, f);
    PutDt0(s + 54, 0x20000000, f);
    // A configuration change in the same write overrides this, as WriteFromView then sets both
    // links itself.
    PutChr(d, mRowOutLink, s + 15, 0x4, f);
  }, [this](int32_t flagw) { return dk_.WriteFromView(mSnr, flagw); });
}

// Only the upper ends are cut: 6 becomes 5 and 201 becomes 200. An absent row is skipped, and an
// unreadable value counts as 0 and stays.
void ViewFDK1xx::LimitFilters() {
  if (mRowMedian >= 0 && stx::CDbl(ParamDev.Value(mRowMedian)).value_or(0) > 5) ParamDev.Value(mRowMedian, I16(5));
  if (mRowArith >= 0 && stx::CDbl(ParamDev.Value(mRowArith)).value_or(0) > 200) ParamDev.Value(mRowArith, I16(200));
}

// Registers and elements must match the groups of ReadForView: floats take two registers, so
// element 54 of the group starting at 203 with element 50 is register 203 + 2 * 4 = 211. Elements
// 54 and 56 occur twice without clashing, since the search limits lie in the WChr bank and dT0 and
// the delay in WSng. With a step of 1, channel 1 has its delay in element 57.
ViewFDK1xx::CalPlan ViewFDK1xx::Calibration() const {
  return {.together = true,
          .chBeg = dk_.ChBeg(),
          .chEnd = dk_.ChEnd(),
          .switchReg = 259,
          .switchCount = 2,
          .searchReg = 416,
          .searchStep = 1,
          .freqReg = -1,
          .delayReg = 215,
          .dt0Reg = 211,
          .errReg = 40,
          .velReg = 36,
          .speedReg = 219,
          .viscReg = 171,
          .delayRun = 422,
          .dt0Run = 420,
          .loElem = 54,
          .hiElem = 56,
          .selectorElem = -1,
          .selectorStep = 0,
          .delayElem = 56,
          .dt0Elem = 54,
          .elemStep = 1};
}
