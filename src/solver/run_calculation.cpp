// Kept apart from the pass itself so that tests of the adjustment can link without the
// orientation.
#include <cstddef>

#include "solver/bundle_adjustment.h"
#include "solver/calculation_pass.h"
#include "solver/orientation.h"
#include "solver/uniform_random.h"

namespace korvanel {

PassSummary RunCalculation(CalcWorkspace& workspace) {
  // Starts drawn after other calculations in the process could end this one elsewhere (measured:
  // a wrong minimum of 2.3 px per mark on a 1.2 px scene that is right on its own).
  RestartUniformRandom();
  return RunCalculationPassOrGiveUp(workspace, OrientPhotographsOrGiveUp);
}

PassSummary RunSecondPass(CalcWorkspace& workspace, const CalcResults& first) {
  const auto fromFirst = [&first](CalcWorkspace& ws) {
    ws.RestoreResults(first);
    int ref = 0;
    int newImage = 0;
    if (!FindPairToOrient(ws, ref, newImage)) return true;
    // The orientation places every point seen twice again: pass 1's points are put back.
    OrientPhotographs(ws);
    for (std::size_t p = 0; p < first.worldX.size(); ++p) {
      if (first.worldX[p] == NOT_SET) continue;
      ws.worldX[p] = first.worldX[p];
      ws.worldY[p] = first.worldY[p];
      ws.worldZ[p] = first.worldZ[p];
    }
    return true;
  };
  return RunCalculationPassOrGiveUp(workspace, fromFirst, PassStart::kModel);
}

}  // namespace korvanel
