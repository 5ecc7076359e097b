// Which file a path names. Two names of one file (through symbolic links, "..", another working
// folder) have one identity, so the writer's lock, the writer and every same-file check agree
// on what they guard.
#pragma once

#include <string>

namespace korvanel {

// The path made absolute and lexically normal ("a/./b/../c" in /w is "/w/a/c"); links stay as
// they are. What a project keeps as its own path, since it still names the file elsewhere.
std::string AbsolutePath(const std::string& path);

// The real path of an existing file (realpath(3)). A file not there yet is named where it would
// be made: the real path of its folder with the name appended, through a dangling link the place
// the link points to; without its folder, the absolute path.
std::string FileIdentity(const std::string& path);

}  // namespace korvanel
