// Runs the batch tool built beside the tests and captures what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace korvanel::test {

struct CliResult {
  int status = -1;     // exit status, -1 when the tool did not exit normally
  std::string output;  // standard output, then standard error when mergeStderr
};

// `folder`, when given, is the working directory the tool runs in. With `seconds` the tool is
// ended after that long, with status 124: for input that once made it hang.
inline CliResult RunCli(const std::string& args, bool mergeStderr = true,
                        const std::string& folder = "", int seconds = 0) {
  const std::string command =
      (folder.empty() ? "" : "cd '" + folder + "' && ") +
      (seconds > 0 ? "timeout -k 5 " + std::to_string(seconds) + " " : std::string()) +
      std::string(KORVANEL_CLI) + " " + args + (mergeStderr ? " 2>&1" : " 2>/dev/null");
  CliResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

}  // namespace korvanel::test
