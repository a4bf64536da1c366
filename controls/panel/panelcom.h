#pragma once
// What the panel controls share as window controls of a host: late-bound calls by dispatch identifier or member
// name, the font and picture objects that cross such calls, the container's store of saved properties, and the
// error numbers the controls raise to their callers.
//
// Errors: no exception leaves a control. A member that VB would let fail with a run-time error returns that error's
// number instead (0 for success), and Invoke returns it to the late-bound caller.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/basic/variant.h"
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

// A colour the window system takes: &H00BBGGRR, or a system colour &H80000000 + an index 0..30.
bool ValidColor(ui::Color c);

// The container's store of a control's saved properties (VB's PropertyBag): named values, fonts and pictures.
// An entry keeps the place where it was first written, so that a test can read the order of writing.
class PropertyBag {
 public:
  using Entry = std::variant<stx::Variant, ui::Font, ui::Picture>;

  // The stored value, or def when the name is absent (or holds a font or picture).
  stx::Variant ReadProperty(std::string_view name, const stx::Variant& def) const;
  ui::Font ReadFont(std::string_view name, const ui::Font& def) const;
  ui::Picture ReadPicture(std::string_view name, const ui::Picture& def) const;
  // Leaves the entry out when the value equals def (and removes an older entry of that name).
  void WriteProperty(std::string_view name, const stx::Variant& value, const stx::Variant& def);
  void WriteFont(std::string_view name, const ui::Font& value, const ui::Font& def);
  void WritePicture(std::string_view name, const ui::Picture& value, const ui::Picture& def);

  bool Contains(std::string_view name) const;
  // The names in the order they were written.
  std::vector<std::string> Names() const;
  std::size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  void Put(std::string_view name, Entry e);
  void Remove(std::string_view name);
  const Entry* Find(std::string_view name) const;
  std::vector<std::pair<std::string, Entry>> entries_;
};

}  // namespace stx::panel
