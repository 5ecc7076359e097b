/*
 * Turns counts of residual evaluations into status texts, sent at two points of each cycle, so the
 * evaluations between them only step a counter.
 */
#include "solver/calc_progress.h"

#include <cstdio>

#include "framework/status_text.h"

namespace korvanel {

void CalcProgress::Show(const char* text) const {
  if (sink_ != nullptr) sink_->SetStatusText(text);
}

void CalcProgress::BundleEvaluation() {
  if (bundleCounter_ == 0) Show("Calculating");
  if (bundleCounter_ == 10) Show("Calculating...");
  if (++bundleCounter_ > 19) bundleCounter_ = 0;
}

void CalcProgress::Iteration(int iteration, double rms) const {
  char text[64];
  std::snprintf(text, sizeof text, "Adjusting: iteration %d, RMS %.2f px", iteration, rms);
  Show(text);
}

// The counter is shared by all pairs, so a new pair's numbers appear only when it next reaches 0
// or 100, up to 99 evaluations later.
void CalcProgress::RelativeEvaluation(int ref, int newImage) {
  char text[64];
  if (relativeCounter_ == 0) {
    std::snprintf(text, sizeof text, "Calculating (%d,%d)", ref, newImage);
    Show(text);
  }
  if (relativeCounter_ == 100) {
    std::snprintf(text, sizeof text, "Calculating (%d,%d)...", ref, newImage);
    Show(text);
  }
  if (++relativeCounter_ > 199) relativeCounter_ = 0;
}

}  // namespace korvanel
