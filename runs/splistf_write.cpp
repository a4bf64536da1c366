// The write of the chosen K and P into the current device: over the device line when the row's range use is still
// undefined, through the range window otherwise.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "base/lists.h"
#include "base/splpubv.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/devicedriver.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/pause.h"
#include "link/rs232qrn.h"
#include "link/windows/rangef.h"
#include "params/paramc.h"
#include "platform/basic/numeric.h"
#include "platform/ui/services.h"
#include "runs/splistf.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kWriteTitle = "Запись в прибор";

// The row number of a device record in the device table, 0 when it is no row.
int32_t RowOf(const OvSensor& dev) {
  const auto& rows = DevRows();
  for (int32_t i = 1; i <= DevRowCount() && i < static_cast<int32_t>(rows.size()); ++i)
    if (rows[static_cast<size_t>(i)].get() == &dev) return i;
  return 0;
}

// K and P of a row as they were before a write, to be put back when the write never reached the device: the row,
// and every journal record made afterwards, must carry the pair that the device really holds.
class RowPair {
 public:
  explicit RowPair(const OvSensor& dev)
      : kCur_(dev.Kprm()->ValueCur()),
        kPrev_(dev.Kprm()->ValuePrev()),
        pCur_(dev.Pprm()->ValueCur()),
        pPrev_(dev.Pprm()->ValuePrev()),
        mainK_(dev.MainK()),
        mainP_(dev.MainP()) {}
  void Restore(OvSensor& dev) const {
    // Each let moves the current value into the previous one: the older value first, so both come back.
    dev.Kprm()->SetValueCur(kPrev_);
    dev.Kprm()->SetValueCur(kCur_);
    dev.Pprm()->SetValueCur(pPrev_);
    dev.Pprm()->SetValueCur(pCur_);
    dev.MainK(mainK_);
    dev.MainP(mainP_);
  }

 private:
  OvLbMod::PrmValue kCur_, kPrev_, pCur_, pPrev_;
  std::string mainK_, mainP_;
};

// A write that failed after it reached the device may have left it with the new K and the old P, or any part of
// the pair: when the device cannot be read back either, the row holds no pair at all (as a cleared row does), so
// that no fit and no journal record takes a pair the device may not hold.
void ForgetPair(OvSensor& dev) {
  dev.Kprm()->SetText("");
  dev.Pprm()->SetText("");
  dev.MainK("");
  dev.MainP("");
  dev.ForgetMeterPair();
}

// The pair into the row's cells as the row's write sends it: a value and a text that stand for one number (the
// text of a single is its seven digits, the value would be the single itself), so that every driver sends the same
// pair, by value or by text.
void SetRowPair(OvSensor& dev, double k, double p) {
  dev.KVal(static_cast<float>(k));
  dev.PVal(static_cast<float>(p));
  dev.KTxt(dev.KTxt());
  dev.PTxt(dev.PTxt());
}

// The rule every door that writes a pair keeps (KPGuard::TakenAsSent), under this window's title.
bool TakenAsSent(const OvSensor& dev, float sentK, float sentP) {
  return KPGuard::TakenAsSent(dev, sentK, sentP, kWriteTitle);
}

// After a write whose replies did not all come: the rule every door keeps (KPGuard::SayWhatTheMeterHolds).
bool SayWhatTheMeterHolds(const OvSensor& dev, float sentK, float sentP) {
  return KPGuard::SayWhatTheMeterHolds(dev, sentK, sentP, kWriteTitle);
}

// The coefficient's name in the window: the sound-speed method calls its K "ФС".
const char* KName(bool soundSpeed) { return soundSpeed ? "ФС" : "K"; }

static_assert(SplListF::kKChangeAsked == KPGuard::kFarRatio, "the window states the rule's bound");

}  // namespace

std::string SplListF::NoKText(bool calculated, bool soundSpeed) {
  if (calculated) return std::string("Выбранные точки не определяют коэффициент ") + KName(soundSpeed) + ".";
  return std::string("Коэффициент ") + KName(soundSpeed) + " должен быть больше 0.";
}

std::string SplListF::FarKQuestion(double held, double written, bool soundSpeed) {
  return KPGuard::FarQuestion(held, written, KName(soundSpeed));
}

void SplListF::WriteToDevice() {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return;
  // The lower writes check the pair again under this window's title, and take the far K agreed to here.
  KPGuard::Command command(kWriteTitle);
  lblTtl[kWrite].BackColor(highlightColor_);
  const bool sound = SplPubV::Lists().CalcType == 9;
  const double k = k_, p = p_;
  bool go = result_ >= 0;
  if (result_ == CalcKPC::kNoK || (go && !std::isfinite(static_cast<float>(p)))) {
    ui::MsgBox(NoKText(calcFlag_ != 0, sound), ui::vbExclamation | ui::vbSystemModal, kWriteTitle);
    go = false;
  }
  if (result_ < 0 && result_ != CalcKPC::kNoK) SayNoPair();
  if (go) {
    const bool overLine = dev->UseRangePrj() == -1;
    // The K compared is the meter's own where the row shows another (typed or pasted): that is the one the write
    // replaces.
    const double heldK = dev->RunK(), heldP = dev->RunP();
    const RowPair before(*dev);
    // Over the line the pair goes out from the row's cells, whose text rounds it to seven digits (and the BitBus
    // meters are sent that text): the pair judged and let is the row's as its cells then stand, the one the meter
    // will get and the row's own write finds let. Through the range window it goes as the singles it is given.
    double sentK = static_cast<float>(k), sentP = static_cast<float>(p);
    if (overLine && KPGuard::Refusal(k, KName(sound)).empty()) {
      SetRowPair(*dev, k, p);
      sentK = KPGuard::ShownValue(dev->KTxt());
      sentP = KPGuard::ShownValue(dev->PTxt());
    }
    // The coefficient rule of every write into a meter; a fitted K it refuses is told as the fit's. The lower writes
    // judge with this window's context.
    const KPGuard::PairContext ctx = PairContextOf(*dev);
    command.Context(ctx);
    const auto let = [&] {
      return KPGuard::LetPair(dev.get(), heldK, heldP, sentK, sentP, KName(sound), "P", ctx,
                              calcFlag_ != 0 ? NoKText(true, sound) : std::string()) &&
             // The boxes let the window system run: the device may have been deselected, or the pair recalculated,
             // meanwhile.
             CurDev() == dev && k_ == k && p_ == p;
    };
    // Over the line the pair is judged once the meter is found to take a write, as the device table's write does: a
    // meter protected from writing is told so, not first asked about a pair it will not get. A value no meter can
    // hold is refused first all the same, without a word to the meter.
    if (!overLine) {
      go = let();
    } else if (static_cast<float>(sentK) != static_cast<float>(heldK) &&
               !KPGuard::Refusal(sentK, KName(sound)).empty()) {
      go = KPGuard::LetPair(dev.get(), heldK, heldP, sentK, sentP, KName(sound), "P", ctx,
                            calcFlag_ != 0 ? NoKText(true, sound) : std::string());
    } else if (static_cast<float>(sentP) != static_cast<float>(heldP)) {
      go = KPGuard::LetP(sentP);
    }
    RangeF* range = overLine ? nullptr : (Hooks().RangeWin ? Hooks().RangeWin() : nullptr);
    // Without the range window a row with ranges has no way into the device: the row keeps its pair.
    if (go && (overLine || range)) {
      if (!overLine) {
        dev->KVal(static_cast<float>(k_));
        dev->PVal(static_cast<float>(p_));
      }
      const WriteEnd end = overLine ? WriteOverLine(*dev, let) : WriteThroughRange(*dev);
      if (end == WriteEnd::NotSent) before.Restore(*dev);
      if (end == WriteEnd::Unknown) ForgetPair(*dev);
      if (const int32_t row = RowOf(*dev); row > 0) DevCoreCall::TableUpdateRow(*dev, row);
      DevCoreCall::TabWinUpdateRow(-1);
      SrvTmOut::Pause(100);
    } else if (overLine) {
      before.Restore(*dev);
    }
  }
  if (IsLoaded()) lblTtl[kWrite].BackColor(normalColor_);
}

SplListF::WriteEnd SplListF::WriteOverLine(OvSensor& dev, const std::function<bool()>& let) {
  RS232QRN& line = DevLine();
  line.BaudRate(dev.BdRate());
  if (dev.RSmode() == 0 || dev.Connected() == 0 || !dev.Device()) {
    // The row names no meter on a line (never connected, typed by hand, or of a model this program has no driver
    // for): nothing can take the pair, and the operator must not take the silence for a write.
    ui::MsgBox(std::string("Прибор не подключен: записать коэффициенты некуда.") + stx::vbCrLf +
                   "Подключите прибор (\"Подключить\") и повторите запись.",
               ui::vbExclamation | ui::vbSystemModal, kWriteTitle);
    return WriteEnd::NotSent;
  }
  if (!DevConM::SwitchDevice(dev)) return WriteEnd::NotSent;
  WriteEnd end = WriteEnd::NotSent;
  if (!line.DevStart(dev.TotalTM(), dev.InterTM())) {
    line.TellStartFailure(kWriteTitle);
  } else {
    const int16_t connect = dev.CheckConnect(true);
    // The command's own boxes carry its name, as the line's does: the operator sees which command failed.
    if (connect > 0) {
      ui::MsgBox("Ошибочное подключение", ui::vbExclamation | ui::vbSystemModal, kWriteTitle);
    } else if (connect == 0) {
      switch (dev.WrtSts()) {
        case -1:
          ui::MsgBox("Ошибка связи с прибором", ui::vbOKOnly, kWriteTitle);
          break;
        case DeviceDriver::kWrittenInView:
          ui::MsgBox(DeviceDriver::kWrittenInViewText, ui::vbExclamation | ui::vbSystemModal, kWriteTitle);
          break;
        case 0:
          if (!let()) break;
          // Read back after a failed write as after a good one: the row takes what the device holds now.
          if (const float sentK = dev.KVal(), sentP = dev.PVal();
              const std::optional<bool> written = dev.SendRSV(false, false)) {
            if (*written) {
              end = WriteEnd::Written;
              if (dev.ReadRSV(false, false) && !TakenAsSent(dev, sentK, sentP)) end = WriteEnd::ReadBack;
            } else if (dev.ReadRSV(false, false)) {
              end = SayWhatTheMeterHolds(dev, sentK, sentP) ? WriteEnd::Written : WriteEnd::ReadBack;
            } else {
              // Neither the write's replies nor the read's came: what the meter holds is not known, and the row
              // holds no pair.
              dev.TellWriteFailure();
              end = WriteEnd::Unknown;
            }
          }
          break;
        default:
          ui::MsgBox("Устройство защищено от записи", ui::vbExclamation | ui::vbSystemModal, kWriteTitle);
          break;
      }
    }
    line.DevStop();
  }
  DevConM::CloseChannel();
  return end;
}

SplListF::WriteEnd SplListF::WriteThroughRange(OvSensor& dev) {
  RangeF* range = Hooks().RangeWin ? Hooks().RangeWin() : nullptr;
  if (!range) return WriteEnd::NotSent;
  // The pair as it goes out: the window's own pair may be fitted anew from what the write's read-back gives the row.
  const float sentK = static_cast<float>(k_), sentP = static_cast<float>(p_);
  const bool oneRangeForward = dev.UseRangePrj() == 0 && !dev.Reverse();
  // The range window reports its own failures; the table it reads back after one gives the row what the device
  // holds.
  bool written;
  if (SplPubV::Lists().CalcType == 7 && oneRangeForward) {
    double cK = k_, cP = p_, cDiv = 1 + CurErrSet() / 100;
    written = range->WriteAllKP(cK, cP, cDiv);
  } else {
    range->CoeffK(static_cast<float>(k_));
    range->CoeffP(static_cast<float>(p_));
    written = range->WritePrm();
  }
  // The window reads the table back after a write the meter answered, which gives the row the meter's pair.
  if (written) return TakenAsSent(dev, sentK, sentP) ? WriteEnd::Written : WriteEnd::ReadBack;
  if (!range->Reached()) return WriteEnd::NotSent;
  if (range->ReadPrm()) return SayWhatTheMeterHolds(dev, sentK, sentP) ? WriteEnd::Written : WriteEnd::ReadBack;
  ui::MsgBox(
      "Ошибка связи при чтении прибора" + std::string(stx::vbCrLf) + dev.DevName() + ", зав. №" + dev.DevNumTxt(),
      ui::vbExclamation | ui::vbSystemModal, "ReadPrm");
  return WriteEnd::Unknown;
}
