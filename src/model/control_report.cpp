/*
 * Compares the solved model with the surveyed points and distances and presents the result as a
 * report structure, a one-line summary, a text table and CSV. MakeControlReport does the
 * calculation: it builds a row for each usable point and distance, sums the point rows into
 * control and check statistics, then adds sigma0 and a search for one suspicious control point.
 * The three formatters work from that finished report, and only the summary also asks the
 * document, to see whether the control frame applies. Differences are model minus given, in
 * millimetres; image residuals are in pixels.
 */
#include "model/control_report.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "framework/project_text.h"
#include "model/korvanel_doc.h"
#include "model/mark_residual.h"

namespace korvanel {
namespace {

// Where the model puts the solved point `p` in millimetres under `frame` and `scale`.
Point3 ModelPoint(const CKorvanelDoc& doc, const ModelFrame& frame, double scale, int p) {
  // Point numbers start at 1 and the array at 0. The caller must have made sure that p is solved,
  // as nothing is checked here.
  const WorldPoint& w = doc.worldPoints[p - 1];
  double x = w.x, y = w.y, z = w.z;
  ToModelFrame(frame, x, y, z);
  return {x * scale, y * scale, z * scale};
}

// The frame a control fit stands for.
ModelFrame FrameOf(const SimilarityTransform& t) {
  ModelFrame frame;
  frame.rotation = t.rotation;
  // ModelPoint multiplies by the scale after the frame has been applied, shift included, so a
  // translation in millimetres is divided by it first. With scale 2, a shift of 1000 mm is held as
  // 500 and comes out as 1000 again.
  for (int i = 1; i <= 3; ++i) frame.translation.Set(i, 1, t.translation.Get(i, 1) / t.scale);
  return frame;
}

// An axis the surveyed point does not give stays absent, which keeps it apart from a true
// difference of 0.
struct Differences {
  std::optional<double> dX, dY, dZ;
  double d = 0.0;
};

// The distance d covers the given axes only: a plan point off by 3 in X and 4 in Y has d 5, and a
// height point has d equal to the size of dZ.
Differences Compare(const ControlPoint& p, const Point3& model) {
  Differences out;
  if (p.HasXY()) {
    out.dX = model.x - p.x;
    out.dY = model.y - p.y;
  }
  if (p.HasZ()) out.dZ = model.z - p.z;
  out.d =
      std::sqrt(out.dX.value_or(0) * out.dX.value_or(0) + out.dY.value_or(0) * out.dY.value_or(0) +
                out.dZ.value_or(0) * out.dZ.value_or(0));
  return out;
}

// Each axis is averaged over the rows that have it, so a height point counts for Z but not for X
// or Y. The overall RMS divides by points, not by coordinates: d values of 3 and 4 give sqrt(25 /
// 2), about 3.5.
AxisStatistics Statistics(const std::vector<const ControlReportRow*>& rows) {
  AxisStatistics s;
  s.count = static_cast<int>(rows.size());
  const auto axis = [&](std::optional<double> ControlReportRow::*field, std::optional<double>& rms,
                        std::optional<double>& mean) {
    double sum = 0.0, squares = 0.0;
    int n = 0;
    for (const ControlReportRow* r : rows) {
      if (!(r->*field)) continue;
      sum += *(r->*field);
      squares += *(r->*field) * *(r->*field);
      ++n;
    }
    // Without a value on this axis, RMS and mean both stay absent; they are set together, and
    // StatisticsText relies on that when it tests only the RMS.
    if (n == 0) return;
    rms = std::sqrt(squares / n);
    // The mean keeps the sign and so shows a common shift: differences of +3 and -3 have RMS 3 but
    // mean 0.
    mean = sum / n;
  };
  axis(&ControlReportRow::dX, s.rmsX, s.meanX);
  axis(&ControlReportRow::dY, s.rmsY, s.meanY);
  axis(&ControlReportRow::dZ, s.rmsZ, s.meanZ);
  if (!rows.empty()) {
    double squares = 0.0;
    for (const ControlReportRow* r : rows) squares += r->d * r->d;
    s.rms = std::sqrt(squares / static_cast<double>(rows.size()));
  }
  return s;
}

// RMS image residual of point p and the oriented photographs it is marked on.
void MarkFit(const CKorvanelDoc& doc, int p, ControlReportRow& row) {
  double squares = 0.0;
  for (int i = 1; i <= doc.imageCount; ++i) {
    if (!doc.cameras[i - 1].IsSolved() || !doc.IsPointSet(i, p)) continue;
    const MarkResidual r = ResidualOf(PrepareProjection(doc.cameras[i - 1]), doc.marks.At(i, p),
                                      doc.worldPoints[p - 1]);
    squares += r.dx * r.dx + r.dy * r.dy;
    ++row.photographs;
  }
  // Divides by photographs, not by 2 per mark, so this is the RMS length of the residual vector.
  // It stays absent for a point with no mark on an oriented photograph.
  if (row.photographs > 0) row.residualPx = std::sqrt(squares / row.photographs);
}

// sqrt(SSR / redundancy) over every mark of the model, the datum's seven terms given back.
std::optional<double> SigmaNought(const CKorvanelDoc& doc) {
  double squares = 0.0;
  long observations = 0;
  int points = 0, oriented = 0;
  // Projections are prepared once per camera because the loop below needs them for every point.
  // Slots of unsolved cameras are left unfilled, and the same IsSolved test keeps them from being
  // read.
  std::vector<CameraProjection> cameras(doc.imageCount);
  for (int i = 1; i <= doc.imageCount; ++i) {
    if (!doc.cameras[i - 1].IsSolved()) continue;
    cameras[i - 1] = PrepareProjection(doc.cameras[i - 1]);
    ++oriented;
  }
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    if (!doc.IsWorldPointSet(p)) continue;
    bool seen = false;
    for (int i = 1; i <= doc.imageCount; ++i) {
      if (!doc.cameras[i - 1].IsSolved() || !doc.IsPointSet(i, p)) continue;
      const MarkResidual r = ResidualOf(cameras[i - 1], doc.marks.At(i, p), doc.worldPoints[p - 1]);
      squares += r.dx * r.dx + r.dy * r.dy;
      ++observations;
      seen = true;
    }
    // A solved point without a mark on an oriented photograph brings no observation, so its three
    // coordinates must not count as unknowns either.
    points += seen ? 1 : 0;
  }
  const ProjectSettings& s = doc.settings;
  // Lens terms count as unknowns only from three photographs on, one for each setting that is not
  // 0.
  const int perBlock =
      doc.imageCount >= 3 ? (s.calcFocalLength != 0) + (s.calcK1 != 0) + (s.calcK2 != 0) : 0;
  // Lens terms count once for a shared camera, else once per oriented photograph. Three
  // photographs with 10 points marked on all of them and no lens terms give 30 + 18 - 7 = 41
  // unknowns against 60 equations, a redundancy of 19.
  const long unknowns =
      3L * points + 6L * oriented + perBlock * (s.sameCamera != 0 ? 1 : oriented) - 7;
  const long redundancy = 2 * observations - unknowns;
  // Two photographs with 5 common points give 20 equations for 15 + 12 - 7 = 20 unknowns: nothing
  // is left over to estimate a sigma from, and the division would be by 0.
  if (observations == 0 || redundancy <= 0) return std::nullopt;
  return std::sqrt(squares / static_cast<double>(redundancy));
}

// Below 1 with one decimal, else whole: "412", "3", "0.4".
std::string Millimetres(double v) {
  // The size decides the format but v itself is printed, so -0.4 keeps its sign.
  return FormatText(std::fabs(v) < 1.0 ? "%.1f" : "%.0f", v);
}

// The used control point without which the others fit far better, named as the marks are.
std::string Blunder(const CKorvanelDoc& doc, const ControlFit& all) {
  // Leaving one out of four still leaves the three points a similarity needs; with fewer there is
  // nothing to compare.
  if (!all.transform || all.used.size() < 4) return {};
  // Measures a fit over the used control points, skipping the one left out, so the RMS of a trial
  // fit tells how well the remaining points agree among themselves.
  const auto rmsOf = [&](const ControlFit& fit, int without) {
    const ModelFrame frame = FrameOf(*fit.transform);
    double squares = 0.0;
    int n = 0;
    for (int p : all.used) {
      if (p == without) continue;
      const Differences d =
          Compare(*doc.control.Find(p), ModelPoint(doc, frame, fit.transform->scale, p));
      squares += d.d * d.d;
      ++n;
    }
    return std::sqrt(squares / n);
  };
  // No point has number 0, so nothing is skipped here.
  const double before = rmsOf(all, 0);
  int worst = 0;
  double after = before;
  ControlFit best;
  for (int p : all.used) {
    ControlFit fit = FitControl(doc, p);
    // The remaining points may not carry a similarity on their own; such a trial says nothing
    // about p.
    if (!fit.transform) continue;
    const double rms = rmsOf(fit, p);
    if (rms < after) {
      after = rms;
      worst = p;
      best = std::move(fit);
    }
  }
  // The RMS must fall below a third, since leaving out any point tends to improve a fit a little.
  // From 30 mm, a fall to 9 qualifies and a fall to 10 does not.
  if (worst == 0 || !(after * 3.0 < before)) return {};
  // Measured against the fit made without the point, so its own error has not pulled the transform
  // towards it.
  const Differences d = Compare(*doc.control.Find(worst), ModelPoint(doc, FrameOf(*best.transform),
                                                                     best.transform->scale, worst));
  // The point must also lie more than three times the others' RMS away: over 27 mm when that RMS
  // is 9.
  if (!(d.d > 3.0 * after)) return {};
  const char* axis = "X";
  double largest = d.dX.value_or(0.0);
  if (std::fabs(d.dY.value_or(0.0)) > std::fabs(largest)) {
    axis = "Y";
    // Safe to dereference: an absent dY counts as 0 and can never be larger than the size of
    // another value.
    largest = *d.dY;
  }
  if (std::fabs(d.dZ.value_or(0.0)) > std::fabs(largest)) {
    axis = "Z";
    largest = *d.dZ;
  }
  return "Probably wrong: control point " + std::to_string(worst) + " (\xCE\x94" + axis + " " +
         Millimetres(largest) + " mm; without it the control RMS falls from " +
         Millimetres(before) + " to " + Millimetres(after) + " mm)";
}

}  // namespace

ControlReport MakeControlReport(const CKorvanelDoc& doc) {
  ControlReport report;
  const ControlFit fit = FitControl(doc);
  const ModelFrame frame = doc.ComputedModelFrame();
  const double scale = doc.ScaleFactor();
  // The adjustment comes first because a similarity may be available as well, and the model then
  // stands in the adjusted frame.
  if (doc.adjustedFrame) {
    report.frame = "The model is adjusted to " + std::to_string(doc.adjustedFrame->points) +
                   " control points: they take the place of the datum in the bundle adjustment.";
  } else if (fit.transform) {
    report.frame = "The model is in the control frame: a similarity on " +
                   std::to_string(fit.used.size()) + " control points, scale " +
                   FormatText("%.6g", fit.transform->scale) + ".";
  } else {
    report.frame = fit.missing;
  }
  report.coordinateSystem = doc.control.coordinateSystem;
  std::vector<const ControlReportRow*> control, check;
  double predictedSquares = 0.0;
  for (const ControlPoint& p : doc.control.points) {
    // Points switched off or not solved get no row, so they are missing from the statistics too.
    if (!p.use || !doc.IsWorldPointSet(p.point)) continue;
    ControlReportRow& row = report.rows.emplace_back();
    row.name = std::to_string(p.point);
    row.role = p.check ? "check" : "control";
    const Differences d = Compare(p, ModelPoint(doc, frame, scale, p.point));
    row.dX = d.dX;
    row.dY = d.dY;
    row.dZ = d.dZ;
    row.d = d.d;
    MarkFit(doc, p.point, row);
    const WorldPoint& w = doc.worldPoints[p.point - 1];
    // A prediction needs all three sigmas of the solved point. They are in model units and the
    // scale makes them millimetres: 0.01 on each axis at 100 mm per unit gives sqrt(3), about 1.7
    // mm.
    if (p.check && w.sigmaX != NOT_SET && w.sigmaY != NOT_SET && w.sigmaZ != NOT_SET) {
      // The trace of the covariance does not change with the frame's rotation.
      row.predicted = std::fabs(scale) *
                      std::sqrt(w.sigmaX * w.sigmaX + w.sigmaY * w.sigmaY + w.sigmaZ * w.sigmaZ);
      predictedSquares += *row.predicted * *row.predicted;
    }
  }
  for (const ControlDistance& distance : doc.control.distances) {
    if (!distance.use) continue;
    const std::optional<double> measured = doc.ModelDistance(distance.pointA, distance.pointB);
    // No row when the model cannot give this distance.
    if (!measured) continue;
    ControlReportRow& row = report.rows.emplace_back();
    row.distance = true;
    row.name = std::to_string(distance.pointA) + "-" + std::to_string(distance.pointB);
    row.role = distance.check ? "check" : "scale";
    row.measured = *measured;
    row.given = distance.length;
    // Signed, unlike the d of a point: positive when the model's distance is too long.
    row.d = *measured - distance.length;
  }
  int predicted = 0;
  // The pointers are taken only now that every row is in place, because a growing vector may move
  // its rows. Distances stay out of the point statistics.
  for (const ControlReportRow& row : report.rows) {
    if (row.distance) continue;
    (row.role == "check" ? check : control).push_back(&row);
    predicted += row.predicted ? 1 : 0;
  }
  report.control = Statistics(control);
  report.check = Statistics(check);
  // Averages over the check points that have a prediction, which can be fewer than those in the
  // check RMS.
  if (predicted > 0) report.predictedCheckRms = std::sqrt(predictedSquares / predicted);
  // The adjustment to control knows its own, control rows included.
  if (doc.adjustedFrame && doc.adjustedFrame->sigma0 > 0.0) {
    report.sigma0 = doc.adjustedFrame->sigma0;
    report.sigma0OfAdjustment = true;
  } else {
    report.sigma0 = SigmaNought(doc);
  }
  report.blunder = Blunder(doc, fit);
  return report;
}

namespace {

// An absent value becomes empty text, which the table pads to a blank column and the CSV leaves as
// an empty field.
std::string Optional(const std::optional<double>& v, const char* format) {
  return v ? FormatText(format, *v) : std::string();
}

std::string StatisticsText(const char* group, const AxisStatistics& s) {
  // A group without points adds no line at all.
  if (s.count == 0) return {};
  const auto pair = [](const char* axis, const std::optional<double>& rms,
                       const std::optional<double>& mean) {
    return rms ? FormatText("  %s RMS %.1f mean %+.1f", axis, *rms, *mean) : std::string();
  };
  return FormatText("%s points: %d, RMS %.1f mm;", group, s.count, s.rms.value_or(0.0)) +
         pair("X", s.rmsX, s.meanX) + pair("Y", s.rmsY, s.meanY) + pair("Z", s.rmsZ, s.meanZ) +
         "\n";
}

}  // namespace

std::string ControlSummaryLine(const CKorvanelDoc& doc, const ControlReport& report) {
  // Empty as well when no control point has a row, since there is then no RMS to quote.
  if (!InControlFrame(doc) || !report.control.rms) return {};
  std::string line =
      FormatText("control points: %d, RMS %.1f mm", report.control.count, *report.control.rms);
  if (report.check.rms) {
    line += FormatText("; check points: %d, RMS %.1f mm", report.check.count, *report.check.rms);
    if (report.predictedCheckRms)
      line += FormatText(" against a predicted %.1f mm", *report.predictedCheckRms);
  }
  return line;
}

std::string ControlReportText(const ControlReport& report) {
  std::string out;
  if (!report.frame.empty()) out += report.frame + "\n";
  if (!report.coordinateSystem.empty())
    out += "coordinate system: " + report.coordinateSystem + "\n";
  if (!report.blunder.empty()) out += report.blunder + "\n";
  // The header waits for the first point row, so a report with distances only has no empty table.
  bool header = false;
  for (const ControlReportRow& row : report.rows) {
    if (row.distance) continue;
    if (!header) {
      out +=
          "point    role        dX mm     dY mm     dZ mm      d mm  residual px  photographs"
          "  predicted mm\n";
      header = true;
    }
    // The temporary strings behind c_str() live until the end of the whole statement, so the
    // pointers hold during formatting.
    out += FormatText("%-8s %-8s %9s %9s %9s %9.1f %12s %12d %13s\n", row.name.c_str(),
                      row.role.c_str(), Optional(row.dX, "%.1f").c_str(),
                      Optional(row.dY, "%.1f").c_str(), Optional(row.dZ, "%.1f").c_str(), row.d,
                      Optional(row.residualPx, "%.2f").c_str(), row.photographs,
                      Optional(row.predicted, "%.1f").c_str());
  }
  out += StatisticsText("control", report.control);
  out += StatisticsText("check", report.check);
  if (report.predictedCheckRms && report.check.rms) {
    out += FormatText("check points: RMS %.1f mm against a predicted RMS of %.1f mm\n",
                      *report.check.rms, *report.predictedCheckRms);
  }
  // A second pass over the same rows puts the distances after the point table and its statistics.
  for (const ControlReportRow& row : report.rows) {
    if (!row.distance) continue;
    out +=
        FormatText("distance %s (%s): measured %.1f mm, given %.1f mm, delta %+.1f mm (%+.3f %%)\n",
                   row.name.c_str(), row.role.c_str(), row.measured, row.given, row.d,
                   100.0 * row.d / row.given);
  }
  if (report.sigma0) {
    // The label tells the two sources apart: the value kept from the adjustment to control, or the
    // one worked out from the marks alone.
    out += FormatText(
        report.sigma0OfAdjustment ? "sigma0: %.3f px\n" : "sigma0 of the marks: %.3f px\n",
        *report.sigma0);
  }
  return out;
}

// Every row has the nine fields of the header. A distance leaves the axes, residual and
// photographs empty, as in "distance,12-15,scale,,,,3.200000,,".
std::string ControlReportCsv(const ControlReport& report) {
  std::string out = "kind,name,role,dX,dY,dZ,d,residual_px,photographs\n";
  for (const ControlReportRow& row : report.rows) {
    out += (row.distance ? "distance," : "point,") + row.name + "," + row.role + "," +
           Optional(row.dX, "%.6f") + "," + Optional(row.dY, "%.6f") + "," +
           Optional(row.dZ, "%.6f") + "," + FormatText("%.6f", row.d) + "," +
           Optional(row.residualPx, "%.6f") + "," +
           (row.distance ? std::string() : std::to_string(row.photographs)) + "\n";
  }
  return out;
}

}  // namespace korvanel
