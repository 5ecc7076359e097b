// The status bar's message pane, as the document sees it.
#pragma once

#include <string>
#include <vector>

namespace korvanel {

class StatusText {
 public:
  virtual ~StatusText() = default;
  virtual void SetStatusText(const std::string& text) = 0;
};

class RecordingStatusText : public StatusText {
 public:
  void SetStatusText(const std::string& text) override { texts_.push_back(text); }
  const std::vector<std::string>& texts() const { return texts_; }
  std::string last() const { return texts_.empty() ? std::string() : texts_.back(); }

 private:
  std::vector<std::string> texts_;
};

}  // namespace korvanel
