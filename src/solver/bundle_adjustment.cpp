/*
 * Supplies a least-squares solver with the residuals and Jacobian of a bundle adjustment over the
 * workspace's photographs and points. The constructor fixes the parameter order (points, camera
 * poses, intrinsics), the observation list and the sparse row patterns; the other methods index by
 * them, so the orientation, points and marks it read must not change during a run. Residuals and
 * Jacobian both unpack x into the workspace and share r0_, the residuals at the last evaluated x.
 * Derivatives are forward differences, with each moved camera prepared once before the parallel
 * sweep over the observations. WritePrecisions follows the same parameter order.
 */
#include "solver/bundle_adjustment.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "solver/parallel_for.h"

namespace korvanel {

namespace {

// Forward-difference step of a parameter: relative, absolute where the value is 0.
double Step(double value) {
  // The step keeps the sign of the value: 2000 gives 0.002 and -5 gives -0.000005. Callers divide
  // by this same signed step, so the derivative keeps its sign.
  const double h = value * 1e-6;
  return h == 0.0 ? 1e-6 : h;
}

// Observations per piece of the parallel sweeps.
constexpr int kObservationGrain = 2048;

// CameraRecord::Value indexes of the intrinsic quantities.
constexpr int kFieldC = 6;
constexpr int kFieldK1 = 7;
constexpr int kFieldK2 = 8;

}  // namespace

BundleAdjustment::BundleAdjustment(CalcWorkspace& workspace)
    : ws_(workspace), flags_(workspace.flags) {
  const int highestImage = std::min(ws_.highestImage, CalcWorkspace::kMaxImages);
  for (int i = 1; i <= highestImage; ++i)
    if (ws_.IsOriented(i)) images_.push_back(i);
  const int nOri = OrientedCount();
  for (int c = 0; c < nOri; ++c) {
    // These are positions in images_, not photograph numbers. With photographs 1, 3 and 4
    // oriented, firstIndex_ is 0, scaleIndex_ is 1 and scaleImage_ is 3; either index keeps its
    // initial value when there is no such photograph.
    if (images_[c] == 1) firstIndex_ = c;
    // Photograph 2 when it has a camera, else the next one up.
    if (images_[c] > 1 && scaleIndex_ < 0) {
      scaleIndex_ = c;
      scaleImage_ = images_[c];
    }
  }

  const int highestPoint = std::min(ws_.highestPoint, CalcWorkspace::kMaxPoints);
  for (int p = 1; p <= highestPoint; ++p)
    if (ws_.IsWorldPointSet(p)) points_.push_back(p);
  const int nPts = PointCount();

  // The order focal length, K1, K2 is repeated by Unpack and WritePrecisions, which read the slots
  // one after another; change all three together.
  if (flags_.calcFocalLength) intrinsicField_.push_back(kFieldC);
  if (flags_.calcK1) intrinsicField_.push_back(kFieldK1);
  if (flags_.calcK2) intrinsicField_.push_back(kFieldK2);
  const int nIntr = IntrinsicsPerBlock();
  const int blocks = BlockCount();
  // With 10 points, 3 cameras and 2 intrinsics, the intrinsics start at 30 + 18 = 48. Separate
  // cameras make 48 + 6 = 54 parameters, one shared camera 48 + 2 = 50.
  intrinsicBase_ = 3 * nPts + 6 * nOri;
  parameterCount_ = intrinsicBase_ + nIntr * blocks;

  // Points form the outer loop, so all observations of one point are adjacent;
  // AlmostParallelPoints relies on that.
  for (int p = 0; p < nPts; ++p)
    for (int c = 0; c < nOri; ++c) {
      if (!ws_.IsMarked(images_[c], points_[p])) continue;
      const std::size_t k = CalcWorkspace::ImageIndex(images_[c], points_[p]);
      obs_.push_back({p, c, ws_.imageX[k], ws_.imageY[k]});
    }

  // Compressed columns: camera c at 6c + 4 .. 6c + 9, intrinsic block b from 6 nOri + nIntr b + 4.
  jacobian_.Reset(parameterCount_, 3 * nPts);
  std::vector<int> cameraPattern(static_cast<std::size_t>(nOri));
  for (int c = 0; c < nOri; ++c) {
    const int block = flags_.sameCamera ? 0 : c;
    const ColumnRange ranges[2] = {{6 * c + 4, 6}, {6 * nOri + nIntr * block + 4, nIntr}};
    cameraPattern[c] = jacobian_.AddPattern(ranges);
  }
  std::vector<ColumnRange> datumRanges;
  if (firstIndex_ >= 0) datumRanges.push_back({6 * firstIndex_ + 4, 6});
  if (scaleIndex_ >= 0) datumRanges.push_back({6 * scaleIndex_ + 4, 6});
  const int datumPattern = jacobian_.AddPattern(datumRanges);

  // Each observation has two rows of 3 point, 6 pose and nIntr intrinsic values; 15 places are
  // reserved for each of the 7 datum rows.
  const std::size_t stored = obs_.size() * 2 * (9 + static_cast<std::size_t>(nIntr)) + 7 * 15;
  jacobian_.Reserve(ResidualCount(), stored);
  for (const Observation& o : obs_)
    for (int row = 0; row < 2; ++row) {
      // AddRow is called outside the assert so that the rows are still added when NDEBUG removes
      // the check.
      [[maybe_unused]] const bool added =
          jacobian_.AddRow(3 * o.point + 1, cameraPattern[o.camera]);
      assert(added);
    }
  for (int row = 0; row < 7; ++row) {
    [[maybe_unused]] const bool added = jacobian_.AddRow(0, datumPattern);
    assert(added);
  }

  projections_.resize(static_cast<std::size_t>(nOri));
  movedCamera_.resize(6 * static_cast<std::size_t>(nOri));
  // One entry per camera even with shared intrinsics, because the prepared projection also
  // contains that camera's pose. The steps below need only one entry per block.
  movedIntrinsic_.resize(static_cast<std::size_t>(nIntr) * nOri);
  cameraStep_.resize(6 * static_cast<std::size_t>(nOri));
  intrinsicStep_.resize(static_cast<std::size_t>(nIntr) * blocks);
  r0_.resize(static_cast<std::size_t>(ResidualCount()));
  evaluatedX_.resize(static_cast<std::size_t>(parameterCount_));
  focalPlane_.resize(obs_.size());
}

// The datum terms fix what the observations leave free: six for the pose of photograph 1 and one
// for scale when there is a scale camera. For 2 cameras without intrinsics that both see every
// point, 5 points give 20 > 27 - 7, which is false, and 6 points give 24 > 30 - 7, which is true.
bool BundleAdjustment::IsRedundant() const {
  const int datumTerms = scaleIndex_ >= 0 ? 7 : 6;
  return ObservationCount() > 0 && 2 * ObservationCount() > ParameterCount() - datumTerms;
}

// Writes the start vector in the constructor's parameter order; x needs room for ParameterCount()
// values. Distortion starts from 0 whatever the workspace holds, and a shared focal length is
// taken from photograph 1.
void BundleAdjustment::Pack(std::span<double> x) const {
  int d = 0;
  for (int p : points_) {
    x[d++] = ws_.worldX[p - 1];
    x[d++] = ws_.worldY[p - 1];
    x[d++] = ws_.worldZ[p - 1];
  }
  for (int i : images_)
    for (int j = 0; j < 6; ++j) x[d++] = ws_.cameras[i - 1].Value(j);
  for (int b = 0; b < BlockCount(); ++b) {
    const CameraRecord& camera = ws_.cameras[flags_.sameCamera ? 0 : images_[b] - 1];
    for (int field : intrinsicField_) x[d++] = field == kFieldC ? camera.c : 0.0;
  }
}

// running is tested after the messages are handled, so a stop made by one of them takes effect
// before any work is done. False means the caller must give up the evaluation.
bool BundleAdjustment::BeginEvaluation() {
  ws_.PumpMessages();
  if (!ws_.running) return false;
  ws_.progress().BundleEvaluation();
  return true;
}

// The inverse of Pack, but it overwrites the workspace: the points and cameras there are those of
// the last x evaluated. K1 and K2 are set to 0 when they are not calculated, while a focal length
// that is not calculated stays as it is.
void BundleAdjustment::Unpack(std::span<const double> x) {
  int d = 0;
  for (int p : points_) {
    ws_.worldX[p - 1] = x[d++];
    ws_.worldY[p - 1] = x[d++];
    ws_.worldZ[p - 1] = x[d++];
  }
  for (int i : images_)
    for (int j = 0; j < 6; ++j) ws_.cameras[i - 1].Value(j) = x[d++];
  for (int c = 0; c < OrientedCount(); ++c) {
    if (flags_.sameCamera) d = intrinsicBase_;  // the one block, read again for every camera
    CameraRecord& camera = ws_.cameras[images_[c] - 1];
    if (flags_.calcFocalLength) camera.c = x[d++];
    camera.k1 = flags_.calcK1 ? x[d++] : 0.0;
    camera.k2 = flags_.calcK2 ? x[d++] : 0.0;
  }
}

bool BundleAdjustment::ObservationResidual(const Observation& o, const CameraProjection& camera,
                                           std::span<const double> x, double& rx,
                                           double& ry) const {
  const double* point = x.data() + 3 * static_cast<std::size_t>(o.point);
  const ProjectedPosition q = ProjectPointWithDepth(camera, {point[0], point[1], point[2]});
  // A point with w = 0 has no finite image position, so both residuals take a fixed value. The
  // false result tells the Jacobian code not to form a difference from it.
  if (q.w == 0.0) {
    rx = ry = kFocalPlaneResidual;
    return false;
  }
  rx = q.x - o.markedX;
  ry = q.y - o.markedY;
  return true;
}

// The first six terms pull the pose of photograph 1 towards zero; the seventh pulls the distance
// between the two translations towards 1. A distance of 1.02 gives 0.02 times kDatumWeight, and
// without a scale camera the term is 0.
void BundleAdjustment::DatumResiduals(const CameraRecord& first, const CameraRecord* scale,
                                      double* out) const {
  for (int j = 0; j < 6; ++j) out[j] = first.Value(j) * kDatumWeight;
  out[6] = 0.0;
  if (scale != nullptr) {
    const double dx = scale->X0 - first.X0;
    const double dy = scale->Y0 - first.Y0;
    const double dz = scale->Z0 - first.Z0;
    out[6] = (std::sqrt(dx * dx + dy * dy + dz * dz) - 1.0) * kDatumWeight;
  }
}

const CameraRecord* BundleAdjustment::ScaleCamera() const {
  return scaleImage_ == 0 ? nullptr : &ws_.cameras[scaleImage_ - 1];
}

bool BundleAdjustment::Residuals(std::span<const double> x, std::span<double> r) {
  if (!BeginEvaluation()) return false;
  EvaluateAt(x);
  std::copy(r0_.begin(), r0_.end(), r.begin());
  return true;
}

// The comparison is bit for bit, so reuse happens only at exactly the same x, as when the Jacobian
// is asked for where the residuals were just computed. Even then the cameras and projections are
// rebuilt, because the workspace may have been changed since; r0_ and focalPlane_ still hold.
void BundleAdjustment::EvaluateAt(std::span<const double> x) {
  const std::size_t bytes = static_cast<std::size_t>(ParameterCount()) * sizeof(double);
  if (r0Current_ && std::memcmp(x.data(), evaluatedX_.data(), bytes) == 0) {
    Unpack(x);
    PrepareProjections();
    return;
  }
  Evaluate(x, r0_);
  std::copy(x.begin(), x.begin() + ParameterCount(), evaluatedX_.begin());
  r0Current_ = true;
}

void BundleAdjustment::PrepareProjections() {
  for (int c = 0; c < OrientedCount(); ++c)
    projections_[c] = PrepareProjection(ws_.cameras[images_[c] - 1]);
}

void BundleAdjustment::Evaluate(std::span<const double> x, std::span<double> r) {
  Unpack(x);
  PrepareProjections();
  // Each observation writes only its own two residuals and its own flag, so the pieces need no
  // locking. The projections must be complete before the sweep starts.
  ParallelRanges(ObservationCount(), kObservationGrain, [&](int first, int end, int) {
    for (int o = first; o < end; ++o) {
      const Observation& ob = obs_[o];
      focalPlane_[o] = !ObservationResidual(ob, projections_[ob.camera], x, r[2 * o], r[2 * o + 1]);
    }
  });
  DatumResiduals(ws_.cameras[0], ScaleCamera(), r.data() + 2 * ObservationCount());
}

int BundleAdjustment::BlockCount() const {
  return IntrinsicsPerBlock() == 0 ? 0 : (flags_.sameCamera ? 1 : OrientedCount());
}

bool BundleAdjustment::Jacobian(std::span<const double> x) {
  if (!BeginEvaluation()) return false;
  EvaluateAt(x);
  // This loop computes nothing: it handles messages and advances the progress once for each camera
  // and intrinsic parameter, as if each column cost a full evaluation. With 54 parameters and 10
  // points that is 24 calls. A stop here returns before any Jacobian value is written.
  for (int v = 3 * PointCount(); v < ParameterCount(); ++v)
    if (!BeginEvaluation()) return false;
  PrepareMovedCameras(x);
  ParallelRanges(ObservationCount(), kObservationGrain, [&](int first, int end, int) {
    for (int o = first; o < end; ++o) FillObservationRows(o, x);
  });
  FillDatumRows(x);
  return true;
}

// Needs the cameras unpacked at x, so it runs after EvaluateAt. Each copy differs from its camera
// in one parameter, and the sweep afterwards only reads the results.
void BundleAdjustment::PrepareMovedCameras(std::span<const double> x) {
  const int nIntr = IntrinsicsPerBlock();
  for (int c = 0; c < OrientedCount(); ++c) {
    const CameraRecord& camera = ws_.cameras[images_[c] - 1];
    for (int j = 0; j < 6; ++j) {
      const int v = 3 * PointCount() + 6 * c + j;
      cameraStep_[6 * c + j] = Step(x[v]);
      CameraRecord moved = camera;
      moved.Value(j) = x[v] + cameraStep_[6 * c + j];
      movedCamera_[6 * c + j] = PrepareProjection(moved);
    }
    const int block = flags_.sameCamera ? 0 : c;
    for (int slot = 0; slot < nIntr; ++slot) {
      const int k = block * nIntr + slot;
      const int v = intrinsicBase_ + k;
      // With a shared camera k is the same for every c, so the same step is simply stored again.
      intrinsicStep_[k] = Step(x[v]);
      CameraRecord moved = camera;
      moved.Value(intrinsicField_[slot]) = x[v] + intrinsicStep_[k];
      movedIntrinsic_[c * nIntr + slot] = PrepareProjection(moved);
    }
  }
}

// Jacobian rows count from 1 and r0_ from 0: observation 0 fills rows 1 and 2 from r0_[0] and
// r0_[1]. Within a row, values 0 to 2 belong to the point, 3 to 8 to the pose and those from 9 on
// to the intrinsics.
void BundleAdjustment::FillObservationRows(int o, std::span<const double> x) {
  const Observation& ob = obs_[o];
  const double* xyz = x.data() + 3 * static_cast<std::size_t>(ob.point);
  const Point3 point{xyz[0], xyz[1], xyz[2]};
  std::span<double> rowX = jacobian_.RowValues(2 * o + 1);
  std::span<double> rowY = jacobian_.RowValues(2 * o + 2);
  const double r0x = r0_[2 * o], r0y = r0_[2 * o + 1];
  const bool focalPlane = focalPlane_[o] != 0;

  // Point columns: differences of the projections themselves.
  const CameraProjection& camera = projections_[ob.camera];
  const ProjectedPosition q0 = ProjectPointWithDepth(camera, point);
  for (int a = 0; a < 3; ++a) {
    const double h = Step(xyz[a]);
    Point3 moved = point;
    (a == 0 ? moved.x : a == 1 ? moved.y : moved.z) = xyz[a] + h;
    const ProjectedPosition q = ProjectPointWithDepth(camera, moved);
    // If either projection has w = 0 there is no difference to take, and the derivative is set to
    // 0.
    const bool defined = q0.w != 0.0 && q.w != 0.0;
    rowX[a] = defined ? (q.x - q0.x) / h : 0.0;
    rowY[a] = defined ? (q.y - q0.y) / h : 0.0;
  }

  // Other columns: the residual at x_v + h less the residual at x, as a full evaluation has it.
  auto difference = [&](const CameraProjection& moved, double h, double& dx, double& dy) {
    double rx, ry;
    // Both ends must be defined: with the unmoved point on the focal plane, r0x and r0y hold the
    // fixed residual, and a difference from it would mean nothing.
    const bool defined = ObservationResidual(ob, moved, x, rx, ry) && !focalPlane;
    dx = defined ? (rx - r0x) / h : 0.0;
    dy = defined ? (ry - r0y) / h : 0.0;
  };
  const int c = ob.camera;
  for (int j = 0; j < 6; ++j)
    difference(movedCamera_[6 * c + j], cameraStep_[6 * c + j], rowX[3 + j], rowY[3 + j]);
  const int nIntr = IntrinsicsPerBlock();
  const int block = flags_.sameCamera ? 0 : c;
  for (int slot = 0; slot < nIntr; ++slot)
    difference(movedIntrinsic_[c * nIntr + slot], intrinsicStep_[block * nIntr + slot],
               rowX[9 + slot], rowY[9 + slot]);
}

// Only the poses of the first and the scale camera enter the datum terms, so only their columns
// are filled. It uses the steps that PrepareMovedCameras stored.
void BundleAdjustment::FillDatumRows(std::span<const double> x) {
  const int row0 = 2 * ObservationCount();
  for (int c : {firstIndex_, scaleIndex_}) {
    if (c < 0) continue;
    for (int j = 0; j < 6; ++j) {
      const int v = 3 * PointCount() + 6 * c + j;
      const double h = cameraStep_[6 * c + j];
      CameraRecord first = ws_.cameras[0];
      CameraRecord scale = scaleImage_ == 0 ? CameraRecord{} : *ScaleCamera();
      CameraRecord& moved = c == firstIndex_ ? first : scale;
      moved.Value(j) = x[v] + h;
      double datum[7];
      DatumResiduals(first, scaleImage_ == 0 ? nullptr : &scale, datum);
      // The compressed column is 6c + j + 4, matching the datum pattern: camera 1 with j = 2 gives
      // column 12.
      const int column = v - 3 * PointCount() + 4;
      for (int t = 0; t < 7; ++t)
        jacobian_.At(row0 + t + 1, column) = (datum[t] - r0_[row0 + t]) / h;
    }
  }
}

// Reads the first column of q from top to bottom in parameter order, counting from 1. An entry of
// 0.04 with sigma0Squared = 0.25 gives a sigma of 0.1.
void BundleAdjustment::WritePrecisions(const Matrix& q, double sigma0Squared) {
  int d = 1;
  auto next = [&]() { return std::sqrt(q.Get(d++, 1) * sigma0Squared); };
  for (int p : points_) {
    ws_.sigmaX[p - 1] = next();
    ws_.sigmaY[p - 1] = next();
    ws_.sigmaZ[p - 1] = next();
  }
  for (int i : images_)
    for (int j = 0; j < 6; ++j) ws_.cameraSigmas[i - 1].Value(j) = next();
  for (int i : images_) {
    // Goes back to the one shared block, so every camera receives the same intrinsic sigmas.
    if (flags_.sameCamera) d = intrinsicBase_ + 1;
    CameraRecord& sigmas = ws_.cameraSigmas[i - 1];
    sigmas.c = flags_.calcFocalLength ? next() : 0.0;
    sigmas.k1 = flags_.calcK1 ? next() : 0.0;
    sigmas.k2 = flags_.calcK2 ? next() : 0.0;
  }
}

// Lists the points whose rays from the camera centres all lie within the given angle of one
// another. The widest angle over all pairs decides, so one well-placed photograph keeps a point
// off the list; a point with a single ray is not listed.
std::vector<int> BundleAdjustment::AlmostParallelPoints(double degrees) const {
  std::vector<Point3> centres;
  for (int i : images_) {
    const CameraRecord& c = ws_.cameras[i - 1];
    const Rotation33 r = RotationValues(c.alpha, c.beta, c.gamma);
    // The centre -Rᵀ t.
    centres.push_back({-(r.Get(1, 1) * c.X0 + r.Get(2, 1) * c.Y0 + r.Get(3, 1) * c.Z0),
                       -(r.Get(1, 2) * c.X0 + r.Get(2, 2) * c.Y0 + r.Get(3, 2) * c.Z0),
                       -(r.Get(1, 3) * c.X0 + r.Get(2, 3) * c.Y0 + r.Get(3, 3) * c.Z0)});
  }
  const double limit = degrees * M_PI / 180.0;
  std::vector<int> parallel;
  std::vector<Point3> rays;
  for (std::size_t o = 0; o < obs_.size();) {
    const int point = obs_[o].point;
    const int p = points_[point];
    const Point3 x{ws_.worldX[p - 1], ws_.worldY[p - 1], ws_.worldZ[p - 1]};
    rays.clear();
    for (; o < obs_.size() && obs_[o].point == point; ++o) {
      const Point3& c = centres[obs_[o].camera];
      rays.push_back({x.x - c.x, x.y - c.y, x.z - c.z});
    }
    double widest = 0.0;
    for (std::size_t a = 0; a < rays.size(); ++a)
      for (std::size_t b = a + 1; b < rays.size(); ++b) {
        const Point3 &u = rays[a], &v = rays[b];
        const double cross =
            std::hypot(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        // atan2 of the cross and dot products stays accurate for very small angles, where an
        // arccosine would lose digits.
        widest = std::max(widest, std::atan2(cross, u.x * v.x + u.y * v.y + u.z * v.z));
      }
    if (rays.size() >= 2 && widest < limit) parallel.push_back(p);
  }
  return parallel;
}

// The negated comparison also rejects NaN, which c <= 0.0 would let through.
bool BundleAdjustment::FocalLengthsPositive() const {
  for (int i : images_)
    if (!(ws_.cameras[i - 1].c > 0.0)) return false;
  return true;
}

// The root mean square is taken per observation, not per coordinate: a sum of 50 over 200
// observations shows 0.5.
void BundleAdjustment::ShowIteration(int iteration, double sumOfSquares) const {
  if (ObservationCount() == 0) return;
  ws_.progress().Iteration(iteration, std::sqrt(sumOfSquares / ObservationCount()));
}

// Any non-finite entry, datum terms included, makes the result infinite; without this test
// std::max would silently pass over a NaN. Otherwise only image distances count: residuals of 3
// and 4 give 5.
double BundleAdjustment::LargestResidual(std::span<const double> r) const {
  for (double value : r)
    if (!std::isfinite(value)) return std::numeric_limits<double>::infinity();
  double largest = 0.0;
  for (int o = 0; o < ObservationCount(); ++o) {
    const double rx = r[2 * o], ry = r[2 * o + 1];
    largest = std::max(largest, std::sqrt(rx * rx + ry * ry));
  }
  return largest;
}

}  // namespace korvanel
