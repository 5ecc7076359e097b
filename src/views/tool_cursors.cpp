#include "views/tool_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>
#include <map>

#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr int kSize = 32;

// Each figure is stroked twice, white and wide under black and thin, so the cursor shows on any
// photograph.
QPixmap Draw(const std::function<void(QPainter&)>& figure) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
  figure(painter);
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
  figure(painter);
  return pixmap;
}

// A cross hair centred on (8, 8); an open centre leaves the marked pixel visible.
void CrossHair(QPainter& p, bool openCentre) {
  const int gap = openCentre ? 3 : 0;
  p.drawLine(8, 0, 8, 8 - gap - 1);
  p.drawLine(8, 8 + gap + 1, 8, 16);
  p.drawLine(0, 8, 8 - gap - 1, 8);
  p.drawLine(8 + gap + 1, 8, 16, 8);
  if (!openCentre) p.drawPoint(8, 8);
}

// An arrow with its tip at (0, 0).
void Arrow(QPainter& p) {
  const QPoint outline[] = {{0, 0}, {0, 13}, {3, 10}, {6, 16}, {8, 15}, {5, 9}, {9, 9}};
  p.drawPolygon(outline, 7);
}

QCursor Make(int tool) {
  switch (tool) {
    case kToolPoint:
      return QCursor(Draw([](QPainter& p) { CrossHair(p, true); }), 8, 8);
    case kToolLine:
      return QCursor(Draw([](QPainter& p) {
                       Arrow(p);
                       p.drawLine(8, 28, 24, 19);
                     }),
                     0, 0);
    case kToolPolygon:
      return QCursor(Draw([](QPainter& p) {
                       Arrow(p);
                       const QPoint triangle[] = {{8, 29}, {17, 18}, {26, 29}};
                       p.drawPolygon(triangle, 3);
                     }),
                     0, 0);
    case kToolReference:
      return QCursor(Draw([](QPainter& p) {
                       CrossHair(p, false);
                       p.drawLine(18, 20, 26, 20);
                       p.drawLine(18, 24, 26, 24);
                     }),
                     8, 8);
    case kToolZoom:
      return QCursor(Draw([](QPainter& p) {
                       CrossHair(p, false);
                       p.drawEllipse(QPoint(21, 20), 5, 5);
                       p.drawLine(25, 24, 29, 28);
                     }),
                     8, 8);
    case kToolMeasure:
      return QCursor(Draw([](QPainter& p) {
                       Arrow(p);
                       p.drawRect(5, 21, 22, 6);
                       for (int x = 9; x <= 23; x += 4) p.drawLine(x, 21, x, 23);
                     }),
                     0, 0);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace

QCursor ToolCursor(int tool) {
  // Drawn once per tool; cursors need the GUI application, so not before the first request, and
  // they are never destroyed, since pixmaps must not outlive it.
  static auto* cursors = new std::map<int, QCursor>;
  auto it = cursors->find(tool);
  if (it == cursors->end()) it = cursors->emplace(tool, Make(tool)).first;
  return it->second;
}

}  // namespace korvanel
