// File > Export > Selected Textures: one JPEG per selected polygon, rectified by the quad mapping
// (the corners stretched over the whole texture, lens distortion applied), quality 75. The path
// chosen in the dialog names the series: roof.jpg gives roof0000.jpg, roof0001.jpg, ... in its
// folder, numbered by the selected polygons in ascending polygon number; the chosen name itself is
// never written. A polygon without a solved camera gets no file but uses up its number. Numbered
// files that exist are replaced without a question, all together once every texture is written:
// a write that fails (a full disk) replaces none of them.
#pragma once

#include <string>
#include <vector>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

// The command of the image view: asks for the path ("Export selected textures"), then exports the
// polygons whose numbers are listed (in any order; repeats and numbers out of range are ignored).
// Texture files that could not be written are listed to the user once at the end (every one when
// a write failed, since none was replaced then); a texture size of 0 or less reports memory
// exhaustion and exports nothing.
ExportStatus ExportSelectedTextures(const CKorvanelDoc& doc, const std::vector<int>& polygons);
// The same without the dialog, for the batch tool.
ExportStatus ExportSelectedTexturesToPath(const CKorvanelDoc& doc, const std::vector<int>& polygons,
                                          const std::string& path);

}  // namespace korvanel
