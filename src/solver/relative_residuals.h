// The residuals of a relative orientation and the tests of a pair of oriented photographs.
//
// Relative orientation of `new` against the fixed camera `ref`, parameters
// x = (alpha, beta, gamma, X0, Y0, Z0) of `new`, n = common + 2 known + 1 residuals:
//
//   common point p:  (d1 x d2) . b     d1, d2 unit viewing rays of p's marks in ref and new,
//                                      b the unit baseline O2 - O1 (coplanarity, dimensionless)
//   known point p:   P2 (X, 1) / w - marked x, y       (pixels; its world point is set)
//   scale:           (|(X0, Y0, Z0)| - 1) 0.001
//
// A point is common to two photographs, or seen by one, when its x is set there. Lens
// distortion plays no part.
#pragma once

#include <array>
#include <vector>

#include "solver/calc_workspace.h"
#include "solver/camera_model.h"
#include "solver/forward_difference.h"

namespace korvanel {

// Point numbers 1 .. highestPoint marked in both photographs; 0 for numbers outside 1 .. 40.
int CommonPointCount(const CalcWorkspace& workspace, int a, int b);
// Point numbers with a set world point marked in photograph b; 0 outside 1 .. 40.
int KnownPointCount(const CalcWorkspace& workspace, int b);
// Every common point, triangulated from the two photographs, lies in front of both.
bool PointsInFront(const CalcWorkspace& workspace, int a, int b);
// Largest reprojection distance (pixels, no distortion) of the triangulated common points.
double MaxPairResidual(const CalcWorkspace& workspace, int a, int b);
// Stores the triangulation of every common point as its world point.
void TriangulatePair(CalcWorkspace& workspace, int a, int b);

// Residual of a point in the focal plane of the camera it is projected into (w = 0), in x and in
// y; the same for its distance in MaxPairResidual. Large enough that such a start never wins.
inline constexpr double kRelativeFocalPlaneResidual = 1e6;

// x = (alpha, beta, gamma, X0, Y0, Z0) of camera new: degrees, solver units.
using RelativeParameters = std::array<double, 6>;
// x into alpha .. Z0 of the camera, and out of it.
void PutRelativeParameters(const double* x, CameraRecord& camera);
RelativeParameters RelativeParametersOf(const CameraRecord& camera);

// The common points of photographs a and b with their marks, ascending point number.
struct CommonMarks {
  std::vector<int> points;
  std::vector<double> xa, ya, xb, yb;  // pixels

  void Collect(const CalcWorkspace& workspace, int a, int b);
  int Count() const { return static_cast<int>(points.size()); }
  // Keeps at most `most` of the points, spread over photograph b: a grid over the extent of
  // b's marks, each cell giving its lowest point number first, then its next, and so on. The
  // kept ones stay in ascending point number; with `most` or fewer nothing changes.
  void KeepSpread(int most);
};

// The most common points a relative orientation uses: beyond a few hundred, more points do not
// make a better start for the adjustment, which then fits every mark, and each one costs in every
// evaluation of every start.
inline constexpr int kMostRelativePoints = 256;

// RelativeResiduals of one pair, on at most kMostRelativePoints of the common points
// (CommonMarks::KeepSpread). Everything that stays fixed while `new` moves (the common and
// known points, ref's unit rays and centre, ref's half of every triangulation) is prepared by the
// constructor; an evaluation builds new's projection once and allocates nothing.
class RelativeResiduals : public ResidualFunction {
 public:
  static constexpr int kParameterCount = std::tuple_size_v<RelativeParameters>;

  // With `own`, a copy of camera new that this evaluates into instead of the workspace's, for a
  // worker thread: nothing is then pumped or counted for the progress text, and nothing in the
  // workspace written.
  RelativeResiduals(CalcWorkspace& workspace, int ref, int newImage, CameraRecord* own = nullptr);
  // What `prepared` prepared, evaluating into `own` as above: a worker's residuals without
  // collecting the pair's points again.
  RelativeResiduals(const RelativeResiduals& prepared, CameraRecord& own);

  // n, the length of the residual vector.
  int Count() const { return count_; }
  const CommonMarks& Common() const { return common_; }
  int KnownCount() const { return static_cast<int>(knownX_.size()); }
  // Evaluations so far that got past the pump (each changed camera new).
  long Evaluations() const { return evaluations_; }

  // PointsInFront(ref, new) and MaxPairResidual(ref, new) of camera new as stored last, with the
  // same numbers; ref's half of every triangulation is prepared once.
  bool PointsInFront() const;
  double MaxPairResidual() const;

  // Pumps messages; false, writing nothing, when that cleared `running`. Otherwise counts the
  // progress text, stores x into alpha .. Z0 of camera new and writes the n residuals to r.
  bool Evaluate(const double* x, double* r) override;
  // An evaluation at an x evaluated before, whose residuals the caller kept: pumps, counts and
  // stores x as Evaluate does and skips the arithmetic, which would repeat the same numbers
  // (nothing it reads but x changes during an orientation). False when stopped.
  bool EvaluateAgain(const double* x);

 private:
  CalcWorkspace& workspace_;
  int ref_;
  int new_;
  CameraRecord& camera_;  // camera new, the workspace's or `own`
  bool worker_;
  int count_ = 0;
  long evaluations_ = 0;
  CommonMarks common_;
  Projection34 refProjection_;
  Point3 refCentre_;
  std::vector<double> refRayX_, refRayY_, refRayZ_;  // unit rays of the common points in ref
  std::vector<double> knownX_, knownY_, knownZ_;     // world points seen by new
  std::vector<double> knownMarkX_, knownMarkY_;      // their marks in new, pixels
  // TriangulateTwoView's sums over ref's two rows of A for each common point i, at [q n + i]:
  // q = 0 .. 5 (A^T A) 11 12 13 22 23 33, q = 6 .. 8 (A^T b) 1 2 3. The sums run over ref's rows
  // first, so every triangulation continues them with new's two rows.
  std::vector<double> refPartialSums_;

  // The pump, the running test, the progress text and storing x into camera new.
  bool Begin(const double* x);
};

}  // namespace korvanel
