// The subcommands of korvanel-cli. Each takes the arguments after its name and returns the exit
// status: 0 success, 1 the operation failed, 2 a usage error.
#pragma once

#include <string>
#include <vector>

namespace korvanel::cli {

using Arguments = std::vector<std::string>;

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsageError = 2;

// info PROJECT.kpf: the photographs and the counts of a project.
int RunInfo(const Arguments& args);

// calculate PROJECT.kpf [-o OUT.kpf] [--set NAME=VALUE]...: Model > Calculate, then save; fails
// when photograph 1 has no camera afterwards. reset PROJECT.kpf [-o OUT.kpf]: Reset Calculation.
int RunCalculate(const Arguments& args);
int RunReset(const Arguments& args);

// export-dxf PROJECT.kpf OUT.dxf, export-vrml PROJECT.kpf OUT.wrl, export-obj PROJECT.kpf OUT.obj
// and export-textures PROJECT.kpf OUTBASE.jpg --polygons N[,N...], each with [--set NAME=VALUE]...
int RunExportDxf(const Arguments& args);
int RunExportVrml(const Arguments& args);
int RunExportObj(const Arguments& args);
int RunExportTextures(const Arguments& args);

// frame PROJECT.kpf [--origin P] [--x-axis L] [--y-axis L] [--z-axis L] [--scale L=MM]
// [-o OUT.kpf]: sets the model frame and scale and saves; nothing is saved on a refusal.
int RunFrame(const Arguments& args);

// table PROJECT.kpf [--set NAME=VALUE]... [--csv]: the table viewer's cells, in aligned columns
// or as one CSV line per table row.
int RunTable(const Arguments& args);

}  // namespace korvanel::cli
