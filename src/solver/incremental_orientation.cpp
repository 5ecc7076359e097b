#include "solver/incremental_orientation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "solver/bundle_adjustment.h"
#include "solver/camera_model.h"
#include "solver/damped_adjustment.h"
#include "solver/orientation_fallback.h"
#include "solver/relative_residuals.h"

namespace korvanel {
namespace {

// Damped iterations of a refinement: enough to take out what the direct solutions left. The
// model is refined after each of the first kRefineEach photographs, then each time it has grown
// by a fifth: a resection needs good points, not a model refined just before it, and 40
// photographs of 5000 points refined after each took 25 seconds.
constexpr int kGrowingIterations = 10;
constexpr int kRefineEach = 6;
// A point is placed again only when that lowers the sum of its squared distances by this much,
// pixels²: what the adjustment leaves is a minimum already, up to rounding.
constexpr double kPlacedBetter = 1.0;
// A linear triangulation that leaves a mark further than this is searched along its ray instead,
// over depths from kNearestDepth to kFarthestDepth baselines in kDepthSteps geometric steps.
constexpr double kFittingMark = 4.0;  // pixels
constexpr double kNearestDepth = 0.05;
constexpr double kFarthestDepth = 1e4;
constexpr int kDepthSteps = 120;
// The translation from the known points: passes, and the marks kept after the first (within this
// many pixels, or this many times the median distance).
constexpr int kTranslationIterations = 4;
constexpr double kKeptDistance = 5.0;
constexpr double kKeptMedians = 3.0;
// Degrees of median parallax from which a first pair counts as wide enough (FirstPartners).
constexpr double kEnoughParallax = 5.0;

int LastImage(const CalcWorkspace& ws) {
  return std::min(ws.highestImage, CalcWorkspace::kMaxImages);
}

int LastPoint(const CalcWorkspace& ws) {
  return std::min(ws.highestPoint, CalcWorkspace::kMaxPoints);
}

// a x = b for a 3 x 3 system by Cramer's rule; false when singular.
bool Solve3(const double a[3][3], const double b[3], double x[3]) {
  auto det3 = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double det = det3(a);
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
  for (int c = 0; c < 3; ++c) {
    double m[3][3];
    for (int s = 0; s < 3; ++s)
      for (int t = 0; t < 3; ++t) m[s][t] = t == c ? b[s] : a[s][t];
    x[c] = det3(m) / det;
  }
  return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

// The point from every oriented photograph that marks it: two rows (u P3 - P1, v P3 - P2) per
// photograph, each scaled to unit length, solved for the inhomogeneous point.
bool Triangulate(const CalcWorkspace& ws, const std::vector<Projection34>& projections, int p,
                 Point3& out) {
  double a[3][3] = {}, b[3] = {};
  int views = 0;
  for (int i = 1; i <= LastImage(ws); ++i) {
    if (!ws.IsOriented(i) || !ws.IsMarked(i, p)) continue;
    const std::size_t k = CalcWorkspace::ImageIndex(i, p);
    const Projection34& m = projections[i - 1];
    for (int row = 0; row < 2; ++row) {
      const double uv = row == 0 ? ws.imageX[k] : ws.imageY[k];
      double r[4];
      for (int j = 0; j < 4; ++j) r[j] = uv * m.Get(3, j + 1) - m.Get(row + 1, j + 1);
      const double norm = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      if (!(norm > 0.0)) continue;
      for (double& v : r) v /= norm;
      for (int s = 0; s < 3; ++s) {
        for (int t = 0; t < 3; ++t) a[s][t] += r[s] * r[t];
        b[s] -= r[s] * r[3];
      }
    }
    ++views;
  }
  if (views < 2) return false;
  double x[3];
  if (!Solve3(a, b, x)) return false;
  out = {x[0], x[1], x[2]};
  return true;
}

// The pixel position of x (no distortion); false when x is not in front of the camera.
bool Pixel(const Projection34& p, const Point3& x, double& u, double& v) {
  const HomogeneousPoint h = ProjectHomogeneous(p, x);
  if (!(h.w > 0.0)) return false;
  u = h.x / h.w;
  v = h.y / h.w;
  return true;
}

// The direction of the viewing ray of point p's mark in photograph i's own frame (no
// distortion): Zc = 1.
std::array<double, 3> CameraDirection(const CalcWorkspace& ws, int i, int p) {
  const CameraRecord& c = ws.cameras[i - 1];
  const std::size_t k = CalcWorkspace::ImageIndex(i, p);
  return {(ws.imageX[k] - c.imageWidth * 0.5) / c.c, -(ws.imageY[k] - c.imageHeight * 0.5) / c.c,
          1.0};
}

// The point on the viewing ray of its mark in photograph i at `depth` in front of it.
Point3 OnRay(const CalcWorkspace& ws, int i, int p, double depth) {
  const CameraRecord& c = ws.cameras[i - 1];
  const std::array<double, 3> d = CameraDirection(ws, i, p);
  const Rotation33 r = RotationValues(c.alpha, c.beta, c.gamma);
  const double t[3] = {c.X0, c.Y0, c.Z0};
  // X = Rᵀ (depth d - t).
  double x[3];
  for (int j = 1; j <= 3; ++j) {
    x[j - 1] = 0.0;
    for (int m = 1; m <= 3; ++m) x[j - 1] += r.Get(m, j) * (depth * d[m - 1] - t[m - 1]);
  }
  return {x[0], x[1], x[2]};
}

// Sum of squared reprojection distances of point p at x over the oriented photographs marking
// it, pixels² (no distortion); infinite when it is behind one of them.
double ReprojectionCost(const CalcWorkspace& ws, const std::vector<Projection34>& projections,
                        int p, const Point3& x, double* largest = nullptr) {
  double sum = 0.0, worst = 0.0;
  for (int i = 1; i <= LastImage(ws); ++i) {
    if (!ws.IsOriented(i) || !ws.IsMarked(i, p)) continue;
    double u, v;
    if (!Pixel(projections[i - 1], x, u, v)) return HUGE_VAL;
    const std::size_t k = CalcWorkspace::ImageIndex(i, p);
    const double d2 =
        (u - ws.imageX[k]) * (u - ws.imageX[k]) + (v - ws.imageY[k]) * (v - ws.imageY[k]);
    sum += d2;
    worst = std::max(worst, d2);
  }
  if (largest != nullptr) *largest = std::sqrt(worst);
  return sum;
}

// Which of point p's rays SearchAlongRay follows.
enum class Rays { kFirst, kFirstAndLast };

// The best depth along point p's first ray (and its last: the ray of the highest oriented
// photograph marking it), in x when it lowers cost. Along one ray the point carries that mark's
// noise to every other photograph: moving forward, a point near the direction of travel that the
// last photographs pass closely is off by tens of pixels in them at its true depth along the
// first ray, and the far end of the search fits better (measured: placed at 1e4 baselines instead
// of 41, and driven out to 1e14 by the adjustment); along the last ray it fits at its depth.
void SearchAlongRay(const CalcWorkspace& ws, const std::vector<Projection34>& projections, int p,
                    Point3& x, double& cost, Rays rays = Rays::kFirst) {
  int first = 0, last = 0;
  for (int i = 1; i <= LastImage(ws); ++i)
    if (ws.IsOriented(i) && ws.IsMarked(i, p)) {
      if (first == 0) first = i;
      last = i;
    }
  if (first == 0) return;
  for (const int along : {first, last}) {
    if (along == last && (rays == Rays::kFirst || last == first)) break;
    for (int step = 0; step <= kDepthSteps; ++step) {
      const double depth = kNearestDepth * std::pow(kFarthestDepth / kNearestDepth,
                                                    static_cast<double>(step) / kDepthSteps);
      const Point3 candidate = OnRay(ws, along, p, depth);
      const double c = ReprojectionCost(ws, projections, p, candidate);
      if (c < cost) {
        cost = c;
        x = candidate;
      }
    }
  }
}

std::vector<Projection34> Projections(const CalcWorkspace& ws) {
  std::vector<Projection34> projections(static_cast<std::size_t>(LastImage(ws)));
  for (int i = 1; i <= LastImage(ws); ++i)
    if (ws.IsOriented(i)) projections[i - 1] = ProjectionValues(ws.cameras[i - 1]);
  return projections;
}

}  // namespace

int PlacePointsAgain(CalcWorkspace& ws) {
  const std::vector<Projection34> projections = Projections(ws);
  int moved = 0;
  for (int p = 1; p <= LastPoint(ws); ++p) {
    if (!ws.IsWorldPointSet(p)) continue;
    Point3 x{ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]};
    double cost = ReprojectionCost(ws, projections, p, x);
    const double before = cost;
    Point3 linear;
    if (Triangulate(ws, projections, p, linear)) {
      const double c = ReprojectionCost(ws, projections, p, linear);
      if (c < cost) {
        cost = c;
        x = linear;
      }
    }
    SearchAlongRay(ws, projections, p, x, cost, Rays::kFirstAndLast);
    if (!(cost < before - kPlacedBetter)) continue;
    ws.worldX[p - 1] = x.x;
    ws.worldY[p - 1] = x.y;
    ws.worldZ[p - 1] = x.z;
    ++moved;
  }
  return moved;
}

namespace {

// Every point marked on two or more oriented photographs and not yet set. The linear solution is
// kept where it lies in front of every photograph and fits each mark; otherwise (too little
// parallax for the linear solution, as for far points seen along the direction of travel) the
// best depth along the point's first ray is searched, so that the adjustment starts it in front
// of every camera: it cannot move a point across a camera's focal plane.
void TriangulateNewPoints(CalcWorkspace& ws) {
  const int last = LastImage(ws);
  const std::vector<Projection34> projections = Projections(ws);
  for (int p = 1; p <= LastPoint(ws); ++p) {
    if (ws.IsWorldPointSet(p)) continue;
    Point3 x;
    const bool linear = Triangulate(ws, projections, p, x);
    double largest = HUGE_VAL;
    double cost = linear ? ReprojectionCost(ws, projections, p, x, &largest) : HUGE_VAL;
    if (!linear && cost == HUGE_VAL) {
      int views = 0;
      for (int i = 1; i <= last; ++i) views += ws.IsOriented(i) && ws.IsMarked(i, p);
      if (views < 2) continue;
    }
    if (!(largest <= kFittingMark)) {
      SearchAlongRay(ws, projections, p, x, cost);
      if (cost == HUGE_VAL) continue;
    }
    ws.worldX[p - 1] = x.x;
    ws.worldY[p - 1] = x.y;
    ws.worldZ[p - 1] = x.z;
  }
}

// Photograph s, the lowest-numbered oriented one after 1, one unit from photograph 1 (at the
// origin): every translation and point scaled by the same factor.
void RestoreScale(CalcWorkspace& ws) {
  for (int s = 2; s <= LastImage(ws); ++s) {
    if (!ws.IsOriented(s)) continue;
    const CameraRecord& c = ws.cameras[s - 1];
    const Rotation33 r = RotationValues(c.alpha, c.beta, c.gamma);
    // The centre -Rᵀ t.
    double centre[3];
    for (int j = 1; j <= 3; ++j)
      centre[j - 1] = -(r.Get(1, j) * c.X0 + r.Get(2, j) * c.Y0 + r.Get(3, j) * c.Z0);
    const double length =
        std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return;
    const double factor = 1.0 / length;
    for (int i = 1; i <= LastImage(ws); ++i) {
      if (!ws.IsOriented(i)) continue;
      CameraRecord& camera = ws.cameras[i - 1];
      camera.X0 *= factor;
      camera.Y0 *= factor;
      camera.Z0 *= factor;
    }
    for (int p = 1; p <= LastPoint(ws); ++p) {
      if (!ws.IsWorldPointSet(p)) continue;
      ws.worldX[p - 1] *= factor;
      ws.worldY[p - 1] *= factor;
      ws.worldZ[p - 1] *= factor;
    }
    return;
  }
}

// A few damped iterations on everything oriented so far. False when stopped.
bool Refine(CalcWorkspace& ws) {
  BundleAdjustment adjustment(ws);
  if (adjustment.ObservationCount() == 0) return true;
  Matrix x(adjustment.ParameterCount(), 1);
  adjustment.Pack(std::span<double>(x.data(), static_cast<std::size_t>(x.Rows())));
  if (RunDampedAdjustment(adjustment, x, kGrowingIterations) == DampedOutcome::kStopped)
    return false;
  // The workspace holds whatever was evaluated last; x is the best.
  std::vector<double> r(static_cast<std::size_t>(adjustment.ResidualCount()));
  return adjustment.Residuals(std::span<const double>(x.data(), static_cast<std::size_t>(x.Rows())),
                              r);
}

// Pixel distances of the known points marked in photograph i from their projections, for the
// pose the camera has; infinite for a point behind it.
std::vector<double> KnownDistances(const CalcWorkspace& ws, int i, const std::vector<int>& points) {
  const Projection34 m = ProjectionValues(ws.cameras[i - 1]);
  std::vector<double> distances;
  for (int p : points) {
    double u, v;
    if (!Pixel(m, {ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]}, u, v)) {
      distances.push_back(HUGE_VAL);
      continue;
    }
    const std::size_t k = CalcWorkspace::ImageIndex(i, p);
    distances.push_back(std::hypot(u - ws.imageX[k], v - ws.imageY[k]));
  }
  return distances;
}

double Median(std::vector<double> values) {
  if (values.empty()) return HUGE_VAL;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The translation of photograph i for its rotation, from the known points it marks: with the
// rotation fixed the projection equations x Zc = Xc, y Zc = Yc are linear in t. Each is
// weighted by 1 / Zc, which makes it a pixel distance, and marks far off the current fit are
// left out. The direct solutions' translations are the weak part of their poses along the
// direction of travel, where most points are far and their directions alone say little.
void RefineTranslation(CalcWorkspace& ws, int i) {
  std::vector<int> points;
  for (int p = 1; p <= LastPoint(ws); ++p)
    if (ws.IsWorldPointSet(p) && ws.IsMarked(i, p) && std::isfinite(ws.worldX[p - 1]))
      points.push_back(p);
  if (static_cast<int>(points.size()) < kFallbackResectionPoints) return;
  CameraRecord& camera = ws.cameras[i - 1];
  const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
  double bestMedian = Median(KnownDistances(ws, i, points));
  for (int iteration = 0; iteration < kTranslationIterations; ++iteration) {
    const std::vector<double> distances = KnownDistances(ws, i, points);
    const double keep = std::max(kKeptDistance, kKeptMedians * Median(distances));
    const double t0[3] = {camera.X0, camera.Y0, camera.Z0};
    double a[3][3] = {}, b[3] = {};
    for (std::size_t n = 0; n < points.size(); ++n) {
      // At the first pass every point counts: the start may be far off.
      if (iteration > 0 && !(distances[n] <= keep)) continue;
      const int p = points[n];
      const double X[3] = {ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]};
      double rx[3];
      for (int j = 1; j <= 3; ++j)
        rx[j - 1] = r.Get(j, 1) * X[0] + r.Get(j, 2) * X[1] + r.Get(j, 3) * X[2];
      const double zc = rx[2] + t0[2];
      if (iteration > 0 && !(zc > 0.0)) continue;
      const double w = zc > 0.0 ? 1.0 / zc : 1.0;
      const std::size_t k = CalcWorkspace::ImageIndex(i, p);
      const double x = (ws.imageX[k] - camera.imageWidth * 0.5) / camera.c;
      const double y = -(ws.imageY[k] - camera.imageHeight * 0.5) / camera.c;
      // (t1 - x t3) = x rx3 - rx1 and (t2 - y t3) = y rx3 - rx2.
      const double rows[2][4] = {{w, 0.0, -x * w, (x * rx[2] - rx[0]) * w},
                                 {0.0, w, -y * w, (y * rx[2] - rx[1]) * w}};
      for (const auto& row : rows) {
        for (int s = 0; s < 3; ++s) {
          for (int t = 0; t < 3; ++t) a[s][t] += row[s] * row[t];
          b[s] += row[s] * row[3];
        }
      }
    }
    double t[3];
    if (!Solve3(a, b, t)) return;
    const CameraRecord saved = camera;
    camera.X0 = t[0];
    camera.Y0 = t[1];
    camera.Z0 = t[2];
    const double median = Median(KnownDistances(ws, i, points));
    if (median < bestMedian) {
      bestMedian = median;
    } else {
      camera = saved;
      if (iteration > 0) return;
    }
  }
}

// The pose of photograph j in a start, written into its camera.
void PutStart(CalcWorkspace& ws, int j, const FallbackStart& start) {
  CameraRecord& camera = ws.cameras[j - 1];
  camera.alpha = start.x[0];
  camera.beta = start.x[1];
  camera.gamma = start.x[2];
  camera.X0 = start.x[3];
  camera.Y0 = start.x[4];
  camera.Z0 = start.x[5];
}

// Of the direct solutions for photograph j, each with its translation refined, the one whose
// projections of the known points j marks lie closest to their marks (median distance); the
// resection on a tie. Neither is right every time: with a camera moving forward the resection's
// RANSAC has returned a pose turned 176 degrees round (median far off) where the essential
// matrix's was good, and the other way round. Without known points, the first start.
void ChooseStart(CalcWorkspace& ws, int j, const std::vector<FallbackStart>& starts) {
  std::vector<int> points;
  for (int p = 1; p <= LastPoint(ws); ++p)
    if (ws.IsWorldPointSet(p) && ws.IsMarked(j, p) && std::isfinite(ws.worldX[p - 1]))
      points.push_back(p);
  CameraRecord best = ws.cameras[j - 1];
  double bestMedian = HUGE_VAL;
  bool chosen = false;
  for (FallbackSource source : {FallbackSource::kResection, FallbackSource::kEssentialMatrix}) {
    for (const FallbackStart& start : starts) {
      if (start.source != source) continue;
      PutStart(ws, j, start);
      RefineTranslation(ws, j);
      const double median = points.empty() ? HUGE_VAL : Median(KnownDistances(ws, j, points));
      if (!chosen || median < bestMedian) {
        best = ws.cameras[j - 1];
        bestMedian = median;
        chosen = true;
      }
    }
  }
  ws.cameras[j - 1] = best;
}

// The direction of the viewing ray of point p's mark in photograph i, in the world frame (no
// distortion), not normalised.
Point3 RayDirection(const CalcWorkspace& ws, int i, int p) {
  const CameraRecord& c = ws.cameras[i - 1];
  const std::array<double, 3> d = CameraDirection(ws, i, p);
  const Rotation33 r = RotationValues(c.alpha, c.beta, c.gamma);
  double x[3];
  for (int j = 1; j <= 3; ++j)
    x[j - 1] = r.Get(1, j) * d[0] + r.Get(2, j) * d[1] + r.Get(3, j) * d[2];
  return {x[0], x[1], x[2]};
}

// Median angle between the rays of the points photographs 1 and j share, degrees, for j's pose.
double MedianParallax(const CalcWorkspace& ws, int j) {
  std::vector<double> angles;
  for (int p = 1; p <= LastPoint(ws); ++p) {
    if (!ws.IsMarked(1, p) || !ws.IsMarked(j, p)) continue;
    const Point3 a = RayDirection(ws, 1, p);
    const Point3 b = RayDirection(ws, j, p);
    const double cross =
        std::hypot(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    angles.push_back(std::atan2(cross, dot) * 180.0 / M_PI);
  }
  return Median(std::move(angles));
}

// The partners of photograph 1 for the first pair, best first: of the photographs that share at
// least half as many points with it as the one sharing most, those whose rays meet photograph 1's
// at the largest angle (median over the common points, from the essential matrix), where angles
// of kEnoughParallax and more count alike and more common points decide. With a camera moving
// forward the neighbour's rays are nearly parallel to photograph 1's, and the direction of its
// small step is the least certain part of the pair: measured 14 degrees off with 1.5 pixel noise,
// a start from which the whole chain kept photograph 1 off the line of the others. Leaves the
// cameras as they were.
std::vector<int> FirstPartners(CalcWorkspace& ws) {
  int most = 0;
  for (int j = 2; j <= LastImage(ws); ++j) most = std::max(most, CommonPointCount(ws, 1, j));
  struct Candidate {
    int image, common;
    double score;
  };
  std::vector<Candidate> candidates;
  for (int j = 2; j <= LastImage(ws) && most > 0; ++j) {
    const int common = CommonPointCount(ws, 1, j);
    if (2 * common < most) continue;
    double score = 0.0;
    const CameraRecord before = ws.cameras[j - 1];
    for (const FallbackStart& start : FallbackStarts(ws, 1, j)) {
      if (start.source != FallbackSource::kEssentialMatrix) continue;
      PutStart(ws, j, start);
      const double parallax = MedianParallax(ws, j);
      if (std::isfinite(parallax)) score = std::min(parallax, kEnoughParallax);
    }
    ws.cameras[j - 1] = before;
    candidates.push_back({j, common, score});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.score != b.score ? a.score > b.score : a.common > b.common;
                   });
  std::vector<int> partners;
  for (const Candidate& c : candidates) partners.push_back(c.image);
  return partners;
}

}  // namespace

bool IncrementalOrientation(CalcWorkspace& ws, int rank) {
  CameraRecord& first = ws.cameras[0];
  first.alpha = first.beta = first.gamma = 0.0;
  first.X0 = first.Y0 = first.Z0 = 0.0;
  // Pairs that have no direct solution are not tried again.
  std::vector<unsigned char> hopeless(static_cast<std::size_t>(LastImage(ws)) + 1, 0);
  const std::vector<int> partners = FirstPartners(ws);
  if (rank >= static_cast<int>(partners.size())) {
    first.alpha = NOT_SET;
    return true;
  }
  int partner = partners[static_cast<std::size_t>(rank)];
  int oriented = 1, refined = 1;  // photographs, and how many the last refinement had
  for (;;) {
    int ref = 0, newImage = 0, most = 0;
    const bool firstPair = partner != 0;
    if (firstPair) {
      ref = 1;
      newImage = partner;
      most = CommonPointCount(ws, 1, partner);
      partner = 0;
    }
    for (int i = 1; !firstPair && i <= LastImage(ws); ++i) {
      if (!ws.IsOriented(i)) continue;
      for (int j = 1; j <= LastImage(ws); ++j) {
        if (j == i || ws.IsOriented(j) || hopeless[j]) continue;
        const int n = CommonPointCount(ws, i, j);
        if (n > most) {
          most = n;
          ref = i;
          newImage = j;
        }
      }
    }
    if (most == 0) {
      if (oriented > refined && !Refine(ws)) return false;
      PlacePointsAgain(ws);
      return true;
    }
    const std::vector<FallbackStart> starts = FallbackStarts(ws, ref, newImage);
    if (starts.empty()) {
      hopeless[newImage] = 1;
      continue;
    }
    ChooseStart(ws, newImage, starts);
    TriangulateNewPoints(ws);
    RestoreScale(ws);
    ws.PumpMessages();
    if (!ws.running) return false;
    ++oriented;
    if (oriented <= kRefineEach || oriented * 5 >= refined * 6) {
      if (!Refine(ws)) return false;
      refined = oriented;
    }
  }
}

}  // namespace korvanel
