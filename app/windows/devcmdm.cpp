#include "app/windows/devcmdm.h"

#include <algorithm>
#include <memory>

#include "app/core/orvantgf.h"
#include "app/core/ovtabf.h"
#include "app/core/splmainf.h"
#include "app/core/tabprmc.h"
#include "base/lists.h"
#include "base/splpubv.h"
#include "config/devrows.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/ui.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"

namespace ui = stx::ui;

namespace DevCmdM {

namespace {

// The device-table window while it shows a view (nullptr otherwise): commands never load it by touching it.
OvTabF* TableWindow() {
  auto& main = MainWin();
  OvTabF* w = main ? main->FrmDevTab() : nullptr;
  if (!w || !w->IsLoaded() || w->Unloading() || !w->TableShown()) return nullptr;
  return w;
}

// The row of the current row number, when there is one.
std::shared_ptr<OvSensor> CurrentRow() {
  const int32_t r = CurRow();
  auto& rows = DevRows();
  if (r < 1 || r > DevRowCount() || r >= static_cast<int32_t>(rows.size())) return nullptr;
  return rows[static_cast<size_t>(r)];
}

// The current row's cells rewritten: its matrix row, then the window's current grid row.
void RewriteCurrentRow(OvSensor& row) {
  if (auto table = DevTable()) table->UpdateRow(row, CurRow());
  if (OvTabF* w = TableWindow()) w->UpdateRow(-1);
}

int32_t LinkMask(int32_t link) {
  if (link < 1 || link > 32) return 0;
  return SplPubV::Lists().BitMasks[static_cast<size_t>(link - 1)];
}

// 1 + the number of the lowest bit set, 0 for none.
int32_t LowestLink(uint32_t bits) {
  for (int32_t i = 0; i < 32; ++i)
    if (bits & (1u << i)) return i + 1;
  return 0;
}

// Links of the same physical device held by its other rows; false when those rows hold a link that is missing,
// out of range, taken twice or not among the device's variants.
bool LinksOfOtherRows(const OvSensor& dev, uint32_t variants, uint32_t& used) {
  used = 0;
  const std::string code = dev.DevIdCode();
  auto& rows = DevRows();
  for (int32_t i = 1; i <= DevRowCount() && i < static_cast<int32_t>(rows.size()); ++i) {
    const OvSensor* v = rows[static_cast<size_t>(i)].get();
    if (!v || v == &dev || v->DevIdCode() != code) continue;
    const uint32_t m = static_cast<uint32_t>(LinkMask(v->Link()));
    if (m == 0 || (used & m) != 0 || (variants & m) == 0) return false;
    used |= m;
  }
  return true;
}

}  // namespace

CopyBuffer& Buffer() {
  static CopyBuffer buffer;
  return buffer;
}

void Register() {
  Buffer() = CopyBuffer{};
  SetToolCommand(ToolCommand);
}

void ToolCommand(int32_t& Index) {
  switch (Index) {
    case kConnect: Connect(); break;
    case kRead:
    case kService: DevConM::DevCmd(CurDev(), Index); break;
    case kWrite: {
      // The coefficient rule's boxes carry the tool's caption.
      const KPGuard::Command command("Записать");
      DevConM::DevCmd(CurDev(), Index);
      break;
    }
    case kRts: Rts(); break;
    case kCopy: Copy(); break;
    case kPaste: Paste(); break;
    case kRestore: Restore(); break;
    case kClear: ClearRow(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------------- connect

namespace {

// The connect of the row after its identification: the link among those the device offers and its other rows
// leave free, the group, and the first reading. True when the row was read; false after its box.
bool BindRow(OvSensor& dev) {
  const uint32_t variants = static_cast<uint32_t>(dev.LinkVar());
  uint32_t used = 0;
  if (!LinksOfOtherRows(dev, variants, used)) {
    ui::MsgBox("Обнаружены ошибки в предыдущих подключениях", ui::vbSystemModal);
    dev.Clear(false);
    return false;
  }
  const uint32_t free = variants ^ used;
  const uint32_t own = static_cast<uint32_t>(LinkMask(dev.Link()));
  const uint32_t wanted = own != 0 ? own : free;
  const int32_t chosen = LowestLink(free & wanted);
  if (chosen == 0) {
    ui::MsgBox("Ошибочное подключение", ui::vbSystemModal);
    dev.Clear(false);
    return false;
  }
  CfgGlobals& g = Cfg();
  dev.Link(chosen);
  if (dev.Connected() == 2) {
    dev.ErrSet(chosen == 2 ? g.ErrLimitNok2 : g.ErrLimitNok1);
  } else {
    dev.ErrSet(0);
  }
  if (dev.GrNum() != 0) {
    g.LastGroupNum = dev.GrNum();
  } else {
    if (dev.GrpDflt() > 0) g.LastGroupNum = dev.GrpDflt();
    dev.GrNum(g.LastGroupNum);
  }
  const bool read = dev.ReadRSV(true, true);  // a failure is told by the reading
  dev.CoeffP0(SplPubV::SingleReading(dev.PVal()));
  if (dev.UseRangePrj() == 0 && dev.UseRangeDev() > 0) dev.UseRangePrj(1);
  return read;
}

}  // namespace

void Connect() {
  if (auto dev = CurDev()) {
    dev->Clear(false);
    DevLine().BaudRate(dev->BdRate());
    bool connected = false;
    if (DevConM::SetConnect(*dev)) {
      connected = BindRow(*dev);
      // SetConnect left the line open on the device's channel for the first reading.
      DevLine().DevStop();
      CounterUnit().ChOpen(OpenChannel(), 0);
    }
    if (!connected) {
      // Every connect that did not read the row has been told (by the identification, the link choice, the
      // reading or the counter unit), and the row has forgotten its meter: left on, with the cleared pulse weight
      // of 1 and no K and P, the next run would take it and record a plausible-looking wrong error. It leaves the
      // runs, its pulse weight empty, until a connect reads it, whether it was connected before or not.
      dev->GrNum(0);
      dev->ImpulseWOutTxt("");
    }
    RewriteCurrentRow(*dev);
  }
  if (OvTabF* w = TableWindow(); w && w->Visible()) {
    w->InputActivate();
    w->Grid.SetFocus();
  }
}

// ---------------------------------------------------------------------------------------------------- RTS

void Rts() {
  auto dev = CurDev();
  if (!dev) return;
  const int16_t delay = Cfg().RtsDelay;
  const std::string question = std::string("В регистр \"Задержка ответа\"") + ui::vbCrLf +
                               "будет записано стандартное значение (" + std::to_string(delay) + "мс)." +
                               ui::vbCrLf + "Записать?";
  if (ui::MsgBox(question, ui::vbYesNo | ui::vbSystemModal, "Запись параметра \"Задержка ответа\"") != ui::vbYes)
    return;
  const int32_t channel = dev->ConChIndex() != 0 ? CommonLinkCh()[static_cast<size_t>(dev->ConChIndex() - 1)]
                                                 : dev->ConChannel();
  // The delay is a register of the devices on the common RS-485 link: the channel opens in that mode whatever the
  // row's own link kind.
  ImpCntC& unit = CounterUnit();
  unit.ChOpen(channel, ChModeByLink()[1]);
  if (OpenChannel() <= 0) return;
  RS232QRN& line = DevLine();
  line.BaudRate(dev->BdRate());
  if (line.DevStart(-1, -1)) {
    int16_t standard = delay;
    SplPubV::WriteRtsDelay(standard);
    line.DevStop();
  } else {
    line.TellStartFailure("RTS");
  }
  unit.ChOpen(OpenChannel(), 0);
}

// ---------------------------------------------------------------------------------------------------- rows

void Copy() {
  auto dev = CurDev();
  if (!dev) return;
  CopyBuffer& b = Buffer();
  b.DiameterTxt = dev->DiameterTxt();
  b.ImpulseWOutTxt = dev->ImpulseWOutTxt();
  b.KTxt = dev->KTxt();
  b.PTxt = dev->PTxt();
  b.SignalMode = dev->SignalMode();
  b.Imin = dev->Imin();
  b.Imax = dev->Imax();
  b.QminForI = dev->QminForI();
  b.QmaxForI = dev->QmaxForI();
}

void Paste() {
  // Without a current row there is no selection to paste over.
  if (!CurrentRow()) return;
  OvTabF* w = TableWindow();
  if (!w) return;
  const CopyBuffer& b = Buffer();
  const auto& modes = SignalModeNames();
  const std::string modeName = b.SignalMode >= 0 && b.SignalMode < static_cast<int32_t>(modes.size())
                                   ? modes[static_cast<size_t>(b.SignalMode)]
                                   : std::string();
  auto table = DevTable();
  auto& rows = DevRows();
  const ColumnIds& c = Columns();
  const int32_t first = std::min(w->Grid.Row(), w->Grid.RowSel());
  const int32_t last = std::max(w->Grid.Row(), w->Grid.RowSel());
  for (int32_t i = first; i <= last; ++i) {
    const int32_t r = w->DRow(i);
    if (r < 1 || r > DevRowCount() || r >= static_cast<int32_t>(rows.size())) continue;
    OvSensor* row = rows[static_cast<size_t>(r)].get();
    if (!row || row->EntryNum() < 0) continue;
    if (table) {
      table->Item(r, c.ColDiameter, b.DiameterTxt);
      table->Item(r, c.ColImpulseWOut, b.ImpulseWOutTxt);
      table->Item(r, c.ColKprm, b.KTxt);
      table->Item(r, c.ColPprm, b.PTxt);
      table->Item(r, c.ColSignalMode, modeName);
    }
    row->Text(c.ColDiameter, b.DiameterTxt);
    row->Text(c.ColImpulseWOut, b.ImpulseWOutTxt);
    row->Text(c.ColKprm, b.KTxt);
    row->Text(c.ColPprm, b.PTxt);
    row->SignalMode(b.SignalMode);
    row->Imin(b.Imin);
    row->Imax(b.Imax);
    row->QminForI(b.QminForI);
    row->QmaxForI(b.QmaxForI);
    w->UpdateRow(i);
  }
}

void Restore() {
  auto row = CurrentRow();
  if (!row) return;
  const auto& saved = DevRowSaveStr();
  const size_t r = static_cast<size_t>(CurRow());
  if (r >= saved.size()) return;
  row->SaveStr(saved[r]);
  RewriteCurrentRow(*row);
}

void ClearRow() {
  auto dev = CurDev();
  if (!dev) return;
  dev->Clear(true);
  RewriteCurrentRow(*dev);
}

}  // namespace DevCmdM
