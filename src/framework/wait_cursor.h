// The wait cursor of a command that keeps the user waiting (the model exports): shown from the
// scope's start to its end. The scope ends before any message of the command is shown, so that a
// message box never appears under a busy cursor.
#pragma once

namespace korvanel {

class WaitIndicator {
 public:
  virtual ~WaitIndicator() = default;
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;
};

// Remembers how deep the waits nest and how many there were, for tests and the batch tool.
class CountingWaitIndicator : public WaitIndicator {
 public:
  void BeginWait() override {
    ++depth_;
    ++begun_;
  }
  void EndWait() override { --depth_; }
  int depth() const { return depth_; }
  int begun() const { return begun_; }

 private:
  int depth_ = 0;
  int begun_ = 0;
};

class WaitCursor {
 public:
  explicit WaitCursor(WaitIndicator& indicator) : indicator_(indicator) { indicator_.BeginWait(); }
  ~WaitCursor() { indicator_.EndWait(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  WaitIndicator& indicator_;
};

}  // namespace korvanel
