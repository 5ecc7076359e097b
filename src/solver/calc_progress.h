// The calculation's progress texts in the status bar. Both counters live as long as the process:
// the texts alternate every 10 (bundle adjustment) or 100 (relative orientation) residual
// evaluations, continuing across passes and calculations. Only one calculation runs at a time,
// so one process-wide sink serves them all.
#pragma once

namespace korvanel {

class StatusText;

class CalcProgress {
 public:
  // Where the texts go; nullptr shows nothing.
  static void SetSink(StatusText* sink);

  // One bundle-adjustment evaluation: "Calculating" / "Calculating..." every ten.
  static void BundleEvaluation();
  // One relative-orientation evaluation of photograph `newImage` against `ref`:
  // "Calculating (ref,new)" / "Calculating (ref,new)..." every hundred.
  static void RelativeEvaluation(int ref, int newImage);

  // Back to the state at program start; tests only.
  static void ResetForTesting();
};

}  // namespace korvanel
