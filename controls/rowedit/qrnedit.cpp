/*
 * Binds the row editor core to the QRN edition and types its rows from either an array of list
 * texts or a numeric type code.
 */
#include "controls/rowedit/qrnedit.h"

QRNEdit::QRNEdit(stx::ui::Container* parent, std::string name, int index)
    : RowEditCore(parent, std::move(name), index, rowedit::Edition::kQRN) {}

QRNEdit::~QRNEdit() = default;

void QRNEdit::TypeItem(QRNItemC& item, const stx::Variant& vdsc) const {
  if (vdsc.IsArray()) {
    // The kind must be set before the list, because switching from another kind empties the list.
    if (!QRNItemC::IsListCode(item.VarDsc())) item.SetVarDsc(QRNItemC::kList);
    item.SetListVal(vdsc);
    return;
  }
  const auto code = stx::CLng(vdsc);
  item.SetVarDsc(code ? *code : QRNItemC::kNone);
}

int32_t QRNEdit::VarDsc(int16_t index) const {
  const auto item = Item(index);
  return item ? item->VarDsc() : 0;
}

void QRNEdit::VarDsc(int16_t index, int32_t code) { SetRowType(index, stx::Variant::FromLong(code)); }
