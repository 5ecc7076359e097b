// The parts of a path. The system's own paths are split at '/' only (a Linux file name may hold a
// backslash); the photograph paths a project stores are split like the platform run-time's
// splitpath, since projects written on Windows store "C:\dir\a.jpg".
#pragma once

#include <string_view>

namespace korvanel {

// The folder part with its last '/' ("" for a bare name), and what follows it.
std::string_view FolderOf(std::string_view path);
std::string_view FileNameOf(std::string_view path);
// The file name without the extension from its last dot.
std::string_view StemOf(std::string_view path);

// A stored path: drive "C:", directory up to its last separator, file name, extension from the
// last dot; both '/' and '\' separate.
struct PathParts {
  std::string_view drive;
  std::string_view directory;
  std::string_view name;
  std::string_view extension;
  // name and extension together.
  std::string_view FileName() const { return {name.data(), name.size() + extension.size()}; }
};
PathParts SplitPath(std::string_view path);

}  // namespace korvanel
