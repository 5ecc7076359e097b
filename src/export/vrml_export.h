// File > Export > VRML: the solved model as a VRML 2.0 world. Optionally one IndexedLineSet with
// every solved point and every line between solved points, and one textured IndexedFaceSet per
// complete polygon whose photograph has a solved camera. Face textures are rectified from the
// owner's photograph by the planar mapping and written as JPEG files (quality 75) beside the .wrl
// file: polygon n, visited with counter value c = n - 1, gets <base><c as %04d>.jpg, so skipped
// polygons leave gaps in the numbering. Texture coordinates come from the same plane frame.
//
// Coordinates are the solver's, written as X, Y, -Z with "%f"; line ends are CR LF. The line
// set numbers the solved points 0, 1, 2, ... in ascending point number. Each face repeats its own
// four corners (a triangle's last two are equal) with the indices 0 1 2 3 -1.
//
// Polygons are skipped (their counter values used up) when a corner is unsolved, the owner is no
// photograph of the project or has no solved camera, or the corners span no area or lie in a
// plane that cannot be fitted (one through the solver's origin), whose texture coordinates would
// not be numbers.
#pragma once

#include <string>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

// The command: asks for the path ("Export VRML"), then exports. The world and its textures are
// replaced together or not at all (ReplacingFileGroup). Messages go through the document's
// prompts: "Unable to open file" when the files cannot be written (every previous file stays),
// the out-of-memory message for a texture size of 0 or less (no file is created), and one list
// of the texture files that could not be made (the world and the other textures are still
// written).
ExportStatus ExportVrml(const CKorvanelDoc& doc);
// The same without the dialog, for the batch tool.
ExportStatus ExportVrmlToPath(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel
