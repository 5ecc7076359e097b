// The end of a calculation: results into the project, and the user's words on the outcome.
#include <cmath>
#include <cstdio>

#include "framework/prompts.h"
#include "framework/status_text.h"
#include "model/korvanel_doc.h"

namespace korvanel {

void CKorvanelDoc::ReportCalculation(bool intrinsicsFailed) {
  calculating = false;
  services().status.SetStatusText("Done");

  for (WorldPoint& w : worldPoints) w.x = w.y = w.z = NOT_SET;
  for (int p = 1; p <= highestPointNumber; ++p) {
    WorkspaceWorldPoint w;
    if (!calcWorkspace.ReadWorldPoint(p, w) || w.x == NOT_SET) continue;
    SetWorldPoint(p, w.x, w.y, w.z, w.sigmaX, w.sigmaY, w.sigmaZ);
  }
  UpdateAllViews(nullptr, 0);

  for (int i = 1; i <= imageCount && i <= CalcWorkspace::kMaxImages; ++i)
    calcWorkspace.CopyCameraOut(i, cameras[i - 1], cameraSigmas[i - 1]);

  double largest = 0.0;
  int worst = 0;
  for (int i = 1; i <= imageCount; ++i) {
    if (!cameras[i - 1].IsSolved()) continue;
    for (int j = 1; j <= highestPointNumber; ++j) {
      if (!IsPointSet(i, j) || !IsWorldPointSet(j)) continue;
      double x = NOT_SET, y = NOT_SET;
      ProjectPoint(i, j, x, y);
      const ImagePoint& mark = imagePoints[CellIndex(i, j)];
      const double residual = std::sqrt((x - mark.x) * (x - mark.x) + (y - mark.y) * (y - mark.y));
      if (residual > largest) {
        largest = residual;
        worst = j;
      }
    }
  }
  if (largest > settings.residualWarning) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Warning: point %d has a residual of %.2f pixels and is probably inaccurate "
                  "or incorrect",
                  worst, largest);
    prompts().Message(text);
  }
  if (!cameras[0].IsSolved()) {
    prompts().Message(
        "Korvanel could not calculate the 3D model.\n\nPlease try positioning the points more "
        "accurately and/or using more points.",
        MessageButtons::Ok, MessageIcon::Warning, "Korvanel warning");
  } else if (intrinsicsFailed) {
    prompts().Message(
        "Korvanel could not calculate the focal length and lens distortion.\n\nThe model has "
        "been calculated with fixed focal lengths.",
        MessageButtons::Ok, MessageIcon::Warning, "Korvanel warning");
  }
  SetModifiedFlag();
}

}  // namespace korvanel
