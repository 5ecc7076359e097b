// korvanel-cli: batch access to projects for scripts, tests and benchmarks.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace korvanel::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanel-cli COMMAND ...\n"
    "  info PROJECT.kpf\n"
    "  calculate PROJECT.kpf [-o OUT.kpf] [--set NAME=VALUE]...\n"
    "  reset PROJECT.kpf [-o OUT.kpf]\n"
    "  export-dxf PROJECT.kpf OUT.dxf [--set NAME=VALUE]...\n"
    "  export-vrml PROJECT.kpf OUT.wrl [--set NAME=VALUE]...\n"
    "  export-obj PROJECT.kpf OUT.obj [--set NAME=VALUE]...\n"
    "  export-textures PROJECT.kpf OUTBASE.jpg --polygons N[,N...] [--set NAME=VALUE]...\n"
    "  table PROJECT.kpf [--set NAME=VALUE]... [--csv]\n";

struct Subcommand {
  const char* name;
  int (*run)(const Arguments& args);  // nullptr: not available yet
};

constexpr Subcommand kSubcommands[] = {
    {"info", RunInfo},
    {"calculate", RunCalculate},
    {"reset", RunReset},
    {"export-dxf", RunExportDxf},
    {"export-vrml", RunExportVrml},
    {"export-obj", RunExportObj},
    {"export-textures", RunExportTextures},
    {"table", RunTable},
};

int Usage(int status) {
  std::fprintf(status == kSuccess ? stdout : stderr, "korvanel-cli %s\n%s", KORVANEL_VERSION,
               kUsage);
  return status;
}

int Main(int argc, char** argv) {
  if (argc < 2) return Usage(kSuccess);
  const std::string command = argv[1];
  if (command == "--version" || command == "version") {
    std::printf("korvanel-cli %s\n", KORVANEL_VERSION);
    return kSuccess;
  }
  for (const Subcommand& subcommand : kSubcommands) {
    if (command != subcommand.name || subcommand.run == nullptr) continue;
    const int status = subcommand.run(Arguments(argv + 2, argv + argc));
    return status == kUsageError ? Usage(kUsageError) : status;
  }
  return Usage(kUsageError);
}

}  // namespace
}  // namespace korvanel::cli

int main(int argc, char** argv) {
  return korvanel::cli::Main(argc, argv);
}
