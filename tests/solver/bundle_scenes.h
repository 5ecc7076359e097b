// Helpers for the bundle-adjustment tests: a stand-in for the initial orientation that starts
// each attempt near the scene's truth, and comparisons of a solved workspace with the truth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/bundle_adjustment.h"
#include "solver/calc_workspace.h"
#include "solver/calculation_pass.h"
#include "solver/camera_model.h"
#include "solver/orientation.h"
#include "solver/scene_fixture.h"
#include "solver/uniform_random.h"

namespace korvanel {

// Orients the listed photographs with their true cameras, and sets every point marked on two
// of them to its true position, each moved by up to the given amounts (a new draw per call, so
// every attempt starts elsewhere). Photograph 1 goes to the origin exactly, as the real
// orientation puts it.
struct TruthOrientation {
  const Scene* scene = nullptr;
  std::vector<int> images;   // photographs to orient; 1 must be among them
  double angleNoise = 0.3;   // degrees
  double shiftNoise = 0.01;  // solver units, translations and points
  std::uint64_t seed = 7;
  int calls = 0;
  // Applied after the draw: change the start (a mirrored model, a broken camera, ...).
  std::function<void(CalcWorkspace&)> then;

  void operator()(CalcWorkspace& ws) {
    test::SeededRandom random(seed + static_cast<std::uint64_t>(calls++));
    std::set<int> oriented(images.begin(), images.end());
    for (int i : images) {
      const CameraRecord& truth = scene->camera(i);
      CameraRecord& camera = ws.cameras[i - 1];
      if (i == 1) {
        camera.alpha = camera.beta = camera.gamma = 0.0;
        camera.X0 = camera.Y0 = camera.Z0 = 0.0;
        continue;
      }
      camera.alpha = truth.alpha + random.Symmetric(angleNoise);
      camera.beta = truth.beta + random.Symmetric(angleNoise);
      camera.gamma = truth.gamma + random.Symmetric(angleNoise);
      camera.X0 = truth.X0 + random.Symmetric(shiftNoise);
      camera.Y0 = truth.Y0 + random.Symmetric(shiftNoise);
      camera.Z0 = truth.Z0 + random.Symmetric(shiftNoise);
    }
    for (int p = 1; p <= ws.highestPoint; ++p) {
      int seen = 0;
      for (int i : oriented) seen += ws.IsMarked(i, p) ? 1 : 0;
      if (seen < 2 || p > scene->pointCount()) continue;
      const Point3& truth = scene->point(p);
      ws.worldX[p - 1] = truth.x + random.Symmetric(shiftNoise);
      ws.worldY[p - 1] = truth.y + random.Symmetric(shiftNoise);
      ws.worldZ[p - 1] = truth.z + random.Symmetric(shiftNoise);
    }
    if (then) then(ws);
  }
};

inline std::vector<int> FirstImages(int count) {
  std::vector<int> images;
  for (int i = 1; i <= count; ++i) images.push_back(i);
  return images;
}

// Largest difference between the solved and the true exterior orientation of the oriented
// photographs: rotation matrix elements (the angles of one rotation are not unique) and
// translations in solver units.
inline double CameraError(const CalcWorkspace& ws, const Scene& scene) {
  double worst = 0.0;
  for (int i = 1; i <= scene.imageCount(); ++i) {
    if (!ws.IsOriented(i)) continue;
    const CameraRecord& solved = ws.cameras[i - 1];
    const CameraRecord& truth = scene.camera(i);
    const Rotation33 a = RotationValues(solved.alpha, solved.beta, solved.gamma);
    const Rotation33 b = RotationValues(truth.alpha, truth.beta, truth.gamma);
    for (int k = 0; k < 9; ++k) worst = std::max(worst, std::abs(a.m[k] - b.m[k]));
    for (int j = 3; j < 6; ++j) worst = std::max(worst, std::abs(solved.Value(j) - truth.Value(j)));
  }
  return worst;
}

// Largest coordinate difference of the set world points from the truth.
inline double PointError(const CalcWorkspace& ws, const Scene& scene) {
  double worst = 0.0;
  for (int p = 1; p <= scene.pointCount(); ++p) {
    if (!ws.IsWorldPointSet(p)) continue;
    const Point3& t = scene.point(p);
    worst = std::max({worst, std::abs(ws.worldX[p - 1] - t.x), std::abs(ws.worldY[p - 1] - t.y),
                      std::abs(ws.worldZ[p - 1] - t.z)});
  }
  return worst;
}

// The first result in which two workspaces differ: a camera field or its precision, a world
// point's coordinate or precision, or the variance of unit weight; "" when every one is equal.
inline std::string WorkspaceDifference(const CalcWorkspace& a, const CalcWorkspace& b) {
  const auto differ = [](const std::string& what, double x, double y) {
    char text[96];
    std::snprintf(text, sizeof text, ": %.17g against %.17g", x, y);
    return what + text;
  };
  for (int i = 0; i < CalcWorkspace::kMaxImages; ++i)
    for (int k = 0; k < CameraRecord::kValueCount; ++k) {
      const std::string field = std::to_string(i + 1) + " field " + std::to_string(k);
      const CameraRecord &ca = a.cameras[i], &cb = b.cameras[i];
      if (ca.Value(k) != cb.Value(k)) return differ("camera " + field, ca.Value(k), cb.Value(k));
      const CameraRecord &sa = a.cameraSigmas[i], &sb = b.cameraSigmas[i];
      if (sa.Value(k) != sb.Value(k))
        return differ("sigma of camera " + field, sa.Value(k), sb.Value(k));
    }
  const std::pair<const char*, const std::vector<double> CalcWorkspace::*> points[] = {
      {"X", &CalcWorkspace::worldX},       {"Y", &CalcWorkspace::worldY},
      {"Z", &CalcWorkspace::worldZ},       {"sigma X", &CalcWorkspace::sigmaX},
      {"sigma Y", &CalcWorkspace::sigmaY}, {"sigma Z", &CalcWorkspace::sigmaZ}};
  for (int p = 0; p < CalcWorkspace::kMaxPoints; ++p)
    for (const auto& [name, values] : points)
      if ((a.*values)[p] != (b.*values)[p])
        return differ(std::string(name) + " of point " + std::to_string(p + 1), (a.*values)[p],
                      (b.*values)[p]);
  if (a.sigma0Squared != b.sigma0Squared)
    return differ("sigma0 squared", a.sigma0Squared, b.sigma0Squared);
  return "";
}

// Reprojection distances of every observation, pixels.
inline std::vector<double> ReprojectionErrors(const CalcWorkspace& ws) {
  std::vector<double> errors;
  for (int i = 1; i <= ws.highestImage; ++i) {
    if (!ws.IsOriented(i)) continue;
    const CameraProjection camera = PrepareProjection(ws.cameras[i - 1]);
    for (int p = 1; p <= ws.highestPoint; ++p) {
      if (!ws.IsWorldPointSet(p) || !ws.IsMarked(i, p)) continue;
      const std::size_t k = CalcWorkspace::ImageIndex(i, p);
      const PixelPosition q =
          ProjectPoint(camera, {ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]});
      errors.push_back(std::hypot(q.x - ws.imageX[k], q.y - ws.imageY[k]));
    }
  }
  return errors;
}

// The benchmark's scenes: photographs spread evenly over 60 degrees round the points (at
// most 20 degrees apart), marks moved by up to `noise` pixels. The initial orientation starts
// from angles within +-90 degrees; pairs from all round the object are beyond its reach.
inline SceneOptions SpreadScene(int cameras, int points, double noise) {
  SceneOptions options;
  options.cameraCount = cameras;
  options.pointCount = points;
  options.stepDegrees = cameras > 1 ? std::min(20.0, 60.0 / (cameras - 1)) : 20.0;
  options.pixelNoise = noise;
  return options;
}

// 7 x 196 at 0.84 px (uniform noise of +-1.455 px) from 180 degrees round the points, c = 500
// pixels, the points numbered in a shuffled order: the size and kind of project whose usual
// calculation can end with every point behind one photograph.
inline Scene WideShuffledScene(std::uint64_t seed) {
  SceneOptions options = SpreadScene(7, 196, 1.455);
  options.stepDegrees = 30.0;
  options.c = 500.0;
  options.seed = seed;
  return ShuffledPoints(MakeScene(options), seed * 31 + 7);
}

// Keeps each mark with probability `fraction`, the same marks on every machine.
inline std::function<bool(int, int)> RandomVisibility(double fraction, std::uint64_t seed = 99) {
  if (fraction >= 1.0) return {};
  return [fraction, seed](int image, int point) {
    test::SeededRandom random(seed ^ (static_cast<std::uint64_t>(image) << 32) ^
                              static_cast<std::uint64_t>(point));
    return random.Next() < fraction;
  };
}

// The sum of squares and the number of marks of the minimum the calculation pass reaches when
// it starts at the truth: the right model of marks with noise.
struct TruthMinimum {
  double sumOfSquares = NAN;
  int observations = 0;

  // Whether a solved workspace holds that model (or one with more marks in it, or lower).
  bool HeldBy(const CalcWorkspace& ws) const {
    if (ws.observationCount != observations) return ws.observationCount > observations;
    return ws.sumOfSquares <= sumOfSquares * (1.0 + 1e-6);
  }
};

inline TruthMinimum MinimumFromTruth(const Scene& scene,
                                     const std::function<void(CalcWorkspace&)>& put) {
  auto ws = std::make_unique<CalcWorkspace>();
  put(*ws);
  TruthOrientation truth;
  truth.scene = &scene;
  truth.images = FirstImages(scene.imageCount());
  truth.angleNoise = truth.shiftNoise = 0.0;
  RunCalculationPass(*ws, truth);
  if (!ws->IsOriented(1)) return {};
  return {ws->sumOfSquares, ws->observationCount};
}

inline bool NothingSolved(const CalcWorkspace& ws) {
  for (int i = 1; i <= CalcWorkspace::kMaxImages; ++i)
    if (ws.IsOriented(i)) return false;
  for (int p = 1; p <= CalcWorkspace::kMaxPoints; ++p)
    if (ws.worldX[p - 1] != NOT_SET || ws.worldY[p - 1] != NOT_SET || ws.worldZ[p - 1] != NOT_SET)
      return false;
  return true;
}

}  // namespace korvanel
