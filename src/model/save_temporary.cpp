/*
 * Builds mkstemp templates for files written beside a target, and deletes the ones that ended
 * processes left behind. Both halves depend on one name layout: prefix with host name, PID, '-',
 * six random characters. The clean-up reads the PID back out of the name and keeps a file while
 * that process exists, so a change to the layout has to be made on both sides.
 */
#include "model/save_temporary.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "framework/path_parts.h"
#include "framework/project_lock.h"

namespace korvanel {
namespace {

constexpr std::string_view kMarker = ".korvanel-save-";
constexpr std::size_t kRandomPart = 6;  // mkstemp's XXXXXX
constexpr std::size_t kLongestName = 255;

struct SplitTarget {
  std::string folder;  // with its trailing '/', or empty
  std::string name;
};

SplitTarget Split(const std::string& path) {
  return {std::string(FolderOf(path)), std::string(FileNameOf(path))};
}

// ".house.kpf.korvanel-save-HOST-": what every temporary of this project made here starts with.
std::string Prefix(const std::string& name, const std::string& host) {
  // The host name limits the clean-up to names made on this machine, since a PID means nothing on
  // another one sharing the folder.
  std::string prefix = ".";
  prefix.append(name).append(kMarker).append(host).append("-");
  return prefix;
}

}  // namespace

std::string SaveTemporaryTemplate(const std::string& target) {
  const SplitTarget parts = Split(target);
  std::string name = Prefix(parts.name, ThisHostName());
  name.append(std::to_string(getpid())).append("-XXXXXX");
  // A name the file system cannot hold: a shorter one that no clean-up will ever match.
  if (name.size() > kLongestName) name = ".korvanel-save-XXXXXX";
  return parts.folder + name;
}

int RemoveStaleSaveTemporaries(const std::string& projectPath) {
  const SplitTarget parts = Split(projectPath);
  const std::string prefix = Prefix(parts.name, ThisHostName());
  DIR* folder = opendir(parts.folder.empty() ? "." : parts.folder.c_str());
  if (folder == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    // At least one digit, the '-' and the random part must follow the prefix; this also keeps the
    // index into rest in range.
    if (name.size() < prefix.size() + 2 + kRandomPart || name.substr(0, prefix.size()) != prefix)
      continue;
    // PID-XXXXXX after the prefix.
    const std::string_view rest = name.substr(prefix.size());
    // In "4711-a1B2c3", 11 characters, the '-' is expected at index 4, which leaves "4711" as the
    // digits.
    if (rest[rest.size() - kRandomPart - 1] != '-') continue;
    const std::string_view digits = rest.substr(0, rest.size() - kRandomPart - 1);
    long long pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
    if (ProcessExists(pid)) continue;
    const std::string path = parts.folder + std::string(name);
    struct stat status;
    // lstat does not follow a symbolic link, so a link with a matching name is left alone.
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && unlink(path.c_str()) == 0) {
      ++removed;
    }
  }
  closedir(folder);
  return removed;
}

}  // namespace korvanel
