// Bundle adjustment of one calculation attempt: every set world point and every oriented camera
// adjusted together by undamped Gauss-Newton on the reprojection errors, then the precision of
// each adjusted quantity.
//
// Parameters x, F = 3 nPts + 6 nOri + nIntr * (1 with sameCamera, else nOri):
//
//   [ X Y Z ] per set world point      [ alpha beta gamma X0 Y0 Z0 ] per     [ c k1 k2 ] as
//     ascending point number              oriented photograph, ascending       switched on
//
// Residuals r, E = 2 nObs + 7, pixels except the datum rows:
//
//   [ x^ - x, y^ - y ] per observation (a set world point marked in an oriented photograph),
//     point ascending, within a point photograph ascending
//   [ alpha1 beta1 gamma1 X0_1 Y0_1 Z0_1 (|t_s - t_1| - 1) ] * 1e6, the datum: photograph 1 at
//     the origin with zero angles, photograph s one unit away (s = 2, or the lowest-numbered
//     oriented photograph after 1 when photograph 2 has no camera)
//
// The Jacobian is a forward difference in the compressed layout (compressed_jacobian.h): a row of
// photograph i stores its point's three columns, camera i's six and the intrinsic block of i;
// the datum rows store the columns of photographs 1 and s. The point columns come from four
// projections per observation. Any other column is what a full evaluation at x_v + h would give,
// (r' - r) / h, but only the rows that parameter reaches are computed: the others' differences
// are exactly 0. Each such column still counts as the evaluation it stands for (pump, Stop test,
// progress text); those evaluations are counted first, then one sweep over the observations
// fills every row in storage order with the cameras moved one parameter at a time. Filling
// column by column touched each row once per parameter and took three times as long at
// 40 photographs x 5000 points.
//
// An observation whose point lies in its camera's focal plane (projective depth w = 0) has no
// projection: it gets kFocalPlaneResidual in x and y and zero derivatives, which keeps E and
// fails the attempt.
#pragma once

#include <span>
#include <vector>

#include "solver/calc_workspace.h"
#include "solver/camera_model.h"
#include "solver/compressed_jacobian.h"
#include "solver/matrix.h"

namespace korvanel {

// Residual in x and in y of an observation at projective depth 0, pixels.
inline constexpr double kFocalPlaneResidual = 1e6;
// Weight of the seven datum residuals.
inline constexpr double kDatumWeight = 1e6;

class BundleAdjustment {
 public:
  // Counts the set world points (1 .. highestPoint), the oriented photographs
  // (1 .. highestImage) and their observations, and lays out the Jacobian. Allocates everything
  // the evaluations need; they allocate nothing.
  explicit BundleAdjustment(CalcWorkspace& workspace);
  BundleAdjustment(const BundleAdjustment&) = delete;
  BundleAdjustment& operator=(const BundleAdjustment&) = delete;

  int PointCount() const { return static_cast<int>(points_.size()); }     // nPts
  int OrientedCount() const { return static_cast<int>(images_.size()); }  // nOri
  int ObservationCount() const { return static_cast<int>(obs_.size()); }  // nObs
  int IntrinsicsPerBlock() const { return static_cast<int>(intrinsicField_.size()); }
  int ParameterCount() const { return parameterCount_; }            // F
  int ResidualCount() const { return 2 * ObservationCount() + 7; }  // E
  // Photograph s of the scale datum, 0 when no photograph after 1 is oriented.
  int ScaleImage() const { return scaleImage_; }

  // More observations than unknowns beyond the datum terms that act (seven with a scale
  // photograph, six without). Without redundancy any model fits exactly.
  bool IsRedundant() const;

  // x as the workspace holds it now: intrinsics c from each camera (camera 1's with
  // sameCamera), k1 = k2 = 0.
  void Pack(std::span<double> x) const;

  // One evaluation: pump, Stop test, progress text, then x unpacked into the workspace and r
  // (E values) computed. False, with nothing written, when `running` is off after the pump. At
  // the x of the last evaluation the values are that evaluation's, not computed again.
  bool Residuals(std::span<const double> x, std::span<double> r);

  // One evaluation at x (r0), then the forward-difference Jacobian into jacobian(). False as soon
  // as an evaluation finds `running` off; the workspace then holds x unpacked. As in Residuals,
  // r0 at the last evaluation's x is counted (pump, Stop test, progress text) but not computed
  // again.
  bool Jacobian(std::span<const double> x);
  const CompressedJacobian& jacobian() const { return jacobian_; }

  // Precision records and world sigmas from q, the diagonal of (JᵀJ)⁻¹ (F x 1), times
  // sigma0Squared, walking the parameter order.
  void WritePrecisions(const Matrix& q, double sigma0Squared);

  // Point and photograph numbers of observation o (0 .. nObs - 1), the residual pair at rows
  // 2o + 1 and 2o + 2.
  int ObservationPoint(int o) const { return points_[obs_[o].point]; }
  int ObservationImage(int o) const { return images_[obs_[o].camera]; }

  // The set world points whose rays from the oriented photographs marking them all meet at less
  // than `degrees` where the point lies now, ascending: their depth is not fixed by the marks.
  std::vector<int> AlmostParallelPoints(double degrees) const;

  // Every oriented camera has c > 0 (a negative c turns the model round).
  bool FocalLengthsPositive() const;

  // Largest observation distance sqrt(rx^2 + ry^2), 0 without observations; infinity when any
  // of the E residuals is not finite, so that NaN never passes a threshold.
  double LargestResidual(std::span<const double> r) const;
  // Shows the end of iteration `iteration` with this sum of squares on the progress text. Call
  // it right after an evaluation returned true, so that it never covers a Stop's message.
  void ShowIteration(int iteration, double sumOfSquares) const;

 private:
  struct Observation {
    int point;   // index into points_
    int camera;  // index into images_
    double markedX, markedY;
  };

  // Pump, Stop test, then the progress text (after the test, so a Stop message stays shown).
  bool BeginEvaluation();
  void Unpack(std::span<const double> x);
  // The projections of the cameras as the workspace holds them.
  void PrepareProjections();
  // x unpacked, the projections prepared and r computed: an evaluation after its pump.
  void Evaluate(std::span<const double> x, std::span<double> r);
  // r0_ at x: computed, or kept when the last evaluation was at the same x (bit for bit).
  void EvaluateAt(std::span<const double> x);
  // Residual pair of observation o with its camera's projection; false at depth 0.
  bool ObservationResidual(const Observation& o, const CameraProjection& camera,
                           std::span<const double> x, double& rx, double& ry) const;
  void DatumResiduals(const CameraRecord& first, const CameraRecord* scale, double* out) const;
  const CameraRecord* ScaleCamera() const;
  int BlockCount() const;
  // The cameras at x with one parameter moved by its step, for every camera and intrinsic column.
  void PrepareMovedCameras(std::span<const double> x);
  // Both rows of observation o: point, camera and intrinsic columns.
  void FillObservationRows(int o, std::span<const double> x);
  // The datum rows' columns of photographs 1 and s.
  void FillDatumRows(std::span<const double> x);

  CalcWorkspace& ws_;
  CalcFlags flags_;
  std::vector<int> points_;  // point numbers of the set world points, ascending
  std::vector<int> images_;  // oriented photographs, ascending
  int scaleImage_ = 0;
  int firstIndex_ = -1;              // index of photograph 1 in images_, -1 when not oriented
  int scaleIndex_ = -1;              // index of the scale photograph in images_
  std::vector<int> intrinsicField_;  // CameraRecord::Value index of each slot of a block
  int intrinsicBase_ = 0;            // 0-based index of the first intrinsic parameter
  int parameterCount_ = 0;

  std::vector<Observation> obs_;  // in the order of r

  CompressedJacobian jacobian_;
  std::vector<CameraProjection> projections_;  // at x, after Unpack
  // Camera c moved in its parameter j: [6 c + j]; moved in intrinsic slot s of its block:
  // [c nIntr + s]. The steps of the camera and of the intrinsic parameters, in parameter order.
  std::vector<CameraProjection> movedCamera_, movedIntrinsic_;
  std::vector<double> cameraStep_, intrinsicStep_;
  // The residuals at evaluatedX_, the last x evaluated; r0Current_ once there is one.
  std::vector<double> r0_, evaluatedX_;
  bool r0Current_ = false;
  std::vector<unsigned char> focalPlane_;  // per observation: at depth 0 in the last evaluation
};

}  // namespace korvanel
