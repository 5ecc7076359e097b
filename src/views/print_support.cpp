/*
 * Routes printing and previewing through one printer object, so settings accepted in the print
 * dialog are still there for the next print or preview. The page drawing comes from the caller as
 * a callback, and a single picture can be fitted to a page of whatever paint device is given.
 */
#include "views/print_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace korvanel {
namespace {

// Ties the printer's life to the application object: a static printer would outlive it.
class PrinterHolder : public QObject {
 public:
  explicit PrinterHolder(QObject* parent) : QObject(parent) {}
  QPrinter printer;
};

}  // namespace

QPrinter& SharedPrinter() {
  static PrinterHolder* holder = nullptr;
  if (holder == nullptr) {
    holder = new PrinterHolder(QCoreApplication::instance());
    // Clears the pointer when the application object deletes its child, so a later call makes a
    // new holder instead of using a dead one.
    QObject::connect(holder, &QObject::destroyed, [] { holder = nullptr; });
  }
  return holder->printer;
}

bool PrintWithDialog(QWidget* parent, const PrintPages& pages) {
  QPrinter& printer = SharedPrinter();
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  return pages(printer);
}

void PreviewPrint(QWidget* parent, const PrintPages& pages) {
  QPrintPreviewDialog dialog(&SharedPrinter(), parent);
  // The preview may ask repeatedly; holding `pages` by reference works because exec() returns only
  // after the window closes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [&pages](QPrinter* printer) { pages(*printer); });
  dialog.exec();
}

bool PaintPicturePage(const QImage& picture, QPaintDevice& device) {
  if (picture.isNull()) return false;
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const QRect page = painter.viewport();
  QSize size = picture.size();
  // A 4000 x 3000 picture on a 2000 x 2000 page becomes 2000 x 1500, with 250 left above and
  // below.
  size.scale(page.size(), Qt::KeepAspectRatio);
  const QRect target(page.left() + (page.width() - size.width()) / 2,
                     page.top() + (page.height() - size.height()) / 2, size.width(), size.height());
  painter.drawImage(target, picture);
  return painter.end();
}

}  // namespace korvanel
