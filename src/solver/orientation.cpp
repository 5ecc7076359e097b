#include "solver/orientation.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "solver/lanes.h"
#include "solver/orientation_fallback.h"
#include "solver/uniform_random.h"
#include "solver/worker_pool.h"

// Speed without changing a bit. The orientation dominates a calculation with many photographs;
// its time goes into the residual evaluations and the triangulations of the pair tests. They
// compute what the Matrix forms of the camera model compute, with the same operations on the same
// numbers in the same order (every sum from 0.0, ascending), only with less repetition: ref's
// rays and its half of each triangulation once per orientation, new's projection once per
// evaluation, the repeated evaluation at the top of an iteration not recomputed, and several
// points at a time in the lanes of vector registers (each lane an IEEE operation of its own, so
// the numbers are those of scalar runs). The tests compare them with the Matrix forms bit for
// bit. 40 photographs x 5000 points (bench_orientation, 20 degree ring): 51 s written plainly,
// 10 s like this.

namespace korvanel {
namespace {

using namespace lanes;

constexpr int kStarts = 250;
constexpr int kIterations = 100;
constexpr double kStartBest = 1e8;          // a start must cost less than this to be kept
constexpr double kStartLambda = 0.001;      // Levenberg-Marquardt damping of every start
constexpr double kConvergedStep = 0.001;    // iterations end once sum(delta^2) is below this
constexpr int kEnoughValidStarts = 25;      // early exit: this many starts with points in front
constexpr double kGoodPairResidual = 10.0;  // ... and a pair residual below this, pixels
constexpr double kLargestAngle = 1e6;       // degrees; beyond this a start has diverged
constexpr double kClearlyBetterPair = 0.5;  // a fallback start not good itself must halve this
constexpr double kNoPair = std::numeric_limits<double>::infinity();  // pair residual without best
constexpr int kN = RelativeResiduals::kParameterCount;

using Parameters = std::array<double, kN>;

// ---------------------------------------------------------------------------------------------
// The camera model's arithmetic, written out so that it inlines into the loops.

// Matrix::InvertInPlace on a row-major N x N array: Gauss-Jordan without row exchanges, full
// rows in both passes, the factor of each row taken before the row changes (camera_model's
// 3 x 3 inverse is the same algorithm).
template <int N, typename T>
inline void GaussJordanInverse(const T* in, T* out) {
  T a[N * N];
  T id[N * N];
#pragma GCC unroll 36
  for (int k = 0; k < N * N; ++k) {
    a[k] = in[k];
    id[k] = Splat<T>(k % (N + 1) == 0 ? 1.0 : 0.0);
  }
  // Row k += f * row j over the full rows of both matrices; f is taken before row k changes.
  auto eliminate = [&](int j, int k) __attribute__((always_inline)) {
    const T f = -a[k * N + j] / a[j * N + j];
#pragma GCC unroll 6
    for (int l = 0; l < N; ++l) {
      a[k * N + l] = a[k * N + l] + f * a[j * N + l];
      id[k * N + l] = id[k * N + l] + f * id[j * N + l];
    }
  };
#pragma GCC unroll 6
  for (int j = 0; j < N; ++j)
#pragma GCC unroll 6
    for (int k = j + 1; k < N; ++k) eliminate(j, k);
#pragma GCC unroll 6
  for (int j = N - 1; j >= 0; --j)
#pragma GCC unroll 6
    for (int k = j - 1; k >= 0; --k) eliminate(j, k);
#pragma GCC unroll 6
  for (int k = 0; k < N; ++k) {
    const T q = 1.0 / a[k * N + k];
#pragma GCC unroll 6
    for (int l = 0; l < N; ++l) out[k * N + l] = id[k * N + l] * q;
  }
}

// m v for a row-major 3 x 3 m, each element summed from 0.0 like the Matrix product.
template <typename T>
inline Vec3<T> Multiply33(const T* m, T v1, T v2, T v3) {
  T r[3];
  for (int i = 0; i < 3; ++i) {
    T sum{};
    sum += m[i * 3 + 0] * v1;
    sum += m[i * 3 + 1] * v2;
    sum += m[i * 3 + 2] * v3;
    r[i] = sum;
  }
  return {r[0], r[1], r[2]};
}

// Row `row` (0-based) of P (X, Y, Z, 1), as ProjectHomogeneous sums it.
template <typename T>
inline T ProjectRow(const Projection34& p, int row, const Vec3<T>& X) {
  const double* m = p.m + row * 4;
  T sum{};
  sum += m[0] * X.x;
  sum += m[1] * X.y;
  sum += m[2] * X.z;
  sum += m[3] * 1.0;
  return sum;
}

// What ViewingRays keeps of P = [M | p4]: M^-1 and the centre O = M^-1 (-p4).
struct RayFrame {
  double inverse[9];
  double p4[3];
  Vec3<double> centre;

  explicit RayFrame(const Projection34& p) {
    const double m[9] = {p.m[0], p.m[1], p.m[2], p.m[4], p.m[5], p.m[6], p.m[8], p.m[9], p.m[10]};
    GaussJordanInverse<3>(m, inverse);
    p4[0] = p.m[3];
    p4[1] = p.m[7];
    p4[2] = p.m[11];
    centre = Multiply33<double>(inverse, -p4[0], -p4[1], -p4[2]);
  }
};

// Distance of the projection of X from the mark; a point in the focal plane (w = 0) has none
// and gets the large residual.
template <typename T>
inline T ReprojectionDistance(const Projection34& p, const Vec3<T>& X, T markX, T markY) {
  const T hx = ProjectRow(p, 0, X);
  const T hy = ProjectRow(p, 1, X);
  T w = ProjectRow(p, 2, X);
  T focal{};
  for (int l = 0; l < kLaneCount<T>; ++l)
    if (Lane(w, l) == 0.0) {
      SetLane(w, l, 1.0);
      SetLane(focal, l, 1.0);
    }
  const T dx = hx / w - markX;
  const T dy = hy / w - markY;
  T d = Sqrt(dx * dx + dy * dy);
  for (int l = 0; l < kLaneCount<T>; ++l)
    if (Lane(focal, l) != 0.0) SetLane(d, l, kRelativeFocalPlaneResidual);
  return d;
}

// ---------------------------------------------------------------------------------------------
// The pair tests over common points; `triangulate.template operator()<T>(i)` gives the
// triangulation of point i (and of the next ones for the wider T).

template <typename Triangulate>
bool AllInFront(const CommonMarks& marks, const Projection34& pa, const Projection34& pb,
                Triangulate&& triangulate) {
  return ForEachPoint(marks.Count(), [&]<typename T>(int i) {
    const Vec3<T> X = triangulate.template operator()<T>(i);
    const T wa = ProjectRow(pa, 2, X);
    const T wb = ProjectRow(pb, 2, X);
    for (int l = 0; l < kLaneCount<T>; ++l) {
      const double a = Lane(wa, l);
      const double b = Lane(wb, l);
      if (a < 0.0 || std::isnan(a) || b < 0.0 || std::isnan(b)) return false;
    }
    return true;
  });
}

template <typename Triangulate>
double LargestPairDistance(const CommonMarks& marks, const Projection34& pa, const Projection34& pb,
                           Triangulate&& triangulate) {
  double largest = 0.0;
  // NaN sticks: a pair with an undefined distance is not a good pair.
  auto take = [&largest](double d) {
    if (!std::isnan(largest) && (std::isnan(d) || d > largest)) largest = d;
  };
  ForEachPoint(marks.Count(), [&]<typename T>(int i) {
    const Vec3<T> X = triangulate.template operator()<T>(i);
    const T da = ReprojectionDistance(pa, X, Load<T>(&marks.xa[i]), Load<T>(&marks.ya[i]));
    const T db = ReprojectionDistance(pb, X, Load<T>(&marks.xb[i]), Load<T>(&marks.yb[i]));
    for (int l = 0; l < kLaneCount<T>; ++l) {
      take(Lane(da, l));
      take(Lane(db, l));
    }
    return true;
  });
  return largest;
}

// The plain triangulation of the free functions.
auto TwoViewOf(const CommonMarks& marks, const Projection34& pa, const Projection34& pb) {
  return [&marks, &pa, &pb]<typename T>(int i) {
    Vec3<T> X;
    for (int l = 0; l < kLaneCount<T>; ++l) {
      const Point3 p = TriangulateTwoView(marks.xa[i + l], marks.ya[i + l], pa, marks.xb[i + l],
                                          marks.yb[i + l], pb);
      SetLane(X.x, l, p.x);
      SetLane(X.y, l, p.y);
      SetLane(X.z, l, p.z);
    }
    return X;
  };
}

// TriangulateTwoView of common point i with ref's rows already summed (see refPartialSums_):
// rows 3 and 4 of A and b from new's projection pb continue the sums.
template <typename T>
inline Vec3<T> TriangulateFromPartialSums(const double* partial, int count, int i, T x, T y,
                                          const Projection34& pb) {
  T a2[3];
  T a3[3];
  for (int j = 0; j < 3; ++j) {
    a2[j] = pb.m[j] - x * pb.m[8 + j];
    a3[j] = pb.m[4 + j] - y * pb.m[8 + j];
  }
  const T b2 = x * pb.m[11] - pb.m[3];
  const T b3 = y * pb.m[11] - pb.m[7];
  auto sum = [&](int q, const T& u2, const T& v2, const T& u3, const T& v3) {
    T s = Load<T>(partial + static_cast<std::size_t>(q) * count + i);
    s += u2 * v2;
    s += u3 * v3;
    return s;
  };
  const T s11 = sum(0, a2[0], a2[0], a3[0], a3[0]);
  const T s12 = sum(1, a2[0], a2[1], a3[0], a3[1]);
  const T s13 = sum(2, a2[0], a2[2], a3[0], a3[2]);
  const T s22 = sum(3, a2[1], a2[1], a3[1], a3[1]);
  const T s23 = sum(4, a2[1], a2[2], a3[1], a3[2]);
  const T s33 = sum(5, a2[2], a2[2], a3[2], a3[2]);
  // A^T A is symmetric bit for bit: a(k, i) a(k, j) == a(k, j) a(k, i), summed in the same order.
  const T ata[9] = {s11, s12, s13, s12, s22, s23, s13, s23, s33};
  const T atb1 = sum(6, a2[0], b2, a3[0], b3);
  const T atb2 = sum(7, a2[1], b2, a3[1], b3);
  const T atb3 = sum(8, a2[2], b2, a3[2], b3);
  T inverse[9];
  GaussJordanInverse<3>(ata, inverse);
  return Multiply33(inverse, atb1, atb2, atb3);
}

// ---------------------------------------------------------------------------------------------
// The Levenberg-Marquardt fit.

double SumOfSquares(std::span<const double> v) {
  double sum = 0.0;
  for (double e : v) sum += e * e;
  return sum;
}

// A start whose angles ran away (non-finite, or so large that whole turns cannot be taken off)
// has failed whatever its cost says.
bool AnglesUsable(const Parameters& x) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(x[k]) || std::fabs(x[k]) > kLargestAngle) return false;
  return true;
}

bool AllFinite(const Parameters& x) {
  for (double v : x)
    if (!std::isfinite(v)) return false;
  return true;
}

// One damped Gauss-Newton step, with J column-major (n rows):
//   N = J^T J, N(i, i) *= 1 + lambda, delta = N^-1 (J^T (-r)).
// Every sum starts from 0.0 and runs over ascending k, as the Matrix product does. The sums are
// interleaved over k in register pairs (N(i, j), N(i, j + 1)), each lane keeping its own order;
// N is symmetric bit for bit, so the lower half is copied from the upper one.
void DampedStep(std::span<const double> jacobian, std::span<const double> r, double lambda,
                Parameters& delta) {
  const std::size_t n = r.size();
  const double* c0 = jacobian.data();
  const double* c1 = c0 + n;
  const double* c2 = c1 + n;
  const double* c3 = c2 + n;
  const double* c4 = c3 + n;
  const double* c5 = c4 + n;
  double normal[kN * kN];
  double gradient[kN];
  auto put = [&normal](int i, int j, const Lanes& v) {
    normal[i * kN + j] = v[0];
    normal[i * kN + j + 1] = v[1];
  };
  {
    // Rows 1 and 2 and the gradient.
    Lanes n00{}, n02{}, n04{}, n10{}, n12{}, n14{}, g0{}, g2{}, g4{};
    for (std::size_t k = 0; k < n; ++k) {
      const Lanes j01 = {c0[k], c1[k]};
      const Lanes j23 = {c2[k], c3[k]};
      const Lanes j45 = {c4[k], c5[k]};
      const double minusR = -r[k];
      n00 += c0[k] * j01;
      n02 += c0[k] * j23;
      n04 += c0[k] * j45;
      n10 += c1[k] * j01;
      n12 += c1[k] * j23;
      n14 += c1[k] * j45;
      g0 += j01 * minusR;
      g2 += j23 * minusR;
      g4 += j45 * minusR;
    }
    put(0, 0, n00);
    put(0, 2, n02);
    put(0, 4, n04);
    put(1, 0, n10);
    put(1, 2, n12);
    put(1, 4, n14);
    const Lanes g[3] = {g0, g2, g4};
    for (int i = 0; i < kN; ++i) gradient[i] = g[i / 2][i % 2];
  }
  {
    // Rows 3 to 6 from column 3 on.
    Lanes n22{}, n24{}, n32{}, n34{}, n44{}, n54{};
    for (std::size_t k = 0; k < n; ++k) {
      const Lanes j23 = {c2[k], c3[k]};
      const Lanes j45 = {c4[k], c5[k]};
      n22 += c2[k] * j23;
      n24 += c2[k] * j45;
      n32 += c3[k] * j23;
      n34 += c3[k] * j45;
      n44 += c4[k] * j45;
      n54 += c5[k] * j45;
    }
    put(2, 2, n22);
    put(2, 4, n24);
    put(3, 2, n32);
    put(3, 4, n34);
    put(4, 4, n44);
    put(5, 4, n54);
  }
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < i; ++j) normal[i * kN + j] = normal[j * kN + i];
  const double damping = 1.0 + lambda;
  for (int i = 0; i < kN; ++i) normal[i * kN + i] = normal[i * kN + i] * damping;

  double inverse[kN * kN];
  GaussJordanInverse<kN>(normal, inverse);
  for (int i = 0; i < kN; ++i) {
    double sum = 0.0;
    for (int j = 0; j < kN; ++j) sum += inverse[i * kN + j] * gradient[j];
    delta[i] = sum;
  }
}

// The state of one relative orientation: the residual function with its buffers, and the pair
// test on the camera as it was evaluated last (cached: it costs a triangulation per point).
class RelativeFit {
 public:
  // `own` as for RelativeResiduals.
  RelativeFit(CalcWorkspace& workspace, int ref, int newImage, CameraRecord* own = nullptr)
      : camera_(own != nullptr ? *own : workspace.cameras[newImage - 1]),
        residuals_(workspace, ref, newImage, own),
        r_(static_cast<std::size_t>(residuals_.Count())),
        trial_(r_.size()),
        jacobian_(r_.size() * kN),
        work_(r_.size()) {}

  // x's residuals go to r_, which always holds those of the caller's current x. False when
  // stopped, as for every operation here.
  bool Evaluate(const Parameters& x, double& cost) {
    if (!residuals_.Evaluate(x.data(), r_.data())) return false;
    cost = cost_ = SumOfSquares(r_);
    return true;
  }

  // One Levenberg-Marquardt iteration from x.
  bool Iterate(Parameters& x, double& lambda, double& lastCost, double& stepSquared) {
    // x was evaluated last at the start or in the previous iteration (its trial, if taken).
    if (!residuals_.EvaluateAgain(x.data())) return false;
    const double s0 = cost_;
    if (!ForwardDifferenceJacobian(residuals_, x, r_, jacobian_, work_)) return false;
    Parameters delta;
    DampedStep(jacobian_, r_, lambda, delta);
    Parameters trial;
    for (int k = 0; k < kN; ++k) trial[k] = x[k] + delta[k];
    if (!residuals_.Evaluate(trial.data(), trial_.data())) return false;
    const double s1 = SumOfSquares(trial_);
    lastCost = s1;
    if (s1 > s0) {
      lambda = 10.0 * lambda;
    } else {
      lambda = 0.1 * lambda;
      x = trial;
      r_.swap(trial_);
      cost_ = s1;
    }
    stepSquared = SumOfSquares(delta);
    return true;
  }

  bool InFront() {
    if (inFrontAt_ != residuals_.Evaluations()) {
      inFront_ = residuals_.PointsInFront();
      inFrontAt_ = residuals_.Evaluations();
    }
    return inFront_;
  }

  double PairResidual() const { return residuals_.MaxPairResidual(); }
  long Evaluations() const { return residuals_.Evaluations(); }

  // Sum of squares of the residuals of the caller's current x.
  double Cost() const { return cost_; }

  // The pair tests at x itself rather than at the camera evaluated last (which may be a rejected
  // trial): with x put into camera new for the moment, without an evaluation. Camera new is
  // then as the last evaluation left it again, as a stop must find it.
  bool InFrontAt(const Parameters& x) {
    return At(x, [this] { return InFront(); });
  }
  double PairResidualAt(const Parameters& x) {
    return At(x, [this] { return PairResidual(); });
  }

 private:
  CameraRecord& camera_;
  RelativeResiduals residuals_;
  std::vector<double> r_;
  std::vector<double> trial_;
  std::vector<double> jacobian_;
  std::vector<double> work_;
  double cost_ = 0.0;  // sum of squares of r_
  long inFrontAt_ = -1;
  bool inFront_ = false;

  void Put(const Parameters& x) {
    camera_.alpha = x[0];
    camera_.beta = x[1];
    camera_.gamma = x[2];
    camera_.X0 = x[3];
    camera_.Y0 = x[4];
    camera_.Z0 = x[5];
    inFrontAt_ = -1;  // the cache belongs to the evaluated camera
  }

  template <typename Test>
  auto At(const Parameters& x, Test&& test) -> decltype(test()) {
    const Parameters evaluated = {camera_.alpha, camera_.beta, camera_.gamma,
                                  camera_.X0,    camera_.Y0,   camera_.Z0};
    Put(x);
    const auto result = test();
    Put(evaluated);
    return result;
  }
};

// ---------------------------------------------------------------------------------------------
// The orientation's loop.

int LastImage(const CalcWorkspace& ws) {
  return ws.highestImage < CalcWorkspace::kMaxImages ? ws.highestImage : CalcWorkspace::kMaxImages;
}

template <typename CountFn>
bool FindPair(const CalcWorkspace& ws, CountFn count, int& ref, int& newImage) {
  int most = 0;
  const int last = LastImage(ws);
  for (int i = 1; i <= last; ++i) {
    if (!ws.IsOriented(i)) continue;
    for (int j = 1; j <= last; ++j) {
      if (j == i || ws.IsOriented(j)) continue;
      const int n = count(i, j);
      if (n > most) {
        most = n;
        ref = i;
        newImage = j;
      }
    }
  }
  return most > 0;
}

// TriangulatePair for all pairs a < b of oriented photographs in ascending order, done at once:
// a point keeps the value of the last pair that sees it, which is its two highest oriented
// photographs. The same numbers with one triangulation per point instead of one per pair.
void TriangulateOrientedPairs(CalcWorkspace& ws) {
  std::array<Projection34, CalcWorkspace::kMaxImages> projections;
  std::array<int, CalcWorkspace::kMaxImages> oriented;
  int orientedCount = 0;
  for (int i = 1; i <= LastImage(ws); ++i) {
    if (!ws.IsOriented(i)) continue;
    projections[i - 1] = ProjectionValues(ws.cameras[i - 1]);
    oriented[orientedCount++] = i;
  }
  for (int p = 1; p <= ws.highestPoint; ++p) {
    int b = 0;
    int a = 0;
    for (int k = orientedCount - 1; k >= 0 && a == 0; --k) {
      const int i = oriented[k];
      if (ws.imageX[CalcWorkspace::ImageIndex(p, i)] == NOT_SET) continue;
      if (b == 0)
        b = i;
      else
        a = i;
    }
    if (a == 0) continue;
    const std::size_t ka = CalcWorkspace::ImageIndex(p, a);
    const std::size_t kb = CalcWorkspace::ImageIndex(p, b);
    const Point3 X = TriangulateTwoView(ws.imageX[ka], ws.imageY[ka], projections[a - 1],
                                        ws.imageX[kb], ws.imageY[kb], projections[b - 1]);
    ws.worldX[p - 1] = X.x;
    ws.worldY[p - 1] = X.y;
    ws.worldZ[p - 1] = X.z;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void CommonMarks::Collect(const CalcWorkspace& ws, int a, int b) {
  points.clear();
  xa.clear();
  ya.clear();
  xb.clear();
  yb.clear();
  if (!CalcWorkspace::ImageInRange(a) || !CalcWorkspace::ImageInRange(b)) return;
  for (int p = 1; p <= ws.highestPoint; ++p) {
    const std::size_t ka = CalcWorkspace::ImageIndex(p, a);
    const std::size_t kb = CalcWorkspace::ImageIndex(p, b);
    if (ws.imageX[ka] == NOT_SET || ws.imageX[kb] == NOT_SET) continue;
    points.push_back(p);
    xa.push_back(ws.imageX[ka]);
    ya.push_back(ws.imageY[ka]);
    xb.push_back(ws.imageX[kb]);
    yb.push_back(ws.imageY[kb]);
  }
}

RelativeResiduals::RelativeResiduals(CalcWorkspace& workspace, int ref, int newImage,
                                     CameraRecord* own)
    : workspace_(workspace),
      ref_(ref),
      new_(newImage),
      camera_(own != nullptr ? *own : workspace.cameras[newImage - 1]),
      worker_(own != nullptr) {
  common_.Collect(workspace, ref, newImage);
  for (int p = 1; p <= workspace.highestPoint; ++p) {
    const std::size_t k = CalcWorkspace::ImageIndex(p, newImage);
    if (!workspace.IsWorldPointSet(p) || workspace.imageX[k] == NOT_SET) continue;
    knownX_.push_back(workspace.worldX[p - 1]);
    knownY_.push_back(workspace.worldY[p - 1]);
    knownZ_.push_back(workspace.worldZ[p - 1]);
    knownMarkX_.push_back(workspace.imageX[k]);
    knownMarkY_.push_back(workspace.imageY[k]);
  }
  const int common = common_.Count();
  count_ = common + 2 * KnownCount() + 1;

  // ref stays fixed for the whole orientation: its unit rays are the same at every evaluation.
  refProjection_ = ProjectionValues(workspace.cameras[ref - 1]);
  const ViewingRays rays(refProjection_);
  refCentre_ = rays.Centre();
  for (int i = 0; i < common; ++i) {
    const Point3 d = rays.Direction(common_.xa[i], common_.ya[i]);
    double squares = 0.0;
    squares += d.x * d.x;
    squares += d.y * d.y;
    squares += d.z * d.z;
    const double length = std::sqrt(squares);
    refRayX_.push_back(d.x / length);
    refRayY_.push_back(d.y / length);
    refRayZ_.push_back(d.z / length);
  }

  // And so are rows 1 and 2 of every triangulation's A and b (TriangulateTwoView's order).
  const double* pa = refProjection_.m;
  refPartialSums_.assign(static_cast<std::size_t>(common) * 9, 0.0);
  for (int i = 0; i < common; ++i) {
    const double x = common_.xa[i];
    const double y = common_.ya[i];
    double a0[3];
    double a1[3];
    for (int j = 0; j < 3; ++j) {
      a0[j] = pa[j] - x * pa[8 + j];
      a1[j] = pa[4 + j] - y * pa[8 + j];
    }
    const double b0 = x * pa[11] - pa[3];
    const double b1 = y * pa[11] - pa[7];
    auto put = [&](int q, double u0, double v0, double u1, double v1) {
      double sum = 0.0;
      sum += u0 * v0;
      sum += u1 * v1;
      refPartialSums_[static_cast<std::size_t>(q) * common + i] = sum;
    };
    put(0, a0[0], a0[0], a1[0], a1[0]);
    put(1, a0[0], a0[1], a1[0], a1[1]);
    put(2, a0[0], a0[2], a1[0], a1[2]);
    put(3, a0[1], a0[1], a1[1], a1[1]);
    put(4, a0[1], a0[2], a1[1], a1[2]);
    put(5, a0[2], a0[2], a1[2], a1[2]);
    for (int j = 0; j < 3; ++j) put(6 + j, a0[j], b0, a1[j], b1);
  }
}

bool RelativeResiduals::Begin(const double* x) {
  if (!worker_) {
    workspace_.PumpMessages();
    if (!workspace_.running) return false;
    workspace_.progress().RelativeEvaluation(ref_, new_);
  }
  ++evaluations_;
  CameraRecord& camera = camera_;
  camera.alpha = x[0];
  camera.beta = x[1];
  camera.gamma = x[2];
  camera.X0 = x[3];
  camera.Y0 = x[4];
  camera.Z0 = x[5];
  return true;
}

bool RelativeResiduals::EvaluateAgain(const double* x) {
  return Begin(x);
}

bool RelativeResiduals::Evaluate(const double* x, double* r) {
  if (!Begin(x)) return false;
  const Projection34 p2 = ProjectionValues(camera_);
  const RayFrame frame(p2);
  const Vec3<double>& o2 = frame.centre;
  double bx = o2.x - refCentre_.x;
  double by = o2.y - refCentre_.y;
  double bz = o2.z - refCentre_.z;
  double squares = 0.0;
  squares += bx * bx;
  squares += by * by;
  squares += bz * bz;
  const double baseline = std::sqrt(squares);
  bx = bx / baseline;
  by = by / baseline;
  bz = bz / baseline;

  // Common points: d2 = M^-1 ((x, y, 1) - p4) - O made unit (ViewingRays::Direction), and the
  // residual (d1 x d2) . b.
  const double* inv = frame.inverse;
  const double p4x = frame.p4[0];
  const double p4y = frame.p4[1];
  const double p4w = 1.0 - frame.p4[2];
  const int common = common_.Count();
  ForEachPoint(common, [&]<typename T>(int i) {
    const T u = Load<T>(&common_.xb[i]) - p4x;
    const T v = Load<T>(&common_.yb[i]) - p4y;
    T qx{};
    qx += inv[0] * u;
    qx += inv[1] * v;
    qx += inv[2] * p4w;
    T qy{};
    qy += inv[3] * u;
    qy += inv[4] * v;
    qy += inv[5] * p4w;
    T qz{};
    qz += inv[6] * u;
    qz += inv[7] * v;
    qz += inv[8] * p4w;
    const T dx = qx - o2.x;
    const T dy = qy - o2.y;
    const T dz = qz - o2.z;
    T s{};
    s += dx * dx;
    s += dy * dy;
    s += dz * dz;
    const T length = Sqrt(s);
    const T d2x = dx / length;
    const T d2y = dy / length;
    const T d2z = dz / length;
    const T d1x = Load<T>(&refRayX_[i]);
    const T d1y = Load<T>(&refRayY_[i]);
    const T d1z = Load<T>(&refRayZ_[i]);
    const T cx = d1y * d2z - d1z * d2y;
    const T cy = d1z * d2x - d1x * d2z;
    const T cz = d1x * d2y - d1y * d2x;
    T dot{};
    dot += cx * bx;
    dot += cy * by;
    dot += cz * bz;
    for (int l = 0; l < kLaneCount<T>; ++l) r[i + l] = Lane(dot, l);
    return true;
  });

  // Known points: P2 (X, 1) / w - mark, or the large residual in the focal plane.
  double* known = r + common;
  ForEachPoint(KnownCount(), [&]<typename T>(int i) {
    const Vec3<T> X = {Load<T>(&knownX_[i]), Load<T>(&knownY_[i]), Load<T>(&knownZ_[i])};
    const T hx = ProjectRow(p2, 0, X);
    const T hy = ProjectRow(p2, 1, X);
    T w = ProjectRow(p2, 2, X);
    bool focal[kLaneCount<T>];
    for (int l = 0; l < kLaneCount<T>; ++l) {
      focal[l] = Lane(w, l) == 0.0;
      if (focal[l]) SetLane(w, l, 1.0);
    }
    const T rx = hx / w - Load<T>(&knownMarkX_[i]);
    const T ry = hy / w - Load<T>(&knownMarkY_[i]);
    for (int l = 0; l < kLaneCount<T>; ++l) {
      known[2 * (i + l)] = focal[l] ? kRelativeFocalPlaneResidual : Lane(rx, l);
      known[2 * (i + l) + 1] = focal[l] ? kRelativeFocalPlaneResidual : Lane(ry, l);
    }
    return true;
  });

  r[count_ - 1] = (std::sqrt(x[3] * x[3] + x[4] * x[4] + x[5] * x[5]) - 1.0) * 0.001;
  return true;
}

bool RelativeResiduals::PointsInFront() const {
  const Projection34 pb = ProjectionValues(camera_);
  const int count = common_.Count();
  return AllInFront(common_, refProjection_, pb, [&]<typename T>(int i) {
    return TriangulateFromPartialSums(refPartialSums_.data(), count, i, Load<T>(&common_.xb[i]),
                                      Load<T>(&common_.yb[i]), pb);
  });
}

double RelativeResiduals::MaxPairResidual() const {
  const Projection34 pb = ProjectionValues(camera_);
  const int count = common_.Count();
  return LargestPairDistance(common_, refProjection_, pb, [&]<typename T>(int i) {
    return TriangulateFromPartialSums(refPartialSums_.data(), count, i, Load<T>(&common_.xb[i]),
                                      Load<T>(&common_.yb[i]), pb);
  });
}

int CommonPointCount(const CalcWorkspace& ws, int a, int b) {
  if (!CalcWorkspace::ImageInRange(a) || !CalcWorkspace::ImageInRange(b)) return 0;
  int count = 0;
  const double* xa = ws.imageX.data() + CalcWorkspace::ImageIndex(1, a);
  const double* xb = ws.imageX.data() + CalcWorkspace::ImageIndex(1, b);
  for (int k = 0; k < ws.highestPoint; ++k)
    if (xa[k] != NOT_SET && xb[k] != NOT_SET) ++count;
  return count;
}

int KnownPointCount(const CalcWorkspace& ws, int b) {
  if (!CalcWorkspace::ImageInRange(b)) return 0;
  int count = 0;
  const double* xb = ws.imageX.data() + CalcWorkspace::ImageIndex(1, b);
  for (int k = 0; k < ws.highestPoint; ++k)
    if (ws.worldX[k] != NOT_SET && xb[k] != NOT_SET) ++count;
  return count;
}

bool PointsInFront(const CalcWorkspace& ws, int a, int b) {
  if (!CalcWorkspace::ImageInRange(a) || !CalcWorkspace::ImageInRange(b)) return false;
  CommonMarks marks;
  marks.Collect(ws, a, b);
  const Projection34 pa = ProjectionValues(ws.cameras[a - 1]);
  const Projection34 pb = ProjectionValues(ws.cameras[b - 1]);
  return AllInFront(marks, pa, pb, TwoViewOf(marks, pa, pb));
}

double MaxPairResidual(const CalcWorkspace& ws, int a, int b) {
  if (!CalcWorkspace::ImageInRange(a) || !CalcWorkspace::ImageInRange(b)) return 0.0;
  CommonMarks marks;
  marks.Collect(ws, a, b);
  const Projection34 pa = ProjectionValues(ws.cameras[a - 1]);
  const Projection34 pb = ProjectionValues(ws.cameras[b - 1]);
  return LargestPairDistance(marks, pa, pb, TwoViewOf(marks, pa, pb));
}

void TriangulatePair(CalcWorkspace& ws, int a, int b) {
  if (!CalcWorkspace::ImageInRange(a) || !CalcWorkspace::ImageInRange(b)) return;
  CommonMarks marks;
  marks.Collect(ws, a, b);
  const Projection34 pa = ProjectionValues(ws.cameras[a - 1]);
  const Projection34 pb = ProjectionValues(ws.cameras[b - 1]);
  for (int i = 0; i < marks.Count(); ++i) {
    const Point3 X = TriangulateTwoView(marks.xa[i], marks.ya[i], pa, marks.xb[i], marks.yb[i], pb);
    const std::size_t p = static_cast<std::size_t>(marks.points[i] - 1);
    ws.worldX[p] = X.x;
    ws.worldY[p] = X.y;
    ws.worldZ[p] = X.z;
  }
}

double NormalizeAngle(double degrees) {
  while (degrees < -180.0) degrees += 360.0;
  while (degrees > 180.0) degrees -= 360.0;
  return degrees;
}

bool FindPairToOrient(const CalcWorkspace& ws, int& ref, int& newImage) {
  return FindPair(
      ws, [&ws](int i, int j) { return CommonPointCount(ws, i, j); }, ref, newImage);
}

namespace {

// One start from x: Levenberg-Marquardt while the points are in front, then the mirror solution
// if they are not. lastCost is the sum of squares of the residuals evaluated last. False when
// stopped.
bool RefineStart(RelativeFit& fit, Parameters& x, double& lastCost) {
  if (!fit.Evaluate(x, lastCost)) return false;
  double lambda = kStartLambda;

  if (fit.InFront()) {
    for (int iteration = 1; iteration <= kIterations; ++iteration) {
      double stepSquared = 0.0;
      if (!fit.Iterate(x, lambda, lastCost, stepSquared)) return false;
      // After a rejected step the camera holds the rejected trial; it is judged as evaluated.
      if (stepSquared < kConvergedStep || !fit.InFront()) break;
    }
  }
  // The other solution of the same coplanarity: the baseline reversed.
  if (!fit.InFront()) {
    x[3] = -x[3];
    x[4] = -x[4];
    x[5] = -x[5];
    if (!fit.Evaluate(x, lastCost)) return false;
  }
  return true;
}

// The starts of orientation_fallback.h, refined as the random ones, for an orientation whose
// random starts left no good best: best, bestX and haveBest as they found them, bestPair the
// pair residual at bestX. A start that leaves its points in front, judged at its own parameters
// rather than at the trial evaluated last, replaces the best
//   when it is good (pair residual below 10 pixels) and the best is not, or both are good and
//   it costs less;
//   when neither is good but it costs less and fits the marks clearly better (half the pair
//   residual): the random starts' best stuck in a wrong valley, a bad mark keeping both above
//   10 pixels. A start that ends in the best's own valley leaves it alone, bit for bit.
// False when stopped.
bool TryFallbackStarts(CalcWorkspace& ws, int ref, int newImage, RelativeFit& fit, double& best,
                       Parameters& bestX, bool& haveBest, double bestPair) {
  bool bestGood = false;
  for (const FallbackStart& start : FallbackStarts(ws, ref, newImage)) {
    Parameters x = start.x;
    double lastCost = 0.0;
    if (!RefineStart(fit, x, lastCost)) return false;
    const double cost = fit.Cost();
    // As for a random start, the cost must also be below the first best (and not NaN).
    if (!AnglesUsable(x) || !(cost < kStartBest) || !fit.InFrontAt(x)) continue;
    const double pair = fit.PairResidualAt(x);
    const bool good = pair < kGoodPairResidual;
    const bool better = good ? !bestGood || cost < best
                             : !bestGood && cost < best && pair < kClearlyBetterPair * bestPair;
    if (better) {
      best = cost;
      bestX = x;
      haveBest = true;
      bestGood = good;
      bestPair = pair;
    }
  }
  return true;
}

// A random start's parameters from six uniform numbers.
Parameters RandomStart(const CameraRecord& ref, const double* u) {
  return {180.0 * u[0] - 90.0,         180.0 * u[1] - 90.0,         180.0 * u[2] - 90.0,
          ref.X0 + 5.0 * (u[3] - 0.5), ref.Y0 + 5.0 * (u[4] - 0.5), ref.Z0 + 5.0 * (u[5] - 0.5)};
}

// What a start left, for the choice of the best in the order drawn.
struct StartResult {
  Parameters x{};          // where it ended
  Parameters evaluated{};  // camera new as evaluated last (perhaps a rejected trial)
  double lastCost = 0.0;
  bool usable = false;
  long evaluations = 0;
};

// One thread's copy of camera new and its fit.
struct StartWorker {
  StartWorker(CalcWorkspace& ws, int ref, int newImage)
      : camera(ws.cameras[newImage - 1]), fit(ws, ref, newImage, &camera) {}
  CameraRecord camera;
  RelativeFit fit;
};

// Starts drawn ahead per thread, and the common points below which one thread is faster.
constexpr int kStartsPerThread = 2;
constexpr int kParallelFrom = 64;

WorkerPool& StartPool() {
  static WorkerPool pool(CalculationThreads());
  return pool;
}

}  // namespace

void RelativeOrientationWith(CalcWorkspace& ws, int ref, int newImage, const UniformSource& draw,
                             OrientationFallback fallback, const ReturnDraws& giveBack) {
  if (!CalcWorkspace::ImageInRange(ref) || !CalcWorkspace::ImageInRange(newImage)) return;
  RelativeFit fit(ws, ref, newImage);
  const CameraRecord& refCamera = ws.cameras[ref - 1];

  double best = kStartBest;
  Parameters bestX{};
  bool haveBest = false;
  int valid = 0;
  Parameters x{};
  WorkerPool* pool =
      giveBack && CommonPointCount(ws, ref, newImage) >= kParallelFrom && StartPool().Size() > 1
          ? &StartPool()
          : nullptr;
  // Each start in the order drawn, wherever it was refined; true when there are enough.
  auto take = [&](const Parameters& end, double lastCost, bool usable, auto&& pairResidual) {
    x = end;
    // A NaN cost is never below best.
    if (usable && lastCost < best) {
      best = lastCost;
      bestX = x;
      haveBest = true;
    }
    if (usable) ++valid;
    return valid >= kEnoughValidStarts && pairResidual() < kGoodPairResidual;
  };
  if (pool == nullptr) {
    for (int start = 1; start <= kStarts; ++start) {
      double u[kN];
      for (double& v : u) v = draw();
      Parameters end = RandomStart(refCamera, u);
      double lastCost = 0.0;
      if (!RefineStart(fit, end, lastCost)) return;
      if (take(end, lastCost, AnglesUsable(end) && fit.InFront(),
               [&] { return fit.PairResidual(); }))
        break;
    }
  } else {
    std::vector<std::unique_ptr<StartWorker>> workers(static_cast<std::size_t>(pool->Size()));
    const int batch = kStartsPerThread * pool->Size();
    std::vector<double> u(static_cast<std::size_t>(batch) * kN);
    std::vector<StartResult> results(static_cast<std::size_t>(batch));
    bool enough = false;
    for (int first = 1; first <= kStarts && !enough; first += batch) {
      const int count = std::min(batch, kStarts - first + 1);
      for (int k = 0; k < count * kN; ++k) u[static_cast<std::size_t>(k)] = draw();
      pool->Run(count, [&](int k, int w) {
        std::unique_ptr<StartWorker>& worker = workers[static_cast<std::size_t>(w)];
        if (!worker) worker = std::make_unique<StartWorker>(ws, ref, newImage);
        StartResult& result = results[static_cast<std::size_t>(k)];
        const long before = worker->fit.Evaluations();
        result.x = RandomStart(refCamera, &u[static_cast<std::size_t>(k) * kN]);
        RefineStart(worker->fit, result.x, result.lastCost);  // a worker is never stopped
        result.usable = AnglesUsable(result.x) && worker->fit.InFront();
        const CameraRecord& c = worker->camera;
        result.evaluated = {c.alpha, c.beta, c.gamma, c.X0, c.Y0, c.Z0};
        result.evaluations = worker->fit.Evaluations() - before;
      });
      ws.PumpMessages();
      if (!ws.running) return;
      for (int k = 0; k < count; ++k) {
        const StartResult& result = results[static_cast<std::size_t>(k)];
        for (long e = 0; e < result.evaluations; ++e)
          ws.progress().RelativeEvaluation(ref, newImage);
        if (take(result.x, result.lastCost, result.usable,
                 [&] { return fit.PairResidualAt(result.evaluated); })) {
          enough = true;
          giveBack(std::span<const double>(u).subspan(
              static_cast<std::size_t>(k + 1) * kN, static_cast<std::size_t>(count - k - 1) * kN));
          break;
        }
      }
    }
  }

  if (fallback == OrientationFallback::kOn) {
    double pair = haveBest ? fit.PairResidualAt(bestX) : kNoPair;
    if (std::isnan(pair)) pair = kNoPair;  // no measure of fit at all
    if (!(pair < kGoodPairResidual) &&
        !TryFallbackStarts(ws, ref, newImage, fit, best, bestX, haveBest, pair))
      return;
  }

  if (!haveBest) {
    // No start put the points in front of both photographs. The photograph must still count as
    // oriented (or it would be chosen again without end) with a finite camera: the last start if
    // it is finite, else ref's pose moved by one unit. The adjustment judges the outcome.
    bestX = x;
    if (!AllFinite(bestX) || !AnglesUsable(bestX))
      bestX = {refCamera.alpha,    refCamera.beta, refCamera.gamma,
               refCamera.X0 + 1.0, refCamera.Y0,   refCamera.Z0};
  }
  CameraRecord& camera = ws.cameras[newImage - 1];
  camera.alpha = NormalizeAngle(bestX[0]);
  camera.beta = NormalizeAngle(bestX[1]);
  camera.gamma = NormalizeAngle(bestX[2]);
  camera.X0 = bestX[3];
  camera.Y0 = bestX[4];
  camera.Z0 = bestX[5];
}

void RelativeOrientation(CalcWorkspace& ws, int ref, int newImage) {
  RelativeOrientationWith(ws, ref, newImage, UniformRandom, OrientationFallback::kOn,
                          ReturnUniformRandom);
}

void OrientPhotographsWith(CalcWorkspace& ws, const UniformSource& draw,
                           OrientationFallback fallback, const ReturnDraws& giveBack) {
  CameraRecord& first = ws.cameras[0];
  first.alpha = first.beta = first.gamma = 0.0;
  first.X0 = first.Y0 = first.Z0 = 0.0;

  // The marks do not change while orienting: count the common points of every pair once.
  const int last = LastImage(ws);
  std::vector<int> common(static_cast<std::size_t>(last) * last, 0);
  auto at = [last](int i, int j) { return static_cast<std::size_t>(i - 1) * last + (j - 1); };
  for (int i = 1; i <= last; ++i)
    for (int j = i + 1; j <= last; ++j)
      common[at(i, j)] = common[at(j, i)] = CommonPointCount(ws, i, j);

  bool found = false;
  do {
    int ref = 0;
    int newImage = 0;
    found = FindPair(
        ws, [&](int i, int j) { return common[at(i, j)]; }, ref, newImage);
    if (found) {
      RelativeOrientationWith(ws, ref, newImage, draw, fallback, giveBack);
      // Stopped: no triangulation from a half-oriented photograph.
      if (!ws.running) return;
    }
    TriangulateOrientedPairs(ws);
  } while (found && ws.running);
}

void OrientPhotographs(CalcWorkspace& ws) {
  OrientPhotographsWith(ws, UniformRandom, OrientationFallback::kOn, ReturnUniformRandom);
}

}  // namespace korvanel
