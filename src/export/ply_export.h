// File > Export > Point Cloud: the solved world points as a binary PLY file, for point cloud
// programs. One vertex per solved point in ascending point number (1 .. the highest point
// number, as the table lists them), little-endian, with these properties:
//
//   x y z                  float   the model frame in mm, as the table and the OBJ export
//   red green blue         uchar   the point's colour (point_colour.h)
//   scalar_sigma_x scalar_sigma_y scalar_sigma_z
//                          float   the precisions in mm, scaled but not turned, as the table
//                                  shows them; NaN where the calculation gave none
//
// The precisions carry the prefix "scalar_" because point cloud editors keep only the extra
// vertex properties so named and drop the others as they read the file.
//
// The header's lines end in LF, as the format has them:
//
//   ply
//   format binary_little_endian 1.0
//   comment File exported from Korvanel modeling software
//   comment model frame, millimetres; sigma NaN where unknown
//   element vertex N
//   property float x ... property float scalar_sigma_z
//   end_header
#pragma once

#include <string>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

// The command: asks for the path ("Export Point Cloud"), then exports. "Unable to open file"
// when the file cannot be written (no partial file is left and a previous file stays).
ExportStatus ExportPointCloud(const CKorvanelDoc& doc);
// The same without the dialog, for the batch tool.
ExportStatus ExportPointCloudToPath(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel
