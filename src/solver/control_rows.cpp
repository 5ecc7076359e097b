/*
 * Fits a model to surveyed coordinates by interleaving weighted control rows with the residual
 * rows of an inner bundle adjustment. The constructor fixes the row order once in sourceRow_;
 * Residuals and Jacobian then run the inner adjustment and rearrange its output through that
 * table. AdjustToControl takes the Gauss-Newton steps, evaluates once more at the final x, tests
 * the outcome and derives the precisions. inner_ keeps the marks' residuals of the latest
 * Residuals call, and LargestResidual reads them, so it must come after that call.
 * TransformWorkspace stands apart and moves a model into the control frame beforehand.
 */
#include "solver/control_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "solver/gauss_newton_steps.h"
#include "solver/matrix.h"
#include "solver/normal_equations.h"

namespace korvanel {
namespace {

// Indices are 1-based over row-major storage: (2, 3) reads m[5].
double Get3(const Rotation33& r, int i, int j) {
  return r.m[(i - 1) * 3 + (j - 1)];
}

}  // namespace

void TransformWorkspace(CalcWorkspace& ws, const Rotation33& q, const Point3& u) {
  const int highestPoint = std::min(ws.highestPoint, CalcWorkspace::kMaxPoints);
  for (int p = 1; p <= highestPoint; ++p) {
    if (!ws.IsWorldPointSet(p)) continue;
    const double v[3] = {ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]};
    double out[3] = {u.x, u.y, u.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i] += Get3(q, i + 1, j + 1) * v[j];
    ws.worldX[p - 1] = out[0];
    ws.worldY[p - 1] = out[1];
    ws.worldZ[p - 1] = out[2];
  }
  // Xc = R p + t = R Q^T (p' - u) + t: the camera turns by Q^T and its translation loses R' u.
  const int highestImage = std::min(ws.highestImage, CalcWorkspace::kMaxImages);
  for (int i = 1; i <= highestImage; ++i) {
    if (!ws.IsOriented(i)) continue;
    CameraRecord& c = ws.cameras[i - 1];
    const Rotation33 r = RotationValues(c.alpha, c.beta, c.gamma);
    Rotation33 turned{};
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        double sum = 0.0;
        // Multiplies by Q transposed, hence Q's indices (b, k); the transpose is the inverse only
        // because Q is a rotation.
        for (int k = 1; k <= 3; ++k) sum += Get3(r, a, k) * Get3(q, b, k);
        turned.m[(a - 1) * 3 + (b - 1)] = sum;
      }
    const double shift[3] = {u.x, u.y, u.z};
    double t[3] = {c.X0, c.Y0, c.Z0};
    // Uses the turned matrix, R Q^T, not R: u is given in the new frame.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) t[a] -= turned.m[a * 3 + b] * shift[b];
    const std::array<double, 3> angles = AnglesOfRotation(turned);
    c.alpha = angles[0];
    c.beta = angles[1];
    c.gamma = angles[2];
    c.X0 = t[0];
    c.Y0 = t[1];
    c.Z0 = t[2];
  }
}

ControlAdjustment::ControlAdjustment(CalcWorkspace& ws, std::span<const ControlRow> rows)
    : marks_(ws) {
  // The marks' points: the set world points, ascending, as the marks' adjustment takes them.
  std::vector<int> points;
  const int highestPoint = std::min(ws.highestPoint, CalcWorkspace::kMaxPoints);
  for (int p = 1; p <= highestPoint; ++p)
    if (ws.IsWorldPointSet(p)) points.push_back(p);
  // Position of a point number in the ascending list, or -1 if that point is not set. With points
  // 2, 5, 9, number 5 gives 1 and number 6 gives -1.
  const auto indexOf = [&](int point) {
    const auto at = std::lower_bound(points.begin(), points.end(), point);
    return at != points.end() && *at == point ? static_cast<int>(at - points.begin()) : -1;
  };
  controlAfter_.assign(points.size(), -1);
  for (const ControlRow& row : rows) {
    const int index = indexOf(row.point);
    // Control for an unset point is dropped, and of several rows for one point the first wins, so
    // a point gets at most three control rows.
    if (index < 0 || controlAfter_[index] >= 0) continue;
    controlAfter_[index] = static_cast<int>(control_.size());
    control_.push_back({index, row});
  }

  const CompressedJacobian& inner = marks_.jacobian();
  jacobian_.Reset(marks_.ParameterCount(), 3 * marks_.PointCount());
  // Keyed by the address of the inner ranges: rows that share an inner pattern share one here too,
  // instead of adding a pattern per row. The inner structure must not change while this map is in
  // use.
  std::map<const ColumnRange*, int> patterns;
  const int bare = jacobian_.AddPattern({});
  int o = 0;
  const int observations = marks_.ObservationCount();
  for (int index = 0; index < marks_.PointCount(); ++index) {
    // o only moves forward, so this relies on the observations being grouped by point in the same
    // ascending order as the list above. Datum rows lie beyond the observations and are never
    // reached.
    for (; o < observations && indexOf(marks_.ObservationPoint(o)) == index; ++o) {
      // Each observation owns two consecutive 1-based rows: o = 3 gives rows 7 and 8.
      for (int row = 2 * o + 1; row <= 2 * o + 2; ++row) {
        const std::span<const ColumnRange> ranges = inner.RowRanges(row);
        auto [at, added] = patterns.emplace(ranges.data(), 0);
        if (added) at->second = jacobian_.AddPattern(ranges);
        [[maybe_unused]] const bool ok = jacobian_.AddRow(3 * index + 1, at->second);
        sourceRow_.push_back(row);
      }
    }
    if (controlAfter_[index] < 0) continue;
    for (int axis = 0; axis < 3; ++axis) {
      [[maybe_unused]] const bool ok = jacobian_.AddRow(3 * index + 1, bare);
      // The extra -1 keeps control 0, axis 0 apart from the positive source rows. Control 2, axis
      // 1 is stored as -8; decoding takes 8 - 1 = 7, then 7 / 3 = 2 and 7 % 3 = 1.
      sourceRow_.push_back(-(controlAfter_[index] * 3 + axis) - 1);
    }
  }
  residualCount_ = jacobian_.Rows();
  // Sized for the inner adjustment's own count, datum rows included, because it writes them all.
  inner_.resize(static_cast<std::size_t>(marks_.ResidualCount()));
}

void ControlAdjustment::Arrange(std::span<const double> inner, std::span<const double> x,
                                std::span<double> r) const {
  for (int k = 0; k < residualCount_; ++k) {
    const int source = sourceRow_[k];
    if (source > 0) {
      r[k] = inner[source - 1];
      continue;
    }
    const int c = (-source - 1) / 3, axis = (-source - 1) % 3;
    const Control& control = control_[c];
    // Point coordinates lead the parameter vector, three per point, so index 4 starts at x[12].
    const double* point = x.data() + 3 * static_cast<std::size_t>(control.index);
    const double target[3] = {control.row.x, control.row.y, control.row.z};
    const double weight[3] = {control.row.wx, control.row.wy, control.row.wz};
    // An axis with weight 0 gives residual 0 wherever the point lies, so it pulls on nothing but
    // still counts as a row.
    r[k] = weight[axis] * (point[axis] - target[axis]);
  }
}

bool ControlAdjustment::Residuals(std::span<const double> x, std::span<double> r) {
  if (!marks_.Residuals(x, inner_)) return false;
  Arrange(inner_, x, r);
  return true;
}

bool ControlAdjustment::Jacobian(std::span<const double> x) {
  if (!marks_.Jacobian(x)) return false;
  const CompressedJacobian& inner = marks_.jacobian();
  for (int k = 1; k <= residualCount_; ++k) {
    const int source = sourceRow_[k - 1];
    const std::span<double> values = jacobian_.RowValues(k);
    if (source > 0) {
      const std::span<const double> from = inner.RowValues(source);
      // Both rows were built from the same column ranges, so their stored values agree in number
      // and order.
      std::copy(from.begin(), from.end(), values.begin());
      continue;
    }
    const int c = (-source - 1) / 3, axis = (-source - 1) % 3;
    const ControlRow& row = control_[c].row;
    const double weight[3] = {row.wx, row.wy, row.wz};
    // The derivative of w (X - X_control) is w on the row's own axis and 0 on the other two.
    for (int a = 0; a < 3; ++a) values[a] = a == axis ? weight[axis] : 0.0;
  }
  return true;
}

// Control rows count only in the finiteness test; the size returned comes from the marks'
// residuals in inner_.
double ControlAdjustment::LargestResidual(std::span<const double> r) const {
  for (double v : r)
    if (!std::isfinite(v)) return std::numeric_limits<double>::infinity();
  return marks_.LargestResidual(inner_);
}

ControlAdjustmentResult AdjustToControl(CalcWorkspace& ws, std::span<const ControlRow> rows) {
  ControlAdjustmentResult result;
  ControlAdjustment adjustment(ws, rows);
  const int f = adjustment.ParameterCount();
  const int e = adjustment.ResidualCount();
  // Also guarantees that e - f, the divisor of sigma0 squared below, is positive.
  if (adjustment.ControlPointCount() < 3 || e <= f) return result;
  Matrix x(f, 1), d(f, 1), r(e, 1);
  const std::span<double> xs(x.data(), static_cast<std::size_t>(f));
  const std::span<double> rs(r.data(), static_cast<std::size_t>(e));
  adjustment.Pack(xs);
  CompressedNormalMatrix normal;
  CompressedFactor factor;
  const GaussNewtonSteps steps =
      RunGaussNewtonSteps(adjustment, x, r, normal, factor, d, [](int) {});
  result.iterations = steps.attempted;
  if (steps.stopped) {
    result.stopped = true;
    return result;
  }
  const bool factored = steps.factored, singular = steps.singular;
  // Brings the residuals and inner_ to the final x before they are judged.
  if (!adjustment.Residuals(xs, rs)) {
    result.stopped = true;
    return result;
  }
  result.largestResidual = adjustment.LargestResidual(rs);
  if (!factored || singular || !adjustment.marks().FocalLengthsPositive() ||
      !(result.largestResidual < kSucceedBelow))
    return result;
  if (result.largestResidual < kPrecisionBelow) {
    // The factor of the last step's point stands for the optimum's: the step was below 1e-4.
    Matrix q(f, 1);
    double ssr = 0.0;
    for (int i = 0; i < e; ++i) ssr += r.data()[i] * r.data()[i];
    // The sum covers the weighted control rows as well as the marks: a sum of 50 with e = 120 and
    // f = 100 gives 2.5.
    result.sigma0Squared = ssr / (e - f);
    // A true return means the inverse failed; the point precisions are then not written, but
    // sigma0 squared still is.
    if (!CholeskyInverseDiagonal(factor, d, q))
      adjustment.marks().WritePrecisions(q, result.sigma0Squared);
    ws.sigma0Squared = result.sigma0Squared;
  }
  result.succeeded = true;
  return result;
}

}  // namespace korvanel
