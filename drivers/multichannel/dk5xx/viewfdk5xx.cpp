/*
 * Builds the rows of the series-5xx service window, fills them from the driver's register image
 * and turns edited rows back into register writes. ReadMeter has the driver read the meter into
 * the image, FillRows copies the elements of the shown channel and its output into the grids, and
 * WriteDevice stores changed rows in the image while collecting flag bits for the driver's
 * WriteFromView. The channel remembered in mCurCh, the output in mCurUnOut and the median index in
 * mMedianShown tie a write to the last fill. An element number used for filling has to agree with
 * the one used for writing.
 */
#include "drivers/multichannel/dk5xx/viewfdk5xx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/splpubv.h"
#include "base/water.h"
#include "drivers/multichannel/dk5xx/ovdk5xxc.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/basic/variant.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

const Variant kInt = Variant::FromLong(QRNItemC::kInteger), kLong = Variant::FromLong(QRNItemC::kLong),
              kSng = Variant::FromLong(QRNItemC::kSingle), kText = Variant::FromLong(QRNItemC::kText);
// Starting value of a list row: no entry is chosen until a fill brings an index.
const Variant kNone = Variant::FromLong(-1);


}  // namespace

// The factory answers null for a driver of another class, because the window keeps a typed
// reference and reads the image through it.
void ViewFDK5xx::Register() {
  drv::RegisterView(OvDK5xxC::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* dk = dynamic_cast<OvDK5xxC*>(&d);
    if (!dk) return nullptr;
    return std::make_unique<ViewFDK5xx>(*dk);
  });
}

// The base and dk_ refer to the same driver; the window does not own it, so the driver has to
// outlive the window.
ViewFDK5xx::ViewFDK5xx(OvDK5xxC& drv) : ViewFrame("ViewFDK5xx", kSlot, drv), dk_(drv) {}

ViewFDK5xx::~ViewFDK5xx() = default;

// In each of the five numeric columns the nonzero entries run from 1 without a gap, so a new row
// means renumbering its columns. Number rows lie in WSng, 32 elements per channel; wall and
// coating rows lie in WChr, 20 per channel. The captions also serve as keys: WriteDevice finds
// rows by the same text, so a caption must change in both places.
const std::vector<ViewFDK5xx::GeoRow>& ViewFDK5xx::GeoTable() const {
  static const std::vector<GeoRow> rows = {
      {"Длина окружности, мм", GeoKind::Number, {1, 1, 1, 1, 0}, [](int32_t c) { return 32 * c + 52; }},
      {"Диаметр наружный, мм", GeoKind::Number, {2, 2, 2, 2, 0}, [](int32_t c) { return 32 * c + 55; }},
      {"Диаметр в плоскости ПЭА, мм", GeoKind::Number, {3, 3, 3, 0, 0}, [](int32_t c) { return 32 * c + 56; }},
      {"Материал стенки", GeoKind::Wall, {4, 4, 0, 0, 0}, [](int32_t c) { return 20 * c + 79; }},
      {"Толщина стенки, мм", GeoKind::Number, {5, 5, 4, 3, 0}, [](int32_t c) { return 32 * c + 53; }},
      {"Материал покрытия", GeoKind::Coat, {6, 6, 0, 0, 0}, [](int32_t c) { return 20 * c + 80; }},
      {"Толщина покрытия, мм", GeoKind::Number, {7, 7, 0, 0, 0}, [](int32_t c) { return 32 * c + 54; }},
      {"Диаметр внутренний, мм", GeoKind::Number, {0, 0, 0, 0, 1}, [](int32_t c) { return 32 * c + 58; }},
      {"База прибора, мм", GeoKind::Number, {0, 0, 5, 4, 2}, [](int32_t c) { return 32 * c + 59; }},
      {"Осевая база, мм", GeoKind::Number, {8, 8, 6, 5, 0}, [](int32_t c) { return 32 * c + 57; }},
      {"Аксиальная база прибора, мм", GeoKind::Number, {0, 0, 0, 0, 3}, [](int32_t c) { return 32 * c + 60; }},
      {"Шероховатость, мм", GeoKind::Number, {9, 9, 7, 0, 0}, [](int32_t c) { return 32 * c + 62; }},
      {"Фазовая скорость, км/с", GeoKind::Number, {10, 10, 0, 0, 0}, [](int32_t c) { return 32 * c + 64; }},
  };
  return rows;
}

// The row's kind selects the bank as well as the type. For channel 1 the wall thickness is WSng 32
// + 53 = 85, while the wall material is the code in WChr 20 + 79 = 99.
double ViewFDK5xx::GeoValue(const GeoRow& r, int32_t c) const {
  return r.kind == GeoKind::Number ? static_cast<double>(dk_.MRegWSng(r.elem(c))) : dk_.MRegWChr(r.elem(c));
}

// Runs before the rows are added, so that an index from an earlier build cannot point into the new
// grid; -1 marks a row as absent.
void ViewFDK5xx::ResetItemIndexes() {
  ViewFrame::ResetItemIndexes();
  mRowSlot1 = mRowSlot2 = mRowViscWr = mRowDir = -1;
}

int32_t ViewFDK5xx::ModeValue() const { return dk_.MRegRChr(29); }

// The device rows depend on the channel range and on RChr 27, so the image must already hold the
// meter's configuration here. ReadDevice comes after all rows and columns exist, because filling
// addresses them by index.
void ViewFDK5xx::CreateView(OvSensor& snr) {
  StartView(snr);
  ResetItemIndexes();
  // ReadForView sets RChr 27 to 0 for a model named for independent channels, so such a meter
  // passes false here.
  AddDevRows(dk_.MRegRChr(27) != 0, dk_.ChBeg(), dk_.ChEnd());

  auto ext = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamExt.AddItem(t, v, d));
  };
  ParamExt.Clear();
  // Without a checksum number in the row of the sensor this line is not added, and the read-only
  // loop below has to skip its index.
  if (snr.CRC16LSTnr() >= 0) mRowCrc = ext("Контрольная сумма ПО", Variant(std::string()), kText);
  mRowMode = ext("Режим работы", kNone, List({"РАБОТА", "СЕРВИС", "НАСТРОЙКА", "ТЕСТ"}));
  // The entry's position is the value of RChr 27, so 0 selects the first entry; reordering the
  // list would mislabel the meter.
  mRowModif = ext("Модификация прибора", kNone,
                  List({"Многоканальный", "2-х лучевой", "3-х лучевой", "4-х лучевой", "2-х лучевой+1",
                        "2-х лучевой+2", "3-х лучевой + 1", "Два 2-х лучевых"}));
  // Both slot rows share the list, and WriteDevice stores the chosen position itself in WChr 6 or
  // 7.
  const Variant slots = List({"Пустой", "Ун. выход", "Токовый", "Дискретный", "TF модуль", "Ethernet"});
  mRowSlot1 = ext("Тип доп. слота в разъеме №1", kNone, slots);
  mRowSlot2 = ext("Тип доп. слота в разъеме №2", kNone, slots);
  mRowQ = ext("Текущий расход, м3/ч", Sng(0), kSng);
  mRowV = ext("Скорость потока, м/с", Sng(0), kSng);
  mRowTemp = ext("Температура воды", Sng(0), kSng);
  mRowTabSpeed = ext("Табличная скорость УЗС, км/с", Sng(0), kSng);
  mRowMeasSpeed = ext("Измеренная скорость УЗС, км/с", Sng(0), kSng);
  mRowRefSpeed = ext("Эталонная скорость УЗС, км/с", Sng(0), kSng);
  mRowTabVisc = ext("Табличная вязкость, сСт", Sng(0), kSng);
  mRowViscWr = ext("Вязкость записаннная, сСт", Sng(0), kSng);
  mRowDir = ext("Направление потока", kNone, List({"Обратное", "Прямое"}));
  mRowGain = ext("Коэффициент усиления", I16(0), kInt);
  mRowPower = ext("Мощность полезного сигнала", Variant::FromLong(0), kLong);
  mRowAmp = ext("Амплитуда сигнала", I16(0), kInt);
  // Quantities and states reported by the meter are locked; the test is for the checksum row,
  // which may be absent.
  for (int16_t r : {mRowCrc, mRowMode, mRowModif, mRowQ, mRowV, mRowMeasSpeed, mRowGain, mRowPower, mRowAmp})
    if (r >= 0) ParamExt.CanEdit(r, false);
  ParamExt.FloatFormat(mRowQ, 5);
  ParamExt.FloatFormat(mRowV, 5);
  for (int16_t r : {mRowTabSpeed, mRowMeasSpeed, mRowRefSpeed}) ParamExt.FloatFormat(r, 7);
  ParamExt.FloatFormat(mRowTemp, 3);
  ParamExt.RePaint();

  LayoutColumns({"F > Fмакс", "Q > Qмакс", "Q > верхнего порога", "Q < нижнего порога", "Нет УЗС в канале",
                 "Нет УЗС во 2-м луче", "Нет УЗС в 3-м луче", "Нет УЗС в 4-м луче", "Ошибка оператора в канале",
                 "Ошибка оператора во 2-м луче", "Ошибка оператора в 3-м луче", "Ошибка оператора в 4-м луче",
                 "Q > верхней уставки", "Q < нижней уставки", "Набор времени инерции"});
  ReadDevice(1);
  PlaceAndWater();
}

// Only the image changes here; the rows get their values from FillRows.
bool ViewFDK5xx::ReadMeter() { return dk_.ReadForView(mSnr); }

// Each entry names the grid (true for ParamExt, false for ParamDev), the row, the bank and first
// element, then the steps per channel and per output. The element is first + channel step * c +
// output step * u: the reference speed of channel 2 is WSng 63 + 32 * 2 = 127, the type of output
// 1 is WChr 8 + 1 = 9. A last number, where present, divides the value for display. Own wraps the
// row members this class declares itself.
const std::vector<ViewFDK5xx::FillRow>& ViewFDK5xx::FillTable() {
  using mc::Bank;
  static const std::vector<FillRow> rows = {
      {true, &ViewFDK5xx::mRowModif, Bank::RChr, 27, 0, 0},
      {true, Own(&ViewFDK5xx::mRowSlot1), Bank::WChr, 6, 0, 0},
      {true, Own(&ViewFDK5xx::mRowSlot2), Bank::WChr, 7, 0, 0},
      {true, &ViewFDK5xx::mRowQ, Bank::RSng, 85, 1, 0},
      {true, &ViewFDK5xx::mRowV, Bank::RSng, 73, 1, 0},
      {true, &ViewFDK5xx::mRowMeasSpeed, Bank::RSng, 69, 1, 0},
      {true, &ViewFDK5xx::mRowRefSpeed, Bank::WSng, 63, 32, 0},
      {true, Own(&ViewFDK5xx::mRowViscWr), Bank::WSng, 61, 32, 0},
      {true, Own(&ViewFDK5xx::mRowDir), Bank::WChr, 82, 20, 0},
      {true, &ViewFDK5xx::mRowGain, Bank::RChr, 42, 1, 0},
      {true, &ViewFDK5xx::mRowPower, Bank::RLng, 112, 1, 0},
      {true, &ViewFDK5xx::mRowAmp, Bank::RInt, 44, 1, 0},
      {false, &ViewFDK5xx::mRowSerial, Bank::WLng, 3, 0, 0},
      {false, &ViewFDK5xx::mRowNode, Bank::WChr, 0, 0, 0},
      {false, &ViewFDK5xx::mRowAnsDelay, Bank::WChr, 2, 0, 0},
      {false, &ViewFDK5xx::mRowByteDelay, Bank::WInt, 0, 0, 0},
      {false, &ViewFDK5xx::mRowConfig, Bank::WChr, 69, 0, 0},
      {false, &ViewFDK5xx::mRowScheme, Bank::WChr, 78, 20, 0},
      {false, &ViewFDK5xx::mRowMeasOn, Bank::WChr, 93, 20, 0},
      {false, &ViewFDK5xx::mRowAgc, Bank::WChr, 90, 20, 0},
      {false, &ViewFDK5xx::mRowVmax, Bank::WSng, 333, 1, 0},
      {false, &ViewFDK5xx::mRowQlo, Bank::WSng, 76, 32, 0},
      {false, &ViewFDK5xx::mRowQhi, Bank::WSng, 77, 32, 0},
      {false, &ViewFDK5xx::mRowCut, Bank::WSng, 75, 32, 0},
      {false, &ViewFDK5xx::mRowOutType, Bank::WChr, 8, 0, 1},
      {false, &ViewFDK5xx::mRowOutLevel, Bank::WChr, 17, 0, 1},
      {false, &ViewFDK5xx::mRowOutLink, Bank::WChr, 26, 0, 1},
      {false, &ViewFDK5xx::mRowPulse, Bank::WInt, 4, 0, 1},
      {false, &ViewFDK5xx::mRowFmax, Bank::WSng, 312, 0, 1},
      // The meter keeps pulses per cubic metre, the row shows them per litre.
      {false, &ViewFDK5xx::mRowKp, Bank::WSng, 0, 0, 1, 1000},
      {false, &ViewFDK5xx::mRowArith, Bank::WInt, 25, 1, 0},
      {false, &ViewFDK5xx::mRowProbeV, Bank::WChr, 96, 0, 0},
      {false, &ViewFDK5xx::mRowProbes, Bank::WChr, 92, 20, 0},
      {false, &ViewFDK5xx::mRowProbeF, Bank::WChr, 91, 20, 0},
      {false, &ViewFDK5xx::mRowFlo, Bank::WChr, 242, 1, 0},
      {false, &ViewFDK5xx::mRowFhi, Bank::WChr, 246, 1, 0},
      {false, &ViewFDK5xx::mRowDelay, Bank::WSng, 71, 32, 0},
      {false, &ViewFDK5xx::mRowDt0, Bank::WSng, 72, 32, 0},
  };
  return rows;
}

// Table rows are filled first, then those that need a calculation or a colour. Everything comes
// from the image, so showing another channel takes only a new mCurCh and a fill.
void ViewFDK5xx::FillRows() {
  const int32_t c = mCurCh;
  ShowErrBits(dk_.MRegRInt(36 + c));
  const int32_t u = dk_.SelUnOut(c);
  // Kept for WriteDevice, which sends the output link only to the output shown here.
  mCurUnOut = u;
  mCurScheme = dk_.MRegWChr(78 + 20 * c);
  FillFromTable(FillTable(), c, u);
  // The list counts from the section's first channel: channel 2 of a section starting at 1 has
  // index 1.
  ParamDev.Value(mRowChannel, I16(c - dk_.ChBeg()));
  ParamDev.Value(mRowUnOut, Variant::FromLong(u));
  // A length of 5 gives index 2. The index is then read back from the row, not computed again, so
  // that WriteDevice compares with what the row made of a fraction such as the -0.5 of length 0.
  ParamDev.Value(mRowMedian, Variant((dk_.MRegWChr(81 + 20 * c) - 1) / 2.0));
  mMedianShown = mRowMedian >= 0 ? RowInt16(ParamDev, mRowMedian) : -1;
  const float delay = dk_.MRegWSng(71 + 32 * c), dt0 = dk_.MRegWSng(72 + 32 * c);

  // Either sign counts. The normal colour is set explicitly, or the red of a previously shown
  // channel would stay.
  ParamDev.ItemColorTtl(mRowDt0, std::fabs(dt0) > 0.009f ? kRed : ParamDev.ColorTitle());
  // A nonzero selector allows 0 to 13, zero allows 10 to 20, ends included: a delay of 14 is red
  // only with the first. WriteDevice derives the selector from the scheme.
  const bool narrow = dk_.MRegWChr(77 + 20 * c) != 0;
  const float lo = narrow ? 0.0f : 10.0f, hi = narrow ? 13.0f : 20.0f;
  ParamDev.ItemColorTtl(mRowDelay, delay < lo || delay > hi ? kRed : ParamDev.ColorTitle());

  ShowGeometry(-1);
  // The factor is 1000 / 60, so 6 in the row gives 100; a value that does not convert counts as 0.
  if (mSnr) mSnr->MaxQ(SplPubV::SingleReading(stx::CDbl(ParamDev.Value(mRowQhi)).value_or(0) * 16.6666666666667));
}

// The first callback moves edits into the image and gathers in f the bits of the register groups
// to send; the second hands these bits to the driver. A row edited for the shown channel is
// applied to the whole section inside the loop, and to channel s alone after it.
void ViewFDK5xx::WriteDevice(bool FlagStd) {
  WriteCourse(3, 0x20, 29, [&](int32_t& f) {
    const QRNEdit& d = ParamDev;
    PutBlockLinkRows(FlagStd, f);
    PutChr(ParamExt, mRowSlot1, 6, 0x2, f);
    PutChr(ParamExt, mRowSlot2, 7, 0x2, f);
    const int32_t s = mCurCh;
    auto geo = [this](const char* caption) { return GeoIndexOf(caption); };
    // Decided once before the loop, so that image elements changed for one channel cannot alter
    // the answer for the next.
    const bool vmaxChanged = mRowVmax >= 0 && RowSingle(d, mRowVmax) != dk_.MRegWSng(333 + s);
    // A section without a decoded configuration starts below 0, and the loop then does nothing.
    for (int32_t n = dk_.ChBeg(); n >= 0 && n <= dk_.ChEnd(); ++n) {
      if (mRowScheme >= 0) {
        const int16_t k = RowInt16(d, mRowScheme);
        if (k != dk_.MRegWChr(20 * n + 78)) {
          dk_.MRegWChr(20 * n + 78, k);
          // The second bit is also the one for the output links, so a new scheme sends them along.
          f |= 0x40 | 0x2000000;
        }
        // Scheme 3 gives 1 and scheme 2 gives 0. This stands outside the scheme comparison, so a
        // selector that disagrees with an unchanged scheme is corrected too.
        const int16_t narrow = k > 2 ? 1 : 0;
        if (narrow != dk_.MRegWChr(20 * n + 77)) {
          dk_.MRegWChr(20 * n + 77, narrow);
          f |= 0x40;
        }
      }
      PutChr(ParamGmc, geo("Материал стенки"), 20 * n + 79, 0x40, f);
      PutChr(ParamGmc, geo("Материал покрытия"), 20 * n + 80, 0x40, f);
      // The row shows the shown channel's length as an index of the list, (length - 1) / 2: a length the list has
      // not (the 0 of a meter never set) shows as the index it rounds to, and a row left as it showed sends nothing,
      // not the length of that index.
      if (mRowMedian >= 0 && RowInt16(d, mRowMedian) != mMedianShown) {
        // Reverses the fill: index 3 becomes length 7, so the result is odd for any index.
        const int16_t len = static_cast<int16_t>(2 * RowInt16(d, mRowMedian) + 1);
        if (len != dk_.MRegWChr(20 * n + 81)) {
          dk_.MRegWChr(20 * n + 81, len);
          f |= 0x40;
        }
      }
      PutChr(d, mRowAgc, 20 * n + 90, 0x80, f);
      PutChr(d, mRowProbes, 20 * n + 92, 0x80, f);
      PutChr(d, mRowMeasOn, 20 * n + 93, 0x80, f);
      PutBlockChannel(n, mRowViscWr, vmaxChanged, f);
      // The last element is the inner diameter, which PutDiameter below also addresses. No column
      // of GeoTable numbers both the inner diameter and one of these four dimensions.
      PutGeometry({geo("Длина окружности, мм"), 32 * n + 52, 0x800}, {geo("Толщина стенки, мм"), 32 * n + 53, 0x1000},
                  {geo("Толщина покрытия, мм"), 32 * n + 54, 0x2000},
                  {geo("Диаметр наружный, мм"), 32 * n + 55, 0x4000}, 32 * n + 58, f);
      PutSng(ParamGmc, geo("Диаметр в плоскости ПЭА, мм"), 32 * n + 56, 0x8000, f);
      PutSng(ParamGmc, geo("Осевая база, мм"), 32 * n + 57, 0x10000, f);
      PutDiameter(ParamGmc, geo("Диаметр внутренний, мм"), 32 * n + 58, 0x20000, f);
      PutSng(ParamGmc, geo("Аксиальная база прибора, мм"), 32 * n + 60, 0x40000, f);
      PutSng(ParamGmc, geo("Шероховатость, мм"), 32 * n + 62, 0x80000, f);
    }
    // From here on only the shown channel is changed; the others keep their own probe frequency
    // and phase velocity.
    PutChr(d, mRowProbeF, 20 * s + 91, 0x80, f);
    PutSng(ParamGmc, geo("Фазовая скорость, км/с"), 32 * s + 64, 0x80000, f);
    PutBlockShown(s, f);
    const int32_t jBeg = dk_.SelUnOut(dk_.ChBeg()), jEnd = dk_.SelUnOut(dk_.ChEnd());
    // Outputs run from the one serving the first channel to the one serving the last; a start of
    // -1 skips them all.
    for (int32_t j = jBeg; j >= 0 && j <= jEnd; ++j) {
      PutChr(d, mRowOutType, j + 8, 0x800000, f);
      PutChr(d, mRowOutLevel, j + 17, 0x1000000, f);
      PutInt(d, mRowPulse, j + 4, 0x4000000, f);
      PutKp(ParamDev, mRowKp, ParamDev.ItemCaption(mRowKp), j, 0x8000000, f);
      // The limits are shown from the channel's elements 77 and 76 + 32c, but here they go to
      // elements held per output.
      PutSng(d, mRowQhi, j + 9, 0x10000000, f);
      PutSng(d, mRowQlo, j + 43, 0x20000000, f);
      PutSng(d, mRowFmax, j + 312, 0x40000000, f);
    }
    // A link ties one output to one quantity, so copying it to the other outputs would point them
    // all at the same channel.
    if (mCurUnOut >= 0) PutChr(d, mRowOutLink, mCurUnOut + 26, 0x2000000, f);
  }, [this](int32_t flagw) { return dk_.WriteFromView(mSnr, flagw); });
}

// The selector element is the one FillRows checks the delay against: 77 + 20 * 1 = 97 for channel
// 1.
ViewFDK5xx::CalPlan ViewFDK5xx::Calibration() const {
  // The delay range from each channel's own selector in its block.
  return BlockCalibration(dk_.ChBeg(), dk_.ChEnd(), 77, 20);
}
