// The rubber figures of the editing tools: the band rectangle of the pick and zoom tools, the
// line in progress, and the pending polygon. They are drawn in inverting mode over the window's
// picture, so the photograph shows through in its inverse colours; a change repaints only the
// figure's old and new bounds from the view's kept picture, never the whole window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

class QPainter;

namespace korvanel {

struct RubberFigure {
  enum Kind { kNone, kRectangle, kLine, kPolygon };

  Kind kind = kNone;
  // Window pixels: two corners for a rectangle, two ends for a line, the corners of a polygon.
  QVector<QPoint> points;

  static RubberFigure Rectangle(QPoint a, QPoint b) { return {kRectangle, {a, b}}; }
  static RubberFigure Line(QPoint a, QPoint b) { return {kLine, {a, b}}; }
  static RubberFigure Polygon(QVector<QPoint> corners) { return {kPolygon, std::move(corners)}; }

  bool operator==(const RubberFigure&) const = default;

  // Every pixel the figure touches; empty for kNone.
  QRect Bounds() const;
  // Inverts the pixels of the figure: a rectangle's outline, a line, a polygon's area (with fewer
  // than three corners its outline).
  void Paint(QPainter& painter) const;
};

}  // namespace korvanel
