// The six pages of the options sheet. Each page holds its own copy of the settings, shows the
// fields it edits, and exchanges them back in a fixed order: a number field that does not hold a
// valid number stops the exchange there, and the fields after it are not read.
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/project_settings.h"

class QCheckBox;
class QLineEdit;

namespace korvanel {

// One control of a page: a check box for an on/off setting or a number field for a measure,
// with its control number and label (and a second label after a number field).
struct OptionControl {
  int id = 0;
  const char* label = "";
  int ProjectSettings::*flag = nullptr;
  double ProjectSettings::*number = nullptr;
  std::optional<double> minimum;  // an inclusive range, both or neither
  std::optional<double> maximum;
  const char* after = nullptr;
};

// Why an exchange stopped: the message for the user and the field that gets the focus.
struct ExchangeFailure {
  std::string message;
  QLineEdit* field = nullptr;
};

class COptionPage : public QWidget {
 public:
  enum class NumberPlacement {
    kBesideChecks,  // a second column, each field right of its label
    kBelowChecks,   // a line of its own for each field, under the check boxes
  };

  // Controls in display order; exchangeOrder lists their numbers in exchange order.
  COptionPage(const char* title, const ProjectSettings& settings,
              std::vector<OptionControl> controls, std::vector<int> exchangeOrder,
              NumberPlacement placement);

  const QString& title() const { return title_; }

  // Reads the fields back into the page's copy; at the first invalid field nothing is kept and
  // the failure is returned, for the sheet to report once it has kept this page in front.
  std::optional<ExchangeFailure> Exchange();
  // The page's fields into the project's settings, as last loaded or exchanged.
  void StoreInto(ProjectSettings& settings) const;
  const ProjectSettings& values() const { return values_; }

  QCheckBox* CheckBox(int id) const;
  QLineEdit* NumberField(int id) const;

 private:
  QString title_;
  ProjectSettings values_;
  ProjectSettings initial_;  // as the sheet opened
  std::vector<OptionControl> controls_;
  std::vector<int> exchangeOrder_;
  std::map<int, QCheckBox*> checkBoxes_;
  std::map<int, QLineEdit*> numberFields_;
};

// Dialog 133.
class CEditPage : public COptionPage {
 public:
  explicit CEditPage(const ProjectSettings& settings);
};

// Dialog 134.
class CCalcPage : public COptionPage {
 public:
  explicit CCalcPage(const ProjectSettings& settings);
};

// Dialog 135.
class C3DPage : public COptionPage {
 public:
  explicit C3DPage(const ProjectSettings& settings);
};

// Dialog 136.
class CTablePage : public COptionPage {
 public:
  explicit CTablePage(const ProjectSettings& settings);
};

// Dialog 137.
class CVRMLPage : public COptionPage {
 public:
  explicit CVRMLPage(const ProjectSettings& settings);
};

// Dialog 138.
class CDXFPage : public COptionPage {
 public:
  explicit CDXFPage(const ProjectSettings& settings);
};

}  // namespace korvanel
