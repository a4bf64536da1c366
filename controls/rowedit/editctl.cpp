/*
 * Binds the shared row editor core to the RowPad edition: the constructor fixes the edition, and
 * VarItemC turns type descriptions into row kinds and back.
 */
#include "controls/rowedit/editctl.h"

#include "controls/rowedit/varitemc.h"

namespace RowPad {

EditCtl::EditCtl(stx::ui::Container* parent, std::string name, int index)
    : RowEditCore(parent, std::move(name), index, rowedit::Edition::kRowPad) {}

EditCtl::~EditCtl() = default;

void EditCtl::TypeItem(QRNItemC& item, const stx::Variant& vdsc) const { VarItemC::ApplyVarDsc(item, vdsc); }

stx::Variant EditCtl::VarDsc(int16_t index) const {
  const auto item = Item(index);
  return item ? VarItemC::DescOf(*item) : stx::Variant();
}

void EditCtl::VarDsc(int16_t index, const stx::Variant& vdsc) { SetRowType(index, vdsc); }

// The default for vdsc stands in the header, so a call without it passes a text code here.
int32_t EditCtl::AddItem(std::string_view prmTitle, const stx::Variant& v, const stx::Variant& vdsc) {
  return RowEditCore::AddItem(prmTitle, v, vdsc);
}

}  // namespace RowPad
