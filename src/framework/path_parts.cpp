/*
 * Cuts paths into pieces by their characters alone, without asking the file system. The pieces are
 * views into the caller's text, which must outlive them.
 */
#include "framework/path_parts.h"

namespace korvanel {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view FileNameOf(std::string_view path) {
  // "a/b/" is all folder, so its file name is empty.
  return path.substr(FolderOf(path).size());
}

std::string_view StemOf(std::string_view path) {
  const std::string_view name = FileNameOf(path);
  // Without a dot, npos keeps the whole name; ".rc" has an empty stem.
  return name.substr(0, name.find_last_of('.'));
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  std::size_t rest = 0;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    parts.drive = path.substr(0, 2);
    rest = 2;
  }
  const std::size_t separator = path.find_last_of("/\\");
  // For "C:a.jpg" the name starts at 2, right after the drive, and the directory is empty.
  const std::size_t nameStart =
      separator == std::string_view::npos || separator < rest ? rest : separator + 1;
  parts.directory = path.substr(rest, nameStart - rest);
  const std::string_view file = path.substr(nameStart);
  const std::size_t dot = file.find_last_of('.');
  parts.name = file.substr(0, dot == std::string_view::npos ? file.size() : dot);
  // substr(npos) would throw, so without a dot the extension stays empty.
  if (dot != std::string_view::npos) parts.extension = file.substr(dot);
  return parts;
}

}  // namespace korvanel
