/*
 * Converts twips to pixels, maps the model's fill styles and mouse pointers to Qt's, and draws the
 * raised border. The conversions divide by the pixel sizes the ui layer reports, separately for
 * each axis. ApplyCursor settles the default and custom pointers itself and leaves the fixed
 * shapes to CursorOf.
 */
#pragma once
// The helpers that the files showing forms and controls (qt_views*.cpp) share: text and twips as Qt takes them,
// fill patterns, the mouse pointer and the raised 3-D border. They live here so that the drawing, the controls'
// views and their painting convert alike. Included only by the qt_views*.cpp files of this folder.
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cmath>
#include <string_view>

#include "platform/qt/qt_internal.h"
#include "platform/ui/system.h"

namespace stx::qt {

// Rounds to the nearest whole pixel, halves away from zero: at 15 twips a pixel, 100 twips are
// 6.67 and give 7. Fx and Fy keep the fraction for floating-point drawing.
inline int Px(double twips) { return int(std::lround(twips / ui::TwipsPerPixelX())); }
inline int Py(double twips) { return int(std::lround(twips / ui::TwipsPerPixelY())); }
inline double Fx(double twips) { return twips / ui::TwipsPerPixelX(); }
inline double Fy(double twips) { return twips / ui::TwipsPerPixelY(); }

inline Qt::BrushStyle HatchOf(int fillStyle) {
  switch (fillStyle) {
    case ui::vbFSSolid: return Qt::SolidPattern;
    case ui::vbHorizontalLine: return Qt::HorPattern;
    case ui::vbVerticalLine: return Qt::VerPattern;
    case ui::vbUpwardDiagonal: return Qt::BDiagPattern;
    case ui::vbDownwardDiagonal: return Qt::FDiagPattern;
    case ui::vbCross: return Qt::CrossPattern;
    case ui::vbDiagonalCross: return Qt::DiagCrossPattern;
    // The transparent style and any unknown one fill nothing.
    default: return Qt::NoBrush;
  }
}

inline Qt::CursorShape CursorOf(int pointer) {
  switch (pointer) {
    case ui::vbArrow: return Qt::ArrowCursor;
    case ui::vbCrosshair: return Qt::CrossCursor;
    case ui::vbIbeam: return Qt::IBeamCursor;
    case ui::vbSizePointer:
    case ui::vbSizeAll: return Qt::SizeAllCursor;
    case ui::vbSizeNESW: return Qt::SizeBDiagCursor;
    case ui::vbSizeNS: return Qt::SizeVerCursor;
    case ui::vbSizeNWSE: return Qt::SizeFDiagCursor;
    case ui::vbSizeWE: return Qt::SizeHorCursor;
    case ui::vbUpArrow: return Qt::UpArrowCursor;
    case ui::vbHourglass: return Qt::WaitCursor;
    case ui::vbNoDrop: return Qt::ForbiddenCursor;
    case ui::vbArrowHourglass: return Qt::BusyCursor;
    case ui::vbArrowQuestion: return Qt::WhatsThisCursor;
    // A custom pointer without an icon also ends here, sent on by ApplyCursor.
    default: return Qt::ArrowCursor;
  }
}

inline void ApplyCursor(QWidget* w, const ui::Widget& m) {
  const int pointer = m.MousePointer();
  if (pointer == ui::vbDefault) {
    // Takes the widget's own cursor away, so that it shows its parent's again.
    w->unsetCursor();
  } else if (pointer == ui::vbCustom && !m.MouseIcon().Empty()) {
    QImage img = Backend()->ImageOf(m.MouseIcon());
    // An icon that yields no image falls back to the arrow. For the others Qt puts the hot spot in
    // the middle of the pixmap, as none is given.
    w->setCursor(img.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(QPixmap::fromImage(img)));
  } else {
    w->setCursor(CursorOf(pointer));
  }
}

inline void RaisedBorder(QPainter& p, QRect r, bool pressed) {
  p.setPen(ToQColor(pressed ? ui::vb3DDKShadow : ui::vbHighlight3D));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  // Pressing swaps just the outer light and dark edges. These two lines come after the top and
  // left ones and so own the shared corners.
  p.setPen(ToQColor(pressed ? ui::vbHighlight3D : ui::vb3DDKShadow));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(ToQColor(ui::vbButtonShadow));
  p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
  p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

}  // namespace stx::qt
