// A target sheet (export/target_sheet.h) as a PDF document, drawn with Qt's PDF writer at its
// printed size. Needs QtGui only and a QGuiApplication, so the batch tool builds it too.
#pragma once

#include <QByteArray>
#include <QPainter>

#include <string>

namespace korvanel {

struct SheetPage;
struct TargetSheet;

// One page at dotsPerMm device pixels per millimetre, its top-left corner at the painter's origin.
void PaintTargetSheetPage(QPainter& painter, const SheetPage& page, double dotsPerMm);

QByteArray TargetSheetPdf(const TargetSheet& sheet, const std::string& title);

// The same written to `path` through the one safe writer: a failed write leaves the file that was
// there. False when it could not be written.
bool WriteTargetSheetPdf(const TargetSheet& sheet, const std::string& title,
                         const std::string& path);

}  // namespace korvanel
