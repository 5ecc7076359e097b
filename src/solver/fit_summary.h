// How well a model fits its marks, as one figure a user can judge, and whether the fit says the
// model is probably wrong.
//
// A model whose marks are merely noisy leaves residual distances whose RMS matches what its
// best-fitting half of marks suggests; a wrong local minimum, or wrong references that bend the
// model, leave an RMS far above that (measured: 8 to 12 times the noise on wrongly oriented
// scenes, 1 to 1.2 times on sound ones).
//
// A model in which a photograph sees a large share of its points behind it is wrong whatever its
// residuals: a wrong minimum can spread them as evenly as noise (measured: every mark of one
// photograph behind it at an RMS ratio of 1.86). No right model seen had a photograph with its
// points behind it; a few points behind a camera in a right model are mismatched marks.
#pragma once

#include <vector>

#include "solver/calc_workspace.h"

namespace korvanel {

struct FitSummary {
  double rms = 0.0;      // pixels, of the distances of the marks from their projections
  double largest = 0.0;  // pixels
  // The RMS that merely noisy marks would give, from the best-fitting half (pixels).
  double noise = 0.0;
  bool doubtful = false;  // rms more than three times noise, and more than one pixel
};

// From one distance per mark; nothing is doubtful with fewer than four marks.
FitSummary SummariseFit(std::vector<double> distances);

// The photograph of the workspace's model with the most of its marked points behind it (depth
// below 0), among the set world points marked on oriented photographs.
struct DepthSummary {
  int image = 0;       // 0 when no point lies behind any photograph
  int behind = 0;      // its points behind it
  int marked = 0;      // its marked points in the model
  bool wrong = false;  // more than a tenth of them behind it
};

DepthSummary SummariseDepths(const CalcWorkspace& workspace);

// The marks (image, point) whose point lies behind their photograph, photograph by photograph.
std::vector<SuspectMark> MarksBehind(const CalcWorkspace& workspace);

}  // namespace korvanel
