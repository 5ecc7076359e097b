// A project the 3D viewer has something to draw in: a square face of side 2 at depth 5 before a
// solved camera at the world origin, marked on photograph 1.
#pragma once

#include "model/korvanel_doc.h"
#include "support/camera_at_origin.h"

namespace korvanel::test {

inline void AddFaceBeforeCamera(CKorvanelDoc& doc) {
  doc.imageCount = 1;
  doc.cameras[0] = CameraAtOrigin(640, 480, 400);
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    doc.SetWorldPoint(k + 1, corners[k][0], corners[k][1], 5.0, 0, 0, 0);
    doc.SetPoint(1, k + 1, 320 + 80 * corners[k][0], 240 - 80 * corners[k][1]);
  }
  doc.AddPolygon(1, {1, 2, 3, 4});
}

}  // namespace korvanel::test
