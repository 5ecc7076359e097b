// File > Export > glTF: the solved model as one binary glTF 2.0 file (.glb) that carries its
// textures inside, for viewers, game engines and web pages. It holds what the OBJ export holds,
// decided by the same settings (vrmlExportLines, vrmlExportPolygons, vrmlExportTexture) and the
// same skipping, and adds a camera per solved photograph.
//
// Coordinates are the model frame's (the table's, ExportFrame::Model) turned to glTF's
// conventions, metres and +Y up: (x, y, z) = (X, Z, -Y) / 1000 for model (X, Y, Z) in mm. Both
// frames are right-handed, so nothing is mirrored.
//
// Node "model" holds mesh "model" with one primitive per material:
//   lines      with vrmlExportLines, mode LINES over the solved points that end a line, welded,
//              in ascending point number; no material
//   faces      with vrmlExportTexture, one primitive per face with its own corners, TEXCOORD_0
//              and material "polygon<n>", whose base colour texture is the VRML export's planar
//              rectification as a JPEG (quality 75) in the binary chunk (t of the plane frame
//              becomes 1 - t: glTF counts rows from the top). Without textures all faces share
//              the white material "polygons" and one primitive of welded vertices.
// A quadrilateral becomes two triangles split along the diagonal that lies inside it in its own
// plane; a triangle (last two corners one point) one. Materials are double-sided and unlit
// (KHR_materials_unlit): the photographs already hold the light, as the VRML export shows them.
//
// Node "photograph <i>" per photograph with a solved camera: a perspective camera (yfov
// 2 atan(H / 2c), aspectRatio W / H, znear half the depth of the nearest solved point in front of
// it, zfar twice the largest distance from a solved camera to a solved point or another camera,
// the same for all) placed at the projection centre and turned so that it sees the model as the
// photograph does, principal point in the centre and without the lens distortion, which glTF
// cannot describe. The solver's camera looks along +Zc with +Yc up in a mirrored frame; glTF's
// looks along -z with +y up.
//
// The binary layout: one buffer in the GLB's BIN chunk, each bufferView starting at a multiple
// of 4; the JSON chunk is padded with spaces and the BIN chunk with zeros to a multiple of 4.
// asset.generator is "Korvanel <version>".
#pragma once

#include <string>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

// The command: asks for the path ("Export glTF"), then exports. Messages go through the
// document's prompts: "Unable to open file" when the file cannot be written (no partial file is
// left and a previous file stays), and the out-of-memory message for a texture size of 0 or
// less or a model too large for the format's 4 GiB (no file is created).
ExportStatus ExportGltf(const CKorvanelDoc& doc);
// The same without the dialog, for the batch tool.
ExportStatus ExportGltfToPath(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel
