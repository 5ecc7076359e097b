// How well a model fits its marks, as one figure a user can judge, and whether the fit says the
// model is probably wrong.
//
// A model whose marks are merely noisy leaves residual distances whose RMS matches what its
// best-fitting half of marks suggests; a wrong local minimum, or wrong references that bend the
// model, leave an RMS far above that (measured: 8 to 12 times the noise on wrongly oriented
// scenes, 1 to 1.2 times on sound ones).
#pragma once

#include <vector>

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

}  // namespace korvanel
