// Control points as weighted observations of their world points, in place of the seven datum
// rows: the adjustment of a model to surveyed coordinates.
//
// Each control point gives three rows, w (X - X_control) per axis in the solver frame, w the
// pixels one solver unit of that axis is worth (sigma_image / sigma_ground); an axis the survey
// did not give has w = 0. A row touches one world point, so the normal equations keep their
// structure: the point's 3x3 block gains w^2 on its diagonal. The rows of a point must follow
// its marks' rows in the compressed Jacobian, so the adjustment of the marks (BundleAdjustment,
// unchanged, its datum rows computed but never used) is wrapped: its rows are copied point by
// point and the control rows put after each control point's.
//
// The solver frame must already be the control frame (centred and scaled so that its numbers
// stay those of a model): TransformWorkspace moves a model there.
#pragma once

#include <span>
#include <vector>

#include "solver/bundle_adjustment.h"
#include "solver/calc_workspace.h"
#include "solver/camera_model.h"
#include "solver/compressed_jacobian.h"

namespace korvanel {

struct ControlRow {
  int point = 0;                        // point number
  double x = 0.0, y = 0.0, z = 0.0;     // surveyed position, solver frame
  double wx = 0.0, wy = 0.0, wz = 0.0;  // pixels per solver unit; 0 for an axis not given
};

// Moves every solved world point p to Q p + u, and turns and moves the cameras with it, so that
// every projection stays what it was (Q a rotation).
void TransformWorkspace(CalcWorkspace& ws, const Rotation33& q, const Point3& u);

// What the adjustment to control found.
struct ControlAdjustmentResult {
  bool succeeded = false;
  bool stopped = false;
  double largestResidual = 0.0;  // pixels, of the marks
  double sigma0Squared = NOT_SET;
  int iterations = 0;
};

// Gauss-Newton from the workspace's model with the control rows (those of set world points) in
// place of the datum, then the precisions. The workspace keeps the adjusted model when it
// succeeds: no singular system, the largest residual below 250 px, every c above 0. Needs rows
// that fix the frame (three control points with all axes, not on one line).
ControlAdjustmentResult AdjustToControl(CalcWorkspace& ws, std::span<const ControlRow> rows);

// The marks' adjustment with control rows; exposed for the tests.
class ControlAdjustment {
 public:
  ControlAdjustment(CalcWorkspace& ws, std::span<const ControlRow> rows);
  int ParameterCount() const { return marks_.ParameterCount(); }
  int ResidualCount() const { return residualCount_; }
  int ControlPointCount() const { return static_cast<int>(control_.size()); }
  BundleAdjustment& marks() { return marks_; }
  void Pack(std::span<double> x) const { marks_.Pack(x); }
  // Marks' rows and control rows in this adjustment's order; false when stopped.
  bool Residuals(std::span<const double> x, std::span<double> r);
  bool Jacobian(std::span<const double> x);
  const CompressedJacobian& jacobian() const { return jacobian_; }
  // Largest mark residual, infinity when any residual is not finite.
  double LargestResidual(std::span<const double> r) const;

 private:
  struct Control {
    int index;  // into the marks' points
    ControlRow row;
  };
  // Copies the marks' residuals (datum rows left out) and adds the control rows, in row order.
  void Arrange(std::span<const double> inner, std::span<const double> x, std::span<double> r) const;

  BundleAdjustment marks_;
  std::vector<Control> control_;
  std::vector<int> controlAfter_;  // per marks' point: index into control_, or -1
  int residualCount_ = 0;
  std::vector<double> inner_;
  CompressedJacobian jacobian_;
  std::vector<int>
      sourceRow_;  // per row: the marks' row it copies (1-based), or -(control + 1) * 3 - axis
};

}  // namespace korvanel
