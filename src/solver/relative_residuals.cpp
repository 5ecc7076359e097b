#include "solver/relative_residuals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/lanes.h"
#include "solver/small_geometry.h"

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

}  // namespace

void PutRelativeParameters(const double* x, CameraRecord& camera) {
  camera.alpha = x[0];
  camera.beta = x[1];
  camera.gamma = x[2];
  camera.X0 = x[3];
  camera.Y0 = x[4];
  camera.Z0 = x[5];
}

RelativeParameters RelativeParametersOf(const CameraRecord& camera) {
  return {camera.alpha, camera.beta, camera.gamma, camera.X0, camera.Y0, camera.Z0};
}

void CommonMarks::Collect(const CalcWorkspace& ws, int a, int b) {
  points.clear();
  xa.clear();
  ya.clear();
  xb.clear();
  yb.clear();
  if (!CalcWorkspace::ImageInRange(a) || !CalcWorkspace::ImageInRange(b)) return;
  for (int p = 1; p <= ws.highestPoint; ++p) {
    const std::size_t ka = CalcWorkspace::ImageIndex(a, p);
    const std::size_t kb = CalcWorkspace::ImageIndex(b, p);
    if (ws.imageX[ka] == NOT_SET || ws.imageX[kb] == NOT_SET) continue;
    points.push_back(p);
    xa.push_back(ws.imageX[ka]);
    ya.push_back(ws.imageY[ka]);
    xb.push_back(ws.imageX[kb]);
    yb.push_back(ws.imageY[kb]);
  }
}

void CommonMarks::KeepSpread(int most) {
  const int count = Count();
  if (count <= most) return;
  constexpr int kCells = 16;  // per side
  const auto [xLow, xHigh] = std::minmax_element(xb.begin(), xb.end());
  const auto [yLow, yHigh] = std::minmax_element(yb.begin(), yb.end());
  auto cellOf = [](double v, double low, double high) {
    if (!(high > low)) return 0;
    const int cell = static_cast<int>((v - low) / (high - low) * kCells);
    return std::clamp(cell, 0, kCells - 1);
  };
  // A counting sort by cell: byCell[first[c] .. first[c + 1]) are cell c's points, ascending.
  std::vector<int> cellOfPoint(static_cast<std::size_t>(count));
  std::vector<int> first(kCells * kCells + 1, 0);
  for (int i = 0; i < count; ++i) {
    const int cell = cellOf(yb[i], *yLow, *yHigh) * kCells + cellOf(xb[i], *xLow, *xHigh);
    cellOfPoint[static_cast<std::size_t>(i)] = cell;
    ++first[static_cast<std::size_t>(cell) + 1];
  }
  for (std::size_t cell = 1; cell < first.size(); ++cell) first[cell] += first[cell - 1];
  std::vector<int> byCell(static_cast<std::size_t>(count));
  {
    std::vector<int> next(first.begin(), first.end() - 1);
    for (int i = 0; i < count; ++i)
      byCell[static_cast<std::size_t>(next[static_cast<std::size_t>(cellOfPoint[i])]++)] = i;
  }
  std::vector<int> kept;
  kept.reserve(static_cast<std::size_t>(most));
  for (int round = 0; static_cast<int>(kept.size()) < most; ++round)
    for (std::size_t cell = 0; cell + 1 < first.size(); ++cell) {
      if (first[cell] + round >= first[cell + 1]) continue;
      kept.push_back(byCell[static_cast<std::size_t>(first[cell] + round)]);
      if (static_cast<int>(kept.size()) == most) break;
    }
  std::sort(kept.begin(), kept.end());
  // kept ascends, so each element moves down or stays.
  auto keep = [&kept](auto& v) {
    for (std::size_t k = 0; k < kept.size(); ++k) v[k] = v[static_cast<std::size_t>(kept[k])];
    v.resize(kept.size());
  };
  keep(points);
  keep(xa);
  keep(ya);
  keep(xb);
  keep(yb);
}

RelativeResiduals::RelativeResiduals(CalcWorkspace& workspace, int ref, int newImage,
                                     CameraRecord* own)
    : workspace_(workspace),
      ref_(ref),
      new_(newImage),
      camera_(own != nullptr ? *own : workspace.cameras[newImage - 1]),
      worker_(own != nullptr) {
  common_.Collect(workspace, ref, newImage);
  common_.KeepSpread(kMostRelativePoints);
  for (int p = 1; p <= workspace.highestPoint; ++p) {
    const std::size_t k = CalcWorkspace::ImageIndex(newImage, p);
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
    const Point3 unit = d / Norm(d);
    refRayX_.push_back(unit.x);
    refRayY_.push_back(unit.y);
    refRayZ_.push_back(unit.z);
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

RelativeResiduals::RelativeResiduals(const RelativeResiduals& prepared, CameraRecord& own)
    : workspace_(prepared.workspace_),
      ref_(prepared.ref_),
      new_(prepared.new_),
      camera_(own),
      worker_(true),
      count_(prepared.count_),
      common_(prepared.common_),
      refProjection_(prepared.refProjection_),
      refCentre_(prepared.refCentre_),
      refRayX_(prepared.refRayX_),
      refRayY_(prepared.refRayY_),
      refRayZ_(prepared.refRayZ_),
      knownX_(prepared.knownX_),
      knownY_(prepared.knownY_),
      knownZ_(prepared.knownZ_),
      knownMarkX_(prepared.knownMarkX_),
      knownMarkY_(prepared.knownMarkY_),
      refPartialSums_(prepared.refPartialSums_) {}

bool RelativeResiduals::Begin(const double* x) {
  if (!worker_) {
    workspace_.PumpMessages();
    if (!workspace_.running) return false;
    workspace_.progress().RelativeEvaluation(ref_, new_);
  }
  ++evaluations_;
  PutRelativeParameters(x, camera_);
  return true;
}

bool RelativeResiduals::EvaluateAgain(const double* x) {
  return Begin(x);
}

bool RelativeResiduals::Evaluate(const double* x, double* r) {
  if (!Begin(x)) return false;
  const Projection34 p2 = ProjectionValues(camera_);
  const ViewingRays rays(p2);
  const Point3 between = rays.Centre() - refCentre_;
  const Point3 b = between / Norm(between);

  // Common points: d2 the unit ray of the mark in new, and the residual (d1 x d2) . b.
  const int common = common_.Count();
  ForEachPoint(common, [&]<typename T>(int i) {
    const Vec3<T> d = rays.Direction<T>(Load<T>(&common_.xb[i]), Load<T>(&common_.yb[i]));
    const Vec3<T> d2 = d / Norm(d);
    const Vec3<T> d1 = {Load<T>(&refRayX_[i]), Load<T>(&refRayY_[i]), Load<T>(&refRayZ_[i])};
    const T dot = Dot(Cross(d1, d2), b);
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
  const double* xa = ws.imageX.data() + CalcWorkspace::ImageIndex(a, 1);
  const double* xb = ws.imageX.data() + CalcWorkspace::ImageIndex(b, 1);
  for (int k = 0; k < ws.highestPoint; ++k)
    if (xa[k] != NOT_SET && xb[k] != NOT_SET) ++count;
  return count;
}

int KnownPointCount(const CalcWorkspace& ws, int b) {
  if (!CalcWorkspace::ImageInRange(b)) return 0;
  int count = 0;
  const double* xb = ws.imageX.data() + CalcWorkspace::ImageIndex(b, 1);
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

}  // namespace korvanel
