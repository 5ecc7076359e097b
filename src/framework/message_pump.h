// Lets pending user-interface events run while a long command (the calculation) keeps the thread.
#pragma once

#include <functional>

namespace korvanel {

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Dispatches every pending event, then runs the idle update (command states, status text).
  virtual void Pump() = 0;
};

class NullMessagePump : public MessagePump {
 public:
  void Pump() override {}
};

// Runs a callback on every pump: tests use it to click Stop or close a project mid-calculation.
class CallbackMessagePump : public MessagePump {
 public:
  explicit CallbackMessagePump(std::function<void()> callback = {})
      : callback_(std::move(callback)) {}
  void SetCallback(std::function<void()> callback) { callback_ = std::move(callback); }
  int count() const { return count_; }
  void Pump() override {
    ++count_;
    if (callback_) callback_();
  }

 private:
  std::function<void()> callback_;
  int count_ = 0;
};

}  // namespace korvanel
