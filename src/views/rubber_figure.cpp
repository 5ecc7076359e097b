#include "views/rubber_figure.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdlib>

namespace korvanel {

QRect RubberFigure::Bounds() const {
  if (kind == kNone || points.isEmpty()) return {};
  // One pixel of slack for the pen's rounding on every side.
  return QPolygon(points).boundingRect().adjusted(-1, -1, 1, 1);
}

void RubberFigure::Paint(QPainter& painter) const {
  if (kind == kNone || points.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  switch (kind) {
    case kRectangle: {
      // The outline runs through both corners: a stroked QRect is one pixel wider than its size.
      const int left = std::min(points[0].x(), points[1].x());
      const int top = std::min(points[0].y(), points[1].y());
      painter.drawRect(QRect(left, top, std::abs(points[0].x() - points[1].x()),
                             std::abs(points[0].y() - points[1].y())));
      break;
    }
    case kLine:
      painter.drawLine(points[0], points[1]);
      break;
    case kPolygon:
      if (points.size() >= 3) {
        // The interior first, without outline, so no pixel is inverted twice by the fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPolygon(QPolygon(points));
      } else {
        painter.drawPolyline(QPolygon(points));
      }
      break;
    case kNone:
      break;
  }
  painter.restore();
}

}  // namespace korvanel
