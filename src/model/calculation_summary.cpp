/*
 * Joins the two passes' summaries into one verdict on the kept model, taking pass 1's alone unless
 * pass 2's model replaced it.
 */
#include "model/calculation_summary.h"

namespace korvanel {

ModelPath CalculationSummary::Path() const {
  if (!secondKept) return first.path;
  if (first.path == ModelPath::kDampedFromIncremental ||
      second.path == ModelPath::kDampedFromIncremental)
    return ModelPath::kDampedFromIncremental;
  return first.Damped() || second.Damped() ? ModelPath::kDampedFromStarts : ModelPath::kUsual;
}

bool CalculationSummary::Unconfirmed() const {
  if (!secondKept) return first.unconfirmed;
  // Damping in pass 2 raises no doubt of its own.
  return (second.unconfirmed && !second.Damped()) || first.unconfirmed;
}

}  // namespace korvanel
