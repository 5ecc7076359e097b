// A textured plane photographed by a known camera: the oracle for the rectified textures.
//
// The plane holds the rectangle C + s a + t b, s, t in [-1, 1], with a perpendicular to b and b
// pointing down the picture. Its pattern, as a function of (s, t):
//   blue   a checkerboard of 8 x 8 squares over the rectangle, 30 or 220
//   green  128 + 90 s      (a gradient along a)
//   red    128 + 90 t      (a gradient along b)
// The photograph is rendered by casting rays through n x n sub-pixel positions per pixel (a box
// filter, as a sensor integrates), through the lens model of the camera inverted: the radial
// distortion about (PW / 2, PH / 2) of the photograph undone by fixed-point iteration, then
// K^-1 and R^T back to the world.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "image/raster_image.h"
#include "solver/camera_model.h"

namespace korvanel::test {

struct PlaneScene {
  Point3 centre{0.2, -0.1, 6.0};
  Point3 a{1.0, 0.0, 0.3};
  Point3 b{-0.06, -1.0, 0.2};  // a . b = 0

  // Drawing order: top-left, top-right, bottom-right, bottom-left of the picture.
  std::array<Point3, 4> Corners() const { return {At(-1, -1), At(1, -1), At(1, 1), At(-1, 1)}; }
  Point3 At(double s, double t) const {
    return {centre.x + s * a.x + t * b.x, centre.y + s * a.y + t * b.y,
            centre.z + s * a.z + t * b.z};
  }

  // Blue, green, red at plane coordinates (s, t).
  static void Pattern(double s, double t, double bgr[3]) {
    const int square = static_cast<int>(std::floor((s + 1) * 4) + std::floor((t + 1) * 4));
    bgr[0] = (square & 1) ? 220.0 : 30.0;
    bgr[1] = 128.0 + 90.0 * s;
    bgr[2] = 128.0 + 90.0 * t;
  }
};

namespace synthetic_detail {

inline double Dot(const Point3& p, const Point3& q) {
  return p.x * q.x + p.y * q.y + p.z * q.z;
}

inline Point3 Cross(const Point3& p, const Point3& q) {
  return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}

// R^T v for the row-major rotation r.
inline Point3 TransposedTimes(const Rotation33& r, const Point3& v) {
  return {r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z, r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
          r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z};
}

inline std::uint8_t ToByte(double v) {
  const double rounded = std::floor(v + 0.5);
  return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace synthetic_detail

// distortionCentre is the photograph's own centre unless given (to show that the other choice
// can be told apart).
inline RasterImage RenderPhotograph(const PlaneScene& scene, const CameraRecord& camera, int width,
                                    int height, int samples,
                                    const PixelPosition* distortionCentre = nullptr) {
  using namespace synthetic_detail;
  const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
  const Point3 t{camera.X0, camera.Y0, camera.Z0};
  const Point3 rtT = TransposedTimes(r, t);
  const Point3 eye{-rtT.x, -rtT.y, -rtT.z};  // -R^T t
  const Point3 normal = Cross(scene.a, scene.b);
  const double centreX = distortionCentre ? distortionCentre->x : width / 2.0;
  const double centreY = distortionCentre ? distortionCentre->y : height / 2.0;
  RasterImage photo(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum[3] = {0, 0, 0};
      for (int i = 0; i < samples; ++i) {
        for (int j = 0; j < samples; ++j) {
          // Pixel (x, y) is the value at integer position (x, y): its box is centred there.
          const double dx = x - 0.5 + (i + 0.5) / samples - centreX;
          const double dy = y - 0.5 + (j + 0.5) / samples - centreY;
          double u = dx, v = dy;
          for (int k = 0; k < 50 && (camera.k1 != 0 || camera.k2 != 0); ++k) {
            const double r2 = u * u + v * v;
            const double scale = 1.0 + r2 * (camera.k1 + camera.k2 * r2);
            const double nextU = dx / scale, nextV = dy / scale;
            const bool settled = std::fabs(nextU - u) + std::fabs(nextV - v) < 1e-9;
            u = nextU;
            v = nextV;
            if (settled) break;
          }
          const Point3 inCamera{(u + centreX - camera.imageWidth / 2) / camera.c,
                                -(v + centreY - camera.imageHeight / 2) / camera.c, 1.0};
          const Point3 direction = TransposedTimes(r, inCamera);
          const Point3 toCentre{scene.centre.x - eye.x, scene.centre.y - eye.y,
                                scene.centre.z - eye.z};
          const double lambda = Dot(normal, toCentre) / Dot(normal, direction);
          double bgr[3] = {90, 90, 90};
          if (lambda > 0) {
            const Point3 hit{eye.x + lambda * direction.x - scene.centre.x,
                             eye.y + lambda * direction.y - scene.centre.y,
                             eye.z + lambda * direction.z - scene.centre.z};
            PlaneScene::Pattern(Dot(hit, scene.a) / Dot(scene.a, scene.a),
                                Dot(hit, scene.b) / Dot(scene.b, scene.b), bgr);
          }
          for (int c = 0; c < 3; ++c) sum[c] += bgr[c];
        }
      }
      std::uint8_t* pixel = photo.PixelAt(x, y);
      for (int c = 0; c < 3; ++c) pixel[c] = ToByte(sum[c] / (samples * samples));
    }
  }
  return photo;
}

// Mean absolute difference per channel (blue, green, red) between a texture and the pattern,
// over all texels and over the interior ones: those farther than `margin` (plane units) from
// every line of the checkerboard, the rectangle's border included. planeAt(i, j) gives the plane
// coordinates that texel (i, j) shows.
struct TextureError {
  std::array<double, 3> all{0, 0, 0};
  std::array<double, 3> interior{0, 0, 0};
};

template <class PlaneAt>
TextureError CompareWithPattern(const RasterImage& texture, double margin, PlaneAt&& planeAt) {
  TextureError error;
  double interiorTexels = 0;
  auto nearLine = [&](double x) {
    const double q = (x + 1) * 4;  // lines at whole q
    return std::fabs(q - std::round(q)) < margin * 4;
  };
  for (int j = 0; j < texture.height(); ++j) {
    for (int i = 0; i < texture.width(); ++i) {
      const auto [s, t] = planeAt(i, j);
      double bgr[3];
      PlaneScene::Pattern(s, t, bgr);
      const std::uint8_t* texel = texture.PixelAt(i, j);
      const bool interior = !nearLine(s) && !nearLine(t);
      interiorTexels += interior ? 1 : 0;
      for (int c = 0; c < 3; ++c) {
        const double e = std::fabs(texel[c] - synthetic_detail::ToByte(bgr[c]));
        error.all[c] += e;
        if (interior) error.interior[c] += e;
      }
    }
  }
  const double texels = static_cast<double>(texture.width()) * texture.height();
  for (int c = 0; c < 3; ++c) {
    error.all[c] /= texels;
    error.interior[c] /= interiorTexels;
  }
  return error;
}

}  // namespace korvanel::test
