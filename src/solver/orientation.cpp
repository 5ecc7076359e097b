#include "solver/orientation.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/camera_model.h"
#include "solver/uniform_random.h"

namespace korvanel {
namespace {

int LastImage(const CalcWorkspace& ws) {
  return ws.highestImage < CalcWorkspace::kMaxImages ? ws.highestImage : CalcWorkspace::kMaxImages;
}

template <typename CountFn>
bool FindPair(const CalcWorkspace& ws, CountFn count, int& ref, int& newImage) {
  int most = 0;
  const int last = LastImage(ws);
  for (int i = 1; i <= last; ++i) {
    if (!ws.IsOriented(i)) continue;
    for (int j = 1; j <= last; ++j) {
      if (j == i || ws.IsOriented(j)) continue;
      const int n = count(i, j);
      if (n > most) {
        most = n;
        ref = i;
        newImage = j;
      }
    }
  }
  return most > 0;
}

// TriangulatePair for all pairs a < b of oriented photographs in ascending order, done at once:
// a point keeps the value of the last pair that sees it, which is its two highest oriented
// photographs. The same numbers with one triangulation per point instead of one per pair.
void TriangulateOrientedPairs(CalcWorkspace& ws) {
  std::array<Projection34, CalcWorkspace::kMaxImages> projections;
  std::array<int, CalcWorkspace::kMaxImages> oriented;
  int orientedCount = 0;
  for (int i = 1; i <= LastImage(ws); ++i) {
    if (!ws.IsOriented(i)) continue;
    projections[i - 1] = ProjectionValues(ws.cameras[i - 1]);
    oriented[orientedCount++] = i;
  }
  for (int p = 1; p <= ws.highestPoint; ++p) {
    int b = 0;
    int a = 0;
    for (int k = orientedCount - 1; k >= 0 && a == 0; --k) {
      const int i = oriented[k];
      if (ws.imageX[CalcWorkspace::ImageIndex(i, p)] == NOT_SET) continue;
      if (b == 0)
        b = i;
      else
        a = i;
    }
    if (a == 0) continue;
    const std::size_t ka = CalcWorkspace::ImageIndex(a, p);
    const std::size_t kb = CalcWorkspace::ImageIndex(b, p);
    const Point3 X = TriangulateTwoView(ws.imageX[ka], ws.imageY[ka], projections[a - 1],
                                        ws.imageX[kb], ws.imageY[kb], projections[b - 1]);
    ws.worldX[p - 1] = X.x;
    ws.worldY[p - 1] = X.y;
    ws.worldZ[p - 1] = X.z;
  }
}

// The largest distance, pixels, between a mark on an oriented photograph and its point where the
// orientation has placed one; infinite when one is not finite.
double LargestOrientedResidual(const CalcWorkspace& ws) {
  double largest = 0.0;
  for (int i = 1; i <= LastImage(ws); ++i) {
    if (!ws.IsOriented(i)) continue;
    // Without the lens terms, as the orientation works.
    const Projection34 projection = ProjectionValues(ws.cameras[i - 1]);
    for (int p = 1; p <= ws.highestPoint; ++p) {
      const std::size_t k = CalcWorkspace::ImageIndex(i, p);
      if (ws.imageX[k] == NOT_SET || !ws.IsWorldPointSet(p)) continue;
      const HomogeneousPoint q =
          ProjectHomogeneous(projection, {ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]});
      const double d = std::hypot(q.x / q.w - ws.imageX[k], q.y / q.w - ws.imageY[k]);
      if (!(d <= largest)) largest = std::isnan(d) ? HUGE_VAL : d;
    }
  }
  return largest;
}

}  // namespace

bool FindPairToOrient(const CalcWorkspace& ws, int& ref, int& newImage) {
  return FindPair(
      ws, [&ws](int i, int j) { return CommonPointCount(ws, i, j); }, ref, newImage);
}

bool OrientPhotographsWith(CalcWorkspace& ws, const UniformSource& draw,
                           OrientationFallback fallback, const ReturnDraws& giveBack,
                           double giveUpAbove) {
  CameraRecord& first = ws.cameras[0];
  first.alpha = first.beta = first.gamma = 0.0;
  first.X0 = first.Y0 = first.Z0 = 0.0;

  // The marks do not change while orienting: count the common points of every pair once.
  const int last = LastImage(ws);
  std::vector<int> common(static_cast<std::size_t>(last) * last, 0);
  auto at = [last](int i, int j) { return static_cast<std::size_t>(i - 1) * last + (j - 1); };
  for (int i = 1; i <= last; ++i)
    for (int j = i + 1; j <= last; ++j)
      common[at(i, j)] = common[at(j, i)] = CommonPointCount(ws, i, j);

  bool found = false;
  int ref = 0;
  int newImage = 0;
  do {
    found = FindPair(
        ws, [&](int i, int j) { return common[at(i, j)]; }, ref, newImage);
    if (found) {
      RelativeOrientationWith(ws, ref, newImage, draw, fallback, giveBack);
      // Stopped: no triangulation from a half-oriented photograph.
      if (!ws.running) return true;
    }
    TriangulateOrientedPairs(ws);
    if (found && giveUpAbove < HUGE_VAL) {
      const double largest = LargestOrientedResidual(ws);
      if (largest > giveUpAbove) return false;
    }
  } while (found && ws.running);
  return true;
}

void OrientPhotographs(CalcWorkspace& ws) {
  OrientPhotographsWith(ws, UniformRandom, OrientationFallback::kOn, ReturnUniformRandom);
}

bool OrientPhotographsOrGiveUp(CalcWorkspace& ws) {
  return OrientPhotographsWith(ws, UniformRandom, OrientationFallback::kOn, ReturnUniformRandom,
                               kGiveUpOrientationAbove);
}

}  // namespace korvanel
