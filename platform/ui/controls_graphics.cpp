/*
 * Holds the geometry and drawing settings of shapes and lines, and turns a shape's twips into the
 * pixel bounds and outline a painter needs. BoundsPx rounds and centres the shape, and OutlinePx
 * builds on its result. A line is set by its two end points, from which SetEnds derives the
 * bounding box. The border setters call Changed only when the stored value differs.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/system.h"

namespace stx::ui {

// ---------------------------------------------------------------------------------------------------- Shape

Shape::Shape(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Shape, false) {
  Shape::ResetToDefaults();
}

void Shape::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  c_.backColor = vbWindowBackground;
  c_.borderStyle = vbBSSolid;
  shape_ = vbShapeRectangle;
  fillStyle_ = vbFSTransparent;
  backStyle_ = vbTransparent;
  borderWidth_ = 1;
  drawMode_ = 13;
  fillColor_ = vbBlack;
  borderColor_ = vbWindowText;
}

void Shape::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const Shape&>(other);
  shape_ = o.shape_;
  fillStyle_ = o.fillStyle_;
  backStyle_ = o.backStyle_;
  borderWidth_ = o.borderWidth_;
  drawMode_ = o.drawMode_;
  fillColor_ = o.fillColor_;
  borderColor_ = o.borderColor_;
}

void Shape::BorderWidth(int px) {
  Use();
  // Limited before the comparison, so asking for 0 on a border already 1 wide counts as no change.
  px = std::max(1, px);
  if (px == borderWidth_) return;
  borderWidth_ = px;
  Changed();
}

void Shape::BorderStyle(int v) {
  Use();
  if (v == c_.borderStyle) return;
  c_.borderStyle = v;
  Changed();
}

Rect Shape::BoundsPx() const {
  const int tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  // Position and size are rounded separately, so a shape keeps its pixel size wherever it is
  // moved.
  int l = int(std::lround(c_.left / tx)), t = int(std::lround(c_.top / ty));
  int w = int(std::lround(c_.width / tx)), h = int(std::lround(c_.height / ty));
  if (shape_ == vbShapeSquare || shape_ == vbShapeCircle || shape_ == vbShapeRoundedSquare) {
    // The square kinds use the shorter side and are centred along the longer one: 100 by 60 at
    // left 10 gives side 60 and left 10 + 20 = 30.
    int side = std::min(w, h);
    l += (w - side) / 2;
    t += (h - side) / 2;
    w = h = side;
  }
  return Rect{l, t, l + w, t + h};
}

// An outline drawn inside runs along the bounds inset by half its width; a centred one runs along the bounds'
// outermost pixels, so that a one-pixel outline covers exactly the edge pixels.
Shape::Outline Shape::OutlinePx() const {
  Rect b = BoundsPx();
  double inset = c_.borderStyle == vbBSInsideSolid ? borderWidth_ / 2.0 : 0.5;
  // With bounds 0 to 10 and a border 4 wide, an inside outline runs from 2 to 8 and a centred one
  // from 0.5 to 9.5. The radius stays 0 for shapes without rounded corners.
  Outline o{b.left + inset, b.top + inset, b.right - inset, b.bottom - inset, 0};
  if (shape_ == vbShapeRoundedRectangle || shape_ == vbShapeRoundedSquare)
    o.radius = std::min(b.Width(), b.Height()) / 8.0;
  return o;
}

// ---------------------------------------------------------------------------------------------------- Line

LineControl::LineControl(Container* parent, std::string name, int index)
    : Control(parent, std::move(name), index, ControlKind::Line, false) {
  LineControl::ResetToDefaults();
}

void LineControl::ResetToDefaults() {
  Control::ResetToDefaults();
  c_.tabStop = false;
  c_.borderStyle = vbBSSolid;
  x1_ = y1_ = x2_ = y2_ = 0;
  borderColor_ = vbWindowText;
  borderWidth_ = 1;
  drawMode_ = 13;
}

void LineControl::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  const auto& o = static_cast<const LineControl&>(other);
  x1_ = o.x1_;
  y1_ = o.y1_;
  x2_ = o.x2_;
  y2_ = o.y2_;
  borderColor_ = o.borderColor_;
  borderWidth_ = o.borderWidth_;
  drawMode_ = o.drawMode_;
}

void LineControl::SetEnds(double x1, double y1, double x2, double y2) {
  Use();
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  // The box alone loses the line's direction, so the ends are kept as given. From (300, 100) to
  // (100, 400) it is left 100, top 100, width 200, height 300, the same as for the other diagonal.
  // A level line has height 0.
  c_.left = std::min(x1, x2);
  c_.top = std::min(y1, y2);
  c_.width = std::abs(x2 - x1);
  c_.height = std::abs(y2 - y1);
  Changed();
}

void LineControl::BorderStyle(int v) {
  Use();
  if (v == c_.borderStyle) return;
  c_.borderStyle = v;
  Changed();
}

}  // namespace stx::ui
