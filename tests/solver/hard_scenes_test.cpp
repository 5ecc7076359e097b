// Scenes the usual calculation cannot solve from marks alone: what the calculation does with them
// must be a right model or an honest doubt, never a wrong model passed off as a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "solver/calculation.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

Point3 Centre(const CameraRecord& c) {
  const Rotation33 r = RotationValues(c.alpha, c.beta, c.gamma);
  const double t[3] = {c.X0, c.Y0, c.Z0};
  double o[3];
  for (int j = 1; j <= 3; ++j) {
    o[j - 1] = 0.0;
    for (int m = 1; m <= 3; ++m) o[j - 1] -= r.Get(m, j) * t[m - 1];
  }
  return {o[0], o[1], o[2]};
}

// Marks inside the picture only, as a user would have them.
std::unique_ptr<CalcWorkspace> Marked(const Scene& scene) {
  auto ws = std::make_unique<CalcWorkspace>();
  for (int i = 1; i <= scene.imageCount(); ++i) {
    const CameraRecord& camera = scene.camera(i);
    ws->PutFocalLength(i, camera.c);
    ws->PutImageSize(i, static_cast<int>(camera.imageWidth), static_cast<int>(camera.imageHeight));
    for (int p = 1; p <= scene.pointCount(); ++p) {
      const PixelPosition& m = scene.mark(i, p);
      if (m.x >= 0 && m.x < camera.imageWidth && m.y >= 0 && m.y < camera.imageHeight)
        ws->PutImagePoint(p, i, m.x, m.y);
    }
  }
  return ws;
}

// Largest distance of a solved camera centre from the truth, in the solver's frame (photograph 1
// at the origin, photograph 2 one unit from it), as a share of the length of the track.
double CentreError(const CalcWorkspace& ws, const Scene& scene) {
  const Point3 second = Centre(scene.camera(2));
  const double scale = 1.0 / std::hypot(second.x, second.y, second.z);
  double worst = 0.0;
  for (int i = 1; i <= scene.imageCount(); ++i) {
    if (!ws.IsOriented(i)) continue;
    const Point3 got = Centre(ws.cameras[i - 1]);
    const Point3 want = Centre(scene.camera(i));
    worst = std::max(
        worst, std::hypot(got.x - want.x * scale, got.y - want.y * scale, got.z - want.z * scale));
  }
  return worst / (scene.imageCount() - 1);
}

TEST(HardScenes, ForwardMotionGivesARightModelOrAnHonestDoubt) {
  // Seed 1 ends in a wrong minimum, seed 3 in the right one.
  for (std::uint64_t seed : {1, 3}) {
    SCOPED_TRACE(seed);
    ForwardOptions options;
    options.seed = seed;
    const Scene scene = ForwardMotionScene(options);
    auto ws = Marked(scene);
    RunCalculation(*ws);
    if (!ws->IsOriented(1)) continue;  // "could not calculate" is honest too
    // The usual attempts all fail on these: the model comes from another way.
    EXPECT_TRUE(ws->dampedAdjustment);
    if (!ws->modelUnconfirmed && !ws->fitDoubtful) {
      EXPECT_LT(CentreError(*ws, scene), 0.01);
    }
  }
}

}  // namespace
}  // namespace korvanel
