// The control set of a project, its undoable edit, and the fit that makes the control frame.
#include "model/control_points.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/korvanel_doc.h"
#include "solver/calc_workspace.h"
#include "solver/control_rows.h"
#include "solver/weighted_similarity.h"

namespace korvanel {

// The pointer leads into `points` and is good only until that vector changes; null when the number
// is not in the set.
const ControlPoint* ControlSet::Find(int point) const {
  for (const ControlPoint& p : points)
    if (p.point == point) return &p;
  return nullptr;
}

// Replaces in place, keeping the order, or appends. Adding through here keeps each point number
// single.
void ControlSet::Put(const ControlPoint& p) {
  for (ControlPoint& q : points) {
    if (q.point == p.point) {
      q = p;
      return;
    }
  }
  points.push_back(p);
}

// Looks only at the set: a point counts even if the model has not calculated it.
int ControlSet::FullControlCount() const {
  return static_cast<int>(std::count_if(points.begin(), points.end(), [](const ControlPoint& p) {
    return p.use && !p.check && p.IsFull();
  }));
}

// Sorts by role alone, so points and distances switched out of use are counted too.
std::string ControlCounts(const ControlSet& set) {
  int control = 0, check = 0, scale = 0, checkDistances = 0;
  for (const ControlPoint& p : set.points) ++(p.check ? check : control);
  for (const ControlDistance& d : set.distances) ++(d.check ? checkDistances : scale);
  return "control points: " + std::to_string(control) + ", check points: " + std::to_string(check) +
         ", scale distances: " + std::to_string(scale) +
         ", check distances: " + std::to_string(checkDistances);
}

// Ten times the mean sigma, recovered from each weight as sqrt(1 / weight). With sigmas of 5 and
// 10 mm the weight is 0.02, the sigma about 7.07 and the result about 70.7 mm.
double MinimumSpread(std::span<const WeightedRow> rows) {
  double sum = 0.0;
  for (const WeightedRow& r : rows) sum += std::sqrt(1.0 / r.weight);
  return rows.empty() ? 0.0 : 10.0 * sum / static_cast<double>(rows.size());
}

// The floor at kExactSigma gives an exact value (sigma 0) a large but finite weight. A sigma of 5
// gives 1 / 25 = 0.04.
double SigmaWeight(double sigma) {
  const double s = sigma > kExactSigma ? sigma : kExactSigma;
  return 1.0 / (s * s);
}

// Fits the calculated model to the control points in use, leaving out point `without`. There are
// three results: a transform with the points it used, a text in `missing`, or neither when no
// control point was asked for.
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
    // Solver z runs opposite to control z, hence -w.z. The weight is one over the mean variance of
    // the three coordinates: sigmas of 5 and 10 give 3 / (2 * 25 + 100) = 0.02.
    rows.push_back({w.x, w.y, -w.z, p.x, p.y, p.z, 3.0 / (2.0 * sxy * sxy + sz * sz)});
    fit.used.push_back(p.point);
  }
  if (wanted == 0) return fit;
  std::vector<DistanceRow> distances;
  for (const ControlDistance& d : doc.control.distances) {
    if (!d.use || d.check || !(d.length > 0.0)) continue;
    const std::optional<double> solved = doc.WorldDistance(d.pointA, d.pointB);
    // Distances that cannot be measured in the model are dropped silently; they support the fit
    // but are not required for it.
    if (solved && *solved > 0.0) distances.push_back({*solved, d.length, SigmaWeight(d.sigma)});
  }
  std::sort(fit.used.begin(), fit.used.end());
  if (rows.size() >= 3) fit.transform = FitWeightedSimilarity(rows, distances, MinimumSpread(rows));
  if (fit.transform) return fit;
  // With enough points, a refused fit is put down to their lying on one line.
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

// Least-squares scale: the sum of weight * length * solved over the sum of weight * solved
// squared. With equal sigmas, solved 2 and 4 against lengths 1000 and 2020 give (2000 + 8080) / (4
// + 16) = 504. Longer distances count for more.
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
  // The scale line only joins distances that already gave a scale; by itself it yields nothing
  // here. Its result is ignored because `any` is already settled.
  if (doc.scaleLine >= 1 && doc.scaleLine <= doc.lineCount) {
    const LineRecord& l = doc.lines[doc.scaleLine - 1];
    add(l.pointA, l.pointB, doc.scaleLength, kDefaultDistanceSigma);
  }
  return numerator / denominator;
}

bool InControlFrame(const CKorvanelDoc& doc) {
  return doc.adjustedFrame || FitControl(doc).transform;
}

std::string ControlFrameNote(const CKorvanelDoc& doc) {
  if (!InControlFrame(doc)) return {};
  return "The model is in the frame of its control points: the origin, the axis lines and the "
         "scale line play no part while control points are in use.";
}

// Brings the workspace into axes parallel to the control frame, with the origin at the weighted
// centre of the control and the solver's own scale kept. Without a fit it returns before changing
// anything.
std::optional<ControlStart> MoveWorkspaceToControl(CalcWorkspace& ws, const ControlSet& set) {
  // The range is tested first because the number comes from the control set and goes on to index
  // the workspace arrays.
  const auto solved = [&](int p) {
    return CalcWorkspace::PointInRange(p) && ws.IsWorldPointSet(p);
  };
  std::vector<WeightedRow> rows;
  for (const ControlPoint& p : set.points) {
    if (!p.use || p.check || !p.IsFull() || !solved(p.point)) continue;
    const double sxy = std::max(p.sigmaXY, kExactSigma), sz = std::max(p.sigmaZ, kExactSigma);
    rows.push_back({ws.worldX[p.point - 1], ws.worldY[p.point - 1], -ws.worldZ[p.point - 1], p.x,
                    p.y, p.z, 3.0 / (2.0 * sxy * sxy + sz * sz)});
  }
  std::vector<DistanceRow> distances;
  for (const ControlDistance& d : set.distances) {
    if (!d.use || d.check || !(d.length > 0.0) || !solved(d.pointA) || !solved(d.pointB)) continue;
    const double dx = ws.worldX[d.pointA - 1] - ws.worldX[d.pointB - 1];
    const double dy = ws.worldY[d.pointA - 1] - ws.worldY[d.pointB - 1];
    const double dz = ws.worldZ[d.pointA - 1] - ws.worldZ[d.pointB - 1];
    distances.push_back({std::sqrt(dx * dx + dy * dy + dz * dz), d.length, SigmaWeight(d.sigma)});
  }
  const std::optional<SimilarityTransform> fit =
      FitWeightedSimilarity(rows, distances, MinimumSpread(rows));
  if (!fit) return std::nullopt;

  AdjustedFrame frame;
  frame.scale = fit->scale;
  double total = 0.0;
  for (const WeightedRow& r : rows) {
    frame.cx += r.weight * r.tx;
    frame.cy += r.weight * r.ty;
    frame.cz += r.weight * r.tz;
    total += r.weight;
  }
  frame.cx /= total;
  frame.cy /= total;
  frame.cz /= total;
  // The new solver point is G ((s R G p + t - centre) / s), G = diag(1, 1, -1): Q = G R G,
  // u = G (t - centre) / s.
  Rotation33 q{};
  const double g[3] = {1.0, 1.0, -1.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q.m[i * 3 + j] = g[i] * fit->rotation.Get(i + 1, j + 1) * g[j];
  // Dividing by the scale leaves the model its size. A moved solver point (x, y, z) is therefore
  // (s x + cx, s y + cy, cz - s z) in control coordinates.
  const Point3 u{(fit->translation.Get(1, 1) - frame.cx) / fit->scale,
                 (fit->translation.Get(2, 1) - frame.cy) / fit->scale,
                 -(fit->translation.Get(3, 1) - frame.cz) / fit->scale};

  TransformWorkspace(ws, q, u);
  // Rows in pixels: the marks' sigma over the survey's, in solver units.
  const double sigmaImage =
      ws.sigma0Squared != NOT_SET && ws.sigma0Squared > 0.0 ? std::sqrt(ws.sigma0Squared) : 1.0;
  std::vector<ControlRow> controlRows;
  for (const ControlPoint& p : set.points) {
    // Plan and height points join in here, though the fit above took only full ones.
    if (!p.use || p.check || !solved(p.point)) continue;
    ControlRow row;
    row.point = p.point;
    // Converts a miss in solver units to pixels. With image sigma 0.5, scale 1000 and sigmaXY 5
    // the weight is 100, so a 5 mm miss (0.005 units) counts as 0.5 px, one image sigma. A
    // coordinate not given gets weight 0.
    const double xy = p.HasXY() ? sigmaImage * frame.scale / std::max(p.sigmaXY, kExactSigma) : 0.0;
    const double z = p.HasZ() ? sigmaImage * frame.scale / std::max(p.sigmaZ, kExactSigma) : 0.0;
    row.wx = row.wy = xy;
    row.wz = z;
    if (p.HasXY()) {
      row.x = (p.x - frame.cx) / frame.scale;
      row.y = (p.y - frame.cy) / frame.scale;
    }
    if (p.HasZ()) row.z = -(p.z - frame.cz) / frame.scale;
    controlRows.push_back(row);
  }
  frame.points = static_cast<int>(controlRows.size());
  return ControlStart{frame, std::move(controlRows)};
}

// Tries the adjustment and falls back to the free model: `before` is saved ahead of the move, so a
// failure undoes the change of frame as well.
std::optional<AdjustedFrame> AdjustWorkspaceToControl(CalcWorkspace& ws, const ControlSet& set) {
  const CalcResults before = ws.SaveResults();
  const std::optional<ControlStart> start = MoveWorkspaceToControl(ws, set);
  if (!start) return std::nullopt;
  // Set again for this stage, so that StopCalculation has a flag to clear here too.
  ws.running = true;
  const ControlAdjustmentResult adjusted = AdjustToControl(ws, start->rows);
  ws.running = false;
  if (!adjusted.succeeded) {
    ws.RestoreResults(before);
    return std::nullopt;
  }
  AdjustedFrame frame = start->frame;
  if (adjusted.sigma0Squared != NOT_SET) frame.sigma0 = std::sqrt(adjusted.sigma0Squared);
  return frame;
}

void CKorvanelDoc::SetControl(ControlSet set) {
  UndoRecord record;
  record.kind = UndoRecord::kControlChanged;
  // The old set moves into the undo record before the new one takes its place; swapping these
  // steps would record the new set as the old.
  record.control = std::make_shared<const ControlSet>(std::move(control));
  control = std::move(set);
  Push(std::move(record));
  SetModifiedFlag();
}

}  // namespace korvanel
