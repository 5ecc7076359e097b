#include "solver/orientation_fallback.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

#include "solver/relative_residuals.h"

namespace korvanel {
namespace {

using Parameters = std::array<double, 6>;

// Marks further out than this many focal lengths from the centre (89.9 degrees off the axis)
// are no use to either solver and would only overflow their squares.
constexpr double kLargestNormalised = 1e3;
constexpr double kRansacConfidence = 0.999;
constexpr int kRansacIterations = 1000;
constexpr int kPlanarIterations = 50;
constexpr int kEightPoints = 8;
// recoverPose counts a point only nearer than this many baselines; far points are still
// points, so the limit is kept out of the way.
constexpr double kFarthestPoint = 1e6;
constexpr int kRandomSeed = 0x4b6f7276;
// The grid of the starts (see the header): 2^-20 degree, 2^-30 solver units.
constexpr int kAngleBits = 20;
constexpr int kTranslationBits = 30;

struct Normalised {
  double x = 0.0;
  double y = 0.0;
};

bool UsableCamera(const CameraRecord& c) {
  return std::isfinite(c.c) && c.c != 0.0 && c.c != NOT_SET && c.imageWidth != NOT_SET &&
         c.imageHeight != NOT_SET;
}

bool Normalise(const CameraRecord& camera, double x, double y, Normalised& out) {
  out.x = (x - camera.imageWidth * 0.5) / camera.c;
  out.y = -(y - camera.imageHeight * 0.5) / camera.c;
  return std::fabs(out.x) <= kLargestNormalised && std::fabs(out.y) <= kLargestNormalised;
}

// Known world points seen by new, with their normalised marks there.
struct KnownPoints {
  std::vector<cv::Point3d> world;
  std::vector<cv::Point2d> marks;

  void Collect(const CalcWorkspace& ws, int image) {
    const CameraRecord& camera = ws.cameras[image - 1];
    for (int p = 1; p <= ws.highestPoint; ++p) {
      const std::size_t k = CalcWorkspace::ImageIndex(image, p);
      if (!ws.IsWorldPointSet(p) || ws.imageX[k] == NOT_SET) continue;
      const cv::Point3d X(ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]);
      Normalised m;
      if (!std::isfinite(X.x) || !std::isfinite(X.y) || !std::isfinite(X.z) ||
          !Normalise(camera, ws.imageX[k], ws.imageY[k], m))
        continue;
      world.push_back(X);
      marks.emplace_back(m.x, m.y);
    }
  }
  int Count() const { return static_cast<int>(world.size()); }
};

// OpenCV single-threaded and seeded for the duration, whatever the machine's processor count:
// the same marks give the same RANSAC samples everywhere. Chains of the incremental orientation
// run side by side: OpenCV's thread count is one setting for the process, put back when the last
// of them is done; the seed is the calling thread's own.
class DeterministicOpenCv {
 public:
  DeterministicOpenCv() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (users_++ == 0) {
        threads_ = cv::getNumThreads();
        cv::setNumThreads(0);
      }
    }
    cv::setRNGSeed(kRandomSeed);
  }
  ~DeterministicOpenCv() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (--users_ == 0) cv::setNumThreads(threads_);
  }
  DeterministicOpenCv(const DeterministicOpenCv&) = delete;
  DeterministicOpenCv& operator=(const DeterministicOpenCv&) = delete;

 private:
  static inline std::mutex mutex_;
  static inline int users_ = 0;
  static inline int threads_ = 0;
};

int Consensus(int points, int minimum) {
  return std::max(minimum, static_cast<int>(std::ceil(kFallbackConsensus * points)));
}

Rotation33 ToRotation(const cv::Mat& r) {
  Rotation33 out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i * 3 + j] = r.at<double>(i, j);
  return out;
}

Rotation33 Multiply(const Rotation33& a, const Rotation33& b) {
  Rotation33 out;
  Multiply33(a.m, b.m, out.m);
  return out;
}

cv::Point3d Apply(const Rotation33& r, const cv::Point3d& v) {
  return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
          r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}

double OnGrid(double v, int bits) {
  return std::ldexp(std::round(std::ldexp(v, bits)), -bits);
}

// The start of pose (r, t), on the grid; false when it is not finite.
bool MakeStart(const Rotation33& r, const cv::Point3d& t, Parameters& x) {
  const std::array<double, 3> angles = AnglesOfRotation(r);
  x = {angles[0], angles[1], angles[2], t.x, t.y, t.z};
  for (int k = 0; k < 6; ++k) {
    if (!std::isfinite(x[k])) return false;
    x[k] = OnGrid(x[k], k < 3 ? kAngleBits : kTranslationBits);
  }
  return true;
}

// s of t = base + s tr that fits the known points best: for each, with Xc = a + s b,
// a = R X + base, b = tr and the mark m, the projection equations
//   (a_x + s b_x) - m_x (a_z + s b_z) = 0,   (a_y + s b_y) - m_y (a_z + s b_z) = 0
// are linear in s. False when they fix no positive scale.
bool FitScale(const KnownPoints& known, const Rotation33& r, const cv::Point3d& base,
              const cv::Point3d& tr, double& scale) {
  double uu = 0.0;
  double uv = 0.0;
  for (int i = 0; i < known.Count(); ++i) {
    const cv::Point3d a = Apply(r, known.world[static_cast<std::size_t>(i)]) + base;
    const cv::Point2d& m = known.marks[static_cast<std::size_t>(i)];
    const double ux = tr.x - m.x * tr.z;
    const double uy = tr.y - m.y * tr.z;
    uu += ux * ux + uy * uy;
    uv += ux * (a.x - m.x * a.z) + uy * (a.y - m.y * a.z);
  }
  scale = -uv / uu;
  return uu > 0.0 && std::isfinite(scale) && scale > 0.0;
}

// s with |base + s tr| = 1, the length of the scale residual: the larger root of
// s^2 + 2 p s + |base|^2 - 1 = 0, p = tr . base (|tr| = 1); 1 when there is no positive one.
double ScaleOfUnitLength(const cv::Point3d& base, const cv::Point3d& tr) {
  const double p = tr.dot(base);
  const double s = -p + std::sqrt(std::max(0.0, p * p - base.dot(base) + 1.0));
  return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

double EssentialThreshold(const CameraRecord& a, const CameraRecord& b) {
  return kFallbackThresholdPixels / std::sqrt(std::fabs(a.c * b.c));
}

bool EssentialStart(const CalcWorkspace& ws, int ref, int newImage, const KnownPoints& known,
                    Parameters& x) {
  const CameraRecord& a = ws.cameras[ref - 1];
  const CameraRecord& b = ws.cameras[newImage - 1];
  CommonMarks marks;
  marks.Collect(ws, ref, newImage);
  std::vector<cv::Point2d> p1;
  std::vector<cv::Point2d> p2;
  for (int i = 0; i < marks.Count(); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    Normalised m1;
    Normalised m2;
    if (!Normalise(a, marks.xa[k], marks.ya[k], m1) || !Normalise(b, marks.xb[k], marks.yb[k], m2))
      continue;
    p1.emplace_back(m1.x, m1.y);
    p2.emplace_back(m2.x, m2.y);
  }
  const int n = static_cast<int>(p1.size());
  if (n < kFallbackEssentialPoints) return false;

  const double threshold = EssentialThreshold(a, b);
  const cv::Mat identity = cv::Mat::eye(3, 3, CV_64F);
  cv::Mat inliers;
  const cv::Mat e = cv::findEssentialMat(p1, p2, identity, cv::RANSAC, kRansacConfidence, threshold,
                                         kRansacIterations, inliers);
  // Five points alone give every solution of the five-point solver, stacked.
  if (e.empty() || e.cols != 3 || e.rows % 3 != 0 || inliers.empty()) return false;
  const int consensus = cv::countNonZero(inliers);
  const int needed = Consensus(n, kFallbackEssentialPoints);
  if (consensus < needed) return false;

  // The homography is sought among the essential matrix's inliers: when it explains 90 % of
  // them, a sample of four is all its own with a probability of 0.9^4 = 0.66 or more, and
  // kPlanarIterations samples miss it with a probability below 1e-20.
  std::vector<cv::Point2d> q1;
  std::vector<cv::Point2d> q2;
  for (int i = 0; i < n; ++i)
    if (inliers.at<unsigned char>(i) != 0) {
      q1.push_back(p1[static_cast<std::size_t>(i)]);
      q2.push_back(p2[static_cast<std::size_t>(i)]);
    }
  cv::Mat homographyInliers;
  const cv::Mat h = cv::findHomography(q1, q2, cv::RANSAC, threshold, homographyInliers,
                                       kPlanarIterations, kRansacConfidence);
  if (!h.empty() && !homographyInliers.empty() &&
      cv::countNonZero(homographyInliers) >= kFallbackPlanarShare * consensus)
    return false;

  // The RANSAC model comes from five marks and their noise. The eight-point fit of all its
  // inliers is as good as the marks allow (with a translation along the viewing direction the
  // two lie a few tenths of a degree apart), so that the start has its points in front where the
  // truth has them: it is tried first, the five-point solutions after it.
  std::vector<cv::Mat> candidates;
  if (static_cast<int>(q1.size()) >= kEightPoints) {
    const cv::Mat f = cv::findFundamentalMat(q1, q2, cv::FM_8POINT);
    if (f.rows == 3 && f.cols == 3) {
      // The nearest essential matrix: singular values (1, 1, 0).
      const cv::SVD svd(f, cv::SVD::FULL_UV);
      const cv::Mat w = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 1, 0, 0, 0, 0);
      candidates.push_back(svd.u * w * svd.vt);
    }
  }
  for (int k = 0; k + 3 <= e.rows; k += 3) candidates.push_back(e.rowRange(k, k + 3));

  // The first candidate with a consensus of inliers in front of both photographs.
  cv::Mat rBest;
  cv::Mat tBest;
  for (const cv::Mat& candidate : candidates) {
    cv::Mat r;
    cv::Mat t;
    if (cv::recoverPose(candidate, q1, q2, identity, r, t, kFarthestPoint) >= needed) {
      rBest = r;
      tBest = t;
      break;
    }
  }
  if (rBest.empty()) return false;

  const Rotation33 relative = ToRotation(rBest);
  const Rotation33 rotation = Multiply(relative, RotationValues(a.alpha, a.beta, a.gamma));
  const cv::Point3d tr(tBest.at<double>(0), tBest.at<double>(1), tBest.at<double>(2));
  const cv::Point3d base = Apply(relative, cv::Point3d(a.X0, a.Y0, a.Z0));
  double scale = 0.0;
  if (known.Count() == 0 || !FitScale(known, rotation, base, tr, scale))
    scale = ScaleOfUnitLength(base, tr);
  return MakeStart(rotation, base + scale * tr, x);
}

bool ResectionStart(const CameraRecord& camera, const KnownPoints& known, Parameters& x) {
  const int n = known.Count();
  if (n < kFallbackResectionPoints) return false;
  const double threshold = kFallbackThresholdPixels / std::fabs(camera.c);
  cv::Mat rvec;
  cv::Mat tvec;
  std::vector<int> inliers;
  if (!cv::solvePnPRansac(known.world, known.marks, cv::Mat::eye(3, 3, CV_64F), cv::noArray(), rvec,
                          tvec, false, kRansacIterations, static_cast<float>(threshold),
                          kRansacConfidence, inliers, cv::SOLVEPNP_ITERATIVE))
    return false;
  if (static_cast<int>(inliers.size()) < Consensus(n, kFallbackResectionPoints)) return false;
  cv::Mat r;
  cv::Rodrigues(rvec, r);
  return MakeStart(ToRotation(r),
                   cv::Point3d(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)), x);
}

}  // namespace

// OpenCV's RANSAC error of the essential matrix, the squared Sampson distance
//   (x2ᵀ E x1)² / ((E x1)₁² + (E x1)₂² + (Eᵀ x2)₁² + (Eᵀ x2)₂²),   E = [t]ₓ R,
// against the squared threshold.
bool FitsRelativePose(const CameraRecord& ref, const CameraRecord& newCamera, const Rotation33& r,
                      const std::array<double, 3>& t, double xa, double ya, double xb, double yb) {
  Normalised m1;
  Normalised m2;
  if (!Normalise(ref, xa, ya, m1) || !Normalise(newCamera, xb, yb, m2)) return false;
  const double tx[9] = {0.0, -t[2], t[1], t[2], 0.0, -t[0], -t[1], t[0], 0.0};
  double e[9];
  Multiply33(tx, r.m, e);
  const double x1[3] = {m1.x, m1.y, 1.0};
  const double x2[3] = {m2.x, m2.y, 1.0};
  double ex1[3], etx2[3];
  for (int i = 0; i < 3; ++i) {
    ex1[i] = e[i * 3] * x1[0] + e[i * 3 + 1] * x1[1] + e[i * 3 + 2] * x1[2];
    etx2[i] = e[i] * x2[0] + e[3 + i] * x2[1] + e[6 + i] * x2[2];
  }
  const double product = x2[0] * ex1[0] + x2[1] * ex1[1] + x2[2] * ex1[2];
  const double norm = ex1[0] * ex1[0] + ex1[1] * ex1[1] + etx2[0] * etx2[0] + etx2[1] * etx2[1];
  const double threshold = EssentialThreshold(ref, newCamera);
  return product * product <= threshold * threshold * norm;
}

std::vector<FallbackStart> FallbackStarts(const CalcWorkspace& ws, int ref, int newImage) {
  std::vector<FallbackStart> starts;
  if (!CalcWorkspace::ImageInRange(ref) || !CalcWorkspace::ImageInRange(newImage) ||
      ref == newImage || !ws.IsOriented(ref))
    return starts;
  const CameraRecord& a = ws.cameras[ref - 1];
  const CameraRecord& b = ws.cameras[newImage - 1];
  if (!UsableCamera(a) || !UsableCamera(b)) return starts;
  for (double v : {a.alpha, a.beta, a.gamma, a.X0, a.Y0, a.Z0})
    if (!std::isfinite(v)) return starts;

  KnownPoints known;
  known.Collect(ws, newImage);
  const DeterministicOpenCv deterministic;
  Parameters x;
  // Degenerate input makes OpenCV throw rather than answer; that is no start, not a failure.
  try {
    if (EssentialStart(ws, ref, newImage, known, x))
      starts.push_back({FallbackSource::kEssentialMatrix, x});
  } catch (const cv::Exception&) {
  }
  try {
    if (ResectionStart(b, known, x)) starts.push_back({FallbackSource::kResection, x});
  } catch (const cv::Exception&) {
  }
  return starts;
}

}  // namespace korvanel
