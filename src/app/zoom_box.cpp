#include "app/zoom_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

#include "framework/project_text.h"

namespace korvanel {

std::optional<double> ParseZoomText(const std::string& text) {
  constexpr std::size_t kMaxCharacters = 80;
  double value = 0.0;
  if (!ParseDouble(std::string_view(text).substr(0, kMaxCharacters), value)) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value * 0.01;
}

QString ZoomText(double zoom) {
  std::string text;
  AppendFixed(text, zoom * 100.0, 0);
  text += '%';
  return QString::fromStdString(text);
}

CZoomBox::CZoomBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // Inline completion would turn a typed "2" into "200%".
  setCompleter(nullptr);
  setFixedWidth(75);
  setFocusPolicy(Qt::StrongFocus);
  addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%"),
            QStringLiteral("200%"), QStringLiteral("400%"), QStringLiteral("To Fit"),
            QStringLiteral("Fit All")});
  setCurrentIndex(-1);
  lineEdit()->installEventFilter(this);
  setEnabled(false);
}

void CZoomBox::ShowZoom(double zoom) {
  shownZoom_ = zoom;
  setEditText(ZoomText(zoom));
}

bool CZoomBox::TakeEnter(QKeyEvent& key) {
  if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
  // Enter is never passed on: the field must not add the text to the list.
  if (!key.isAutoRepeat()) {
    if (const std::optional<double> zoom = ParseZoomText(lineEdit()->text().toStdString())) {
      emit zoomEntered(*zoom);
    } else if (shownZoom_) {
      // Text that is no zoom does not stay in the box as if it were one.
      setEditText(ZoomText(*shownZoom_));
    }
  }
  return true;
}

// Keys reach the box itself, which has the focus and hands them to its field directly; a key
// sent to the field by other means arrives through the filter.
void CZoomBox::keyPressEvent(QKeyEvent* event) {
  if (!view()->isVisible() && TakeEnter(*event)) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool CZoomBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
      TakeEnter(*static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}

void CZoomBox::showPopup() {
  // The list opens on the item the field shows, or on none, so that closing it unchosen
  // changes nothing (not back to an item chosen for another window).
  const QString text = currentText();
  setCurrentIndex(findText(text));
  setEditText(text);
  QComboBox::showPopup();
}

void CZoomBox::hidePopup() {
  QComboBox::hidePopup();
  // A click or Enter in the list selects its item only after the list has closed.
  QMetaObject::invokeMethod(
      this, [this] { emit listClosed(currentIndex()); }, Qt::QueuedConnection);
}

}  // namespace korvanel
