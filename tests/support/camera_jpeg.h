// JPEG photographs with camera EXIF written by independent programs: Pillow (Debian's
// python3-pil, which loads only in /usr/bin/python3) makes the picture, exiftool (Debian's
// libimage-exiftool-perl) writes the tags. A test that needs them skips only when one of them is
// not installed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvanel::test {

inline constexpr const char* kPillowPython = "/usr/bin/python3";
inline constexpr const char* kExiftool = "/usr/bin/exiftool";

// Runs a shell command line; its exit status (-1 when it did not exit) and what it printed.
inline int RunQuietly(const std::string& command, std::string& printed) {
  printed.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, n);
  const int raw = pclose(pipe);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Whether Pillow and exiftool are installed; asked once per test program.
inline bool CameraWritersInstalled() {
  static const bool installed = [] {
    std::string printed;
    return access(kExiftool, X_OK) == 0 && access(kPillowPython, X_OK) == 0 &&
           RunQuietly(std::string(kPillowPython) + " -c 'import PIL.Image'", printed) == 0;
  }();
  return installed;
}

#define KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS()                                   \
  if (!::korvanel::test::CameraWritersInstalled()) {                             \
    GTEST_SKIP() << "needs " << ::korvanel::test::kExiftool << " and Pillow in " \
                 << ::korvanel::test::kPillowPython;                             \
  }

// A width x height baseline JPEG from Pillow, then exiftool run on it with these arguments
// ("-FocalLength=4.3 -FocalPlaneResolutionUnit=mm"; none leaves the file without EXIF). A failing
// tool fails the test and returns false.
inline bool WriteCameraJpeg(const std::string& path, int width, int height,
                            const std::string& exiftoolArgs) {
  const std::string quoted = "'" + path + "'";
  std::string printed;
  const std::string pillow = std::string(kPillowPython) +
                             " -c 'import sys; from PIL import Image; "
                             "Image.new(\"RGB\", (int(sys.argv[2]), int(sys.argv[3])), "
                             "(120, 80, 40)).save(sys.argv[1], quality=90)' " +
                             quoted + " " + std::to_string(width) + " " + std::to_string(height);
  if (RunQuietly(pillow, printed) != 0) {
    ADD_FAILURE() << "Pillow could not write " << path << ": " << printed;
    return false;
  }
  if (exiftoolArgs.empty()) return true;
  const std::string exiftool =
      std::string(kExiftool) + " -q -overwrite_original " + exiftoolArgs + " " + quoted;
  if (RunQuietly(exiftool, printed) != 0 || !printed.empty()) {
    ADD_FAILURE() << "exiftool " << exiftoolArgs << " on " << path << ": " << printed;
    return false;
  }
  return true;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace korvanel::test
