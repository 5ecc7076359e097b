#include "solver/pair_confirmation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include "solver/bundle_adjustment.h"
#include "solver/camera_model.h"
#include "solver/damped_adjustment.h"
#include "solver/matrix.h"
#include "solver/orientation_fallback.h"
#include "solver/relative_residuals.h"
#include "solver/small_geometry.h"

namespace korvanel {
namespace {

// The angle of rotation a bᵀ, degrees.
double AngleBetween(const Rotation33& a, const Rotation33& b) {
  double trace = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += a.m[i * 3 + k] * b.m[i * 3 + k];
  return std::acos(std::clamp(0.5 * (trace - 1.0), -1.0, 1.0)) * 180.0 / M_PI;
}

double AngleBetween(const std::array<double, 3>& u, const std::array<double, 3>& v) {
  const double cross =
      std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  return std::atan2(cross, dot) * 180.0 / M_PI;
}

// Xc_b = r Xc_a + t of two oriented cameras.
void RelativePose(const CameraRecord& a, const CameraRecord& b, Rotation33& r,
                  std::array<double, 3>& t) {
  const Rotation33 ra = RotationValues(a.alpha, a.beta, a.gamma);
  const Rotation33 rb = RotationValues(b.alpha, b.beta, b.gamma);
  // r = rb raᵀ, t = tb - r ta.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += rb.m[i * 3 + k] * ra.m[j * 3 + k];
      r.m[i * 3 + j] = sum;
    }
  const double ta[3] = {a.X0, a.Y0, a.Z0};
  const double tb[3] = {b.X0, b.Y0, b.Z0};
  for (int i = 0; i < 3; ++i)
    t[i] = tb[i] - (r.m[i * 3] * ta[0] + r.m[i * 3 + 1] * ta[1] + r.m[i * 3 + 2] * ta[2]);
}

// The essential matrix's start of photograph b against a, written into camera `start`. The
// starts leave the workspace as it is; its world points only scale them.
bool EssentialStart(const CalcWorkspace& ws, int a, int b, CameraRecord& start) {
  for (const FallbackStart& s : FallbackStarts(ws, a, b)) {
    if (s.source != FallbackSource::kEssentialMatrix) continue;
    PutRelativeParameters(s.x.data(), start);
    return true;
  }
  return false;
}

// The two oriented photographs a < b of a model of exactly two, whose other photographs have no
// marks.
bool PairOf(const CalcWorkspace& ws, int& a, int& b) {
  std::vector<int> oriented;
  for (int i = 1; i <= std::min(ws.highestImage, CalcWorkspace::kMaxImages); ++i) {
    if (ws.IsOriented(i)) {
      oriented.push_back(i);
      continue;
    }
    for (int p = 1; p <= std::min(ws.highestPoint, CalcWorkspace::kMaxPoints); ++p)
      if (ws.IsMarked(i, p)) return false;
  }
  if (oriented.size() != 2) return false;
  a = oriented[0];
  b = oriented[1];
  return true;
}

// The workspace's model adjusted again without the points of its named marks. False when
// stopped.
bool AdjustWithoutSuspects(CalcWorkspace& ws) {
  if (ws.suspectMarks.empty()) return true;
  for (const SuspectMark& mark : ws.suspectMarks)
    ws.worldX[mark.point - 1] = ws.worldY[mark.point - 1] = ws.worldZ[mark.point - 1] = NOT_SET;
  BundleAdjustment adjustment(ws);
  Matrix x(adjustment.ParameterCount(), 1);
  const std::span<double> xs(x.data(), static_cast<std::size_t>(x.Rows()));
  adjustment.Pack(xs);
  if (RunDampedAdjustment(adjustment, x) == DampedOutcome::kStopped) return false;
  std::vector<double> r(static_cast<std::size_t>(adjustment.ResidualCount()));
  return adjustment.Residuals(xs, r);
}

// Whether the workspace's model of the pair agrees with the essential matrix's start.
bool Agrees(const CalcWorkspace& ws, int ref, int other) {
  const CameraRecord& a = ws.cameras[ref - 1];
  const CameraRecord& b = ws.cameras[other - 1];

  CameraRecord guess = b;
  if (EssentialStart(ws, ref, other, guess)) {
    Rotation33 rModel, rStart;
    std::array<double, 3> tModel, tStart;
    RelativePose(a, b, rModel, tModel);
    RelativePose(a, guess, rStart, tStart);
    if (!(AngleBetween(rModel, rStart) <= kAgreeingDegrees) ||
        !(AngleBetween(tModel, tStart) <= kAgreeingDegrees))
      return false;
    CommonMarks marks;
    marks.Collect(ws, ref, other);
    int differ = 0;
    for (int k = 0; k < marks.Count(); ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      const auto fits = [&](const Rotation33& r, const std::array<double, 3>& t) {
        return FitsRelativePose(a, b, r, t, marks.xa[i], marks.ya[i], marks.xb[i], marks.yb[i]);
      };
      differ += fits(rModel, tModel) != fits(rStart, tStart);
    }
    return differ <= kInlierSlack * marks.Count();
  }
  return false;
}

}  // namespace

bool IsPairModel(const CalcWorkspace& ws) {
  int a = 0, b = 0;
  return PairOf(ws, a, b);
}

bool EssentialMatrixConfirms(CalcWorkspace& ws) {
  int a = 0, b = 0;
  if (!PairOf(ws, a, b)) return false;
  const CalcResults model = ws.SaveResults();
  const bool agrees = AdjustWithoutSuspects(ws) && Agrees(ws, a, b);
  ws.RestoreResults(model);
  return agrees;
}

// The robust start of a pair.
namespace {

constexpr int kRobustIterations = 100;
constexpr int kDampingTries = 10;
constexpr double kStartDamping = 1e-3;
constexpr double kConvergedStep = 1e-18;  // squared radians and units of the baseline direction
constexpr double kDifferenceStep = 1e-7;
constexpr double kMedianToScale = 1.4826;
// The depths searched along a's ray, in baselines, geometric steps.
constexpr double kNearestDepth = 0.05;
constexpr double kFarthestDepth = 1e4;
constexpr int kDepthSteps = 120;
constexpr int kPoseParameters = 5;  // a small rotation, a move of the baseline's direction

// Xc_b = r Xc_a + t, |t| = 1.
struct PairPose {
  Rotation33 r;
  std::array<double, 3> t;
};

// A mark in its photograph's normalised coordinates, Zc = 1.
struct Ray {
  double x, y;
};

Ray RayOf(const CameraRecord& c, double x, double y) {
  return {(x - c.imageWidth * 0.5) / c.c, -(y - c.imageHeight * 0.5) / c.c};
}

std::array<double, 3> Unit(const std::array<double, 3>& v) {
  const double n = std::hypot(v[0], v[1], v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}

std::array<double, 3> Cross(const std::array<double, 3>& u, const std::array<double, 3>& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

Rotation33 Product(const Rotation33& a, const Rotation33& b) {
  Rotation33 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += a.m[i * 3 + k] * b.m[k * 3 + j];
      m.m[i * 3 + j] = sum;
    }
  return m;
}

// exp([w]x), w in radians.
Rotation33 SmallRotation(const double w[3]) {
  const double theta = std::hypot(w[0], w[1], w[2]);
  const double a = theta > 0.0 ? std::sin(theta) / theta : 1.0;
  const double b = theta > 0.0 ? (1.0 - std::cos(theta)) / (theta * theta) : 0.5;
  const double k[9] = {0.0, -w[2], w[1], w[2], 0.0, -w[0], -w[1], w[0], 0.0};
  Rotation33 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double k2 = 0.0;
      for (int l = 0; l < 3; ++l) k2 += k[i * 3 + l] * k[l * 3 + j];
      r.m[i * 3 + j] = (i == j ? 1.0 : 0.0) + a * k[i * 3 + j] + b * k2;
    }
  return r;
}

// The pose moved by d: a rotation d[0..2] before r, the baseline turned by d[3], d[4] along two
// directions square to it.
PairPose Moved(const PairPose& pose, const double d[kPoseParameters]) {
  const std::array<double, 3>& t = pose.t;
  const int least = std::fabs(t[0]) <= std::fabs(t[1]) && std::fabs(t[0]) <= std::fabs(t[2])
                        ? 0
                        : (std::fabs(t[1]) <= std::fabs(t[2]) ? 1 : 2);
  std::array<double, 3> axis{0.0, 0.0, 0.0};
  axis[static_cast<std::size_t>(least)] = 1.0;
  const std::array<double, 3> u = Unit(Cross(t, axis));
  const std::array<double, 3> v = Cross(t, u);
  PairPose moved;
  moved.r = Product(SmallRotation(d), pose.r);
  moved.t = Unit({t[0] + d[3] * u[0] + d[4] * v[0], t[1] + d[3] * u[1] + d[4] * v[1],
                  t[2] + d[3] * u[2] + d[4] * v[2]});
  return moved;
}

// The common marks of the pair as rays, with the focal lengths that turn their distances into
// pixels.
struct PairRays {
  std::vector<Ray> a, b;
  double ca = 1.0, cb = 1.0;
};

// The Sampson distance of each pair of marks from the pose's epipolar geometry, pixels, signed.
void SampsonDistances(const PairPose& pose, const PairRays& rays, std::vector<double>& out) {
  // E = [t]x r.
  const std::array<double, 3>& t = pose.t;
  const double tx[9] = {0.0, -t[2], t[1], t[2], 0.0, -t[0], -t[1], t[0], 0.0};
  double e[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += tx[i * 3 + k] * pose.r.m[k * 3 + j];
      e[i * 3 + j] = sum;
    }
  out.resize(rays.a.size());
  for (std::size_t k = 0; k < rays.a.size(); ++k) {
    const Ray& p = rays.a[k];
    const Ray& q = rays.b[k];
    const double ep[3] = {e[0] * p.x + e[1] * p.y + e[2], e[3] * p.x + e[4] * p.y + e[5],
                          e[6] * p.x + e[7] * p.y + e[8]};
    const double eq[2] = {e[0] * q.x + e[3] * q.y + e[6], e[1] * q.x + e[4] * q.y + e[7]};
    const double product = q.x * ep[0] + q.y * ep[1] + ep[2];
    const double gradient = std::sqrt((eq[0] * eq[0] + eq[1] * eq[1]) / (rays.ca * rays.ca) +
                                      (ep[0] * ep[0] + ep[1] * ep[1]) / (rays.cb * rays.cb));
    out[k] = gradient > 0.0 ? product / gradient : 0.0;
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The scale of the distances: 1.4826 times the median of their sizes, at least kScaleFloor.
double Scale(const std::vector<double>& distances) {
  std::vector<double> sizes(distances.size());
  for (std::size_t k = 0; k < distances.size(); ++k) sizes[k] = std::fabs(distances[k]);
  return std::max(kMedianToScale * Median(std::move(sizes)), kScaleFloor);
}

double WeightedSquares(const std::vector<double>& r, const std::vector<double>& w) {
  double sum = 0.0;
  for (std::size_t k = 0; k < r.size(); ++k) sum += w[k] * r[k] * r[k];
  return sum;
}

// Iteratively reweighted Levenberg-Marquardt on the Cauchy loss of the Sampson distances: each
// iteration takes the weights 1 / (1 + (d / (kCauchyWidth scale))^2) of the distances where the
// pose stands, the scale from their median, and one damped step that lowers the weighted sum.
// Returns the scale at the end; false when stopped.
bool RefineRobustly(CalcWorkspace& ws, const PairRays& rays, PairPose& pose, double& scale) {
  const std::size_t n = rays.a.size();
  std::vector<double> r, w(n), moved, trial;
  std::vector<double> jacobian(n * kPoseParameters);
  double lambda = kStartDamping;
  SampsonDistances(pose, rays, r);
  scale = Scale(r);
  for (int iteration = 0; iteration < kRobustIterations; ++iteration) {
    ws.PumpMessages();
    if (!ws.running) return false;
    const double width = kCauchyWidth * scale;
    for (std::size_t k = 0; k < n; ++k) w[k] = 1.0 / (1.0 + (r[k] / width) * (r[k] / width));
    const double cost = WeightedSquares(r, w);
    for (int j = 0; j < kPoseParameters; ++j) {
      double d[kPoseParameters] = {};
      d[j] = kDifferenceStep;
      SampsonDistances(Moved(pose, d), rays, moved);
      for (std::size_t k = 0; k < n; ++k)
        jacobian[static_cast<std::size_t>(j) * n + k] = (moved[k] - r[k]) / kDifferenceStep;
    }
    double normal[kPoseParameters * kPoseParameters] = {};
    double gradient[kPoseParameters] = {};
    for (int i = 0; i < kPoseParameters; ++i) {
      const double* ji = &jacobian[static_cast<std::size_t>(i) * n];
      for (std::size_t k = 0; k < n; ++k) gradient[i] -= ji[k] * w[k] * r[k];
      for (int j = 0; j < kPoseParameters; ++j) {
        const double* jj = &jacobian[static_cast<std::size_t>(j) * n];
        double sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) sum += ji[k] * w[k] * jj[k];
        normal[i * kPoseParameters + j] = sum;
      }
    }
    bool taken = false;
    double step = 0.0;
    for (int attempt = 0; attempt < kDampingTries && !taken; ++attempt) {
      double damped[kPoseParameters * kPoseParameters];
      std::copy(std::begin(normal), std::end(normal), damped);
      for (int i = 0; i < kPoseParameters; ++i) damped[i * kPoseParameters + i] *= 1.0 + lambda;
      double inverse[kPoseParameters * kPoseParameters];
      GaussJordanInverse<kPoseParameters>(damped, inverse);
      double delta[kPoseParameters] = {};
      step = 0.0;
      for (int i = 0; i < kPoseParameters; ++i) {
        for (int j = 0; j < kPoseParameters; ++j)
          delta[i] += inverse[i * kPoseParameters + j] * gradient[j];
        step += delta[i] * delta[i];
      }
      if (!std::isfinite(step)) return true;
      const PairPose next = Moved(pose, delta);
      SampsonDistances(next, rays, trial);
      if (WeightedSquares(trial, w) < cost) {
        pose = next;
        r.swap(trial);
        lambda *= 0.1;
        taken = true;
      } else {
        lambda *= 10.0;
      }
    }
    scale = Scale(r);
    if (!taken || step < kConvergedStep) break;
  }
  return true;
}

// Sum of squared pixel distances of x from its marks on both cameras; infinite when x is not in
// front of both.
double PairCost(const CameraProjection& a, const CameraProjection& b, const Point3& x, double xa,
                double ya, double xb, double yb) {
  const ProjectedPosition pa = ProjectPointWithDepth(a, x);
  const ProjectedPosition pb = ProjectPointWithDepth(b, x);
  if (!(pa.w > 0.0) || !(pb.w > 0.0)) return HUGE_VAL;
  return (pa.x - xa) * (pa.x - xa) + (pa.y - ya) * (pa.y - ya) + (pb.x - xb) * (pb.x - xb) +
         (pb.y - yb) * (pb.y - yb);
}

}  // namespace

bool RobustPairStart(CalcWorkspace& ws) {
  int a = 0, b = 0;
  if (!PairOf(ws, a, b)) return false;
  CameraRecord start = ws.cameras[b - 1];
  if (!EssentialStart(ws, a, b, start)) return false;
  const CameraRecord& ca = ws.cameras[a - 1];
  CommonMarks marks;
  marks.Collect(ws, a, b);
  PairRays rays;
  rays.ca = ca.c;
  rays.cb = start.c;
  for (int k = 0; k < marks.Count(); ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    rays.a.push_back(RayOf(ca, marks.xa[i], marks.ya[i]));
    rays.b.push_back(RayOf(start, marks.xb[i], marks.yb[i]));
  }
  PairPose pose;
  std::array<double, 3> t;
  RelativePose(ca, start, pose.r, t);
  pose.t = Unit(t);
  // The model's baseline, its datum.
  Rotation33 rModel;
  std::array<double, 3> tModel;
  RelativePose(ca, ws.cameras[b - 1], rModel, tModel);
  const double baseline = std::hypot(tModel[0], tModel[1], tModel[2]);
  if (!(baseline > 0.0) || !std::isfinite(baseline)) return false;
  double scale = kScaleFloor;
  if (!RefineRobustly(ws, rays, pose, scale)) return false;

  // b = (r Ra, r ta + baseline t).
  const Rotation33 ra = RotationValues(ca.alpha, ca.beta, ca.gamma);
  const std::array<double, 3> angles = AnglesOfRotation(Product(pose.r, ra));
  CameraRecord& cb = ws.cameras[b - 1];
  cb.alpha = angles[0];
  cb.beta = angles[1];
  cb.gamma = angles[2];
  const double ta[3] = {ca.X0, ca.Y0, ca.Z0};
  double tb[3];
  for (int i = 0; i < 3; ++i)
    tb[i] = pose.r.m[i * 3] * ta[0] + pose.r.m[i * 3 + 1] * ta[1] + pose.r.m[i * 3 + 2] * ta[2] +
            baseline * pose.t[static_cast<std::size_t>(i)];
  cb.X0 = tb[0];
  cb.Y0 = tb[1];
  cb.Z0 = tb[2];

  ws.suspectMarks.clear();
  ws.heldPoints.clear();
  ws.heldMarks = 0;
  for (int p = 1; p <= std::min(ws.highestPoint, CalcWorkspace::kMaxPoints); ++p)
    ws.worldX[p - 1] = ws.worldY[p - 1] = ws.worldZ[p - 1] = NOT_SET;
  const Projection34 pa = ProjectionValues(ca);
  const Projection34 pb = ProjectionValues(cb);
  const CameraProjection qa = PrepareProjection(ca);
  const CameraProjection qb = PrepareProjection(cb);
  const double beyond = 2.0 * (kBeyondInfinity * scale) * (kBeyondInfinity * scale);
  for (int k = 0; k < marks.Count(); ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const double xa = marks.xa[i], ya = marks.ya[i], xb = marks.xb[i], yb = marks.yb[i];
    Point3 x = TriangulateTwoView(xa, ya, pa, xb, yb, pb);
    if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(x.z)) continue;
    if (PairCost(qa, qb, x, xa, ya, xb, yb) == HUGE_VAL) {
      // In front of both along a's ray: X = Raᵀ (depth d - ta).
      const Ray d = rays.a[i];
      double best = HUGE_VAL;
      Point3 front{};
      for (int step = 0; step <= kDepthSteps; ++step) {
        const double depth =
            baseline * kNearestDepth *
            std::pow(kFarthestDepth / kNearestDepth, static_cast<double>(step) / kDepthSteps);
        const double c[3] = {depth * d.x - ta[0], depth * d.y - ta[1], depth - ta[2]};
        const Point3 candidate{ra.m[0] * c[0] + ra.m[3] * c[1] + ra.m[6] * c[2],
                               ra.m[1] * c[0] + ra.m[4] * c[1] + ra.m[7] * c[2],
                               ra.m[2] * c[0] + ra.m[5] * c[1] + ra.m[8] * c[2]};
        const double cost = PairCost(qa, qb, candidate, xa, ya, xb, yb);
        if (cost < best) {
          best = cost;
          front = candidate;
        }
      }
      if (best <= beyond) x = front;
    }
    const int p = marks.points[i];
    ws.worldX[p - 1] = x.x;
    ws.worldY[p - 1] = x.y;
    ws.worldZ[p - 1] = x.z;
  }
  return true;
}

}  // namespace korvanel
