// One calculation pass on the workspace: initial orientation, bundle adjustment, precisions,
// repeated with fresh random starts when an attempt fails (calculation_pass.cpp).
#pragma once

#include <functional>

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
// "the usual calculation", "damped adjustment from the usual starts", "damped adjustment from
// the incremental orientation"; "none".
const char* ModelPathName(ModelPath path);

// What a pass did and what it found; the model itself is in the workspace.
struct PassSummary {
  Outcome outcome = Outcome::kFailed;
  int attempts = 0;                   // orientations with Gauss-Newton adjustment
  double largestResidual = NOT_SET;   // pixels, of the model kept
  ModelPath path = ModelPath::kNone;  // the way to the model kept; kNone without one
  bool unconfirmed = false;           // no second way to the model reached the same minimum
  bool Solved() const { return outcome == Outcome::kSucceeded; }
  // The model kept came from the damped adjustment, after every usual attempt had failed.
  bool Damped() const {
    return path == ModelPath::kDampedFromStarts || path == ModelPath::kDampedFromIncremental;
  }
};

// The initial orientation of an attempt: OrientPhotographs, or a stand-in in tests.
using OrientationStep = std::function<void(CalcWorkspace&)>;

// One calculation pass: up to 10 attempts (1 with calcFocalLength on) of orientation, bundle
// adjustment and precisions. A failed pass leaves no camera oriented and no world point set;
// Stop returns at once and leaves the workspace as the last evaluation left it.
PassSummary RunCalculationPass(CalcWorkspace& workspace, const OrientationStep& orient);

// An initial orientation that may give up on a start that cannot succeed: false when it did.
using HopefulOrientationStep = std::function<bool(CalcWorkspace&)>;

// What a pass starts from.
enum class PassStart {
  kOrientation,  // an orientation of the photographs
  kModel,        // an earlier pass's model, whose depth reversal that pass has tried already
};

// RunCalculationPass whose orientation may give up: such an attempt counts as one, fails, and
// leaves no start for the damped adjustment. From kModel the depth reversal is not tried again,
// and the incremental orientation only when the pass has no model or one with points behind a
// photograph.
PassSummary RunCalculationPassOrGiveUp(CalcWorkspace& workspace,
                                       const HopefulOrientationStep& orient,
                                       PassStart start = PassStart::kOrientation);

// RunCalculationPass with OrientPhotographs (run_calculation.cpp): runs to its end, failure or
// Stop (the workspace's `running` cleared during a pump).
PassSummary RunCalculation(CalcWorkspace& workspace);

// The pass after `first`, pass 1's model, with the workspace's flags: every attempt starts from
// that model, its cameras and points as they are (placed again pair by pair, a far point can
// land behind the photographs and the pass end in a worse minimum); photographs it left out are
// oriented around it; the depth reversal pass 1 tried is not tried again, nor the incremental
// orientation for confirmation alone (run_calculation.cpp).
PassSummary RunSecondPass(CalcWorkspace& workspace, const CalcResults& first);

// Whether the second pass's model (`second`, as the pass left it) replaces pass 1's: freeing
// intrinsics can only lower the sum of squares from pass 1's minimum, so a model above it is a
// worse minimum, whichever way it was found; so is one with a photograph's points behind it
// where pass 1's had none, or one with fewer marks in it.
bool SecondPassKept(const PassSummary& pass, const CalcResults& second, const CalcResults& first);

}  // namespace korvanel
