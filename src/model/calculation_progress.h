// The calculation's progress as the user reads it: the solver's texts turned into its step
// ("Orienting photograph 12 of 40", "Adjusting the model", "Adjusting: iteration 5, RMS 0.71 px")
// on the status bar, with the progress
// bar and its Stop button beside them while the calculation runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/status_text.h"

namespace korvanel {

class CalculationProgress : public StatusText {
 public:
  // `photographs` in the calculation; `stop` is what the Stop button does.
  CalculationProgress(StatusText& status, int photographs, std::function<void()> stop);
  ~CalculationProgress() override;
  CalculationProgress(const CalculationProgress&) = delete;
  CalculationProgress& operator=(const CalculationProgress&) = delete;

  // A text of the solver (calc_progress.h); others pass unchanged.
  void SetStatusText(const std::string& text) override;

 private:
  StatusText& status_;
  int photographs_;
  std::function<void()> stop_;
  std::vector<bool> named_;  // photographs the orientation has reached
  int reached_ = 0;
  std::string iteration_;  // the adjustment's last iteration, until the orientation goes on
};

}  // namespace korvanel
