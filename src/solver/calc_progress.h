// The calculation's progress texts in the status bar. The texts alternate every 10 (bundle
// adjustment) or 100 (relative orientation) residual evaluations, counted on across the passes and
// calculations of one workspace.
#pragma once

namespace korvanel {

class StatusText;

class CalcProgress {
 public:
  // Where the texts go; nullptr shows nothing. The sink must outlive its use here.
  void SetSink(StatusText* sink) { sink_ = sink; }

  // One bundle-adjustment evaluation: "Calculating" / "Calculating..." every ten.
  void BundleEvaluation();
  // One relative-orientation evaluation of photograph `newImage` against `ref`:
  // "Calculating (ref,new)" / "Calculating (ref,new)..." every hundred.
  void RelativeEvaluation(int ref, int newImage);
  // The end of an adjustment's iteration: "Adjusting: iteration 5, RMS 0.71 px", the RMS of the
  // marks' residuals.
  void Iteration(int iteration, double rms) const;

 private:
  void Show(const char* text) const;

  StatusText* sink_ = nullptr;
  int bundleCounter_ = 0;
  int relativeCounter_ = 0;
};

}  // namespace korvanel
