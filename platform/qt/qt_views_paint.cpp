/*
 * Paints a control from the state of its model. ControlView::paintEvent opens one painter on the
 * widget, casts the model by its kind and hands both to the matching paint function. Those
 * functions read the model afresh at each paint and mostly work from back to front: background,
 * border, content, then focus marks. Several leave a clip or a translation set on the painter,
 * which does no harm because it serves a single control and ends with the event.
 */
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "platform/qt/qt_views_internal.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

namespace stx::qt {

namespace {
// Border styles of shapes and lines (1 solid .. 6 inside solid) as pen styles.
Qt::PenStyle BorderPenOf(int borderStyle) {
  switch (borderStyle) {
    case ui::vbBSTransparent: return Qt::NoPen;
    case ui::vbBSDash: return Qt::DashLine;
    case ui::vbBSDot: return Qt::DotLine;
    case ui::vbBSDashDot: return Qt::DashDotLine;
    case ui::vbBSDashDotDot: return Qt::DashDotDotLine;
    // Inside solid has no pen style of its own here and is drawn solid, like any unknown value.
    default: return Qt::SolidLine;
  }
}

// The sunken 3-D border of boxes, lists and text boxes (2 pixels).
void SunkenBorder(QPainter& p, QRect r) {
  p.setPen(ToQColor(ui::vbButtonShadow));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(ToQColor(ui::vb3DDKShadow));
  p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
  p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
  // The light edges are drawn after the dark ones in both rings, so the top right and bottom left
  // corners come out light.
  p.setPen(ToQColor(ui::vbHighlight3D));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(ToQColor(ui::vb3DLight));
  p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
  p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

// Gives the horizontal part alone; a caller that needs a vertical alignment adds it.
Qt::Alignment HAlign(int vbAlignment) {
  switch (vbAlignment) {
    case ui::vbRightJustify: return Qt::AlignRight;
    case ui::vbCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Grid alignments 0..8: left/centre/right by top/centre/bottom.
Qt::Alignment GridAlign(int a) {
  // The column comes from the group of three and the row from the remainder: 7 is above 5, so
  // right, and 7 % 3 is 1, so centred vertically. A value above 8 is not refused but aligns right.
  Qt::Alignment h = a <= 2 ? Qt::AlignLeft : a <= 5 ? Qt::AlignHCenter : Qt::AlignRight;
  Qt::Alignment v = (a % 3 == 0) ? Qt::AlignTop : (a % 3 == 1) ? Qt::AlignVCenter : Qt::AlignBottom;
  return h | v;
}

// A control is greyed as the window model says it looks (Widget::LooksEnabled): by its own Enabled and by a frame
// or picture box disabled around it; a window or user control disabled around it takes no input but draws it as it
// is (a command's marked button keeps its colours while the window is disabled for the command).
QColor TextColor(const ui::Widget& w, ui::Color c) { return w.LooksEnabled() ? ToQColor(c) : ToQColor(ui::vbGrayText); }
}  // namespace

// ---------------------------------------------------------------------------------------------------- painting

namespace {

void PaintLabel(QPainter& p, ui::Label& l, QRect r) {
  // A label that is not opaque fills nothing, so what lies behind it stays visible.
  if (l.BackStyle() == ui::vbOpaque) p.fillRect(r, ToQColor(l.BackColor()));
  // The border width serves twice: zero draws no border, and any other value also moves the text
  // in by as much.
  const int b = ui::ControlBorderPixels(l.Kind(), l.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  p.setFont(ToQFont(l.GetFont()));
  p.setPen(TextColor(l, l.ForeColor()));
  QFontMetricsF fm(p.font());
  const QRect inner = r.adjusted(b, b, -b, -b);
  // Kept as a fraction so that rounding does not add up over the lines: a height of 13.5 puts them
  // at 0, 13.5 and 27 from the top.
  double y = inner.top();
  for (const std::string& line : l.DisplayLines()) {
    p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), HAlign(l.Alignment()) | Qt::AlignTop, Q(line));
    y += fm.height();
  }
}

void PaintTextBox(QPainter& p, ui::TextBox& t, QRect r, bool focused) {
  p.fillRect(r, ToQColor(t.BackColor()));
  const int b = ui::ControlBorderPixels(t.Kind(), t.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  QFont font = ToQFont(t.GetFont());
  p.setFont(font);
  QFontMetricsF fm(font);
  const QRect inner = r.adjusted(b + 1, b + 1, -b - 1, -b - 1);
  // Keeps long text and surplus lines off the border; the drawing below does not cut them itself.
  p.setClipRect(inner);
  std::string shown = t.Text();
  if (!t.PasswordChar().empty()) {
    std::string masked;
    // One mark for each character, not each byte, so that the selection's positions still fit the
    // masked text. The marks gather in a string of their own because the loop counts on the
    // unmasked one.
    for (size_t i = 0; i < ui::CharCount(shown); ++i) masked += t.PasswordChar();
    shown = masked;
  }
  if (t.MultiLine()) {
    double y = inner.top();
    for (const std::string& line : ui::SplitLines(shown)) {
      p.setPen(TextColor(t, t.ForeColor()));
      p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), HAlign(t.Alignment()), Q(line));
      y += fm.height();
    }
    return;
  }
  const QString text = Q(shown);
  const double textW = fm.horizontalAdvance(text);
  // Where the text starts, also the base for the selection and the caret. Centred text 60 wide in
  // a space of 100 starts 20 in; text 140 wide starts 20 before the left edge, and the clip cuts
  // both ends.
  double x0 = inner.left();
  if (t.Alignment() == ui::vbRightJustify) x0 = inner.right() - textW;
  if (t.Alignment() == ui::vbCenter) x0 = inner.left() + (inner.width() - textW) / 2;
  // UTF-32 holds one element for each code point, so a prefix can be cut by position without
  // splitting a UTF-8 sequence.
  const std::u32string u = ui::ToU32(shown);
  // The x of a character position: the width of the text before it, measured on what is shown,
  // marks included. A position past the end gives the end of the text, since substr shortens the
  // count.
  auto xAt = [&](int chars) {
    return x0 + fm.horizontalAdvance(Q(ui::ToUtf8(std::u32string_view(u).substr(0, size_t(chars)))));
  };
  // Without the focus a selection shows only if the model does not hide it. The same test guards
  // the second drawing of the text below; the two must agree, or highlighted text gets the wrong
  // colour.
  if (t.SelLength() > 0 && (focused || !t.HideSelection())) {
    const double a = xAt(t.SelStart()), e = xAt(t.SelStart() + t.SelLength());
    p.fillRect(QRectF(a, inner.top(), e - a, fm.height()), ToQColor(ui::vbHighlight));
  }
  p.setPen(TextColor(t, t.ForeColor()));
  p.drawText(QPointF(x0, inner.top() + fm.ascent()), text);
  // The whole text is drawn again from the same start, clipped to the selection, so the selected
  // letters change colour without shifting by a fraction of a pixel.
  if (t.SelLength() > 0 && (focused || !t.HideSelection())) {
    const double a = xAt(t.SelStart()), e = xAt(t.SelStart() + t.SelLength());
    p.save();
    p.setClipRect(QRectF(a, inner.top(), e - a, fm.height()));
    p.setPen(ToQColor(ui::vbHighlightText));
    p.drawText(QPointF(x0, inner.top() + fm.ascent()), text);
    // Brings back the clip to the inner area and the normal pen.
    p.restore();
  }
  // The caret stands at SelStart and gives way to the highlight as soon as something is selected.
  if (focused && t.SelLength() == 0) {
    const double cx = xAt(t.SelStart());
    p.setPen(ToQColor(t.ForeColor()));
    p.drawLine(QPointF(cx, inner.top()), QPointF(cx, inner.top() + fm.height()));
  }
}

// Two strokes with fixed insets of 3 pixels. In a box of 13 at the origin they run from (3,6) to
// (5,9) and on to (9,3).
void CheckMark(QPainter& p, QRect box, bool grey) {
  p.setPen(QPen(grey ? ToQColor(ui::vbGrayText) : QColor(Qt::black), 2));
  p.drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
  p.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 3, box.top() + 3);
}

void PaintListBox(QPainter& p, ui::ListBox& lb, QRect r) {
  p.fillRect(r, ToQColor(lb.BackColor()));
  const int b = ui::ControlBorderPixels(lb.Kind(), lb.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  QFont font = ToQFont(lb.GetFont());
  p.setFont(font);
  // The items leave the scroll bar's strip to the bar (a widget of its own over it).
  const QRect inner = r.adjusted(b, b, -b - (lb.VScrollShown() ? Px(ui::VScrollWidth()) : 0), -b);
  p.setClipRect(inner);
  // At least one pixel, so that each row moves y on and the loop can stop at the lower edge.
  const int ih = std::max(1, Py(lb.ItemHeight()));
  // Both the width of the check box column and the sign that there is one; 0 in a plain list.
  const int check = lb.Style() == ui::vbListBoxCheckbox ? ih : 0;
  int y = inner.top();
  // Goes on while a row starts above the last pixel line, so the last row may be cut by the clip.
  // With items 16 high between 2 and 99, the seventh starts at 98 and shows two pixels.
  for (int i = lb.TopIndex(); i < lb.ListCount() && y < inner.bottom(); ++i, y += ih) {
    QRect row(inner.left(), y, inner.width(), ih);
    // The highlight follows ListIndex and the tick follows Selected, so a row can have either
    // without the other.
    const bool current = i == lb.ListIndex();
    QRect textRect = row.adjusted(check + 2, 0, 0, 0);
    if (current) p.fillRect(textRect, ToQColor(ui::vbHighlight));
    if (check) {
      QRect box(row.left() + 1, row.top() + 1, ih - 2, ih - 2);
      p.setPen(ToQColor(ui::vbWindowText));
      p.setBrush(ToQColor(ui::vbWindowBackground));
      // One less each way, because drawRect with a one-pixel pen covers a pixel more than the
      // rectangle's width and height.
      p.drawRect(box.adjusted(0, 0, -1, -1));
      p.setBrush(Qt::NoBrush);
      if (lb.Selected(i)) CheckMark(p, box, false);
    }
    p.setPen(current ? ToQColor(ui::vbHighlightText) : TextColor(lb, lb.ForeColor()));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, Q(lb.List(i)));
  }
}

void PaintComboBox(QPainter& p, ui::ComboBox& cb, QRect r, int arrowPx) {
  p.fillRect(r, ToQColor(cb.BackColor()));
  SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  // Leaves the two border pixels free at the right, top and bottom: in a width of 100 with an
  // arrow of 17, the button covers 81 to 97.
  QRect button(r.right() - 1 - arrowPx, r.top() + 2, arrowPx, r.height() - 4);
  p.fillRect(button, ToQColor(ui::vbButtonFace));
  RaisedBorder(p, button.adjusted(0, 0, -1, -1), cb.DroppedDown());
  const QPoint c = button.center();
  QPolygon tri;
  // A triangle pointing down, placed around the button's centre. It is filled without a pen, as an
  // outline would make it larger.
  tri << QPoint(c.x() - 3, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1) << QPoint(c.x(), c.y() + 2);
  p.setBrush(ToQColor(ui::vbButtonText));
  p.setPen(Qt::NoPen);
  p.drawPolygon(tri);
  p.setBrush(Qt::NoBrush);
  p.setFont(ToQFont(cb.GetFont()));
  p.setPen(TextColor(cb, cb.ForeColor()));
  // The text starts 4 pixels in and ends two pixels short of the button.
  p.drawText(QRect(r.left() + 4, r.top() + 2, button.left() - r.left() - 6, r.height() - 4),
             Qt::AlignLeft | Qt::AlignVCenter, Q(cb.Text()));
}

// Shared by check boxes and option buttons. The caller passes caption, alignment and value,
// because the common Control type is used here just for colours, font and enabled look.
void PaintCheckOrOption(QPainter& p, ui::Control& c, QRect r, const std::string& caption, int alignment, int value,
                        bool option) {
  p.fillRect(r, ToQColor(c.BackColor()));
  const int size = 13;
  const bool right = alignment == ui::vbRightJustify;
  QRect box(right ? r.right() - size : r.left(), r.center().y() - size / 2, size, size);
  // Smooths the option's circles only; the square and its tick stay sharp on whole pixels.
  p.setRenderHint(QPainter::Antialiasing, option);
  p.setPen(ToQColor(ui::vbButtonShadow));
  p.setBrush(ToQColor(value == ui::vbGrayed ? ui::vbButtonFace : ui::vbWindowBackground));
  if (option) {
    p.drawEllipse(box.adjusted(0, 0, -1, -1));
    if (value) {
      p.setBrush(ToQColor(ui::vbWindowText));
      // Leaves a dot 4 wide inside the ring of 12, with 4 free on each side.
      p.drawEllipse(box.adjusted(4, 4, -5, -5));
    }
  } else {
    p.drawRect(box.adjusted(0, 0, -1, -1));
    // Any value but 0 gets a tick, and the grayed state a grey one on the button's face colour.
    if (value) CheckMark(p, box, value == ui::vbGrayed);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setFont(ToQFont(c.GetFont()));
  p.setPen(TextColor(c, c.ForeColor()));
  QRect text = right ? QRect(r.left(), r.top(), r.width() - size - 4, r.height())
                     : QRect(r.left() + size + 4, r.top(), r.width() - size - 4, r.height());
  p.drawText(text, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), Q(ui::StripMnemonics(caption)));
}

void PaintButton(QPainter& p, ui::CommandButton& b, QRect r, bool focused) {
  p.fillRect(r, ToQColor(b.BackColor()));
  QRect frame = r.adjusted(0, 0, -1, -1);
  // The default button's black frame takes the outermost pixel, so the raised border moves in by
  // one.
  if (b.Default()) {
    p.setPen(Qt::black);
    p.drawRect(frame);
    frame.adjust(1, 1, -1, -1);
  }
  RaisedBorder(p, frame, false);
  p.setFont(ToQFont(b.GetFont()));
  p.setPen(TextColor(b, b.ForeColor()));
  p.drawText(r, Qt::AlignCenter, Q(ui::StripMnemonics(b.Caption())));
  if (focused) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(r.adjusted(4, 4, -5, -5));
  }
}

void PaintFrame(QPainter& p, ui::Frame& f, QRect r) {
  p.fillRect(r, ToQColor(f.BackColor()));
  QFont font = ToQFont(f.GetFont());
  p.setFont(font);
  QFontMetrics fm(font);
  // Half the caption's height, so that the border's upper edge runs through the middle of the
  // caption. It applies without a caption too.
  const int top = fm.height() / 2;
  if (f.BorderStyle() == 1) {
    p.setPen(ToQColor(ui::vbButtonShadow));
    p.drawRect(r.adjusted(0, top, -2, -2));
    p.setPen(ToQColor(ui::vbHighlight3D));
    // The same rectangle one pixel further right and down in the light colour; together the two
    // look like an engraved groove.
    p.drawRect(r.adjusted(1, top + 1, -1, -1));
  }
  const QString caption = Q(ui::StripMnemonics(f.Caption()));
  if (!caption.isEmpty()) {
    // The 4 extra pixels leave two on each side of the centred caption. Filling this box first
    // breaks the border line behind the text; an empty caption leaves the line whole.
    QRect text(8, 0, fm.horizontalAdvance(caption) + 4, fm.height());
    p.fillRect(text, ToQColor(f.BackColor()));
    p.setPen(TextColor(f, f.ForeColor()));
    p.drawText(text, Qt::AlignCenter, caption);
  }
}

void PaintShape(QPainter& p, ui::Shape& s, QPoint modelOrigin) {
  const ui::Rect b = s.BoundsPx();
  ui::Shape::Outline o = s.OutlinePx();
  // The shape's rectangles are in the model's pixels; this moves them into the widget's.
  p.translate(modelOrigin);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  const QRectF outline(QPointF(o.left, o.top), QPointF(o.right, o.bottom));
  const QRectF bounds(b.left, b.top, b.Width(), b.Height());
  const bool oval = s.ShapeKind() == ui::vbShapeOval || s.ShapeKind() == ui::vbShapeCircle;
  // Builds the same form around either rectangle: the fills use the bounds, the border its own
  // outline. An oval or circle ignores the corner radius.
  auto shapePath = [&](const QRectF& rect) {
    QPainterPath pp;
    if (oval) {
      pp.addEllipse(rect);
    } else if (o.radius > 0) {
      pp.addRoundedRect(rect, o.radius, o.radius);
    } else {
      pp.addRect(rect);
    }
    return pp;
  };
  // Background, then the fill pattern, then the outline.
  if (s.BackStyle() == ui::vbOpaque) p.fillPath(shapePath(bounds), ToQColor(s.BackColor()));
  // A hatch paints only its lines, so an opaque background filled before it shows between them.
  if (s.FillStyle() != ui::vbFSTransparent)
    p.fillPath(shapePath(bounds), QBrush(ToQColor(s.FillColor()), HatchOf(s.FillStyle())));
  if (s.BorderStyle() != ui::vbBSTransparent) {
    QPen pen(ToQColor(s.BorderColor()), s.BorderWidth(), BorderPenOf(s.BorderStyle()));
    // Keeps the corners of a thick border pointed; Qt's default join would bevel them.
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shapePath(outline));
  }
}

void PaintLine(QPainter& p, ui::LineControl& l, QPoint modelOrigin) {
  p.translate(modelOrigin);
  // A transparent line needs no test here, as its pen style is NoPen and draws nothing.
  QPen pen(ToQColor(l.BorderColor()), l.BorderWidth(), BorderPenOf(l.BorderStyle()));
  p.setPen(pen);
  // The half pixel aims at pixel centres: at 15 twips a pixel, 150 twips become 10.5.
  p.drawLine(QPointF(Fx(l.X1()) + 0.5, Fy(l.Y1()) + 0.5), QPointF(Fx(l.X2()) + 0.5, Fy(l.Y2()) + 0.5));
}

void PaintGrid(QPainter& p, ui::Grid& g, QRect r, bool focused) {
  const int b = ui::ControlBorderPixels(g.Kind(), g.BorderStyle());
  // Stays visible wherever no cell is drawn over it.
  p.fillRect(r, ToQColor(g.BackColorBkg()));
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  // The size comes from the model rather than from r, so the cells are clipped to the area the
  // model gives them.
  const QRect inner(b, b, Px(g.InnerWidth()), Py(g.InnerHeight()));
  p.setClipRect(inner);
  const int lw = g.GridLineWidth();
  for (int row = 0; row < g.Rows(); ++row) {
    auto top = g.RowTopShown(row);
    // A row without a position is not on show and is skipped whole; columns are treated alike
    // below.
    if (!top) continue;
    for (int col = 0; col < g.Cols(); ++col) {
      auto left = g.ColLeftShown(col);
      if (!left) continue;
      const bool fixed = row < g.FixedRows() || col < g.FixedCols();
      const bool current = row == g.Row() && col == g.Col();
      // The current cell keeps its normal colours inside a selection, and fixed cells never take
      // the selection's.
      const bool selected = !fixed && !current && g.HighLight() != ui::flexHighlightNever && g.InSelection(row, col);
      const ui::GridCell& cell = g.Cell(row, col);
      ui::Color back = fixed ? g.BackColorFixed() : selected ? g.BackColorSel() : g.BackColor();
      ui::Color fore = fixed ? g.ForeColorFixed() : selected ? g.ForeColorSel() : g.ForeColor();
      // 0 means that the cell has no colour of its own; any other value wins over the fixed and
      // selection colours.
      if (cell.backColor != 0) back = cell.backColor;
      if (cell.foreColor != 0) fore = cell.foreColor;
      const QRect cellRect(Px(*left), Py(*top), Px(g.ColWidth(col)), Py(g.RowHeight(row)));
      const bool lines = fixed ? g.GridLinesFixed() != ui::flexGridNone : g.GridLines() != ui::flexGridNone;
      // Lines are not drawn as such: the whole cell takes the line colour, then all but a strip at
      // the right and bottom is covered. With a width of 1, a cell of 64 by 16 keeps 63 by 15 for
      // its content.
      p.fillRect(cellRect, ToQColor(lines ? (fixed ? g.GridColorFixed() : g.GridColor()) : back));
      const QRect area = lines ? cellRect.adjusted(0, 0, -lw, -lw) : cellRect;
      p.fillRect(area, ToQColor(back));
      if (!cell.text.empty()) {
        p.setFont(ToQFont(g.CellFontOf(row, col)));
        p.setPen(ToQColor(fore));
        const int in = ui::Grid::kTextInsetPx;
        p.drawText(area.adjusted(in, 0, -in, 0), GridAlign(g.ShownAlignment(row, col)), Q(cell.text));
      }
      if (current && focused && g.FocusRect() != 0) {
        p.setPen(QPen(ToQColor(ui::vbWindowText), 1, Qt::DotLine));
        p.drawRect(area.adjusted(0, 0, -1, -1));
      }
    }
  }
}

// The caller passes one object as both c and d: the first gives colours and border, the second the
// recorded drawing.
void PaintSurface(QPainter& p, ui::Control& c, ui::Drawable& d, QRect r, const ui::Picture* picture, bool opaque,
                  QtBackend* backend) {
  if (opaque) p.fillRect(r, ToQColor(c.BackColor()));
  const int b = ui::ControlBorderPixels(c.Kind(), c.BorderStyle());
  if (b) SunkenBorder(p, r.adjusted(0, 0, -1, -1));
  // Must come before the translation, because r is in the widget's coordinates and the clip would
  // otherwise shift by the border.
  p.setClipRect(r.adjusted(b, b, -b, -b));
  p.translate(b, b);
  if (picture && !picture->Empty()) {
    QImage img = backend->ImageOf(*picture);
    if (!img.isNull()) p.drawImage(QPoint(0, 0), img);
  }
  // Replayed last, so that the drawing lies over the picture, with its origin inside the border.
  ReplayOps(p, d.DrawOps());
}

}  // namespace

void ControlView::paintEvent(QPaintEvent*) {
  if (!model) return;
  QPainter p(this);
  const QRect r = rect();
  // Asks for an active window as well, so a button loses its focus mark when the window does. Text
  // boxes and grids get the model's focus alone and keep their caret or focus rectangle.
  const bool focused = model->HasFocus() && formView && formView->window()->isActiveWindow();
  switch (model->Kind()) {
    case ui::ControlKind::Label: PaintLabel(p, static_cast<ui::Label&>(*model), r); break;
    case ui::ControlKind::TextBox: PaintTextBox(p, static_cast<ui::TextBox&>(*model), r, model->HasFocus()); break;
    case ui::ControlKind::ListBox: PaintListBox(p, static_cast<ui::ListBox&>(*model), r); break;
    case ui::ControlKind::ComboBox:
      PaintComboBox(p, static_cast<ui::ComboBox&>(*model), r, backend_->ScrollBarPx());
      break;
    case ui::ControlKind::CheckBox: {
      auto& cb = static_cast<ui::CheckBox&>(*model);
      PaintCheckOrOption(p, cb, r, cb.Caption(), cb.Alignment(), cb.Value(), false);
      break;
    }
    case ui::ControlKind::OptionButton: {
      auto& ob = static_cast<ui::OptionButton&>(*model);
      PaintCheckOrOption(p, ob, r, ob.Caption(), ob.Alignment(), ob.Value() ? 1 : 0, true);
      break;
    }
    case ui::ControlKind::CommandButton:
      PaintButton(p, static_cast<ui::CommandButton&>(*model), r, focused);
      break;
    case ui::ControlKind::Frame: PaintFrame(p, static_cast<ui::Frame&>(*model), r); break;
    case ui::ControlKind::PictureBox: {
      auto& pb = static_cast<ui::PictureBox&>(*model);
      PaintSurface(p, pb, pb, r, &pb.GetPicture(), true, backend_);
      break;
    }
    case ui::ControlKind::UserControl: {
      auto& uc = static_cast<ui::UserControl&>(*model);
      PaintSurface(p, uc, uc, r, nullptr, uc.BackStyle() == ui::vbOpaque, backend_);
      break;
    }
    case ui::ControlKind::Image: {
      auto& im = static_cast<ui::Image&>(*model);
      QImage img = backend_->ImageOf(im.GetPicture());
      if (!img.isNull()) {
        if (im.Stretch()) {
          // Stretched to the control's size; otherwise it keeps its own size from the top left
          // corner and the widget's edge cuts the rest.
          p.drawImage(r, img);
        } else {
          p.drawImage(QPoint(0, 0), img);
        }
      }
      break;
    }
    case ui::ControlKind::Shape: PaintShape(p, static_cast<ui::Shape&>(*model), modelOrigin_); break;
    case ui::ControlKind::Line: PaintLine(p, static_cast<ui::LineControl&>(*model), modelOrigin_); break;
    case ui::ControlKind::Grid: PaintGrid(p, static_cast<ui::Grid&>(*model), r, model->HasFocus()); break;
    case ui::ControlKind::HScrollBar:
    case ui::ControlKind::VScrollBar:
    case ui::ControlKind::Timer:
    // These kinds paint nothing here. They are listed instead of using a default, so that a
    // compiler warning about unhandled values can point out a new kind.
    case ui::ControlKind::CommonDialog: break;
  }
}

}  // namespace stx::qt
