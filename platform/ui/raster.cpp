/*
 * Paints a form into a pixel array in memory. RenderForm makes a Canvas of the form's pixel size,
 * paints frame, caption and inside, replays the recorded drawing, and then RenderChildren and
 * RenderControl call each other down the control tree, handing on the canvas position of each
 * container's inside. Measures in twips become pixels through PxX and PxY just before drawing. The
 * canvas clip is the state these functions share: RenderChildren and the picture box narrow it and
 * then put it back. An MDI child is rendered as a form of its own, and its picture is copied into
 * the parent's.
 */
#include "platform/ui/raster.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/system.h"

namespace stx::ui {

// The channels are packed as alpha, red, green, blue from the top byte down: red 255, green 128,
// blue 0 gives 0xFFFF8000.
uint32_t ToArgb(Color c) {
  const Color r = ResolveColor(c);
  return 0xFF000000u | uint32_t(RedOf(r)) << 16 | uint32_t(GreenOf(r)) << 8 | uint32_t(BlueOf(r));
}

namespace {

// A pixel buffer with a clip rectangle. Rectangles include their left and top edges and exclude
// right and bottom, so a width is simply right minus left, and an empty or reversed rectangle
// paints nothing.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * size_t(h), 0xFF000000u), clip_{0, 0, w, h} {}

  Rect Clip() const { return clip_; }
  // Cuts the rectangle to the canvas, which Put and Fill rely on: they index the buffer with no
  // other bounds check. It replaces the old clip instead of intersecting with it, so code that
  // draws inside a container must intersect with Clip() itself.
  void SetClip(Rect r) {
    clip_ = Rect{std::max(0, r.left), std::max(0, r.top), std::min(w_, r.right), std::min(h_, r.bottom)};
  }
  void Put(int x, int y, uint32_t c) {
    if (x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom) px_[size_t(y) * size_t(w_) + size_t(x)] = c;
  }
  void Fill(int l, int t, int r, int b, uint32_t c) {
    for (int y = std::max(t, clip_.top); y < std::min(b, clip_.bottom); ++y)
      for (int x = std::max(l, clip_.left); x < std::min(r, clip_.right); ++x) px_[size_t(y) * size_t(w_) + size_t(x)] = c;
  }
  // The four bars lie inside the rectangle and overlap at the corners, so a wider frame grows
  // inwards and the outer size stays the same.
  void Frame(int l, int t, int r, int b, int width, uint32_t c) {
    Fill(l, t, r, t + width, c);
    Fill(l, b - width, r, b, c);
    Fill(l, t, l + width, b, c);
    Fill(r - width, t, r, b, c);
  }
  // Bresenham's algorithm with a square brush; both end points are painted. From (0,0) to (3,1),
  // err starts at 2 and the brush visits (0,0), (1,0), (2,1) and (3,1).
  void Line(int x1, int y1, int x2, int y2, int width, uint32_t c) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    // An odd width is centred on the line; an even one has its extra pixel to the right and below.
    // Width 3 covers -1 to +1, width 2 covers 0 to +1.
    const int half = (width - 1) / 2;
    for (;;) {
      Fill(x1 - half, y1 - half, x1 - half + width, y1 - half + width, c);
      if (x1 == x2 && y1 == y2) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
  }
  // An ellipse given by the rectangle it is inscribed in (right and bottom exclusive).
  void Ellipse(double l, double t, double r, double b, std::optional<uint32_t> fill, int width, std::optional<uint32_t> pen) {
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    if (rx <= 0 || ry <= 0) return;
    for (int y = int(std::floor(t)); y < int(std::ceil(b)); ++y) {
      for (int x = int(std::floor(l)); x < int(std::ceil(r)); ++x) {
        // Pixels are judged by their centres, hence the 0.5; a centre further than 1 in these
        // scaled coordinates is outside.
        const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
        const double d = nx * nx + ny * ny;
        if (d > 1) continue;
        if (pen) {
          // The outline is the ring between the ellipse and a second one whose radii are smaller
          // by the pen width. With both radii 10 and width 1, a pixel centre 9.5 to the right of
          // the middle gets the pen and one at 8.5 the fill. The floor of 0.5 keeps the divisor
          // positive when the pen is wider than the shape.
          const double ix = (x + 0.5 - cx) / std::max(0.5, rx - width), iy = (y + 0.5 - cy) / std::max(0.5, ry - width);
          if (ix * ix + iy * iy >= 1) {
            Put(x, y, *pen);
            continue;
          }
        }
        if (fill) Put(x, y, *fill);
      }
    }
  }
  // Stretches the picture to w by h by taking the nearest source pixel: 2 source columns over 4
  // target columns are read as 0, 0, 1, 1. A picture that has a size but no pixels, as LoadPicture
  // returns it, draws nothing.
  void Blit(const Picture& p, int l, int t, int w, int h) {
    if (p.width <= 0 || p.pixels.empty() || w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Put(l + x, t + y, p.At(x * p.width / w, y * p.height / h));
  }
  // Moves the pixels out, so the canvas must not be drawn on afterwards.
  Picture Take() {
    Picture p;
    p.width = w_;
    p.height = h_;
    p.pixels = std::move(px_);
    return p;
  }
  // Works on the whole canvas and ignores the clip. It has to come after all drawing, since a
  // later Fill would make cleared pixels opaque again. A radius of 0 puts every pixel outside.
  void ClearOutsideEllipse(const Rect& r) {
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const double nx = rx > 0 ? (x + 0.5 - cx) / rx : 2, ny = ry > 0 ? (y + 0.5 - cy) / ry : 2;
        if (nx * nx + ny * ny > 1) px_[size_t(y) * size_t(w_) + size_t(x)] = 0;
      }
  }

 private:
  int w_, h_;
  // Rows from the top, w_ pixels each: on a canvas 10 wide, pixel (3, 2) is entry 23.
  std::vector<uint32_t> px_;
  Rect clip_;
};

// Rounds to the nearest pixel: at 15 twips to the pixel, 22 twips give 1 and 23 give 2.
int PxX(double twips) { return int(std::lround(twips / TwipsPerPixelX())); }
int PxY(double twips) { return int(std::lround(twips / TwipsPerPixelY())); }

// Repeats recorded drawing in its original order, so later operations cover earlier ones. The
// coordinates are twips from the surface's inner corner, which lies at (ox, oy) on the canvas.
void Replay(Canvas& cv, const std::vector<DrawOp>& ops, int ox, int oy) {
  for (const DrawOp& op : ops) {
    const uint32_t c = ToArgb(op.color);
    const int x1 = ox + PxX(op.x1), y1 = oy + PxY(op.y1), x2 = ox + PxX(op.x2), y2 = oy + PxY(op.y2);
    switch (op.kind) {
      case DrawOp::kLine: cv.Line(x1, y1, x2, y2, op.drawWidth, c); break;
      // The corners may come in either order, and both belong to the box, while Fill excludes its
      // right and bottom; hence the 1 added. Corners at 0 and 4 paint five columns.
      case DrawOp::kFilledBox: cv.Fill(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1, c); break;
      case DrawOp::kBox: {
        const int l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2) + 1, b = std::max(y1, y2) + 1;
        if (op.fillStyle == vbFSSolid) cv.Fill(l, t, r, b, ToArgb(op.fillColor));
        cv.Frame(l, t, r, b, op.drawWidth, c);
        break;
      }
      case DrawOp::kPoint: cv.Fill(x1, y1, x1 + op.drawWidth, y1 + op.drawWidth, c); break;
      case DrawOp::kCircle: {
        // The radius is the longer axis: horizontal below aspect 1, vertical above.
        const double r = op.x2 / TwipsPerPixelX();
        // With r = 10, aspect 0.5 gives radii 10 across and 5 down, and aspect 2 gives 5 across
        // and 10 down.
        const double rx = op.aspect < 1 ? r : r / op.aspect, ry = op.aspect < 1 ? r * op.aspect : r;
        std::optional<uint32_t> fill;
        if (op.fillStyle == vbFSSolid) fill = ToArgb(op.fillColor);
        // The extra 1 on the right and bottom puts the middle of the ellipse at the centre of
        // pixel (x1, y1), not at its corner.
        cv.Ellipse(x1 - rx, y1 - ry, x1 + rx + 1, y1 + ry + 1, fill, op.drawWidth, c);
        break;
      }
      case DrawOp::kPicture: cv.Blit(op.picture, x1, y1, x2 - x1, y2 - y1); break;
      case DrawOp::kText:
        if (!op.fontTransparent) cv.Fill(x1, y1, x2, y2, ToArgb(op.backColor));
        break;
    }
  }
}

void RenderChildren(Canvas& cv, Container& box, int ox, int oy, int iw, int ih);

// Rows and columns without a shown position are skipped, so the background filled first stays
// visible where no cell is.
void RenderGrid(Canvas& cv, Grid& g, int x, int y) {
  const int b = PxX(g.BorderTwips());
  cv.Fill(x + b, y + b, x + b + PxX(g.InnerWidth()), y + b + PxY(g.InnerHeight()), ToArgb(g.BackColorBkg()));
  for (int r = 0; r < g.Rows(); ++r) {
    auto top = g.RowTopShown(r);
    if (!top) continue;
    for (int c = 0; c < g.Cols(); ++c) {
      auto left = g.ColLeftShown(c);
      if (!left) continue;
      const bool fixed = r < g.FixedRows() || c < g.FixedCols();
      const GridCell& cell = g.Cell(r, c);
      Color back = fixed ? g.BackColorFixed() : g.BackColor();
      // The current cell keeps its normal background inside a selection. A colour set on the cell
      // itself, with 0 meaning none, is applied last and so wins over both the selection and the
      // fixed colour.
      if (!fixed && g.InSelection(r, c) && !(r == g.Row() && c == g.Col())) back = g.BackColorSel();
      if (cell.backColor != 0) back = cell.backColor;
      const int l = x + PxX(*left), t = y + PxY(*top);
      const int rr = l + PxX(g.ColWidth(c)), bb = t + PxY(g.RowHeight(r));
      const int lw = g.GridLineWidth();
      // The whole cell is filled with the line colour, then the background goes over it short by
      // the line width at the right and bottom. What remains uncovered is the grid line.
      cv.Fill(l, t, rr, bb, ToArgb(fixed ? g.GridColorFixed() : g.GridColor()));
      cv.Fill(l, t, rr - lw, bb - lw, ToArgb(back));
    }
  }
}

// Paints one control, with (ox, oy) as the canvas position of its container's inside. Containers
// paint themselves before their children, so that the children end up on top.
void RenderControl(Canvas& cv, Control& c, int ox, int oy) {
  const int x = ox + PxX(c.Left()), y = oy + PxY(c.Top()), w = PxX(c.Width()), h = PxY(c.Height());
  const int bpx = ControlBorderPixels(c.Kind(), c.BorderStyle());
  switch (c.Kind()) {
    case ControlKind::Label:
      if (static_cast<Label&>(c).BackStyle() == vbOpaque) cv.Fill(x, y, x + w, y + h, ToArgb(c.BackColor()));
      break;
    case ControlKind::Shape: {
      auto& s = static_cast<Shape&>(c);
      const Rect b{ox + s.BoundsPx().left, oy + s.BoundsPx().top, ox + s.BoundsPx().right, oy + s.BoundsPx().bottom};
      std::optional<uint32_t> fill;
      if (s.BackStyle() == vbOpaque) fill = ToArgb(s.BackColor());
      // Comes after the background test so that a solid fill replaces an opaque background. With
      // neither, the inside is left as it was.
      if (s.FillStyle() == vbFSSolid) fill = ToArgb(s.FillColor());
      std::optional<uint32_t> pen;
      if (s.BorderStyle() != vbBSTransparent) pen = ToArgb(s.BorderColor());
      const bool oval = s.ShapeKind() == vbShapeOval || s.ShapeKind() == vbShapeCircle;
      if (oval) {
        cv.Ellipse(b.left, b.top, b.right, b.bottom, fill, s.BorderWidth(), pen);
      } else {
        if (fill) cv.Fill(b.left, b.top, b.right, b.bottom, *fill);
        if (pen) cv.Frame(b.left, b.top, b.right, b.bottom, s.BorderWidth(), *pen);
      }
      break;
    }
    case ControlKind::Line: {
      auto& l = static_cast<LineControl&>(c);
      if (l.BorderStyle() != vbBSTransparent)
        cv.Line(ox + PxX(l.X1()), oy + PxY(l.Y1()), ox + PxX(l.X2()), oy + PxY(l.Y2()), l.BorderWidth(),
                ToArgb(l.BorderColor()));
      break;
    }
    // An image is stretched to the control's size, whereas a picture box below shows its picture
    // at the picture's own size.
    case ControlKind::Image: cv.Blit(static_cast<Image&>(c).GetPicture(), x, y, w, h); break;
    case ControlKind::Timer:
    case ControlKind::CommonDialog: break;
    case ControlKind::Grid: RenderGrid(cv, static_cast<Grid&>(c), x, y); break;
    case ControlKind::Frame: {
      auto& f = static_cast<Frame&>(c);
      cv.Fill(x, y, x + w, y + h, ToArgb(c.BackColor()));
      if (f.BorderStyle() == 1) cv.Frame(x, y + 6, x + w, y + h, 1, ToArgb(vbButtonShadow));
      RenderChildren(cv, f, x, y, w, h);
      break;
    }
    case ControlKind::PictureBox: {
      auto& p = static_cast<PictureBox&>(c);
      cv.Fill(x, y, x + w, y + h, ToArgb(c.BackColor()));
      if (bpx) cv.Frame(x, y, x + w, y + h, bpx, ToArgb(vbButtonShadow));
      Rect saved = cv.Clip();
      // SetClip replaces the clip, so the box's inside is intersected with the saved one here;
      // otherwise a box partly hidden by its container would paint outside it.
      cv.SetClip(Rect{std::max(saved.left, x + bpx), std::max(saved.top, y + bpx), std::min(saved.right, x + w - bpx),
                      std::min(saved.bottom, y + h - bpx)});
      cv.Blit(p.GetPicture(), x + bpx, y + bpx, p.GetPicture().width, p.GetPicture().height);
      Replay(cv, p.DrawOps(), x + bpx, y + bpx);
      cv.SetClip(saved);
      RenderChildren(cv, p, x + bpx, y + bpx, w - 2 * bpx, h - 2 * bpx);
      break;
    }
    case ControlKind::UserControl: {
      auto& u = static_cast<UserControl&>(c);
      if (u.BackStyle() == vbOpaque) cv.Fill(x, y, x + w, y + h, ToArgb(c.BackColor()));
      if (bpx) cv.Frame(x, y, x + w, y + h, bpx, ToArgb(vbButtonShadow));
      Replay(cv, u.DrawOps(), x + bpx, y + bpx);
      RenderChildren(cv, u, x + bpx, y + bpx, w - 2 * bpx, h - 2 * bpx);
      break;
    }
    default:
      cv.Fill(x, y, x + w, y + h, ToArgb(c.BackColor()));
      if (bpx) cv.Frame(x, y, x + w, y + h, bpx, ToArgb(vbButtonShadow));
      break;
  }
}

// Drawn controls lie below windowed ones, each layer in z-order.
void RenderChildren(Canvas& cv, Container& box, int ox, int oy, int iw, int ih) {
  // Each level narrows the clip it was given, so a control stays within all the containers around
  // it. The saved clip must come back at the end, or the next sibling would be cut to this box.
  Rect saved = cv.Clip();
  cv.SetClip(Rect{std::max(saved.left, ox), std::max(saved.top, oy), std::min(saved.right, ox + iw),
                  std::min(saved.bottom, oy + ih)});
  // The first pass paints the drawn controls, the second the windowed ones. A hidden container is
  // skipped together with everything in it.
  for (int pass = 0; pass < 2; ++pass)
    for (Control* c : box.Children())
      if (c->Visible() && (c->IsWindowed() == (pass == 1))) RenderControl(cv, *c, ox, oy);
  cv.SetClip(saved);
}

}  // namespace

Picture RenderForm(Form& form) {
  const int w = PxX(form.Width()), h = PxY(form.Height());
  if (w <= 0 || h <= 0) return {};
  Canvas cv(w, h);
  const int b = form.BorderPixels(), cap = form.CaptionPixels();
  cv.Fill(0, 0, w, h, ToArgb(vbActiveBorder));
  if (cap) cv.Fill(b, b, w - b, b + cap, ToArgb(vbActiveTitleBar));
  // The inside starts below the border and the caption: a border of 4 and a caption of 18 put it
  // at (4, 22). The qualified calls take Form's own measure whatever the form's class; the MDI
  // area is measured separately further down.
  const int cx = b, cy = b + cap, cw = PxX(form.Form::ScaleWidth()), ch = PxY(form.Form::ScaleHeight());
  cv.Fill(cx, cy, cx + cw, cy + ch, ToArgb(form.BackColor()));
  cv.SetClip(Rect{cx, cy, cx + cw, cy + ch});
  Replay(cv, form.DrawOps(), cx, cy);
  RenderChildren(cv, form, cx, cy, cw, ch);
  if (form.IsMDIForm()) {
    auto& mdi = static_cast<MDIForm&>(form);
    const int mx = cx + PxX(mdi.ClientLeft()), my = cy + PxY(mdi.ClientTop());
    for (Form* child : mdi.MDIChildren()) {
      if (!child->Visible()) continue;
      // The child gets its own canvas, frame included, and is then copied over the parent's
      // controls, cut to the MDI area. Later children cover earlier ones.
      Picture p = RenderForm(*child);
      cv.SetClip(Rect{mx, my, mx + PxX(mdi.ScaleWidth()), my + PxY(mdi.ScaleHeight())});
      cv.Blit(p, mx + PxX(child->Left()), my + PxY(child->Top()), p.width, p.height);
    }
  }
  if (form.Region()) cv.ClearOutsideEllipse(*form.Region());
  return cv.Take();
}

}  // namespace stx::ui
