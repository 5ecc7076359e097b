// The table viewer window: a scrolling grid of the solved cameras and world coordinates, drawn
// from the project's table layout, printable page by page.
#pragma once

#include <functional>

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QSize>
#include <memory>

#include "framework/document.h"
#include "model/table_layout.h"

class QFontMetrics;
class QPainter;
class QPrinter;
class QPaintDevice;

namespace korvanel {

class CKorvanelDoc;

class CTableView : public QAbstractScrollArea, public View {
  Q_OBJECT

 public:
  explicit CTableView(QWidget* parent = nullptr);
  ~CTableView() override;

  CKorvanelDoc* GetDocument() const;

  // The scrollable content: 100 x 100 after the initial update, then the size the last drawing
  // of the table computed.
  QSize contentSize() const { return content_; }
  // The window's picture at the current scroll position, as the next paint draws it.
  QImage Render();
  // Room for the whole table and a vertical scroll bar: the window opens this size where it
  // fits.
  QSize sizeHint() const override;

  void OnInitialUpdate() override;
  void OnUpdate(View* sender, long hint) override;
  // Print and Print Preview.
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Lays the table out, takes its content size and draws it at the scroll position.
  void Draw(QPainter& painter, const QRect& exposed);
  void SetContentSize(QSize size);
  void UpdateScrollBars();

  QSize content_{100, 100};
};

// Arial at 9 points, the cells' font, for the window's resolution.
QFont TableFont();

// DrawCell for every cell of the layout that meets `exposed` (content coordinates), with the
// painter's origin at the content's top-left corner: a black frame filled white, then the text
// placed by its alignment and clipped to the inside of the frame.
void DrawTableCells(QPainter& painter, const TableLayout& layout, const QRect& exposed,
                    const QFont& font);

// The project's table with its columns widened where the font's texts need it.
TableLayout LayOutTableFor(CKorvanelDoc& doc, const QFontMetrics& metrics);

// The project's table on the printer, as it looks on the screen (one device unit a 96th of an
// inch), as many whole rows a page as fit, narrowed to the page width when wider. False when the
// printer could not be started.
bool PrintTable(CKorvanelDoc& doc, QPrinter& printer);
// The pages of the print on any paint device the painter is open on (a printer, or a picture in
// the tests), at the device's resolution; newPage starts the next page.
void PaintTablePages(CKorvanelDoc& doc, QPainter& painter, QPaintDevice& device, int dotsPerInch,
                     const std::function<void()>& newPage);

// The view a table window holds; the window host shows it in a new child frame and attaches it
// to the project. Throws std::bad_alloc when memory runs out.
std::unique_ptr<CTableView> MakeTableView(QWidget* parent = nullptr);

}  // namespace korvanel
