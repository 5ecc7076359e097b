// The solved camera of one photograph: orientation in degrees, translation of the world-to-camera
// transform in solver coordinates, principal distance in pixels, two radial distortion terms and
// the picture size. The same layout holds the precisions (standard deviations) of a solved camera.
#pragma once

#include "solver/not_set.h"

namespace korvanel {

struct CameraRecord {
  double alpha = NOT_SET;  // rotation about X, degrees
  double beta = NOT_SET;   // rotation about Y, degrees
  double gamma = NOT_SET;  // rotation about Z, degrees
  double X0 = NOT_SET;     // t of Xc = R X + t, solver coordinates (the centre is -R^T t)
  double Y0 = NOT_SET;
  double Z0 = NOT_SET;
  double c = NOT_SET;            // principal distance, pixels
  double k1 = NOT_SET;           // radial distortion, r^2 term
  double k2 = NOT_SET;           // radial distortion, r^4 term
  double imageHeight = NOT_SET;  // pixels
  double imageWidth = NOT_SET;   // pixels

  static constexpr int kValueCount = 11;

  // Value k in file order: alpha, beta, gamma, X0, Y0, Z0, c, k1, k2, imageHeight, imageWidth.
  double& Value(int k) { return (&alpha)[k]; }
  double Value(int k) const { return (&alpha)[k]; }

  bool IsSolved() const { return alpha != NOT_SET; }
  // Every field back to NOT_SET, as for a camera that was never solved.
  void Clear() { *this = CameraRecord{}; }
};

static_assert(sizeof(CameraRecord) == CameraRecord::kValueCount * sizeof(double));

}  // namespace korvanel
