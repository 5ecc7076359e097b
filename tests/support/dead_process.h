// The id of a process that has ended: a child that exits at once and has been reaped.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvanel::test {

inline pid_t DeadProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

}  // namespace korvanel::test
