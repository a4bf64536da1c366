/*
 * Identifies a series-7xx meter and moves the diameter, pulse weight and K and P coefficients
 * between a sensor row and one beam. ReadRSV and WriteRSV first settle the row's beam and the beam
 * count, then work through the register image: a read fills elements, a write changes them and
 * sends their registers. Pulse weights are a thousand times larger in the meter than in the row.
 * Reading records in the row which output serves the beam, and writing relies on that record when
 * the outputs are configured separately.
 */
#include "drivers/multichannel/dk7xx/ovdk7xxc.h"

#include <algorithm>
#include <vector>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/common/values.h"
#include "drivers/multichannel/common/mc_write.h"
#include "link/device/ovsensor.h"
#include "platform/ui/services.h"

using mc::Bank;
using mc::Group;

namespace {
namespace ui = stx::ui;

// Per-beam float tables (beam b at + 2b) and their elements (+ b).
constexpr int32_t kAxialReg = 49688, kAxialElem = 200;
// Beam 3 has register 49702 and element 207, directly before the next table, so a fifth beam would
// run into it.
constexpr int32_t kDk7InnerReg = 49696, kDk7InnerElem = 204;
constexpr int32_t kBaseReg = 49704, kBaseElem = 208;
// Within a beam's float block (element 52 + 32b): K (49296 + 96b) and dT0 (49306 + 96b).
constexpr int32_t kDk7K = 15;
// Ten registers past K are five floats, hence 15 + 5. For beam 1, K is register 49392 and element
// 99, and this one is register 49402 and element 104.
constexpr int32_t kDk7P = 20;

}  // namespace

// The image figures match the highest elements the window reads for beam 3: WSng 333 + 3 = 336,
// WChr 246 + 3 = 249, RInt 44 + 3 = 47. A group reaching further needs a larger image.
const mc::Series OvDK7xxC::kSeries{
    .code = kTypeCode,
    .image = {.WChr = 249, .WInt = 32, .WLng = 48, .WSng = 336, .RChr = 53, .RInt = 47, .RLng = 116, .RSng = 113},
    .totalTM = 5000,
    .interTM = 20,
    .serialReg = 0x8006,
    .serialElem = 3,
    .modeReg = 31,
    .modeElem = 29,
    .channels = 4,
    .calcMode = 6};

OvDK7xxC::OvDK7xxC() : mc::McDriver(kSeries) {}
OvDK7xxC::~OvDK7xxC() = default;

// ---------------------------------------------------------------------------------------------------- configuration
int32_t OvDK7xxC::FindUnOut(int32_t nch) const {
  // Output 0 is tried first, so a beam linked to both outputs gets 0.
  for (int32_t i = 0; i <= 1; ++i) {
    const int32_t type = MRegWChr(8 + i);
    // The output's type decides which link element counts: 35 + i for type 2, 26 + i for type 3.
    // Other types never match.
    if (type == 2) {
      // Links come in fours per beam and the fourth is refused: 6 belongs to beam 1, while 8 fails
      // because 8 - 4 is not below 4. Zero means no link.
      const int32_t p = MRegWChr(35 + i);
      if (p > 0 && (p - 1) / 4 == nch && p - 4 * nch < 4) return i;
    } else if (type == 3) {
      // Here they come in threes, all accepted: 4 to 6 belong to beam 1.
      const int32_t f = MRegWChr(26 + i);
      if (f > 0 && (f - 1) / 3 == nch) return i;
    }
  }
  return -1;
}

// Has to precede FindUnOut, which looks only at the image.
bool OvDK7xxC::ReadOutCfg() {
  const Group groups[] = {
      {Bank::WChr, 9, 2, 8}, {Bank::WChr, 27, 2, 26}, {Bank::WChr, 36, 2, 35}, {Bank::WSng, 49152, 2, 0}};
  return ReadGroups(groups);
}

int32_t OvDK7xxC::CheckConfig() {
  if (ReadRInt(26, 2, RChr.From(26)) <= 0) return 0;
  const int32_t n = MRegRChr(26);
  // The second figure must be one less than the count: 4 with 3 passes, 4 with 2 brings up the
  // box.
  if (n == MRegRChr(27) + 1 && (n == 3 || n == 4)) return n;
  ui::MsgBox(std::string("        В Н И М А Н И Е ! ! !") + ui::vbCrLf + ui::vbCrLf +
                 "В прибор записана недопустимая конфигурация!" + ui::vbCrLf + ui::vbCrLf +
                 "Прибор следует отправить на производство для перезагрузки ПО!",
             ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal, "");
  return 0;
}

std::optional<int32_t> OvDK7xxC::Beams(OvSensor& snr) {
  int32_t n = snr.Feature();
  // A count above 4 is no more a 7xx than one below 3: the image holds four beams.
  if (n < 3 || n > 4) n = CheckConfig();
  if (n < 3) return std::nullopt;
  // Stored in the row so that later calls, and the window's read, need not ask the meter again.
  snr.Feature(n);
  return n;
}

// ---------------------------------------------------------------------------------------------------- contract
int32_t OvDK7xxC::DevVer(std::string& dname) { return static_cast<int32_t>(mc::VersionNumber(dname, "77.", 3, 8)); }

bool OvDK7xxC::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  rv = false;
  rw = true;
  ur = -1;
  const int32_t n = CheckConfig();
  if (n == 0) {
    lv = 0;
    cm.clear();
    return false;
  }
  // CheckConfig returns only 0, 3 or 4, so the mask is taken here for 3 or 4 alone.
  lv = *mc::ChannelMask(n);
  cm = n == 3 ? "ДК733" : "ДК744";
  return true;
}

void OvDK7xxC::ViewDev(OvSensor& snr) {
  // The window's read takes its beam count from the row's Feature, so the count must be settled
  // before opening.
  if (!Beams(snr)) return;
  ShowView(snr);
}

bool OvDK7xxC::ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const auto j = RowChannel(snr);
  // A row without a channel stops here before the meter is asked for its configuration.
  const auto n = j ? Beams(snr) : std::nullopt;
  if (!n) return false;
  if (FlagAll && FlagDmr) {
    if (ReadWSng(kDk7InnerReg, *n, WSng.From(kDk7InnerElem)) <= 0) return false;
    TakeSnapshot(snr.Diameter(), MRegWSng(kDk7InnerElem + *j));
    // The beams of one section measure one pipe: the row's beam is the measure of the others.
    const float own = MRegWSng(kDk7InnerElem + *j);
    bool differ = false;
    for (int32_t b = 0; b < *n; ++b) differ = differ || MRegWSng(kDk7InnerElem + b) != own;
    // Writing cures the difference because WriteRSV puts the row's diameter into every beam.
    if (differ)
      ui::MsgBox(std::string("Значения внутреннего диаметра") + ui::vbCrLf + "для разных каналов различаются" +
                     ui::vbCrLf + "Для исправления ошибки нажмите кнопку \"Записать\".",
                 ui::vbOKOnly | ui::vbExclamation, "");
  }
  if (FlagAll) {
    if (!ReadOutCfg()) return false;
    const int32_t u = FindUnOut(*j);
    snr.UnOutN(u);
    // A stored 5000 becomes 5 in the row; a beam without an output shows 0.
    TakeSnapshot(snr.ImpulseWOut(), u < 0 ? 0.0f : MRegWSng(u) / 1000);
  }
  snr.DrtRealVal(1);
  snr.Direction(1);
  const int32_t blk = 52 + 32 * *j;
  if (ReadWSng(49296 + 96 * *j, 1, WSng.From(blk + kDk7K)) <= 0) return false;
  if (ReadWSng(49306 + 96 * *j, 1, WSng.From(blk + kDk7P)) <= 0) return false;
  TakeKP(snr, MRegWSng(blk + kDk7K), MRegWSng(blk + kDk7P), series_.calcMode, std::nullopt);
  return true;
}

// Steps are sent one after another and the first failure ends the method, so groups already
// written stay in the meter.
std::optional<bool> OvDK7xxC::WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) {
  const auto j = RowChannel(snr);
  const auto n = j ? Beams(snr) : std::nullopt;
  if (!n) return false;
  if (FlagAll && FlagDmr) {
    // Read afresh, so that the comparison below is with the meter's present values and an
    // unchanged diameter sends nothing.
    if (ReadWSng(kDk7InnerReg, *n, WSng.From(kDk7InnerElem)) <= 0) return false;
    const float d = snr.DiameterVal();
    bool changed = false;
    for (int32_t b = 0; b < *n; ++b) {
      if (MRegWSng(kDk7InnerElem + b) == d) continue;
      MRegWSng(kDk7InnerElem + b, d);
      changed = true;
    }
    if (changed) {
      if (WriteWSng(kDk7InnerReg, *n, WSng.From(kDk7InnerElem)) <= 0) return false;
      // Defaults are looked up only after a diameter change, so bases entered by hand survive
      // other writes.
      const auto a = static_cast<float>(drv::DnTabNearest(15, d));
      const auto base = static_cast<float>(drv::DnTabNearest(16, d));
      // A zero means the table has no default; the old bases then stay, the user is told, and the
      // rest of the write goes on.
      if (a != 0 && base != 0) {
        for (int32_t b = 0; b < *n; ++b) {
          MRegWSng(kAxialElem + b, a);
          MRegWSng(kBaseElem + b, base);
        }
        if (WriteWSng(kAxialReg, *n, WSng.From(kAxialElem)) <= 0) return false;
        if (WriteWSng(kBaseReg, *n, WSng.From(kBaseElem)) <= 0) return false;
      } else {
        ui::MsgBox(std::string("Для выбранного типоразмера не заданы значения") + ui::vbCrLf +
                       "по умолчанию для осевой базы и базы прибора." + ui::vbCrLf +
                       "Воспользуйтесь, пожалуйста, кнопкой \"Дополнительно\"," + ui::vbCrLf +
                       "чтобы ввести значения этих параметров вручную.",
                   ui::vbOKOnly | ui::vbExclamation, "");
      }
    }
  }
  if (FlagAll) {
    if (ReadWInt(78, 1, WChr.From(69)) <= 0) return false;
    if (ReadWSng(49152, 2, WSng.From(0)) <= 0) return false;
    const float p1 = snr.ImpulseWOutVal() * 1000;
    // Zero here gives both outputs the same weight; otherwise only the output recorded in the row
    // is changed.
    if (MRegWChr(69) == 0) {
      if (MRegWSng(0) != p1 || MRegWSng(1) != p1) {
        MRegWSng(0, p1);
        MRegWSng(1, p1);
        if (WriteWSng(49152, 2, WSng.From(0)) <= 0) return false;
      }
    } else if (const int32_t u = snr.UnOutN(); u >= 0 && u <= 1 && MRegWSng(u) != p1) {
      MRegWSng(u, p1);
      if (WriteWSng(49152 + 2 * u, 1, WSng.From(u)) <= 0) return false;
    }
  }
  const int32_t blk = 52 + 32 * *j;
  MRegWSng(blk + kDk7K, snr.KVal());
  MRegWSng(blk + kDk7P, snr.PVal());
  // K and P are sent even when unchanged, in two writes because their registers are not adjacent.
  if (WriteWSng(49296 + 96 * *j, 1, WSng.From(blk + kDk7K)) <= 0) return false;
  return WriteWSng(49306 + 96 * *j, 1, WSng.From(blk + kDk7P)) > 0;
}
