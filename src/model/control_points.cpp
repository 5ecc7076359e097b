// The control set of a project, its undoable edit, and the fit that makes the control frame.
#include "model/control_points.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/korvanel_doc.h"
#include "solver/weighted_similarity.h"

namespace korvanel {

const ControlPoint* ControlSet::Find(int point) const {
  for (const ControlPoint& p : points)
    if (p.point == point) return &p;
  return nullptr;
}

void ControlSet::Put(const ControlPoint& p) {
  for (ControlPoint& q : points) {
    if (q.point == p.point) {
      q = p;
      return;
    }
  }
  points.push_back(p);
}

int ControlSet::FullControlCount() const {
  return static_cast<int>(std::count_if(points.begin(), points.end(), [](const ControlPoint& p) {
    return p.use && !p.check && p.IsFull();
  }));
}

double SigmaWeight(double sigma) {
  const double s = sigma > kExactSigma ? sigma : kExactSigma;
  return 1.0 / (s * s);
}

ControlFit FitControl(const CKorvanelDoc& doc, int without) {
  ControlFit fit;
  std::vector<WeightedRow> rows;
  std::string why;
  int wanted = 0;
  for (const ControlPoint& p : doc.control.points) {
    if (!p.use || p.check || p.point == without) continue;
    ++wanted;
    const std::string name = "control point " + std::to_string(p.point);
    if (!p.IsFull()) {
      why += (why.empty() ? "" : "; ") + name + (p.HasZ() ? " has no X and Y" : " has no Z");
      continue;
    }
    if (!doc.IsWorldPointSet(p.point)) {
      why += (why.empty() ? "" : "; ") + name + " is not calculated";
      continue;
    }
    const WorldPoint& w = doc.worldPoints[p.point - 1];
    const double sxy = std::max(p.sigmaXY, kExactSigma), sz = std::max(p.sigmaZ, kExactSigma);
    rows.push_back({w.x, w.y, -w.z, p.x, p.y, p.z, 3.0 / (2.0 * sxy * sxy + sz * sz)});
    fit.used.push_back(p.point);
  }
  if (wanted == 0) return fit;
  std::vector<DistanceRow> distances;
  for (const ControlDistance& d : doc.control.distances) {
    if (!d.use || d.check || !(d.length > 0.0)) continue;
    const std::optional<double> solved = doc.WorldDistance(d.pointA, d.pointB);
    if (solved && *solved > 0.0) distances.push_back({*solved, d.length, SigmaWeight(d.sigma)});
  }
  std::sort(fit.used.begin(), fit.used.end());
  if (rows.size() >= 3) fit.transform = FitWeightedSimilarity(rows, distances);
  if (fit.transform) return fit;
  const bool collinear = rows.size() >= 3;
  fit.used.clear();
  fit.missing =
      "The model is not in the control frame: it needs three control points with X, Y "
      "and Z on calculated points, not all on one line; ";
  if (collinear) {
    fit.missing += "those it has lie on one line.";
  } else {
    fit.missing +=
        "it has " + std::to_string(rows.size()) + (why.empty() ? "." : " (" + why + ").");
  }
  return fit;
}

std::optional<double> ScaleFromDistances(const CKorvanelDoc& doc) {
  double numerator = 0.0, denominator = 0.0;
  const auto add = [&](int a, int b, double length, double sigma) {
    const std::optional<double> solved = doc.WorldDistance(a, b);
    if (!solved || !(*solved > 0.0) || !(length > 0.0)) return false;
    numerator += SigmaWeight(sigma) * length * *solved;
    denominator += SigmaWeight(sigma) * *solved * *solved;
    return true;
  };
  bool any = false;
  for (const ControlDistance& d : doc.control.distances)
    if (d.use && !d.check) any = add(d.pointA, d.pointB, d.length, d.sigma) || any;
  if (!any) return std::nullopt;
  if (doc.scaleLine >= 1 && doc.scaleLine <= doc.lineCount) {
    const LineRecord& l = doc.lines[doc.scaleLine - 1];
    add(l.pointA, l.pointB, doc.scaleLength, kDefaultDistanceSigma);
  }
  return numerator / denominator;
}

std::string ControlFrameNote(const CKorvanelDoc& doc) {
  if (!FitControl(doc).transform) return {};
  return "The model is in the frame of its control points: the origin, the axis lines and the "
         "scale line play no part while control points are in use.";
}

void CKorvanelDoc::SetControl(ControlSet set) {
  UndoRecord record;
  record.kind = UndoRecord::kControlChanged;
  record.control = std::make_shared<const ControlSet>(std::move(control));
  control = std::move(set);
  Push(std::move(record));
  SetModifiedFlag();
}

}  // namespace korvanel
