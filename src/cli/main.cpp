// korvanel-cli: batch access to projects for scripts, tests and benchmarks.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"

namespace korvanel::cli {
namespace {

// Dispatches the command line to a subcommand and turns the result into the exit status. Run
// answers help and version itself; otherwise it looks the first argument up in kSubcommands and
// passes the remaining ones to the function found there. Usage errors, whether found in Run or
// returned by a subcommand, end with the usage text on standard error. Main closes standard output
// last and lets a failure there count.
constexpr const char* kUsage =
    "usage: korvanel-cli COMMAND ...\n"
    "  info PROJECT.kpf\n"
    "  new PROJECT.kpf PHOTO... [--focal-mm F]\n"
    "  import-marks PROJECT.kpf MARKS.csv [-o OUT.kpf]\n"
    "  find-targets PROJECT.kpf [--dictionary NAME] [--first-point N] [--mark centre|corners]\n"
    "        [--min-size PX] [-o OUT.kpf]\n"
#ifdef KORVANEL_PRINT_TARGETS
    "  print-targets OUT.pdf --dictionary NAME --ids A-B --size-mm S [--first-point N]\n"
#endif
    "  calculate PROJECT.kpf [-o OUT.kpf] [--set NAME=VALUE]...\n"
    "  reset PROJECT.kpf [-o OUT.kpf]\n"
    "  frame PROJECT.kpf [--origin P] [--x-axis L] [--y-axis L] [--z-axis L] [--scale L=MM]\n"
    "        [-o OUT.kpf]\n"
    "  control PROJECT.kpf [--clear] [--import FILE.csv] [--point N=X,Y,Z[,SXY,SZ][,check]]...\n"
    "        [--distance A-B=MM[,S][,check]]... [--system TEXT] [-o OUT.kpf]\n"
    "  import-gcp PROJECT.kpf GCP.txt [-o OUT.kpf]\n"
    "  export-gcp PROJECT.kpf OUT.txt\n"
    "  report PROJECT.kpf [--set NAME=VALUE]... [--csv]\n"
    "  export-dxf PROJECT.kpf OUT.dxf [--set NAME=VALUE]...\n"
    "  export-vrml PROJECT.kpf OUT.wrl [--set NAME=VALUE]...\n"
    "  export-obj PROJECT.kpf OUT.obj [--set NAME=VALUE]...\n"
    "  export-gltf PROJECT.kpf OUT.glb [--set NAME=VALUE]...\n"
    "  export-ply PROJECT.kpf OUT.ply\n"
    "  export-colmap PROJECT.kpf OUTDIR\n"
    "  export-textures PROJECT.kpf OUTBASE.jpg --polygons N[,N...] [--set NAME=VALUE]...\n"
    "  table PROJECT.kpf [--set NAME=VALUE]... [--csv]\n"
    "  propose PROJECT.kpf [--points N[,N...]] [--accept] [-o OUT.kpf]\n"
    "A command on a project takes --photo-dir DIR (any number) to look there for photographs\n"
    "missing from their stored paths.\n";

// Run skips a row whose function is null, so its name is then reported as an unknown command.
struct Subcommand {
  const char* name;
  int (*run)(const Arguments& args);  // nullptr: not available yet
};

// Nothing ties this table to kUsage, so a new command needs an entry in both. print-targets sits
// under the same macro in each, so a build without it neither lists nor runs it.
constexpr Subcommand kSubcommands[] = {
    {"info", RunInfo},
    {"new", RunNew},
    {"import-marks", RunImportMarks},
    {"find-targets", RunFindTargets},
#ifdef KORVANEL_PRINT_TARGETS
    {"print-targets", RunPrintTargets},
#endif
    {"calculate", RunCalculate},
    {"reset", RunReset},
    {"frame", RunFrame},
    {"control", RunControl},
    {"report", RunReport},
    {"import-gcp", RunImportGcp},
    {"export-gcp", RunExportGcp},
    {"export-dxf", RunExportDxf},
    {"export-vrml", RunExportVrml},
    {"export-obj", RunExportObj},
    {"export-gltf", RunExportGltf},
    {"export-ply", RunExportPly},
    {"export-colmap", RunExportColmap},
    {"export-textures", RunExportTextures},
    {"table", RunTable},
    {"propose", RunPropose},
};

std::string VersionLine() {
  return std::string("korvanel-cli ") + KORVANEL_VERSION + "\n";
}

std::string UsageText() {
  return VersionLine() + kUsage;
}

// A usage error: the usage on standard error, where a script's log shows it.
int UsageError() {
  std::fputs(UsageText().c_str(), stderr);
  return kUsageError;
}

int Run(int argc, char** argv) {
  // Keeps argv[1] from being read when no command was given.
  if (argc < 2) return UsageError();
  const std::string command = argv[1];
  // Help that was asked for is a result: it goes to standard output and succeeds, unlike the same
  // text after a usage error.
  if (command == "--help" || command == "-h" || command == "help") {
    return WriteStandardOutput(UsageText()) ? kSuccess : kFailure;
  }
  if (command == "--version" || command == "version") {
    return WriteStandardOutput(VersionLine()) ? kSuccess : kFailure;
  }
  for (const Subcommand& subcommand : kSubcommands) {
    if (command != subcommand.name || subcommand.run == nullptr) continue;
    // The program and command names are dropped: for "frame a.kpf --origin 4" RunFrame gets a.kpf,
    // --origin and 4.
    const int status = subcommand.run(Arguments(argv + 2, argv + argc));
    // A subcommand only returns kUsageError; the usage text is printed here, after any explanation
    // it wrote itself.
    return status == kUsageError ? UsageError() : status;
  }
  std::fprintf(stderr, "korvanel-cli: unknown command %s\n", command.c_str());
  return UsageError();
}

int Main(int argc, char** argv) {
  const int status = Run(argc, argv);
  // Output still buffered could fail only now; that fails the command too.
  const bool closed = CloseStandardOutput();
  // Only a success is turned into a failure. An earlier error keeps its own status, so a usage
  // error is still reported as one when the close fails too.
  return status == kSuccess && !closed ? kFailure : status;
}

}  // namespace
}  // namespace korvanel::cli

int main(int argc, char** argv) {
  return korvanel::cli::Main(argc, argv);
}
