// What the calculation makes of the scene families that real work brings, from marks alone (pass 1,
// the true focal lengths fixed): for each family a number of seeded scenes, and per scene which
// way found the model and whether it is right.
//
//   right     every photograph oriented, the model neither unconfirmed nor doubted by its
//             residuals, and at the minimum the adjustment reaches from the truth (the same
//             marks in it, the sum of squares within 1e-6 of that one's or below it)
//   doubted   a model reported as one that may be wrong (unconfirmed, its residuals doubtful, or
//             a photograph's points behind it), or no model ("could not calculate")
//   WRONG     a model off the truth that nothing doubts: the failure this driver looks for
//
//   bench_scene_families [--families=ring,forward,...] [--seeds=N|A-B] [--threads=N]
//
// (--threads fixes the calculation's threads; the cores, at most 8, without it.)
//
// A timing driver like bench_calculate: each scene is calculated once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "solver/bundle_scenes.h"
#include "solver/calc_workspace.h"
#include "solver/calculation_pass.h"
#include "solver/fit_summary.h"
#include "solver/scene_fixture.h"
#include "solver/worker_pool.h"
#include "support/scene_arguments.h"

namespace korvanel {
namespace {

using bench::Now;

struct Family {
  const char* name;
  const char* description;
  std::function<Scene(std::uint64_t seed)> make;
  std::function<bool(int, int)> marked;  // all marks inside the picture when empty
};

Scene Ring(int cameras, int points, double noise, std::uint64_t seed) {
  SceneOptions options = SpreadScene(cameras, points, noise);
  options.seed = seed;
  return MakeScene(options);
}

Scene Forward(int cameras, int points, double noise, std::uint64_t seed) {
  ForwardOptions options;
  options.cameraCount = cameras;
  options.pointCount = points;
  options.pixelNoise = noise;
  options.seed = seed;
  return ForwardMotionScene(options);
}

Scene Stereo(StereoOptions options, std::uint64_t seed) {
  options.seed = seed;
  return StereoPairScene(options);
}

Scene Plant(double mismatch, std::uint64_t seed) {
  PlantOptions options;
  options.mismatch[0] = mismatch;
  options.mismatch[1] = 0.7 * mismatch;
  options.seed = seed;
  return PlantPairScene(options);
}

std::vector<Family> Families() {
  return {
      {"ring", "10 x 1000 round a ball, 0.5 px, 60 % marked",
       [](std::uint64_t s) { return Ring(10, 1000, 0.5, s); }, RandomVisibility(0.6)},
      {"full40",
       "40 x 2000 round a ball, 0.5 px, every point on every photograph",
       [](std::uint64_t s) { return Ring(40, 2000, 0.5, s); },
       {}},
      {"noisy",
       "8 x 136 round a ball, 2.5 px",
       [](std::uint64_t s) { return Ring(8, 136, 2.5, s); },
       {}},
      {"flip",
       "8 x 136, narrow view of a shallow object (depth-flip trap), 0.4 px",
       [](std::uint64_t s) { return MakeScene(NarrowViewOptions(8, 136, 0.4, s)); },
       {}},
      {"wide7",
       "7 x 196 from 180 degrees round a ball, c 500 px, 0.84 px, points numbered at random",
       WideShuffledScene,
       {}},
      {"forward10",
       "forward motion, 10 x 800, 1.5 px",
       [](std::uint64_t s) { return Forward(10, 800, 1.5, s); },
       {}},
      {"forward20",
       "forward motion, 20 x 2000, 1.5 px",
       [](std::uint64_t s) { return Forward(20, 2000, 1.5, s); },
       {}},
      {"farpoints",
       "forward motion, 10 x 400, 2 px, 12 points far ahead seen by two photographs each",
       [](std::uint64_t s) { return ForwardMotionScene(FarPointsOptions(s)); },
       {}},
      {"forward40",
       "forward motion, 40 x 5000, 1.5 px",
       [](std::uint64_t s) { return Forward(40, 5000, 1.5, s); },
       {}},
      {"stereo",
       "stereo pair, 2 x 300, 1.5 px, two mismatches of 50 and 70 px across the epipolar lines",
       [](std::uint64_t s) { return Stereo(StereoOptions{}, s); },
       {}},
      {"plant",
       "plant pair, 2 x 300, c 500 px, 0.25 px, two mismatches of 250 and 175 px beyond infinity",
       [](std::uint64_t s) { return Plant(250.0, s); },
       {}},
      {"plant350",
       "plant pair as plant, mismatches of 350 and 245 px",
       [](std::uint64_t s) { return Plant(350.0, s); },
       {}},
      {"small40",
       "40 x 5000 round a small ball filling 3-5 % of each picture, 1 px, every point on every "
       "photograph",
       [](std::uint64_t s) { return MakeScene(SmallBallOptions(s)); },
       {}},
      {"vehicle",
       "40 x 5000 round a car-sized box, each face seen by the photographs facing it, 1-2 px, "
       "20 far background points",
       [](std::uint64_t s) {
         VehicleOptions options;
         options.seed = s;
         return VehicleScene(options);
       },
       {}},
  };
}

void PutMarks(const Scene& scene, const std::function<bool(int, int)>& marked, CalcWorkspace& ws) {
  const auto inside = InsidePicture(scene);
  PutScene(scene, ws, false,
           [&](int i, int p) { return inside(i, p) && (!marked || marked(i, p)); });
}

const char* PathOf(ModelPath path) {
  switch (path) {
    case ModelPath::kUsual:
      return "usual";
    case ModelPath::kDampedFromStarts:
      return "damped";
    case ModelPath::kDampedFromIncremental:
      return "incremental";
    case ModelPath::kNone:
      break;
  }
  return "-";
}

double Rms(const CalcWorkspace& ws) {
  if (!(ws.sumOfSquares >= 0.0) || ws.observationCount == 0) return NAN;
  return std::sqrt(ws.sumOfSquares / (2.0 * ws.observationCount));
}

void RunFamily(const Family& family, int firstSeed, int lastSeed) {
  const int seeds = lastSeed - firstSeed + 1;
  std::printf("== %s: %s\n", family.name, family.description);
  int right = 0, doubted = 0, wrong = 0, failed = 0;
  double total = 0.0, slowest = 0.0, firstTotal = 0.0;
  for (int seed = firstSeed; seed <= lastSeed; ++seed) {
    const Scene scene = family.make(static_cast<std::uint64_t>(seed));
    const auto put = [&](CalcWorkspace& w) { PutMarks(scene, family.marked, w); };
    const TruthMinimum truth = MinimumFromTruth(scene, put);
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    const double start = Now();
    const PassSummary pass = RunCalculation(*ws);
    const double firstSeconds = Now() - start;
    const char* verdict;
    if (!pass.Solved()) {
      verdict = "failed";
      ++failed;
    } else if (pass.unconfirmed || ws->fitDoubtful || ws->pointsBehind) {
      verdict = "doubted";
      ++doubted;
    } else if (truth.HeldBy(*ws)) {
      verdict = "right";
      ++right;
    } else {
      verdict = "WRONG";
      ++wrong;
    }
    const double truthRms = std::sqrt(truth.sumOfSquares / (2.0 * truth.observations));
    const DepthSummary depths = SummariseDepths(*ws);
    const double rms = Rms(*ws);
    const std::size_t held = ws->heldPoints.size();
    const double sumOfSquares = ws->sumOfSquares;
    const bool doubtful = ws->fitDoubtful;
    char behind[64] = "";
    if (depths.behind > 0)
      std::snprintf(behind, sizeof behind, "  %d of %d points behind photograph %d", depths.behind,
                    depths.marked, depths.image);
    // Pass 2 as a project's calculation runs it by default, the focal lengths freed from pass 1's
    // model; it is timed, and the verdict stays pass 1's.
    if (pass.Solved()) {
      const CalcResults first = ws->SaveResults();
      CalcFlags flags;
      flags.calcFocalLength = true;
      ws->SetFlags(flags);
      RunSecondPass(*ws, first);
    }
    const double seconds = Now() - start;
    total += seconds;
    slowest = std::max(slowest, seconds);
    firstTotal += firstSeconds;
    std::printf(
        "  seed %2d  %-7s  %-11s  RMS %7.3f px (from the truth %.3f), largest %7.2f px, %d "
        "attempts, %zu held, sum of squares %.12g  %6.2f s (pass 1 %6.2f s)%s%s%s\n",
        seed, verdict, PathOf(pass.path), rms, truthRms, pass.largestResidual, pass.attempts, held,
        sumOfSquares, seconds, firstSeconds, pass.unconfirmed ? "  unconfirmed" : "",
        doubtful ? "  doubtful" : "", behind);
    std::fflush(stdout);
  }
  std::printf(
      "  %s: right %d, doubted %d, failed %d, WRONG %d of %d; mean %.2f s (pass 1 %.2f s), "
      "slowest %.2f s\n",
      family.name, right, doubted, failed, wrong, seeds, total / seeds, firstTotal / seeds,
      slowest);
}

}  // namespace
}  // namespace korvanel

int main(int argc, char** argv) {
  using namespace korvanel;
  std::vector<std::string> names;
  int firstSeed = 1, lastSeed = 5;
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--families=", 11) == 0) {
      names = bench::SplitList(argv[a] + 11);
    } else if (std::strncmp(argv[a], "--seeds=", 8) == 0) {
      // N (seeds 1 to N) or A-B.
      const char* dash = std::strchr(argv[a] + 8, '-');
      firstSeed = dash != nullptr ? std::max(1, std::atoi(argv[a] + 8)) : 1;
      lastSeed = std::max(firstSeed, std::atoi(dash != nullptr ? dash + 1 : argv[a] + 8));
    } else if (std::strncmp(argv[a], "--threads=", 10) == 0) {
      SetCalculationThreads(std::atoi(argv[a] + 10));
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--families=ring,full40,noisy,flip,wide7,forward10,forward20,farpoints,"
          "forward40,stereo,plant,plant350,small40,vehicle] "
          "[--seeds=N|A-B] [--threads=N]\n",
          argv[0]);
      return 2;
    }
  }
  for (const Family& family : Families())
    if (names.empty() || std::find(names.begin(), names.end(), family.name) != names.end())
      RunFamily(family, firstSeed, lastSeed);
  return 0;
}
