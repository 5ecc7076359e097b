// The zoom box of the main toolbar: an editable list of "25%" .. "Fit All". Choosing an item or
// typing a percentage and Enter zooms the active photograph window; the window writes its zoom
// back when it gets the keyboard focus.
#pragma once

#include <QComboBox>
#include <QKeyEvent>
#include <optional>
#include <string>

namespace korvanel {

// The zoom factor of a typed text: the number at its start as "%lf" reads it (so "150%" is 150
// and "abc" nothing) from at most the first 80 characters, divided by 100. Infinities and NaN
// are refused like text that is not a number.
std::optional<double> ParseZoomText(const std::string& text);

// "%.0f%%" of zoom x 100: 0.748 shows as "75%".
QString ZoomText(double zoom);

class CZoomBox : public QComboBox {
  Q_OBJECT

 public:
  enum Item { k25, k50, k100, k200, k400, kToFit, kFitAll };

  explicit CZoomBox(QWidget* parent = nullptr);

  void ShowZoom(double zoom);
  void showPopup() override;
  void hidePopup() override;

 signals:
  // Enter with a number in the field; the factor is not clamped yet.
  void zoomEntered(double zoom);
  // The list closed, by mouse or keyboard, changed or not; -1 when no item is selected.
  void listClosed(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Enter in the field: the typed zoom, if it is a number. True when the key was Enter.
  bool TakeEnter(QKeyEvent& key);

  std::optional<double> shownZoom_;  // what ShowZoom last showed
};

}  // namespace korvanel
