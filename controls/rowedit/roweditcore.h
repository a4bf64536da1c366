#pragma once
// The row editor, shared by both editions of the control: the program's QRNEdit and the older RowPad.EditCtl of
// the RowPad library. A caption line (optionally picked from a caption list), a column of titled rows whose values
// are typed items (QRNItemC), a row of command labels across the bottom and an optional border; values, titles and
// the caption are edited in place with a hidden text box and list box.
//
// The members keep the names the windows program against; each edition makes public the ones it has (qrnedit.h,
// editctl.h). Lengths are twips. Rows and commands count from 0; an index outside them does nothing, or gives a
// neutral value. AddItem, SetItem, AddCmd and Clear never lay the control out: a window fills it, then calls RePaint.
//
// Events are std::function members; arguments passed by reference may be changed by the handler (the host vetoes
// an edit with Ok = false, replaces a value, a text or a character). Handlers run inside the control's operations
// and may call back into it (colours, Enabled, values, Clear): those calls win over what the control would restore.
// Members are defined in roweditcore.cpp, roweditcore_layout.cpp, roweditcore_editing.cpp and roweditcore_input.cpp.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/rowedit/qrnitemc.h"
#include "platform/basic/variant.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/propbag.h"

namespace rowedit {

// Where the two editions part.
enum class Edition {
  kQRN,     // the program's own editor
  kRowPad,  // the older library edition: keys at release, single-click editing, two editor colours
};

}  // namespace rowedit

class RowEditCore : public stx::ui::UserControl {
 public:
  using Color = stx::ui::Color;
  using Font = stx::ui::Font;
  using Variant = stx::Variant;

  ~RowEditCore() override;

  // The edition this control is.
  rowedit::Edition EditionOf() const { return edition_; }
  // The caption strip, which a caption-less panel that the table fills lends to its drag.
  stx::ui::Label& CaptionLabel() { return lblCaption; }

 protected:
  RowEditCore(stx::ui::Container* parent, std::string name, int index, rowedit::Edition edition);

  // How a row takes the type a window gives it (AddItem, SetItem, VarDsc): a code or a list.
  virtual void TypeItem(QRNItemC& item, const Variant& vdsc) const = 0;

  // ---------------------------------------------------------------- methods
  // Presses command index as a click on its label does.
  void lblCommand_Click(int16_t index);
  // The layout pass.
  void RePaint();
  // Removes all rows and commands; no layout, no event.
  void Clear();
  // Appends a visible, enabled command; its index.
  int32_t AddCmd(std::string_view cmdTitle);
  // Appends a row; its index, or -1 when the type is refused. A value that does not fit leaves the row empty.
  int32_t AddItem(std::string_view prmTitle, const Variant& v, const Variant& vdsc);
  // Replaces title, type (when given) and value of a row.
  void SetItem(int32_t numItem, std::string_view prmTitle, const Variant& v, const std::optional<Variant>& vdsc = {});
  void StartEdit(int16_t index);
  void StartEditTitle(int16_t index);
  void StartEditCaption();
  // The outer width (twips) at which the caption, every title (within MaxTtlWidth), every value a row can show (its
  // list's entries included) and the commands each read whole on one line. Lays nothing out.
  double ContentWidth() const;
  // Ends the open edit; flag true takes its text. False only when a committed value edit was refused and stays open.
  bool EndEdit(bool flag);
  // Every row and command back to the general colours.
  void MarkClear();

  // ---------------------------------------------------------------- the whole control
  int32_t CurItem() const;
  void CurItem(int32_t v);
  bool CanEditValue() const;
  void CanEditValue(bool v);
  bool CanEditTitle() const;
  void CanEditTitle(bool v);
  bool CanEditCaption() const;
  void CanEditCaption(bool v);
  const std::string& Caption() const;
  void Caption(std::string_view text);
  int32_t CapLstIndex() const;
  void CapLstIndex(int32_t v);
  int32_t CapLstCount() const;
  std::string TitleItem() const;
  void TitleItem(std::string_view text);
  std::string TitleCmd() const;
  void TitleCmd(std::string_view text);
  // The command that drops an edit in progress instead of committing it, as a dialog's "Отмена" does, so that a
  // value the row refuses never keeps the host from being left (-1: none, every command commits first).
  int16_t CancelCmd() const { return CancelCmd_; }
  void CancelCmd(int16_t index) { CancelCmd_ = index; }
  const std::string& Delimiter() const;
  void Delimiter(std::string_view v);
  float SpaceFld() const;
  void SpaceFld(float v);
  int32_t MaxTtlWidth() const;
  void MaxTtlWidth(int32_t v);
 public:
  using stx::ui::UserControl::Enabled;
  // Also tells a command press or an edit being opened that the host's state wins over the one it found.
  void Enabled(bool v) override;

 protected:
  Font FontCaption() const;
  void FontCaption(const Font& f);
  Font FontCommand() const;
  void FontCommand(const Font& f);
  Font FontTitle() const;
  void FontTitle(const Font& f);
  Font FontValue() const;
  void FontValue(const Font& f);
  int32_t BorderWidth() const;
  void BorderWidth(int32_t px);
  bool ViewOnly() const;
  void ViewOnly(bool v);
  // The caption list as an array of texts.
  Variant CaptionList() const;
  void CaptionList(const Variant& list);
  int32_t ItemCount() const;
  int32_t CmdCount() const;

  // General colours (&H00BBGGRR).
  Color ColorBorder() const;
  void ColorBorder(Color c);
  Color ColorBack() const;
  void ColorBack(Color c);
  Color ColorBkSlt() const;
  void ColorBkSlt(Color c);
  Color ColorCaption() const;
  void ColorCaption(Color c);
  Color ColorTitle() const;
  void ColorTitle(Color c);
  Color ColorValue() const;
  void ColorValue(Color c);
  Color ColorValueLock() const;
  void ColorValueLock(Color c);
  Color ColorEditErr() const;
  void ColorEditErr(Color c);
  Color ColorEditFr() const;
  void ColorEditFr(Color c);
  Color ColorEditBk() const;
  void ColorEditBk(Color c);
  Color ColorCmdFr() const;
  void ColorCmdFr(Color c);
  Color ColorCmdBk() const;
  void ColorCmdBk(Color c);

  // ---------------------------------------------------------------- one row or command
  Color ItemColorTtl(int32_t index) const;
  void ItemColorTtl(int32_t index, Color c);
  Color ItemColorVal(int32_t index) const;
  void ItemColorVal(int32_t index, Color c);
  Color CmdColorFr(int32_t index) const;
  void CmdColorFr(int32_t index, Color c);
  Color CmdColorBk(int32_t index) const;
  void CmdColorBk(int32_t index, Color c);
  // Sets a row's type and converts the value it held (a value that does not pass empties the row's label).
  void SetRowType(int16_t index, const Variant& vdsc);
  Variant ListVal(int16_t index) const;
  void ListVal(int16_t index, const Variant& list);
  std::shared_ptr<QRNItemC> Item(int16_t index) const;
  std::string Text(int16_t index) const;
  void Text(int16_t index, std::string_view s);
  Variant Value(int16_t index) const;
  void Value(int16_t index, const Variant& pv);
  int32_t FloatFormat(int16_t index) const;
  void FloatFormat(int16_t index, int32_t digits);
  std::string ItemCaption(int16_t index) const;
  void ItemCaption(int16_t index, std::string_view title);
  std::string CmdCaption(int16_t index) const;
  void CmdCaption(int16_t index, std::string_view caption);
  bool CmdEnabled(int16_t index) const;
  void CmdEnabled(int16_t index, bool on);
  bool CanEdit(int16_t index) const;
  void CanEdit(int16_t index, bool on);
  std::string ItemTipText(int32_t index) const;
  void ItemTipText(int32_t index, std::string_view tip);
  // 0 left, 1 right, 2 centred. An index outside the rows (-1) addresses the general alignment.
  int32_t TtlAlignment(int32_t index) const;
  void TtlAlignment(int32_t index, int32_t alignment);
  int32_t ValAlignment(int32_t index) const;
  void ValAlignment(int32_t index, int32_t alignment);

  // ---------------------------------------------------------------- life cycle
  // A control newly placed on a window: the window's colours and font, its name as the caption.
  void InitProperties();
  // The properties a window stored with the control, in their order; those the store lacks take their defaults.
  void ReadProperties(const stx::ui::PropertyBag& bag);
  void WriteProperties(stx::ui::PropertyBag& bag) const;
  // The window lets the control go: an open edit is dropped, Finita is raised and the control is emptied.
  void Terminate();

  // ---------------------------------------------------------------- events
  stx::ui::Event<> OnFinita;
  stx::ui::Event<int16_t> OnCmdPress;                                          // Index
  stx::ui::Event<int16_t, std::string&, Variant&, bool&> OnQueryEdit;           // Index, s, v, Ok
  stx::ui::Event<int16_t, int&, int32_t> OnInputChr;                            // row, character, CurRowType
  stx::ui::Event<int16_t, Variant&, std::string&, bool&> OnChange;              // Index, v, s, Ok
  stx::ui::Event<int16_t> OnEditFinished;                                      // Index
  stx::ui::Event<int32_t&, Variant&, std::string&> OnNewListItem;               // Index, v, s
  stx::ui::Event<int32_t> OnCurItemChanged;                                    // the new current row
  stx::ui::Event<int32_t&, std::string&, bool&> OnChangeCaption;                // lstind, s, Ok
  // Index, the text the value box held: the row's own kind refused it (no number in a number row, a number beyond
  // its kind), before any Change; the edit stays open on the row once the handler returns. Without a handler the
  // refusal is silent.
  stx::ui::Event<int16_t, const std::string&> OnValueRefused;

  // ---------------------------------------------------------------- window-system side
  void Design() override;
  void SizeChanged() override;

 public:
  void InputMouseDown(int button, int shift, double x, double y) override;
  void InputMouseUp(int button, int shift, double x, double y) override;
  void InputKeyDown(int& keyCode, int shift) override;
  void InputKeyUp(int& keyCode, int shift) override;

 protected:
  // The rows' items, for the editions' own members.
  const std::vector<std::shared_ptr<QRNItemC>>& RowItems() const { return RowItems_; }
  int32_t LastRow() const { return LastRow_; }
  // Shows a row's display text in its value label (the label's leading space added).
  void ShowRowText(int32_t index);

 private:
  bool Qrn() const { return edition_ == rowedit::Edition::kQRN; }
  bool ActOnRelease() const { return edition_ == rowedit::Edition::kRowPad; }

  void Creation();
  void Announce(std::string_view property);
  void AnnounceWhenReady(std::string_view property);
  // Once the control is ready to paint: announces a change that moves the parts, and lays them out again.
  void RelayoutWhenReady(std::string_view property);
  bool RowOk(int32_t index) const { return index >= 0 && index <= LastRow_ && size_t(index) < RowItems_.size(); }
  bool CmdOk(int32_t index) const { return index >= 0 && index <= LastCmd_ && lblCommand.Exists(index); }
  stx::ui::Label* TitleLabel(int32_t index);
  stx::ui::Label* ValueLabel(int32_t index);
  stx::ui::Label* CommandLabel(int32_t index);
  const stx::ui::Label* TitleLabel(int32_t index) const;
  const stx::ui::Label* ValueLabel(int32_t index) const;
  const stx::ui::Label* CommandLabel(int32_t index) const;
  double LabelHeightFor(const Font& f) const;
  // The font of every label of an array, each as high as the font wants (FontCommand, FontTitle, FontValue).
  void SetLabelsFont(stx::ui::ControlArray<stx::ui::Label>& labels, const Font& f, std::string_view property);
  void SetValuePointer(stx::ui::Label& label, bool edit);
  void ApplyValueColors();
  void ClearRows(bool resetElementZeroColors);
  void FillEditList(const std::vector<std::string>& list, int32_t selected);
  void ScrollListHome();
  // Shows the text box where it was placed, its whole text selected, and gives it the focus.
  void ShowEditBox();
  // Return ends an edit with its entry, Escape without; either key is used up. False for any other key.
  bool EndEditKey(int& keyCode);
  void ListSync();
  void EditorKey(int& keyCode);
  void ListKey(int& keyCode);
  void ControlKey(int& keyCode);
  void ReopenValueEditor();
  bool CommitValue(bool flag);
  bool CommitCaption(bool flag);
  void FocusBack(bool hadFocus);
  void LabelMouseDown(int32_t row, int button, int shift);
  void OutsideMouseDown(int button, int shift, bool focus);
  // The command's label as its own state and the host's allow (nothing for an index without a command).
  void ShowCmdEnabled(int32_t index);
  void HostEnabled(bool on);
  void ShowCaption();

  rowedit::Edition edition_;

 protected:
  // Constituent controls, named as the editor's design names them.
  stx::ui::Label lblCaption{this, "lblCaption"};
  stx::ui::ControlArray<stx::ui::Label> lblTitle{this, "lblTitle", 1};
  stx::ui::ControlArray<stx::ui::Label> lblValue{this, "lblValue", 1};
  stx::ui::ControlArray<stx::ui::Label> lblCommand{this, "lblCommand", 1};
  stx::ui::TextBox EditVal{this, "EditVal"};
  stx::ui::ListBox EditLst;
  stx::ui::Shape ShpBrd{this, "ShpBrd"};

 private:
  // Rows and commands.
  std::vector<std::shared_ptr<QRNItemC>> RowItems_;
  std::vector<bool> RowEditable_;
  // Each command's own enabled state (CmdEnabled), and the host's for the whole control (Enabled): a command label
  // is enabled, and drawn so, only while both are. The control's own short disabling around a press or an edit's
  // start leaves both alone.
  std::vector<bool> CmdOn_;
  bool HostEnabled_ = true;
  int32_t LastRow_ = -1, LastCmd_ = -1, CurItem_ = -1, CurRowType_ = -1;
  bool HasFocus_ = false;
  // Caption and its list.
  std::string Caption_;
  std::vector<std::string> CaptionItems_;
  int32_t CapLstIndex_ = -1;
  // Settings.
  std::string Delimiter_ = "|";
  float SpaceFld_ = 0;
  int32_t MaxTtlWidth_ = 0, BorderWidth_ = 0, BorderTwipsX_ = 0, BorderTwipsY_ = 0, TwipsX_ = 15, TwipsY_ = 15;
  int32_t TtlAlignment_ = 0, ValAlignment_ = 0;
  bool ViewOnly_ = false, CanEditValue_ = false, CanEditTitle_ = false, CanEditCaption_ = false;
  // Colours.
  Color ColorBorder_ = 0, ColorBack_ = 0xFFFFFF, ColorBkSlt_ = 0xFFFFFF, ColorCaption_ = 0, ColorCmdFr_ = 0xFFFFFF,
        ColorCmdBk_ = 0, ColorTitle_ = 0, ColorValue_ = 0, ColorValueLock_ = 0, ColorEditErr_ = 0xFF,
        ColorEditFr_ = 0, ColorEditBk_ = 0xFFFFFF;
  // The in-place edit and the command press.
  int32_t EditKind_ = -1;
  stx::ui::ListBox* EditListLink_ = nullptr;
  bool EditMatch_ = false;
  int32_t PressState_ = 0;
  int16_t CancelCmd_ = -1;
  bool PaintReady_ = false;
  bool syncing_ = false;
  bool reading_ = false;
};
