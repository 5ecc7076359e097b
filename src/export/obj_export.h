// File > Export > OBJ: the solved model as a Wavefront OBJ mesh with its material library (MTL)
// beside it, for programs that read no VRML. It holds what the VRML export holds, decided by the
// same settings (vrmlExportLines, vrmlExportPolygons, vrmlExportTexture) and the same skipping:
// every polygon with four solved corners spanning an area, on a photograph of the project with a
// solved camera, becomes one textured face; its texture is the planar rectification of the VRML
// export, written as <base><c as %04d>.jpg with the counter c = n - 1 of polygon n, so skipped
// polygons leave gaps in the numbering and both exports name the same texture files.
//
// Coordinates are the model frame's in millimetres, as the table shows them: ToModelFrame of the
// world point times ScaleFactor, written with "%f". The mesh is welded: one v per solved point
// that a written line or face uses, shared by all of them; texture coordinates belong to the face
// corners. A polygon whose last two corners are one point (a triangle) is a face of three. Line
// ends are CR LF. house.obj refers to house.mtl by its name:
//
//   # File exported from Korvanel modeling software
//   mtllib house.mtl
//   v x y z                 the used points in ascending point number; indices are 1-based
//   g lines                 with vrmlExportLines: an l for every line whose two ends are solved
//   l i j
//   g polygon<n>            per face: the texture coordinates of its corners from the plane
//   usemtl polygon<n>       frame, then one f over its points' v in drawing order
//   vt s t    (x3 or x4)
//   f a/ta b/tb c/tc [d/td]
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
// prompts: "Unable to open file" when the OBJ or MTL file cannot be written (the mesh, its library
// and its textures are replaced together or not at all, the mesh last), the out-of-memory message
// for a texture size of 0 or less (no file is created), and one list of the texture files that
// could not be made (the mesh and the other textures are still written).
ExportStatus ExportObj(const CKorvanelDoc& doc);
// The same without the dialog, for the batch tool.
ExportStatus ExportObjToPath(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel
