#include "framework/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/path_parts.h"

namespace korvanel {
namespace {

// As many links as the system follows in one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

// Where the link at `path` points, relative targets taken from the link's folder; empty when
// `path` is no link.
std::string LinkTarget(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(length));
  return target.front() == '/' ? target : std::string(FolderOf(path)) + target;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

std::string FileIdentity(const std::string& path) {
  if (path.empty()) return path;
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (std::string real = RealPath(current); !real.empty()) return real;
    std::string target = LinkTarget(current);
    if (target.empty()) break;
    current = std::move(target);
  }
  // Not there yet: the folder it would be made in decides, with ".." taken as the system takes it.
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(current, error).string();
  if (error) return AbsolutePath(current);
  const std::string_view name = FileNameOf(absolute);
  if (!name.empty() && name != "." && name != "..") {
    const std::string folder = RealPath(std::string(FolderOf(absolute)));
    if (!folder.empty()) return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
  }
  return AbsolutePath(current);
}

}  // namespace korvanel
