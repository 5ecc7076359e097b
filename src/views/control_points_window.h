// The Control Points window (Model > Control Points...): the project's control and check points
// and its distances in editable tables, with a "use" box per row, the coordinate system, import
// and export of the CSV form and import of gcp_list.txt, and the report of how far the model is
// from them. Apply turns the tables into one undoable change of the project.
#pragma once

#include <QDockWidget>
#include <optional>
#include <string>

#include "model/control_points.h"

class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace korvanel {

class CKorvanelDoc;

inline constexpr const char* kControlPointsTitle = "Control Points";

class ControlPointsWindow : public QDockWidget {
  Q_OBJECT

 public:
  explicit ControlPointsWindow(QWidget* parent = nullptr);

  // The project shown (null: none); the tables and the report from it afresh.
  void ShowDocument(CKorvanelDoc* doc);
  void Refresh();
  CKorvanelDoc* document() const { return doc_; }

  // The tables as a control set; empty `error` when every row reads, else why not ("point row
  // 2: X must be a number in mm, not 'x'"; every bad row, one a line).
  ControlSet TableSet(std::string& error) const;
  // The tables into the project as one undoable step; false (after telling the user why) when a
  // row does not read, and nothing changes then.
  bool Apply();
  // The buttons' work, with the file given.
  bool ImportCsv(const std::string& path);
  bool ExportCsv(const std::string& path);
  bool ImportGcpList(const std::string& path);

  QTableWidget& points() const { return *points_; }
  QTableWidget& distances() const { return *distances_; }
  QLineEdit& system() const { return *system_; }
  QString ReportText() const;

 private:
  void Fill(const ControlSet& set);
  void AddPointRow();
  void AddDistanceRow();
  void RemoveRows();
  // The file the user picks in the open dialog, or nullopt.
  std::optional<std::string> AskToOpen(const char* title, const char* filter) const;
  void AskAndImportCsv();
  void AskAndExportCsv();
  void AskAndImportGcp();
  // Into the project as one step, then the tables and the report afresh.
  void Store(ControlSet set);

  CKorvanelDoc* doc_ = nullptr;
  QTableWidget* points_;
  QTableWidget* distances_;
  QLineEdit* system_;
  QPlainTextEdit* report_;
};

}  // namespace korvanel
