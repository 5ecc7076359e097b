// What the calculation benchmarks share: the clock, the peak memory, and the command line that
// picks their scenes (--scenes=5x200,10x1000 --visibility=100,60).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace korvanel::bench {

// Seconds since the first call.
inline double Now() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// VmHWM, the peak resident memory since the last reset, in MB.
inline double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

struct SceneSize {
  int cameras, points;
};

struct SceneChoice {
  std::vector<SceneSize> sizes = {{5, 200}, {10, 1000}, {20, 3000}, {40, 5000}};
  std::vector<int> visibilities = {100, 60};  // percent
};

inline std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> items;
  std::string item;
  for (const char* c = text;; ++c) {
    if (*c == ',' || *c == '\0') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*c == '\0') break;
    } else {
      item += *c;
    }
  }
  return items;
}

// False after printing the usage.
inline bool ParseSceneArguments(int argc, char** argv, SceneChoice& choice) {
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--scenes=", 9) == 0) {
      choice.sizes.clear();
      for (const std::string& s : SplitList(argv[a] + 9)) {
        SceneSize size{};
        if (std::sscanf(s.c_str(), "%dx%d", &size.cameras, &size.points) == 2)
          choice.sizes.push_back(size);
      }
    } else if (std::strncmp(argv[a], "--visibility=", 13) == 0) {
      choice.visibilities.clear();
      for (const std::string& s : SplitList(argv[a] + 13))
        choice.visibilities.push_back(std::atoi(s.c_str()));
    } else {
      std::fprintf(stderr, "usage: %s [--scenes=5x200,...] [--visibility=100,60]\n", argv[0]);
      return false;
    }
  }
  return true;
}

}  // namespace korvanel::bench
