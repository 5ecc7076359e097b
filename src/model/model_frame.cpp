// The model frame: the user's origin and axis lines turn solver coordinates into model ones.
#include <cmath>
#include <vector>

#include "model/korvanel_doc.h"
#include "solver/similarity.h"

namespace korvanel {

void CKorvanelDoc::ComputeModelFrame() {
  const int axes[3] = {xAxisLine, yAxisLine, zAxisLine};

  // The origin is the highest point number that ends at least two of the axis lines.
  std::vector<int> ends(MAX_POINT_NUMBER + 1, 0);
  for (int axis : axes) {
    if (axis < 1 || axis > lineCount) continue;
    const LineRecord& l = lines[axis - 1];
    if (l.pointA >= 1 && l.pointA <= MAX_POINT_NUMBER) ++ends[l.pointA];
    if (l.pointB != l.pointA && l.pointB >= 1 && l.pointB <= MAX_POINT_NUMBER) ++ends[l.pointB];
  }
  int origin = 0;
  for (int p = MAX_POINT_NUMBER; p >= 1 && origin == 0; --p)
    if (ends[p] >= 2) origin = p;
  if (origin == 0) return;

  const WorldPoint& m = worldPoints[origin - 1];
  std::vector<SimilarityRow> rows{{m.x, m.y, m.z, 0.0, 0.0, 0.0}};
  for (int k = 0; k < 3; ++k) {
    const int axis = axes[k];
    if (axis < 1 || axis > lineCount) continue;
    const LineRecord& l = lines[axis - 1];
    if (l.pointA != origin && l.pointB != origin) continue;
    // The far end of the line is the one farther from the origin's world point.
    double farthest = -1.0;
    const WorldPoint* far = nullptr;
    for (int p : {l.pointA, l.pointB}) {
      if (p < 1 || p > MAX_POINT_NUMBER) continue;
      const WorldPoint& w = worldPoints[p - 1];
      const double d = std::sqrt((w.x - m.x) * (w.x - m.x) + (w.y - m.y) * (w.y - m.y) +
                                 (w.z - m.z) * (w.z - m.z));
      if (d > farthest) farthest = d, far = &w;
    }
    if (far == nullptr) continue;
    SimilarityRow row{far->x, far->y, far->z, 0.0, 0.0, 0.0};
    (k == 0 ? row.tx : k == 1 ? row.ty : row.tz) = farthest;
    rows.push_back(row);
  }
  if (rows.size() < 3) return;

  // Only the origin and the first two axes in the order X, Y, Z take part.
  const SimilarityTransform fit = FitSimilarity(std::span(rows.data(), 3));
  modelFrame.rotation = fit.rotation;
  modelFrame.translation = fit.translation;
}

void CKorvanelDoc::ToModelFrame(double& x, double& y, double& z) const {
  const Matrix& r = modelFrame.rotation;
  const Matrix& t = modelFrame.translation;
  const double p[3] = {x, y, z};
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
  if (line >= 1 && line <= lineCount) xAxisLine = line;
}

void CKorvanelDoc::SetYAxisLine(int line) {
  if (line >= 1 && line <= lineCount) yAxisLine = line;
}

void CKorvanelDoc::SetZAxisLine(int line) {
  if (line >= 1 && line <= lineCount) zAxisLine = line;
}

void CKorvanelDoc::SetOriginPoint(int point) {
  if (point >= 1 && point <= highestPointNumber) originPoint = point;
}

}  // namespace korvanel
