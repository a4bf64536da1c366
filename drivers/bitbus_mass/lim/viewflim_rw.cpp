// Reading the meter into the three lists and writing back what the operator changed: the names block of the
// channel, the registers by the bits of the driver's bulk write, and the device clock by its shift.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

#include "base/splpubv.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/lim/lim_protocol.h"
#include "drivers/bitbus_mass/lim/ovlimc.h"
#include "drivers/bitbus_mass/lim/viewflim.h"
#include "drivers/common/clock.h"
#include "drivers/common/view_read.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "link/rs232qrn.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace {

constexpr const char* kWriteTitle = "Запись параметров в прибор";
// The date of 01.01.1970 00:00 (days since 30.12.1899).
constexpr double kEpochDate = 25569.0;
// m3/h into litres a minute.
constexpr double kLitresPerMinute = 16.6666666666667;

}  // namespace

void ViewFLIM::ClearMarks() {
  ParamDev.MarkClear();
  ParamExt.MarkClear();
  ParamGmc.MarkClear();
}

void ViewFLIM::LinkChoices(int32_t t, bool emptyOutside) {
  if (t >= 0 && t <= 3) {
    ParamDev.ListVal(mRowOutLink, List(OutputLinks(t)));
  } else if (emptyOutside) {
    ParamDev.ListVal(mRowOutLink, Variant());
  }
}

void ViewFLIM::ReadDevice(int32_t mode) {
  Busy();
  bool ok = true;
  if (mode <= 0) {
    if (mRowMode >= 0) ParamExt.Value(mRowMode, Variant::FromLong(-1));
    mGroupName.clear();
    mSubgroupName.clear();
    mObjectName.clear();
    mNamesBlock.assign(lim::kNamesBytes, 0);
    const int32_t link = mSnr ? mSnr->Link() : 1;
    ok = drv::ViewRead(
        drv_.CommDev(),
        [&] {
          if (drv_.ReadBlkMem(lim::NamesAddress(link), mNamesBlock) < 1) return false;
          const lim::Names names = lim::UnpackNames(mNamesBlock);
          mGroupName = names[0];
          mSubgroupName = names[1];
          mObjectName = names[2];
          return drv_.ReadForView(mSnr);
        },
        {}, &mUnread);
    mReadOk = ok;
  }
  if (mode >= 0) {
    if (ok) {
      ClearMarks();
      Caption(mDevTitle + "   объект №" + std::to_string(mSnr ? mSnr->Link() : 0));
      if (mRowCrc >= 0 && mSnr) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<uint16_t>(mCrcDev)));
        ParamExt.Value(mRowCrc, Variant(std::string("0x") + hex));
        const int32_t n = mSnr->CRC16LSTnr();
        const bool same =
            n >= 0 && n < static_cast<int32_t>(Crc16List().size()) &&
            static_cast<uint16_t>(Crc16List()[static_cast<size_t>(n)].Checksum) == static_cast<uint16_t>(mCrcDev);
        ParamExt.ItemColorVal(mRowCrc, same ? ParamExt.ColorValue() : kRed);
      }
      const int32_t model = mSnr ? mSnr->Feature() : -1;
      ParamExt.Value(mRowModel, Variant::FromLong(model));
      if (model < 0) {
        ParamExt.Text(mRowModel, "");
        ParamExt.ItemColorTtl(mRowModel, kRed);
      } else {
        ParamExt.ItemColorTtl(mRowModel, ParamExt.ColorTitle());
      }
      ParamExt.Value(mRowMode, I16(drv_.MRegRInt(2)));
      ParamExt.ItemColorVal(mRowMode, drv_.MRegRInt(2) == 0 ? kDarkRed : ParamExt.ColorValueLock());
      ParamExt.Value(mRowQ, Sng(drv_.MRegRSng(18)));
      ParamExt.Value(mRowV, Sng(drv_.MRegRSng(19)));
      ParamExt.Value(mRowMeasSpeed, Sng(drv_.MRegRSng(20)));
      ParamExt.Value(mRowRefSpeed, Sng(drv_.MRegWSng(26)));
      ParamExt.Value(mRowRefVisc, Sng(drv_.MRegWSng(18)));
      ParamExt.Value(mRowGain, I16(drv_.MRegWInt(16)));
      ParamExt.Value(mRowAmp, I16(static_cast<int32_t>(std::clamp(drv_.MRegRLng(4), -32768, 32767))));
      ParamExt.Value(mRowThreshold, I16(drv_.MRegWInt(24)));
      ParamExt.Value(mRowLiquid, I16(drv_.MRegWInt(31)));
      ShowErrBits(drv_.MRegRInt(10));

      ParamDev.Value(mRowSerial, Variant::FromLong(drv_.MRegWLng(1)));
      ParamDev.Value(mRowGroup, Variant(mGroupName));
      ParamDev.Value(mRowSubgroup, Variant(mSubgroupName));
      ParamDev.Value(mRowObject, Variant(mObjectName));
      const double T = kEpochDate + static_cast<double>(drv_.MRegWLng(0)) / 86400.0;
      ParamDev.Value(mRowDate, Variant::FromDate(T));
      ParamDev.Value(mRowTime, Variant::FromDate(T));
      mTimeShift = drv::ClockDiffHalfHours(drv_.MRegWLng(0), drv_.ClockReadAt());
      const std::optional<double> shift = drv::ShownShiftHours(mTimeShift);
      ParamDev.Value(mRowShift, Variant(shift.value_or(0.0)));
      ParamDev.ItemColorTtl(mRowShift, shift ? ParamDev.ColorTitle() : kDarkRed);
      if (std::fabs(stx::CDbl(ParamDev.Value(mRowShift)).value_or(0) * 2 - mTimeShift) > 0.002)
        ParamDev.ItemColorVal(mRowShift, kRed);

      ParamDev.Value(mRowNode, I16(drv_.MRegWInt(0)));
      ParamDev.Value(mRowAnsDelay, I16(drv_.MRegWInt(3)));
      ParamDev.Value(mRowByteDelay, I16(drv_.MRegWInt(2)));
      mScheme = drv_.MRegWInt(26);
      ParamDev.Value(mRowScheme, I16(drv_.MRegWInt(26)));
      ParamDev.Value(mRowMeasOn, I16(drv_.MRegWInt(12)));
      ParamDev.Value(mRowAgc, I16(drv_.MRegWInt(15)));
      ParamDev.Value(mRowVmax, Sng(drv_.MRegWSng(22)));
      ParamDev.Value(mRowQlo, Sng(drv_.MRegWSng(33)));
      ParamDev.Value(mRowQhi, Sng(drv_.MRegWSng(34)));
      ParamDev.Value(mRowCut, Sng(drv_.MRegWSng(23)));
      ParamDev.Value(mRowOutLevel, I16(drv_.MRegWInt(42)));
      const int32_t t = drv_.MRegWInt(41);
      ParamDev.Value(mRowOutType, I16(t));
      LinkChoices(t, true);
      ParamDev.Value(mRowOutLink, I16(t < 1 ? 0 : drv_.MRegWInt(47 - t)));
      ParamDev.Value(mRowPulse, I16(drv_.MRegWInt(43)));
      ParamDev.Value(mRowFmax, Sng(drv_.MRegWSng(61)));
      ParamDev.Value(mRowKp, Sng(drv_.MRegWSng(59) / 1000.0f));
      ParamDev.Value(mRowMedian, I16(drv_.MRegWInt(17)));
      ParamDev.Value(mRowArith, I16(drv_.MRegWInt(18)));
      ParamDev.Value(mRowProbeV, I16(drv_.MRegWInt(14)));
      const int32_t v = drv_.MRegWInt(19);
      ParamDev.Value(mRowVariant, I16(v));
      ParamDev.Value(mRowProbes, I16(drv_.MRegWInt(20 + 2 * v)));
      ParamDev.Value(mRowProbeF, I16(drv_.MRegWInt(21 + 2 * v)));
      ParamDev.Value(mRowDelay, Sng(drv_.MRegWSng(25)));
      ParamDev.Value(mRowDt0, Sng(drv_.MRegWSng(24)));
      const float dt0 = RowSingle(ParamDev, mRowDt0), delay = RowSingle(ParamDev, mRowDelay);
      ParamDev.ItemColorTtl(mRowDt0, std::fabs(dt0) > 0.018f ? kRed : ParamDev.ColorTitle());
      ParamDev.ItemColorTtl(mRowDelay, delay < 0 || delay > 13 ? kRed : ParamDev.ColorTitle());
      ShowGeometry(-1);
      if (SplPubV::Inputs().UseTempInput > 0) {
        if (DevCoreCall::ReadWaterInputs()) {
          WaterRowsFrom(SplPubV::Water().WaterTemp);
        } else {
          for (int16_t r : {mRowTemp, mRowTabSpeed, mRowTabVisc}) ParamExt.Value(r, Variant(0.0));
        }
      }
      if (mSnr) mSnr->MaxQ(SplPubV::SingleReading(stx::CDbl(ParamDev.Value(mRowQhi)).value_or(0) * kLitresPerMinute));
    }
    EnableCommands();
  }
  Free();
}

void ViewFLIM::WriteDevice() {
  Busy();
  if (mSnr) {
    // A row with no model chosen keeps the record without one (not the first model of the list).
    const Variant m = ParamExt.Value(mRowModel);
    mSnr->Feature(m.IsEmpty() ? -1 : stx::CLng(m).value_or(-1));
  }
  bool namesChanged = false;
  bool written = false;
  for (auto [row, kept] : {std::pair{mRowGroup, &mGroupName}, std::pair{mRowSubgroup, &mSubgroupName},
                           std::pair{mRowObject, &mObjectName}}) {
    if (row < 0) continue;
    const std::string now = ParamDev.Text(row);
    if (now != *kept) {
      *kept = now;
      namesChanged = true;
    }
  }
  bool namesFailed = false;
  bool pipeSent = false;
  if (namesChanged) {
    mNamesBlock = lim::PackNames({mGroupName, mSubgroupName, mObjectName});
    const int32_t link = mSnr ? mSnr->Link() : 1;
    const int32_t r = drv_.WriteBlkMem(lim::NamesAddress(link), mNamesBlock);
    written = true;
    mReadOk = r > 0;
    if (r < 1) {
      ui::MsgBox("Ошибка при записи имен группы, подгуппы и объекта", ui::vbOKOnly);
      namesFailed = true;
    }
  }
  if (!namesFailed) {
    int32_t mask = 0;
    auto bit = [&mask](int n) { mask |= static_cast<int32_t>(1u << n); };
    // The electronic number: only in full access, never 0, and only when the operator confirms it.
    const double typed = std::nearbyint(stx::CDbl(ParamDev.Value(mRowSerial)).value_or(0));
    const auto n = static_cast<int32_t>(std::clamp(typed, -2147483648.0, 2147483647.0));
    if (mRowSerial >= 0 && n != drv_.MRegWLng(1)) {
      if (drv_.MRegRInt(2) != 0 && n != 0) {
        if (ui::MsgBox(
                std::string("Вы изменили электронный номер!") + stx::vbCrLf + "Записать новое значение в прибор?",
                ui::vbYesNo | ui::vbSystemModal, kWriteTitle) == ui::vbYes) {
          drv_.MRegWLng(1, n);
          bit(12);
        }
      } else if (drv_.MRegRInt(2) != 0) {
        ui::MsgBox("Электронный номер не может быть нулем!", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal,
                   kWriteTitle);
      } else {
        ui::MsgBox("Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!",
                   ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kWriteTitle);
      }
    }
    auto putInt = [&](const QRNEdit& t, int16_t row, int32_t slot, int b) {
      if (row < 0) return;
      const int16_t v = RowInt16(t, row);
      if (v == drv_.MRegWInt(slot)) return;
      drv_.MRegWInt(slot, v);
      bit(b);
    };
    auto putSng = [&](const QRNEdit& t, int16_t row, int32_t slot, int b, double scale = 1) {
      if (row < 0) return;
      const auto v = static_cast<float>(scale * static_cast<double>(RowSingle(t, row)));
      if (v == drv_.MRegWSng(slot)) return;
      drv_.MRegWSng(slot, v);
      bit(b);
    };
    putInt(ParamDev, mRowNode, 0, 0);
    putInt(ParamDev, mRowAnsDelay, 3, 0);
    putInt(ParamDev, mRowByteDelay, 2, 0);
    putInt(ParamDev, mRowMeasOn, 12, 1);
    putInt(ParamDev, mRowProbeV, 14, 2);
    putInt(ParamDev, mRowAgc, 15, 2);
    putInt(ParamExt, mRowGain, 16, 2);
    putInt(ParamDev, mRowMedian, 17, 3);
    putInt(ParamDev, mRowArith, 18, 3);
    // The phase velocity is the meter's K: it reads in proportion to sqrt(K² - c²) with the phase velocity of the
    // variant in use. A variant or phase velocity that changes it is judged as the device table's K is, against
    // the one the window has just read; left out, both rows show the meter's again and neither goes.
    if (!LetPhase()) {
      if (mRowVariant >= 0) ParamDev.Value(mRowVariant, I16(drv_.MRegWInt(19)));
      const int32_t held = drv_.MRegWInt(19);
      if (mGeoPhase >= 0 && (held == 0 || held == 1)) ParamGmc.Value(mGeoPhase, Sng(drv_.MRegWSng(3 + 2 * held)));
    }
    putInt(ParamDev, mRowVariant, 19, 4);
    // The probe pair and the phase velocity of the variant the row shows.
    const int32_t v = mRowVariant >= 0 ? RowInt16(ParamDev, mRowVariant) : drv_.MRegWInt(19);
    putInt(ParamDev, mRowProbes, 20 + 2 * v, 5);
    putInt(ParamDev, mRowProbeF, 21 + 2 * v, 5);
    putInt(ParamExt, mRowThreshold, 24, 5);
    putInt(ParamExt, mRowLiquid, 31, 18);
    putSng(ParamGmc, mGeoPhase, 3 + 2 * v, 13);
    putInt(ParamDev, mRowScheme, 26, 6);
    putInt(ParamGmc, mGeoWallMat, 27, 7);
    putInt(ParamGmc, mGeoLining, 28, 7);
    putInt(ParamDev, mRowOutType, 41, 8);
    const int32_t t = mRowOutType >= 0 ? RowInt16(ParamDev, mRowOutType) : 0;
    if (t > 0 && t <= 3) putInt(ParamDev, mRowOutLink, 47 - t, 10);
    putInt(ParamDev, mRowOutLevel, 42, 8);
    putInt(ParamDev, mRowPulse, 43, 9);
    // The clock: a shift other than the one read, or date and time rows other than the device's, set it anew.
    const double date = stx::CDbl(ParamDev.Value(mRowDate)).value_or(0);
    const double time = stx::CDbl(ParamDev.Value(mRowTime)).value_or(0);
    const double s = std::nearbyint((std::floor(date) + (time - std::floor(time)) - kEpochDate) * 86400.0);
    const double shift = stx::CDbl(ParamDev.Value(mRowShift)).value_or(0);
    if (std::fabs(shift * 2 - mTimeShift) > 0.0015 || s != static_cast<double>(drv_.MRegWLng(0))) {
      drv_.MRegWLng(0, static_cast<int32_t>(std::nearbyint(shift * 2)));
      bit(11);
    }
    // The meter makes the flow over the bore it holds: every row the bore is made of is judged by the bore the
    // geometry rows then give it (the outer diameter, or a circumference's, less twice the wall: a wall moves it
    // exactly as the outer diameter does; the U-bend scheme's inner diameter as typed, which its wall leaves alone)
    // against the one it holds, as the device table's "Ду" is, and a bore of 0 or less is refused. The question
    // names the meter's pair as the window has just read it. Left out, every one of these rows shows the meter's
    // value again and none goes.
    const std::pair<int16_t, int32_t> geometry[] = {
        {mGeoWall, 8}, {mGeoLiningT, 10}, {mGeoCirc, 11}, {mGeoOuter, 12}, {mGeoInner, 14}};
    const auto geoValue = [&](int16_t row, int32_t slot) {
      return row >= 0 ? RowSingle(ParamGmc, row) : drv_.MRegWSng(slot);
    };
    const auto geoChanged = [&](int16_t row, int32_t slot) {
      return row >= 0 && RowSingle(ParamGmc, row) != drv_.MRegWSng(slot);
    };
    const bool uBend = (mRowScheme >= 0 ? RowInt16(ParamDev, mRowScheme) : drv_.MRegWInt(26)) == kUBendScheme;
    bool geometryLet = true;
    if (geoChanged(mGeoCirc, 11) || geoChanged(mGeoOuter, 12) || geoChanged(mGeoInner, 14) ||
        (!uBend && geoChanged(mGeoWall, 8))) {
      float bore = drv_.MRegWSng(14);
      if (geoChanged(mGeoInner, 14)) {
        bore = RowSingle(ParamGmc, mGeoInner);
      } else if (!uBend) {
        const double o = geoChanged(mGeoCirc, 11) && !geoChanged(mGeoOuter, 12)
                             ? geoValue(mGeoCirc, 11) / std::numbers::pi
                             : geoValue(mGeoOuter, 12);
        bore = static_cast<float>(o - 2.0 * static_cast<double>(geoValue(mGeoWall, 8)));
      }
      // Against the bore as the window has just read it; a pipe without one is judged only for a bore it cannot
      // hold.
      geometryLet = KPGuard::LetBore(mSnr, bore, drv_.MRegWSng(14), HeldPhase(), drv_.MRegWSng(kSlotDelay));
      if (!geometryLet)
        for (const auto& [row, slot] : geometry)
          if (row >= 0) ParamGmc.Value(row, stx::Variant(drv_.MRegWSng(slot)));
    }
    if (geometryLet) {
      putSng(ParamGmc, mGeoWall, 8, 14);
      putSng(ParamGmc, mGeoLiningT, 10, 15);
      putSng(ParamGmc, mGeoCirc, 11, 16);
      putSng(ParamGmc, mGeoOuter, 12, 17);
      putSng(ParamGmc, mGeoInner, 14, 19);
    }
    putSng(ParamGmc, mGeoBase, 15, 20);
    putSng(ParamGmc, mGeoAxial, 16, 21);
    putSng(ParamGmc, mGeoRough, 17, 22);
    putSng(ParamExt, mRowRefVisc, 18, 23);
    putSng(ParamGmc, mGeoAxialDev, 19, 24);
    putSng(ParamDev, mRowVmax, 22, 25);
    putSng(ParamDev, mRowCut, 23, 25);
    putSng(ParamDev, mRowDt0, 24, 26);
    putSng(ParamDev, mRowDelay, 25, 27);
    putSng(ParamExt, mRowRefSpeed, 26, 28);
    // The flow bounds have a second copy, written with them.
    for (auto [row, a, b] : {std::tuple{mRowQlo, 33, 62}, std::tuple{mRowQhi, 34, 63}}) {
      if (row < 0) continue;
      const float q = RowSingle(ParamDev, row);
      if (q != drv_.MRegWSng(a) || q != drv_.MRegWSng(b)) {
        drv_.MRegWSng(a, q);
        drv_.MRegWSng(b, q);
        bit(29);
      }
    }
    // The pulse constant passes the pulse rule against the weight the runs count with; left out, the row shows the
    // meter's own again.
    if (mRowKp >= 0) {
      const double kp = RowSingle(ParamDev, mRowKp);
      if (PulseGuard::Goes(mSnr, kp, drv_.MRegWSng(59), ParamDev.ItemCaption(mRowKp), kKpScale)) {
        putSng(ParamDev, mRowKp, 59, 30, kKpScale);
      } else {
        ParamDev.Value(mRowKp, Variant(drv_.MRegWSng(59) / static_cast<float>(kKpScale)));
      }
    }
    putSng(ParamDev, mRowFmax, 61, 31);
    // The groups of the wall, the lining, the circumference, the outer and the inner diameter.
    pipeSent = (mask & (0xF << 14 | 1 << 19)) != 0;
    if (mask != 0) {
      written = true;
      mReadOk = drv_.WriteFromView(mSnr, mask);
      if (!mReadOk)
        ui::MsgBox("Ошибка при записи в прибор", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kWriteTitle);
    }
  }
  if (written) {
    if (mSnr) mSnr->StandartSet(-1);
    if (mReadOk) {
      // After the pipe's rows, read back, not filled from the image: the meter derives rows of its own from them
      // (the bore and the circumference from the outer diameter and the wall), and the rows, and every judgement
      // after this write, must be the meter's.
      ReadDevice(pipeSent ? 0 : 1);
    } else {
      EnableCommands();
    }
  }
  Free();
}
