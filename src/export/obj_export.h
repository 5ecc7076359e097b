// File > Export > OBJ: the solved model as a Wavefront OBJ mesh with its material library (MTL)
// beside it, for programs that read no VRML. It holds what the VRML export holds, decided by the
// same settings (vrmlExportLines, vrmlExportPolygons, vrmlExportTexture) and the same skipping:
// every polygon with four solved corners spanning an area, on a photograph of the project with a
// solved camera, becomes one textured face; its texture is the planar rectification of the VRML
// export, written as <base><c as %04d>.jpg with the counter c = n - 1 of polygon n, so skipped
// polygons leave gaps in the numbering and both exports name the same texture files.
//
// Coordinates are the solver's, written as X, Y, -Z with "%f" (the VRML file's numbers); line
// ends are CR LF. house.obj refers to house.mtl by its name:
//
//   # File exported from Korvanel modeling software
//   mtllib house.mtl
//   g lines                 with vrmlExportLines: every solved point as a v, in ascending point
//   v X Y -Z                number, then an l for every line whose two ends are solved
//   l i j
//   g polygon<n>            per face: its own four corners (a triangle's last two equal) and
//   usemtl polygon<n>       their texture coordinates from the plane frame, then one f in
//   v X Y -Z  (x4)          drawing order. Indices are 1-based over the whole file.
//   vt s t    (x4)
//   f a/a b/b c/c d/d
//
// house.mtl has one material polygon<n> per face, white (Ka, Kd 1 1 1, illum 1) and with
// vrmlExportTexture its map_Kd texture file name. OBJ has no two-sided faces: readers that cull
// back faces show a face from the side on which its corners run counter-clockwise.
#pragma once

#include <string>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

// The MTL file that goes with an OBJ file: the OBJ path's extension replaced by ".mtl"
// ("/out/house.obj" -> "/out/house.mtl"), or ".mtl" appended when that would be the OBJ file
// itself.
std::string MaterialLibraryPath(const std::string& objPath);

// The command: asks for the path ("Export OBJ"), then exports. Messages go through the document's
// prompts: "Unable to open file" when the OBJ or MTL file cannot be written (neither is left
// partly written; the library is replaced first, the mesh last), the out-of-memory message for a
// texture size of 0 or less (no file is created), and one list of the texture files that could not
// be written (the mesh itself is still written).
ExportStatus ExportObj(const CKorvanelDoc& doc);
// The same without the dialog, for the batch tool.
ExportStatus ExportObjToPath(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel
