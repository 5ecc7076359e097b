/*
 * Answers the program's questions with modal Qt dialogs: message boxes, file choosers and a number
 * entry. Each method builds its dialog from a request, waits in exec() and turns the outcome into
 * a plain value, with nullopt for a cancelled file or number dialog. The helpers translate between
 * the two sides: text is taken as UTF-8, paths leave in the file system's encoding, and filter
 * strings and numbers are converted here.
 */
#include "app/qt_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace korvanel {
namespace {

// Empty parts are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts point into `text`, which has to outlive them. For the last part the length runs past the
// end, and substr cuts it there.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// File name matching may be case-sensitive, so each pattern is listed in three spellings. "*.Jpg"
// gives "*.Jpg", "*.jpg" and "*.JPG"; "*.jpg" gives two, as repeats are dropped.
void AddPattern(QStringList& patterns, const QString& pattern) {
  for (const QString& variant : {pattern, pattern.toLower(), pattern.toUpper()}) {
    if (!patterns.contains(variant)) patterns << variant;
  }
}

QString FromLocal(const std::string& text) {
  return QString::fromStdString(text);
}

std::string ToLocalPath(const QString& path) {
  // Paths are turned into the 8-bit form QFile uses for file names, not simply into UTF-8 like the
  // texts shown.
  return QFile::encodeName(path).toStdString();
}

QMessageBox::StandardButton ToButton(MessageResult result) {
  switch (result) {
    case MessageResult::Ok:
      return QMessageBox::Ok;
    case MessageResult::Cancel:
      return QMessageBox::Cancel;
    case MessageResult::Yes:
      return QMessageBox::Yes;
    case MessageResult::No:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

std::string FormatNumber(double value) {
  char text[64];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. to_chars ignores the
  // locale and writes a decimal point, the form ParseNumberField reads back. It adds no closing
  // zero, so the string is built from the end pointer.
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

// A range without an upper end is a lower bound; the smallest positive double as that bound
// means "greater than 0".
std::string RangeMessage(double minimum, double maximum) {
  // Both special ends are matched exactly: 1 with max() gives "not less than 1", while any other
  // upper end, however large, is spelled out as a range.
  if (maximum == std::numeric_limits<double>::max()) {
    if (minimum == std::numeric_limits<double>::denorm_min()) {
      return "Please enter a number greater than 0.";
    }
    return "Please enter a number not less than " + FormatNumber(minimum) + ".";
  }
  return "Please enter a number between " + FormatNumber(minimum) + " and " +
         FormatNumber(maximum) + ".";
}

// What a message box shows of a text too tall for the screen: the first entries that fit in
// `height` pixels of text `width` wide, then how many were left out; empty when all of it fits.
QString Shortened(const MessageRequest& request, const QFontMetrics& metrics, int width,
                  int height) {
  std::vector<std::string> pieces = request.items;
  std::string name = request.itemsName;
  if (pieces.empty()) {
    // Without separate items the text is cut at its line breaks. Each piece gets its break back,
    // so the pieces can be measured and joined as they are.
    for (std::string_view line : Split(request.text, '\n')) pieces.emplace_back(line).append("\n");
    name = "lines";
  }
  const auto tall = [&](const std::string& text) {
    // The rectangle is made far taller than any screen, so only the width limits the text and the
    // result is its wrapped height.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, FromLocal(text))
        .height();
  };
  // Room for the question, the "more" line and the blank line under it is set aside first. With a
  // question of 20, line spacing 15 and five pieces of 40, the total is 250. In a height of 200
  // the sum goes 50, 90, 130, 170, 210, so three pieces are shown and "2 more" follows.
  int used = tall(request.question) + 2 * metrics.lineSpacing();
  std::size_t shown = 0;
  int total = used;
  for (const std::string& piece : pieces) total += tall(piece);
  if (total <= height) return {};
  for (; shown < pieces.size(); ++shown) {
    used += tall(pieces[shown]);
    if (used > height) break;
  }
  std::string text;
  for (std::size_t k = 0; k < shown; ++k) text += pieces[k];
  text += "\u2026 and " + std::to_string(pieces.size() - shown) + " more " + name + "\n\n";
  return FromLocal(text + request.question);
}

// The number entry dialog: a refused value keeps it open, as a range-checked field does. The
// label's first line stands above the field, its second (the unit) beside it, the rest below.
class NumberDialog : public QDialog {
 public:
  NumberDialog(const NumberRequest& request, QWidget* parent) : QDialog(parent), request_(request) {
    setWindowTitle(FromLocal(request.title));
    const QStringList lines = FromLocal(request.label).split(QLatin1Char('\n'));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(lines.value(0), this));
    field_ = new QLineEdit(FromLocal(FormatNumber(request.value)), this);
    field_->selectAll();
    auto* row = new QHBoxLayout;
    row->addWidget(field_);
    if (lines.size() > 1) row->addWidget(new QLabel(lines[1], this));
    layout->addLayout(row);
    for (qsizetype k = 2; k < lines.size(); ++k) layout->addWidget(new QLabel(lines[k], this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // OK leads to TryAccept and not straight to accept(), so only a checked number can close the
    // dialog as accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &NumberDialog::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Wide enough for the whole title beside the window buttons, which a window manager would
    // otherwise cut ("Set model sc...").
    const int title =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    setMinimumWidth(std::max(minimumSizeHint().width(), title + 120));
  }

  // Holds the entered number only after exec() returned Accepted; until then it is 0.
  double value() const { return value_; }

 private:
  void TryAccept() {
    const std::optional<double> value = ParseNumberField(field_->text().toStdString());
    // Two zeros mean that no range was asked for. With 0 and 5 the field is checked: -1 is
    // refused, while 0 and 5 themselves pass.
    const bool ranged = request_.minimum != 0.0 || request_.maximum != 0.0;
    QString refusal;
    if (!value) {
      refusal = QStringLiteral("Please enter a number.");
    } else if (ranged && (*value < request_.minimum || *value > request_.maximum)) {
      refusal = FromLocal(RangeMessage(request_.minimum, request_.maximum));
    }
    if (!refusal.isEmpty()) {
      QMessageBox::warning(this, QString::fromLatin1(kAppName), refusal);
      field_->setFocus();
      // The refused text stays in the field, selected, so that it can be corrected or simply typed
      // over.
      field_->selectAll();
      return;
    }
    value_ = *value;
    accept();
  }

  NumberRequest request_;
  QLineEdit* field_ = nullptr;
  double value_ = 0.0;
};

}  // namespace

// Turns "Name|pattern;pattern||" into Qt's name filters. kProjectFilter splits into the name,
// "*.kpf" and two empty parts, and becomes "Korvanel Files (*.kpf) (*.kpf *.KPF)". Names and
// patterns are read in pairs, so a name without patterns at the end is left out.
QStringList ConvertFileFilter(const std::string& filter) {
  QStringList filters;
  std::vector<std::string_view> parts = Split(filter, '|');
  for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
    if (parts[k].empty()) break;  // the closing "||"
    QStringList patterns;
    for (std::string_view pattern : Split(parts[k + 1], ';')) {
      const QString p =
          QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size())).trimmed();
      if (p.isEmpty()) continue;
      AddPattern(patterns, p);
      // A filter for .jpg files also offers the longer ending: "*.jpg" gives "*.jpg *.JPG *.jpeg
      // *.JPEG".
      if (p.compare(QLatin1String("*.jpg"), Qt::CaseInsensitive) == 0) {
        AddPattern(patterns, QStringLiteral("*.jpeg"));
      }
    }
    filters << QString::fromUtf8(parts[k].data(), static_cast<qsizetype>(parts[k].size())) +
                   QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

// The whole field must be one number with a decimal point, whatever the locale: " 1.5e3 " gives
// 1500, while "12 mm" and "1,5" are refused because characters are left over.
std::optional<double> ParseNumberField(const std::string& text) {
  std::string_view rest(text);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  double value = 0.0;
  const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (result.ec != std::errc() || result.ptr != rest.data() + rest.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan", which are no use as an entry.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

MessageResult QtPrompts::ShowMessage(const MessageRequest& request) {
  QMessageBox box(Parent());
  box.setWindowTitle(FromLocal(request.caption));
  // Plain text keeps Qt from reading a "<" in a file name or title as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(FromLocal(request.Shown()));
  // The box grows with its text; OK and Cancel must stay on the screen.
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QFontMetrics metrics(box.font());
    // Ten lines and 150 pixels are kept back for the rest of the box. A free height of 1040 with
    // lines of 15 leaves 740 for the text.
    const int room = screen->availableGeometry().height() - 10 * metrics.lineSpacing() - 150;
    if (const QString shortened = Shortened(request, metrics, 420, room); !shortened.isEmpty()) {
      box.setText(shortened);
      // The request's text goes uncut behind the box's details button.
      box.setDetailedText(FromLocal(request.text));
    }
  }
  QCheckBox* check = nullptr;
  // The check box needs both a label and a place for its answer. It starts unchecked whatever that
  // place holds, because the old value is not read.
  if (request.checked != nullptr && !request.checkBox.empty()) {
    check = new QCheckBox(FromLocal(request.checkBox), &box);
    box.setCheckBox(check);
  }
  // The box's answer, with the check box's state passed on.
  const auto answered = [&](MessageResult result) {
    // Each return after the box closes passes through here, so the check box's state is stored
    // even when the answer is Cancel or No.
    if (check != nullptr) *request.checked = check->isChecked();
    return result;
  };
  switch (request.icon) {
    case MessageIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  // The default button when the request names none: Yes for the boxes with Yes and No, otherwise
  // OK.
  MessageResult first = MessageResult::Ok;
  switch (request.buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      first = MessageResult::Yes;
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      first = MessageResult::Yes;
      break;
    case MessageButtons::LocateCancel:
      box.setStandardButtons(QMessageBox::Cancel);
      break;
  }
  QPushButton* locate = nullptr;
  if (request.buttons == MessageButtons::LocateCancel) {
    // Locate is not a standard button with a code of its own, so the clicked button is compared
    // after exec(). Locate is reported as Ok, and every other way out as Cancel.
    locate = box.addButton(QStringLiteral("Locate..."), QMessageBox::AcceptRole);
    if (request.defaultButton == MessageResult::Cancel) {
      box.setDefaultButton(QMessageBox::Cancel);
    } else {
      box.setDefaultButton(locate);
    }
    box.exec();
    return answered(box.clickedButton() == locate ? MessageResult::Ok : MessageResult::Cancel);
  }
  // A default named in the request wins over the one chosen above.
  box.setDefaultButton(ToButton(request.defaultButton.value_or(first)));
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return answered(MessageResult::Cancel);
    case QMessageBox::Yes:
      return answered(MessageResult::Yes);
    case QMessageBox::No:
      return answered(MessageResult::No);
    case QMessageBox::Ok:
      return answered(MessageResult::Ok);
    default:
      // Closed with Escape or the title bar: the cautious answer.
      if (request.buttons == MessageButtons::Ok) return answered(MessageResult::Ok);
      return answered(request.buttons == MessageButtons::YesNo ? MessageResult::No
                                                               : MessageResult::Cancel);
  }
}

std::optional<std::vector<std::string>> QtPrompts::OpenFiles(const FileDialogRequest& request) {
  QFileDialog dialog(Parent(), FromLocal(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilters(ConvertFileFilter(request.filter));
  // An initial name containing "*" is a pattern and not a file, so there is nothing to select.
  if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos) {
    dialog.selectFile(FromLocal(request.initialName));
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& path : dialog.selectedFiles()) paths.push_back(ToLocalPath(path));
  // A caller that gets a list can count on at least one path in it.
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::optional<std::string> QtPrompts::SaveFile(const FileDialogRequest& request) {
  QFileDialog dialog(Parent(), FromLocal(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(ConvertFileFilter(request.filter));
  std::string suffix = request.defaultExtension;
  // The extension may come with its dot: ".kpf" becomes "kpf", and a typed "bridge" is then
  // returned as "bridge.kpf".
  if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
  dialog.setDefaultSuffix(FromLocal(suffix));
  // Qt's option switches the overwrite question off, hence the negation.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos) {
    dialog.selectFile(FromLocal(request.initialName));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToLocalPath(dialog.selectedFiles().front());
}

std::optional<double> QtPrompts::EnterNumber(const NumberRequest& request) {
  NumberDialog dialog(request, Parent());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Refused entries are dealt with inside the dialog, so what arrives here has passed the range
  // check.
  return dialog.value();
}

}  // namespace korvanel
