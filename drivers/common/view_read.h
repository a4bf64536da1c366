#pragma once
// The course every window's read of its meter takes, whatever the family, a service window's own read and a range
// table's (in the range window or a service window) alike: a read that fails is told in one box, the window stops
// showing what it holds as the meter's values, and a line whose device is gone (an unplugged adapter, a meter
// switched off on its own line) is let go at once rather than held until the window closes. A unit of its own so
// that no window reads its meter past these rules.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/types.h"

class QRNEdit;
class RS232QRN;
namespace OvEditPr {
class EditPrm;
}

namespace drv {

// Where a window's failure box puts the line's reason: after its text (most families) or before it.
enum class ReasonPlace { After, Before };

// The values of a window's tables that no read stands behind: drawn in the colour of a value without information,
// so that what the last good read left is not taken for the meter's answer now. The values stay: a table cleared
// would write zeros into the meter at its next "Записать", where one left as the last read had it writes nothing.
// The tables' own value colours are taken too, so that clearing the edit marks keeps the look; each row's and
// table's colour is kept and given back before the next read, which then marks the rows as it always does.
class UnreadLook {
 public:
  // A value without information is white on the tables' light grounds. A table that draws its read values white
  // already (the range tables on their dark ground) would show a failed read exactly as a good one: there the values
  // go black, which reads as well as white on that ground and is none of the table's other colours (white read
  // values, light grey locked ones, red edits).
  static constexpr stx::ui::Color kNoInformation = 0xFFFFFF;
  static constexpr stx::ui::Color kNoInformationOnDark = 0x000000;
  // The colour of a value without information in a table whose read values are drawn in valueColour.
  static constexpr stx::ui::Color NoInformation(stx::ui::Color valueColour) {
    return valueColour == kNoInformation ? kNoInformationOnDark : kNoInformation;
  }
  // tables and panels: the window's row tables and parameter panels whose values come from the meter (a panel has
  // one colour for all its values); they must outlive the look.
  explicit UnreadLook(std::vector<QRNEdit*> tables, std::vector<OvEditPr::EditPrm*> panels = {})
      : tables_(std::move(tables)), panels_(std::move(panels)) {}
  // Every row of every table in its no-information colour (a second call keeps the first one's colours).
  void Show();
  // The kept colours back; nothing when the look is not shown.
  void Hide();
  bool Shown() const { return shown_; }

 private:
  std::vector<QRNEdit*> tables_;
  std::vector<OvEditPr::EditPrm*> panels_;
  struct Kept {
    stx::ui::Color value = 0, lock = 0;
    std::vector<stx::ui::Color> rows;
  };
  std::vector<Kept> kept_;
  std::vector<stx::ui::Color> keptPanels_;
  bool shown_ = false;
};

// The looks of the range tables a driver reads, one for each table it built (the range window's and a service
// window's), so that a failed read of one table leaves the other's colours alone and the next good read of a table
// gives back what its own failure took.
class TableLooks {
 public:
  // The look of table, made at its first use.
  UnreadLook& Of(QRNEdit& table);
  // A table about to be built anew: its kept colours given back and its look forgotten. A table made since at the
  // place of one gone (its rows not those the look was taken with) gets nothing of the other's colours.
  void Drop(QRNEdit& table);

 private:
  struct Held {
    std::unique_ptr<UnreadLook> look;
    int32_t rows = 0;  // the table's rows when the look was last asked for
  };
  std::map<const QRNEdit*, Held> looks_;
};

// Runs a service window's read on line. A line let go by an earlier failure, or one whose device has hung up, is
// opened anew first (with the time-outs it had), so that a device that is back is read; when it cannot be opened,
// read is not called. A look shown by an earlier failure is taken away before read. On failure: unread and the look
// put the window's values into their unread state (nothing of the last read is shown as if read again), a line whose
// far end has hung up is closed, and a box titled title ("ParamDevRead" for a window's own read, "ReadRange" for
// a range table's) says "Ошибка при чтении из прибора." with the line's reason. The read's result.
bool ViewRead(const std::shared_ptr<RS232QRN>& line, const std::function<bool()>& read,
              const std::function<void()>& unread = {}, UnreadLook* look = nullptr,
              ReasonPlace place = ReasonPlace::After, const char* title = "ParamDevRead");

}  // namespace drv
