// Kept apart from the pass itself so that tests of the adjustment can link without the
// orientation.
#include "solver/bundle_adjustment.h"
#include "solver/calculation_pass.h"
#include "solver/orientation.h"

namespace korvanel {

PassSummary RunCalculation(CalcWorkspace& workspace) {
  return RunCalculationPass(workspace, OrientPhotographs);
}

}  // namespace korvanel
