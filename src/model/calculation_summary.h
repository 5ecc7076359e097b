// What Calculate found, handed whole from the passes to the report: both passes' summaries, which
// model was kept, and what failed.
#pragma once

#include "solver/calculation_pass.h"

namespace korvanel {

struct CalculationSummary {
  PassSummary first;   // the focal lengths fixed, no distortion
  PassSummary second;  // the intrinsics the settings free, from pass 1's model; not run
                       // (no attempts) when pass 1 failed or was stopped
  // Pass 2's model replaced pass 1's. It does unless pass 2 failed or ended worse
  // (SecondPassKept).
  bool secondKept = false;
  // Pass 2 freed intrinsics and pass 1's model was kept: they could not be calculated.
  bool intrinsicsFailed = false;

  bool Stopped() const {
    return first.outcome == Outcome::kStopped || second.outcome == Outcome::kStopped;
  }
  // How the model kept was found, kNone without one. Pass 2 refines pass 1's model: what is
  // doubtful about how that one was found stays so, and pass 2's damped steps from it are
  // confirmed by it.
  ModelPath Path() const;
  bool Unconfirmed() const;
};

}  // namespace korvanel
