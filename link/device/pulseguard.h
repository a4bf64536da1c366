#pragma once
// The rule a meter's pulse constant passes on its way into the meter: the pulses per litre its output gives (the
// "Kонст. преобразования (имп/л)" of a service window, the device table's "имп/л"). The rig counts a meter's pulses
// and divides them by the row's pulse weight, so the constant sets what the meter reads as much as its K does: a
// constant of 0 or below gives no pulses (a run counts nothing), one a register cannot hold never arrives as typed,
// and one far from the weight the runs count with (1000 typed for 100) makes every later run read a tenth or ten
// times the flow. A unit of its own beside the coefficient rule (kpguard.h) because the service windows of several
// families and the device table's row write pass it; its boxes are titled as that rule titles its boxes, with the
// command in course.
#include <string>
#include <string_view>

class OvSensor;
namespace stx {
class Variant;
}

namespace PulseGuard {

// Why a constant w cannot go into a register that holds scale × w as a single-precision number ("" when it can):
// not a number, not above 0 as the register will hold it, or beyond what it holds. name: the row's or column's
// title as the operator sees it; shown: the value's text as the row shows it ("" the value's own text).
std::string Refusal(double w, std::string_view name, double scale = 1, std::string_view shown = {});

// The weight (pulses per litre) the runs count the row's pulses with; 0 when the row has none above 0.
double RunWeight(const OvSensor* dev);

// The question about a constant w more than KPGuard::kFarRatio times away from the runs' weight, either way.
std::string FarQuestion(double weight, double w, std::string_view name);

// The whole rule with its boxes, titled with the command in course (KPGuard::Title): a constant refused says why
// and answers false; one far from weight (the pulses per litre the runs count with; 0 or not a number: nothing to
// compare with) asks, "Нет" the default button, and answers whether the operator said "Да". Call it only for a
// constant that is to be written anew (one the meter already holds is not judged).
bool Let(double weight, double w, std::string_view name, double scale = 1);

// A text a constant's row cannot take: the refusal's box when the rule has a reason for the text (as Refusal of
// the value the text shows); nothing for a text it would let.
void SayRefused(std::string_view text, std::string_view name, double scale = 1);
// A value entered into a constant's row: true, after the refusal's box, when the rule refuses it (the row must not
// take it); false when it may stand.
bool RefusedEntry(const stx::Variant& v, std::string_view name, double scale = 1);

// The refusal alone, with its box: whether w may go. For a constant a window's standard set-up derives for the row's
// diameter: it is no slip, and the runs' weight follows it when it is written, so it is not asked about.
bool Admit(double w, std::string_view name, double scale = 1);
// Whether a register holding held (scale × the constant) holds the constant shown already.
bool Holds(double shown, float held, double scale = 1);
// Marks a window's standard set-up ("Установить") in course while it lives: the constant its write sends is the one
// the set-up derived, judged by Admit alone. Set-ups do not nest; the outermost one counts.
class StandardSetUp {
 public:
  StandardSetUp();
  ~StandardSetUp();
  StandardSetUp(const StandardSetUp&) = delete;
  StandardSetUp& operator=(const StandardSetUp&) = delete;
  static bool InCourse();

 private:
  bool outer_;
};
// Whether a service window's constant goes into the meter with a write: shown, the row's value, differs from held,
// the register's value as read (scale × the constant), and passes Let against the weight the runs of dev count
// with (Admit alone while a standard set-up is in course). False leaves the constant out of the write; the window
// then shows held / scale again.
bool Goes(const OvSensor* dev, double shown, float held, std::string_view name, double scale = 1);
// Let, or Admit alone while a standard set-up is in course.
bool LetInCourse(const OvSensor* dev, double w, std::string_view name, double scale = 1);

}  // namespace PulseGuard
