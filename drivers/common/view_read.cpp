/*
 * Runs a window's read of its meter and keeps the table colours in step with the result. ViewRead
 * opens the line if needed, hides the unread look, calls the read, and on failure shows the look,
 * lets a hung-up line go and reports the reason. UnreadLook saves colours in Show and returns them
 * in Hide, so the two must alternate, which shown_ enforces. TableLooks holds one such look for
 * each table, keyed by its address.
 */
#include "drivers/common/view_read.h"

#include <algorithm>
#include <string>

#include "controls/panel/editprm.h"
#include "controls/rowedit/qrnedit.h"
#include "link/rs232qrn.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace drv {

namespace {
// A null line gives an empty reason, and the box still appears.
void ReadFailedBox(const RS232QRN* line, ReasonPlace place, const char* title) {
  namespace ui = stx::ui;
  const std::string text = "Ошибка при чтении из прибора.";
  const std::string reason = line ? line->ErrMsg() : std::string();
  const std::string shown = place == ReasonPlace::After ? text + stx::vbCrLf + stx::vbCrLf + reason
                                                        : reason + stx::vbCrLf + stx::vbCrLf + text;
  ui::MsgBox(shown, ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, title);
}
}  // namespace

void UnreadLook::Show() {
  // Saving again here would record the no-information colours as the originals, and Hide could
  // never bring the real ones back.
  if (shown_) return;
  kept_.assign(tables_.size(), {});
  for (size_t t = 0; t < tables_.size(); ++t) {
    QRNEdit& table = *tables_[t];
    Kept& kept = kept_[t];
    // The rows' colours first: a table's colour repaints its rows.
    const int32_t n = table.ItemCount();
    for (int32_t i = 0; i < n; ++i) kept.rows.push_back(table.ItemColorVal(i));
    kept.value = table.ColorValue();
    kept.lock = table.ColorValueLock();
    // One colour, chosen from the table's value colour, serves values, locked values and rows
    // alike: 0xFFFFFF gives 0x000000, anything else gives white.
    const stx::ui::Color none = NoInformation(kept.value);
    table.ColorValue(none);
    table.ColorValueLock(none);
    for (int32_t i = 0; i < n; ++i) table.ItemColorVal(i, none);
  }
  keptPanels_.clear();
  for (OvEditPr::EditPrm* panel : panels_) {
    keptPanels_.push_back(panel->ColorValue());
    panel->ColorValue(NoInformation(panel->ColorValue()));
  }
  shown_ = true;
}

void UnreadLook::Hide() {
  if (!shown_) return;
  for (size_t t = 0; t < tables_.size(); ++t) {
    QRNEdit& table = *tables_[t];
    const Kept& kept = kept_[t];
    // The table's colours go back before the rows', because setting them repaints the rows.
    table.ColorValue(kept.value);
    table.ColorValueLock(kept.lock);
    // A table filled anew since has rows of its own: only those it still has get their colour back.
    const int32_t n = std::min<int32_t>(table.ItemCount(), static_cast<int32_t>(kept.rows.size()));
    for (int32_t i = 0; i < n; ++i) table.ItemColorVal(i, kept.rows[static_cast<size_t>(i)]);
  }
  for (size_t p = 0; p < panels_.size(); ++p) panels_[p]->ColorValue(keptPanels_[p]);
  kept_.clear();
  keptPanels_.clear();
  shown_ = false;
}

UnreadLook& TableLooks::Of(QRNEdit& table) {
  Held& held = looks_[&table];
  if (!held.look) held.look = std::make_unique<UnreadLook>(std::vector<QRNEdit*>{&table});
  // Refreshed at each call, so that Drop compares against the latest count and not the one at
  // creation.
  held.rows = table.ItemCount();
  return *held.look;
}

void TableLooks::Drop(QRNEdit& table) {
  const auto it = looks_.find(&table);
  if (it == looks_.end()) return;
  // An address can be reused by a new table, so a differing row count means the colours are
  // discarded, not restored.
  if (it->second.rows == table.ItemCount()) it->second.look->Hide();
  looks_.erase(it);
}

bool ViewRead(const std::shared_ptr<RS232QRN>& line, const std::function<bool()>& read,
              const std::function<void()>& unread, UnreadLook* look, ReasonPlace place, const char* title) {
  // Without a line there is nothing to open and read is still called.
  bool ok = !line || line->DevStart(line->TotalTM(), line->InterTM());
  if (ok) {
    if (look) look->Hide();
    ok = read();
  }
  if (ok) return true;
  // unread runs before Show, so rows it changes are recoloured too. If the line did not open, a
  // look already shown simply stays.
  if (unread) unread();
  if (look) look->Show();
  // Held open, a vanished adapter's node stays taken, and the adapter plugged in again comes back under another
  // name; the reason stays with the line for the box.
  if (line && line->IsOpen() && line->SerialPort().HungUp()) line->DevStop();
  ReadFailedBox(line.get(), place, title);
  return false;
}

}  // namespace drv
