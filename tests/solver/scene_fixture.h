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

// 40 photographs round a small ball of 5000 points, every point on every photograph: the ball's
// marks fill a box of 3 to 5 % of each 640 x 480 picture (c = 1000 pixels, the ball 10 units
// away, radius 0.48 to 0.60 by seed), 1 pixel of noise.
inline SceneOptions SmallBallOptions(std::uint64_t seed) {
  SceneOptions o;
  o.cameraCount = 40;
  o.pointCount = 5000;
  o.stepDegrees = 60.0 / 39.0;
  o.ballRadius = 0.48 + 0.03 * static_cast<double>(seed % 5);
  o.pixelNoise = 1.0;
  o.seed = seed;
  return o;
}

// Photographs taken walking round a car: a box 4.5 long, 1.5 high and 1.8 wide standing on the
// ground, the photographs on a ring 3 to 4 units from its sides at eye height, aimed at its middle
// (c = 1000 pixels on 1600 x 1200). Points lie on its top, sides and ends, and a photograph sees
// a point only on a face turned towards it (not grazing) and inside its picture; a few points far
// off in the background (100 to 1000 units) are seen wherever they fall in the picture. Each
// photograph's marks move by up to 1 to 2 pixels. The frame is photograph 1's, scaled so that
// photographs 1 and 2 stand one unit apart.
struct VehicleOptions {
  int cameraCount = 40;
  int pointCount = 5000;
  int backgroundPoints = 20;
  std::uint64_t seed = 1;
};

inline Scene VehicleScene(const VehicleOptions& options) {
  Scene scene;
  test::SeededRandom random(options.seed);
  const double half[3] = {2.25, 0.75, 0.9};
  const Point3 middle{0.0, 0.75, 0.0};
  auto sub = [](const Point3& a, const Point3& b) {
    return Point3{a.x - b.x, a.y - b.y, a.z - b.z};
  };
  auto dot = [](const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto cross = [](const Point3& a, const Point3& b) {
    return Point3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto unit = [&](const Point3& a) {
    const double n = std::sqrt(dot(a, a));
    return Point3{a.x / n, a.y / n, a.z / n};
  };

  // Centres and rotations in the car's frame (y up).
  std::vector<Point3> centres;
  std::vector<Rotation33> rotations;
  for (int k = 0; k < options.cameraCount; ++k) {
    const double angle = 2.0 * M_PI * k / options.cameraCount + random.Symmetric(0.02);
    const double gap = 3.5 + random.Symmetric(0.5);
    const Point3 centre{(half[0] + gap) * std::cos(angle), 1.6 + random.Symmetric(0.15),
                        (half[2] + gap) * std::sin(angle)};
    const Point3 aim{middle.x + random.Symmetric(0.3), middle.y + random.Symmetric(0.1),
                     middle.z + random.Symmetric(0.1)};
    const Point3 z = unit(sub(aim, centre));
    const Point3 x = unit(cross({0.0, 1.0, 0.0}, z));
    const Point3 y = cross(z, x);
    centres.push_back(centre);
    rotations.push_back({{x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z}});
  }

  // Points on the five faces off the ground, by area: the top, the ends (x), the sides (z).
  struct Face {
    int axis;
    double sign;
    double area;
  };
  const Face faces[] = {{1, 1.0, 4.0 * half[0] * half[2]},
                        {0, 1.0, 4.0 * half[1] * half[2]},
                        {0, -1.0, 4.0 * half[1] * half[2]},
                        {2, 1.0, 4.0 * half[0] * half[1]},
                        {2, -1.0, 4.0 * half[0] * half[1]}};
  double total = 0.0;
  for (const Face& f : faces) total += f.area;
  std::vector<Point3> normals;
  while (scene.pointCount() < options.pointCount) {
    double pick = random.Next() * total;
    const Face* face = &faces[0];
    for (const Face& f : faces)
      if ((pick -= f.area) < 0.0) {
        face = &f;
        break;
      }
    double c[3];
    for (int a = 0; a < 3; ++a) c[a] = random.Symmetric(half[a]);
    c[face->axis] = face->sign * half[face->axis];
    scene.points.push_back({middle.x + c[0], middle.y + c[1], middle.z + c[2]});
    double n[3] = {0.0, 0.0, 0.0};
    n[face->axis] = face->sign;
    normals.push_back({n[0], n[1], n[2]});
  }
  for (int b = 0; b < options.backgroundPoints; ++b) {
    const double distance = 100.0 + 900.0 * random.Next();
    const double angle = 2.0 * M_PI * random.Next();
    scene.points.push_back(
        {distance * std::cos(angle), 30.0 * random.Next(), distance * std::sin(angle)});
    normals.push_back({0.0, 0.0, 0.0});
  }

  // Into photograph 1's frame, X' = R1 (X - C1) / s, s the distance of photographs 1 and 2.
  const Rotation33& r1 = rotations[0];
  const double s = options.cameraCount > 1
                       ? std::sqrt(dot(sub(centres[1], centres[0]), sub(centres[1], centres[0])))
                       : 1.0;
  auto toFrame = [&](const Point3& X) {
    const Point3 d = sub(X, centres[0]);
    return Point3{(r1.m[0] * d.x + r1.m[1] * d.y + r1.m[2] * d.z) / s,
                  (r1.m[3] * d.x + r1.m[4] * d.y + r1.m[5] * d.z) / s,
                  (r1.m[6] * d.x + r1.m[7] * d.y + r1.m[8] * d.z) / s};
  };
  for (int k = 0; k < options.cameraCount; ++k) {
    const Rotation33& rk = rotations[static_cast<std::size_t>(k)];
    Rotation33 r;  // Rk R1ᵀ
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r.m[i * 3 + j] = rk.m[i * 3] * r1.m[j * 3] + rk.m[i * 3 + 1] * r1.m[j * 3 + 1] +
                         rk.m[i * 3 + 2] * r1.m[j * 3 + 2];
    CameraRecord camera;
    const std::array<double, 3> angles = AnglesOfRotation(r);
    camera.alpha = k == 0 ? 0.0 : angles[0];
    camera.beta = k == 0 ? 0.0 : angles[1];
    camera.gamma = k == 0 ? 0.0 : angles[2];
    camera.c = 1000.0;
    camera.k1 = camera.k2 = 0.0;
    camera.imageWidth = 1600;
    camera.imageHeight = 1200;
    const Rotation33 rv = RotationValues(camera.alpha, camera.beta, camera.gamma);
    const Point3 o = toFrame(centres[static_cast<std::size_t>(k)]);
    camera.X0 = k == 0 ? 0.0 : -(rv.Get(1, 1) * o.x + rv.Get(1, 2) * o.y + rv.Get(1, 3) * o.z);
    camera.Y0 = k == 0 ? 0.0 : -(rv.Get(2, 1) * o.x + rv.Get(2, 2) * o.y + rv.Get(2, 3) * o.z);
    camera.Z0 = k == 0 ? 0.0 : -(rv.Get(3, 1) * o.x + rv.Get(3, 2) * o.y + rv.Get(3, 3) * o.z);
    scene.cameras.push_back(camera);
  }

  // A face seen at less than this cosine is too oblique to match points on.
  constexpr double kFacing = 0.2;
  for (int k = 0; k < options.cameraCount; ++k) {
    const CameraRecord& camera = scene.cameras[static_cast<std::size_t>(k)];
    const CameraProjection projection = PrepareProjection(camera);
    const double noise = 1.0 + random.Next();
    std::vector<PixelPosition> marks;
    for (int p = 0; p < scene.pointCount(); ++p) {
      const Point3& X = scene.points[static_cast<std::size_t>(p)];
      const Point3& n = normals[static_cast<std::size_t>(p)];
      const Point3 toCamera = sub(centres[static_cast<std::size_t>(k)], X);
      const bool background = n.x == 0.0 && n.y == 0.0 && n.z == 0.0;
      const bool facing = background || dot(n, unit(toCamera)) > kFacing;
      const Point3 Xf = toFrame(X);
      const ProjectedPosition m = ProjectPointWithDepth(projection, Xf);
      PixelPosition mark{-1.0, -1.0};
      if (facing && m.w > 0.0) {
        mark = {m.x + random.Symmetric(noise), m.y + random.Symmetric(noise)};
        if (!(mark.x >= 0.0 && mark.x < camera.imageWidth && mark.y >= 0.0 &&
              mark.y < camera.imageHeight))
          mark = {-1.0, -1.0};
      }
      marks.push_back(mark);
    }
    scene.marks.push_back(std::move(marks));
  }
  for (Point3& X : scene.points) X = toFrame(X);
  return scene;
}

}  // namespace korvanel
