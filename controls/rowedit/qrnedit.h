#pragma once
// QRNEdit: the row editor that most windows of the program host (identifier OvSplNew.QRNEdit). A window fills it
// with Clear, AddItem, AddCmd and SetItem, then calls RePaint; it reacts to CmdPress, checks or rewrites values in
// Change (Ok = false keeps the editor open) and reads values back with Value.
//
//   QRNEdit edtPrm{this, "edtPrm"};                        // a member of the window
//   edtPrm.Clear();
//   edtPrm.AddItem("Расход, м3/ч", 1.5, Variant::FromLong(QRNItemC::kDouble));
//   edtPrm.AddItem("Режим", Variant::FromLong(0), Variant(Variant::Array{"Имп", "Ток"}));   // a closed list
//   edtPrm.AddCmd("Применить");
//   edtPrm.RePaint();
//   edtPrm.OnCmdPress = [this](int16_t index) { ... };
//
// The window-system side (design, focus, keys, mouse) lives in RowEditCore; see roweditcore.h for the members.
#include <string>

#include "controls/rowedit/roweditcore.h"

class QRNEdit : public RowEditCore {
 public:
  explicit QRNEdit(stx::ui::Container* parent, std::string name = "QRNEdit", int index = -1);
  ~QRNEdit() override;

  // The members in the order of the control's interface.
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
  using RowEditCore::CancelCmd;
  using RowEditCore::Delimiter;
  using RowEditCore::SpaceFld;
  using RowEditCore::MaxTtlWidth;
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
  using RowEditCore::ColorEditErr;
  using RowEditCore::ColorEditFr;
  using RowEditCore::ColorEditBk;
  using RowEditCore::ColorCmdFr;
  using RowEditCore::ColorCmdBk;
  using RowEditCore::ItemColorTtl;
  using RowEditCore::ItemColorVal;
  using RowEditCore::CmdColorFr;
  using RowEditCore::CmdColorBk;
  using RowEditCore::MarkClear;
  using RowEditCore::BorderWidth;
  // The row's type code (0 for an index outside the rows); setting it converts the value the row held.
  int32_t VarDsc(int16_t index) const;
  void VarDsc(int16_t index, int32_t code);
  using RowEditCore::ListVal;
  using RowEditCore::Item;
  using RowEditCore::Text;
  using RowEditCore::Value;
  using RowEditCore::FloatFormat;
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
  using RowEditCore::AddItem;
  using RowEditCore::SetItem;
  using RowEditCore::StartEdit;
  using RowEditCore::StartEditTitle;
  using RowEditCore::StartEditCaption;
  using RowEditCore::EndEdit;
  using RowEditCore::ItemTipText;
  using RowEditCore::TtlAlignment;
  using RowEditCore::ValAlignment;

  // Life cycle and stored properties.
  using RowEditCore::InitProperties;
  using RowEditCore::ReadProperties;
  using RowEditCore::WriteProperties;
  using RowEditCore::Terminate;

  // Events, in their numbering: 1 Finita .. 9 ChangeCaption.
  using RowEditCore::OnFinita;
  using RowEditCore::OnCmdPress;
  using RowEditCore::OnQueryEdit;
  using RowEditCore::OnInputChr;
  using RowEditCore::OnChange;
  using RowEditCore::OnEditFinished;
  using RowEditCore::OnNewListItem;
  using RowEditCore::OnCurItemChanged;
  using RowEditCore::OnChangeCaption;
  // Not among the numbered events: the program's windows alone answer it.
  using RowEditCore::OnValueRefused;

 protected:
  // An array makes a closed list (a row already of a list kind keeps its kind); anything else is a type code.
  void TypeItem(QRNItemC& item, const stx::Variant& vdsc) const override;
};
