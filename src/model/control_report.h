// How far the model is from its control points, check points and distances: the rows of the
// control report, their statistics, and the control point that probably does not fit.
// Millimetres of the model frame (the control frame where control points carry one).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/control_points.h"

namespace korvanel {

class CKorvanelDoc;

struct ControlReportRow {
  bool distance = false;  // a distance row, else a point row
  std::string name;       // "12", or "3-7" for a distance
  std::string role;       // "control", "check", "scale"
  // Model minus given, per axis given (absent for an axis the point has not); d the length of
  // the given axes' difference, for a distance the measured minus the given length.
  std::optional<double> dX, dY, dZ;
  double d = 0.0;
  std::optional<double> residualPx;    // RMS over the point's marks on oriented photographs
  int photographs = 0;                 // oriented photographs on which the point is marked
  double measured = 0.0, given = 0.0;  // a distance's lengths
  // A check point's predicted sigma of d from the adjustment's precisions (mm).
  std::optional<double> predicted;
};

// RMS and mean per axis over a group of points, absent for an axis none of them has.
struct AxisStatistics {
  int count = 0;
  std::optional<double> rmsX, rmsY, rmsZ, meanX, meanY, meanZ;
  std::optional<double> rms;  // of d over the group
};

struct ControlReport {
  std::vector<ControlReportRow> rows;  // points in the order given, then distances
  AxisStatistics control, check;
  std::optional<double> predictedCheckRms;  // RMS of the check points' predicted sigmas
  std::optional<double> sigma0;             // a-posteriori sigma of unit weight, pixels
  // Whether sigma0 is the adjustment to control's (marks and control rows), else the marks'
  // alone with the datum given back.
  bool sigma0OfAdjustment = false;
  std::string frame;             // how the model takes the control points, or why it does not
  std::string coordinateSystem;  // the control points' system as given, or empty
  std::string blunder;           // "Probably wrong: control point 12 (ΔX 412 mm; ...)", or empty
};

// Only rows in use whose points are calculated are reported; the report of a project without
// control points or distances has no rows.
ControlReport MakeControlReport(const CKorvanelDoc& doc);

// The calculation's line on the control points, "control points: 6, RMS 1.6 mm; check points:
// 2, RMS 4.8 mm against a predicted 3.1 mm"; empty when the model is not in their frame.
std::string ControlSummaryLine(const CKorvanelDoc& doc, const ControlReport& report);

// The report as text, and as CSV with the header kind,name,role,dX,dY,dZ,d,residual_px,photographs.
std::string ControlReportText(const ControlReport& report);
std::string ControlReportCsv(const ControlReport& report);

}  // namespace korvanel
