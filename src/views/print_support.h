// Printing of image views: one printer shared by Print Setup, Print and Print Preview, and the
// page drawing, which puts the view's window picture on the page as large as it fits.
#pragma once

class QPainter;
class QPrinter;
class QPaintDevice;
class QWidget;

namespace korvanel {

class CKorvanelView;

// Owned by the application object; the first call creates it.
QPrinter& SharedPrinter();

// Draws the view's current window picture centred on the painter's page; false without a
// photograph.
bool PrintViewPage(CKorvanelView& view, QPrinter& printer);
// The same page on any paint device (a picture in the tests).
bool PaintViewPage(CKorvanelView& view, QPaintDevice& device);

// The printer dialog, then the page; false when cancelled or nothing was printed.
bool PrintImageView(CKorvanelView& view);
// The preview window over the shared printer.
void PreviewImageView(CKorvanelView& view);

}  // namespace korvanel
