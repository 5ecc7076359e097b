#include "app/zoom_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

#include "model/project_text.h"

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
  setEditText(ZoomText(zoom));
}

bool CZoomBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter is never passed on: the field must not add the text to the list.
      if (key->isAutoRepeat()) return true;
      if (const std::optional<double> zoom = ParseZoomText(lineEdit()->text().toStdString())) {
        emit zoomEntered(*zoom);
      }
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

void CZoomBox::hidePopup() {
  QComboBox::hidePopup();
  // A click or Enter in the list selects its item only after the list has closed.
  QMetaObject::invokeMethod(
      this, [this] { emit listClosed(currentIndex()); }, Qt::QueuedConnection);
}

}  // namespace korvanel
