// File > Export > Point Cloud: the solved world points as a binary PLY file, for point cloud
// programs. One vertex per solved point in ascending point number (1 .. the highest point
// number, as the table lists them), little-endian, with these properties:
//
//   x y z                  float   the model frame in mm, as the table and the OBJ export
//   red green blue         uchar   the mean colour of the photographs at the point's marks
//   sigma_x sigma_y sigma_z float  the precisions in mm, scaled but not turned, as the table
//                                  shows them; NaN where the calculation gave none
//
// A mark's colour is the photograph's pixel at the mark rounded to the nearest pixel; marks
// outside their photograph count for nothing, and a point without any mark inside a photograph
// is mid-grey (128 128 128). Each channel's mean is rounded to the nearest byte, halves up.
//
// The header's lines end in LF, as the format has them:
//
//   ply
//   format binary_little_endian 1.0
//   comment File exported from Korvanel modeling software
//   comment model frame, millimetres; sigma NaN where unknown
//   element vertex N
//   property float x ... property float sigma_z
//   end_header
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "export/export_file.h"

namespace korvanel {

class CKorvanelDoc;

inline constexpr std::array<std::uint8_t, 3> kUnseenPointColour{128, 128, 128};

// The command: asks for the path ("Export Point Cloud"), then exports. "Unable to open file"
// when the file cannot be written (no partial file is left and a previous file stays).
ExportStatus ExportPointCloud(const CKorvanelDoc& doc);
// The same without the dialog, for the batch tool.
ExportStatus ExportPointCloudToPath(const CKorvanelDoc& doc, const std::string& path);

// The red, green and blue of a point, as the file holds them.
std::array<std::uint8_t, 3> PointColour(const CKorvanelDoc& doc, int point);

}  // namespace korvanel
