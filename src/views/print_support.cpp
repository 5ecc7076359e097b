#include "views/print_support.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>

#include "views/korvanel_view.h"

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
    QObject::connect(holder, &QObject::destroyed, [] { holder = nullptr; });
  }
  return holder->printer;
}

bool PrintViewPage(CKorvanelView& view, QPrinter& printer) {
  return PaintViewPage(view, printer);
}

bool PaintViewPage(CKorvanelView& view, QPaintDevice& device) {
  const QImage picture = view.Render();
  if (picture.isNull()) return false;
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const QRect page = painter.viewport();
  QSize size = picture.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  const QRect target(page.left() + (page.width() - size.width()) / 2,
                     page.top() + (page.height() - size.height()) / 2, size.width(), size.height());
  painter.drawImage(target, picture);
  return painter.end();
}

bool PrintImageView(CKorvanelView& view) {
  QPrinter& printer = SharedPrinter();
  QPrintDialog dialog(&printer, &view);
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintViewPage(view, printer);
}

void PreviewImageView(CKorvanelView& view) {
  QPrintPreviewDialog dialog(&SharedPrinter(), &view);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [&view](QPrinter* printer) { PrintViewPage(view, *printer); });
  dialog.exec();
}

}  // namespace korvanel
