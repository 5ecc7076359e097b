/*
 * Builds the pages of the options sheet from lists of control descriptions and moves values
 * between their widgets and the settings. A page takes two copies of the settings when it is made:
 * one that successful exchanges update and one that stays as loaded. The base constructor turns
 * each description into a widget, Exchange reads the widgets into the first copy, and StoreInto
 * writes out just the settings in which the two copies differ. StoreInto does not look at the
 * widgets, so an edit reaches the project only after an Exchange that succeeded. The derived pages
 * supply nothing but their controls, exchange order and placement.
 */
#include "options/option_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

#include "options/option_number.h"

namespace korvanel {
namespace {

using S = ProjectSettings;

constexpr const char* kNotANumber = "Please enter a number.";

// The pointer to the label is kept, not its text, so the text must outlive the control; the tables
// below pass string literals. A non-null flag is what makes the page treat the control as a check
// box.
OptionControl Check(int id, const char* label, int S::*flag) {
  OptionControl control;
  control.id = id;
  control.label = label;
  control.flag = flag;
  return control;
}

// With flag left null the page builds a number field. Unless Ranged wraps it, the field accepts
// whatever finite number ParseOptionNumber reads.
OptionControl Number(int id, const char* label, double S::*number) {
  OptionControl control;
  control.id = id;
  control.label = label;
  control.number = number;
  return control;
}

// Sets both limits together, because Exchange tests only minimum for presence and then reads
// maximum as well.
OptionControl Ranged(OptionControl control, double minimum, double maximum,
                     const char* after = nullptr) {
  control.minimum = minimum;
  control.maximum = maximum;
  control.after = after;
  return control;
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// Check boxes and number fields go into separate layouts, each in the order of the list. The maps
// filled here give Exchange its widgets by control number, so a number must be unique within its
// page. The widgets belong to the page through Qt's parent link; the maps hold plain pointers.
COptionPage::COptionPage(const char* title, const ProjectSettings& settings,
                         std::vector<OptionControl> controls, std::vector<int> exchangeOrder,
                         NumberPlacement placement)
    : title_(QString::fromUtf8(title)),
      values_(settings),
      initial_(settings),
      controls_(std::move(controls)),
      exchangeOrder_(std::move(exchangeOrder)) {
  auto* checks = new QVBoxLayout;
  auto* numbers = new QGridLayout;
  int numberRow = 0;
  for (const OptionControl& control : controls_) {
    if (control.flag != nullptr) {
      auto* box = new QCheckBox(QString::fromUtf8(control.label), this);
      box->setChecked(values_.*control.flag != 0);
      checks->addWidget(box);
      checkBoxes_[control.id] = box;
      continue;
    }
    auto* field = new QLineEdit(Text(FormatOptionNumber(values_.*control.number)), this);
    auto* label = new QLabel(QString::fromUtf8(control.label), this);
    label->setBuddy(field);
    numberFields_[control.id] = field;
    if (control.after != nullptr) {
      // The field between its two labels, on a line of its own.
      auto* line = new QHBoxLayout;
      line->addWidget(label);
      line->addWidget(field);
      line->addWidget(new QLabel(QString::fromUtf8(control.after), this));
      line->addStretch();
      numbers->addLayout(line, numberRow++, 0, 1, 2);
    } else {
      numbers->addWidget(label, numberRow, 0);
      numbers->addWidget(field, numberRow++, 1);
    }
  }
  numbers->setColumnStretch(2, 1);  // fields keep their natural width
  if (placement == NumberPlacement::kBesideChecks) {
    checks->addStretch();
    // numberRow is now the row below the last field; letting it take the spare height keeps the
    // fields at the top, as the stretch does for the check boxes.
    numbers->setRowStretch(numberRow, 1);
    auto* columns = new QHBoxLayout(this);
    columns->addLayout(checks);
    columns->addLayout(numbers);
  } else {
    auto* rows = new QVBoxLayout(this);
    rows->addLayout(checks);
    rows->addLayout(numbers);
    rows->addStretch();
  }
}

// Collects into a local copy and assigns it to values_ only after the last field has passed, so a
// failure halfway leaves the earlier values whole. Controls are looked up by the numbers in
// exchangeOrder_: one missing from that list would be shown but not read back.
std::optional<ExchangeFailure> COptionPage::Exchange() {
  ProjectSettings read = values_;
  for (int id : exchangeOrder_) {
    for (const OptionControl& control : controls_) {
      if (control.id != id) continue;
      if (control.flag != nullptr) {
        read.*control.flag = checkBoxes_.at(id)->isChecked() ? 1 : 0;
        break;
      }
      QLineEdit* field = numberFields_.at(id);
      const std::optional<double> value = ParseOptionNumber(field->text().toStdString());
      // An empty field stops here too, since ParseOptionNumber finds no number in it.
      if (!value) return ExchangeFailure{kNotANumber, field};
      // Both limits themselves are accepted: with a range of 0 to 60, "0" and "60" pass, while
      // "60.5" is refused with the range in the message.
      if (control.minimum && (*value < *control.minimum || *value > *control.maximum)) {
        return ExchangeFailure{"Please enter a number between " +
                                   FormatOptionNumber(*control.minimum) + " and " +
                                   FormatOptionNumber(*control.maximum) + ".",
                               field};
      }
      read.*control.number = *value;
      break;
    }
  }
  values_ = read;
  return std::nullopt;
}

// Example: exportModelFrame is 0 when the sheet opens and is switched on only on the VRML page.
// That page finds 1 against 0 and writes 1; the DXF page still finds 0 against 0 and writes
// nothing, so its stale 0 does not undo the change.
void COptionPage::StoreInto(ProjectSettings& settings) const {
  // Only what changed on this page: a setting shown on two pages keeps the change made on either.
  for (const OptionControl& control : controls_) {
    if (control.flag != nullptr) {
      if (values_.*control.flag != initial_.*control.flag)
        settings.*control.flag = values_.*control.flag;
    } else if (values_.*control.number != initial_.*control.number) {
      settings.*control.number = values_.*control.number;
    }
  }
}

// Null for a number this page lacks, which lets the sheet ask its pages in turn.
QCheckBox* COptionPage::CheckBox(int id) const {
  const auto it = checkBoxes_.find(id);
  return it == checkBoxes_.end() ? nullptr : it->second;
}

QLineEdit* COptionPage::NumberField(int id) const {
  const auto it = numberFields_.find(id);
  return it == numberFields_.end() ? nullptr : it->second;
}

// The exchange order differs from the display order: when both the snap distance (1012) and the
// residual magnification (1021) are invalid, 1021 is reported first although it stands lower. A
// triangulation threshold of 60 is the useful end of its range, since no triangle has three angles
// all greater than 60 degrees.
CEditPage::CEditPage(const ProjectSettings& settings)
    : COptionPage(
          "Edit", settings,
          {Check(1002, "Show points", &S::showPoints), Check(1003, "Show lines", &S::showLines),
           Check(1004, "Show polygons", &S::showPolygons),
           Check(1005, "Show residual", &S::showResidual),
           Check(1006, "Show point numbers", &S::showPointNumbers),
           Check(1008, "Automatic resize", &S::automaticResize),
           Check(1035, "Show line lengths", &S::showLineLengths),
           Check(1009, "Use bilinear interpolation for zooming", &S::bilinearZoom),
           Check(1041, "Propose points on the other photographs", &S::proposePoints),
           Check(1042, "Move reference clicks to the best fit", &S::refineClicks),
           // Every number has the range in which it works: a value outside fails later, far
           // from here (a texture of height 0 ran out of memory in the export).
           Ranged(Number(1011, "Marker size", &S::markerSize), 1, 100),
           Ranged(Number(1012, "Snap distance", &S::snapDistance), 0, 1000),
           Ranged(Number(1021, "Residual magnification", &S::residualMagnification), 0.01, 10000),
           Ranged(Number(1037, "Triangulation threshold", &S::triangulationThreshold), 0, 60)},
          {1009, 1002, 1008, 1003, 1006, 1004, 1005, 1041, 1042, 1011, 1021, 1012, 1035, 1037},
          NumberPlacement::kBesideChecks) {}

// The residual limit is the one control with a second label, so it gets a line of its own that
// ends in "pixels".
CCalcPage::CCalcPage(const ProjectSettings& settings)
    : COptionPage("Calculation", settings,
                  {Check(1014, "Calculate focal length", &S::calcFocalLength),
                   Check(1015, "Calculate lens distortion parameter K1", &S::calcK1),
                   Check(1016, "Calculate lens distortion parameter K2", &S::calcK2),
                   Check(1017, "Images were taken using the same camera", &S::sameCamera),
                   Check(1043, "Adjust the model to its control points", &S::adjustToControl),
                   Ranged(Number(1034, "Give warning when point residu is larger than",
                                 &S::residualWarning),
                          0, 50, "pixels")},
                  {1014, 1015, 1016, 1017, 1043, 1034}, NumberPlacement::kBelowChecks) {}

// The increment angle may be negative, down to -180. It is the only field here that can stop the
// exchange, and it is read last.
C3DPage::C3DPage(const ProjectSettings& settings)
    : COptionPage("3D Viewer", settings,
                  {Check(1018, "Show lines", &S::view3dShowLines),
                   Check(1019, "Show polygons", &S::view3dShowPolygons),
                   Check(1032, "Texture mapping", &S::textureMapping),
                   Check(1020, "Bilinear interpolation", &S::view3dBilinear),
                   Ranged(Number(1013, "Increment angle", &S::incrementAngle), -180, 180)},
                  {1020, 1018, 1032, 1019, 1013}, NumberPlacement::kBelowChecks) {}

CTablePage::CTablePage(const ProjectSettings& settings)
    : COptionPage(
          "Table viewer", settings,
          {Check(1022, "Show camera parameters", &S::tableShowCameras),
           Check(1023, "Show coordinates", &S::tableShowCoordinates),
           Check(1024, "Show precision", &S::tableShowPrecision),
           Ranged(Number(1040, "Decimals in mm (0 = four significant digits)", &S::tableDecimals),
                  0, 6)},
          {1024, 1022, 1023, 1040}, NumberPlacement::kBelowChecks) {}

// Height is read before width, so with both out of range the height is reported. Control 1038
// edits the same setting as 1039 on the DXF page.
CVRMLPage::CVRMLPage(const ProjectSettings& settings)
    : COptionPage("VRML", settings,
                  {Check(1025, "Export lines", &S::vrmlExportLines),
                   Check(1026, "Export polygons", &S::vrmlExportPolygons),
                   Check(1027, "Export texture", &S::vrmlExportTexture),
                   Check(1038, "Export in model coordinates (mm)", &S::exportModelFrame),
                   Ranged(Number(1028, "Texture map height", &S::textureHeight), 1, 16384),
                   Ranged(Number(1029, "Texture map width", &S::textureWidth), 1, 16384)},
                  {1025, 1027, 1038, 1028, 1029, 1026}, NumberPlacement::kBelowChecks) {}

// With check boxes alone, an exchange of this page has nothing to refuse.
CDXFPage::CDXFPage(const ProjectSettings& settings)
    : COptionPage("DXF", settings,
                  {Check(1030, "Export lines", &S::dxfExportLines),
                   Check(1031, "Export polygons", &S::dxfExportPolygons),
                   Check(1039, "Export in model coordinates (mm)", &S::exportModelFrame)},
                  {1030, 1031, 1039}, NumberPlacement::kBelowChecks) {}

}  // namespace korvanel
