// Opening files named by the user without hanging: a pipe (FIFO) opened the ordinary way blocks
// until another program opens its other end, which may never happen, and a device such as
// /dev/zero never ends. Every file the program reads is opened here.
#pragma once

#include <cstdio>
#include <string>

namespace korvanel {

// Why a path gave no regular file to read: the system's reason, or what is there instead.
struct OpenFailure {
  int error = 0;               // errno of the open; 0 when something else is there
  const char* kind = nullptr;  // "a folder", "a named pipe (FIFO)", ...; null for an errno

  // "No such file or directory", "a folder".
  std::string Reason() const;
  // Whether a file of another kind stands at the path (it exists, but is no regular file).
  bool Elsewise() const { return kind != nullptr; }
};

// An existing regular file opened for reading, or null (missing, a folder, a device, a pipe);
// `failure`, when given, says why. Reads block as usual once it is open.
std::FILE* OpenRegularFileForReading(const std::string& path, OpenFailure* failure = nullptr);

// The same as a descriptor (O_CLOEXEC), or -1. With `followLinks` false a symbolic link is
// refused as "a symbolic link" instead of being followed.
int OpenRegularFileDescriptor(const std::string& path, bool followLinks = true,
                              OpenFailure* failure = nullptr);

// What an open descriptor gives up to `most` bytes, fewer at its end or on an error.
std::string ReadUpTo(int descriptor, std::size_t most);

}  // namespace korvanel
