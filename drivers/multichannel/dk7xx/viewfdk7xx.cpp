/*
 * Builds, fills and writes back a meter's service window on top of the register image reached
 * through dk_. Register hands out a factory by type code; CreateView takes the beam count, resets
 * the row indexes, adds the rows and starts the first read. FillRows carries image elements into
 * the editors, and WriteDevice goes the other way, comparing editors with the image and collecting
 * flag bits for what changed. The row indexes and mBeamCnt are shared by these steps, so they have
 * to be set before anything is filled or written.
 */
#include "drivers/multichannel/dk7xx/viewfdk7xx.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/splpubv.h"
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr ui::Color kGreen = 32768;

// Keeps empty pieces, so the result has one entry more than there are separators: "a,,b" gives
// "a", "", "b", and an empty text gives one empty entry. The lists built from it are selected by
// position, so dropping a piece would shift every later code.
std::vector<std::string> SplitAt(const std::string& s, char sep) {
  std::vector<std::string> r;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    r.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return r;
    from = at + 1;
  }
}

}  // namespace

void ViewFDK7xx::Register() {
  // The factory gets the driver by its base class. A driver of another class yields null instead
  // of a window, because the constructor needs a real OvDK7xxC reference.
  drv::RegisterView(OvDK7xxC::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<drv::ViewWindow> {
    auto* dk = dynamic_cast<OvDK7xxC*>(&d);
    if (!dk) return nullptr;
    return std::make_unique<ViewFDK7xx>(*dk);
  });
}

ViewFDK7xx::ViewFDK7xx(OvDK7xxC& drv) : ViewFrame("ViewFDK7xx", kSlot, drv), dk_(drv) {
  // "Обновить" reads the meter again, as "Читать" does.
  ParamExt.OnCmdPress = [this](int16_t i) {
    // mCmdRefresh is -1 until the command row exists, so the test for i >= 0 keeps an index of -1
    // from matching it and starting a read.
    if (i == mCmdRefresh && i >= 0) ReadDevice(0);
  };
  // Each output's pulse constant is a coefficient of the readings: what it cannot be is refused with the rule's
  // reason as it is typed.
  for (int k : {0, 1}) {
    // Both columns share this handler's logic, but the caption comes from ParamUnOut0 in either
    // case, as the second column's rows are added with empty captions.
    ParamUnOut(k).OnChange = [this](int16_t i, stx::Variant& v, std::string&, bool& ok) {
      if (i >= 0 && i == mOutKp) RefuseKp(i, ParamUnOut0.ItemCaption(i), v, ok);
    };
    ParamUnOut(k).OnRefused = [this](int16_t i, const std::string& text) {
      if (i >= 0 && i == mOutKp) PulseGuard::SayRefused(text, ParamUnOut0.ItemCaption(i), kKpScale);
    };
  }
}

ViewFDK7xx::~ViewFDK7xx() = default;

// The frame's own design runs first, so the sizes, colours and fonts set here override it.
void ViewFDK7xx::Design() {
  ViewFrame::Design();
  // Where the window stands while its slot has no saved place.
  Move(795, 1785, 10005, 2700);
  ParamDev.Width(7680);
  ParamExt.ColorCmdBk(12582912);
  for (QRNEdit* t : {&ParamUnOut0, &ParamUnOut1}) {
    EditorLook(*t, 4200);
    t->FontCaption(ui::MakeFont("Times New Roman", 15.75, true, true));
    t->ColorCaption(16448);
  }
  ParamUnOut0.Move(0, 0, 5520, 300);
  // A starting place and width; CreateView sets both again so that the two columns end level with
  // ParamDev.
  ParamUnOut1.Move(5520, 0, 2520, 300);
}

// An entry's position is the link code held by the meter: 0 is "Нет", 4 is "Q2+". Three beams give
// 10 entries and four give 13. The comma separates the entries because the texts themselves
// contain '|'.
std::vector<std::string> ViewFDK7xx::LinkListQ(int32_t beams) {
  return SplitAt(std::string("Нет,Q1+,Q1-,|Q1|,Q2+,Q2-,|Q2|,Q3+,Q3-,|Q3|") + (beams == 4 ? ",Q4+,Q4-,|Q4|" : ""), ',');
}

// Here each beam takes four entries, not three, so the codes differ from LinkListQ's: 5 is "V2+"
// here but "Q2-" there. The new entries for a fourth beam go at the end, which leaves the lower
// codes unchanged.
std::vector<std::string> ViewFDK7xx::LinkListV(int32_t beams) {
  return SplitAt(std::string("Нет,V1+,V1-,|V1|,Имп.доз.,V2+,V2-,|V2|,Имп.доз.,V3+,V3-,|V3|,Имп.доз.") +
                     (beams == 4 ? ",V4+,V4-,|V4|,Имп.доз." : ""),
                 ',');
}

// Each row carries a function from the beam to its element in the WSng bank. Blocks are 32
// elements apart: the inner diameter is element 58 for beam 0 and 90 for beam 1. The table is
// built once and shared by all windows.
const std::vector<ViewFDK7xx::GeoRow>& ViewFDK7xx::GeoTable() const {
  // Only the chord scheme has a list; the beams' blocks lie as a 5xx channel's do.
  static const std::vector<GeoRow> rows = {
      {"Диаметр внутренний, мм", GeoKind::Number, {0, 0, 0, 1, 0}, [](int32_t c) { return 32 * c + 58; }},
      {"База прибора, мм", GeoKind::Number, {0, 0, 0, 2, 0}, [](int32_t c) { return 32 * c + 59; }},
      {"Осевая база, мм", GeoKind::Number, {0, 0, 0, 3, 0}, [](int32_t c) { return 32 * c + 57; }},
  };
  return rows;
}

double ViewFDK7xx::GeoValue(const GeoRow& r, int32_t c) const { return dk_.MRegWSng(r.elem(c)); }

void ViewFDK7xx::ResetItemIndexes() {
  // The frame clears its own indexes, then the rows of this class are cleared. An index of -1
  // means the row is absent; one left from an earlier build would point at some other row.
  ViewFrame::ResetItemIndexes();
  for (int16_t* i : {&mRowExtScheme, &mRowViscWr, &mCmdRefresh, &mOutHeader, &mOutHealth, &mOutErrors, &mOutType,
                     &mOutLevel, &mOutLinkF, &mOutLinkV, &mOutQmin, &mOutQmax, &mOutFmax, &mOutKp})
    *i = -1;
  mCmdRead = mCmdWrite = mCmdSet = -1;
}

int32_t ViewFDK7xx::ModeValue() const { return dk_.MRegRChr(29); }

// Without a sensor this is false and the meter is not addressed.
bool ViewFDK7xx::ReadMeter() { return mSnr && dk_.ReadForView(*mSnr, OvDK7xxC::kReadAll); }

// Fills both output columns from scratch. It needs mBeamCnt, which sets the length of the link
// lists, and indexes that were already reset, as it assigns them anew. List rows start at -1,
// before a value is read.
void ViewFDK7xx::BuildOutputs() {
  const Variant kSng = Variant::FromLong(QRNItemC::kSingle), kText = Variant::FromLong(QRNItemC::kText),
                kNone = Variant::FromLong(-1);
  const Variant errors = List(SplitAt(
      "Без ошибок|F>Fмакс.|Имп.>Норма|Есть ошибки (3)|Q<Qнп|Есть ошибки (5)|Eсть ошибки (6)|Есть ошибки (7)|Q>Qвп",
      '|'));
  ParamUnOut0.Clear();
  ParamUnOut1.Clear();
  // Both columns take the same rows in the same order: the first column's index serves both.
  auto out = [this](const char* t, const Variant& v0, const Variant& v1, const Variant& d) {
    // The index returned by the second column is dropped. A row added to one column alone would
    // therefore put all later rows of the two out of step.
    const auto i = static_cast<int16_t>(ParamUnOut0.AddItem(t, v0, d));
    ParamUnOut1.AddItem("", v1, d);
    return i;
  };
  auto same = [&](const char* t, const Variant& v, const Variant& d) { return out(t, v, v, d); };
  mOutHeader = out("Универсальный выход", Variant(std::string("   1-й")), Variant(std::string("   2-й")), kText);
  mOutHealth = same("Работоспособность", kNone, List({"Исправен", "Не исправен"}));
  mOutErrors = same("Ошибки", kNone, errors);
  mOutType = same("Тип выхода", kNone, List({"Отключен", "Логический", "Импульсный", "Частотный"}));
  mOutLevel = same("Активный уровень", kNone, List({"Низкий", "Высокий"}));
  mOutLinkF = same("Связь с параметром (част.)", kNone, List(LinkListQ(mBeamCnt)));
  mOutLinkV = same("Связь с параметром (имп.)", kNone, List(LinkListV(mBeamCnt)));
  mOutQmin = same("Минимальный расход, м3/ч", Sng(0), kSng);
  mOutQmax = same("Максимальный расход, м3/ч", Sng(0), kSng);
  mOutFmax = same("Макс. частота, Гц", Sng(0), kSng);
  mOutKp = same("Kонст. пр. Кр, имп/л", Sng(0), kSng);
  for (QRNEdit* t : {&ParamUnOut0, &ParamUnOut1}) {
    t->CanEdit(mOutHeader, false);
    t->ItemColorVal(mOutHeader, kGreen);
    // Health and errors are states reported by the meter. The pulse link is shown from the image
    // but is not among the output values WriteDevice puts, so it is locked as well.
    for (int16_t r : {mOutHealth, mOutErrors, mOutLinkV}) t->CanEdit(r, false);
  }
  ParamUnOut0.RePaint();
  ParamUnOut1.RePaint();
}

void ViewFDK7xx::CreateView(OvSensor& snr) {
  // A negative feature counts as 0 beams. The count has to be known before BuildOutputs and the
  // channel list below use it.
  mBeamCnt = std::max(snr.Feature(), 0);
  StartView(snr);
  // Has to stand before BuildOutputs and the rows below: a later reset would wipe the indexes they
  // have just stored.
  ResetItemIndexes();
  BuildOutputs();

  // The first channel is listed even when the beam count is 0; with 3 beams the list ends at "3-й
  // канал".
  std::vector<std::string> channels{"1-й канал"};
  for (int32_t n = 2; n <= mBeamCnt; ++n) channels.push_back(std::to_string(n) + "-й канал");
  AddDevRows({"Многоканальный", "Многолучевой"}, channels, false);

  const Variant kInt = Variant::FromLong(QRNItemC::kInteger), kLong = Variant::FromLong(QRNItemC::kLong),
                kSng = Variant::FromLong(QRNItemC::kSingle), kText = Variant::FromLong(QRNItemC::kText),
                kNone = Variant::FromLong(-1);
  auto ext = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamExt.AddItem(t, v, d));
  };
  ParamExt.Clear();
  // The checksum row is added just for a sensor whose CRC16LSTnr is not negative. Otherwise
  // mRowCrc stays -1, which is why the locking loop below tests each index.
  if (snr.CRC16LSTnr() >= 0) mRowCrc = ext("Контрольная сумма ПО", Variant(std::string()), kText);
  mRowMode = ext("Режим работы", kNone, List({"РАБОТА", "СЕРВИС", "НАСТРОЙКА", "ТЕСТ"}));
  mRowModif = ext("Модификация прибора", kNone, List({"3-х лучевой", "4-х лучевой"}));
  mRowExtScheme = ext("Схема уcтановки датчиков", kNone, List(SchemeTexts()));
  mRowQ = ext("Текущий расход, м3/ч", Sng(0), kSng);
  mRowV = ext("Скорость потока, м/с", Sng(0), kSng);
  mRowTemp = ext("Температура воды", Sng(0), kSng);
  mRowTabSpeed = ext("Табличная скорость УЗС, км/с", Sng(0), kSng);
  mRowMeasSpeed = ext("Измеренная скорость УЗС, км/с", Sng(0), kSng);
  mRowRefSpeed = ext("Эталонная скорость УЗС, км/с", Sng(0), kSng);
  mRowTabVisc = ext("Табличная вязкость, сСт", Sng(0), kSng);
  mRowViscWr = ext("Вязкость записаннная, сСт", Sng(0), kSng);
  mRowGain = ext("Коэффициент усиления", I16(0), kInt);
  mRowPower = ext("Мощность полезного сигнала", Variant::FromLong(0), kLong);
  mRowAmp = ext("Амплитуда сигнала", I16(0), kInt);
  mCmdRefresh = static_cast<int16_t>(ParamExt.AddCmd("Обновить"));
  for (int16_t r :
       {mRowCrc, mRowMode, mRowModif, mRowExtScheme, mRowQ, mRowV, mRowMeasSpeed, mRowGain, mRowPower, mRowAmp})
    if (r >= 0) ParamExt.CanEdit(r, false);
  ParamExt.FloatFormat(mRowQ, 5);
  ParamExt.FloatFormat(mRowV, 5);
  for (int16_t r : {mRowTabSpeed, mRowMeasSpeed, mRowRefSpeed, mRowTabVisc, mRowViscWr}) ParamExt.FloatFormat(r, 7);
  ParamExt.FloatFormat(mRowTemp, 3);
  ParamExt.RePaint();

  // The two output columns together are as wide as ParamDev, which stands below them; the right-hand column starts
  // at the top, its lamps 300 below ParamExt.
  ParamUnOut0.Move(0, 0, ParamUnOut0.Width(), ParamUnOut0.Height());
  // The second column gets what the first leaves of ParamDev's width: with the widths from Design,
  // 7680 - 5520 = 2160.
  ParamUnOut1.Move(ParamUnOut0.Width(), 0, ParamDev.Width() - ParamUnOut0.Width(), ParamUnOut1.Height());
  ParamDev.Move(0, ParamUnOut0.Height() + 30, ParamDev.Width(), ParamDev.Height());
  const double x = ParamDev.Width();
  ParamExt.Move(x, 0, ParamExt.Width(), ParamExt.Height());
  const double y = ParamExt.Height() + 300;
  lblErrTtl.Move(x, y, lblErrTtl.Width(), lblErrTtl.Height());
  ParamGmc.Left(x);
  ParamGmc.Width(ParamExt.Width());
  BuildLamps(x + lblErrTtl.Width(), y, ParamExt.Width() - lblErrTtl.Width(),
             {"F > Fмакс", "Q > Qмакс", "Q > верхнего порога", "Q < нижнего порога", "Нет УЗС в канале",
              "Нет УЗС во 2-м луче", "Нет УЗС в 3-м луче", "Нет УЗС в 4-м луче", "Ошибка оператора в канале",
              "Ошибка оператора во 2-м луче", "Ошибка оператора в 3-м луче", "Ошибка оператора в 4-м луче",
              "Q > верхней уставки", "Q < нижней уставки", "Набор времени инерции"});
  // The read comes after the rows, lamps and positions are in place, because FillRows addresses
  // rows by the indexes stored above.
  ReadDevice(1);
  PlaceAndWater();
}

void ViewFDK7xx::ArrangeEditors() {
  // ParamDev stands below the output columns: it only moves down, when the right-hand column needs the height.
  const double hD = ParamDev.Height(), hG = ParamGmc.Height(), hL = lblErrTtl.Height();
  const double need = hG + hL + 30;
  double bottom = ParamDev.Top() + hD;
  if (bottom < need) {
    ParamDev.Top(ParamDev.Top() + need - bottom);
    bottom = need;
  }
  // Aligns the lower edge of ParamGmc with that of ParamDev.
  ParamGmc.Top(bottom - hG);
  // Height covers the whole window and ScaleHeight its inner area, so their difference is added to
  // keep the frame from cutting into the editors.
  Height(bottom + (Height() - ScaleHeight()));
}

// Each entry ties a row to a bank, a first element and a step per beam; true stands for rows of
// ParamExt, false for rows of ParamDev. Step 32 walks the beams' blocks, step 1 a per-beam table,
// and step 0 is a value common to the meter. For beam 2, mRowDt0 comes from 72 + 2 * 32 = 136 and
// mRowVmax from 333 + 2 = 335. mRowViscWr is a member of this class and not of the frame, hence
// the Own wrapper around its pointer.
const std::vector<ViewFDK7xx::FillRow>& ViewFDK7xx::FillTable() {
  using mc::Bank;
  // The beams' block values lie where a 5xx channel's do; the meter's own per-beam tables feed the rest.
  static const std::vector<FillRow> rows = {
      {true, &ViewFDK7xx::mRowQ, Bank::RSng, 85, 1, 0},
      {true, &ViewFDK7xx::mRowV, Bank::RSng, 73, 1, 0},
      {true, &ViewFDK7xx::mRowMeasSpeed, Bank::RSng, 69, 1, 0},
      {true, &ViewFDK7xx::mRowRefSpeed, Bank::WSng, 63, 32, 0},
      {true, Own(&ViewFDK7xx::mRowViscWr), Bank::WSng, 61, 32, 0},
      {true, &ViewFDK7xx::mRowGain, Bank::RChr, 42, 1, 0},
      {true, &ViewFDK7xx::mRowPower, Bank::RLng, 112, 1, 0},
      {true, &ViewFDK7xx::mRowAmp, Bank::RInt, 44, 1, 0},
      {false, &ViewFDK7xx::mRowSerial, Bank::WLng, 3, 0, 0},
      {false, &ViewFDK7xx::mRowNode, Bank::WChr, 0, 0, 0},
      {false, &ViewFDK7xx::mRowAnsDelay, Bank::WChr, 2, 0, 0},
      {false, &ViewFDK7xx::mRowByteDelay, Bank::WInt, 0, 0, 0},
      {false, &ViewFDK7xx::mRowConfig, Bank::WChr, 69, 0, 0},
      {false, &ViewFDK7xx::mRowMeasOn, Bank::WChr, 176, 1, 0},
      {false, &ViewFDK7xx::mRowAgc, Bank::WChr, 220, 1, 0},
      {false, &ViewFDK7xx::mRowVmax, Bank::WSng, 333, 1, 0},
      {false, &ViewFDK7xx::mRowQlo, Bank::WSng, 76, 32, 0},
      {false, &ViewFDK7xx::mRowQhi, Bank::WSng, 77, 32, 0},
      {false, &ViewFDK7xx::mRowCut, Bank::WSng, 75, 32, 0},
      {false, &ViewFDK7xx::mRowMedian, Bank::WChr, 172, 1, 0},
      {false, &ViewFDK7xx::mRowArith, Bank::WInt, 25, 1, 0},
      {false, &ViewFDK7xx::mRowProbeV, Bank::WChr, 96, 0, 0},
      {false, &ViewFDK7xx::mRowProbes, Bank::WChr, 212, 1, 0},
      {false, &ViewFDK7xx::mRowProbeF, Bank::WChr, 224, 1, 0},
      {false, &ViewFDK7xx::mRowFlo, Bank::WChr, 242, 1, 0},
      {false, &ViewFDK7xx::mRowFhi, Bank::WChr, 246, 1, 0},
      {false, &ViewFDK7xx::mRowDelay, Bank::WSng, 71, 32, 0},
      {false, &ViewFDK7xx::mRowDt0, Bank::WSng, 72, 32, 0},
  };
  return rows;
}

void ViewFDK7xx::FillRows() {
  const int32_t c = mCurCh;
  // Turns the beam count into a list position: 3 beams select entry 0, 4 beams entry 1.
  ParamExt.Value(mRowModif, I16(mBeamCnt - 3));
  mCurScheme = dk_.MRegWChr(160 + c);
  ParamExt.Value(mRowExtScheme, I16(mCurScheme));
  // The chord is the scheme a section works in.
  ParamExt.ItemColorVal(mRowExtScheme, mCurScheme == 4 ? ParamExt.ColorValueLock() : kRed);
  ShowErrBits(dk_.MRegRInt(36 + c));
  // Both outputs are refreshed whatever beam is shown, since their elements depend on k and not on
  // c. Health and errors turn red above 0 and go back to the locked colour otherwise, so an old
  // alarm does not stay on screen.
  for (int k = 0; k <= 1; ++k) {
    QRNEdit& o = ParamUnOut(k);
    const int16_t health = dk_.MRegRChr(11 + k), errors = dk_.MRegRChr(2 + k);
    o.Value(mOutHealth, I16(health));
    o.ItemColorVal(mOutHealth, health > 0 ? kRed : o.ColorValueLock());
    o.Value(mOutErrors, I16(errors));
    o.ItemColorVal(mOutErrors, errors > 0 ? kRed : o.ColorValueLock());
    o.Value(mOutType, I16(dk_.MRegWChr(8 + k)));
    o.Value(mOutLevel, I16(dk_.MRegWChr(17 + k)));
    o.Value(mOutLinkF, I16(dk_.MRegWChr(26 + k)));
    o.Value(mOutLinkV, I16(dk_.MRegWChr(35 + k)));
    o.Value(mOutQmin, Sng(dk_.MRegWSng(43 + k)));
    o.Value(mOutQmax, Sng(dk_.MRegWSng(9 + k)));
    o.Value(mOutFmax, Sng(dk_.MRegWSng(312 + k)));
    // The image holds the constant a thousand times larger than the row shows it: 2500 appears as
    // 2.5.
    o.Value(mOutKp, Sng(dk_.MRegWSng(k) / 1000));
  }
  FillFromTable(FillTable(), c, 0);
  ParamDev.Value(mRowChannel, I16(c));
  const float delay = dk_.MRegWSng(71 + 32 * c), dt0 = dk_.MRegWSng(72 + 32 * c);
  // Marks the title once the offset exceeds 0.009 in either direction; fabs makes -0.02 count like
  // 0.02.
  ParamDev.ItemColorTtl(mRowDt0, std::fabs(dt0) > 0.009f ? kRed : ParamDev.ColorTitle());
  const bool narrow = dk_.MRegWChr(156 + c) != 0;
  // The limits themselves are accepted. A delay of 15 is normal in the wide range of 10 to 20, but
  // red in the narrow one of 0 to 13.
  const float lo = narrow ? 0.0f : 10.0f, hi = narrow ? 13.0f : 20.0f;
  ParamDev.ItemColorTtl(mRowDelay, delay < lo || delay > hi ? kRed : ParamDev.ColorTitle());
  ShowGeometry(-1);
  // Takes the limit from the row, so it has to follow FillFromTable, which has just filled it. The
  // factor is 1000 / 60: a row value of 6 becomes 100. Text that is no number gives 0.
  if (mSnr) mSnr->MaxQ(SplPubV::SingleReading(stx::CDbl(ParamDev.Value(mRowQhi)).value_or(0) * 16.6666666666667));
}

// Hands WriteCourse two steps: the first moves editor values into the image and gathers bits in f,
// the second passes the gathered bits to the driver.
void ViewFDK7xx::WriteDevice(bool FlagStd) {
  WriteCourse(
      3, 0x20, 29,
      [&](int32_t& f) {
        const QRNEdit& d = ParamDev;
        PutBlockLinkRows(FlagStd, f);
        // A row shown from the meter's per-beam table is judged against it and goes out through the beam's block:
        // both take the value (the median filter as its length in the block).
        auto twice = [&](int16_t row, int32_t shown, int32_t block, int32_t bit, bool median = false) {
          if (row < 0) return;
          const int16_t v = RowInt16(d, row);
          if (v == dk_.MRegWChr(shown)) return;
          dk_.MRegWChr(shown, v);
          dk_.MRegWChr(block, median ? static_cast<int16_t>(2 * v + 1) : v);
          f |= bit;
        };
        const int32_t s = mCurCh;
        auto geo = [this](const char* caption) { return GeoIndexOf(caption); };
        // Judged once, against the shown beam, before the loop starts changing the image; the
        // answer is then handed on for each beam.
        const bool vmaxChanged = mRowVmax >= 0 && RowSingle(d, mRowVmax) != dk_.MRegWSng(333 + s);
        // One value in the window goes to all beams of the section, but each beam is compared with
        // its own table element, so a beam that already holds the value raises no bit.
        for (int32_t n = 0; n < mBeamCnt; ++n) {
          twice(mRowMedian, 172 + n, 20 * n + 81, 0x40, true);
          twice(mRowAgc, 220 + n, 20 * n + 90, 0x80);
          twice(mRowProbes, 212 + n, 20 * n + 92, 0x80);
          twice(mRowMeasOn, 176 + n, 20 * n + 93, 0x80);
          PutBlockChannel(n, mRowViscWr, vmaxChanged, f);
          PutSng(ParamGmc, geo("Осевая база, мм"), 32 * n + 57, 0x10000, f);
          PutDiameter(ParamGmc, geo("Диаметр внутренний, мм"), 32 * n + 58, 0x20000, f);
        }
        // The probe frequency goes to the shown beam instead of being spread by the loop. The test
        // keeps the write inside the section when there are fewer beams than the shown index
        // needs.
        if (s < mBeamCnt) twice(mRowProbeF, 224 + s, 20 * s + 91, 0x80);
        PutBlockShown(s, f);
        for (int32_t j = 0; j <= 1; ++j) {
          const QRNEdit& o = ParamUnOut(j);
          PutChr(o, mOutType, j + 8, 0x800000, f);
          PutChr(o, mOutLevel, j + 17, 0x1000000, f);
          PutKp(ParamUnOut(j), mOutKp, ParamUnOut0.ItemCaption(mOutKp), j, 0x8000000, f);
          // The flow limits of both outputs are taken from ParamDev's rows, not from the rows in
          // the output columns.
          PutSng(d, mRowQhi, j + 9, 0x10000000, f);
          PutSng(d, mRowQlo, j + 43, 0x20000000, f);
          PutSng(o, mOutFmax, j + 312, 0x40000000, f);
        }
        for (int32_t j = 0; j <= 1; ++j) PutChr(ParamUnOut(j), mOutLinkF, j + 26, 0x2000000, f);
      },
      [this](int32_t flagw) { return dk_.WriteFromView(mSnr, flagw); });
}

ViewFDK7xx::CalPlan ViewFDK7xx::Calibration() const {
  // The beams of the section, as the row counts them; the delay range from the meter's own selector table.
  return BlockCalibration(0, mBeamCnt - 1, 156, 1);
}
