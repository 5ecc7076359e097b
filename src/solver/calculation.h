// One calculation pass on the workspace: initial orientation, bundle adjustment, precisions,
// repeated with fresh random starts when an attempt fails.
#pragma once

#include "solver/calc_workspace.h"

namespace korvanel {

// Runs to its end, failure or Stop (the workspace's `running` cleared during a pump). A failed
// pass leaves no camera oriented and no world point set.
void RunCalculation(CalcWorkspace& workspace);

}  // namespace korvanel
