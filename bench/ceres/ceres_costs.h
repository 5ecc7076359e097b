// The residuals of our bundle adjustment written for Ceres' jets, for the comparisons: the
// reprojection of a mark, the seven datum terms, and a control point's three weighted rows.
#pragma once

#include <ceres/ceres.h>

#include <array>
#include <vector>

#include "solver/bundle_adjustment.h"
#include "solver/calc_workspace.h"
#include "solver/camera_model.h"

namespace korvanel {

// Our camera model written for jets: P = K [R | t], R = (Rx Ry) Rz in degrees, K with c and the
// image centre, no distortion (pass 1 unpacks k1 = k2 = 0).
struct Reprojection {
  double markedX, markedY, c, halfWidth, halfHeight;

  template <class T>
  bool operator()(const T* camera, const T* point, T* residual) const {
    const T a = camera[0] * kDegreesToRadians;
    const T b = camera[1] * kDegreesToRadians;
    const T g = camera[2] * kDegreesToRadians;
    const T ca = cos(a), sa = sin(a), cb = cos(b), sb = sin(b), cg = cos(g), sg = sin(g);
    // Rx Ry = [[cb, 0, sb], [sa sb, ca, -sa cb], [-ca sb, sa, ca cb]], then times Rz.
    const T m[3][3] = {{cb, T(0.0), sb}, {sa * sb, ca, -sa * cb}, {-ca * sb, sa, ca * cb}};
    T xc[3];
    for (int i = 0; i < 3; ++i) {
      const T r0 = m[i][0] * cg + m[i][1] * sg;
      const T r1 = -m[i][0] * sg + m[i][1] * cg;
      const T r2 = m[i][2];
      xc[i] = r0 * point[0] + r1 * point[1] + r2 * point[2] + camera[3 + i];
    }
    residual[0] = c * xc[0] / xc[2] - markedX + halfWidth;
    residual[1] = -c * xc[1] / xc[2] - markedY + halfHeight;
    return true;
  }
};

struct FirstCameraDatum {
  template <class T>
  bool operator()(const T* camera, T* residual) const {
    for (int j = 0; j < 6; ++j) residual[j] = camera[j] * kDatumWeight;
    return true;
  }
};

struct ScaleDatum {
  template <class T>
  bool operator()(const T* first, const T* scale, T* residual) const {
    const T dx = scale[3] - first[3], dy = scale[4] - first[4], dz = scale[5] - first[5];
    residual[0] = (sqrt(dx * dx + dy * dy + dz * dz) - 1.0) * kDatumWeight;
    return true;
  }
};

// w (X - X_control) per axis, as the control rows have it.
struct ControlPrior {
  double x, y, z, wx, wy, wz;

  template <class T>
  bool operator()(const T* point, T* residual) const {
    residual[0] = wx * (point[0] - x);
    residual[1] = wy * (point[1] - y);
    residual[2] = wz * (point[2] - z);
    return true;
  }
};

// The workspace's model as a Ceres problem of its marks: a block of six per oriented camera
// (ascending) and of three per set world point (ascending), one reprojection per mark. The
// caller adds the datum or the control rows, then solves.
struct CeresModel {
  explicit CeresModel(const CalcWorkspace& ws) {
    std::vector<int> cameraOf(CalcWorkspace::kMaxImages + 1, -1);
    for (int i = 1; i <= ws.highestImage; ++i) {
      if (!ws.IsOriented(i)) continue;
      images.push_back(i);
      cameraOf[i] = static_cast<int>(cameras.size());
      std::array<double, 6>& c = cameras.emplace_back();
      for (int j = 0; j < 6; ++j) c[j] = ws.cameras[i - 1].Value(j);
    }
    pointOf.assign(static_cast<std::size_t>(ws.highestPoint) + 1, -1);
    for (int p = 1; p <= ws.highestPoint; ++p) {
      if (!ws.IsWorldPointSet(p)) continue;
      pointOf[p] = static_cast<int>(points.size());
      points.push_back({ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]});
    }
    for (int p = 1; p <= ws.highestPoint; ++p) {
      if (pointOf[p] < 0) continue;
      for (int i : images) {
        if (!ws.IsMarked(i, p)) continue;
        const CameraRecord& camera = ws.cameras[i - 1];
        const std::size_t m = CalcWorkspace::ImageIndex(i, p);
        auto* cost = new ceres::AutoDiffCostFunction<Reprojection, 2, 6, 3>(
            new Reprojection{ws.imageX[m], ws.imageY[m], camera.c, camera.imageWidth * 0.5,
                             camera.imageHeight * 0.5});
        problem.AddResidualBlock(cost, nullptr, cameras[cameraOf[i]].data(),
                                 points[pointOf[p]].data());
      }
    }
  }

  // DENSE_SCHUR, Levenberg-Marquardt from a trust region radius of 1e12, one thread. The
  // start's scale datum may be far off (the orientation holds the scale only weakly). From the
  // default radius (1e4) Levenberg-Marquardt then crawls through hundreds of iterations at 60 %
  // visibility; starting almost as Gauss-Newton it converges in a handful.
  // `tolerance`, when given, for the function, gradient and parameter tests instead of Ceres'
  // defaults (1e-6, 1e-10, 1e-8), which stop short of the optimum's last digits.
  ceres::Solver::Summary Solve(double tolerance = 0.0) {
    ceres::Solver::Options options;
    if (tolerance > 0.0) {
      options.function_tolerance = options.gradient_tolerance = options.parameter_tolerance =
          tolerance;
    }
    options.linear_solver_type = ceres::DENSE_SCHUR;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.num_threads = 1;
    options.max_num_iterations = 100;
    options.initial_trust_region_radius = 1e12;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    return summary;
  }

  std::vector<int> images;
  std::vector<std::array<double, 6>> cameras;
  std::vector<int> pointOf;  // per point number: its block, or -1
  std::vector<std::array<double, 3>> points;
  ceres::Problem problem;
};

}  // namespace korvanel
