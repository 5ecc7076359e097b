#include "framework/writer_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <string_view>

#include "framework/file_open.h"

namespace korvanel {
namespace {

constexpr std::size_t kRandomPart = 6;  // mkstemp's XXXXXX
constexpr std::size_t kLongestName = 255;
// The stem of a temporary whose own stem would make its name too long.
constexpr std::string_view kShortStem = ".korvanel-tmp-";

struct ProcessState {
  bool known = false;  // false without /proc
  char state = 0;      // 'R', 'S', ..., 'Z' for a zombie
  unsigned long long start = 0;
};

ProcessState ReadProcessState(long long pid) {
  ProcessState result;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return result;
  const std::string line = ReadUpTo(descriptor, 4096);
  close(descriptor);
  const std::string_view text(line);
  // "PID (COMMAND) STATE ...": the command may hold spaces and parentheses itself.
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || close + 2 >= text.size()) return result;
  result.known = true;
  result.state = text[close + 2];
  // Fields 3 .. 21 come before the start time, field 22.
  std::size_t at = close + 2;
  for (int field = 3; field < 22 && at != std::string_view::npos; ++field) {
    at = text.find(' ', at);
    if (at != std::string_view::npos) ++at;
  }
  if (at != std::string_view::npos)
    std::from_chars(text.data() + at, text.data() + text.size(), result.start);
  return result;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The writer named by what follows "STEM HOST-" in a temporary's name: "PID-START-XXXXXX", or
// "PID-XXXXXX" as saves were named before they recorded the start time. Pid 0 when it is not
// such a name.
WriterProcess ParseWriter(std::string_view rest, const std::string& host) {
  WriterProcess writer;
  if (rest.size() < kRandomPart + 2 || rest[rest.size() - kRandomPart - 1] != '-') return writer;
  for (const char c : rest.substr(rest.size() - kRandomPart))
    if (!std::isalnum(static_cast<unsigned char>(c))) return writer;
  std::string_view numbers = rest.substr(0, rest.size() - kRandomPart - 1);
  std::string_view start;
  if (const std::size_t dash = numbers.find('-'); dash != std::string_view::npos) {
    start = numbers.substr(dash + 1);
    numbers = numbers.substr(0, dash);
    if (!IsDigits(start)) return writer;
    std::from_chars(start.data(), start.data() + start.size(), writer.start);
  }
  long long pid = 0;
  if (!IsDigits(numbers) ||
      std::from_chars(numbers.data(), numbers.data() + numbers.size(), pid).ec != std::errc()) {
    return writer;
  }
  writer.pid = pid;
  writer.host = host;
  return writer;
}

}  // namespace

std::string ThisHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

WriterProcess ThisWriter() {
  WriterProcess writer;
  writer.pid = getpid();
  writer.host = ThisHostName();
  writer.start = ReadProcessState(writer.pid).start;
  return writer;
}

bool WriterRuns(const WriterProcess& writer) {
  if (writer.host != ThisHostName()) return true;
  if (writer.pid <= 0 || writer.pid != static_cast<pid_t>(writer.pid)) return false;
  // One we may not signal exists all the same.
  if (kill(static_cast<pid_t>(writer.pid), 0) != 0 && errno != EPERM) return false;
  const ProcessState state = ReadProcessState(writer.pid);
  if (!state.known) return true;  // it exists; nothing more can be told
  if (state.state == 'Z' || state.state == 'X') return false;
  return writer.start == 0 || state.start == 0 || state.start == writer.start;
}

std::string WriterTemporaryTemplate(const std::string& folder, const std::string& stem) {
  const WriterProcess me = ThisWriter();
  std::string identity = me.host;
  identity.append("-").append(std::to_string(me.pid));
  identity.append("-").append(std::to_string(me.start)).append("-XXXXXX");
  std::string name = stem + identity;
  if (name.size() > kLongestName) name = std::string(kShortStem) + identity;
  return folder + name;
}

int RemoveOrphanedTemporaries(const std::string& folder, const std::string& stem) {
  const std::string host = ThisHostName();
  const std::string prefixes[] = {stem + host + "-", std::string(kShortStem) + host + "-"};
  DIR* entries = opendir(folder.empty() ? "." : folder.c_str());
  if (entries == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    for (const std::string& prefix : prefixes) {
      if (name.substr(0, prefix.size()) != prefix) continue;
      const WriterProcess writer = ParseWriter(name.substr(prefix.size()), host);
      if (writer.pid <= 0 || WriterRuns(writer)) break;
      const std::string path = folder + std::string(name);
      struct stat status;
      if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          unlink(path.c_str()) == 0) {
        ++removed;
      }
      break;
    }
  }
  closedir(entries);
  return removed;
}

}  // namespace korvanel
