// A street in strong perspective: a façade along the plane z = 0 (x from -12 to 12 m, up to
// 9 m high) over a pavement y = 0 in front of it, both of weathered stone, photographed from
// the street from two sides at a slant. Rendered with the camera model itself, so that every
// point's true position on each photograph is its projection.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "image/raster_image.h"
#include "solver/camera_model.h"

namespace korvanel::test {

inline constexpr int kStreetWidth = 800, kStreetHeight = 600;

// Value noise, bilinear between hashed lattice values, summed over three scales (metres).
inline double StreetStone(double u, double v) {
  auto hash = [](long i, long j) {
    unsigned h = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return ((h ^ (h >> 15)) & 1023u) / 1023.0;
  };
  double sum = 0.0;
  for (double cell : {0.04, 0.11, 0.37}) {
    const double x = u / cell, y = v / cell;
    const long i = static_cast<long>(std::floor(x)), j = static_cast<long>(std::floor(y));
    const double fx = x - i, fy = y - j;
    sum += (1 - fy) * ((1 - fx) * hash(i, j) + fx * hash(i + 1, j)) +
           fy * ((1 - fx) * hash(i, j + 1) + fx * hash(i + 1, j + 1));
  }
  return sum / 3.0;
}

// A camera at `centre` looking at `target` without roll.
inline CameraRecord StreetCamera(const Point3& centre, const Point3& target) {
  Point3 d = target - centre;
  d = d / Norm(d);
  CameraRecord camera;
  camera.alpha = std::asin(d.y) / kDegreesToRadians;
  camera.beta = std::atan2(-d.x, d.z) / kDegreesToRadians;
  camera.gamma = 0.0;
  const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
  camera.X0 = -(r.Get(1, 1) * centre.x + r.Get(1, 2) * centre.y + r.Get(1, 3) * centre.z);
  camera.Y0 = -(r.Get(2, 1) * centre.x + r.Get(2, 2) * centre.y + r.Get(2, 3) * centre.z);
  camera.Z0 = -(r.Get(3, 1) * centre.x + r.Get(3, 2) * centre.y + r.Get(3, 3) * centre.z);
  camera.c = FocalLengthInPixels(kStreetWidth, 24.0);
  camera.k1 = camera.k2 = 0.0;
  camera.imageWidth = kStreetWidth;
  camera.imageHeight = kStreetHeight;
  return camera;
}

// The nearest surface along a ray: its grey level, or nothing (the sky).
inline std::optional<double> StreetShade(const Point3& from, const Point3& direction) {
  double best = 1e30, shade = 0.0;
  bool hit = false;
  if (direction.z > 1e-12) {  // the façade
    const double t = -from.z / direction.z;
    const Point3 p = from + t * direction;
    if (t > 0 && std::abs(p.x) <= 12 && p.y >= 0 && p.y <= 9 && t < best) {
      best = t;
      shade = 0.25 + 0.6 * StreetStone(p.x, p.y);
      hit = true;
    }
  }
  if (direction.y < -1e-12) {  // the pavement
    const double t = -from.y / direction.y;
    const Point3 p = from + t * direction;
    if (t > 0 && p.z <= 0 && p.z >= -20 && std::abs(p.x) <= 12 && t < best) {
      best = t;
      shade = 0.15 + 0.5 * StreetStone(p.x + 100, p.z);
      hit = true;
    }
  }
  if (!hit) return std::nullopt;
  return shade;
}

inline RasterImage RenderStreet(const CameraRecord& camera) {
  RasterImage image(kStreetWidth, kStreetHeight);
  const ViewingRays rays(ProjectionValues(camera));
  for (int y = 0; y < kStreetHeight; ++y) {
    for (int x = 0; x < kStreetWidth; ++x) {
      double sum = 0.0;
      for (int s = 0; s < 4; ++s) {
        const double px = x + 0.25 + 0.5 * (s % 2), py = y + 0.25 + 0.5 * (s / 2);
        sum += StreetShade(rays.Centre(), rays.Direction(px, py)).value_or(0.8);
      }
      std::uint8_t* p = image.PixelAt(x, y);
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(255.0 * sum / 4.0));
    }
  }
  return image;
}

// The points marked on the street: a grid over the façade and the pavement.
inline std::vector<Point3> StreetPoints() {
  std::vector<Point3> points;
  for (double x = -10.5; x <= 10.5; x += 1.5) {
    for (double y = 0.6; y <= 8.5; y += 1.3) points.push_back({x, y, 0.0});
    for (double z = -1.2; z >= -9; z -= 1.9) points.push_back({x, 0.0, z});
  }
  return points;
}

}  // namespace korvanel::test
