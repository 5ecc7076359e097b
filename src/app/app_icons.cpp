/*
 * Draws the toolbar and menu icons with vector code and lets the desktop theme replace the ones it
 * has a standard name for. A command's icon is first turned into a drawing function by DrawingFor,
 * which Draw then runs once per pixmap size to fill one QIcon. The small helpers share nothing but
 * the painter, and they leave their pen and brush set on it, so a drawing that goes on after a
 * helper has to set its own again. QPixmap needs a running Qt GUI application, so icons can't be
 * made before that exists.
 */
#include "app/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace korvanel {
namespace {

// Every drawing works on a 16 x 16 grid and is scaled to the pixmap size.
using Drawing = std::function<void(QPainter&)>;

// Runs the same drawing at six sizes instead of scaling one bitmap, so lines stay sharp. At size
// 24 the painter scale is 24 / 16 = 1.5, so a pen 1.2 units wide becomes 1.8 pixels.
QIcon Draw(const Drawing& drawing) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    drawing(painter);
    // The painter must let go of the pixmap before the icon takes a copy, because pixmaps share
    // their data.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QPen Pen(const QColor& colour, double width = 1.2) {
  QPen pen(colour, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

const QColor kInk(40, 40, 48);
const QColor kBlue(40, 96, 200);
const QColor kRed(220, 40, 40);
const QColor kGreen(30, 160, 60);

void Page(QPainter& p) {
  p.setPen(Pen(kInk, 1.0));
  p.setBrush(Qt::white);
  QPainterPath page;
  page.moveTo(3, 1.5);
  page.lineTo(10, 1.5);
  page.lineTo(13, 4.5);
  page.lineTo(13, 14.5);
  page.lineTo(3, 14.5);
  page.closeSubpath();
  p.drawPath(page);
  p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
  p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
}

// The tip at (2, 1) and the left edge at x = 2 ignore scale, so a smaller arrow stays in the same
// corner. At 0.8 its right corner moves from x = 10.2 to 8.16, which leaves room for the question
// mark that starts at x = 9.5.
void Arrow(QPainter& p, double scale = 1.0) {
  QPainterPath arrow;
  arrow.moveTo(2, 1);
  arrow.lineTo(2, 12 * scale);
  arrow.lineTo(4.8 * scale, 9.6 * scale);
  arrow.lineTo(6.8 * scale, 13.6 * scale);
  arrow.lineTo(8.6 * scale, 12.7 * scale);
  arrow.lineTo(6.7 * scale, 8.8 * scale);
  arrow.lineTo(10.2 * scale, 8.8 * scale);
  arrow.closeSubpath();
  p.setPen(Pen(kInk, 1.0));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

void Cross(QPainter& p, QPointF c, double arm, const QColor& colour) {
  p.setPen(Pen(colour, 1.6));
  p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void Dot(QPainter& p, QPointF c, const QColor& colour) {
  p.setPen(Pen(kInk, 0.8));
  p.setBrush(colour);
  p.drawEllipse(c, 1.8, 1.8);
}

// Returns an empty function for None, or for a value without a case; DrawnIcon tests for that
// before calling it.
Drawing DrawingFor(CommandIcon icon) {
  switch (icon) {
    case CommandIcon::New:
      return [](QPainter& p) {
        Page(p);
        Cross(p, {11.5, 11.5}, 3.0, kGreen);
      };
    case CommandIcon::Open:
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(QColor(236, 200, 96));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.setBrush(QColor(250, 224, 130));
        QPolygonF flap({{1.5, 13.5}, {4, 7.5}, {15, 7.5}, {12.5, 13.5}});
        p.drawPolygon(flap);
      };
    case CommandIcon::Save:
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(4, 9.5, 8, 5));
      };
    case CommandIcon::Print:
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(160, 160, 170));
        // The body starts at y = 6 and the upper sheet ends at 6.5, so drawing the body second
        // hides the sheet's lower edge.
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 10, 8, 4.5));
      };
    case CommandIcon::About:
      return [](QPainter& p) {
        p.setPen(Pen(kBlue, 1.0));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(Pen(Qt::white, 2.0));
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
        // With the round cap from Pen, a single point comes out as a disc as wide as the pen, here
        // 2 units.
        p.drawPoint(QPointF(8, 4.2));
      };
    case CommandIcon::ContextHelp:
      return [](QPainter& p) {
        Arrow(p, 0.8);
        p.setPen(Pen(kBlue, 1.6));
        QPainterPath q;
        q.moveTo(9.5, 6);
        q.cubicTo(9.5, 3, 14.5, 3, 14.5, 6);
        q.cubicTo(14.5, 8, 12, 8, 12, 10.5);
        // Arrow left a white brush behind. Qt would close the open curve and fill it, so the brush
        // has to go first.
        p.setBrush(Qt::NoBrush);
        p.drawPath(q);
        p.drawPoint(QPointF(12, 13.5));
      };
    case CommandIcon::Calculate:
      // Three rays from two photographs meeting in a 3D point.
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(QColor(210, 226, 250));
        p.drawRect(QRectF(1, 9, 5, 5.5));
        p.drawRect(QRectF(10, 9, 5, 5.5));
        p.setPen(Pen(kBlue, 1.0));
        p.drawLine(QPointF(3.5, 11.7), QPointF(8, 3.5));
        p.drawLine(QPointF(12.5, 11.7), QPointF(8, 3.5));
        Dot(p, {8, 3.5}, kRed);
      };
    case CommandIcon::Pick:
      return [](QPainter& p) { Arrow(p); };
    case CommandIcon::Point:
      return [](QPainter& p) { Cross(p, {8, 8}, 6.0, kRed); };
    case CommandIcon::Line:
      return [](QPainter& p) {
        // Built directly because Pen always gives a solid line. The dots come after it and cover
        // its ends.
        p.setPen(QPen(kInk, 1.4, Qt::DashLine));
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
        Dot(p, {3, 13}, kGreen);
        Dot(p, {13, 3}, kGreen);
      };
    case CommandIcon::Polygon:
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(QBrush(kBlue, Qt::DiagCrossPattern));
        QPolygonF quad({{2, 12}, {6, 2.5}, {14, 4}, {12.5, 13.5}});
        p.drawPolygon(quad);
        for (const QPointF& corner : quad) Dot(p, corner, kGreen);
      };
    case CommandIcon::Reference:
      // The same point on two photographs.
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1, 3, 7, 9));
        p.drawRect(QRectF(8, 5, 7, 9));
        p.setPen(QPen(kBlue, 1.0, Qt::DotLine));
        // Joins the centres of the two rectangles: 1 + 7 / 2 = 4.5 and 3 + 9 / 2 = 7.5 for the
        // first, 11.5 and 9.5 for the second.
        p.drawLine(QPointF(4.5, 7.5), QPointF(11.5, 9.5));
        Cross(p, {4.5, 7.5}, 2.2, kGreen);
        Cross(p, {11.5, 9.5}, 2.2, kGreen);
      };
    case CommandIcon::ZoomTool:
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.4));
        p.setBrush(QColor(220, 236, 255));
        p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
        p.setPen(Pen(kInk, 2.6));
        p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
        p.setPen(Pen(kInk, 1.2));
        p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
        p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
      };
    case CommandIcon::Measure:
      // A ruler with its ticks.
      return [](QPainter& p) {
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(QColor(250, 220, 120));
        p.drawPolygon(QPolygonF({{1.5, 11}, {11, 1.5}, {14.5, 5}, {5, 14.5}}));
        for (int k = 1; k <= 4; ++k) {
          // The ticks divide the edge from (1.5, 11) to (11, 1.5) into fifths, 9.5 / 5 = 1.9 per
          // step. For k = 2 the base is (5.3, 7.2) and the longer tick goes 2.6 * 0.7 = 1.82 both
          // right and down, 0.7 being about 1 / sqrt(2).
          const QPointF base(1.5 + 1.9 * k, 11 - 1.9 * k);
          const double length = k % 2 == 0 ? 2.6 : 1.6;
          p.drawLine(base, base + QPointF(length * 0.7, length * 0.7));
        }
      };
    case CommandIcon::None:
      break;
  }
  return {};
}

// Gives the freedesktop icon name, or null for commands that are always shown with the drawing
// from here.
const char* ThemeName(CommandIcon icon) {
  switch (icon) {
    case CommandIcon::New:
      return "document-new";
    case CommandIcon::Open:
      return "document-open";
    case CommandIcon::Save:
      return "document-save";
    case CommandIcon::Print:
      return "document-print";
    case CommandIcon::About:
      return "help-about";
    case CommandIcon::ContextHelp:
      return "help-contextual";
    default:
      return nullptr;
  }
}

}  // namespace

QIcon DrawnIcon(CommandIcon icon) {
  const Drawing drawing = DrawingFor(icon);
  return drawing ? Draw(drawing) : QIcon();
}

QIcon CommandIconFor(CommandIcon icon) {
  const char* theme = ThemeName(icon);
  if (theme == nullptr) return DrawnIcon(icon);
  // The fallback is an ordinary argument, so its pixmaps are rendered even when the theme supplies
  // the icon.
  return QIcon::fromTheme(QString::fromLatin1(theme), DrawnIcon(icon));
}

QIcon ProgramIcon() {
  return Draw([](QPainter& p) {
    p.setPen(Pen(kInk, 0.8));
    p.setBrush(QColor(120, 170, 230));
    p.drawRoundedRect(QRectF(1, 2, 14, 12), 1.5, 1.5);
    // A house on the photograph.
    p.setBrush(QColor(236, 226, 200));
    p.drawPolygon(QPolygonF({{4, 13}, {4, 8}, {8, 4.5}, {12, 8}, {12, 13}}));
    p.setBrush(QColor(180, 60, 50));
    // A roof strip: the outline runs up over the ridge at y = 4 and back beneath it at 5.2. It is
    // drawn after the walls to cover their upper edges.
    p.drawPolygon(QPolygonF({{3, 8.5}, {8, 4}, {13, 8.5}, {12, 8.5}, {8, 5.2}, {4, 8.5}}));
    Cross(p, {8, 4.3}, 2.4, kGreen);
  });
}

}  // namespace korvanel
