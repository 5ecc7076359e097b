/*
 * Draws the project's table through one set of cell routines on the window, into a picture and
 * onto printed pages. The table is laid out anew for each of these, so an update needs only a
 * repaint. Draw compares the fresh size with the kept content size and, when they differ, queues
 * SetContentSize, which resets the scroll bars and repaints. The print commands run through
 * PrintTable to PaintTablePages, which scales the same drawing to the page.
 */
#include "views/table_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "framework/command_ids.h"
#include "framework/out_of_memory.h"
#include "model/korvanel_doc.h"
#include "views/print_support.h"
#include "views/view_guard.h"

namespace korvanel {
namespace {

// The cells' font at 9 points on a 96-dot-per-inch page, in the painter's own units.
constexpr int kPrintFontPixels = 12;
constexpr double kScreenDotsPerInch = 96.0;

// Cell texts are UTF-8, so they are decoded before measuring; byte counts would misjudge anything
// beyond ASCII.
int TextWidth(const QFontMetrics& metrics, std::string_view text) {
  return metrics.horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void DrawCell(QPainter& painter, const TableCell& cell, const CellRect& r,
              const QFontMetrics& metrics) {
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  // Covers left .. right and top .. bottom inclusive, the next cell's first line shared.
  painter.drawRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));

  const QString text =
      QString::fromUtf8(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
  const int w = metrics.horizontalAdvance(text);
  const int wi = TextWidth(metrics, TextBeforePoint(cell.text));
  const int x = CellTextX(r, cell.alignment, w, wi);
  const int y = CellTextY(r, metrics.height());
  painter.save();
  // With left 0 and right 64 the clip covers 1 to 63, so a text too long for its cell cannot touch
  // the frame. IntersectClip narrows a clip the painter already has instead of replacing it.
  painter.setClipRect(QRect(r.left + 1, r.top + 1, r.right - r.left - 1, r.bottom - r.top - 1),
                      Qt::IntersectClip);
  painter.drawText(x, y + metrics.ascent(), text);
  painter.restore();
}

}  // namespace

QFont TableFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(9);
  return font;
}

// Leaves its font set on the painter; the callers here wrap it in save and restore.
void DrawTableCells(QPainter& painter, const TableLayout& layout, const QRect& exposed,
                    const QFont& font) {
  painter.setFont(font);
  const QFontMetrics metrics(font, painter.device());
  for (const TableCell& cell : layout.cells) {
    const CellRect r = CellRectangle(layout, cell.row, cell.column);
    if (!exposed.intersects(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)))) continue;
    DrawCell(painter, cell, r, metrics);
  }
}

// The metrics must belong to the font and device that will draw the table, or the fitted columns
// may be too narrow for their texts.
TableLayout LayOutTableFor(CKorvanelDoc& doc, const QFontMetrics& metrics) {
  TableLayout layout = LayOutTable(doc, WindowNumberFormat(doc));
  FitTableColumns(layout, [&metrics](std::string_view text) { return TextWidth(metrics, text); });
  return layout;
}

bool PrintTable(CKorvanelDoc& doc, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Beginning the painter has already opened the first page, so newPage is called only between
  // pages.
  PaintTablePages(doc, painter, printer, printer.resolution(), [&] { printer.newPage(); });
  return painter.end();
}

void PaintTablePages(CKorvanelDoc& doc, QPainter& painter, QPaintDevice& device, int dotsPerInch,
                     const std::function<void()>& newPage) {
  QFont font(QStringLiteral("Arial"));
  // Set in pixels, since a size in points would grow with the printer's resolution and then be
  // enlarged again by the painter's scale.
  font.setPixelSize(kPrintFontPixels);
  const TableLayout layout = LayOutTableFor(doc, QFontMetrics(font, &device));
  const QRect page = painter.viewport();
  // At 1200 dots per inch the scale is 12.5. A page 9600 dots wide then holds 768 units, and a
  // table 900 units wide is shrunk to about 10.67 instead.
  double scale = dotsPerInch / kScreenDotsPerInch;
  if (layout.contentWidth * scale > page.width())
    scale = page.width() / double(layout.contentWidth);
  // The unit taken off is for the bottom line of the last row. If a page held 960 units and rows
  // were 20 high, 959 / 20 gives 47 rows, needing 941 units; 48 would need 961. At least one row a
  // page keeps the loop advancing.
  const int rowsPerPage =
      std::max(1, static_cast<int>((page.height() / scale - 1) / kTableRowHeight));

  const int rows = std::max(1, layout.rowCount);
  for (int first = 1; first <= rows; first += rowsPerPage) {
    if (first > 1) newPage();
    const int last = std::min(rows, first + rowsPerPage - 1);
    painter.save();
    painter.scale(scale, scale);
    painter.translate(0, -kTableRowHeight * (first - 1));
    // Neighbouring rows share a frame line, so the test against the exposed area alone would also
    // let in the rows just before and after this page. Hence the copy holds only the page's own
    // cells.
    TableLayout pageCells = layout;
    pageCells.cells.clear();
    for (const TableCell& cell : layout.cells) {
      if (cell.row >= first && cell.row <= last) pageCells.cells.push_back(cell);
    }
    const QRect exposed(0, kTableRowHeight * (first - 1), layout.contentWidth,
                        kTableRowHeight * (last - first + 1) + 1);
    DrawTableCells(painter, pageCells, exposed, font);
    painter.restore();
  }
}

CTableView::CTableView(QWidget* parent) : QAbstractScrollArea(parent), View(ViewKind::Table) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background, so Draw has to fill the whole exposed area itself, and
  // does so even without a document.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
}

CTableView::~CTableView() = default;

CKorvanelDoc* CTableView::GetDocument() const {
  return static_cast<CKorvanelDoc*>(View::GetDocument());
}

void CTableView::OnInitialUpdate() {
  SetContentSize({100, 100});
  viewport()->update();
}

void CTableView::OnUpdate(View*, long) {
  viewport()->update();
}

void CTableView::Draw(QPainter& painter, const QRect& exposed) {
  CKorvanelDoc* doc = GetDocument();
  painter.fillRect(exposed, Qt::white);
  if (doc == nullptr) return;
  const QFont font = TableFont();
  const TableLayout layout = LayOutTableFor(*doc, QFontMetrics(font, painter.device()));
  const QSize size(layout.contentWidth, layout.contentHeight);
  // This comparison also ends the cycle: SetContentSize asks for another paint, which finds the
  // sizes equal and queues nothing.
  if (size != content_) {
    // The scroll bars follow once this paint is over; changing them inside it would resize
    // the area being painted.
    QMetaObject::invokeMethod(
        this, [this, size] { SetContentSize(size); }, Qt::QueuedConnection);
  }
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  painter.save();
  painter.translate(-scroll);
  // Exposed window rows 0 to 99 at a scroll of 300 are content rows 300 to 399.
  DrawTableCells(painter, layout, exposed.translated(scroll), font);
  painter.restore();
}

QSize CTableView::sizeHint() const {
  CKorvanelDoc* doc = GetDocument();
  if (doc == nullptr) return QAbstractScrollArea::sizeHint();
  const TableLayout layout = LayOutTableFor(*doc, QFontMetrics(TableFont(), this));
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // No room is added for a horizontal bar, because at this width the table needs none.
  return QSize(layout.contentWidth + bar, layout.contentHeight) + QSize(2, 2) * frameWidth();
}

QImage CTableView::Render() {
  QImage picture(viewport()->size(), QImage::Format_RGB32);
  // A viewport without area gives a null picture, on which no painter could begin.
  if (picture.isNull()) return picture;
  QPainter painter(&picture);
  Draw(painter, picture.rect());
  return picture;
}

void CTableView::paintEvent(QPaintEvent* event) {
  // The painter lives inside the guarded call, so it has ended before an exception leaves it.
  GuardViewEvent(*this, [&] {
    QPainter painter(viewport());
    Draw(painter, event->rect());
  });
}

void CTableView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void CTableView::keyPressEvent(QKeyEvent* event) {
  // The scroll keys move the table; every other key, shortcuts included, goes on to the window.
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  switch (event->key()) {
    case Qt::Key_Home:
      vertical->setValue(vertical->minimum());
      if (control) horizontal->setValue(horizontal->minimum());
      return;
    case Qt::Key_End:
      vertical->setValue(vertical->maximum());
      if (control) horizontal->setValue(horizontal->maximum());
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

bool CTableView::OnCommand(int id) {
  CKorvanelDoc* doc = GetDocument();
  if (doc == nullptr || (id != cmd::kPrint && id != cmd::kPrintPreview)) return false;
  GuardOutOfMemory(doc->prompts(), [&] {
    const PrintPages pages = [doc](QPrinter& printer) { return PrintTable(*doc, printer); };
    if (id == cmd::kPrint) {
      PrintWithDialog(this, pages);
    } else {
      PreviewPrint(this, pages);
    }
  });
  return true;
}

bool CTableView::OnUpdateCommand(int id, CommandState& state) {
  if (id != cmd::kPrint && id != cmd::kPrintPreview) return false;
  state.enabled = true;
  return true;
}

// Content size, bar ranges and picture change together here; setting content_ alone would leave
// the bars with old ranges.
void CTableView::SetContentSize(QSize size) {
  content_ = size;
  UpdateScrollBars();
  viewport()->update();
}

// Both bars are decided at once from the area without bars, so that showing one cannot make the
// other flip back and forth.
void CTableView::UpdateScrollBars() {
  const QSize area = maximumViewportSize();
  const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  bool horizontal = content_.width() > area.width();
  bool vertical = content_.height() > area.height();
  // One bar takes room from the other direction. In an area of 400 x 300 with bars 16 thick,
  // content of 500 x 290 needs the horizontal bar, and as 290 exceeds the remaining 284, the
  // vertical one too.
  if (horizontal && !vertical) vertical = content_.height() > area.height() - thickness;
  if (vertical && !horizontal) horizontal = content_.width() > area.width() - thickness;
  const int width = area.width() - (vertical ? thickness : 0);
  const int height = area.height() - (horizontal ? thickness : 0);
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // Content 500 wide in 384 visible pixels scrolls from 0 to 116; content that fits gets the range
  // 0 to 0.
  h->setRange(0, std::max(0, content_.width() - width));
  h->setPageStep(std::max(1, width));
  h->setSingleStep(kTableColumnWidth / 4);
  v->setRange(0, std::max(0, content_.height() - height));
  v->setPageStep(std::max(1, height));
  v->setSingleStep(kTableRowHeight);
}

std::unique_ptr<CTableView> MakeTableView(QWidget* parent) {
  return std::make_unique<CTableView>(parent);
}

}  // namespace korvanel
