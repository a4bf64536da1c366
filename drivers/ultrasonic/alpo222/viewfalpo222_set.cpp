// Writing the window's rows into the two-channel meter, and "Установить": the standard settings of the meter's
// nominal diameter put into the rows and written.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr const char* kWriteTitle = "Запись параметров в прибор";
// The flow in m3/h at 12.6 m/s through a circle of 1 mm diameter.
constexpr double kQmaxPerMm2 = 0.035625660692;
// 4000 / pi: K = F 4000 / (pi d^2 7.2) pulses per litre give F pulses per second at 7.2 m/s.
constexpr double kPulsePerMm2 = 1273.23954473516;

// An inner diameter d for both channels, judged by the coefficient rule against the channel's diameter (a and b, as
// the window has just read them) it changes most: both channels read over the bore they hold. A meter with a channel
// that holds none is not set up: nothing to judge against.
bool LetBothChannels(const OvSensor* snr, float a, float b, double d) {
  if (!(a > 0) || !(b > 0)) return true;
  const auto away = [d](float held) { return std::fabs(std::log(d / held)); };
  return KPGuard::LetDiameter(snr, d, away(a) >= away(b) ? a : b);
}

}  // namespace

void ViewFALPO222::WriteDevice(int32_t flags) {
  Busy();
  const int32_t c = mChannel;
  // A row against one element, or against both channels' elements (the pair rule: both get the row's value when
  // it differs from either).
  auto chr = [&](int16_t row, std::initializer_list<int32_t> elems, int32_t bit) {
    if (row < 0) return;
    const int16_t v = RowInt16(ParamDev, row);
    bool differs = false;
    for (int32_t e : elems) differs = differs || drv_.MRegWChr(e) != v;
    if (!differs) return;
    for (int32_t e : elems) drv_.MRegWChr(e, v);
    flags |= 1 << bit;
  };
  auto wint = [&](int16_t row, std::initializer_list<int32_t> elems, int32_t bit) {
    if (row < 0) return;
    const int16_t v = RowInt16(ParamDev, row);
    bool differs = false;
    for (int32_t e : elems) differs = differs || drv_.MRegWInt(e) != v;
    if (!differs) return;
    for (int32_t e : elems) drv_.MRegWInt(e, v);
    flags |= 1 << bit;
  };
  auto sng = [&](float v, std::initializer_list<int32_t> elems, int32_t bit) {
    bool differs = false;
    for (int32_t e : elems) differs = differs || drv_.MRegWSng(e) != v;
    if (!differs) return;
    for (int32_t e : elems) drv_.MRegWSng(e, v);
    flags |= 1 << bit;
  };
  auto dev = [&](int16_t row) { return RowSingle(ParamDev, row); };
  auto ext = [&](int16_t row) { return RowSingle(ParamExt, row); };

  // The electronic number: only in НАСТРОЙКА, never 0, and only when the operator confirms it.
  if (mRowSerial >= 0) {
    const double typed = std::nearbyint(stx::CDbl(ParamDev.Value(mRowSerial)).value_or(0));
    const int32_t number = static_cast<int32_t>(std::clamp(typed, -2147483648.0, 2147483647.0));
    if (number != drv_.MRegWLng(0)) {
      if (Mode() > 1) {
        if (number == 0) {
          ui::MsgBox("Электронный номер не может быть нулем!", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal,
                     kWriteTitle);
        } else if (ui::MsgBox(std::string("Вы изменили электронный номер!") + stx::vbCrLf +
                                  "Записать новое значение в прибор?",
                              ui::vbYesNo | ui::vbSystemModal, kWriteTitle) == ui::vbYes) {
          drv_.MRegWLng(0, number);
          flags |= 1 << 11;
        }
      } else {
        ui::MsgBox("Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!",
                   ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kWriteTitle);
      }
    }
  }
  chr(mRowNode, {0}, 0);
  chr(mRowAnsDelay, {2}, 0);
  wint(mRowByteDelay, {0}, 8);
  chr(mRowConfig, {62}, 7);
  chr(mRowMeasOn, {37, 38}, 4);
  chr(mRowAgc, {47, 48}, 21);
  sng(dev(mRowVmax), {50, 51}, 17);
  sng(dev(mRowQlo), {16, 17}, 15);
  sng(dev(mRowQlo), {68, 69}, 15);
  sng(dev(mRowQhi), {12, 13}, 14);
  sng(dev(mRowQhi), {70, 71}, 14);
  sng(dev(mRowCut), {52, 53}, 17);
  chr(mRowOutType, {11, 12}, 1);
  chr(mRowOutLevel, {27, 28}, 3);
  chr(mRowLink1, {15}, 2);
  chr(mRowLink2, {16}, 2);
  wint(mRowPulse, {1, 2}, 9);
  sng(dev(mRowFmax), {8, 9}, 13);
  // The pulse constant passes the pulse rule against the weight the runs count with; left out, the row shows the
  // meter's own again.
  if (mRowKp >= 0) {
    const double kp = dev(mRowKp);
    const auto v = static_cast<float>(kKpScale * kp);
    if (drv_.MRegWSng(0) != v || drv_.MRegWSng(1) != v) {
      if (PulseGuard::LetInCourse(mSnr, kp, ParamDev.ItemCaption(mRowKp), kKpScale)) {
        sng(v, {0, 1}, 12);
      } else {
        ParamDev.Value(mRowKp, Variant(drv_.MRegWSng(0) / static_cast<float>(kKpScale)));
      }
    }
  }
  chr(mRowMedian, {39, 40}, 4);
  wint(mRowArith, {7, 8}, 10);
  // The inner diameter changes what the meter reads as its pair does: it passes the coefficient rule against the
  // diameter the row's meter holds (a standard set-up's was judged before the set-up began); left out, the row shows
  // the meter's own again.
  if (mRowDiam >= 0) {
    const double dm = dev(mRowDiam);
    const auto v = static_cast<float>(dm);
    if ((drv_.MRegWSng(28) == v && drv_.MRegWSng(29) == v) || PulseGuard::StandardSetUp::InCourse() ||
        LetBothChannels(mSnr, drv_.MRegWSng(28), drv_.MRegWSng(29), dm)) {
      sng(v, {28, 29}, 16);
    } else {
      ParamDev.Value(mRowDiam, Variant(drv_.MRegWSng(28 + c)));
    }
  }
  sng(dev(mRowBase), {30, 31}, 16);
  sng(dev(mRowAxial), {32, 33}, 16);
  chr(mRowProbeV, {53}, 6);
  chr(mRowProbes, {43, 44}, 5);
  chr(mRowFreq1, {41}, 5);
  chr(mRowFreq2, {42}, 5);
  chr(mRowFlo, {54, 55}, 6);
  chr(mRowFhi, {56, 57}, 6);
  sng(ext(mRowRefSpeed), {58, 59}, 20);
  sng(ext(mRowDt0), {54 + c}, 18);
  sng(ext(mRowDelay), {56 + c}, 19);

  if (flags != 0) {
    if (mSnr) mSnr->StandartSet(-1);
    const bool ok = drv_.WriteFromView(mSnr, flags);
    mReadOk = ok;
    if (ok) {
      ReadDevice(0);
    } else {
      ui::MsgBox("Ошибка при записи в прибор", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kWriteTitle);
      EnableCommands();
    }
  }
  Free();
}

void ViewFALPO222::SetDefaults() {
  const PulseGuard::StandardSetUp setUp;
  const auto& list = SplPubV::DnList();
  const auto& inner = SplPubV::DnTab(10);
  double D = stx::CDbl(ParamDev.Value(mRowDiam)).value_or(0);
  auto find = [&](double x, int32_t& i) {
    i = SplPubV::NearestIndex(x, list, 1);
    return i >= 0 && static_cast<size_t>(i) < inner.size() ? inner[static_cast<size_t>(i)] : 0.0;
  };
  int32_t i = -1;
  double d = find(D, i);
  while (d == 0) {
    const std::string answer = ui::InputBox(std::string("Неверное значение условного диаметра (") + stx::CStr(D) + ")" +
                                                stx::vbCrLf + "Введите правильное значение",
                                            "Условный диаметр");
    if (answer.empty()) {
      ui::MsgBox("Значения параметров по умолчанию не установлены.",
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
      return;
    }
    D = stx::Val(answer);
    d = find(D, i);
  }
  // The inner diameter the set-up derives from the nominal one typed is no more the meter's than a typed one: it
  // changes what both channels read as any written diameter does, and is judged so against the one the meter holds
  // before anything is set. Declined, nothing of the set-up goes, and the operator is told.
  if (const auto dv = static_cast<float>(d); (drv_.MRegWSng(28) != dv || drv_.MRegWSng(29) != dv) &&
                                             !LetBothChannels(mSnr, drv_.MRegWSng(28), drv_.MRegWSng(29), d)) {
    if (mRowDiam >= 0) ParamDev.Value(mRowDiam, Variant(drv_.MRegWSng(28 + mChannel)));
    ui::MsgBox("Значения параметров по умолчанию не установлены.",
               ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal);
    return;
  }
  const auto at = [&](int n) {
    const auto& t = SplPubV::DnTab(n);
    return static_cast<size_t>(i) < t.size() ? t[static_cast<size_t>(i)] : 0.0;
  };
  auto put = [this](int16_t row, const Variant& v) {
    if (row >= 0) ParamDev.Value(row, v);
  };
  put(mRowAnsDelay, Variant(static_cast<int16_t>(Cfg().RtsDelay)));
  put(mRowByteDelay, Variant(int16_t{5}));
  put(mRowConfig, Variant(int16_t{0}));
  put(mRowMeasOn, Variant(int16_t{1}));
  put(mRowAgc, Variant(int16_t{1}));
  put(mRowVmax, Variant(12.6f));
  put(mRowQlo, Variant(0.0f));
  ShowFixed(ParamDev, mRowQhi, d * d * kQmaxPerMm2, 2);
  put(mRowCut, Variant(0.0f));
  put(mRowOutType, Variant(int16_t{3}));
  put(mRowOutLevel, Variant(int16_t{1}));
  put(mRowLink1, Variant(int16_t{3}));
  put(mRowLink2, Variant(int16_t{6}));
  put(mRowPulse, Variant(int16_t{1}));
  put(mRowFmax, Variant(int16_t{3000}));
  const double F = stx::CDbl(ParamDev.Value(mRowFmax)).value_or(3000);
  double x = kPulsePerMm2 * F / (7.2 * d * d);
  if (!(x <= 999)) x = 999;
  put(mRowKp, Variant(stx::CDbl(Variant(SplPubV::FormatSignif(x, 2))).value_or(x)));
  put(mRowDiam, Variant(d));
  put(mRowBase, Variant(at(11)));
  put(mRowAxial, Variant(at(12)));
  put(mRowProbeV, Variant(int16_t{1}));
  put(mRowProbes, Variant(int16_t{3}));
  put(mRowFreq1, Variant(int16_t{44}));
  put(mRowFreq2, Variant(int16_t{44}));
  put(mRowFlo, Variant(int16_t{42}));
  put(mRowFhi, Variant(int16_t{44}));
  WriteDevice(1 << 30);
  ReadDevice(1);
  RangeCmdPress(mRangeRead);
}
