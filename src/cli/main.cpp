// korvanel-cli: batch access to projects for scripts, tests and benchmarks.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: korvanel-cli COMMAND ...\n"
    "  info PROJECT.kpf\n"
    "  calculate PROJECT.kpf [-o OUT.kpf] [--set NAME=VALUE]...\n"
    "  reset PROJECT.kpf [-o OUT.kpf]\n"
    "  export-dxf PROJECT.kpf OUT.dxf [--set NAME=VALUE]...\n"
    "  export-vrml PROJECT.kpf OUT.wrl [--set NAME=VALUE]...\n"
    "  export-textures PROJECT.kpf OUTBASE.jpg --polygons N[,N...] [--set NAME=VALUE]...\n"
    "  table PROJECT.kpf [--set NAME=VALUE]...\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 &&
      (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "version") == 0)) {
    std::printf("korvanel-cli %s\n", KORVANEL_VERSION);
    return 0;
  }
  std::printf("korvanel-cli %s\n%s", KORVANEL_VERSION, kUsage);
  return argc < 2 ? 0 : 2;
}
