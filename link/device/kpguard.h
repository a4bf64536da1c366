#pragma once
// The rule every calibration coefficient passes on its way into a meter, whichever window sends it: the device
// table's row write, the results window, the range window, a service window's table or command. A meter given a K
// of 0 or below, or one it cannot hold, shows one flow whatever flows, and a K far from the one it holds is more often
// a slip than a meter that needs it; so the rule stands below every window, where the write is made, and each
// window keeps only its own texts.
//
// A pair is judged whole: K and P together change what the meter reads, P most at the slow end of its range (an
// offset typed 25 for 0.25 reads half as much again at the rig's slow flows). The question before a pair is the
// change it makes to the meter's reading against the pair the meter holds, at the flow of its range where that change
// is largest (kpchange.h); the far-K ratio is kept for the meters whose range or reading rule the program does not
// know, and its line leads the same one question where both hold.
//
// A command's end redraws the device rows in the device table (ShowDeviceRows): every door reads the pair back into
// its row after a write, so the table then shows what the meter holds, whichever window wrote it.
//
// A refusal and the question are message boxes titled with the command that asked for the write: the window that
// runs a command names it for the command's course with a Command object. Within one command the question is asked
// once for a pair: the window that let it (asked, or judged it needs no question) may hand it on to a lower write
// that checks it again; another pair in the same command is judged on its own. The pair a window judges and lets is
// the one the meter will get: where the window hands it on through cells that round it (the device row's text),
// it judges the pair as they round it, which the lower write then finds let.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stx {
class Variant;
}
class OvSensor;

namespace KPGuard {

// A K more than this many times away from the meter's, either way, is written only when the operator says so.
inline constexpr double kFarRatio = 1.5;
// The largest change of the meter's reading, in parts, anywhere in its range, that a new pair may make against the
// pair the meter holds without a question. The meters calibrated here come to the rig within two or three per cent
// and an offset of some tenths of a litre a minute, which at the slow end of their range adds another per cent or
// two: a correction beyond this is more than any sound meter needs, while the slips it stops change the reading by
// far more (P typed 25 for 0.25: +50 % at the slow end; a pair fitted over two near flows: -10 %; a K 1.5 times
// away: a third or more everywhere).
inline constexpr double kPairChange = 0.05;
// The title of the boxes while no command is named.
inline constexpr const char* kDefaultTitle = "Запись в прибор";

// What a door knows of a pair besides the meter: the results window knows the flows its fit was determined at and
// the meter's own runs.
struct PairContext {
  int32_t calcType = -1;                // the rule of the readings; below 0 the row's CalcMode
  double journalLo = 0, journalHi = 0;  // flows (l/s) besides the meter's range; 0 none
  double skipLo = 0, skipHi = 0;        // flows (l/s) the runs proved the pair at, not judged; 0 none
  // The flows (l/s) the pair alone applies at (a range's pair: the meter reads by it at its range's flows only),
  // judged in place of the meter's range; 0 none.
  double onlyLo = 0, onlyHi = 0;
  // The pair applies at no flow the meter reads (a range switched off, or one its neighbours cover): it changes no
  // reading, so it is judged only for what the meter can hold.
  bool noFlow = false;
  std::string lead;                     // a first line of the question ("" none)
  // The diameter the meter holds as the door has just read it (a service window's image; 0: the row's, as
  // KPChange::HeldDiameter tells it): a new diameter is judged against it.
  double heldDiameter = 0;
  // Whether the context says nothing a meter's own range does not.
  bool Empty() const {
    return calcType < 0 && !(journalHi > 0) && !(skipHi > 0) && !(onlyHi > 0) && !noFlow && lead.empty() &&
           !(heldDiameter > 0);
  }
};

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
  // Whether the pair k, p was let in this command or one it runs in (the operator agreed to it, or its door judged it
  // needs no question); Agree records that it was. Another pair, even with the same K, is not covered.
  // A pair let with a new diameter (d; NaN none) covers a write of the same pair and diameter only.
  bool Agreed(float k, float p, float d = std::numeric_limits<float>::quiet_NaN()) const;
  void Agree(float k, float p, float d = std::numeric_limits<float>::quiet_NaN()) { agreed_.push_back({k, p, d}); }
  // What the window that runs the command knows of the pairs it writes: a lower write that has no context of its own
  // (the device row's write under the results window) judges a pair with it, so that its question, where it asks,
  // says what the window's would. The innermost command's context that is not empty counts.
  void Context(PairContext ctx) { context_ = std::move(ctx); }
  const PairContext& ContextInCourse() const;

 private:
  struct Pair {
    float k, p, d;
  };
  std::string title_;
  std::vector<Pair> agreed_;  // the pairs let in this command
  PairContext context_;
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
// The change a new pair makes over the range of dev (kpchange.h: the meter's range joined with the context's flows,
// less the context's skipped ones), the largest in size; false when the range, the held pair or the rule is not
// known (change then untouched). everyFlow, where given, tells whether the change is the same at every flow of the
// range as the question shows it (a K changed alone under a linear rule).
// newDiameter above 0: the nominal diameter the write sends with the pair, judged with it against the held one.
bool PairChange(const OvSensor& dev, double heldK, double heldP, double k, double p, const PairContext& ctx,
                double& flow, double& change, bool* everyFlow = nullptr, double newDiameter = 0);
// The question about a pair: the context's lead, the far-K line when k is far, the change line naming the flow and
// the change against the meter's pair when change is given (flow above 0), naming no flow but "при любом расходе"
// when the change is the same at every flow (everyFlow), then "Все равно записать в прибор?".
// With a new diameter (newD above 0) the values named are the diameters and the pairs ("новые значения (Ду 500, K
// 1., P 0.)" against "значений прибора (Ду 50, K 1., P 0.)"); where the change is not known (flow 0), the line names
// the two diameters.
std::string PairQuestion(double heldK, double heldP, double k, double p, double flow, double change,
                         std::string_view kName = "K", std::string_view pName = "P", const std::string& lead = {},
                         bool everyFlow = false, double heldD = 0, double newD = 0);
// The whole rule for a pair on its way into dev (nullptr: no meter is known, the far-K ratio alone is judged): K and P
// refused as Let and LetP refuse them (a K or P equal to the held one as the meter's single is not judged again:
// it is not written anew); then, unless the command let this pair already, the question when K is far or the change
// over the meter's range exceeds kPairChange, "Нет" the default. A pair let is recorded in the command. heldK, heldP:
// the pair the meter holds, NaN where not known. kRefusal replaces the refusal's text of K where the window has one.
bool LetPair(const OvSensor* dev, double heldK, double heldP, double k, double p, std::string_view kName = "K",
             std::string_view pName = "P", const PairContext& ctx = {}, const std::string& kRefusal = {});
// The same for a pair of table cells, as the cells show them (a value that is no number counts as NaN).
bool LetCells(const OvSensor* dev, double heldK, double heldP, const stx::Variant& k, const stx::Variant& p,
              std::string_view kName, std::string_view pName, const PairContext& ctx = {});

// A range table's bounds decide which pair the meter reads each flow by: moving one moves the flows between its old
// and its new place from one range's pair to another's. The question about new bounds: the flow (l/s, as the meter
// reads it now) where the change they make to the reading is largest, that change, in the reverse direction's pairs
// where reverse, the new bounds and the meter's as the text names them (bounds, held). LetBounds asks it when the
// change exceeds kPairChange, "Нет" the default, and answers whether the bounds may go; flow 0: no change known, let.
std::string BoundsQuestion(double flow, double change, bool reverse, const std::string& bounds,
                           const std::string& held);
bool LetBounds(double flow, double change, bool reverse, const std::string& bounds, const std::string& held);

// The caption of a diameter in the boxes.
inline constexpr const char* kDiameterName = "Ду";
// Why a nominal diameter d cannot go into a meter ("" when it can): not a number, or not above 0.
std::string DiameterRefusal(double d);
// The whole rule for a write that sends a nominal diameter with the pair: newD (nullopt: the write sends none) is new
// when it is not the diameter dev holds (KPChange::HeldDiameter) as a single; a new one is refused as
// DiameterRefusal says, then judged with the pair as LetPair judges a pair, the change of both together over the
// meter's range as it stands, and asked about above kPairChange, "Нет" the default; a new diameter whose change
// cannot be worked out (no rule, no held pair) is asked about all the same. A diameter written alone: k, p the held
// pair. Without a new diameter, LetPair.
bool LetWrite(const OvSensor* dev, double heldK, double heldP, double k, double p, std::optional<double> newD,
              std::string_view kName = "K", std::string_view pName = "P");
// A diameter written alone, by a service window's row: against the pair and the diameter the meter holds; let
// without a question when the meter told no diameter or holds none. held above 0: the diameter the meter holds as
// the window has just read it, judged against in place of the row's; heldK, heldP (NaN: the row's) the pair the
// window has just read, named in the question in place of the row's.
bool LetDiameter(const OvSensor* dev, double newD, double held = 0,
                 double heldK = std::numeric_limits<double>::quiet_NaN(),
                 double heldP = std::numeric_limits<double>::quiet_NaN());
// Why a bore a service window's pipe rows give the meter cannot go into it ("" when it can): not above 0 as the
// meter's single (an outer diameter no more than twice the wall and coating).
std::string BoreRefusal(double bore);
// The whole rule for the bore a service window's pipe rows give the meter (its inner diameter typed, or the one its
// outer diameter or circumference, wall and coating make): refused with BoreRefusal's words whatever the meter
// holds; then, unless it is the bore the meter holds (held, as the window has just read it; 0 or less: the pipe is
// not set up, nothing to judge against), judged as LetDiameter judges a diameter. Every row that enters the bore
// passes here, so the wall and coating are judged as the outer diameter is.
bool LetBore(const OvSensor* dev, double bore, double held, double heldK = std::numeric_limits<double>::quiet_NaN(),
             double heldP = std::numeric_limits<double>::quiet_NaN());

// A write is told as done by its replies alone, which an echo of the request, or a late reply of the same shape,
// gives as well as the meter: what the meter holds afterwards, read back into the row, is the proof, whichever door
// wrote. True when the row holds the pair sent (sentK, sentP: the row's K and P as the write sent them); else the
// box "Прибор не принял записанные коэффициенты." with both pairs, titled title, and false.
bool TakenAsSent(const OvSensor& dev, float sentK, float sentP, const std::string& title = Title());
// After a write whose replies did not all come (the driver told a failure), the pair read back into the row says
// what the meter holds: the pair sent (the write went through, only its replies were lost on the line), told as such
// ("Ответ прибора на запись не получен, но прибор принял записанные коэффициенты."), or another, told as TakenAsSent
// tells it with both pairs, K and P each as the meter holds it. True when it holds the pair sent.
bool SayWhatTheMeterHolds(const OvSensor& dev, float sentK, float sentP, const std::string& title = Title());

// A coefficient the meter's reading is proportional to, with no offset beside it (the mass transmitter's Кр, the
// pulses it gives a kilogram, which the runs count over the row's weight): refused as Let refuses it; then, unless
// the command let it already, asked when it is far from held or changes the reading beyond kPairChange (k / held − 1,
// the same at every flow), the question naming that change; "Нет" the default. held not above 0 or no number: the
// far rule alone, which then lets it.
bool LetScale(double held, double k, std::string_view name);
std::string ScaleQuestion(double held, double k, std::string_view name);

// A coefficient of a table row on its way into the meter, as the row shows it (a value that is no number counts
// as NaN): a K (isK) by Let against held, a P by LetP.
bool LetCell(const stx::Variant& shown, double held, bool isK, std::string_view name);

}  // namespace KPGuard
