/*
 * Stateless arithmetic for the editing tools, in which both repaint rectangles are built with
 * exclusive edges and pass through one conversion to QRect.
 */
#include "views/tool_geometry.h"

#include <Qt>
#include <algorithm>
#include <cmath>

#include "views/image_view_geometry.h"

namespace korvanel {
namespace {

// Exclusive right and bottom to a QRect.
QRect FromEdges(int left, int top, int right, int bottom) {
  // Edges 10 and 20 cover pixels 10 .. 19.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int MarkerArm(double markerSize) {
  return TruncateToInt((markerSize + 1.0) * 0.5);
}

}  // namespace

double SnapTolerance(double snapDistance, double zoom) {
  // NaN fails the comparison below as well, so it ends as 0 like a negative value.
  const double tolerance = snapDistance / zoom;
  return tolerance > 0.0 ? tolerance : 0.0;
}

QRect NewPointRepaintRect(QPoint m, double s) {
  // For m = (100, 100) and s = 6, both axes run from 97 - 25 = 72 to 103 + 50 = 153, the end
  // excluded.
  return FromEdges(
      TruncateToInt(m.x() - s / 2.0 + 0.5) - 25, TruncateToInt(m.y() - s / 2.0 + 0.5) - 25,
      TruncateToInt(m.x() + (s + 1.0) / 2.0) + 50, TruncateToInt(m.y() + (s + 1.0) / 2.0) + 50);
}

QRect DragRepaintRect(QPoint last, QPoint m, double markerSize,
                      std::span<const QPoint> neighbours) {
  const int e = MarkerArm(markerSize);
  int left = std::min(m.x(), last.x()) - e - 2;
  int top = std::min(m.y(), last.y()) - e - 2;
  int right = std::max(m.x(), last.x()) + e + 40;
  int bottom = std::max(m.y(), last.y()) + e + 20;
  for (const QPoint& p : neighbours) {
    left = std::min(left, p.x());
    top = std::min(top, p.y());
    right = std::max(right, p.x());
    bottom = std::max(bottom, p.y());
  }
  return FromEdges(left - 1, top - 1, right + 1, bottom + 1);
}

int DigitKeyPhotograph(int qtKey, unsigned nativeScanCode, bool keypad) {
  if (keypad) return 0;
  if (nativeScanCode >= 10 && nativeScanCode <= 19) return static_cast<int>(nativeScanCode) - 9;
  // A known key code outside the digit row settles the matter, so another key that happens to
  // produce a digit is not accepted.
  if (nativeScanCode != 0) return 0;
  if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) return qtKey - Qt::Key_0;
  if (qtKey == Qt::Key_0) return 10;
  return 0;
}

}  // namespace korvanel
