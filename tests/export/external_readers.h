// Independent readers of the exported files, run as separate programs: ezdxf (Debian's
// python3-ezdxf, which loads only in /usr/bin/python3) for DXF, and tovrmlx3d (view3dscene) and a
// small Coin3D program for VRML. Each check skips only when its tool is not installed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"

namespace korvanel::test {

inline constexpr const char* kPython = "/usr/bin/python3";
inline constexpr const char* kTovrmlx3d = "/usr/bin/tovrmlx3d";

struct ProgramRun {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a shell command line, capturing standard output and standard error apart.
inline ProgramRun RunProgram(const std::string& command, const TempDir& scratch) {
  const std::string errPath = scratch.File(".stderr");
  ProgramRun run;
  FILE* pipe = popen((command + " 2>" + errPath).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = ReadFile(errPath);
  std::remove(errPath.c_str());
  return run;
}

inline std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

inline bool Executable(const char* path) {
  return access(path, X_OK) == 0;
}

// The entities ezdxf reads back, one line each: "LINE Lines x y z x y z" or "3DFACE Faces" with
// four corners, coordinates as "%.6f"; then "audit E F" with the audit's errors and fixes.
inline constexpr const char* kEzdxfScript = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    t = e.dxftype()
    if t == 'LINE':
        pts = [e.dxf.start, e.dxf.end]
    elif t == '3DFACE':
        pts = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3]
    else:
        pts = []
    print(t, e.dxf.layer, ' '.join('%.6f %.6f %.6f' % (p.x, p.y, p.z) for p in pts))
auditor = doc.audit()
print('audit', len(auditor.errors), len(auditor.fixes))
)";

// Reads the DXF with ezdxf and expects exactly these entity lines, a clean audit and nothing on
// standard error.
inline void ExpectEzdxfReads(const std::string& path, const std::vector<std::string>& entities,
                             const TempDir& scratch) {
  if (!Executable(kPython)) GTEST_SKIP() << "no " << kPython;
  const std::string script = scratch.File(".read_dxf.py");
  std::ofstream(script) << kEzdxfScript;
  const ProgramRun run =
      RunProgram(std::string(kPython) + " " + Quoted(script) + " " + Quoted(path), scratch);
  std::remove(script.c_str());
  if (run.err.find("No module named 'ezdxf'") != std::string::npos) {
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> expected = entities;
  expected.push_back("audit 0 0");
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
}

// tovrmlx3d exits 0 even after parse errors, so anything on standard error fails.
inline void ExpectTovrmlx3dReads(const std::string& path, const TempDir& scratch) {
  if (!Executable(kTovrmlx3d)) GTEST_SKIP() << "no " << kTovrmlx3d;
  const ProgramRun run =
      RunProgram(std::string(kTovrmlx3d) + " " + Quoted(path) + " >/dev/null", scratch);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << path;
}

// What the Coin3D reader counted ("faces", "texture_coordinates", "textures_on_disk", ...).
inline std::map<std::string, int> ReadWithCoin(const std::string& path, const TempDir& scratch) {
  std::map<std::string, int> counts;
#ifdef KORVANEL_COIN_READER
  const ProgramRun run =
      RunProgram(std::string(KORVANEL_COIN_READER) + " " + Quoted(path), scratch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream in(run.out);
  std::string name;
  int value;
  while (in >> name >> value) counts[name] = value;
#else
  (void)path;
  (void)scratch;
#endif
  return counts;
}

inline bool HaveCoinReader() {
#ifdef KORVANEL_COIN_READER
  return true;
#else
  return false;
#endif
}

// Both VRML readers accept the file, and Coin finds this many faces and lines, every face with
// its four texture coordinates, and this many textures on disk.
inline void ExpectVrmlReadersAccept(const std::string& path, const TempDir& scratch, int faces,
                                    int lines, int texturesOnDisk) {
  ExpectTovrmlx3dReads(path, scratch);
  if (!HaveCoinReader()) GTEST_SKIP() << "built without Coin3D";
  std::map<std::string, int> counts = ReadWithCoin(path, scratch);
  EXPECT_EQ(counts["read_errors"], 0);
  EXPECT_EQ(counts["bad_indices"], 0);
  EXPECT_EQ(counts["faces"], faces);
  EXPECT_EQ(counts["face_coordinates"], 4 * faces);
  EXPECT_EQ(counts["texture_coordinates"], 4 * faces);
  EXPECT_EQ(counts["lines"], lines);
  EXPECT_EQ(counts["textures_on_disk"], texturesOnDisk);
}

}  // namespace korvanel::test
