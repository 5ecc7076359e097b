// korvanel-cli print-targets: a PDF sheet of coded targets (export/target_sheet.h) to print and
// photograph, written with Qt's PDF writer.
#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/number_text.h"
#include "cli/output.h"
#include "export/target_sheet.h"
#include "framework/replacing_file.h"

namespace korvanel::cli {
namespace {

constexpr int kDotsPerInch = 1200;
constexpr double kDotsPerMm = kDotsPerInch / 25.4;

bool Usage(const std::string& why) {
  std::fprintf(stderr, "korvanel-cli: print-targets: %s\n", why.c_str());
  return false;
}

// "A-B" or a single id.
bool ParseIds(std::string_view text, int& first, int& last) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!ParseWholeCount(text, first)) return false;
    last = first;
    return true;
  }
  return ParseWholeCount(text.substr(0, dash), first) &&
         ParseWholeCount(text.substr(dash + 1), last);
}

bool TakeArguments(const Arguments& args, std::string& output, TargetSheetRequest& request) {
  bool ids = false, size = false, dictionary = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      if (!output.empty()) return Usage("one output file only");
      output = a;
      continue;
    }
    if (i + 1 >= args.size()) return Usage(a + " needs a value");
    const std::string& value = args[++i];
    if (a == "--dictionary") {
      const std::optional<TargetDictionary> d = FindTargetDictionary(value);
      if (!d) return Usage("no dictionary '" + value + "'");
      request.dictionary = *d;
      dictionary = true;
    } else if (a == "--ids") {
      if (!ParseIds(value, request.firstId, request.lastId))
        return Usage("--ids takes A-B, not '" + value + "'");
      ids = true;
    } else if (a == "--size-mm") {
      if (!ParseWholeNumber(value, request.sizeMm))
        return Usage("--size-mm takes millimetres, not '" + value + "'");
      size = true;
    } else if (a == "--first-point") {
      if (!ParseWholeCount(value, request.firstPoint))
        return Usage("--first-point takes a point number, not '" + value + "'");
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (output.empty() || !ids || !size || !dictionary)
    return Usage("OUT.pdf, --dictionary, --ids and --size-mm are needed");
  return true;
}

void Paint(QPainter& painter, const SheetPage& page) {
  painter.save();
  painter.scale(kDotsPerMm, kDotsPerMm);
  for (const SheetMarker& marker : page.markers) {
    // One outline for all black cells: abutting squares would leave hairline seams in a
    // renderer that smooths edges.
    QPainterPath black;
    const int n = marker.cellsPerSide;
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        if (!marker.cells[r * n + c]) continue;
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
  painter.setPen(Qt::black);
  for (const SheetText& text : page.texts) {
    QFont font("Helvetica");
    // Capitals are about 0.72 of the font's pixel size.
    font.setPixelSize(static_cast<int>(text.heightMm / 0.72 * kDotsPerMm + 0.5));
    painter.setFont(font);
    painter.drawText(QPointF(text.x * kDotsPerMm, text.y * kDotsPerMm),
                     QString::fromStdString(text.text));
  }
}

// The sheet as a PDF document in memory.
QByteArray SheetPdf(const TargetSheet& sheet, const std::string& title) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(kDotsPerInch);
    writer.setCreator("Korvanel");
    writer.setTitle(QString::fromStdString(title));
    QPainter painter(&writer);
    for (std::size_t k = 0; k < sheet.pages.size(); ++k) {
      if (k > 0) writer.newPage();
      Paint(painter, sheet.pages[k]);
    }
  }
  return buffer.data();
}

}  // namespace

int RunPrintTargets(const Arguments& args) {
  std::string output;
  TargetSheetRequest request;
  if (!TakeArguments(args, output, request)) return kUsageError;
  std::string why;
  const std::optional<TargetSheet> sheet = LayOutTargetSheet(request, why);
  if (!sheet) {
    Usage(why);
    return kUsageError;
  }
  // Qt's painter needs a GUI application; a batch tool has no display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "korvanel-cli";
  char* argv[] = {name, nullptr};
  // Qt's own notes (no runtime folder, fonts looked for) are not the command's warnings.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "korvanel-cli: %s\n", message.toLocal8Bit().constData());
  });
  QGuiApplication application(argc, argv);
  const QByteArray pdf = SheetPdf(*sheet, "Korvanel targets " + request.dictionary.name);
  ReplacingFile file(output);
  if (pdf.isEmpty() || !file.Open()) {
    std::fprintf(stderr, "korvanel-cli: could not write %s\n", output.c_str());
    return kFailure;
  }
  file.Put(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
  if (!file.Commit()) {
    std::fprintf(stderr, "korvanel-cli: could not write %s\n", output.c_str());
    return kFailure;
  }
  int markers = 0;
  for (const SheetPage& page : sheet->pages) markers += static_cast<int>(page.markers.size());
  std::string summary = "sheet: " + std::to_string(markers) + " markers on " +
                        std::to_string(sheet->pages.size()) + " page" +
                        (sheet->pages.size() > 1 ? "s" : "");
  if (sheet->scaleDistanceMm > 0.0) {
    char distance[32];
    std::snprintf(distance, sizeof distance, "%g", sheet->scaleDistanceMm);
    summary += "; scale bar: points " + std::to_string(sheet->scalePointA) + " and " +
               std::to_string(sheet->scalePointB) + ", " + distance + " mm apart";
  }
  return WriteStandardOutput(summary + "\n") ? kSuccess : kFailure;
}

}  // namespace korvanel::cli
