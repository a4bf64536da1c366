/*
 * Lets a caller drive the panel by numeric member id and variant arguments instead of typed C++
 * calls. Two constant tables publish the member names, ids, access kinds and events, and Invoke
 * turns one such call into a call of the matching method or property. Arguments are converted
 * before the target runs, so a failed conversion leaves the panel as it was. Errors travel back as
 * the return value, 0 for success, and a property's value reaches the caller only when the whole
 * call succeeded.
 */
#include "controls/panel/editprm.h"

namespace OvEditPr {

namespace ui = stx::ui;
namespace panel = stx::panel;
using stx::Variant;

// ---------------------------------------------------------------------------------------------------- dispatch

namespace {

// Callers that bind by number depend on these values, so an id must keep its member. The four
// negative ids are the standard OLE ones for caption, back colour, fore colour and border style;
// Enabled has an id of the panel's own range.
enum : int32_t {
  kIdCommandClick = 0x60030010,
  kIdStartEdit = 0x60030011,
  kIdRePaint = 0x6003001D,
  kIdCaption = -518,
  kIdTitlePrm = 0x6803000E,
  kIdTitleCmd = 0x6803000D,
  kIdSpaceFld = 0x6803000C,
  kIdEnabled = 0x6803000B,
  kIdFontTitle = 0x6803000A,
  kIdFontValue = 0x68030009,
  kIdFontCommand = 0x68030008,
  kIdBackColor = -501,
  kIdForeColor = -513,
  kIdColorTitle = 0x68030007,
  kIdColorValue = 0x68030006,
  kIdColorValMark = 0x68030005,
  kIdColorCommand = 0x68030004,
  kIdColorCmdMark = 0x68030003,
  kIdColorCommandBack = 0x68030002,
  kIdMarkClear = 0x6003001E,
  kIdBorderStyle = -504,
  kIdText = 0x68030001,
  kIdValue = 0x68030000,
  kIdClear = 0x6003001F,
  kIdAddCmd = 0x60030020,
  kIdAddPrm = 0x60030021,
};

// Fonts are objects and are assigned with Set, so they list put-by-reference in place of the plain
// put that value properties have.
constexpr int kGetLet = panel::kPropGet | panel::kPropPut;
constexpr int kGetSet = panel::kPropGet | panel::kPropPutRef;

// The rows follow the interface order of the class. An id listed here also needs a case in Invoke,
// or a call to it ends in kErrNoSuchMember.
constexpr panel::MemberInfo kMembers[] = {
    {"lblCommand_Click", panel::kMethod, kIdCommandClick},
    {"StartEdit", panel::kMethod, kIdStartEdit},
    {"RePaint", panel::kMethod, kIdRePaint},
    {"Caption", kGetLet, kIdCaption},
    {"TitlePrm", kGetLet, kIdTitlePrm},
    {"TitleCmd", kGetLet, kIdTitleCmd},
    {"SpaceFld", kGetLet, kIdSpaceFld},
    {"Enabled", kGetLet, kIdEnabled},
    {"FontTitle", kGetSet, kIdFontTitle},
    {"FontValue", kGetSet, kIdFontValue},
    {"FontCommand", kGetSet, kIdFontCommand},
    {"BackColor", kGetLet, kIdBackColor},
    {"ForeColor", kGetLet, kIdForeColor},
    {"ColorTitle", kGetLet, kIdColorTitle},
    {"ColorValue", kGetLet, kIdColorValue},
    {"ColorValMark", kGetLet, kIdColorValMark},
    {"ColorCommand", kGetLet, kIdColorCommand},
    {"ColorCmdMark", kGetLet, kIdColorCmdMark},
    {"ColorCommandBack", kGetLet, kIdColorCommandBack},
    {"MarkClear", panel::kMethod, kIdMarkClear},
    {"BorderStyle", kGetLet, kIdBorderStyle},
    {"Text", kGetLet, kIdText},
    {"Value", kGetLet, kIdValue},
    {"Clear", panel::kMethod, kIdClear},
    {"AddCmd", panel::kMethod, kIdAddCmd},
    {"AddPrm", panel::kMethod, kIdAddPrm},
};

constexpr panel::EventInfo kEvents[] = {
    {"Finita", kEvFinita},
    {"CmdPress", kEvCmdPress},
    {"Change", kEvChange},
    {"EditFinished", kEvEditFinished},
};

}  // namespace

// The spans refer to constant tables with static lifetime, so they stay valid after the panel is
// destroyed.
std::span<const panel::MemberInfo> EditPrm::Members() const { return kMembers; }
std::span<const panel::EventInfo> EditPrm::Events() const { return kEvents; }

// args is not const because a command click writes its index back into it. result may be null when
// the caller wants no value.
int EditPrm::Invoke(int32_t dispId, int kind, std::vector<Variant>& args, Variant* result) {
  if (int e = CheckCall(dispId, kind)) return e;
  // False for methods and for both kinds of put, so the property cases treat whatever is not a get
  // as an assignment.
  const bool get = kind == panel::kPropGet;
  Variant out;
  int err = panel::kErrNone;

  // Properties without parameters: get takes no argument, let/set exactly one.
  auto simple = [&](auto getter, auto setter, auto convert) -> int {
    if (get) {
      if (int e = panel::ArgCount(args, 0)) return e;
      out = getter();
      return panel::kErrNone;
    }
    if (int e = panel::ArgCount(args, 1)) return e;
    // convert calls the setter only after the argument has become the native type; on failure its
    // error is returned and the property keeps its old value.
    return convert(args[0], setter);
  };
  // Colours travel as signed 32-bit numbers, so system colours are negative: &H80000012 is
  // -2147483630.
  auto asColor = [](const Variant& a, auto setter) {
    int32_t c = 0;
    if (int e = panel::ArgInt32(a, c)) return e;
    setter(c);
    return int(panel::kErrNone);
  };
  auto asString = [](const Variant& a, auto setter) {
    std::string s;
    if (int e = panel::ArgString(a, s)) return e;
    setter(s);
    return int(panel::kErrNone);
  };
  auto asFont = [](const Variant& a, auto setter) {
    ui::Font f;
    if (int e = panel::ArgFont(a, f)) return e;
    setter(f);
    return int(panel::kErrNone);
  };

  switch (dispId) {
    case kIdCommandClick: {
      if ((err = panel::ArgCount(args, 1))) break;
      int16_t index = 0;
      if ((err = panel::ArgInt16(args[0], index))) break;
      err = lblCommand_Click(index);
      // lblCommand_Click takes its index by reference, so the variable's final value goes back to
      // the caller, even when the click returned an error.
      args[0] = Variant(index);
      break;
    }
    case kIdStartEdit: {
      if ((err = panel::ArgCount(args, 1))) break;
      int16_t index = 0;
      if ((err = panel::ArgInt16(args[0], index))) break;
      err = StartEdit(index);
      break;
    }
    case kIdRePaint:
      // RePaint returns nothing, so the argument count is the only source of an error here;
      // MarkClear and Clear work the same way.
      if (!(err = panel::ArgCount(args, 0))) RePaint();
      break;
    case kIdMarkClear:
      if (!(err = panel::ArgCount(args, 0))) MarkClear();
      break;
    case kIdClear:
      if (!(err = panel::ArgCount(args, 0))) Clear();
      break;
    case kIdAddCmd: {
      if ((err = panel::ArgCount(args, 1))) break;
      std::string title;
      if (!(err = panel::ArgString(args[0], title))) AddCmd(title);
      break;
    }
    case kIdAddPrm: {
      // The third argument is optional, so the count is checked by hand: one argument gives
      // kErrArgNotOptional, four give kErrWrongArgs.
      if (args.size() < 2) {
        err = panel::kErrArgNotOptional;
        break;
      }
      if (args.size() > 3) {
        err = panel::kErrWrongArgs;
        break;
      }
      std::string title;
      if ((err = panel::ArgString(args[0], title))) break;
      // The same default as in the C++ declaration: without a third argument a scalar value makes
      // a free text row.
      int16_t index = -1;
      if (args.size() == 3 && (err = panel::ArgInt16(args[2], index))) break;
      // The value goes on unconverted, because AddPrm decides by its variant type, an array making
      // a list row.
      err = AddPrm(title, args[1], index);
      break;
    }
    case kIdCaption:
      err = simple([&] { return Variant(Caption()); }, [&](const std::string& s) { Caption(s); }, asString);
      break;
    case kIdTitlePrm:
      err = simple([&] { return Variant(TitlePrm()); }, [&](const std::string& s) { TitlePrm(s); }, asString);
      break;
    case kIdTitleCmd:
      err = simple([&] { return Variant(TitleCmd()); }, [&](const std::string& s) { TitleCmd(s); }, asString);
      break;
    case kIdSpaceFld:
      err = simple([&] { return Variant(SpaceFld()); }, [&](float v) { SpaceFld(v); },
                   [](const Variant& a, auto setter) {
                     float f = 0;
                     if (int e = panel::ArgSingle(a, f)) return e;
                     setter(f);
                     return int(panel::kErrNone);
                   });
      break;
    case kIdEnabled:
      err = simple([&] { return Variant(Enabled()); }, [&](bool v) { Enabled(v); },
                   [](const Variant& a, auto setter) {
                     bool b = false;
                     if (int e = panel::ArgBool(a, b)) return e;
                     setter(b);
                     return int(panel::kErrNone);
                   });
      break;
    case kIdFontTitle:
      err = simple([&] { return panel::MakeFont(FontTitle()); }, [&](const ui::Font& f) { FontTitle(f); }, asFont);
      break;
    case kIdFontValue:
      err = simple([&] { return panel::MakeFont(FontValue()); }, [&](const ui::Font& f) { FontValue(f); }, asFont);
      break;
    case kIdFontCommand:
      err = simple([&] { return panel::MakeFont(FontCommand()); }, [&](const ui::Font& f) { FontCommand(f); },
                   asFont);
      break;
    case kIdBackColor:
      // FromLong makes the result a Long explicitly, matching the 32-bit integer that asColor
      // reads on assignment.
      err = simple([&] { return Variant::FromLong(BackColor()); }, [&](int32_t c) { BackColor(c); }, asColor);
      break;
    case kIdForeColor:
      err = simple([&] { return Variant::FromLong(ForeColor()); }, [&](int32_t c) { ForeColor(c); }, asColor);
      break;
    case kIdColorTitle:
      err = simple([&] { return Variant::FromLong(ColorTitle()); }, [&](int32_t c) { ColorTitle(c); }, asColor);
      break;
    case kIdColorValue:
      err = simple([&] { return Variant::FromLong(ColorValue()); }, [&](int32_t c) { ColorValue(c); }, asColor);
      break;
    case kIdColorValMark:
      err = simple([&] { return Variant::FromLong(ColorValMark()); }, [&](int32_t c) { ColorValMark(c); },
                   asColor);
      break;
    case kIdColorCommand:
      err = simple([&] { return Variant::FromLong(ColorCommand()); }, [&](int32_t c) { ColorCommand(c); },
                   asColor);
      break;
    case kIdColorCmdMark:
      err = simple([&] { return Variant::FromLong(ColorCmdMark()); }, [&](int32_t c) { ColorCmdMark(c); },
                   asColor);
      break;
    case kIdColorCommandBack:
      err = simple([&] { return Variant::FromLong(ColorCommandBack()); }, [&](int32_t c) { ColorCommandBack(c); },
                   asColor);
      break;
    case kIdBorderStyle:
      err = simple([&] { return Variant(int16_t(BorderStyle())); }, [&](int16_t v) { BorderStyle(BStyleVal(v)); },
                   [](const Variant& a, auto setter) {
                     int16_t v = 0;
                     if (int e = panel::ArgInt16(a, v)) return e;
                     // Checked before the cast to BStyleVal, so only its two declared values reach
                     // the setter; 2 returns kErrInvalidProperty and the border stays.
                     if (v != 0 && v != 1) return int(panel::kErrInvalidProperty);
                     setter(v);
                     return int(panel::kErrNone);
                   });
      break;
    case kIdText: {
      // An indexed property carries the row first and the new value last: reading row 3 passes
      // {3}, setting it to "x" passes {3, "x"}.
      if ((err = panel::ArgCount(args, get ? 1 : 2))) break;
      int16_t index = 0;
      if ((err = panel::ArgInt16(args[0], index))) break;
      if (get) {
        out = Variant(Text(index));
      } else {
        std::string s;
        // Text returns nothing, so a text that the row refuses still yields kErrNone; a caller
        // that needs to know reads the property back.
        if (!(err = panel::ArgString(args[1], s))) Text(index, s);
      }
      break;
    }
    case kIdValue: {
      if ((err = panel::ArgCount(args, get ? 1 : 2))) break;
      int16_t index = 0;
      if ((err = panel::ArgInt16(args[0], index))) break;
      if (get) {
        // An unknown row is no error on reading: the caller gets Null here, and an empty string
        // from Text.
        out = Value(index);
      } else {
        // Passed as the caller's variant, since the type of the row decides how it is converted.
        // As with Text, a refusal is not reported.
        Value(index, args[1]);
      }
      break;
    }
    default:
      err = panel::kErrNoSuchMember;
      break;
  }
  // Written only for a successful get, so after an error, a method or an assignment the caller's
  // variable keeps what it held.
  if (!err && get && result) *result = std::move(out);
  return err;
}

}  // namespace OvEditPr
