#include "solver/suspect_marks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "solver/parallel_for.h"

namespace korvanel {
namespace {

// The marks tested: those with the largest residuals. A wrong mark stands out among them unless
// the model has absorbed it almost entirely, in which case removing it changes little either.
constexpr int kTestedMarks = 20;
// The probability that a project of merely noisy marks lists one.
constexpr double kFalseAlarm = 0.01;
// Below this a mark is within what careful marking gives; it is never called wrong.
constexpr double kSmallestResidual = 1.0;  // pixels
// (I - H) nearly singular: the mark alone determines part of the model and cannot be checked.
constexpr double kLeastRedundancy = 1e-6;
// Relative difference of two losses that counts as the same.
constexpr double kSameLoss = 1e-6;

// Row k of the compressed Jacobian in the full parameter numbering, as its non-zero entries.
struct SparseRow {
  std::vector<int> index;
  std::vector<double> value;

  void Read(const CompressedJacobian& jc, int k) {
    index.clear();
    value.clear();
    const std::span<const double> values = jc.RowValues(k);
    const int point = jc.RowPointIndex(k);
    for (int j = 0; j < 3 && point > 0; ++j) Add(point - 1 + j, values[j]);
    std::size_t v = 3;
    for (const ColumnRange& range : jc.RowRanges(k))
      for (int t = 0; t < range.count; ++t)
        Add(jc.PointParameters() + range.first - 4 + t, values[v++]);
  }
  void Add(int i, double x) {
    if (x == 0.0) return;
    index.push_back(i);
    value.push_back(x);
  }
  void Scatter(Matrix& dense, int f) const {
    std::fill(dense.data(), dense.data() + f, 0.0);
    for (std::size_t n = 0; n < index.size(); ++n) dense.data()[index[n]] = value[n];
  }
  double Dot(const std::vector<double>& dense) const {
    double sum = 0.0;
    for (std::size_t n = 0; n < index.size(); ++n) sum += value[n] * dense[index[n]];
    return sum;
  }
};

// A tested mark: its rows a_x, a_y, z = N⁻¹a for both, and its residual, all as they are with
// the marks named so far left out.
struct Candidate {
  int observation = 0;
  SparseRow ax, ay;
  std::vector<double> zx, zy;
  double vx = 0.0, vy = 0.0;
  bool named = false;
  // (I - H)⁻¹ as its four entries (its pseudo-inverse when I - H has rank 1), and the degrees
  // of freedom the adjustment loses without the mark.
  double i11 = 0.0, i12 = 0.0, i21 = 0.0, i22 = 0.0;
  int freedom = 2;
  double loss = 0.0;  // vᵀ (I - H)⁻¹ v

  // A mark of a point seen on two photographs only leaves I - H of rank 1: without it the point
  // is free along the other ray, and what the adjustment loses is the one condition that the two
  // rays meet. v lies in the range of I - H, so vᵀ (I - H)⁺ v is that loss (one degree of
  // freedom), and both marks of the point give the same.
  void Judge() {
    const double r11 = 1.0 - ax.Dot(zx), r12 = -ax.Dot(zy);
    const double r21 = -ay.Dot(zx), r22 = 1.0 - ay.Dot(zy);
    const double det = r11 * r22 - r12 * r21;
    loss = 0.0;
    if (det > kLeastRedundancy) {
      freedom = 2;
      i11 = r22 / det, i12 = -r12 / det, i21 = -r21 / det, i22 = r11 / det;
    } else {
      // The larger eigenvalue of the symmetric I - H and its unit eigenvector.
      const double m12 = 0.5 * (r12 + r21);
      const double half = 0.5 * (r11 - r22);
      const double lambda = 0.5 * (r11 + r22) + std::hypot(half, m12);
      if (!(lambda > kLeastRedundancy) || !(std::fabs(det) <= kLeastRedundancy * lambda)) return;
      double ux = m12, uy = lambda - r11;
      if (std::hypot(lambda - r22, m12) > std::hypot(ux, uy)) ux = lambda - r22, uy = m12;
      const double length = std::hypot(ux, uy);
      if (!(length > 0.0)) return;
      ux /= length;
      uy /= length;
      freedom = 1;
      i11 = ux * ux / lambda, i12 = i21 = ux * uy / lambda, i22 = uy * uy / lambda;
    }
    loss = vx * (i11 * vx + i12 * vy) + vy * (i21 * vx + i22 * vy);
  }
};

// T above which the largest of `marks` values of χ² with `freedom` degrees (1 or 2) lies with the
// probability kFalseAlarm: the tail exp(-T / 2) for two, erfc(sqrt(T / 2)) for one.
double Threshold(int marks, int freedom) {
  const double tail = kFalseAlarm / marks;
  if (freedom == 2) return -2.0 * std::log(tail);
  double low = 0.0, high = 1e3;
  for (int k = 0; k < 100; ++k) {
    const double t = 0.5 * (low + high);
    (std::erfc(std::sqrt(0.5 * t)) > tail ? low : high) = t;
  }
  return high;
}

// The two marks of a point seen twice lose the same, up to rounding: the one with the larger
// residual, tested first, is kept.
bool Worse(const Candidate& c, const Candidate& than, const BundleAdjustment& adjustment) {
  if (adjustment.ObservationPoint(c.observation) == adjustment.ObservationPoint(than.observation))
    return c.loss > than.loss * (1.0 + kSameLoss);
  return c.loss > than.loss;
}

bool NamedPoint(const std::vector<SuspectMark>& suspects, int point) {
  for (const SuspectMark& mark : suspects)
    if (mark.point == point) return true;
  return false;
}

}  // namespace

// Sequential data snooping: the worst mark is named, the model's linear response to leaving it
// out is applied to the remaining candidates (the change of the solution δ = Z (I - H)⁻¹ v moves
// their residuals by a δ, and N without the mark changes their z by Woodbury's formula), and the
// next is tested against the adjustment without it. So the marks a wrong one pulled away with it
// are judged as they would be once it is mended.
std::vector<SuspectMark> FindSuspectMarks(const BundleAdjustment& adjustment,
                                          const CompressedFactor& l, const Matrix& d,
                                          const Matrix& r) {
  const int marks = adjustment.ObservationCount();
  const int f = adjustment.ParameterCount();
  const int e = adjustment.ResidualCount();
  if (marks < 2 || e - f - 2 <= 0) return {};

  std::vector<double> norm(static_cast<std::size_t>(marks));
  double marksSquares = 0.0;
  for (int o = 0; o < marks; ++o) {
    const double rx = r.data()[2 * o], ry = r.data()[2 * o + 1];
    norm[o] = std::sqrt(rx * rx + ry * ry);
    marksSquares += rx * rx + ry * ry;
  }
  double squares = marksSquares;
  for (int k = 2 * marks; k < e; ++k) squares += r.data()[k] * r.data()[k];
  if (!std::isfinite(squares)) return {};

  std::vector<int> order(static_cast<std::size_t>(marks));
  std::iota(order.begin(), order.end(), 0);
  const int tested = std::min(marks, kTestedMarks);
  std::partial_sort(order.begin(), order.begin() + tested, order.end(),
                    [&](int a, int b) { return norm[a] != norm[b] ? norm[a] > norm[b] : a < b; });

  const CompressedJacobian& jc = adjustment.jacobian();
  int candidateCount = 0;
  while (candidateCount < tested && norm[order[candidateCount]] >= kSmallestResidual)
    ++candidateCount;
  std::vector<Candidate> candidates(static_cast<std::size_t>(candidateCount));
  for (int t = 0; t < candidateCount; ++t) {
    Candidate& c = candidates[t];
    c.observation = order[t];
    c.vx = r.data()[2 * c.observation];
    c.vy = r.data()[2 * c.observation + 1];
    c.ax.Read(jc, 2 * c.observation + 1);
    c.ay.Read(jc, 2 * c.observation + 2);
  }
  // The solves are independent: one per row of each candidate, side by side.
  std::vector<Matrix> rhs(static_cast<std::size_t>(KernelThreads()), Matrix(f, 1));
  std::vector<unsigned char> singular(2 * static_cast<std::size_t>(candidateCount), 0);
  ParallelFor(2 * candidateCount, [&](int solve, int worker) {
    Candidate& c = candidates[solve / 2];
    const SparseRow& row = solve % 2 == 0 ? c.ax : c.ay;
    std::vector<double>& out = solve % 2 == 0 ? c.zx : c.zy;
    Matrix& a = rhs[worker];
    row.Scatter(a, f);
    singular[solve] = CholeskySolve(l, d, a, a);
    out.assign(a.data(), a.data() + f);
  });
  if (std::find(singular.begin(), singular.end(), 1) != singular.end()) return {};

  const double thresholds[3] = {0.0, Threshold(marks, 1), Threshold(marks, 2)};
  std::vector<SuspectMark> suspects;
  int remaining = marks;
  int freedom = e - f;
  while (static_cast<int>(suspects.size()) < kListedSuspects && freedom - 2 > 0) {
    Candidate* worst = nullptr;
    for (Candidate& c : candidates) {
      if (c.named) continue;
      c.Judge();
      // A point is named once: its other marks were pulled by the named one, further than the
      // linear response to leaving it out can undo.
      if (NamedPoint(suspects, adjustment.ObservationPoint(c.observation))) continue;
      if (!(c.loss > 0.0) || c.loss > squares || freedom - c.freedom <= 0) continue;
      const double rest = (squares - c.loss) / (freedom - c.freedom);
      const double statistic = rest > 0.0 ? c.loss / rest : HUGE_VAL;
      if (statistic > thresholds[c.freedom] && std::hypot(c.vx, c.vy) >= kSmallestResidual &&
          (worst == nullptr || Worse(c, *worst, adjustment)))
        worst = &c;
    }
    if (worst == nullptr) break;
    worst->named = true;
    SuspectMark mark;
    mark.point = adjustment.ObservationPoint(worst->observation);
    mark.image = adjustment.ObservationImage(worst->observation);
    mark.residual = norm[worst->observation];
    mark.rmsBefore = std::sqrt(std::max(0.0, marksSquares) / remaining);
    marksSquares -= worst->loss;
    squares -= worst->loss;
    --remaining;
    freedom -= worst->freedom;
    mark.rmsAfter = std::sqrt(std::max(0.0, marksSquares) / remaining);
    suspects.push_back(mark);

    // The others as they are without this mark: u = (I - H)⁻¹ v gives δ = Z u.
    const Candidate& w = *worst;
    const double ux = w.i11 * w.vx + w.i12 * w.vy;
    const double uy = w.i21 * w.vx + w.i22 * w.vy;
    for (Candidate& c : candidates) {
      if (c.named) continue;
      // a δ = (a zx) ux + (a zy) uy for each of c's rows, with a z from w's z.
      c.vx += c.ax.Dot(w.zx) * ux + c.ax.Dot(w.zy) * uy;
      c.vy += c.ay.Dot(w.zx) * ux + c.ay.Dot(w.zy) * uy;
      // z' = z + Zw (I - Hw)⁻¹ (Aw z) for both of c's columns.
      for (std::vector<double>* zc : {&c.zx, &c.zy}) {
        const double px = w.ax.Dot(*zc), py = w.ay.Dot(*zc);
        const double qx = w.i11 * px + w.i12 * py;
        const double qy = w.i21 * px + w.i22 * py;
        for (int i = 0; i < f; ++i) (*zc)[i] += w.zx[i] * qx + w.zy[i] * qy;
      }
    }
  }
  return suspects;
}

}  // namespace korvanel
