// The end of a calculation: results into the project, and the user's words on the outcome.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/project_text.h"
#include "framework/prompts.h"
#include "framework/status_text.h"
#include "model/control_report.h"
#include "model/korvanel_doc.h"
#include "model/mark_residual.h"
#include "solver/calculation_pass.h"
#include "solver/fit_summary.h"

namespace korvanel {

// Gives at most one verdict on the whole model, the gravest first: points behind a photograph,
// then residuals out of proportion, then a model found from a single start. The suspect marks
// follow whichever verdict was given, or stand alone. An empty result means there is nothing to
// doubt.
std::string ModelDoubts(std::vector<double> residuals, const std::vector<SuspectMark>& suspects,
                        bool unconfirmed, const DepthSummary& depths) {
  std::string text;
  const FitSummary fit = SummariseFit(std::move(residuals));
  if (depths.wrong) {
    text = "The model may be wrong: " + PointsBehindText(depths) + ".";
  } else if (fit.doubtful) {
    text = FormatText(
        "The model may be wrong: its residuals (RMS %.2f pixels, largest %.2f pixels) are far "
        "larger than its best-fitting marks suggest (%.2f pixels). Check the references of the "
        "points with the largest residuals.",
        fit.rms, fit.largest, fit.noise);
  } else if (unconfirmed && fit.rms > 0.0) {
    text = FormatText(
        "The model may be wrong: the usual calculation failed, and the model (RMS %.2f pixels, "
        "largest residual %.2f pixels) was found from only one of its starting positions. "
        "Check it against the photographs, or add points and calculate again.",
        fit.rms, fit.largest);
  }
  for (const SuspectMark& mark : suspects) {
    // A verdict ends in a full stop and a suspect line in a bracket, so the last character tells
    // which came before: a blank line sets the list off from the verdict, and single line breaks
    // separate its entries.
    if (!text.empty()) text += text.back() == '.' ? "\n\n" : "\n";
    if (mark.behind) {
      text += FormatText(
          "Probably wrong: point %d on photograph %d (residual %.2f px; the point lies behind "
          "the photograph)",
          mark.point, mark.image, mark.residual);
      continue;
    }
    text += FormatText(
        "Probably wrong: point %d on photograph %d (residual %.2f px; without it the RMS falls "
        "from %.2f to %.2f px)",
        mark.point, mark.image, mark.residual, mark.rmsBefore, mark.rmsAfter);
  }
  return text;
}

// Has no full stop, because ModelDoubts ends a sentence with it and ReportCalculation puts it in
// brackets.
std::string PointsBehindText(const DepthSummary& depths) {
  return FormatText("%d of the %d points of photograph %d lie behind it", depths.behind,
                    depths.marked, depths.image);
}

std::string HeldPointsText(const std::vector<int>& points) {
  std::string text;
  for (int p : points) {
    if (!text.empty()) text += "\n";
    text += FormatText("Point %d was not placed: its rays are almost parallel", p);
  }
  return text;
}

namespace {

constexpr const char* kNotAdjustedToControl =
    "The model could not be adjusted to its control points: it is only turned, moved and scaled "
    "onto them.";

}  // namespace

// Besides returning warnings this appends a line to lastModelSummary, so it has to run after
// ReportCalculation has set that text.
std::vector<std::string> CKorvanelDoc::ControlWarnings() {
  std::vector<std::string> warnings;
  if (control.points.empty() || !cameras[0].IsSolved()) return warnings;
  // Both warnings here concern a model that was not adjusted to its control points. What is
  // missing for a fit comes first; the failed adjustment is reported only when a fit exists and
  // the setting asked for adjustment.
  if (const ControlFit fit = FitControl(*this); !adjustedFrame && !fit.missing.empty()) {
    warnings.push_back(fit.missing);
  } else if (!adjustedFrame && fit.transform && settings.adjustToControl != 0) {
    // A control point far off makes the adjustment fail; the similarity still names it.
    warnings.emplace_back(kNotAdjustedToControl);
  }
  const ControlReport report = MakeControlReport(*this);
  if (const std::string line = ControlSummaryLine(*this, report); !line.empty())
    lastModelSummary += "\n" + line;
  if (!report.blunder.empty()) warnings.push_back(report.blunder);
  return warnings;
}

// Takes over the workspace's results, measures them and tells the user. The order matters: the
// residuals need the new points and cameras, the status line needs the residuals, and the report
// needs all of them.
void CKorvanelDoc::ReportCalculation(const CalculationSummary& summary) {
  calculating = false;

  // Clears every point first, so that one the calculation did not place this time does not keep
  // its earlier coordinates.
  for (WorldPoint& w : worldPoints) w.x = w.y = w.z = NOT_SET;
  for (int p = 1; p <= highestPointNumber; ++p) {
    WorldPoint w;
    if (!Workspace().ReadWorldPoint(p, w) || w.x == NOT_SET) continue;
    SetWorldPoint(p, w.x, w.y, w.z, w.sigmaX, w.sigmaY, w.sigmaZ);
  }
  UpdateAllViews(nullptr, 0);

  for (int i = 1; i <= imageCount && i <= CalcWorkspace::kMaxImages; ++i)
    Workspace().CopyCameraOut(i, cameras[i - 1], cameraSigmas[i - 1]);

  double largest = 0.0;
  int worst = 0, worstImage = 0;
  std::vector<double> residuals;
  for (int i = 1; i <= imageCount; ++i) {
    if (!cameras[i - 1].IsSolved()) continue;
    const CameraProjection projection = PrepareProjection(cameras[i - 1]);
    for (int j = 1; j <= highestPointNumber; ++j) {
      // A residual needs both ends: the mark on this photograph and a solved world point.
      if (!IsPointSet(i, j) || !IsWorldPointSet(j)) continue;
      const double residual = ResidualOf(projection, marks.At(i, j), worldPoints[j - 1]).Length();
      residuals.push_back(residual);
      // The strict comparison keeps the first of equal residuals. Without any residual, largest
      // stays 0 and worst and worstImage stay 0, which is no valid number.
      if (residual > largest) {
        largest = residual;
        worst = j;
        worstImage = i;
      }
    }
  }
  // The first camera stands for the whole calculation: if it is not solved, the outcome is
  // reported as a failure.
  const bool solved = cameras[0].IsSolved();
  // The residuals are not moved away here, since ModelDoubts summarises them again below.
  const FitSummary fit = SummariseFit(residuals);
  // The status says how it ended before the report is up.
  services().status.SetStatusText(
      solved ? FormatText("Calculated: RMS %.2f px, largest residual %.2f px", fit.rms, fit.largest)
             : std::string("Calculation failed"));
  // A failed calculation empties the list, so marks suspected in an earlier model do not linger.
  suspectMarks = solved ? Workspace().suspectMarks : std::vector<SuspectMark>{};

  // One report of everything the user should know, the verdict first.
  std::vector<std::string> warnings;
  if (!solved) {
    warnings.emplace_back(
        "Korvanel could not calculate the 3D model.\n\nPlease try positioning the points more "
        "accurately and/or using more points.");
  } else if (summary.intrinsicsFailed) {
    warnings.emplace_back(
        "Korvanel could not calculate the focal length and lens distortion.\n\nThe model has "
        "been calculated with fixed focal lengths.");
  }
  std::string notes;
  // Cleared before the test, so after a failure the summary is empty and does not describe the
  // previous model.
  lastModelSummary.clear();
  if (solved) {
    const DepthSummary depths = SummariseDepths(Workspace());
    const std::string behind =
        depths.wrong ? " (may be wrong: " + PointsBehindText(depths) + ")" : std::string();
    lastModelSummary = FormatText(
        "model: %s%s%s, RMS %.2f px, largest residual %.2f px", ModelPathName(summary.Path()),
        summary.Unconfirmed() ? " (unconfirmed)" : "", behind.c_str(), fit.rms, fit.largest);
    const std::string doubts = ModelDoubts(residuals, suspectMarks, summary.Unconfirmed(), depths);
    if (!doubts.empty()) warnings.push_back(doubts);
    notes = HeldPointsText(Workspace().heldPoints);
    for (std::string& warning : ControlWarnings()) warnings.push_back(std::move(warning));
  }
  // With the default limit of 5 pixels a largest residual of 5.0 passes and 5.1 is reported. This
  // may name a mark that is also among the suspects above.
  if (largest > settings.residualWarning) {
    warnings.push_back(FormatText(
        "Warning: point %d on photograph %d has a residual of %.2f pixels and is probably "
        "inaccurate or incorrect",
        worst, worstImage, largest));
  }
  std::string report;
  // Parts are joined by a blank line, and the notes on points held back come last.
  for (const std::string& part : warnings) report.append(report.empty() ? "" : "\n\n").append(part);
  if (!notes.empty()) report.append(report.empty() ? "" : "\n\n").append(notes);
  // Any warning makes the whole message a warning, notes included. Notes alone are shown as
  // information, and with neither no message appears.
  if (!warnings.empty()) {
    prompts().Message(report, MessageButtons::Ok, MessageIcon::Warning, "Korvanel warning");
  } else if (!report.empty()) {
    prompts().Message(report, MessageButtons::Ok, MessageIcon::Information);
  }
  // Set after a failure too, because the points and cameras have been overwritten by then.
  SetModifiedFlag();
}

}  // namespace korvanel
