#pragma once
// PButton, the drawn push button of the control library OvValBox (ProgID "OvValBox.PButton").
//
// A filled back shape (shpBack) with a one-line caption (lblCaption) above it, inside a desk frame DskWidth pixels
// wide (the control's own background, opaque or transparent). Two colour pairs, normal (ColorBack, ColorText) and
// marked (ColorBackM, ColorTextM); Mark switches between them. It has no pressed look: a host shows a working or
// selected state by setting Mark. Clicks and mouse events of the surface and of the caption reach the host through
// the control's own OnClick, OnDblClick, OnMouseDown, OnMouseMove and OnMouseUp, with X and Y in the control's
// twips (a caption event's point moved by the caption's place).
//
// Geometry in twips; colours &H00BBGGRR or &H80000000 + a system colour index. A setter that refuses its value
// returns 380 (invalid property value) and changes nothing; other setters return 0.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/panel/panelcom.h"
#include "platform/basic/variant.h"
#include "platform/ui/controls.h"

namespace OvValBox {

inline constexpr const char* kProgIdPButton = "OvValBox.PButton";

enum class BrdStyle : int16_t { None = 0, FixedSingle = 1 };

// Event identifiers of __PButton.
enum : int32_t { kEvClick = -600, kEvDblClick = -601, kEvMouseDown = -605, kEvMouseMove = -606, kEvMouseUp = -607 };

class PButton : public stx::ui::UserControl, public stx::Object, public stx::panel::Dispatch {
 public:
  // Without a parent the control is designed and initialised at once; on a form, when the form loads.
  explicit PButton(stx::ui::Container* parent = nullptr, std::string name = "PButton", int index = -1);
  ~PButton() override;

  // ---- _PButton, in interface order ----
  const stx::ObjectRef& LinkObj() const { return mLinkObj; }
  void LinkObj(stx::ObjectRef NewValue);
  stx::ui::Color ColorBack() const { return mColorBack; }
  int ColorBack(stx::ui::Color NewValue);
  stx::ui::Color ColorBackM() const { return mColorBackM; }
  int ColorBackM(stx::ui::Color NewValue);
  stx::ui::Color ColorText() const { return mColorText; }
  int ColorText(stx::ui::Color NewValue);
  stx::ui::Color ColorTextM() const { return mColorTextM; }
  int ColorTextM(stx::ui::Color NewValue);
  stx::ui::Color ColorBorder() const;
  int ColorBorder(stx::ui::Color NewValue);
  stx::ui::Color ColorDesk() const { return BackColor(); }
  int ColorDesk(stx::ui::Color NewValue);
  using stx::ui::Widget::Enabled;
  // The caption's enabled state (greyed text when False), then the control's.
  void Enabled(bool NewValue) override;
  // Font: the caption's font (GetFont() / SetFont(); setting it runs the layout).
  void SetFont(const stx::ui::Font& NewValue) override;
  BrdStyle BorderStyle() const { return BrdStyle(Control::BorderStyle()); }
  void BorderStyle(BrdStyle NewValue);
  bool DskVisible() const { return BackStyle() == stx::ui::vbOpaque; }
  void DskVisible(bool NewValue);
  // 0 while the outline is hidden, else its width in pixels.
  int16_t BorderWidth() const;
  void BorderWidth(int16_t NewValue);
  int16_t DskWidth() const { return int16_t(mDskWidth); }
  void DskWidth(int16_t NewValue);
  bool Mark() const { return mMark; }
  void Mark(bool NewValue);
  // Refresh(): repaints the control (the window system's).
  // 0 left, 1 right, 2 centre; any other value is refused with 380.
  int32_t Alignment() const { return mAlignment; }
  int Alignment(int32_t NewValue);
  std::string Caption() const;
  void Caption(std::string_view NewValue);
  // hWnd(): the control's window handle (the window system's).
  const stx::ui::Picture& MouseIcon() const { return Widget::MouseIcon(); }
  void MouseIcon(const stx::ui::Picture& NewValue);
  int MousePointer() const { return Widget::MousePointer(); }
  // 0..15 and 99 (the MouseIcon picture); another code is refused with 380.
  int MousePointer(int NewValue);
  // 0 rectangle, 1 square, 2 oval, 3 circle, 4 rounded rectangle, 5 rounded square; another code: 380.
  int Shape() const;
  int Shape(int NewValue);

  // The caption margin of the last layout (twips), for the left and right alignments.
  float CaptionMargin() const { return mCaptionMargin; }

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

  // ---- constituent controls (the shape first: the caption lies above it) ----
  stx::ui::Shape shpBack{this, "shpBack"};
  stx::ui::Label lblCaption{this, "lblCaption"};

  // The surface's input: the control's own events, and the numbered events.
  void InputMouseDown(int button, int shift, double x, double y) override;
  void InputMouseMove(int button, int shift, double x, double y) override;
  void InputMouseUp(int button, int shift, double x, double y) override;
  void InputClick() override;
  void InputDblClick() override;
  void CopyFrom(const stx::ui::Control& other) override;

 protected:
  void Design() override;
  void SizeChanged() override;

 private:
  void Layout();
  void ApplyColors();
  void RaiseMouse(int32_t id, const stx::ui::Event<int, int, float, float>& e, int button, int shift, double x,
                  double y);
  void RaiseSimple(int32_t id, const stx::ui::Event<>& e);

  stx::ui::Color mColorBack = stx::ui::vbButtonFace, mColorBackM = stx::ui::vbHighlight3D,
                 mColorText = stx::ui::vbButtonText, mColorTextM = stx::ui::vbButtonText;
  bool mMark = false;
  int32_t mAlignment = stx::ui::vbCenter;
  int32_t mDskWidth = 2;
  float mCaptionMargin = 0;
  stx::ObjectRef mLinkObj;
  bool mInLayout = false;
};

}  // namespace OvValBox
