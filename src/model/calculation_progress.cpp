/*
 * Stands between the solver and the status bar for the length of one calculation: construction
 * opens the progress bar and destruction ends it. Each text is recognised by its opening words,
 * then reworded or passed on. While photographs are oriented the bar counts those named so far.
 */
#include "model/calculation_progress.h"

#include <cstdio>

#include "framework/project_text.h"

namespace korvanel {

CalculationProgress::CalculationProgress(StatusText& status, int photographs,
                                         std::function<void()> stop)
    : status_(status),
      photographs_(photographs),
      stop_(std::move(stop)),
      named_(static_cast<std::size_t>(photographs > 0 ? photographs : 0) + 1, false) {
  status_.ShowProgress(0, photographs_, stop_);
}

CalculationProgress::~CalculationProgress() {
  status_.EndProgress();
}

void CalculationProgress::SetStatusText(const std::string& text) {
  int ref = 0, image = 0;
  if (std::sscanf(text.c_str(), "Calculating (%d,%d)", &ref, &image) == 2) {
    for (int k : {ref, image}) {
      // Pairs share photographs: after (1,2), the text (2,3) adds only photograph 3 and reached_
      // goes from 2 to 3. Skipping repeats and numbers out of range keeps it within photographs_.
      if (k < 1 || k > photographs_ || named_[static_cast<std::size_t>(k)]) continue;
      named_[static_cast<std::size_t>(k)] = true;
      ++reached_;
    }
    iteration_.clear();
    status_.SetStatusText(FormatText("Orienting photograph %d of %d", image, photographs_));
    status_.ShowProgress(reached_, photographs_, stop_);
  } else if (text.rfind("Adjusting: ", 0) == 0) {
    iteration_ = text;
    status_.SetStatusText(text);
  } else if (text.rfind("Calculating", 0) == 0) {
    // How far an adjustment is from its end is not known before it ends; its last iteration
    // stays shown between the solver's evaluations.
    status_.SetStatusText(iteration_.empty() ? std::string("Adjusting the model") : iteration_);
    status_.ShowProgress(0, 0, stop_);
  } else {
    status_.SetStatusText(text);
  }
}

}  // namespace korvanel
