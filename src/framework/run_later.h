// Work that must wait until the command on the stack has returned: the release of a project
// closed while its calculation was running. The application runs it from its event loop; the
// batch tool and the tests, which have no loop to return to, run it at once.
#pragma once

#include <functional>

namespace korvanel {

class RunLater {
 public:
  virtual ~RunLater() = default;
  virtual void Post(std::function<void()> task) = 0;
};

class ImmediateRunLater : public RunLater {
 public:
  void Post(std::function<void()> task) override { task(); }
};

}  // namespace korvanel
