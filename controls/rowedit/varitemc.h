#pragma once
// VarItemC: the row value of the older editor edition (RowPad), a creatable class of the RowPad library. It holds a
// row as QRNItemC does and parses and formats through it; what differs is how it is typed:
// - VarDsc is a variant: a type code held as a 32-bit integer, or an array of texts that makes a list row (always
//   an open list: a text not in the list is kept with the index -1). Empty = no type.
// - Taken codes: 2, 3, 4, 5, 7, 8, 11, 17, 38, 39, 46, 47 and 2047. Any other code, or a code held in another
//   number kind (a 16-bit integer 8, a double 8), leaves the item untyped.
// - No display precision: single and double rows show the general number text.
#include <string>
#include <string_view>

#include "controls/rowedit/qrnitemc.h"
#include "platform/basic/variant.h"

namespace RowPad {

class VarItemC : public stx::Object {
 public:
  VarItemC();
  ~VarItemC() override;

  stx::Variant VarDsc() const { return DescOf(item_); }
  void VarDsc(const stx::Variant& vdsc) { ApplyVarDsc(item_, vdsc); }
  void SetVar(const stx::Variant& v, std::string_view s) { item_.SetVar(v, s); }
  bool IsNewVal(const stx::Variant& v, std::string_view s) const { return item_.IsNewVal(v, s); }
  bool ValIsEmpty() const { return item_.ValIsEmpty(); }
  const std::string& Text() const { return item_.Text(); }
  // False when the row refuses the text (and then nothing changes).
  bool Text(std::string_view s) { return item_.SetText(s); }
  // The default member.
  stx::Variant Value() const { return item_.Value(); }
  bool Value(const stx::Variant& v) { return item_.SetValue(v); }
  bool TextValid(std::string& s, stx::Variant& v) const { return item_.TextValid(s, v); }
  bool ValueValid(stx::Variant& v, std::string& s) const { return item_.ValueValid(v, s); }

  // The typing rule of this edition applied to a row: an array gives a list row with that list (value -1, text ""),
  // a taken code held as a 32-bit integer gives that kind, anything else leaves the row untyped.
  static void ApplyVarDsc(QRNItemC& item, const stx::Variant& vdsc);
  // A row's type as this edition reports it: the list of a list row, the code, or empty when untyped.
  static stx::Variant DescOf(const QRNItemC& item);

 private:
  QRNItemC item_;
};

}  // namespace RowPad
