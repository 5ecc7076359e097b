// One calculation pass on the workspace: initial orientation, bundle adjustment, precisions,
// repeated with fresh random starts when an attempt fails.
#pragma once

#include "solver/calc_workspace.h"
#include "solver/not_set.h"

namespace korvanel {

// How an attempt, or a whole pass, ended.
enum class Outcome {
  kSucceeded,
  kFailed,
  kHopeless,  // no redundancy: another attempt would count the same
  kStopped,
};

// The way to the model a pass kept (calculation_pass.cpp).
enum class ModelPath {
  kNone,
  kUsual,                  // Gauss-Newton from the orientation
  kDampedFromStarts,       // the damped adjustment from the failed attempts' starts
  kDampedFromIncremental,  // the damped adjustment from the incremental orientation
};
// From the workspace's flags of how its model was found; kNone without a model.
ModelPath ModelPathOf(const CalcWorkspace& workspace);
// "the usual calculation", "damped adjustment from the usual starts", "damped adjustment from
// the incremental orientation"; "none".
const char* ModelPathName(ModelPath path);

// What a pass did and what it found; the model itself is in the workspace.
struct PassSummary {
  Outcome outcome = Outcome::kFailed;
  int attempts = 0;                  // orientations with Gauss-Newton adjustment
  double largestResidual = NOT_SET;  // pixels, of the model kept
  ModelPath path = ModelPath::kNone;
  bool unconfirmed = false;  // no second way to the model reached the same minimum
  bool Solved() const { return outcome == Outcome::kSucceeded; }
};

// Runs to its end, failure or Stop (the workspace's `running` cleared during a pump). A failed
// pass leaves no camera oriented and no world point set.
PassSummary RunCalculation(CalcWorkspace& workspace);

}  // namespace korvanel
