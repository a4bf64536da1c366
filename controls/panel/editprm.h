#pragma once
// EditPrm, the parameter panel of the control library OvEditPr (ProgID "OvEditPr.EditPrm").
//
// From top to bottom: an optional caption line, one row per parameter (a title on the left, a value cell on the
// right) and a line of command labels filling the width. The host fills it (Clear, AddPrm per row, AddCmd per
// command, RePaint) and then reads Height(), which the layout fits to the contents. The operator clicks a value to
// edit it in place (a text box for a scalar row, a list for a list row); Enter, Up, Down or a command click commit
// the entry, Esc drops it. An accepted entry that changes a shown text marks the value (ColorValMark) and, once
// until MarkClear, all commands (ColorCmdMark).
//
// Row type codes are the variant type numbers of the value: 2 Integer, 3 Long, 4 Single, 5 Double, 7 Date,
// 8 text, 12 free text (the default), 17 byte shown as "&H" + hex digits; 8192 a list (value: the list; selection
// the chosen index), 8203 the yes/no list "Нет"/"Да" (AddPrm makes it from code 11). Any other code is kept and
// edited as free text.
//
// Geometry in twips; colours &H00BBGGRR or &H80000000 + a system colour index. Members that VB lets fail return
// the error number (0 for success); nothing throws.
// Members are defined in editprm.cpp, editprm_editing.cpp and editprm_dispatch.cpp.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/panel/panelcom.h"
#include "platform/basic/variant.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"

namespace OvEditPr {

inline constexpr const char* kProgIdEditPrm = "OvEditPr.EditPrm";

// The border of the panel.
enum class BStyleVal : int16_t { None = 0, FixedSingle = 1 };

// Row type codes.
enum RowType : int16_t {
  kRowInteger = 2,
  kRowLong = 3,
  kRowSingle = 4,
  kRowDouble = 5,
  kRowDate = 7,
  kRowText = 8,
  kRowYesNo = 11,      // given to AddPrm only: the row becomes kRowYesNoList
  kRowFreeText = 12,
  kRowByte = 17,
  kRowList = 8192,
  kRowYesNoList = 8203,
};
// A list row has the flag 8192; the yes/no list is told from the general one by any of the bits 1, 2 and 8.
constexpr bool IsListRow(int16_t code) { return (code & kRowList) != 0; }
constexpr bool IsYesNoRow(int16_t code) { return IsListRow(code) && (code & 11) != 0; }

// Event identifiers of __EditPrm (the events in their order).
enum : int32_t { kEvFinita = 1, kEvCmdPress = 2, kEvChange = 3, kEvEditFinished = 4 };

class EditPrm : public stx::ui::UserControl, public stx::Object, public stx::panel::Dispatch {
 public:
  // Without a parent the control is designed and initialised at once; on a form, when the form loads.
  explicit EditPrm(stx::ui::Container* parent = nullptr, std::string name = "EditPrm", int index = -1);
  // Raises Finita, then clears the rows and commands.
  ~EditPrm() override;

  // ---- _EditPrm, in interface order ----
  // Presses command Index as a click does; kErrNoSuchElement when there is no such command.
  int lblCommand_Click(int16_t& Index);
  // Opens the editor on row Index (committing an edit in progress first); kErrNoSuchElement for no such row.
  int StartEdit(int16_t Index);
  void RePaint();
  std::string Caption() const;
  void Caption(std::string_view NewValue);
  // The row titles joined by ","; a new text rebuilds the rows (at least two items, else none).
  const std::string& TitlePrm() const { return mTitlePrm; }
  void TitlePrm(std::string_view NewValue);
  const std::string& TitleCmd() const { return mTitleCmd; }
  void TitleCmd(std::string_view NewValue);
  float SpaceFld() const { return mSpaceFld; }
  void SpaceFld(float NewValue);
  using stx::ui::Widget::Enabled;
  void Enabled(bool NewValue) override;
  stx::ui::Font FontTitle() const;
  void FontTitle(const stx::ui::Font& NewValue);
  stx::ui::Font FontValue() const;
  void FontValue(const stx::ui::Font& NewValue);
  stx::ui::Font FontCommand() const;
  void FontCommand(const stx::ui::Font& NewValue);
  stx::ui::Color BackColor() const { return Widget::BackColor(); }
  void BackColor(stx::ui::Color NewValue);
  stx::ui::Color ForeColor() const { return Widget::ForeColor(); }
  void ForeColor(stx::ui::Color NewValue);
  stx::ui::Color ColorTitle() const;
  void ColorTitle(stx::ui::Color NewValue);
  stx::ui::Color ColorValue() const { return mColorValue; }
  void ColorValue(stx::ui::Color NewValue);
  stx::ui::Color ColorValMark() const { return mColorValMark; }
  void ColorValMark(stx::ui::Color NewValue);
  stx::ui::Color ColorCommand() const { return mColorCommand; }
  void ColorCommand(stx::ui::Color NewValue);
  stx::ui::Color ColorCmdMark() const { return mColorCmdMark; }
  void ColorCmdMark(stx::ui::Color NewValue);
  stx::ui::Color ColorCommandBack() const { return mColorCommandBack; }
  void ColorCommandBack(stx::ui::Color NewValue);
  void MarkClear();
  BStyleVal BorderStyle() const { return BStyleVal(Control::BorderStyle()); }
  void BorderStyle(BStyleVal NewValue);
  // The shown text of a row; "" for no such row.
  std::string Text(int16_t Index) const;
  // Closes an open editor without committing, then takes s by the row's type (a refused text changes nothing).
  void Text(int16_t Index, std::string_view s);
  // Null for no such row; True/False for a yes/no row; the selection as decimal text for a list row.
  stx::Variant Value(int16_t Index) const;
  // Closes an open editor without committing, then takes pv by the row's type (a refused value changes nothing).
  void Value(int16_t Index, const stx::Variant& pv);
  void Clear();
  void AddCmd(std::string_view cmdTitle);
  // Appends a row: v an array makes a list row with the selection Index; otherwise Index is the type code (-1 for
  // free text, 11 for a yes/no list). kErrTypeMismatch (and no row) for a byte row whose v is no number, or a yes/no
  // row whose v is no number.
  int AddPrm(std::string_view prmTitle, const stx::Variant& v, int16_t Index = -1);

  // ---- __EditPrm ----
  stx::ui::Event<> OnFinita;
  stx::ui::Event<int16_t> OnCmdPress;
  // Cancel arrives True; a handler that sets it False refuses the entry (stored already) and keeps the row in edit.
  stx::ui::Event<int16_t, bool&> OnChange;
  stx::ui::Event<int16_t> OnEditFinished;

  // ---- the container's side ----
  // A new panel (nothing saved): the defaults from the container's ambient properties, then the layout. The
  // design runs it when the host form loads, before the form's own design; a host whose design sets the colours or
  // font that its controls should take calls it again after setting them (or ReadProperties with its store).
  void InitProperties();
  void ReadProperties(const stx::ui::PropertyBag& bag);
  void WriteProperties(stx::ui::PropertyBag& bag) const;

  // ---- state, for hosts and tests ----
  int RowCount() const { return mRowCount; }
  int CmdCount() const { return mCmdCount; }
  int16_t EditRow() const { return mEditRow; }
  bool Marked() const { return mMarked; }
  float CmdTextWidth() const { return mCmdTextWidth; }
  // The type code of a row; 0 for no such row.
  int16_t RowTypeOf(int16_t Index) const;
  // The selection of a list row (-1 none); -1 for no such row.
  int Selection(int16_t Index) const;
  // The open editor (EditVal or ListVal), or nullptr.
  stx::ui::Control* Editor() const { return mEditor; }
  // Commits the edit in progress (a host does before it acts on the values); true when none was open or it was
  // taken, false when the entry was not accepted (the editor is open again).
  bool EndEdit();

  // ---- Dispatch ----
  int Invoke(int32_t dispId, int kind, std::vector<stx::Variant>& args, stx::Variant* result) override;
  std::span<const stx::panel::MemberInfo> Members() const override;
  std::span<const stx::panel::EventInfo> Events() const override;

  // ---- constituent controls ----
  stx::ui::Label lblCaption{this, "lblCaption"};
  stx::ui::ControlArray<stx::ui::Label> lblTitle{this, "lblTitle", 1};
  stx::ui::ControlArray<stx::ui::Label> lblValue{this, "lblValue", 1};
  stx::ui::ControlArray<stx::ui::Label> lblCommand{this, "lblCommand", 1};
  stx::ui::TextBox EditVal{this, "EditVal"};
  stx::ui::ListBox ListVal{this, "ListVal"};

  void CopyFrom(const stx::ui::Control& other) override;

 protected:
  // The fixed look of the constituents and a fresh instance (no rows, no commands), then InitProperties.
  void Design() override;
  void SizeChanged() override;

 private:
  void Layout();
  // The height of "Hg" in a font, measured with the control's own text metrics.
  double HgHeight(const stx::ui::Font& font);
  void CancelEdit();
  // Closes an open editor without committing (Text, Value, Clear, TitlePrm).
  void DropEdit();
  void RemoveRows();
  void RemoveCommands();
  void MakeRowLabels(int r);
  void SetSelection(int r, int sel);
  void ShowEditor(stx::ui::Control& editor);
  void PressCommand(int16_t k);
  bool RaiseChange(int16_t row, bool cancel);
  void RaiseEditFinished(int16_t row);
  void Wire();

  int mRowCount = 0;
  int mCmdCount = 0;
  std::vector<stx::Variant> mValues;
  std::vector<int16_t> mTypes;
  int16_t mEditRow = -1;
  stx::ui::Control* mEditor = nullptr;
  bool mMarked = false;
  bool mLayoutOn = false;
  float mCmdTextWidth = 0;
  float mSpaceFld = 0;
  std::string mTitlePrm, mTitleCmd;
  stx::ui::Color mColorCommand = stx::ui::vbButtonText, mColorCmdMark = stx::ui::vbYellow,
                 mColorCommandBack = stx::ui::vbButtonFace, mColorValue = stx::ui::vbButtonText,
                 mColorValMark = stx::ui::vbRed;
  std::vector<double> mCmdWidths;
};

}  // namespace OvEditPr
