// The camera many tests start from: at the world origin looking along +Z (all angles 0), no
// distortion, so that world (X, Y, Z) appears at (W/2 + c X / Z, H/2 - c Y / Z).
#pragma once

#include "solver/camera_record.h"

namespace korvanel::test {

// A W x H photograph (pixels) with principal distance c (pixels).
inline CameraRecord CameraAtOrigin(double width, double height, double c) {
  CameraRecord camera;
  camera.alpha = camera.beta = camera.gamma = 0.0;
  camera.X0 = camera.Y0 = camera.Z0 = 0.0;
  camera.c = c;
  camera.k1 = camera.k2 = 0.0;
  camera.imageWidth = width;
  camera.imageHeight = height;
  return camera;
}

}  // namespace korvanel::test
