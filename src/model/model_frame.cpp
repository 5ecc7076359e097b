// The model frame: the user's origin and axis lines turn solver coordinates into model ones.
//
// The solver frame is a mirror image of the world: image y runs down while camera y runs up. The
// model frame is therefore built on (X, Y, -Z) of the solver frame, the flip the exports have
// always made, so that model coordinates are right-handed as the photographed object is.
#include <array>
#include <cmath>
#include <vector>

#include "model/korvanel_doc.h"
#include "solver/similarity.h"

namespace korvanel {
namespace {

std::array<double, 3> Flipped(const WorldPoint& w) {
  return {w.x, w.y, -w.z};
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

using Vector3 = std::array<double, 3>;

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool Normalise(Vector3& v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(n > 0.0) || !std::isfinite(n)) return false;
  for (double& c : v) c /= n;
  return true;
}

// The rotation that takes the first axis row's direction from the origin row exactly onto its
// axis and the second one's into its plane (rows 2 and 3 of the table, each target on one
// coordinate axis); the identity when the directions are degenerate.
Matrix NearTurn(const std::vector<SimilarityRow>& rows) {
  Matrix turn(3, 3);
  for (int i = 1; i <= 3; ++i) turn.Set(i, i, 1.0);
  const auto axisOf = [](const SimilarityRow& r) { return r.tx != 0.0 ? 0 : r.ty != 0.0 ? 1 : 2; };
  const auto direction = [&](const SimilarityRow& r) {
    return Vector3{r.x - rows[0].x, r.y - rows[0].y, r.z - rows[0].z};
  };
  const int a = axisOf(rows[1]);
  const int b = axisOf(rows[2]);
  if (a == b) return turn;
  std::array<Vector3, 3> e{};
  e[a] = direction(rows[1]);
  Vector3 second = direction(rows[2]);
  if (!Normalise(e[a])) return turn;
  const double along = second[0] * e[a][0] + second[1] * e[a][1] + second[2] * e[a][2];
  for (int k = 0; k < 3; ++k) second[k] -= along * e[a][k];
  if (!Normalise(second)) return turn;
  e[b] = second;
  const int c = 3 - a - b;
  // Right-handed: e[c] = e[c + 1] x e[c + 2], indices cyclic.
  e[c] = Cross(e[(c + 1) % 3], e[(c + 2) % 3]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) turn.Set(i + 1, j + 1, e[i][j]);
  return turn;
}

}  // namespace

void CKorvanelDoc::ComputeModelFrame() {
  modelFrame = ComputedModelFrame();
}

ModelFrame CKorvanelDoc::ComputedModelFrame() const {
  ModelFrame frame = modelFrame;
  const int axes[3] = {xAxisLine, yAxisLine, zAxisLine};

  // A chosen origin point with a world point is the origin; otherwise the highest point number
  // that ends at least two of the axis lines.
  int origin = 0;
  if (originPoint >= 1 && originPoint <= highestPointNumber && IsWorldPointSet(originPoint)) {
    origin = originPoint;
  } else {
    std::vector<int> ends(MAX_POINT_NUMBER + 1, 0);
    for (int axis : axes) {
      if (axis < 1 || axis > lineCount) continue;
      const LineRecord& l = lines[axis - 1];
      if (l.pointA >= 1 && l.pointA <= MAX_POINT_NUMBER) ++ends[l.pointA];
      if (l.pointB != l.pointA && l.pointB >= 1 && l.pointB <= MAX_POINT_NUMBER) ++ends[l.pointB];
    }
    for (int p = MAX_POINT_NUMBER; p >= 1 && origin == 0; --p)
      if (ends[p] >= 2) origin = p;
  }
  if (origin == 0) return frame;
  const bool chosen = origin == originPoint;

  const std::array<double, 3> m = Flipped(worldPoints[origin - 1]);
  std::vector<SimilarityRow> rows{{m[0], m[1], m[2], 0.0, 0.0, 0.0}};
  for (int k = 0; k < 3; ++k) {
    const int axis = axes[k];
    if (axis < 1 || axis > lineCount) continue;
    const LineRecord& l = lines[axis - 1];
    if (!chosen && l.pointA != origin && l.pointB != origin) continue;
    if (l.pointA < 1 || l.pointA > MAX_POINT_NUMBER || l.pointB < 1 || l.pointB > MAX_POINT_NUMBER)
      continue;
    // The axis runs from the end nearer the origin to the farther one; a line off a chosen
    // origin gives its direction from there.
    std::array<double, 3> nearEnd = Flipped(worldPoints[l.pointA - 1]);
    std::array<double, 3> farEnd = Flipped(worldPoints[l.pointB - 1]);
    if (Distance(nearEnd, m) > Distance(farEnd, m)) std::swap(nearEnd, farEnd);
    const double length = Distance(nearEnd, farEnd);
    SimilarityRow row{m[0] + farEnd[0] - nearEnd[0],
                      m[1] + farEnd[1] - nearEnd[1],
                      m[2] + farEnd[2] - nearEnd[2],
                      0.0,
                      0.0,
                      0.0};
    (k == 0 ? row.tx : k == 1 ? row.ty : row.tz) = length;
    rows.push_back(row);
  }
  if (rows.size() < 3) return frame;

  // Only the origin and the first two axes in the order X, Y, Z take part. The sources are
  // turned near their place first, so that the fit is left a small rotation: a turn by 180
  // degrees (a frame upside down against the solver's, common once Z is flipped) has no Cayley
  // form.
  const Matrix turn = NearTurn(rows);
  for (SimilarityRow& row : rows) {
    const double v[3] = {row.x, row.y, row.z};
    double* out[3] = {&row.x, &row.y, &row.z};
    for (int i = 1; i <= 3; ++i)
      *out[i - 1] = turn.Get(i, 1) * v[0] + turn.Get(i, 2) * v[1] + turn.Get(i, 3) * v[2];
  }
  const SimilarityTransform fit = FitSimilarity(std::span(rows.data(), 3));
  Matrix rotation(3, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= 3; ++k) sum += fit.rotation.Get(i, k) * turn.Get(k, j);
      rotation.Set(i, j, sum);
    }
  frame.rotation = rotation;
  frame.translation = fit.translation;
  return frame;
}

void CKorvanelDoc::ToModelFrame(double& x, double& y, double& z) const {
  korvanel::ToModelFrame(modelFrame, x, y, z);
}

void ToModelFrame(const ModelFrame& frame, double& x, double& y, double& z) {
  const Matrix& r = frame.rotation;
  const Matrix& t = frame.translation;
  const double p[3] = {x, y, -z};
  double out[3];
  for (int i = 1; i <= 3; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= 3; ++k) sum += r.Get(i, k) * p[k - 1];
    out[i - 1] = sum + t.Get(i, 1);
  }
  x = out[0];
  y = out[1];
  z = out[2];
}

void CKorvanelDoc::SetXAxisLine(int line) {
  if (line >= 1 && line <= lineCount && line != xAxisLine) {
    xAxisLine = line;
    SetModifiedFlag();
  }
}

void CKorvanelDoc::SetYAxisLine(int line) {
  if (line >= 1 && line <= lineCount && line != yAxisLine) {
    yAxisLine = line;
    SetModifiedFlag();
  }
}

void CKorvanelDoc::SetZAxisLine(int line) {
  if (line >= 1 && line <= lineCount && line != zAxisLine) {
    zAxisLine = line;
    SetModifiedFlag();
  }
}

void CKorvanelDoc::SetOriginPoint(int point) {
  if (point >= 1 && point <= highestPointNumber && point != originPoint) {
    originPoint = point;
    SetModifiedFlag();
  }
}

}  // namespace korvanel
