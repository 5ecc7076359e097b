// The header the PLY export writes for `count` vertices, the same for every point cloud but for the
// count: what a file starts with, and where its vertices begin.
#pragma once

#include <string>

namespace korvanel::test {

inline std::string PlyHeader(int count) {
  return "ply\n"
         "format binary_little_endian 1.0\n"
         "comment File exported from Korvanel modeling software\n"
         "comment model frame, millimetres; sigma NaN where unknown\n"
         "element vertex " +
         std::to_string(count) +
         "\n"
         "property float x\n"
         "property float y\n"
         "property float z\n"
         "property uchar red\n"
         "property uchar green\n"
         "property uchar blue\n"
         "property float scalar_sigma_x\n"
         "property float scalar_sigma_y\n"
         "property float scalar_sigma_z\n"
         "end_header\n";
}

}  // namespace korvanel::test
