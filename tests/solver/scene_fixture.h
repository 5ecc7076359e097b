// A small synthetic scene for the solver's tests: N cameras looking at a ball of M world points
// from around it, with the cameras' records and the points' exact (or noisy) projections.
//
// The scene is built in the solver frame: camera 1 sits at the origin with angles 0 and looks
// along +Z at the ball's centre; camera k is turned (k - 1) steps about the ball (beta), with a
// small alternating tilt (alpha) and roll (gamma), and keeps the ball's centre on its optical
// axis at the same distance. With unitBaseline the whole scene is scaled so that the
// translations of cameras 1 and 2 are one unit apart, the adjustment's datum.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "solver/calc_workspace.h"
#include "solver/camera_model.h"
#include "solver/camera_record.h"
#include "support/random.h"

namespace korvanel {

struct SceneOptions {
  int cameraCount = 3;
  int pointCount = 20;
  double distance = 10.0;     // ball centre to every camera, before scaling
  double ballRadius = 1.5;    // points lie inside this ball
  double stepDegrees = 20.0;  // beta between neighbouring cameras
  double tiltDegrees = 6.0;   // |alpha| of cameras 2, 3, ..., alternating in sign
  double rollDegrees = 4.0;   // |gamma| of cameras 2, 3, ..., alternating in sign
  double c = 1000.0;          // pixels
  double k1 = 0.0;            // 1/pixel^2
  double k2 = 0.0;            // 1/pixel^4
  int imageWidth = 640;       // pixels
  int imageHeight = 480;      // pixels
  bool unitBaseline = true;   // scale so that |t2 - t1| = 1 (needs two cameras)
  double pixelNoise = 0.0;    // marks move by up to this many pixels in x and y, uniformly
  std::uint64_t seed = 20240611;
};

struct Scene {
  std::vector<CameraRecord> cameras;              // [i - 1]: the camera of photograph i
  std::vector<Point3> points;                     // [p - 1]: world point of point number p
  std::vector<std::vector<PixelPosition>> marks;  // [i - 1][p - 1]: marked position, pixels
  Point3 ballCentre;

  int imageCount() const { return static_cast<int>(cameras.size()); }
  int pointCount() const { return static_cast<int>(points.size()); }
  const CameraRecord& camera(int image) const { return cameras[image - 1]; }
  const Point3& point(int number) const { return points[number - 1]; }
  const PixelPosition& mark(int image, int number) const { return marks[image - 1][number - 1]; }
};

inline Scene MakeScene(const SceneOptions& options = {}) {
  Scene scene;
  test::SeededRandom random(options.seed);
  const double d = options.distance;
  Point3 centre{0.0, 0.0, d};

  std::vector<Point3> centres;  // projection centres
  for (int k = 1; k <= options.cameraCount; ++k) {
    CameraRecord camera;
    const double sign = (k % 2 == 0) ? 1.0 : -1.0;
    camera.alpha = k == 1 ? 0.0 : sign * options.tiltDegrees;
    camera.beta = (k - 1) * options.stepDegrees;
    camera.gamma = k == 1 ? 0.0 : -sign * options.rollDegrees;
    // The optical axis in world coordinates is row 3 of R; the centre sits d behind the ball.
    const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
    centres.push_back(
        {centre.x - d * r.Get(3, 1), centre.y - d * r.Get(3, 2), centre.z - d * r.Get(3, 3)});
    camera.c = options.c;
    camera.k1 = options.k1;
    camera.k2 = options.k2;
    camera.imageWidth = options.imageWidth;
    camera.imageHeight = options.imageHeight;
    scene.cameras.push_back(camera);
  }
  centres[0] = {0.0, 0.0, 0.0};  // exactly, whatever the rounding above

  double scale = 1.0;
  if (options.unitBaseline && options.cameraCount >= 2) {
    const Point3& c2 = centres[1];
    scale = 1.0 / std::sqrt(c2.x * c2.x + c2.y * c2.y + c2.z * c2.z);
  }
  auto scaled = [scale](const Point3& p) { return Point3{p.x * scale, p.y * scale, p.z * scale}; };
  scene.ballCentre = scaled(centre);

  for (int k = 0; k < options.cameraCount; ++k) {
    CameraRecord& camera = scene.cameras[static_cast<std::size_t>(k)];
    const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
    const Point3 o = scaled(centres[static_cast<std::size_t>(k)]);
    // t = -R O
    camera.X0 = -(r.Get(1, 1) * o.x + r.Get(1, 2) * o.y + r.Get(1, 3) * o.z);
    camera.Y0 = -(r.Get(2, 1) * o.x + r.Get(2, 2) * o.y + r.Get(2, 3) * o.z);
    camera.Z0 = -(r.Get(3, 1) * o.x + r.Get(3, 2) * o.y + r.Get(3, 3) * o.z);
  }

  const double radius = options.ballRadius;
  while (static_cast<int>(scene.points.size()) < options.pointCount) {
    const Point3 offset{random.Symmetric(radius), random.Symmetric(radius),
                        random.Symmetric(radius)};
    if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z > radius * radius) continue;
    scene.points.push_back(scaled({centre.x + offset.x, centre.y + offset.y, centre.z + offset.z}));
  }

  for (const CameraRecord& camera : scene.cameras) {
    const CameraProjection projection = PrepareProjection(camera);
    std::vector<PixelPosition> marks;
    for (const Point3& p : scene.points) {
      PixelPosition m = ProjectPoint(projection, p);
      if (options.pixelNoise > 0.0) {
        m.x += random.Symmetric(options.pixelNoise);
        m.y += random.Symmetric(options.pixelNoise);
      }
      marks.push_back(m);
    }
    scene.marks.push_back(std::move(marks));
  }
  return scene;
}

// The scene with its points numbered in a shuffled order, as a user's numbering has it.
inline Scene ShuffledPoints(const Scene& scene, std::uint64_t seed) {
  std::vector<int> order(static_cast<std::size_t>(scene.pointCount()));
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  test::SeededRandom random(seed);
  for (std::size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[random.Bits() % k]);
  Scene shuffled = scene;
  for (std::size_t p = 0; p < order.size(); ++p) {
    shuffled.points[p] = scene.points[static_cast<std::size_t>(order[p])];
    for (std::size_t i = 0; i < scene.marks.size(); ++i)
      shuffled.marks[i][p] = scene.marks[i][static_cast<std::size_t>(order[p])];
  }
  return shuffled;
}

// Puts every photograph's focal length, size and marks into the workspace, as Calculate does,
// and with withCameras also the true cameras. `marked`, when given, picks the marks to put
// (image number, point number), e.g. to let photographs share only some points.
inline void PutScene(const Scene& scene, CalcWorkspace& workspace, bool withCameras,
                     const std::function<bool(int, int)>& marked = {}) {
  for (int i = 1; i <= scene.imageCount(); ++i) {
    const CameraRecord& camera = scene.camera(i);
    workspace.PutFocalLengthPixels(i, camera.c);
    workspace.PutImageSize(i, static_cast<int>(camera.imageWidth),
                           static_cast<int>(camera.imageHeight));
    for (int p = 1; p <= scene.pointCount(); ++p)
      if (!marked || marked(i, p))
        workspace.PutImagePoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
    if (withCameras) workspace.PutCamera(i, camera);
  }
}

// A workspace holding the scene's photographs and the marks `marked` picks (all by default), no
// cameras, and running as in a calculation.
inline std::unique_ptr<CalcWorkspace> MakeWorkspace(
    const Scene& scene, const std::function<bool(int, int)>& marked = {}) {
  auto ws = std::make_unique<CalcWorkspace>();
  PutScene(scene, *ws, false, marked);
  ws->running = true;
  return ws;
}

// The exterior orientation of a photograph as the orientation solves for it: alpha, beta, gamma
// (degrees), X0, Y0, Z0: the first six of CameraRecord::Value.
using Pose = std::array<double, 6>;

inline Pose PoseOf(const CameraRecord& c) {
  return {c.alpha, c.beta, c.gamma, c.X0, c.Y0, c.Z0};
}

inline void SetPose(CameraRecord& c, const Pose& x) {
  for (int k = 0; k < 6; ++k) c.Value(k) = x[static_cast<std::size_t>(k)];
}

// The camera turned half round its own x axis on its centre: what it saw in front of it lies
// behind it.
inline CameraRecord TurnedRound(const CameraRecord& camera) {
  Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
  for (int k = 3; k < 9; ++k) r.m[k] = -r.m[k];
  const std::array<double, 3> angles = AnglesOfRotation(r);
  CameraRecord turned = camera;
  turned.alpha = angles[0], turned.beta = angles[1], turned.gamma = angles[2];
  turned.Y0 = -camera.Y0;
  turned.Z0 = -camera.Z0;
  return turned;
}

// Puts world point p at X, its precisions left as they are.
inline void SetWorldPoint(CalcWorkspace& ws, int p, const Point3& X) {
  ws.worldX[p - 1] = X.x;
  ws.worldY[p - 1] = X.y;
  ws.worldZ[p - 1] = X.z;
}

// The mark on photograph i of point p as the workspace holds it: whether its x is set, and x, y.
inline bool XSet(const CalcWorkspace& ws, int i, int p) {
  return ws.imageX[CalcWorkspace::ImageIndex(i, p)] != NOT_SET;
}

inline double MarkX(const CalcWorkspace& ws, int i, int p) {
  return ws.imageX[CalcWorkspace::ImageIndex(i, p)];
}

inline double MarkY(const CalcWorkspace& ws, int i, int p) {
  return ws.imageY[CalcWorkspace::ImageIndex(i, p)];
}

// A narrow view of a shallow object, the trap of the depth-reversed model: photographs 2.5
// degrees apart at 40 times the object's radius, c = 4000 pixels (a 9-degree field of view).
inline SceneOptions NarrowViewOptions(int cameras, int points, double noise, std::uint64_t seed) {
  SceneOptions o;
  o.cameraCount = cameras;
  o.pointCount = points;
  o.pixelNoise = noise;
  o.distance = 40.0;
  o.ballRadius = 1.0;
  o.stepDegrees = 2.5;
  o.c = 4000.0;
  o.seed = seed;
  return o;
}

// Whether the mark of point p on photograph i falls inside the picture, as a user would have it.
inline std::function<bool(int, int)> InsidePicture(const Scene& scene) {
  return [&scene](int i, int p) {
    const PixelPosition& m = scene.mark(i, p);
    const CameraRecord& c = scene.camera(i);
    return m.x >= 0 && m.x < c.imageWidth && m.y >= 0 && m.y < c.imageHeight;
  };
}

// The marks of every point on every camera of the scene, each moved by up to `noise` pixels in x
// and y, drawn camera by camera.
inline void ObserveWithNoise(Scene& scene, double noise, test::SeededRandom& random) {
  for (const CameraRecord& camera : scene.cameras) {
    const CameraProjection projection = PrepareProjection(camera);
    std::vector<PixelPosition> marks;
    for (const Point3& p : scene.points) {
      PixelPosition m = ProjectPoint(projection, p);
      m.x += random.Symmetric(noise);
      m.y += random.Symmetric(noise);
      marks.push_back(m);
    }
    scene.marks.push_back(std::move(marks));
  }
}

// A camera moving forward along its viewing direction, as from a vehicle: photograph k one
// baseline further than k - 1 with a small sideways wobble and turns of up to 2 degrees, focal
// lengths near 400 pixels, points ahead of the last photograph at depths from 2 to 100 baselines
// (most of them near), marked where they fall inside the 640 x 480 picture.
struct ForwardOptions {
  int cameraCount = 5;
  int pointCount = 300;
  double pixelNoise = 1.0;
  std::uint64_t seed = 1;
  // Points far ahead (farDepth baselines and more) that only two neighbouring photographs see,
  // as a few distant features matched once along a road: their rays are parallel up to the
  // noise. They come after the others, whose draws they leave as they were.
  int farPoints = 0;
  double farDepth = 1e4;
};

inline Scene ForwardMotionScene(const ForwardOptions& options) {
  Scene scene;
  test::SeededRandom random(options.seed);
  for (int k = 0; k < options.cameraCount; ++k) {
    CameraRecord camera;
    camera.alpha = k == 0 ? 0.0 : random.Symmetric(2.0);
    camera.beta = k == 0 ? 0.0 : random.Symmetric(2.0);
    camera.gamma = k == 0 ? 0.0 : random.Symmetric(1.0);
    camera.c = k == 0 ? 400.0 : 400.0 + random.Symmetric(20.0);
    camera.k1 = camera.k2 = 0.0;
    camera.imageWidth = 640;
    camera.imageHeight = 480;
    const Point3 o{0.05 * std::sin(k * 0.7), 0.02 * std::cos(k * 0.3), static_cast<double>(k)};
    const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
    camera.X0 = k == 0 ? 0.0 : -(r.Get(1, 1) * o.x + r.Get(1, 2) * o.y + r.Get(1, 3) * o.z);
    camera.Y0 = k == 0 ? 0.0 : -(r.Get(2, 1) * o.x + r.Get(2, 2) * o.y + r.Get(2, 3) * o.z);
    camera.Z0 = k == 0 ? 0.0 : -(r.Get(3, 1) * o.x + r.Get(3, 2) * o.y + r.Get(3, 3) * o.z);
    scene.cameras.push_back(camera);
  }
  const double last = options.cameraCount - 1;
  while (scene.pointCount() < options.pointCount) {
    const double depth = 2.0 + 98.0 * std::pow(random.Next(), 2.0);
    scene.points.push_back(
        {random.Symmetric(0.6) * depth, random.Symmetric(0.45) * depth, last + depth});
  }
  ObserveWithNoise(scene, options.pixelNoise, random);
  for (int n = 0; n < options.farPoints; ++n) {
    const double depth = options.farDepth * (1.0 + 4.0 * random.Next());
    const Point3 point{random.Symmetric(0.3) * depth, random.Symmetric(0.2) * depth, last + depth};
    scene.points.push_back(point);
    // Seen by photographs k and k + 1 only; elsewhere its mark lies off the picture.
    const int k = n % std::max(1, options.cameraCount - 1);
    for (int i = 0; i < options.cameraCount; ++i) {
      PixelPosition m{-1.0, -1.0};
      if (i == k || i == k + 1) {
        m = ProjectPoint(PrepareProjection(scene.cameras[static_cast<std::size_t>(i)]), point);
        m.x += random.Symmetric(options.pixelNoise);
        m.y += random.Symmetric(options.pixelNoise);
      }
      scene.marks[static_cast<std::size_t>(i)].push_back(m);
    }
  }
  return scene;
}

// The cameras of a pair side by side: photograph 2 one baseline to the right of photograph 1,
// turned `convergeDegrees` towards it, focal length c on 1600 x 1200 pixels.
inline void PutSideBySidePair(Scene& scene, double c, double convergeDegrees) {
  for (int k = 0; k < 2; ++k) {
    CameraRecord camera;
    camera.alpha = camera.gamma = 0.0;
    camera.beta = k == 0 ? 0.0 : -convergeDegrees;
    camera.c = c;
    camera.k1 = camera.k2 = 0.0;
    camera.imageWidth = 1600;
    camera.imageHeight = 1200;
    // The centre (k, 0, 0): t = -R O.
    const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
    camera.X0 = -r.Get(1, 1) * k;
    camera.Y0 = -r.Get(2, 1) * k;
    camera.Z0 = -r.Get(3, 1) * k;
    scene.cameras.push_back(camera);
  }
}

// Whether X lies in front of every camera of the scene and inside its picture.
inline bool SeenByEvery(const Scene& scene, const Point3& X) {
  for (const CameraRecord& camera : scene.cameras) {
    const ProjectedPosition m = ProjectPointWithDepth(PrepareProjection(camera), X);
    if (!(m.w > 0.0 && m.x >= 0.0 && m.x < camera.imageWidth && m.y >= 0.0 &&
          m.y < camera.imageHeight))
      return false;
  }
  return true;
}

// Two photographs of a plant from a stereo rig: photograph 2 one baseline to the right of
// photograph 1, turned `convergeDegrees` towards it, 300 points in a block at depths from 3.5 to
// 6.5 baselines seen by both, c = 1200 pixels on 1600 x 1200, marks moved by up to 1.5 pixels.
// Two marks on photograph 2 are a feature matcher's mismatches, moved `mismatch` pixels across
// the epipolar lines (a mismatch along them only changes the point's depth and no residual
// shows it): points kStereoMismatches.
inline constexpr int kStereoMismatches[2] = {41, 171};

struct StereoOptions {
  double pixelNoise = 1.5;
  double convergeDegrees = 5.0;
  double mismatch[2] = {50.0, 70.0};  // pixels, upwards and downwards
  std::uint64_t seed = 1;
};

inline Scene StereoPairScene(const StereoOptions& options) {
  Scene scene;
  test::SeededRandom random(options.seed);
  PutSideBySidePair(scene, 1200.0, options.convergeDegrees);
  while (scene.pointCount() < 300) {
    const Point3 X{0.5 + random.Symmetric(2.0), random.Symmetric(1.5), 5.0 + random.Symmetric(1.5)};
    if (SeenByEvery(scene, X)) scene.points.push_back(X);
  }
  ObserveWithNoise(scene, options.pixelNoise, random);
  scene.marks[1][kStereoMismatches[0] - 1].y -= options.mismatch[0];
  scene.marks[1][kStereoMismatches[1] - 1].y += options.mismatch[1];
  return scene;
}

// Two photographs of a plant close to a wide-angle camera: photograph 2 one baseline to the right
// of photograph 1, turned `convergeDegrees` towards it, c = 500 pixels on 1600 x 1200 (a field of
// view of 116 degrees), 300 points at depths from 2 to 6 baselines (denser near), marks moved by
// up to 0.25 pixels. Two marks on photograph 2 are mismatches moved to the right along the
// epipolar lines, `mismatch` pixels: more than the points' parallax, so that their rays meet
// behind the photographs and no depth in front of both fits them. Points kPlantMismatches.
inline constexpr int kPlantMismatches[2] = {41, 171};

struct PlantOptions {
  double pixelNoise = 0.25;
  double convergeDegrees = 5.0;
  double mismatch[2] = {250.0, 175.0};  // pixels, along +x
  std::uint64_t seed = 1;
};

inline Scene PlantPairScene(const PlantOptions& options) {
  Scene scene;
  test::SeededRandom random(options.seed);
  constexpr double kNear = 2.0, kFar = 6.0;
  PutSideBySidePair(scene, 500.0, options.convergeDegrees);
  while (scene.pointCount() < 300) {
    const double depth = kNear * std::pow(kFar / kNear, random.Next());
    const Point3 X{0.5 + random.Symmetric(0.6) * depth, random.Symmetric(0.5) * depth, depth};
    if (SeenByEvery(scene, X)) scene.points.push_back(X);
  }
  ObserveWithNoise(scene, options.pixelNoise, random);
  for (int k = 0; k < 2; ++k) scene.marks[1][kPlantMismatches[k] - 1].x += options.mismatch[k];
  return scene;
}

// Forward motion over ten photographs of 400 points with 2 pixels of noise, and 12 points 1e5 to
// 5e5 baselines ahead seen by two photographs each: the adjustment drives those out until its
// system is singular.
inline ForwardOptions FarPointsOptions(std::uint64_t seed) {
  ForwardOptions options;
  options.cameraCount = 10;
  options.pointCount = 400;
  options.pixelNoise = 2.0;
  options.farPoints = 12;
  options.farDepth = 1e5;
  options.seed = seed;
  return options;
}

}  // namespace korvanel
