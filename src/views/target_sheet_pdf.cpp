/*
 * Paints sheet pages given in millimetres and gathers them into a PDF held in memory.
 * WriteTargetSheetPdf opens the file only once that PDF is complete, and PaintTargetSheetPage
 * works on any painter, given the device's pixels per millimetre.
 */
#include "views/target_sheet_pdf.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <string_view>

#include "export/target_sheet.h"
#include "framework/replacing_file.h"

namespace korvanel {
namespace {

constexpr int kDotsPerInch = 1200;
constexpr double kDotsPerMm = kDotsPerInch / 25.4;

}  // namespace

void PaintTargetSheetPage(QPainter& painter, const SheetPage& page, double dotsPerMm) {
  painter.save();
  painter.scale(dotsPerMm, dotsPerMm);
  for (const SheetMarker& marker : page.markers) {
    // One outline for all black cells: abutting squares would leave hairline seams in a
    // renderer that smooths edges.
    QPainterPath black;
    const int n = marker.cellsPerSide;
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        if (!marker.cells[r * n + c]) continue;
        // A cell's right edge and its neighbour's left edge come from the same expression, so they
        // are exactly equal and the squares merge without slivers.
        const double x0 = marker.x + marker.sizeMm * c / n,
                     x1 = marker.x + marker.sizeMm * (c + 1) / n;
        const double y0 = marker.y + marker.sizeMm * r / n,
                     y1 = marker.y + marker.sizeMm * (r + 1) / n;
        black.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
      }
    }
    painter.fillPath(black.simplified(), Qt::black);
  }
  for (const SheetLine& line : page.lines) {
    QPen pen(Qt::black);
    pen.setWidthF(line.widthMm);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(line.x1, line.y1), QPointF(line.x2, line.y2));
  }
  painter.restore();
  // Texts are placed in device pixels, outside the millimetre scale, because setPixelSize takes
  // whole numbers only. Capitals 3 mm high at 1200 dots per inch give 3 / 0.72 * 47.24, rounded to
  // 197 pixels; in millimetres the size would round to 4.
  painter.setPen(Qt::black);
  for (const SheetText& text : page.texts) {
    QFont font("Helvetica");
    // Capitals are about 0.72 of the font's pixel size.
    font.setPixelSize(std::max(1, static_cast<int>(text.heightMm / 0.72 * dotsPerMm + 0.5)));
    painter.setFont(font);
    painter.drawText(QPointF(text.x * dotsPerMm, text.y * dotsPerMm),
                     QString::fromStdString(text.text));
  }
}

QByteArray TargetSheetPdf(const TargetSheet& sheet, const std::string& title) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter's origin is the corner of the paper, as the sheet's coordinates
    // expect.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(kDotsPerInch);
    writer.setCreator("Korvanel");
    writer.setTitle(QString::fromStdString(title));
    QPainter painter(&writer);
    for (std::size_t k = 0; k < sheet.pages.size(); ++k) {
      if (k > 0) writer.newPage();
      PaintTargetSheetPage(painter, sheet.pages[k], kDotsPerMm);
    }
  }
  // Read only after the block above has ended the painter and then the writer, since the PDF's
  // closing parts are written at that point.
  return buffer.data();
}

bool WriteTargetSheetPdf(const TargetSheet& sheet, const std::string& title,
                         const std::string& path) {
  const QByteArray pdf = TargetSheetPdf(sheet, title);
  ReplacingFile file(path);
  if (pdf.isEmpty() || !file.Open()) return false;
  file.Put(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
  return file.Commit();
}

}  // namespace korvanel
