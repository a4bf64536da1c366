/*
 * Turns the variant that types a row into the integer codes of QRNItemC and back. ApplyVarDsc
 * writes a description into a row and DescOf reads one out; both work on the row passed in and
 * keep no state of their own.
 */
#include "controls/rowedit/varitemc.h"

namespace RowPad {

namespace {
// kOpenList is not among the cases, so a list row comes only from an array.
bool TakenCode(int32_t code) {
  switch (code) {
    case QRNItemC::kInteger: case QRNItemC::kLong: case QRNItemC::kSingle: case QRNItemC::kDouble:
    case QRNItemC::kDateTime: case QRNItemC::kText: case QRNItemC::kYesNo: case QRNItemC::kByteHex:
    case QRNItemC::kWordHex: case QRNItemC::kLongHex: case QRNItemC::kDate: case QRNItemC::kTime:
    case QRNItemC::kHostText:
      return true;
    default:
      return false;
  }
}
}  // namespace

VarItemC::VarItemC() = default;
VarItemC::~VarItemC() = default;

void VarItemC::ApplyVarDsc(QRNItemC& item, const stx::Variant& vdsc) {
  if (vdsc.IsArray()) {
    // Every list row of this edition is an open list; setting the list anew empties the value.
    item.SetVarDsc(QRNItemC::kOpenList);
    item.SetListVal(vdsc);
    return;
  }
  if (vdsc.kind() == stx::Variant::Kind::Long && TakenCode(vdsc.AsLong())) {
    item.SetVarDsc(vdsc.AsLong());
  } else {
    item.SetVarDsc(QRNItemC::kNone);
  }
}

stx::Variant VarItemC::DescOf(const QRNItemC& item) {
  if (item.VarDsc() == QRNItemC::kNone) return stx::Variant();
  // A list row without entries comes back as an array of none, not as empty.
  if (QRNItemC::IsListCode(item.VarDsc())) {
    stx::Variant::Array a;
    for (const auto& s : item.ListVal()) a.emplace_back(s);
    return stx::Variant(std::move(a));
  }
  return stx::Variant::FromLong(item.VarDsc());
}

}  // namespace RowPad
