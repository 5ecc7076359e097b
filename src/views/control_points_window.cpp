/*
 * Shows a project's control points and distances in two tables and writes edits back. Data goes in
 * a circle: Refresh fills the tables and the report from doc_, TableSet reads the tables into a
 * ControlSet, and Apply passes that to Store, which changes the project and refreshes. The imports
 * go past the tables and merge a file into the project's own set before Store, so edits not yet
 * applied are replaced by the refill.
 */
#include "views/control_points_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

#include "framework/prompts.h"
#include "framework/replacing_file.h"
#include "framework/whole_number.h"
#include "model/control_csv.h"
#include "model/control_records.h"
#include "model/control_report.h"
#include "model/gcp_list.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

const char* const kPointHeaders[] = {"Point", "X (mm)", "Y (mm)", "Z (mm)",
                                     "σ X/Y", "σ Z",    "Role",   "Use"};
const char* const kDistanceHeaders[] = {"From", "To", "Length (mm)", "σ", "Role", "Use"};
// The columns of the Use boxes, the last in each header list above; the text columns before them
// are 0 to 6 and 0 to 4, and the loops in Fill and TableSet count on that.
constexpr int kPointUse = 7, kDistanceUse = 5;

QString Number(double v) {
  return v == NOT_SET ? QString() : QString::fromStdString(ExactNumberText(v));
}

// Without the editable flag the cell takes a tick but no text. The table owns the item once
// setItem has it.
QTableWidgetItem* UseItem(bool use) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(use ? Qt::Checked : Qt::Unchecked);
  return item;
}

std::string Cell(const QTableWidget& table, int row, int column) {
  // A cell that was never filled has no item, as in a row fresh from AddPointRow; it reads as
  // empty text.
  const QTableWidgetItem* item = table.item(row, column);
  return item != nullptr ? item->text().trimmed().toStdString() : std::string();
}

bool Used(const QTableWidget& table, int row, int column) {
  const QTableWidgetItem* item = table.item(row, column);
  return item == nullptr || item->checkState() == Qt::Checked;
}

// The CSV quoting of a cell, so that a comma typed into it cannot make another field.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

QTableWidget* MakeTable(const char* const* headers, int count, QWidget* parent) {
  auto* table = new QTableWidget(0, count, parent);
  QStringList labels;
  for (int k = 0; k < count; ++k) labels << QString::fromUtf8(headers[k]);
  table->setHorizontalHeaderLabels(labels);
  table->verticalHeader()->setVisible(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  return table;
}

QPushButton* Button(const char* text, QBoxLayout* layout, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  layout->addWidget(button);
  return button;
}

}  // namespace

ControlPointsWindow::ControlPointsWindow(QWidget* parent)
    : QDockWidget(QString::fromLatin1(kControlPointsTitle), parent) {
  // QMainWindow tells docks apart by object name when it saves and restores its layout, so under a
  // new name a saved place is not found.
  setObjectName("controlPoints");
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  points_ = MakeTable(kPointHeaders, std::size(kPointHeaders), body);
  distances_ = MakeTable(kDistanceHeaders, std::size(kDistanceHeaders), body);
  system_ = new QLineEdit(body);
  system_->setPlaceholderText("Coordinate system, e.g. ETRS89 / UTM zone 32N");
  report_ = new QPlainTextEdit(body);
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed("Monospace");
  // Asks for another fixed-pitch font where Monospace is missing, to keep columns of the report in
  // line.
  fixed.setStyleHint(QFont::TypeWriter);
  report_->setFont(fixed);

  auto* buttons = new QHBoxLayout;
  connect(Button("Add point", buttons, body), &QPushButton::clicked, this,
          &ControlPointsWindow::AddPointRow);
  connect(Button("Add distance", buttons, body), &QPushButton::clicked, this,
          &ControlPointsWindow::AddDistanceRow);
  connect(Button("Remove", buttons, body), &QPushButton::clicked, this,
          &ControlPointsWindow::RemoveRows);
  connect(Button("Import CSV...", buttons, body), &QPushButton::clicked, this,
          &ControlPointsWindow::AskAndImportCsv);
  connect(Button("Export CSV...", buttons, body), &QPushButton::clicked, this,
          &ControlPointsWindow::AskAndExportCsv);
  connect(Button("Import gcp_list...", buttons, body), &QPushButton::clicked, this,
          &ControlPointsWindow::AskAndImportGcp);
  connect(Button("Apply", buttons, body), &QPushButton::clicked, this, [this] { Apply(); });

  layout->addWidget(new QLabel("Control and check points", body));
  layout->addWidget(points_, 3);
  layout->addWidget(new QLabel("Distances", body));
  layout->addWidget(distances_, 1);
  layout->addWidget(system_);
  layout->addLayout(buttons);
  layout->addWidget(new QLabel("Report", body));
  layout->addWidget(report_, 2);
  setWidget(body);
}

void ControlPointsWindow::ShowDocument(CKorvanelDoc* doc) {
  doc_ = doc;
  Refresh();
}

void ControlPointsWindow::Refresh() {
  Fill(doc_ != nullptr ? doc_->control : ControlSet{});
  report_->setPlainText(doc_ != nullptr
                            ? QString::fromStdString(ControlReportText(MakeControlReport(*doc_)))
                            : QString());
}

QString ControlPointsWindow::ReportText() const {
  return report_->toPlainText();
}

void ControlPointsWindow::Fill(const ControlSet& set) {
  points_->setRowCount(0);
  for (const ControlPoint& p : set.points) {
    const int row = points_->rowCount();
    points_->insertRow(row);
    // The order must match kPointHeaders and the CSV header line in TableSet, which reads the
    // cells back by position.
    const QString cells[] = {QString::number(p.point),
                             Number(p.x),
                             Number(p.y),
                             Number(p.z),
                             Number(p.sigmaXY),
                             Number(p.sigmaZ),
                             p.check ? "check" : "control"};
    for (int c = 0; c < 7; ++c) points_->setItem(row, c, new QTableWidgetItem(cells[c]));
    points_->setItem(row, kPointUse, UseItem(p.use));
  }
  distances_->setRowCount(0);
  for (const ControlDistance& d : set.distances) {
    const int row = distances_->rowCount();
    distances_->insertRow(row);
    const QString cells[] = {QString::number(d.pointA), QString::number(d.pointB), Number(d.length),
                             Number(d.sigma), d.check ? "check" : "scale"};
    for (int c = 0; c < 5; ++c) distances_->setItem(row, c, new QTableWidgetItem(cells[c]));
    distances_->setItem(row, kDistanceUse, UseItem(d.use));
  }
  system_->setText(QString::fromStdString(set.coordinateSystem));
}

// Goes through all rows before it gives up. An empty set with an empty `error` is a valid result
// (both tables empty, say), so callers must test `error` and not the set.
ControlSet ControlPointsWindow::TableSet(std::string& error) const {
  error.clear();
  // The point rows read as the CSV form reads, with its strictness and its reasons.
  std::string csv = "point,X,Y,Z,sigma_xy,sigma_z,role\n";
  for (int row = 0; row < points_->rowCount(); ++row) {
    for (int c = 0; c < 7; ++c) csv += (c > 0 ? "," : "") + Quoted(Cell(*points_, row, c));
    csv += "\n";
  }
  const ControlCsv read = ReadControlCsvText(csv);
  for (const std::string& e : read.errors) {
    // "line 3: ..." is row 2.
    int line = 0;
    const std::size_t colon = e.find(':');
    ParseWholeCount(e.substr(5, colon - 5), line);
    error += "point row " + std::to_string(line - 1) + e.substr(colon) + "\n";
  }
  ControlSet set;
  set.points = read.points;
  // The text built above has no Use column, so the box is fetched by position: the point at index
  // k belongs to table row k.
  for (std::size_t k = 0; k < set.points.size(); ++k)
    set.points[k].use = Used(*points_, static_cast<int>(k), kPointUse);
  for (int row = 0; row < distances_->rowCount(); ++row) {
    ControlDistance d;
    const std::string role = Cell(*distances_, row, 4);
    const std::string sigma = Cell(*distances_, row, 3);
    // The fields are parsed into d in turn and the first failure stops the rest. A distance from 5
    // to 5 is refused, an empty sigma keeps the default of ControlDistance, and an empty role
    // counts as scale.
    const bool read = ParseWholeCount(Cell(*distances_, row, 0), d.pointA) &&
                      ParseWholeCount(Cell(*distances_, row, 1), d.pointB) && d.pointA >= 1 &&
                      d.pointB >= 1 && d.pointA <= MAX_POINT_NUMBER &&
                      d.pointB <= MAX_POINT_NUMBER && d.pointA != d.pointB &&
                      ParseWholeNumber(Cell(*distances_, row, 2), d.length) && d.length > 0.0 &&
                      (sigma.empty() || (ParseWholeNumber(sigma, d.sigma) && d.sigma >= 0.0)) &&
                      (role.empty() || role == "scale" || role == "check");
    if (!read) {
      error += "distance row " + std::to_string(row + 1) +
               ": two point numbers, a length above 0 mm, a sigma of 0 or more and the role "
               "scale or check are needed\n";
      continue;
    }
    d.check = role == "check";
    d.use = Used(*distances_, row, kDistanceUse);
    set.distances.push_back(d);
  }
  set.coordinateSystem = system_->text().trimmed().toStdString();
  if (!set.coordinateSystem.empty()) {
    if (const std::string why = RefusedCoordinateSystem(set.coordinateSystem); !why.empty())
      error += why + "\n";
  }
  if (!error.empty()) return {};
  return set;
}

bool ControlPointsWindow::Apply() {
  if (doc_ == nullptr) return false;
  std::string error;
  ControlSet set = TableSet(error);
  if (!error.empty()) {
    // Each reason ends in a newline; the last is taken off for the message.
    error.pop_back();
    doc_->prompts().Message("The control points were not changed:\n" + error, MessageButtons::Ok,
                            MessageIcon::Warning);
    return false;
  }
  Store(std::move(set));
  return true;
}

// Needs a project; the callers test doc_ first. The set is moved out inside the recorded change,
// so the lambda is good for one call. Refresh comes last because the report is worked out from the
// changed project.
void ControlPointsWindow::Store(ControlSet set) {
  doc_->RecordChange("Set Control Points", [&] { doc_->SetControl(std::move(set)); });
  doc_->UpdateAllViews(nullptr, 0);
  Refresh();
}

bool ControlPointsWindow::ImportCsv(const std::string& path) {
  if (doc_ == nullptr) return false;
  const ControlCsv read = ReadControlCsvFile(path);
  if (!read.errors.empty()) {
    std::string text = "No control point was imported from " + path + ":";
    for (const std::string& e : read.errors) text += "\n" + e;
    doc_->prompts().Message(text, MessageButtons::Ok, MessageIcon::Warning);
    return false;
  }
  // Starts from a copy of the project's set, so its distances and coordinate system are kept while
  // the points of the file go in through Put.
  ControlSet set = doc_->control;
  for (const ControlPoint& p : read.points) set.Put(p);
  Store(std::move(set));
  return true;
}

// Writes what the project holds, not edits in the tables that have not been applied. The export
// counts only once Commit succeeds; a failure there or in Open ends at the same message.
bool ControlPointsWindow::ExportCsv(const std::string& path) {
  if (doc_ == nullptr) return false;
  ReplacingFile out(path);
  if (out.Open()) {
    out.Put(ControlCsvText(doc_->control));
    if (out.Commit()) return true;
  }
  doc_->prompts().Message("Error while opening output file");
  return false;
}

bool ControlPointsWindow::ImportGcpList(const std::string& path) {
  if (doc_ == nullptr) return false;
  const GcpList read = ReadGcpListFile(*doc_, path);
  // Tested before the first mark is touched, so a file with errors sets none of its marks.
  if (!read.errors.empty()) {
    std::string text = "Nothing was imported from " + path + ":";
    for (const std::string& e : read.errors) text += "\n" + e;
    doc_->prompts().Message(text, MessageButtons::Ok, MessageIcon::Warning);
    return false;
  }
  for (const GcpMark& m : read.marks) {
    // A mark the photograph already has for this point is removed first, so the file's position
    // takes its place.
    if (doc_->IsPointSet(m.image, m.point)) doc_->DeletePoint(m.image, m.point);
    doc_->SetPoint(m.image, m.point, m.x, m.y);
  }
  ControlSet set = doc_->control;
  for (const ControlPoint& p : read.points) set.Put(p);
  // Unlike the CSV import, this one also replaces the coordinate system.
  set.coordinateSystem = read.coordinateSystem;
  // The marks and the control points are one step to undo.
  Store(std::move(set));
  return true;
}

// Columns 0 to 3 stay without items until the user types there. The sigmas come from a default
// ControlPoint, so they follow a change of the defaults in that type.
void ControlPointsWindow::AddPointRow() {
  const int row = points_->rowCount();
  points_->insertRow(row);
  const ControlPoint defaults;
  points_->setItem(row, 4, new QTableWidgetItem(Number(defaults.sigmaXY)));
  points_->setItem(row, 5, new QTableWidgetItem(Number(defaults.sigmaZ)));
  points_->setItem(row, 6, new QTableWidgetItem("control"));
  points_->setItem(row, kPointUse, UseItem(true));
  points_->editItem(points_->item(row, 4));
}

void ControlPointsWindow::AddDistanceRow() {
  const int row = distances_->rowCount();
  distances_->insertRow(row);
  distances_->setItem(row, 3, new QTableWidgetItem(Number(kDefaultDistanceSigma)));
  distances_->setItem(row, 4, new QTableWidgetItem("scale"));
  distances_->setItem(row, kDistanceUse, UseItem(true));
}

// Changes the tables alone; the project keeps the rows until Apply. Within a range the rows go
// from the bottom up, since removeRow moves later rows up: for rows 2 to 4, taking row 2 first
// would turn row 3 into row 2.
void ControlPointsWindow::RemoveRows() {
  for (QTableWidget* table : {points_, distances_}) {
    QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
      for (int row = it->bottomRow(); row >= it->topRow(); --row) table->removeRow(row);
  }
}

std::optional<std::string> ControlPointsWindow::AskToOpen(const char* title,
                                                          const char* filter) const {
  if (doc_ == nullptr) return std::nullopt;
  FileDialogRequest request;
  request.title = title;
  request.filter = filter;
  const auto files = doc_->prompts().OpenFiles(request);
  // A dialog without a choice and an empty list come back alike; of several files only the first
  // is taken.
  if (!files || files->empty()) return std::nullopt;
  return files->front();
}

// The result is not needed here: ImportCsv has told the user of a failure itself.
void ControlPointsWindow::AskAndImportCsv() {
  if (const auto file = AskToOpen("Import control points", "Control point files (*.csv)|*.csv||"))
    ImportCsv(*file);
}

void ControlPointsWindow::AskAndImportGcp() {
  if (const auto file = AskToOpen("Import gcp_list.txt", "Ground control files (*.txt)|*.txt||"))
    ImportGcpList(*file);
}

void ControlPointsWindow::AskAndExportCsv() {
  if (doc_ == nullptr) return;
  FileDialogRequest request;
  request.title = "Export control points";
  request.filter = "Control point files (*.csv)|*.csv||";
  request.initialName = "control.csv";
  request.defaultExtension = ".csv";
  request.overwritePrompt = true;
  if (const auto file = doc_->prompts().SaveFile(request)) ExportCsv(*file);
}

}  // namespace korvanel
