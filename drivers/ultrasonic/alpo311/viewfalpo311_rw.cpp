// Reading the single-channel meter into the window's lists, writing the changed rows back, its standard values and
// the marks of values outside their limits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/common/clock.h"
#include "drivers/common/view_read.h"
#include "drivers/ultrasonic/alpo311/ovalpo311c.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "link/rs232qrn.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "rig/impcntc.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr const char* kWriteTitle311 = "Запись параметров в прибор";

// "0.0000##": four decimals at least, six at most.
std::string Dt0Text(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(v));
  std::string s = buf;
  // Four decimals end at dot + 5, so 0.001200 is trimmed to 0.0012 and 0.100000 to 0.1000, while
  // 0.001234 stays whole.
  const size_t dot = s.find('.');
  while (s.size() > dot + 5 && s.back() == '0') s.pop_back();
  // A tiny negative value such as -0.0000001 prints as -0.000000 and is trimmed to -0.0000, which
  // would show a sign on a zero.
  if (s == "-0.0000") s = "0.0000";
  return s;
}

// A cell that does not convert to a number counts as 0, here and in the helpers built on this one.
double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(0); }
// The rounding of a whole-number row: halves to the even neighbour.
int32_t Whole(const QRNEdit& t, int16_t row) {
  const double v = std::nearbyint(Num(t, row));
  // Casting a double beyond the int32_t range is undefined in C++, so the value is limited before
  // the cast.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
// Limits instead of wrapping: a cell with 40000 gives 32767, where a bare cast would give -25536.
int16_t Int16Of(const QRNEdit& t, int16_t row) {
  return static_cast<int16_t>(std::clamp(Whole(t, row), -32768, 32767));
}
float SngOf(const QRNEdit& t, int16_t row) { return static_cast<float>(Num(t, row)); }

}  // namespace

// ---------------------------------------------------------------------------------------------------- read
void ViewFALPO311::ReadDevice() {
  // Commands stay off while the rows may not match the meter, and come back below only if the read
  // got through.
  EnableCommands(false);
  // FillRows replaces the -1 with the meter's mode. After a failed read nothing here does, so an
  // old mode is not left on show.
  ParamExt.Value(mRowMode, Variant::FromLong(-1));
  Busy();
  const bool ok = drv::ViewRead(
      drv_.CommDev(), [this] { return drv_.ReadForView(mSnr); }, {}, &mUnread, drv::ReasonPlace::Before);
  if (ok) {
    // Begins with MarkClear, so it goes before FillRows, which colours the clock shift row itself.
    MarkOutOfRange();
    FillRows();
  }
  Free();
  EnableCommands(ok);
  if (ok && SplPubV::Inputs().UseTempInput > 0) {
    const auto counter = CounterUnitPtr();
    if (counter && counter->GetFRTrmr()) {
      ShowWater(SplPubV::Water().WaterTemp);
    } else {
      // With no counter, or when GetFRTrmr gives false, both water rows are zeroed so that figures
      // from an earlier read do not linger.
      ParamExt.Value(mRowTemp, Variant(0.0f));
      ParamExt.Value(mRowTabSpeed, Variant(0.0f));
    }
  }
}

// Works from the register image in drv_, which must be filled first. Late() picks the element for
// rows whose place in the image differs between models. CollectRows has to use the same pairs of
// row and element, or an untouched row would look changed and be sent to the wrong place.
void ViewFALPO311::FillRows() {
  const OvALPO311C& d = drv_;
  // ---- ParamExt ----
  if (mRowCrc >= 0 && mSnr) {
    char hex[8];
    // Without the cast to 16 bits a negative mDevCRC would be sign-extended: -1 would print as
    // FFFFFFFF instead of FFFF and overrun the digits hex has room for.
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<uint16_t>(mDevCRC)));
    ParamExt.Value(mRowCrc, Variant(std::string("0x") + hex));
    const int32_t n = mSnr->CRC16LSTnr();
    // An index outside Crc16List counts as a mismatch, so the list is not touched and the row
    // turns red.
    const bool same = n >= 0 && n < static_cast<int32_t>(Crc16List().size()) &&
                      static_cast<uint16_t>(Crc16List()[static_cast<size_t>(n)].Checksum) ==
                          static_cast<uint16_t>(mDevCRC);
    ParamExt.ItemColorVal(mRowCrc, same ? ParamExt.ColorValue() : kRed);
  }
  const int32_t mode = d.MRegRChr(102);
  ParamExt.Value(mRowMode, Variant::FromLong(mode));
  // The working mode takes no write: shown as a warning.
  ParamExt.ItemColorVal(mRowMode, mode == 0 ? kDarkRed : ParamExt.ColorValueLock());
  if (const auto& cur = CurDev()) ParamExt.Value(mRowPower, Variant::FromLong(cur->Feature()));
  ParamExt.Value(mRowMaxQ, Variant(d.MRegRSng(0)));
  ParamExt.Value(mRowQ, Variant(d.MRegRSng(107)));
  ParamExt.Value(mRowV, Variant(d.MRegRSng(106)));
  ParamExt.Value(mRowCorr, Variant(d.MRegRSng(111)));
  if (!Late()) {
    ParamExt.Value(mRowFreqKK, Variant(static_cast<float>(d.MRegRSng(111) * 1.106)));
    const std::pair<int16_t, double> results[] = {{mRowFreqCalc, mCalcFreq}, {mRowAmp1, mAmp1}, {mRowAmp2, mAmp2}};
    for (const auto& [row, x] : results) {
      // Zero stands for no result: the row holds the number 0 but shows an empty text, and its
      // title takes the kNoResult colour.
      if (x != 0) {
        ParamExt.Value(row, Variant(x));
        ParamExt.ItemColorTtl(row, ParamExt.ColorTitle());
      } else {
        ParamExt.Value(row, Variant(0.0));
        ParamExt.Text(row, "");
        ParamExt.ItemColorTtl(row, kNoResult);
      }
    }
  }
  ParamExt.Value(mRowMeasSpeed, Variant(d.MRegRSng(104)));
  ShowErrBits(d.MRegRChr(103));

  // ---- ParamDev ----
  const bool late = Late();
  // In these helpers e is an element of the image bank, not a register address on the line.
  auto chr = [&](int16_t row, int32_t e) { ParamDev.Value(row, Variant(static_cast<int16_t>(d.MRegWChr(e)))); };
  auto wint = [&](int16_t row, int32_t e) { ParamDev.Value(row, Variant(static_cast<int16_t>(d.MRegWInt(e)))); };
  auto sng = [&](int16_t row, int32_t e) { ParamDev.Value(row, Variant(d.MRegWSng(e))); };
  ParamDev.Value(mRowSerial, Variant::FromLong(d.MRegWLng(0)));
  chr(mRowNode, 0);
  chr(mRowAnsDelay, 1);
  wint(mRowByteDelay, late ? 100 : 2);
  sng(mRowCut, 107);
  // One word carries two settings: the low two bits are the output type, and the part from bit 7
  // up is the level. 129 gives type 1 and level 1. The unsigned cast keeps the division from
  // giving a negative level.
  const int32_t out = static_cast<uint16_t>(d.MRegWChr(19));
  ParamDev.Value(mRowOutType, Variant::FromLong(out & 3));
  ParamDev.Value(mRowOutLevel, Variant::FromLong(out / 128));
  // The choices depend on the output type, so the list is replaced before an entry is selected in
  // it.
  ParamDev.ListVal(mRowOutLink, LinkTexts(out & 3));
  ParamDev.Value(mRowOutLink, Variant::FromLong(d.MRegWChr(20)));
  wint(mRowPulse, 102);
  wint(mRowFmax, 103);
  // The image holds 1000 times the figure shown: 1500 appears as 1.5. CollectRows multiplies by
  // kKpScale on the way back.
  ParamDev.Value(mRowKp, Variant(d.MRegWSng(108) / 1000));
  sng(mRowQlo, 110);
  sng(mRowQhi, 111);
  chr(mRowInterval, 8);
  chr(mRowMedian, 10);
  chr(mRowArith, 11);
  sng(mRowBase, 101);
  if (late) sng(mRowAxial, 102);
  sng(mRowRefSpeed, 105);
  sng(mRowDelay, 106);
  sng(mRowDt0, 100);
  // The cell keeps the full float from the line above; only the displayed text is cut to four to
  // six decimals.
  ParamDev.Text(mRowDt0, Dt0Text(d.MRegWSng(100)));
  ParamDev.Value(mRowAutoWin, Variant::FromLong(d.MRegWChr(6)));
  chr(mRowInertia, 7);
  if (late) {
    chr(mRowProbes, 17);
    wint(mRowWinStart, 101);
    chr(mRowPulse1, 50);
    chr(mRowPulse2, 51);
    chr(mRowPulse3, 52);
    ParamDev.Value(mRowThreshold, Variant::FromLong(d.MRegWChr(53)));
  } else {
    ParamDev.Value(mRowProbes, Variant::FromLong(d.MRegWChr(9)));
    wint(mRowWinPower, 101);
    wint(mRowWinStart, 100);
    chr(mRowThreshold, 14);
    ParamDev.Value(mRowHalf1, Variant(d.MRegRSng(108)));
    ParamDev.Value(mRowHalf2, Variant(d.MRegRSng(109)));
    sng(mRowRefHalf, 114);
  }
  FillClockRows();
}

void ViewFALPO311::FillClockRows() {
  const double t = drv_.MRegWLng(5);
  // The meter's clock counts seconds and the rows hold days, so 43200 seconds gives noon of the
  // epoch day.
  const double dt = drv::kEpochDate + t / 86400.0;
  ParamDev.Value(mRowDate, Variant::FromDate(dt));
  // Both rows get the same date with time. CollectRows later takes the whole days from the first
  // and the fraction from the second.
  ParamDev.Value(mRowTime, Variant::FromDate(dt));
  mTimeShift = drv::ClockDiffHalfHours(t, drv_.ClockReadAt());
  // When there is no shift to show, the row reads 0 under a dark red title.
  const std::optional<double> shift = drv::ShownShiftHours(mTimeShift);
  ParamDev.ItemColorTtl(mRowShift, shift ? ParamDev.ColorTitle() : kDarkRed);
  ParamDev.Value(mRowShift, Variant(shift.value_or(0)));
  // The row is in hours and mTimeShift in half hours, so 1.5 stands for 3. A gap above 0.002 half
  // hours, or 3.6 seconds, means the row does not express the measured difference, and it turns
  // red.
  if (std::fabs(2 * Num(ParamDev, mRowShift) - mTimeShift) > 0.002) ParamDev.ItemColorVal(mRowShift, kRed);
}

void ViewFALPO311::MarkOutOfRange() {
  const OvALPO311C& d = drv_;
  // Old marks go first; the checks below then judge the image, not the edited cells, so after a
  // write they must run on the updated image.
  ParamDev.MarkClear();
  ParamDev.ItemColorTtl(mRowBase, kBlack);
  if (!Late()) {
    ParamDev.ItemColorTtl(mRowThreshold, kBlack);
    if (d.MRegWChr(9) > 0) ParamDev.ItemColorTtl(mRowProbes, kRed);
  }
  const float dt0 = d.MRegWSng(100);
  if (dt0 < -0.008f || dt0 > 0.008f) ParamDev.ItemColorTtl(mRowDt0, kRed);
  const float delay = d.MRegWSng(106);
  if (delay < 0 || delay > mDelayLimit) ParamDev.ItemColorTtl(mRowDelay, kRed);
  // The two halves should agree. If they differ by more than 0.02 both titles turn red, as the
  // difference does not tell which one is off.
  if (!Late() && std::fabs(static_cast<double>(d.MRegRSng(108)) - d.MRegRSng(109)) > 0.02) {
    ParamDev.ItemColorTtl(mRowHalf1, kRed);
    ParamDev.ItemColorTtl(mRowHalf2, kRed);
  }
}

// ---------------------------------------------------------------------------------------------------- write
int32_t ViewFALPO311::CollectRows(bool setup, bool& refused) {
  OvALPO311C& d = drv_;
  // Collects one bit for each group of registers that WriteFromView is to send. Several rows may
  // share a bit, and a value goes into the image together with its bit, so neither should be
  // changed without the other.
  int32_t flagw = 0;
  const bool late = Late();
  // A changed row of the setup group outside a setup write is left out and reported.
  auto allowed = [&](bool setupOnly) {
    if (!setupOnly || setup) return true;
    refused = true;
    return false;
  };
  auto chr = [&](int16_t row, int32_t e, int32_t bit, bool setupOnly = false) {
    // A negative row index means there is no such row to collect, so the helper leaves the image
    // and the mask alone.
    if (row < 0) return;
    const int16_t v = Int16Of(ParamDev, row);
    // The comparison comes before allowed(), so an untouched setup row does not raise refused. A
    // refused row leaves the image as it was.
    if (v == d.MRegWChr(e) || !allowed(setupOnly)) return;
    d.MRegWChr(e, v);
    flagw |= 1 << bit;
  };
  auto list = [&](int16_t row, int32_t e, int32_t bit) {
    if (row < 0) return;
    const int32_t v = stx::CLng(ParamDev.Value(row)).value_or(-1);
    // A list without a chosen entry has nothing to send.
    if (v < 0 || v == d.MRegWChr(e)) return;
    d.MRegWChr(e, static_cast<int16_t>(v));
    flagw |= 1 << bit;
  };
  auto wint = [&](int16_t row, int32_t e, int32_t bit, bool setupOnly = false) {
    if (row < 0) return;
    const int16_t v = Int16Of(ParamDev, row);
    if (v == d.MRegWInt(e) || !allowed(setupOnly)) return;
    d.MRegWInt(e, v);
    flagw |= 1 << bit;
  };
  auto sng = [&](int16_t row, int32_t e, int32_t bit, bool setupOnly = false) {
    if (row < 0) return;
    const float v = SngOf(ParamDev, row);
    // Exact comparison works because the row was filled from this same float and SngOf narrows the
    // cell back to float.
    if (v == d.MRegWSng(e) || !allowed(setupOnly)) return;
    d.MRegWSng(e, v);
    flagw |= 1 << bit;
  };
  chr(mRowAnsDelay, 1, 0);
  wint(mRowByteDelay, late ? 100 : 2, late ? 8 : 3);
  sng(mRowCut, 107, 5);
  const int32_t type = stx::CLng(ParamDev.Value(mRowOutType)).value_or(-1);
  const int32_t level = stx::CLng(ParamDev.Value(mRowOutLevel)).value_or(-1);
  // A missing choice in either list reads as -1 and leaves the word alone. Type 3 with level 1
  // packs to 3 + 128 = 131, the reverse of the split in FillRows.
  if (type >= 0 && level >= 0 && type + 128 * level != d.MRegWChr(19)) {
    d.MRegWChr(19, static_cast<int16_t>(type + 128 * level));
    flagw |= 1 << 2;
  }
  list(mRowOutLink, 20, 2);
  wint(mRowPulse, 102, 4);
  wint(mRowFmax, 103, 4);
  // The pulse constant passes the pulse rule against the weight the runs count with; left out, the row shows the
  // meter's own again.
  if (mRowKp >= 0) {
    const double kp = Num(ParamDev, mRowKp);
    if (PulseGuard::Goes(mSnr, kp, d.MRegWSng(108), ParamDev.ItemCaption(mRowKp), kKpScale)) {
      d.MRegWSng(108, static_cast<float>(kKpScale * kp));
      flagw |= 1 << 5;
    } else {
      ParamDev.Value(mRowKp, Variant(d.MRegWSng(108) / static_cast<float>(kKpScale)));
    }
  }
  sng(mRowQlo, 110, 6);
  // For these two versions the maximum flow can be written as well. It lies in an input bank of
  // the image, hence RSng.Set, and a difference up to 0.01 counts as unchanged.
  if (mDevVer == 4 || mDevVer == 5) {
    const float q = SngOf(ParamExt, mRowMaxQ);
    if (std::fabs(static_cast<double>(q) - d.MRegRSng(0)) > 0.01) {
      d.RSng.Set(0, q);
      flagw |= 1 << 19;
    }
  }
  sng(mRowQhi, 111, 6);
  chr(mRowInterval, 8, 1);
  chr(mRowMedian, 10, late ? 13 : 1);
  chr(mRowArith, 11, late ? 13 : 1);
  sng(mRowBase, 101, 9, true);
  sng(mRowAxial, 102, 9, true);
  // The meter measures its additional delay against the reference speed: a new speed counts only while no delay
  // is set.
  if (Num(ParamDev, mRowDelay) == 0) sng(mRowRefSpeed, 105, 11, true);
  sng(mRowDelay, 106, 10, true);
  sng(mRowDt0, 100, 9, true);
  list(mRowAutoWin, 6, 1);
  chr(mRowInertia, 7, 1);
  if (late) {
    chr(mRowProbes, 17, 15);
    wint(mRowWinStart, 101, 8, true);
    chr(mRowPulse1, 50, 14);
    chr(mRowPulse2, 51, 14);
    chr(mRowPulse3, 52, 14);
    list(mRowThreshold, 53, 14);
  } else {
    // Here the probes row is a list whose chosen entry is stored, whereas late models take a plain
    // number from it.
    list(mRowProbes, 9, 1);
    wint(mRowWinPower, 101, 8, true);
    wint(mRowWinStart, 100, 8, true);
    chr(mRowThreshold, 14, 7, true);
    sng(mRowRefHalf, 114, 12, true);
  }
  // The clock: set when the shift row is not what the last read found, or the date and time were changed.
  const double date = Num(ParamDev, mRowDate), time = Num(ParamDev, mRowTime);
  // Whole days from the date row plus the day fraction from the time row, in seconds since the
  // epoch. The day after the epoch at noon gives 1.5 * 86400 = 129600. The result is rounded
  // before the comparison, since day fractions are not exact.
  const double secs = (std::floor(date) + (time - std::floor(time)) - drv::kEpochDate) * 86400;
  const double shift = Num(ParamDev, mRowShift);
  if (std::fabs(2 * shift - mTimeShift) > 0.0015 || std::nearbyint(secs) != d.MRegWLng(5)) {
    // Until now this element held the seconds read from the meter; for the write it carries the
    // shift in half hours, so 1.5 hours goes in as 3.
    d.MRegWLng(5, static_cast<int32_t>(std::nearbyint(2 * shift)));
    flagw |= 1 << 16;
  }
  return flagw;
}

void ViewFALPO311::WriteDevice() {
  OvALPO311C& d = drv_;
  Busy();
  // The mode is taken from the image as it stands; the meter is not asked again here. Modes above
  // 1 open the setup rows.
  const bool setup = d.MRegRChr(102) > 1;
  int32_t flagw = 0;
  // A new serial number reaches the image only in setup mode, when it is not zero and the operator
  // confirms it. Otherwise it is left out, and the remaining rows are still collected and written.
  const int32_t number = Whole(ParamDev, mRowSerial);
  if (number != d.MRegWLng(0)) {
    if (!setup) {
      ui::MsgBox("Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!",
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kWriteTitle311);
    } else if (number == 0) {
      ui::MsgBox("Электронный номер не может быть нулем!", ui::vbOKOnly | ui::vbSystemModal, kWriteTitle311);
    } else if (ui::MsgBox(
                   std::string("Вы изменили электронный номер!") + stx::vbCrLf + "Записать новое значение в прибор?",
                   ui::vbYesNo | ui::vbSystemModal, kWriteTitle311) == ui::vbYes) {
      d.MRegWLng(0, number);
      flagw |= 1 << 18;
    }
  }
  const int16_t node = Int16Of(ParamDev, mRowNode);
  if (node != d.MRegWChr(0)) {
    const char* title = "Изменение сетевого адреса";
    if (ui::MsgBox(
            std::string("Прибор подключен через интерфейсную") + stx::vbCrLf + "плату с внешним сетевым адресом?",
            ui::vbYesNo | ui::vbSystemModal, title) == ui::vbYes) {
      ui::MsgBox(
          std::string("При подключении с внешним сетевым адресом") + stx::vbCrLf + "менять сетевой адрес не следует.",
          ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, title);
      // The row goes back to the address in the image, so the next write does not ask about it
      // again.
      ParamDev.Value(mRowNode, Variant(static_cast<int16_t>(d.MRegWChr(0))));
    } else {
      d.MRegWChr(0, node);
      flagw |= 1 << 17;
    }
  }
  bool refused = false;
  // Adds to the mask, because bits 17 and 18 may already be set for the address and the serial
  // number.
  flagw |= CollectRows(setup, refused);
  // Refused rows that were the only change write nothing, but the operator is told as after a write with refusals:
  // silence would leave him a red value he takes for written.
  if (flagw == 0 && refused) ShowRefused();
  if (flagw != 0) {
    if (mSnr) mSnr->StandartSet(-1);
    const bool ok = d.WriteFromView(mSnr, flagw);
    if (!ok) {
      const auto& line = d.CommDev();
      ui::MsgBox((line ? line->ErrMsg() : std::string()) + stx::vbCrLf + stx::vbCrLf + "Ошибка при записи в прибор",
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kWriteTitle311);
      // After a failed write the rows may not match the meter, so commands stay off until a read
      // gets through. The branch with refused rows does the same.
      EnableCommands(false);
    } else if (refused) {
      ShowRefused();
      EnableCommands(false);
    } else {
      // The image now holds the new values, so the marks are worked out from it again.
      MarkOutOfRange();
      EnableCommands(true);
    }
  }
  Free();
}

void ViewFALPO311::ShowRefused() {
  ui::MsgBox(std::string("В режиме «СЕРВИС» не все измененные") + stx::vbCrLf + "параметры можно записать в прибор." +
                 stx::vbCrLf + stx::vbCrLf + "Прочитайте прибор, чтобы узнать, какие" + stx::vbCrLf +
                 "параметры в прибор записаны, а какие нет.",
             ui::vbOKOnly | ui::vbSystemModal, kWriteTitle311);
}

// ---------------------------------------------------------------------------------------------------- defaults
void ViewFALPO311::SetDefaults() {
  // Lives to the end of the method, so it also spans WriteDevice and the PulseGuard::Goes call
  // made in CollectRows.
  const PulseGuard::StandardSetUp setUp;
  const bool late = Late();
  auto put = [this](int16_t row, const Variant& v) {
    if (row >= 0) ParamDev.Value(row, v);
  };
  put(mRowAnsDelay, Variant(Cfg().RtsDelay));
  put(mRowByteDelay, Variant(int16_t{2}));
  put(mRowCut, Variant(0.0f));
  put(mRowOutType, Variant::FromLong(3));
  put(mRowOutLevel, Variant::FromLong(1));
  ParamDev.ListVal(mRowOutLink, LinkTexts(3));
  put(mRowOutLink, Variant::FromLong(0));
  // Set before the pulse constant, which reads this row back.
  put(mRowFmax, Variant(static_cast<int16_t>(late ? 500 : 2000)));
  size_t n = 0;
  if (mSnr) {
    double d = mSnr->DiameterVal();
    const auto& dn = SplPubV::DnList();
    const int32_t i = SplPubV::NearestIndex(d, dn, 0);
    // n stays the index into the diameter list and later picks the axial base, so a negative
    // result falls back to the first entry.
    n = i > 0 ? static_cast<size_t>(i) : 0;
    if ((mDevVer == 4 || mDevVer == 5) && n < dn.size()) {
      struct Size {
        double dn, base, maxQ, bore;
      };
      static constexpr Size kSizes[] = {{15, 79, 2, 12}, {20, 82, 3.125, 13.5}, {25, 84, 5, 16}};
      for (const Size& s : kSizes) {
        if (dn[n] != s.dn) continue;
        put(mRowBase, Variant(static_cast<float>(s.base)));
        ParamExt.Value(mRowMaxQ, Variant(static_cast<float>(s.maxQ)));
        // The pulse constant below then uses the bore: for nominal 15 it is computed with 12.
        d = s.bore;
      }
    }
    // No bore, no pulse constant: the formula would divide by zero.
    if (d > 0) {
      const double F = Num(ParamDev, mRowFmax);
      // With F = 500 and d = 50 this is 636619.77 / 15000 = 42.4, rounded down to 42. With d = 12
      // it comes to 736 and is capped at 200.
      const double k = std::floor(1273.23954473516 * F / (6 * d * d));
      put(mRowKp, Variant(static_cast<float>(std::min(200.0, k))));
    }
  }
  put(mRowQlo, Variant(0.0f));
  // Reads the maximum flow after the size table may have replaced it, then caps it by model.
  put(mRowQhi, Variant(static_cast<float>(std::min(Num(ParamExt, mRowMaxQ), late ? 10000.0 : 1000.0))));
  put(mRowInterval, Variant(int16_t{1}));
  put(mRowDelay, Variant(0.0f));
  put(mRowDt0, Variant(0.0f));
  put(mRowAutoWin, Variant::FromLong(1));
  put(mRowInertia, Variant(int16_t{0}));
  bool noAxial = false;
  if (late) {
    const bool small = mDevVer == 4 || mDevVer == 5;
    put(mRowProbes, Variant(static_cast<int16_t>(small ? 15 : 30)));
    put(mRowPulse1, Variant(static_cast<int16_t>(small ? 7 : 15)));
    put(mRowPulse2, Variant(static_cast<int16_t>(small ? 9 : 20)));
    put(mRowPulse3, Variant(static_cast<int16_t>(small ? 11 : 25)));
    const auto& axial = SplPubV::DnTab(9);
    const double a = n < axial.size() ? axial[n] : 0;
    // A missing or zero table entry leaves the axial row as it was, and the operator is told after
    // the write.
    if (a != 0) {
      put(mRowAxial, Variant(static_cast<float>(a)));
    } else {
      noAxial = true;
    }
  } else {
    put(mRowProbes, Variant::FromLong(0));
    put(mRowRefHalf, Variant(0.0f));
    // If either level is zero both are replaced, so the pair comes from one power setting;
    // existing non-zero levels are kept.
    if (Num(ParamExt, mRowMinLevel) == 0 || Num(ParamExt, mRowMaxLevel) == 0) {
      const size_t p = Num(ParamExt, mRowPower) == 1 ? 1 : 0;
      ParamExt.Value(mRowMinLevel, Variant(Cfg().MinLevelCmp[p]));
      ParamExt.Value(mRowMaxLevel, Variant(Cfg().MaxLevelCmp[p]));
    }
  }
  // The standard values take the same path as edited rows, so outside setup mode changed setup
  // rows are refused here too.
  WriteDevice();
  if (noAxial)
    ui::MsgBox(std::string("Для данного диаметра не задано значение") + stx::vbCrLf +
                   "по умолчанию для осевой базы прибора." + stx::vbCrLf +
                   "Не забудьте ввести правильное значение вручную.",
               ui::vbOKOnly, ui::AppTitle());
}
