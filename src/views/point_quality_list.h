// The point-quality list: a dock listing, for every marked point, on how many photographs it is
// set, its largest residual and the precision of its world point, so the weak points of a model
// show without reading a report. Sorted by any column with a click on its header; a double click
// selects the point in the active image view and scrolls to it.
#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>
#include <functional>
#include <vector>

#include "model/point_quality.h"

class QTableView;

namespace korvanel {

class CKorvanelDoc;
class CKorvanelView;

inline constexpr const char* kPointQualityTitle = "Point Quality";

// The figures as a table model: texts are made when a row is shown, so a project of thousands of
// points lists and sorts at once.
class PointQualityModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit PointQualityModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // The rows, in their order; views are told the whole table changed. The headers give the
  // precisions' unit: millimetres once the project has a scale.
  void SetEntries(std::vector<PointQuality> entries, bool millimetres = false);
  // Reorders the rows in place.
  void Sort(PointQualityColumn column, bool ascending);
  const std::vector<PointQuality>& entries() const { return entries_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<PointQuality> entries_;
  bool millimetres_ = false;
};

class PointQualityList : public QDockWidget {
  Q_OBJECT

 public:
  explicit PointQualityList(QWidget* parent = nullptr);
  ~PointQualityList() override;

  // The project listed (null: none) and its figures computed afresh.
  void ShowDocument(CKorvanelDoc* doc);
  // The figures of the listed project computed afresh, in the current order.
  void Refresh();
  CKorvanelDoc* document() const { return doc_; }

  // The image view a double click acts on; without one the click does nothing.
  void SetActiveViewSource(std::function<CKorvanelView*()> source) {
    activeView_ = std::move(source);
  }

  // Orders by a column; the same column again reverses the order.
  void SortBy(PointQualityColumn column);
  void SortBy(PointQualityColumn column, bool ascending);
  // Acts as a double click on the row.
  void ActivateRow(int row);

  QTableView& table() const { return *table_; }
  const std::vector<PointQuality>& entries() const { return model_.entries(); }
  // The text shown in a cell.
  QString Text(int row, int column) const;

 private:
  void FitColumns();

  PointQualityModel model_;
  QTableView* table_;
  CKorvanelDoc* doc_ = nullptr;
  PointQualityColumn sortColumn_ = PointQualityColumn::kPoint;
  bool ascending_ = true;
  std::function<CKorvanelView*()> activeView_;
};

// Selects only `point` in the view and scrolls so that it is in the middle of the window when it
// is set on the view's photograph.
void SelectAndShowPoint(CKorvanelView& view, int point);

}  // namespace korvanel
