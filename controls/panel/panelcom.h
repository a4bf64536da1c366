#pragma once
// What the panel controls share as window controls of a host: late-bound calls by dispatch identifier or member
// name, the font and picture objects that cross such calls, and the error numbers the controls raise to their
// callers. The container's store of saved properties is the window model's (platform/ui/propbag.h).
//
// Errors: no exception leaves a control. A member that VB would let fail with a run-time error returns that error's
// number instead (0 for success), and Invoke returns it to the late-bound caller.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/basic/variant.h"
#include "platform/ui/propbag.h"
#include "platform/ui/types.h"

namespace stx::panel {

// Run-time error numbers of the controls.
enum : int {
  kErrNone = 0,
  kErrTypeMismatch = 13,
  kErrNoSuchElement = 340,     // "Control array element doesn't exist"
  kErrInvalidProperty = 380,   // "Invalid property value"
  kErrNoSuchMember = 438,      // "Object doesn't support this property or method"
  kErrArgNotOptional = 449,
  kErrWrongArgs = 450,         // "Wrong number of arguments or invalid property assignment"
};

// How a member is called (the flags of IDispatch::Invoke).
enum InvokeKind : int { kMethod = 1, kPropGet = 2, kPropPut = 4, kPropPutRef = 8 };

// A member of a dispatch interface: its name, the kinds of call it takes and its dispatch identifier.
struct MemberInfo {
  const char* name;
  int kinds;  // InvokeKind flags
  int32_t dispId;
};

// An event of a source interface: its name and the identifier it is raised with.
struct EventInfo {
  const char* name;
  int32_t dispId;
};

// A font as an object, the way font properties cross a late-bound call (stdole's StdFont).
class FontObj : public stx::Object {
 public:
  explicit FontObj(ui::Font f = {}) : font(std::move(f)) {}
  ui::Font font;
};

// A picture as an object (stdole's StdPicture).
class PictureObj : public stx::Object {
 public:
  explicit PictureObj(ui::Picture p = {}) : picture(std::move(p)) {}
  ui::Picture picture;
};

stx::Variant MakeFont(const ui::Font& f);
stx::Variant MakePicture(const ui::Picture& p);

// The late-bound face of a control. Arguments come in the order of the member's parameters; for a property
// assignment the new value is the last one. Arguments passed by reference are written back into args.
class Dispatch {
 public:
  virtual ~Dispatch();
  // The dispatch identifier of a member, by its name in any case; false when the control has no such member.
  bool GetIDOfName(std::string_view name, int32_t& dispId) const;
  // 0, or the error number of the call.
  virtual int Invoke(int32_t dispId, int kind, std::vector<stx::Variant>& args, stx::Variant* result) = 0;
  // Invoke by member name.
  int InvokeByName(std::string_view name, int kind, std::vector<stx::Variant>& args, stx::Variant* result);

  // The members of the default interface and the events of the source interface, in interface order.
  virtual std::span<const MemberInfo> Members() const = 0;
  virtual std::span<const EventInfo> Events() const = 0;

  // Every event also reaches this sink by its identifier, with its arguments (a handler may change those passed by
  // reference; the control reads them back), after the typed handler has run.
  std::function<void(int32_t dispId, std::vector<stx::Variant>& args)> OnDispEvent;

 protected:
  void RaiseDispEvent(int32_t dispId, std::vector<stx::Variant>& args);
  // What every Invoke checks first: the member exists (else kErrNoSuchMember) and takes this kind of call (else
  // kErrWrongArgs). An object property takes a plain assignment as a Set: kind becomes kPropPutRef.
  int CheckCall(int32_t dispId, int& kind) const;
};

// ---- argument helpers for Invoke (each gives kErrNone or the error of the conversion) ----
int ArgCount(const std::vector<stx::Variant>& args, std::size_t n);
int ArgInt16(const stx::Variant& v, int16_t& out);
int ArgInt32(const stx::Variant& v, int32_t& out);
int ArgSingle(const stx::Variant& v, float& out);
int ArgBool(const stx::Variant& v, bool& out);
int ArgString(const stx::Variant& v, std::string& out);
int ArgFont(const stx::Variant& v, ui::Font& out);
int ArgPicture(const stx::Variant& v, ui::Picture& out);

// One call of a property without parameters, once Invoke has checked the number of arguments: a get puts the
// current value into out, a let or set converts the one argument and hands it to the setter. The setters of
// colours and 16-bit numbers give an error number; the others take every value they are given.
class PropertyCall {
 public:
  PropertyCall(bool get, std::vector<stx::Variant>& args, stx::Variant& out) : get_(get), args_(args), out_(out) {}

  template <class Setter>
  int Color(ui::Color current, Setter set) {
    if (get_) return Got(stx::Variant::FromLong(current));
    int32_t c = 0;
    if (int e = ArgInt32(args_[0], c)) return e;
    return set(c);
  }
  template <class Setter>
  int Int16(int current, Setter set) {
    if (get_) return Got(stx::Variant(int16_t(current)));
    int16_t v = 0;
    if (int e = ArgInt16(args_[0], v)) return e;
    return set(v);
  }
  template <class Setter>
  int Bool(bool current, Setter set) {
    if (get_) return Got(stx::Variant(current));
    bool b = false;
    if (int e = ArgBool(args_[0], b)) return e;
    set(b);
    return kErrNone;
  }
  template <class Setter>
  int Text(const std::string& current, Setter set) {
    if (get_) return Got(stx::Variant(current));
    std::string s;
    if (int e = ArgString(args_[0], s)) return e;
    set(s);
    return kErrNone;
  }
  template <class Setter>
  int Font(const ui::Font& current, Setter set) {
    if (get_) return Got(MakeFont(current));
    ui::Font f;
    if (int e = ArgFont(args_[0], f)) return e;
    set(f);
    return kErrNone;
  }

 private:
  int Got(stx::Variant v) {
    out_ = std::move(v);
    return kErrNone;
  }
  bool get_;
  std::vector<stx::Variant>& args_;
  stx::Variant& out_;
};

// A colour the window system takes: &H00BBGGRR, or a system colour &H80000000 + an index 0..30.
bool ValidColor(ui::Color c);

// ---- the container's store of saved properties ----
// A value read from the store as a Long; def when it is none.
int32_t LongOf(const stx::Variant& v, int32_t def);
// A saved colour; def in place of one the constituents would refuse, as a constituent's error would have stopped
// VB's reading there.
ui::Color ReadColor(const ui::PropertyBag& bag, std::string_view name, ui::Color def);

// A new element of a control array starts from the saved properties of the element it copies.
template <class C>
void CopySavedProperties(const C& from, C& to) {
  ui::PropertyBag bag;
  from.WriteProperties(bag);
  to.ReadProperties(bag);
}

}  // namespace stx::panel
