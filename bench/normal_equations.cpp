// The block-sparse normal equations at bundle-adjustment sizes: P photographs x N points, each
// point seen by a share of the photographs (at least two), two residual rows per observation
// depending on the point, the photograph's six parameters and one shared intrinsic block of 3,
// and seven datum rows on photographs 1 and 2.
//
//   BM_BuildFactorSolve   BuildNormalMatrix + CholeskyFactor + BuildGradient + CholeskySolve,
//                         one Gauss-Newton iteration's work after the Jacobian
//   BM_InverseDiagonal    the diagonal of N⁻¹ from the last factor, the precision step
//   BM_Stage              each of the four on its own (0 normal matrix, 1 factor, 2 gradient,
//                         3 solve), and 4 an attempt's first normal matrix, which also derives
//                         the layout and allocates
//
// --kernel_threads=N runs the kernels on N threads instead of the calculation's.
//
// Arguments: photographs, points, visibility in percent. peak_MB is the process's VmHWM over
// the benchmark (set-up included), after the high-water mark is reset to the current RSS.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "solver/compressed_jacobian.h"
#include "solver/matrix.h"
#include "solver/normal_equations.h"
#include "solver/parallel_for.h"
#include "support/random.h"

namespace korvanel {
namespace {

constexpr int kIntrinsics = 3;

CompressedJacobian MakeJacobian(int photos, int points, int visibilityPercent) {
  test::SeededRandom random(photos * 1000003ull + points * 31ull + visibilityPercent);
  const int p = 3 * points;
  CompressedJacobian jc(p + 6 * photos + kIntrinsics, p);
  std::vector<int> patterns;
  for (int j = 0; j < photos; ++j) {
    const ColumnRange ranges[] = {{4 + 6 * j, 6}, {4 + 6 * photos, kIntrinsics}};
    patterns.push_back(jc.AddPattern(ranges));
  }
  const ColumnRange datum[] = {{4, 12}};
  const int datumPattern = jc.AddPattern(datum);
  jc.Reserve(2 * photos * points + 7,
             static_cast<std::size_t>(2 * photos * points + 7) * (3 + 6 + kIntrinsics));
  std::vector<char> seen(photos);
  for (int point = 0; point < points; ++point) {
    int count = 0;
    for (int j = 0; j < photos; ++j) {
      seen[j] = random.Next() * 100.0 < visibilityPercent;
      count += seen[j];
    }
    for (int j = point % photos; count < 2; j = (j + 1) % photos) {
      if (!seen[j]) ++count;
      seen[j] = 1;
    }
    for (int j = 0; j < photos; ++j)
      for (int xy = 0; seen[j] && xy < 2; ++xy)
        if (!jc.AddRow(3 * point + 1, patterns[j])) std::abort();
  }
  for (int k = 0; k < 7; ++k)
    if (!jc.AddRow(0, datumPattern)) std::abort();
  for (int k = 1; k <= jc.Rows(); ++k)
    for (double& v : jc.RowValues(k)) v = 2.0 * random.Next() - 1.0;
  return jc;
}

Matrix RandomVector(int n) {
  test::SeededRandom random(n);
  Matrix m(n, 1);
  for (int i = 0; i < n; ++i) m.data()[i] = 2.0 * random.Next() - 1.0;
  return m;
}

// Peak resident memory from here on: give freed memory back, then reset VmHWM to the RSS.
void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

struct System {
  CompressedJacobian jc;
  Matrix m{1, 1};
  CompressedNormalMatrix nc;
  CompressedFactor l;
  Matrix d{1, 1};
  Matrix g{1, 1};
  Matrix x{1, 1};

  System(int photos, int points, int visibility)
      : jc(MakeJacobian(photos, points, visibility)), m(RandomVector(jc.Rows())) {}

  bool Iterate() {
    BuildNormalMatrix(jc, nc);
    CholeskyFactor(nc, l, d);
    BuildGradient(jc, m, g);
    return CholeskySolve(l, d, g, x);
  }
};

void SetCounters(benchmark::State& state, const System& s) {
  state.counters["F"] = s.jc.Parameters();
  state.counters["E"] = s.jc.Rows();
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_BuildFactorSolve(benchmark::State& state) {
  ResetPeakMemory();
  System s(state.range(0), state.range(1), state.range(2));
  for (auto _ : state) {
    if (s.Iterate()) state.SkipWithError("singular");
    benchmark::DoNotOptimize(s.x.data());
  }
  SetCounters(state, s);
}

void BM_InverseDiagonal(benchmark::State& state) {
  ResetPeakMemory();
  System s(state.range(0), state.range(1), state.range(2));
  if (s.Iterate()) state.SkipWithError("singular");
  Matrix q(s.jc.Parameters(), 1);
  for (auto _ : state) {
    if (CholeskyInverseDiagonal(s.l, s.d, q)) state.SkipWithError("singular");
    benchmark::DoNotOptimize(q.data());
  }
  SetCounters(state, s);
}

void BM_Stage(benchmark::State& state) {
  System s(state.range(0), state.range(1), state.range(2));
  if (s.Iterate()) state.SkipWithError("singular");
  for (auto _ : state) {
    switch (state.range(3)) {
      case 0:
        BuildNormalMatrix(s.jc, s.nc);
        break;
      case 1:
        CholeskyFactor(s.nc, s.l, s.d);
        break;
      case 2:
        BuildGradient(s.jc, s.m, s.g);
        break;
      case 3:
        benchmark::DoNotOptimize(CholeskySolve(s.l, s.d, s.g, s.x));
        break;
      default: {
        CompressedNormalMatrix fresh;  // an attempt's first: derives the layout, allocates
        BuildNormalMatrix(s.jc, fresh);
        benchmark::DoNotOptimize(&fresh);
      }
    }
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({10, 1000, 100})->Args({20, 3000, 100})->Args({40, 5000, 100})->Args({40, 5000, 60});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BuildFactorSolve)->Apply(Sizes);
BENCHMARK(BM_InverseDiagonal)->Apply(Sizes);
BENCHMARK(BM_Stage)
    ->ArgsProduct({{40}, {5000}, {100, 60}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

// --kernel_threads=N runs the kernels on N threads (default: the calculation's).
int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int a = 0; a < argc; ++a) {
    if (std::strncmp(argv[a], "--kernel_threads=", 17) == 0)
      korvanel::SetKernelThreads(std::atoi(argv[a] + 17));
    else
      args.push_back(argv[a]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
