// Printing for the views: one printer shared by Print Setup, Print and Print Preview, the printer
// dialog and the preview window around a view's own page drawing, and a picture put on a page as
// large as it fits.
#pragma once

#include <functional>

class QImage;
class QPaintDevice;
class QPrinter;
class QWidget;

namespace korvanel {

// Owned by the application object; the first call creates it.
QPrinter& SharedPrinter();

// A view's print on the printer; false when nothing was printed.
using PrintPages = std::function<bool(QPrinter&)>;

// The printer dialog over the shared printer, then the print; false when cancelled or nothing was
// printed.
bool PrintWithDialog(QWidget* parent, const PrintPages& pages);
// The preview window over the shared printer; it draws the print whenever it asks.
void PreviewPrint(QWidget* parent, const PrintPages& pages);

// Draws `picture` centred on the device's page, as large as it fits; false for a null picture.
bool PaintPicturePage(const QImage& picture, QPaintDevice& device);

}  // namespace korvanel
