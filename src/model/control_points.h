// Surveyed points and distances that put a model into the surveyor's coordinates and prove it:
// control points (used in the fit), check points (only compared), scale and check distances.
// Coordinates are millimetres of a local or projected system, whose name the project keeps as
// text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "solver/control_rows.h"
#include "solver/not_set.h"
#include "solver/similarity.h"
#include "solver/weighted_similarity.h"

namespace korvanel {

class CKorvanelDoc;
class CalcWorkspace;

inline constexpr double kDefaultSigmaXY = 5.0;        // mm
inline constexpr double kDefaultSigmaZ = 10.0;        // mm
inline constexpr double kDefaultDistanceSigma = 1.0;  // mm
// A sigma of 0 means exact; the weighting takes this instead, so exact rows dominate by far
// without an infinite weight.
inline constexpr double kExactSigma = 1e-3;  // mm

// A surveyed point. A height control point has only Z (x and y NOT_SET), a plan control point
// only X and Y (z NOT_SET).
struct ControlPoint {
  int point = 0;  // point number, 1 .. 5000
  double x = NOT_SET, y = NOT_SET, z = NOT_SET;
  double sigmaXY = kDefaultSigmaXY;
  double sigmaZ = kDefaultSigmaZ;
  bool check = false;  // a check point: compared, never used
  bool use = true;     // the row's "use" box: an unused row takes no part and is not compared
  bool HasXY() const { return x != NOT_SET && y != NOT_SET; }
  bool HasZ() const { return z != NOT_SET; }
  bool IsFull() const { return HasXY() && HasZ(); }
  bool operator==(const ControlPoint&) const = default;
};

// A measured distance between two points: a scale distance is used, a check distance compared.
struct ControlDistance {
  int pointA = 0, pointB = 0;
  double length = 0.0;  // mm
  double sigma = kDefaultDistanceSigma;
  bool check = false;
  bool use = true;
  bool operator==(const ControlDistance&) const = default;
};

struct ControlSet {
  std::vector<ControlPoint> points;  // one per point number, in the order given
  std::vector<ControlDistance> distances;
  std::string coordinateSystem;  // the system's name as given ("WGS 84 / UTM zone 32N"), or empty
  bool operator==(const ControlSet&) const = default;
  bool Empty() const { return points.empty() && distances.empty() && coordinateSystem.empty(); }
  const ControlPoint* Find(int point) const;
  // Puts p in place of the point of the same number, or adds it.
  void Put(const ControlPoint& p);
  // Control points in use with X, Y and Z (those a similarity can take).
  int FullControlCount() const;
};

// The frame of a model adjusted to its control points: its solver frame is the control frame
// about `centre`, one unit `scale` millimetres long, Z turned round (as every solver frame is).
struct AdjustedFrame {
  double scale = 1.0;
  double cx = 0.0, cy = 0.0, cz = 0.0;  // mm
  int points = 0;                       // control points the adjustment took
  double sigma0 = 0.0;  // its a-posteriori sigma of unit weight, pixels; 0 when it had none
  bool operator==(const AdjustedFrame&) const = default;
};

// Adjusts the workspace's model (a solved free model) to the control points of `set`: a
// weighted similarity moves it into the control frame, then the control points replace the
// datum of a bundle adjustment. Scale distances join the similarity only: a distance row would
// touch two points. The frame when it succeeded; otherwise the workspace is as it was.
std::optional<AdjustedFrame> AdjustWorkspaceToControl(CalcWorkspace& ws, const ControlSet& set);

// Its first half: the similarity, the workspace moved into the control frame, and the control
// rows of the adjustment; nullopt (the workspace untouched) without three usable control points.
struct ControlStart {
  AdjustedFrame frame;
  std::vector<ControlRow> rows;
};
std::optional<ControlStart> MoveWorkspaceToControl(CalcWorkspace& ws, const ControlSet& set);

// How far from one line control points must lie to fix the frame's rotation about it: ten
// times their mean sigma (the rows' weights are 1 / sigma^2).
double MinimumSpread(std::span<const WeightedRow> rows);

// "control points: 5, check points: 1, scale distances: 1, check distances: 0".
std::string ControlCounts(const ControlSet& set);

// The weight a sigma gives: 1 / sigma^2, exact sigmas taken as kExactSigma.
double SigmaWeight(double sigma);

// How the model takes the control points.
struct ControlFit {
  // solver (x, y, -z) -> control millimetres; absent when the control points cannot carry it.
  std::optional<SimilarityTransform> transform;
  std::vector<int> used;  // the control points in the fit, ascending
  // Why the model is not in the control frame, when control points were given; empty otherwise.
  std::string missing;
};

// The weighted similarity of the solved points onto the full control points in use (and the
// scale distances in use), without control point `without` (0: with all).
ControlFit FitControl(const CKorvanelDoc& doc, int without = 0);

// Without a control frame: the scale from the scale distances in use, the scale line (if usable)
// joining them as one more of default sigma; the weighted least-squares factor. Absent without a
// usable scale distance.
std::optional<double> ScaleFromDistances(const CKorvanelDoc& doc);

// Whether the model frame is the control frame now: the model was adjusted to the control
// points, or they carry a similarity.
bool InControlFrame(const CKorvanelDoc& doc);

// Whether the model frame is the control frame now, and the sentence the Set commands of the
// origin, the axes and the scale add then; empty otherwise.
std::string ControlFrameNote(const CKorvanelDoc& doc);

}  // namespace korvanel
