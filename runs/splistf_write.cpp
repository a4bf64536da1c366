// The write of the chosen K and P into the current device: over the device line when the row's range use is still
// undefined, through the range window otherwise.
#include <memory>
#include <string>

#include "base/lists.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/ovsensor.h"
#include "link/pause.h"
#include "link/rs232qrn.h"
#include "link/windows/rangef.h"
#include "params/paramc.h"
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

// K and P of a row as they were before a write, to be put back when the device did not take the new pair: the
// row, and every journal record made afterwards, must carry the pair that the device really holds.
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

}  // namespace

void SplListF::WriteToDevice() {
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return;
  lblTtl[kWrite].BackColor(highlightColor_);
  if (result_ >= 0) {
    const bool overLine = dev->UseRangePrj() == -1;
    RangeF* range = overLine ? nullptr : (Hooks().RangeWin ? Hooks().RangeWin() : nullptr);
    // Without the range window a row with ranges has no way into the device: the row keeps its pair.
    if (overLine || range) {
      const RowPair before(*dev);
      dev->KVal(static_cast<float>(k_));
      dev->PVal(static_cast<float>(p_));
      const bool written = overLine ? WriteOverLine(*dev) : WriteThroughRange(*dev);
      if (!written) before.Restore(*dev);
      if (const int32_t row = RowOf(*dev); row > 0) DevCoreCall::TableUpdateRow(*dev, row);
      DevCoreCall::TabWinUpdateRow(-1);
      SrvTmOut::Pause(100);
    }
  }
  if (IsLoaded()) lblTtl[kWrite].BackColor(normalColor_);
}

bool SplListF::WriteOverLine(OvSensor& dev) {
  RS232QRN& line = DevLine();
  line.BaudRate(dev.BdRate());
  if (dev.RSmode() == 0 || dev.Connected() == 0) return false;
  if (!DevConM::SwitchDevice(dev)) return false;
  bool written = false;
  if (!line.DevStart(dev.TotalTM(), dev.InterTM())) {
    // A port held elsewhere was reported by the line itself.
    if (!line.ErrMsg().empty()) ui::MsgBox(line.ErrMsg(), ui::vbExclamation | ui::vbSystemModal, kWriteTitle);
  } else {
    const int16_t connect = dev.CheckConnect(true);
    if (connect > 0) {
      ui::MsgBox("Ошибочное подключение", ui::vbExclamation | ui::vbSystemModal);
    } else if (connect == 0) {
      switch (dev.WrtSts()) {
        case -1:
          ui::MsgBox("Ошибка связи с прибором", ui::vbOKOnly);
          break;
        case 0:
          written = dev.WriteRSV(false, false);
          if (written) dev.ReadRSV(false, false);
          break;
        default:
          ui::MsgBox("Устройство защищено от записи", ui::vbExclamation | ui::vbSystemModal);
          break;
      }
    }
    line.DevStop();
  }
  DevConM::CloseChannel();
  return written;
}

bool SplListF::WriteThroughRange(OvSensor& dev) {
  RangeF* range = Hooks().RangeWin ? Hooks().RangeWin() : nullptr;
  if (!range) return false;
  const bool oneRangeForward = dev.UseRangePrj() == 0 && !dev.Reverse();
  // The range window reports its own failures; a write it could not make leaves the row with the pair the device
  // still holds.
  if (SplPubV::Lists().CalcType == 7 && oneRangeForward) {
    double cK = k_, cP = p_, cDiv = 1 + CurErrSet() / 100;
    return range->WriteAllKP(cK, cP, cDiv);
  }
  range->CoeffK(static_cast<float>(k_));
  range->CoeffP(static_cast<float>(p_));
  return range->WritePrm();
}
