/*
 * Selects, places and draws the residual vectors and line lengths that lie over a photograph, and
 * words the lengths and the status text. Both drawing functions work straight from the project on
 * each call and keep nothing between calls: they check that the photograph is there, map image
 * positions to window pixels with ToWindow, drop what cannot show, and put the painter's state
 * back. ResidualVectorsStatus picks its marks by the same conditions but knows no window, so the
 * largest residual it reports may belong to a mark scrolled out of sight.
 */
#include "views/residual_overlay.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "model/korvanel_doc.h"
#include "model/mark_residual.h"
#include "solver/camera_model.h"
#include "views/image_view_geometry.h"

namespace korvanel {
namespace {

// Beyond this many window pixels a coordinate only costs the painter time; both ends of a vector
// that long lie far outside any window.
constexpr double kFarAway = 1.0e7;

// NaN and infinity fail as well. DrawLineLengths needs this before it converts to int: 1.0e7 fits
// in one, a NaN does not.
bool Drawable(QPointF p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < kFarAway &&
         std::abs(p.y()) < kFarAway;
}

// The scroll offset comes off after zooming, so it counts in zoomed content units, not image
// pixels.
QPointF ToWindow(const ImageViewPlacement& view, double x, double y) {
  return {ImageToContent(x, view.zoom) - view.scrollX, ImageToContent(y, view.zoom) - view.scrollY};
}

// Image numbers start at 1 while the arrays start at 0. Callers ask this before they index
// doc.cameras with image - 1, so 0 or imageCount + 1 never reaches the array.
bool PhotographShown(const CKorvanelDoc& doc, int image) {
  return image >= 1 && image <= doc.imageCount && doc.images[image - 1] != nullptr;
}

}  // namespace

std::string FormatModelLength(const CKorvanelDoc& doc, double length) {
  char text[64];
  std::snprintf(text, sizeof text, doc.HasUsableScaleLine() ? "%.2f mm" : "%.2f", length);
  return text;
}

std::string ResidualVectorsStatus(const CKorvanelDoc& doc, int image) {
  char text[128];
  // The two escaped bytes are the multiplication sign in UTF-8; %g prints a magnification of 10.0
  // as plain 10.
  std::snprintf(text, sizeof text, "Residual vectors \xC3\x97%g",
                doc.settings.residualMagnification);
  // Copied out because the buffer is used again for the second half.
  std::string status = text;
  // A length is never negative, so -1 means that no residual was found, while a perfect fit still
  // reports 0.00 px.
  double largest = -1.0;
  if (PhotographShown(doc, image) && doc.cameras[image - 1].IsSolved()) {
    const CameraProjection projection = PrepareProjection(doc.cameras[image - 1]);
    for (int p = 1; p <= doc.highestPointNumber; ++p) {
      if (!doc.IsPointSet(image, p) || !doc.IsWorldPointSet(p)) continue;
      const double residual =
          ResidualOf(projection, doc.marks.At(image, p), doc.worldPoints[p - 1]).Length();
      // An infinite residual would otherwise stay the largest whatever followed.
      if (std::isfinite(residual)) largest = std::max(largest, residual);
    }
  }
  if (largest < 0.0) return status + ", no calculated point on this photograph";
  std::snprintf(text, sizeof text, ", largest %.2f px", largest);
  return status + text;
}

void DrawResidualVectors(QPainter& painter, const CKorvanelDoc& doc,
                         const ImageViewPlacement& view) {
  const int image = view.imageNumber;
  if (!PhotographShown(doc, image)) return;
  const CameraRecord& camera = doc.cameras[image - 1];
  if (!camera.IsSolved()) return;
  const CameraProjection projection = PrepareProjection(camera);
  const double magnification = doc.settings.residualMagnification;
  const double warning = doc.settings.residualWarning;
  // Two pixels of margin keep a wide vector running just outside the edge, whose stroke still
  // reaches into the window.
  const QRectF window(QPointF(-2.0, -2.0),
                      QPointF(painter.device()->width() + 2.0, painter.device()->height() + 2.0));
  const QColor colour = QColor::fromRgb(0xFF000000u | kResidualRgb);
  const QPen thin(colour, 1, Qt::SolidLine, Qt::FlatCap);
  const QPen wide(colour, 3, Qt::SolidLine, Qt::FlatCap);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    if (!doc.IsPointSet(image, p) || !doc.IsWorldPointSet(p)) continue;
    const ImagePoint& mark = doc.marks.At(image, p);
    const MarkResidual r = ResidualOf(projection, mark, doc.worldPoints[p - 1]);
    const double dx = r.dx, dy = r.dy;
    const double residual = r.Length();
    if (!std::isfinite(residual) || residual == 0.0) continue;
    const QPointF from = ToWindow(view, mark.x, mark.y);
    // Magnified in image units, before the zoom: a residual of 0.8 at magnification 10 spans 8
    // image pixels, and grows further as the view zooms in.
    const QPointF to = ToWindow(view, mark.x + magnification * dx, mark.y + magnification * dy);
    if (!Drawable(from) || !Drawable(to)) continue;
    // An exactly horizontal or vertical vector has a rectangle without height or width, which
    // intersects nothing in Qt; the extra pixel on each side prevents that. normalized() is for
    // vectors pointing left or up.
    if (!window.intersects(QRectF(from, to).normalized().adjusted(-1, -1, 1, 1))) continue;
    // The true residual decides the width, not the magnified one.
    painter.setPen(residual > warning ? wide : thin);
    painter.drawLine(QLineF(from, to));
  }
  painter.restore();
}

void DrawLineLengths(QPainter& painter, const CKorvanelDoc& doc, const ImageViewPlacement& view) {
  const int image = view.imageNumber;
  if (!PhotographShown(doc, image)) return;
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  painter.save();
  painter.setFont(font);
  const QFontMetrics metrics(font, painter.device());
  const QRect window(0, 0, painter.device()->width(), painter.device()->height());
  const QColor boxColour = QColor::fromRgb(0xFF000000u | kLineLengthBoxRgb);
  painter.setPen(Qt::black);
  // A label over another one is read as neither, so lines are labelled in number order and a
  // label that would cover an earlier one is left out; zoomed in, the crowd thins and every
  // label returns. The grid of cells one label high finds the earlier labels near a box.
  // Shaping each label only to learn its width would cost more than drawing the ones shown;
  // labels hold digits, sign, point, space and "mm" alone, so their advances add up.
  std::array<int, 128> advances{};
  // Stores each advance plus one, so that 0 can mean not measured yet: an advance of 7 is kept as
  // 8 and returned as 7.
  auto advance = [&](char c) {
    const auto index = static_cast<unsigned char>(c) & 0x7F;
    if (advances[index] == 0) advances[index] = metrics.horizontalAdvance(QLatin1Char(c)) + 1;
    return advances[index] - 1;
  };
  const int cellWidth = 64, cellHeight = std::max(metrics.height(), 1);
  const int columns = window.width() / cellWidth + 1, rows = window.height() / cellHeight + 1;
  std::vector<std::vector<QRect>> cells(static_cast<std::size_t>(columns) * rows);
  // Boxes reaching past the window are counted in the border cells. Clamping keeps the order of
  // the edges, so two overlapping boxes still share a cell.
  auto cellRange = [&](const QRect& box, int& c0, int& c1, int& r0, int& r1) {
    c0 = std::clamp(box.left() / cellWidth, 0, columns - 1);
    c1 = std::clamp(box.right() / cellWidth, 0, columns - 1);
    r0 = std::clamp(box.top() / cellHeight, 0, rows - 1);
    r1 = std::clamp(box.bottom() / cellHeight, 0, rows - 1);
  };
  for (int n = 1; n <= doc.lineCount; ++n) {
    const LineRecord& line = doc.lines[n - 1];
    if (!doc.IsPointSet(image, line.pointA) || !doc.IsPointSet(image, line.pointB)) continue;
    const std::optional<double> length = doc.ModelDistance(line.pointA, line.pointB);
    if (!length) continue;
    const ImagePoint& a = doc.marks.At(image, line.pointA);
    const ImagePoint& b = doc.marks.At(image, line.pointB);
    const QPointF mid = ToWindow(view, (a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
    // A cheap test before any text is formatted; its margins admit labels centred outside the
    // window that may reach in. The exact test follows once the box is known.
    if (!Drawable(mid) || !window.adjusted(-200, -50, 200, 50).contains(mid.toPoint())) continue;
    const std::string text = FormatModelLength(doc, *length);
    int width = 4;
    for (const char c : text) width += advance(c);
    const int height = metrics.height();
    // floor rounds the same way on both sides of zero, where a bare cast would turn both -0.5 and
    // 0.5 into 0.
    const QRect box(static_cast<int>(std::floor(mid.x())) - width / 2,
                    static_cast<int>(std::floor(mid.y())) - height / 2, width, height);
    if (!box.intersects(window)) continue;
    int c0, c1, r0, r1;
    cellRange(box, c0, c1, r0, r1);
    bool covers = false;
    for (int r = r0; r <= r1 && !covers; ++r) {
      for (int c = c0; c <= c1 && !covers; ++c) {
        for (const QRect& earlier : cells[static_cast<std::size_t>(r) * columns + c]) {
          if (earlier.intersects(box)) {
            covers = true;
            break;
          }
        }
      }
    }
    // A label left out is not entered in the grid, so it cannot push out later ones.
    if (covers) continue;
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c)
        cells[static_cast<std::size_t>(r) * columns + c].push_back(box);
    }
    painter.fillRect(box, boxColour);
    painter.drawText(box.left() + 2, box.top() + metrics.ascent(),
                     QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  }
  painter.restore();
}

}  // namespace korvanel
