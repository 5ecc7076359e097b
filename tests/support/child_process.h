// Writers for the tests of what a killed writer leaves: a child process that does its work,
// reports that it is done and then waits until it is killed, as a writer killed in the middle of
// a write would have been. It dies with the test program, so a failing test leaves none behind.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace korvanel::test {

class ChildProcess {
 public:
  // Runs `work` in the child; returns once it has run (or the child died).
  template <class Work>
  explicit ChildProcess(Work&& work) {
    int done[2];
    if (pipe(done) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(done[0]);
      std::forward<Work>(work)();
      const char byte = 1;
      if (write(done[1], &byte, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(done[1]);
    char byte = 0;
    while (pid_ > 0 && read(done[0], &byte, 1) < 0) {
    }
    close(done[0]);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Killed and reaped: its id names no process any more.
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  // Killed but not reaped: a zombie until the destructor reaps it.
  void KillToZombie() {
    kill(pid_, SIGKILL);
    siginfo_t info;
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Ends the test program when a test blocks longer than `seconds` (SIGALRM's default action), so
// that a regression to a blocking open fails instead of stalling.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds = 60) { alarm(seconds); }
  ~HangGuard() { alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace korvanel::test
