#pragma once
// RowPad.EditCtl: the older edition of the row editor, the control class of the RowPad library. It shares the
// design and the code of QRNEdit (roweditcore.h) and differs where that edition did:
// - keys of the text box, the list and the control act when the key is released; typed characters raise nothing;
// - a click (not a double click) on a value, a title or the caption opens its edit; a button down selects nothing;
// - rows are typed as VarItemC types them: AddItem's type is optional (a text row), a 16-bit 8 is refused, an array
//   makes an (open) list row; VarDsc carries the code or the list;
// - a list or Yes/No row opens the text box with the list below it; the list takes neither the focus nor colours;
// - two editor colours, ColorErr and ColorNormal; no title-width limit, alignments or per-row tool-tips;
// - seven events (no InputChr, no CurItemChanged), 26 stored properties; EndEdit's flag defaults to True.
//
// Windows host it as a member (EditCtl edtSet{this, "edtSet"}) or create it by its ProgID "RowPad.EditCtl" (rowpad.h),
// then place it with SetContainer(form) and give it its properties (InitProperties or ReadProperties).
#include <string>

#include "controls/rowedit/roweditcore.h"
#include "platform/basic/variant.h"

namespace RowPad {

class EditCtl : public RowEditCore, public stx::Object {
 public:
  explicit EditCtl(stx::ui::Container* parent = nullptr, std::string name = "EditCtl", int index = -1);
  ~EditCtl() override;

  using RowEditCore::lblCommand_Click;
  using RowEditCore::RePaint;
  using RowEditCore::ContentWidth;
  using RowEditCore::CurItem;
  using RowEditCore::CanEditValue;
  using RowEditCore::CanEditTitle;
  using RowEditCore::CanEditCaption;
  using RowEditCore::Caption;
  using RowEditCore::CapLstIndex;
  using RowEditCore::CapLstCount;
  using RowEditCore::TitleItem;
  using RowEditCore::TitleCmd;
  using RowEditCore::Delimiter;
  using RowEditCore::SpaceFld;
  using RowEditCore::Enabled;
  using RowEditCore::FontCaption;
  using RowEditCore::FontCommand;
  using RowEditCore::FontTitle;
  using RowEditCore::FontValue;
  using RowEditCore::ColorBorder;
  using RowEditCore::ColorBack;
  using RowEditCore::ColorBkSlt;
  using RowEditCore::ColorCaption;
  using RowEditCore::ColorTitle;
  using RowEditCore::ColorValue;
  using RowEditCore::ColorValueLock;
  // Text colour of an editor text that begins no list entry (red by default), and the editors' normal one.
  Color ColorErr() const { return ColorEditErr(); }
  void ColorErr(Color c) { ColorEditErr(c); }
  Color ColorNormal() const { return ColorEditFr(); }
  void ColorNormal(Color c) { ColorEditFr(c); }
  using RowEditCore::ColorCmdFr;
  using RowEditCore::ColorCmdBk;
  using RowEditCore::ItemColorTtl;
  using RowEditCore::ItemColorVal;
  using RowEditCore::CmdColorFr;
  using RowEditCore::CmdColorBk;
  using RowEditCore::MarkClear;
  using RowEditCore::BorderWidth;
  // The row's type code, or the list of a list row; empty for an index outside the rows. Lists are set through it.
  stx::Variant VarDsc(int16_t index) const;
  void VarDsc(int16_t index, const stx::Variant& vdsc);
  using RowEditCore::Text;
  using RowEditCore::Value;
  using RowEditCore::ItemCaption;
  using RowEditCore::CmdCaption;
  using RowEditCore::CmdEnabled;
  using RowEditCore::CanEdit;
  using RowEditCore::ViewOnly;
  using RowEditCore::CaptionList;
  using RowEditCore::ItemCount;
  using RowEditCore::CmdCount;
  using RowEditCore::Clear;
  using RowEditCore::AddCmd;
  // vdsc as VarItemC takes it: a type code held as a 32-bit integer, or an array of texts for a list row.
  int32_t AddItem(std::string_view prmTitle, const stx::Variant& v,
                  const stx::Variant& vdsc = stx::Variant::FromLong(QRNItemC::kText));
  using RowEditCore::SetItem;
  using RowEditCore::StartEdit;
  using RowEditCore::StartEditTitle;
  using RowEditCore::StartEditCaption;
  bool EndEdit(bool flag = true) { return RowEditCore::EndEdit(flag); }

  using RowEditCore::InitProperties;
  using RowEditCore::ReadProperties;
  using RowEditCore::WriteProperties;
  using RowEditCore::Terminate;

  // Events, in their numbering: 1 Finita, 2 CmdPress, 3 QueryEdit, 4 Change, 5 EditFinished, 6 NewListItem,
  // 7 ChangeCaption.
  using RowEditCore::OnFinita;
  using RowEditCore::OnCmdPress;
  using RowEditCore::OnQueryEdit;
  using RowEditCore::OnChange;
  using RowEditCore::OnEditFinished;
  using RowEditCore::OnNewListItem;
  using RowEditCore::OnChangeCaption;

 protected:
  void TypeItem(QRNItemC& item, const stx::Variant& vdsc) const override;
};

}  // namespace RowPad
