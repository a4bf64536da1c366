#pragma once
// The rule every calibration coefficient passes on its way into a meter, whichever window sends it: the device
// table's row write, the results window, the range window, a service window's table or command. A meter given a K
// of 0 or below, or one it cannot hold, shows one flow whatever flows, and a K far from the one it holds is more often
// a slip than a meter that needs it; so the rule stands below every window, where the write is made, and each
// window keeps only its own texts.
//
// A command's end redraws the device rows in the device table (ShowDeviceRows): every door reads the pair back into
// its row after a write, so the table then shows what the meter holds, whichever window wrote it.
//
// A refusal and the question are message boxes titled with the command that asked for the write: the window that
// runs a command names it for the command's course with a Command object. Within one command the question is asked
// once for a K: the window that asked it may hand the pair on to a lower write that checks it again.
#include <string>
#include <string_view>
#include <vector>

namespace stx {
class Variant;
}

namespace KPGuard {

// A K more than this many times away from the meter's, either way, is written only when the operator says so.
inline constexpr double kFarRatio = 1.5;
// The title of the boxes while no command is named.
inline constexpr const char* kDefaultTitle = "Запись в прибор";

// Names the command in course while it lives; commands nest, the innermost names the boxes. The outermost one's end
// redraws the device rows (ShowDeviceRows).
class Command {
 public:
  explicit Command(std::string title);
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The innermost command in course; nullptr when none is.
  static Command* Current();
  const std::string& Name() const { return title_; }
  // Whether the operator agreed to write the far K k in this command or one it runs in; Agree records that he did.
  bool Agreed(float k) const;
  void Agree(float k) { agreed_.push_back(k); }

 private:
  std::string title_;
  std::vector<float> agreed_;  // the far K the operator agreed to in this command
  Command* outer_;
};
const std::string& Title();
// Rewrites every device row's cells in the device table and in the view shown, from the rows as they stand.
void ShowDeviceRows();

// Why k cannot go into a meter ("" when it can): not a number, not above 0 as the meter's single-precision number,
// or beyond that number's range. name: the coefficient's name in the texts ("K", "ФС", "Кр").
std::string Refusal(double k, std::string_view name);
// The value a text the operator sees stands for; NaN for a text that is no number (an empty one included).
double ShownValue(std::string_view text);
// Whether k is more than kFarRatio times away from held; never for a held K that is not above 0 or not a number
// (a meter without a K of its own has nothing to compare with).
bool Far(double held, double k);
std::string FarQuestion(double held, double k, std::string_view name);

// The whole rule with its boxes, titled with the command: a refusal says why (refusal replaces the rule's own text
// where the window has one) and answers false; a far K asks, "Нет" the default button, and answers whether the
// operator said "Да". held: the K the meter holds, 0 or NaN when it is not known.
bool Let(double held, double k, std::string_view name = "K", const std::string& refusal = {});
// The same for a K as its text stands in a table: the value the text shows is judged, whatever the table's value.
bool LetText(double held, std::string_view shown, std::string_view name = "K");
// P (an offset, any sign) is refused only when it is no number or beyond the single-precision range.
bool LetP(double p, std::string_view name = "P");
// A coefficient of a table row on its way into the meter, as the row shows it (a value that is no number counts
// as NaN): a K (isK) by Let against held, a P by LetP.
bool LetCell(const stx::Variant& shown, double held, bool isK, std::string_view name);

}  // namespace KPGuard
