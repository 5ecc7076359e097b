// The plane of a polygon and a rectangular frame in it, from which the VRML export takes both its
// rectified texture and its texture coordinates (the 3D renderer fits the same plane).
//
// FitPlane solves a x + b y + c z + 1 = 0 in the least-squares sense over the points,
//   (a, b, c)^T = (A^T A)^-1 (A^T e),   A = rows (X, Y, Z),   e = (-1, ..., -1)^T,
// and scales (a, b, c, 1) to a unit normal. A plane through the origin cannot be represented
// (d = 1 is built in), and collinear points make A^T A singular; the inversion makes no
// singularity test, so both give a frame that is not finite (FrameIsUsable tells).
//
// The frame: O is corner 0 projected onto the plane, U points to corner 1's projection, V = n x U.
// minU .. maxU and minV .. maxV bound the corners (starting from 0, the origin's own value).
// Texture coordinates run s = 0 .. 1 from minU to maxU and t = 1 .. 0 from minV to maxV, so t = 1
// is the top row of the texture.
#pragma once

#include <array>
#include <span>

#include "solver/camera_model.h"

namespace korvanel {

// a x + b y + c z + d = 0 with (a, b, c) of unit length.
struct Plane {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
};

Plane FitPlane(std::span<const Point3> points);

struct PlaneFrame {
  Point3 normal;  // the plane's unit normal (a, b, c)
  Point3 origin;  // O
  Point3 u;       // U, unit
  Point3 v;       // V = n x U
  double minU = 0.0;
  double maxU = 0.0;
  double minV = 0.0;
  double maxV = 0.0;
};

struct TexturePosition {
  double s = 0.0;
  double t = 0.0;
};

PlaneFrame ComputePlaneFrame(const std::array<Point3, 4>& corners, const Plane& plane);

// (s, t) of a corner in the frame.
TexturePosition TextureCoordinate(const PlaneFrame& frame, const Point3& corner);

// Whether the frame and the corners' texture coordinates are finite and the frame has extent in
// both directions; a polygon whose plane cannot be fitted fails this.
bool FrameIsUsable(const PlaneFrame& frame, const std::array<Point3, 4>& corners);

// Whether the four corners span an area: not all on one line (or in one point). Edges whose
// angle is below about 1e-12 radians count as parallel, so corners collinear up to rounding
// span none.
bool SpansArea(const std::array<Point3, 4>& corners);

}  // namespace korvanel
