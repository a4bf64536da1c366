// The members of OvGT77C that the service window calls, and the standard settings: the register groups by variant
// come from gt77_protocol, this file moves them between the meter and the image and runs the command polls.
#include <cstdlib>
#include <span>

#include "base/lists.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/common/clock.h"
#include "drivers/electromagnetic/common/view_values.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using gt77_protocol::After;
using gt77_protocol::Bank;

namespace {

std::string Padded(int32_t n, size_t width) {
  std::string digits = std::to_string(std::llabs(static_cast<long long>(n)));
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return n < 0 ? "-" + digits : digits;
}

using em::kStdTitle;
}  // namespace

// ---------------------------------------------------------------------------------------------------- view groups
bool OvGT77C::ReadForView(OvSensor* snr) {
  const int32_t v = VariantOf(snr);
  if (v == 5) {
    // Firmware 5 has no detector registers at these places: the window must show them as absent, not as the
    // values another meter left in the image.
    WChr.Set(51, -1);
    WChr.Set(52, -1);
    WChr.Set(54, -1);
    RByte.Set(0, 0);
  }
  const gt77_protocol::ViewReads plan = gt77_protocol::ReadsForView(v);
  for (size_t k = 0; k < plan.runs.size(); ++k) {
    if (k == plan.runsBeforeQmax && snr) snr->MaxQ(SplPubV::SingleReading(RSng(0) * em::kM3hToLmin));  // m3/h to l/min
    const gt77_protocol::Run& r = plan.runs[k];
    if (ReadRun(static_cast<int>(r.bank), r.addr, r.count) <= 0) return false;
    if (r.addr == 0x800A) clockReadAt_ = drv::Now();
  }
  if (plan.runsBeforeQmax == plan.runs.size() && snr) snr->MaxQ(SplPubV::SingleReading(RSng(0) * em::kM3hToLmin));
  return true;
}

bool OvGT77C::WriteFromView(OvSensor* snr, int32_t flagw) {
  const int32_t v = VariantOf(snr);
  const auto word = static_cast<uint32_t>(flagw);
  for (const gt77_protocol::ViewGroup& g : gt77_protocol::GroupsForView(v)) {
    if ((word & g.bit) == 0) continue;
    if (g.after == After::DetectorSwitch) {
      if (WChr(51) != 0) {
        // The meter takes the detector on only with its filter constant cleared; the constant follows once it is on.
        const std::array<int16_t, 1> zero{0};
        if (WriteHold(52, 1, std::span<const int16_t>(zero)) <= 0) return false;
        if (WriteHold(51, 1, std::span<const int16_t>(WChr.From(51))) <= 0) return false;
        if (WChr(52) > 0) {
          if (WriteHold(52, 1, std::span<const int16_t>(WChr.From(52))) <= 0) return false;
          em::Wait(5 * 50, false);
        }
      } else {
        if (WriteHold(51, 2, std::span<const int16_t>(WChr.From(51))) <= 0) return false;
      }
      continue;
    }
    if (g.after == After::Clock) {
      // The window leaves the shift in half hours; the meter keeps local time in seconds.
      WLng.Set(5, gt77_protocol::ClockSeconds(gt77_protocol::LocalDaysNow(), WLng(5)));
    }
    for (const gt77_protocol::Run& r : g.runs) {
      if (WriteRun(static_cast<int>(r.bank), r.addr, r.count) <= 0) return false;
    }
    switch (g.after) {
      case After::NetAddr:
        // An address given from outside overrides the register: the meter keeps answering at that one.
        if (RChr(0) == 0) {
          FollowAddress(snr, WChr(0));
        }
        break;
      case After::DevNum:
        if (snr) snr->DevNum()->SetText(Padded(WLng(0), v < 2 ? 6 : 7));
        break;
      case After::ImpulseW:
        // The row counts the pulses with what the meter took, read back, never with what was only sent.
        if (ReadHold(gt77_protocol::kPulseConstant, 1, WSng.From(gt77_protocol::kPulseConstantIndex)) <= 0) {
          return false;
        }
        if (snr) {
          em::SetDevValue(*snr->ImpulseWOut(), stx::Variant(WSng(gt77_protocol::kPulseConstantIndex)),
                          em::SingleText(WSng(gt77_protocol::kPulseConstantIndex)));
        }
        break;
      default:
        break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------- standard
bool OvGT77C::WriteStd(OvSensor& snr) {
  const int32_t v = snr.DevVer();
  const bool later = gt77_protocol::LaterSet(v);
  if (ReadIn(7, 1, RChr.From(7)) <= 0) return false;
  if (RChr(7) == 0) {
    ui::MsgBox(std::string("Прибор включен в реюиме \"РАБОТА\"!") + ui::vbCrLf +
                   "В этом режиме большинство параметров прибора не могут быть изменены" + ui::vbCrLf +
                   "Запись в прибор стандартных настроек прекращена.",
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, kStdTitle);
    return false;
  }
  gt77_protocol::StdInput in;
  in.variant = v;
  in.reverse = snr.Reverse();
  const std::string dmode = snr.DMode();
  in.dmode = dmode;
  const int32_t i = SplPubV::NearestIndex(snr.DiameterVal(), SplPubV::DnList(), 1);
  auto at = [i](int n) {
    const std::vector<double>& t = SplPubV::DnTab(n);
    return i >= 0 && static_cast<size_t>(i) < t.size() ? t[static_cast<size_t>(i)] : 0.0;
  };
  in.dnPulse = at(later ? 4 : 2);
  in.dnConst = at(later ? 5 : 3);
  in.detectorLater = Cfg().DiagEmptyPipe[2];
  in.detectorEarlier = Cfg().DiagEmptyPipe[1];

  // Each request from the image elements its registers mirror, so that the image shows what the meter now holds.
  auto send = [this](const gt77_protocol::StdWrite& w) {
    const auto n = static_cast<int32_t>(w.values.size());
    const int32_t idx = gt77_protocol::IndexOf(Bank::Holding, w.addr);
    switch (gt77_protocol::WidthOf(Bank::Holding, w.addr)) {
      case gt77_protocol::Width::Float:
        for (int32_t k = 0; k < n; ++k) WSng.Set(idx + k, static_cast<float>(w.values[static_cast<size_t>(k)]));
        return WriteHold(w.addr, n, std::span<const float>(WSng.From(idx)));
      case gt77_protocol::Width::Long:
        for (int32_t k = 0; k < n; ++k) WLng.Set(idx + k, static_cast<int32_t>(w.values[static_cast<size_t>(k)]));
        return WriteHold(w.addr, n, std::span<const int32_t>(WLng.From(idx)));
      case gt77_protocol::Width::Word:
        break;
    }
    drv::RegImage<int16_t>& img = w.addr >= em::kIntBase ? WInt : WChr;
    for (int32_t k = 0; k < n; ++k) img.Set(idx + k, static_cast<int16_t>(w.values[static_cast<size_t>(k)]));
    return WriteHold(w.addr, n, std::span<const int16_t>(img.From(idx)));
  };

  for (const auto& w : gt77_protocol::StdWritesFirst(in)) {
    if (send(w) <= 0) return false;
  }
  if (RChr(7) == 1) {
    ui::MsgBox(std::string("Не во все регистры удалось записать стандартные значения,") + ui::vbCrLf +
                   "так как прибор находится в режиме \"СЕРВИС\".",
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, kStdTitle);
    return false;
  }
  float kr = 0;
  if (gt77_protocol::NeedsRangeTwoK(in)) {
    // A forward-only meter of these firmwares still gets a reverse K: the forward one less the set error.
    if (ReadHold(0xC00A, 1, WSng.From(5)) <= 0) return false;
    kr = static_cast<float>(WSng(5) / (1 + snr.ErrSet() / 100));
  }
  for (const auto& w : gt77_protocol::StdWritesRest(in, kr)) {
    if (send(w) <= 0) return false;
  }
  if (v == 2 || later) {
    if (send({49, {1}}) <= 0) return false;
    if (!PollCommand(49, 0, 50, false)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------- commands
bool OvGT77C::PutRef() {
  WChr.Set(13, 16);
  if (WriteHold(13, 1, std::span<const int16_t>(WChr.From(13))) <= 0) return false;
  return PollCommand(13, 0, 16, true);
}

bool OvGT77C::CalibrDEP2() {
  if (CurVariant() != 2) return true;
  // No answer to the switch may still have started it: the coil read below tells.
  if (WriteWByte(3, 1) < 0) return false;
  em::Wait(50, true);
  return ReadWByte(3, 1) > 0 && WByte(3) == 1;
}

bool OvGT77C::CalibrDEP3() {
  if (!gt77_protocol::LaterSet(CurVariant())) return true;
  if (WChr(50) == 0) return true;
  const int32_t a = RInt(7), b = RInt(9);
  const auto& bounds = SplPubV::Lists().DepLevelBounds;
  const int32_t lo = bounds[0], hi = bounds[1];
  // 80 is the reference of a detector never calibrated; a measured value outside the bounds is not water.
  if ((lo <= a && a <= hi && a != 80) || b < lo || b > hi) return true;
  WChr.Set(52, 1);
  if (WriteHold(52, 1, std::span<const int16_t>(WChr.From(52))) <= 0) return false;
  return PollCommand(52, 1, 50, true);
}
