#pragma once
// ValBox, the captioned value box of the control library OvValBox (ProgID "OvValBox.ValBox").
//
// The top row holds a small oval mark at the left (sMark, with the transparent label lMark over its square taking
// the clicks) and the caption (Title) to its right; below them a one-line text box (TValue) holds the value. Mark:
// below 0 no mark, 0 a hollow mark, 1 and above a filled red mark with the caption underlined; -1 also disables
// the value box. A click on the mark toggles it between 0 and 1. Every change of Mark raises MarkChanged; a double
// click on the caption raises DblClick (the control's own OnDblClick). The host reads Value when it needs it.
//
// Geometry in twips; colours &H00BBGGRR or &H80000000 + a system colour index. A colour the window system does not
// know is refused with 380 (invalid property value).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/panel/panelcom.h"
#include "platform/basic/variant.h"
#include "platform/ui/controls.h"

namespace OvValBox {

inline constexpr const char* kProgIdValBox = "OvValBox.ValBox";

// Event identifiers of __ValBox.
enum : int32_t { kEvValBoxDblClick = 1, kEvMarkChanged = 2 };

class ValBox : public stx::ui::UserControl, public stx::Object, public stx::panel::Dispatch {
 public:
  // Without a parent the control is designed and initialised at once; on a form, when the form loads.
  explicit ValBox(stx::ui::Container* parent = nullptr, std::string name = "ValBox", int index = -1);
  ~ValBox() override;

  // The control's own font, the default of both FontCap and FontVal: "Courier New" 10.5 points, Cyrillic.
  static stx::ui::Font OwnFont();

  // ---- _ValBox, in interface order ----
  bool Locked() const;
  void Locked(bool NewValue);
  using stx::ui::Widget::Enabled;
  void Enabled(bool NewValue) override;
  int16_t Mark() const { return mMark; }
  void Mark(int16_t& v);
  void SetMark(int16_t v) { Mark(v); }
  std::string Caption() const;
  void Caption(std::string_view NewCaption);
  std::string Value() const;
  void Value(std::string_view T);
  stx::ui::Font FontCap() const;
  void FontCap(const stx::ui::Font& mnewFont);
  stx::ui::Font FontVal() const;
  void FontVal(const stx::ui::Font& mnewFont);
  stx::ui::Color ColorDsk() const { return BackColor(); }
  int ColorDsk(stx::ui::Color New_ColorDsk);
  stx::ui::Color ColorCap() const;
  int ColorCap(stx::ui::Color New_ColorCap);
  stx::ui::Color ColorVal() const;
  int ColorVal(stx::ui::Color New_ColorVal);
  stx::ui::Color ColorFon() const;
  int ColorFon(stx::ui::Color New_ColorFon);
  // Reads 0 until set.
  int16_t IdNum() const;
  void IdNum(int16_t NewIdNum);

  stx::ui::Event<> OnMarkChanged;

  // The height of the top row of the last layout (twips).
  int P() const { return mP; }

  // ---- the container's side ----
  // A new control (nothing saved): the defaults from the container's ambient properties. The design runs it when
  // the host form loads, before the form's own design; a host whose design sets the colours or font
  // that its controls should take calls it again after setting them (or ReadProperties with its store).
  void InitProperties();
  void ReadProperties(const stx::ui::PropertyBag& bag);
  void WriteProperties(stx::ui::PropertyBag& bag) const;

  // ---- Dispatch ----
  int Invoke(int32_t dispId, int kind, std::vector<stx::Variant>& args, stx::Variant* result) override;
  std::span<const stx::panel::MemberInfo> Members() const override;
  std::span<const stx::panel::EventInfo> Events() const override;

  // ---- constituent controls ----
  stx::ui::Label Title{this, "Title"};
  stx::ui::Shape sMark{this, "sMark"};
  stx::ui::Label lMark{this, "lMark"};
  stx::ui::TextBox TValue{this, "TValue"};

  // The surface raises nothing of its own: DblClick is the caption's.
  void InputClick() override {}
  void InputDblClick() override {}
  void CopyFrom(const stx::ui::Control& other) override;

 protected:
  void Design() override;
  void SizeChanged() override;

 private:
  void Layout();
  void MarkClicked();

  int16_t mMark = 0;
  bool mInLayout = false;
  stx::Variant mIdNum;
  int mP = 0;
};

}  // namespace OvValBox
