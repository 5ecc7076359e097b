// The status bar's message pane, as the document sees it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvanel {

class StatusText {
 public:
  virtual ~StatusText() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  // A long command's progress beside the text: `done` of `total` steps (a busy bar when total is
  // 0), and a Stop button that calls `stop`. Nothing where there is no status bar.
  virtual void ShowProgress(int /*done*/, int /*total*/, const std::function<void()>& /*stop*/) {}
  virtual void EndProgress() {}
};

class RecordingStatusText : public StatusText {
 public:
  void SetStatusText(const std::string& text) override { texts_.push_back(text); }
  void ShowProgress(int done, int total, const std::function<void()>& stop) override {
    progress_ = {done, total};
    stop_ = stop;
  }
  void EndProgress() override {
    progress_ = {-1, -1};
    stop_ = nullptr;
  }
  // The last progress shown, {-1, -1} when none shows; its Stop button.
  std::pair<int, int> progress() const { return progress_; }
  const std::function<void()>& stop() const { return stop_; }
  const std::vector<std::string>& texts() const { return texts_; }
  std::string last() const { return texts_.empty() ? std::string() : texts_.back(); }

 private:
  std::vector<std::string> texts_;
  std::pair<int, int> progress_{-1, -1};
  std::function<void()> stop_;
};

}  // namespace korvanel
