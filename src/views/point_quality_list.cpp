/*
 * Fills a dockable table with quality figures for the points of a project and leads from a row to
 * its point in an image view. Refresh computes the entries, sorts them by the remembered column
 * and hands them to the model; a click on a heading only reorders what the model already holds.
 * The model's row order is the order on screen, so a double-clicked row indexes the entries
 * directly. ActivateRow then has SelectAndShowPoint select the point and scroll the view to it.
 */
#include "views/point_quality_list.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "model/korvanel_doc.h"
#include "model/table_layout.h"
#include "views/korvanel_view.h"

namespace korvanel {
namespace {

// The position in this array is the table's section number, used for cells, headings and clicks
// alike. kHeaders runs parallel to it, so a new column needs an entry at the same place in both
// and a case in data().
constexpr PointQualityColumn kColumns[] = {
    PointQualityColumn::kPoint,           PointQualityColumn::kPhotographs,
    PointQualityColumn::kLargestResidual, PointQualityColumn::kSigmaX,
    PointQualityColumn::kSigmaY,          PointQualityColumn::kSigmaZ,
    PointQualityColumn::kSuspect,
};

// `format` must take exactly one double. A missing value gives an empty cell instead of a zero;
// 1.237 with "%.2f" gives 1.24.
QString Format(const char* format, const std::optional<double>& value) {
  if (!value) return {};
  char text[64];
  std::snprintf(text, sizeof text, format, *value);
  return QString::fromLatin1(text);
}

QString TableText(const std::optional<double>& value) {
  return value ? QString::fromStdString(FormatTableValue(*value)) : QString();
}

// Holds UTF-8 text because of the σ, which is why headerData reads it with fromUtf8.
const char* const kHeaders[] = {"Point", "Photographs", "Largest residual", "σX",
                                "σY",    "σZ",          "Probably wrong"};

}  // namespace

// Takes the entries in the order given, so the caller sorts them first. The unit flag changes
// inside the same reset because the headings depend on it as well as the figures.
void PointQualityModel::SetEntries(std::vector<PointQuality> entries, bool millimetres) {
  beginResetModel();
  entries_ = std::move(entries);
  millimetres_ = millimetres;
  endResetModel();
}

void PointQualityModel::Sort(PointQualityColumn column, bool ascending) {
  emit layoutAboutToBeChanged();
  // Sorting from the point order each time keeps equal values in point order.
  std::sort(entries_.begin(), entries_.end(),
            [](const PointQuality& a, const PointQuality& b) { return a.point < b.point; });
  SortPointQuality(entries_, column, ascending);
  emit layoutChanged();
}

int PointQualityModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int PointQualityModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

QVariant PointQualityModel::data(const QModelIndex& index, int role) const {
  // Only the row is checked against the entries; the column is taken to come from this model's own
  // index().
  if (!index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  const PointQuality& e = entries_[static_cast<std::size_t>(index.row())];
  switch (kColumns[index.column()]) {
    case PointQualityColumn::kPoint:
      return QString::number(e.point);
    case PointQualityColumn::kPhotographs:
      return QString::number(e.photographs);
    case PointQualityColumn::kLargestResidual:
      return Format("%.2f", e.largestResidual);
    // Precisions read as in the table view.
    case PointQualityColumn::kSigmaX:
      return TableText(e.sigmaX);
    case PointQualityColumn::kSigmaY:
      return TableText(e.sigmaY);
    case PointQualityColumn::kSigmaZ:
      return TableText(e.sigmaZ);
    case PointQualityColumn::kSuspect:
      // The cell stays empty for a point without a suspect rank; otherwise it reads, for
      // photograph 3, "on photograph 3".
      return e.suspectRank ? QStringLiteral("on photograph %1").arg(e.suspectImage) : QString();
  }
  return {};
}

QVariant PointQualityModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The section is checked before it indexes kHeaders and kColumns; row headings and other roles
  // get Qt's default answer.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(std::size(kHeaders))) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  QString header = QString::fromUtf8(kHeaders[section]);
  switch (kColumns[section]) {
    case PointQualityColumn::kLargestResidual:
      return header + QStringLiteral(" (px)");
    case PointQualityColumn::kSigmaX:
    case PointQualityColumn::kSigmaY:
    case PointQualityColumn::kSigmaZ:
      // Without a scale the precisions are in the solver's units, not millimetres.
      return header + (millimetres_ ? QStringLiteral(" (mm)") : QStringLiteral(" (model units)"));
    default:
      return header;
  }
}

PointQualityList::PointQualityList(QWidget* parent)
    : QDockWidget(QString::fromLatin1(kPointQualityTitle), parent), table_(new QTableView(this)) {
  // QMainWindow recognises a dock by its object name when it saves and restores a layout, so a
  // changed name would lose a stored position.
  setObjectName(QStringLiteral("pointQuality"));
  table_->setModel(&model_);
  table_->verticalHeader()->hide();
  // A list of figures: rows as tall as a line of text.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  // Can stay off because FitColumns keeps the table at least as wide as its columns.
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setWordWrap(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  table_->horizontalHeader()->setSectionsClickable(true);
  // The arrow is set by hand, here and in SortBy, because the table's own sorting is not switched
  // on; clicks reach SortBy through the connection below.
  table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  setWidget(table_);
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section >= 0 && section < static_cast<int>(std::size(kColumns))) SortBy(kColumns[section]);
  });
  connect(table_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { ActivateRow(index.row()); });
  FitColumns();
}

PointQualityList::~PointQualityList() = default;

void PointQualityList::ShowDocument(CKorvanelDoc* doc) {
  // Null is allowed and empties the list, as Refresh then has no entries to compute.
  doc_ = doc;
  Refresh();
}

void PointQualityList::Refresh() {
  std::vector<PointQuality> entries;
  if (doc_ != nullptr) entries = ComputePointQuality(*doc_);
  // Uses the remembered column and direction, so a recomputed list keeps the order the user chose.
  // Sorting before SetEntries lets a single model reset show the final order.
  SortPointQuality(entries, sortColumn_, ascending_);
  model_.SetEntries(std::move(entries), doc_ != nullptr && doc_->HasUsableScaleLine());
  FitColumns();
}

void PointQualityList::SortBy(PointQualityColumn column) {
  // Asking for the current column again turns the direction round; another column starts
  // ascending.
  SortBy(column, column == sortColumn_ ? !ascending_ : true);
}

void PointQualityList::SortBy(PointQualityColumn column, bool ascending) {
  sortColumn_ = column;
  ascending_ = ascending;
  model_.Sort(column, ascending);
  // The header wants a section number, so the column is looked up in kColumns: kSigmaX, for
  // example, is section 3.
  table_->horizontalHeader()->setSortIndicator(
      static_cast<int>(std::find(std::begin(kColumns), std::end(kColumns), column) -
                       std::begin(kColumns)),
      ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QString PointQualityList::Text(int row, int column) const {
  // A row or column outside the table gives an invalid index, for which data() returns nothing,
  // and so an empty string.
  return model_.data(model_.index(row, column), Qt::DisplayRole).toString();
}

void PointQualityList::FitColumns() {
  // Columns as wide as their headings and widest figures (a sample of rows is measured), and the
  // dock wide enough to show them all.
  table_->resizeColumnsToContents();
  // Room for the vertical scroll bar is counted even while it is hidden, so its appearance does
  // not cover the last column. Columns of 420, a bar of 16 and a frame of 1 make 438.
  const int width = table_->horizontalHeader()->length() +
                    table_->verticalScrollBar()->sizeHint().width() + 2 * table_->frameWidth();
  // The minimum width only grows, so the dock does not jump narrower when a refresh or another
  // project brings shorter figures.
  table_->setMinimumWidth(std::max(width, table_->minimumWidth()));
}

void PointQualityList::ActivateRow(int row) {
  // activeView_ is a callback that may not be set; without it a double click does nothing.
  if (row < 0 || row >= static_cast<int>(entries().size()) || !activeView_) return;
  CKorvanelView* view = activeView_();
  // A view of another project would select a point of the same number that is not this one.
  if (view == nullptr || view->GetDocument() != doc_) return;
  SelectAndShowPoint(*view, entries()[static_cast<std::size_t>(row)].point);
}

void SelectAndShowPoint(CKorvanelView& view, int point) {
  CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr || point < 1 || point > MAX_POINT_NUMBER) return;
  // Whatever else was selected goes, and the point is selected even if it is not set on this
  // photograph; only the scrolling below depends on that.
  view.selection().Clear();
  view.selection().points.Select(point);
  if (doc->IsPointSet(view.imageNumber, point)) {
    double x = NOT_SET, y = NOT_SET;
    doc->GetPoint(view.imageNumber, point, x, y);
    const QSize window = view.viewport()->size();
    // Puts the point in the middle of the window: x 1000 at zoom 0.5 in a window 400 wide scrolls
    // to 500 - 200 = 300. Near an edge the scroll bars limit the value, and the point then lies
    // off centre.
    view.ScrollTo(QPoint(static_cast<int>(x * view.zoom) - window.width() / 2,
                         static_cast<int>(y * view.zoom) - window.height() / 2));
  }
  // Needed even after ScrollTo: if the scroll position did not change, nothing else would show the
  // new selection.
  view.Redraw();
}

}  // namespace korvanel
