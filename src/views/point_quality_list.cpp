#include "views/point_quality_list.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "model/korvanel_doc.h"
#include "model/table_layout.h"
#include "views/korvanel_view.h"

namespace korvanel {
namespace {

constexpr PointQualityColumn kColumns[] = {
    PointQualityColumn::kPoint,           PointQualityColumn::kPhotographs,
    PointQualityColumn::kLargestResidual, PointQualityColumn::kSigmaX,
    PointQualityColumn::kSigmaY,          PointQualityColumn::kSigmaZ,
};

QString Format(const char* format, const std::optional<double>& value) {
  if (!value) return {};
  char text[64];
  std::snprintf(text, sizeof text, format, *value);
  return QString::fromLatin1(text);
}

QString TableText(const std::optional<double>& value) {
  return value ? QString::fromStdString(FormatTableValue(*value)) : QString();
}

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

PointQualityList::PointQualityList(QWidget* parent)
    : QDockWidget(QString::fromLatin1(kPointQualityTitle), parent), table_(new QTableWidget(this)) {
  setObjectName(QStringLiteral("pointQuality"));
  table_->setColumnCount(static_cast<int>(std::size(kColumns)));
  table_->setHorizontalHeaderLabels({QStringLiteral("Point"), QStringLiteral("Photographs"),
                                     QStringLiteral("Largest residual"), QStringLiteral("σX"),
                                     QStringLiteral("σY"), QStringLiteral("σZ")});
  table_->verticalHeader()->hide();
  // A list of figures: rows as tall as a line of text, columns as wide as their figures.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setWordWrap(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  setWidget(table_);
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section >= 0 && section < static_cast<int>(std::size(kColumns))) SortBy(kColumns[section]);
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { ActivateRow(row); });
}

PointQualityList::~PointQualityList() = default;

void PointQualityList::ShowDocument(CKorvanelDoc* doc) {
  doc_ = doc;
  Refresh();
}

void PointQualityList::Refresh() {
  entries_.clear();
  if (doc_ != nullptr) entries_ = ComputePointQuality(*doc_);
  SortPointQuality(entries_, sortColumn_, ascending_);
  Fill();
}

void PointQualityList::SortBy(PointQualityColumn column) {
  SortBy(column, column == sortColumn_ ? !ascending_ : true);
}

void PointQualityList::SortBy(PointQualityColumn column, bool ascending) {
  sortColumn_ = column;
  ascending_ = ascending;
  // Sorting from the point order each time keeps equal values in point order.
  std::sort(entries_.begin(), entries_.end(),
            [](const PointQuality& a, const PointQuality& b) { return a.point < b.point; });
  SortPointQuality(entries_, sortColumn_, ascending_);
  table_->horizontalHeader()->setSortIndicator(
      static_cast<int>(std::find(std::begin(kColumns), std::end(kColumns), column) -
                       std::begin(kColumns)),
      ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  Fill();
}

void PointQualityList::Fill() {
  table_->setRowCount(static_cast<int>(entries_.size()));
  for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
    const PointQuality& e = entries_[row];
    table_->setItem(row, 0, Cell(QString::number(e.point)));
    table_->setItem(row, 1, Cell(QString::number(e.photographs)));
    table_->setItem(row, 2, Cell(Format("%.2f", e.largestResidual)));
    // Precisions read as in the table view.
    table_->setItem(row, 3, Cell(TableText(e.sigmaX)));
    table_->setItem(row, 4, Cell(TableText(e.sigmaY)));
    table_->setItem(row, 5, Cell(TableText(e.sigmaZ)));
  }
  // The dock opens wide enough to show every column.
  const int width = table_->horizontalHeader()->length() +
                    table_->verticalScrollBar()->sizeHint().width() + 2 * table_->frameWidth();
  table_->setMinimumWidth(std::max(width, table_->minimumWidth()));
}

void PointQualityList::ActivateRow(int row) {
  if (row < 0 || row >= static_cast<int>(entries_.size()) || !activeView_) return;
  CKorvanelView* view = activeView_();
  // A view of another project would select a point of the same number that is not this one.
  if (view == nullptr || view->GetDocument() != doc_) return;
  SelectAndShowPoint(*view, entries_[row].point);
}

void SelectAndShowPoint(CKorvanelView& view, int point) {
  CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr || point < 1 || point > MAX_POINT_NUMBER) return;
  std::fill(view.selectedPoints.begin(), view.selectedPoints.end(), 0);
  std::fill(view.selectedLines.begin(), view.selectedLines.end(), 0);
  std::fill(view.selectedPolygons.begin(), view.selectedPolygons.end(), 0);
  view.selectedPoints[point - 1] = 1;
  if (doc->IsPointSet(view.imageNumber, point)) {
    double x = NOT_SET, y = NOT_SET;
    doc->GetPoint(view.imageNumber, point, x, y);
    const QSize window = view.viewport()->size();
    view.ScrollTo(QPoint(static_cast<int>(x * view.zoom) - window.width() / 2,
                         static_cast<int>(y * view.zoom) - window.height() / 2));
  }
  view.Redraw();
}

}  // namespace korvanel
