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
// export-gltf PROJECT.kpf OUT.glb [--set NAME=VALUE]... and export-ply PROJECT.kpf OUT.ply.
int RunExportGltf(const Arguments& args);
int RunExportPly(const Arguments& args);
int RunExportTextures(const Arguments& args);

// export-colmap PROJECT.kpf OUTDIR: the solved cameras as a COLMAP text model in OUTDIR; prints
// the folder to give COLMAP as --image_path.
int RunExportColmap(const Arguments& args);

// new PROJECT.kpf PHOTO... [--focal-mm F]: a project of these photographs, saved only when all
// were added and PROJECT.kpf does not exist. import-marks PROJECT.kpf MARKS.csv [-o OUT.kpf]:
// marks from photograph,point,x,y rows; nothing is changed when a row is bad.
int RunNew(const Arguments& args);
int RunImportMarks(const Arguments& args);

// find-targets PROJECT.kpf [--dictionary NAME] [--first-point N] [--mark centre|corners]
// [--min-size PX] [-o OUT.kpf]: the coded targets of every photograph as marks, then saved.
int RunFindTargets(const Arguments& args);
// print-targets OUT.pdf --dictionary NAME --ids A-B --size-mm S [--first-point N]: a sheet of
// those markers to print, with a scale bar. Built only with Qt.
int RunPrintTargets(const Arguments& args);

// frame PROJECT.kpf [--origin P] [--x-axis L] [--y-axis L] [--z-axis L] [--scale L=MM]
// [-o OUT.kpf]: sets the model frame and scale and saves; nothing is saved on a refusal.
int RunFrame(const Arguments& args);

// control PROJECT.kpf [--clear] [--import FILE.csv]... [--point N=X,Y,Z[,SXY,SZ][,check]]...
// [--distance A-B=MM[,S][,check]]... [--system TEXT] [-o OUT.kpf]: the control points and
// distances, saved; nothing is saved when a CSV row is bad.
int RunControl(const Arguments& args);
// report PROJECT.kpf [--set NAME=VALUE]... [--csv]: the model against its control points, check
// points and distances.
int RunReport(const Arguments& args);
// import-gcp PROJECT.kpf GCP.txt [-o OUT.kpf]: marks and control points from a gcp_list.txt,
// saved; nothing changes when a line is bad. export-gcp PROJECT.kpf OUT.txt: the marks of the
// control points as a gcp_list.txt.
int RunImportGcp(const Arguments& args);
int RunExportGcp(const Arguments& args);

// table PROJECT.kpf [--set NAME=VALUE]... [--csv]: the table viewer's cells, in aligned columns
// or as one CSV line per table row.
int RunTable(const Arguments& args);

// propose PROJECT.kpf [--points N[,N...]] [--accept] [-o OUT.kpf]: the proposed position of each
// point on every photograph where it is not marked, one CSV row each; --accept sets the accepted
// ones and saves.
int RunPropose(const Arguments& args);

}  // namespace korvanel::cli
