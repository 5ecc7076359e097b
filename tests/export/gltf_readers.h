// Independent readers of exported glTF files: the Khronos glTF Validator (the npm package
// gltf-validator, a library run under node), Open Asset Import's `assimp info`, and Castle Game
// Engine's reader in Debian's view3dscene (its converter tovrmlx3d, and the viewer itself on a
// virtual display). Each check skips only when its tool is not installed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "external_readers.h"

namespace korvanel::test {

inline constexpr const char* kAssimpProgram = "/usr/bin/assimp";
inline constexpr const char* kView3dscene = "/usr/bin/view3dscene";
inline constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

// Prints "errors N", "warnings N", then one line per error or warning.
inline constexpr const char* kValidatorScript = R"(
const fs = require('fs');
const validator = require('gltf-validator');
validator.validateBytes(new Uint8Array(fs.readFileSync(process.argv[2]))).then((report) => {
  console.log('errors ' + report.issues.numErrors);
  console.log('warnings ' + report.issues.numWarnings);
  for (const m of report.issues.messages) {
    if (m.severity <= 1) console.log(m.code + ' ' + m.message + ' ' + (m.pointer || ''));
  }
}).catch((e) => { console.error(String(e)); process.exit(1); });
)";

// The first line a shell command prints, or "" when it fails.
inline std::string FirstLineOf(const std::string& command) {
  std::string line;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) line = buffer;
    if (pclose(pipe) != 0) line.clear();
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Where npm puts global packages on this machine (`npm root -g`), and node on PATH.
inline const std::string& NodeModules() {
  static const std::string folder = FirstLineOf("npm root -g");
  return folder;
}
inline const std::string& NodeProgram() {
  static const std::string program = FirstLineOf("command -v node");
  return program;
}

inline bool HaveGltfValidator() {
  return !NodeProgram().empty() && !NodeModules().empty() &&
         Exists(NodeModules() + "/gltf-validator/package.json");
}

#define SKIP_WITHOUT_GLTF_VALIDATOR()                                    \
  if (!::korvanel::test::HaveGltfValidator())                            \
  GTEST_SKIP() << "no node with gltf-validator in npm's global folder (" \
               << ::korvanel::test::NodeModules() << ")"

// The validator's report on the file: no errors and no warnings expected; `what` names the case.
inline void ExpectKhronosValid(const std::string& path, const TempDir& scratch,
                               const std::string& what = "") {
  const std::string script = scratch.File(".validate.js");
  std::ofstream(script) << kValidatorScript;
  const ProgramRun run =
      RunProgram("NODE_PATH=" + Quoted(NodeModules()) + " " + Quoted(NodeProgram()) + " " +
                     Quoted(script) + " " + Quoted(path),
                 scratch);
  std::remove(script.c_str());
  ASSERT_EQ(run.status, 0) << what << run.err;
  EXPECT_EQ(run.out.rfind("errors 0\nwarnings 0\n", 0), 0u) << what << "\n" << run.out;
}

struct AssimpInfo {
  std::map<std::string, int> counts;  // "Meshes", "Cameras", "Textures (embed.)", ...
  std::vector<std::string> problems;  // the log's warnings and errors
};

// `assimp info` with its log. Two of its post-processing steps log an error about meshes they do
// not handle whatever the file: ImproveCacheLocality for a mesh of lines, CalcTangents for one
// without texture coordinates. They say nothing about the file and are left out.
inline AssimpInfo ReadAssimpInfo(const std::string& path, const TempDir& scratch) {
  AssimpInfo info;
  const ProgramRun run =
      RunProgram(std::string(kAssimpProgram) + " info " + Quoted(path) + " -l", scratch);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Warn") ||
        (line.starts_with("Error") &&
         line.find("This algorithm works on triangle meshes only") == std::string::npos &&
         line.find("Failed to compute tangents; need UV data") == std::string::npos)) {
      info.problems.push_back(line);
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || line.starts_with(" ")) continue;
    std::istringstream value(line.substr(colon + 1));
    int n = 0;
    if (value >> n) info.counts[line.substr(0, colon)] = n;
  }
  return info;
}

// view3dscene on a virtual display of its own: loads the file, looks through the viewpoint of
// that index and saves what it shows as `png`. It reports a file it cannot load on standard output
// and still exits 0, so the text comes back for the caller to check. Its log, and the shader cache
// of the display's OpenGL, go into the scratch folder, not the user's.
inline ProgramRun ShowInView3dscene(const std::string& path, int viewpoint, const std::string& png,
                                    const TempDir& scratch) {
  const std::string home = Quoted(scratch.File(".home"));
  // xvfb-run -a takes the first free display from 99 on, and two runs started together can take
  // the same one: this process starts its search at a number of its own.
  const std::string display = std::to_string(200 + getpid() % 5000);
  return RunProgram("HOME=" + home + " XDG_CONFIG_HOME=" + home + " XDG_CACHE_HOME=" + home +
                        " MESA_SHADER_CACHE_DISABLE=true " + kXvfbRun + " -a -n " + display +
                        " -s '-screen 0 640x480x24' " + kView3dscene + " " + Quoted(path) +
                        " --geometry 320x240 --viewpoint " + std::to_string(viewpoint) +
                        " --screenshot 0 " + Quoted(png),
                    scratch);
}

}  // namespace korvanel::test
