// The point-quality list: a dock listing, for every marked point, on how many photographs it is
// set, its largest residual and the precision of its world point, so the weak points of a model
// show without reading a report. Sorted by any column with a click on its header; a double click
// selects the point in the active image view and scrolls to it.
#pragma once

#include <QDockWidget>
#include <functional>
#include <vector>

#include "model/point_quality.h"

class QTableWidget;

namespace korvanel {

class CKorvanelDoc;
class CKorvanelView;

inline constexpr const char* kPointQualityTitle = "Point Quality";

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

  QTableWidget& table() const { return *table_; }
  const std::vector<PointQuality>& entries() const { return entries_; }

 private:
  void Fill();

  QTableWidget* table_;
  CKorvanelDoc* doc_ = nullptr;
  std::vector<PointQuality> entries_;
  PointQualityColumn sortColumn_ = PointQualityColumn::kPoint;
  bool ascending_ = true;
  std::function<CKorvanelView*()> activeView_;
};

// Selects only `point` in the view and scrolls so that it is in the middle of the window when it
// is set on the view's photograph.
void SelectAndShowPoint(CKorvanelView& view, int point);

}  // namespace korvanel
