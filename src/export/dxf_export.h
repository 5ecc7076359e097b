// File > Export > DXF: the solved model as a DXF drawing for CAD programs. Every line whose two
// end points are solved becomes a LINE on layer Lines, every polygon whose four corners are solved
// (and span an area) a 3DFACE on layer Faces; a triangle's fourth corner repeats its third, which
// is how DXF draws a three-sided face. The owner image plays no role.
//
// The file: an empty HEADER section, a group-999 comment, then the ENTITIES section with all
// LINEs before all 3DFACEs, each kind in list order, then EOF. Group codes and values take one
// line each, CR LF ended. Coordinates are the solver's (no model frame, no scale), written as
// X, Y, -Z with "%f" (so a Z of 0 is "-0.000000"):
//
//   0 LINE    8 Lines   10/20/30 first point   11/21/31 second point
//   0 3DFACE  8 Faces   10/20/30 .. 13/23/33 the four corners in drawing order
#pragma once

#include <string>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

// The command: asks for the path ("Export DXF"), then exports. Messages go through the
// document's prompts; memory exhaustion is caught and reported.
ExportStatus ExportDxf(const CKorvanelDoc& doc);
// The same without the dialog, for the batch tool.
ExportStatus ExportDxfToPath(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel
