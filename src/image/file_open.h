// Opening files named by the user without hanging: a pipe (FIFO) opened the ordinary way blocks
// until another program opens its other end, which may never happen.
#pragma once

#include <cstdio>
#include <string>

namespace korvanel {

// An existing regular file opened for reading, or null (missing, a directory, a device, a pipe).
std::FILE* OpenRegularFileForReading(const std::string& path);

// A file opened for writing as fopen(path, "wb") does, except that a pipe nobody reads fails at
// once instead of blocking. Devices such as /dev/full still open.
std::FILE* OpenFileForWriting(const std::string& path);

}  // namespace korvanel
