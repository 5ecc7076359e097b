// The attempts of one calculation pass and the Gauss-Newton iterations of an attempt.
//
//   per attempt:  orientation -> r(x0), maxRes
//                 maxRes < 2500: k = 1 .. 25   J, (JᵀJ) δ = Jᵀ(-r), x += δ, stop at Σδ² < 1e-8
//                 r(x), maxRes;  maxRes < 100: precisions;  maxRes < 250: success, then
//                 the search for suspect marks (suspect_marks.h)
//
// An orientation may give up on its start before it has oriented every photograph (orientation.h):
// the attempt has failed and leaves no start behind.
//
// An attempt also fails when the system was singular, when a residual is not finite (maxRes is
// then infinite), or when a focal length ended at c <= 0: the sign of c is free in the
// adjustment and a negative one turns the model round. Precisions are written only by an
// attempt that succeeds. A pass without redundancy fails at once, without further attempts.
//
// When every attempt has failed, the damped adjustment (damped_adjustment.h) starts again from
// the best of their initial orientations, lowest sum of squares first. From a far start it can
// end in a wrong local minimum whose largest residual is still below 250 pixels (measured: RMS
// 6 pixels on marks with 0.5 pixel noise), and no test of the residuals alone tells such a
// minimum from the right one. So the lowest one found is kept, and it counts as confirmed only
// when a second, different start ends at the same sum of squares.
//
// Whatever model that leaves is also adjusted from its depth reversal (depth_reversal.h) when
// that starts close to it, the one rival minimum of a narrow view; the lower one is kept. A pass
// that starts from an earlier pass's model leaves that to the earlier pass.
//
// A model in which a photograph sees more than a tenth of its points behind it (fit_summary.h)
// is wrong whatever its residuals: a Gauss-Newton success of that kind is kept aside, the
// attempts go on, and it is the model only when no other way finds a better one (Better below).
//
// When that leaves no model, an unconfirmed one, one whose residuals doubt it, or one with
// points behind a photograph (also after a Gauss-Newton success), the incremental orientation is a
// further way to a start (from an earlier pass's model only for none, or one with points behind).
// Its model replaces the other when better (Better below); the two confirm each other when they end
// at the same minimum. A model of two photographs, whose one chain cannot confirm itself, is
// confirmed by the essential matrix of the pair (pair_confirmation.h). An unconfirmed model is kept
// and the workspace says so, and the report says that it may be wrong. (A pass with free
// intrinsics, which has a single start, is judged against the previous pass's model by the caller.)
//
// A damped adjustment that ends on a singular system holds the points whose rays are almost
// parallel (RunAttempt) and goes on without them; a held point's marks still count for the model
// when models are compared (MarksOf), and their sums of squares are compared on the marks both
// place (CostBeside).
//
// Every vector and matrix is allocated once per attempt; the iterations reuse them.
#include "solver/calculation_pass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/message_pump.h"
#include "solver/bundle_adjustment.h"
#include "solver/damped_adjustment.h"
#include "solver/depth_reversal.h"
#include "solver/fit_summary.h"
#include "solver/gauss_newton_steps.h"
#include "solver/incremental_orientation.h"
#include "solver/normal_equations.h"
#include "solver/pair_confirmation.h"
#include "solver/suspect_marks.h"
#include "solver/worker_pool.h"

namespace korvanel {

namespace {

constexpr int kAttempts = 10;
constexpr double kIterateBelow = 2500.0;  // pixels, largest residual at the start

// Starts the damped adjustment tries after the attempts failed, and the relative difference of
// two sums of squares that counts as the same minimum.
constexpr int kDampedStarts = 4;
constexpr double kSameMinimum = 1e-6;
// A depth-reversed start is adjusted when its RMS is at most this many pixels above the model's:
// measured 0.7 pixels above it on narrow views, 6 to 7 on views round an object, where the
// reversal is no rival (it ends 15 to 60 times above the model's sum of squares).
constexpr double kReversalStartAbove = 2.0;
// Chains of the incremental orientation at most, each from another first pair.
constexpr int kChains = 3;
// Rounds of placing the points of an incremental model again and adjusting it.
constexpr int kPlacingRounds = 2;
// A point whose rays all meet at less than this, degrees, is held when the system is singular:
// at c = 400 to 4000 pixels a tenth of a degree is 0.7 to 7 pixels of parallax, which one or
// two pixels of noise on two marks can make or undo, so the marks do not fix its depth; the
// drifted points that make the system singular meet at 1e-6 degrees and less. Rounds of holding.
constexpr double kAlmostParallel = 0.1;
constexpr int kHoldingRounds = 3;
// Without a held point's marks the cameras fit the others a little better: a model holding ten
// points was measured 2.4e-5 below one placing them (relative, on the marks both place) at the
// same minimum, where another minimum lay 28 % above. Within this they are the same minimum.
constexpr double kHeldAlike = 1e-3;

// Pixels² per mark below which two sums of squares differ by rounding alone.
constexpr double kNegligibleSquares = 1e-6;

enum class Method { kGaussNewton, kDamped };

double SumOfSquares(std::span<const double> r) {
  double sum = 0.0;
  for (double v : r) sum += v * v;
  return sum;
}

double SumOfSquares(const Matrix& r) {
  return SumOfSquares(std::span<const double>(r.data(), static_cast<std::size_t>(r.Rows())));
}

// cost: the sum of squares at the start (in), at the end (out); HUGE_VAL when not finite.
// singularEnd: whether the attempt failed on a singular system.
Outcome AdjustOnce(CalcWorkspace& ws, Method method, double* startCost, double* endCost,
                   bool& singularEnd) {
  singularEnd = false;
  BundleAdjustment adjustment(ws);
  if (!adjustment.IsRedundant()) return Outcome::kHopeless;
  const int f = adjustment.ParameterCount();
  const int e = adjustment.ResidualCount();
  Matrix x(f, 1), delta(f, 1), g(f, 1), d(f, 1);
  Matrix r(e, 1);
  CompressedNormalMatrix normal;
  CompressedFactor factor;
  const std::span<double> xs(x.data(), static_cast<std::size_t>(f));
  const std::span<double> rs(r.data(), static_cast<std::size_t>(e));
  adjustment.Pack(xs);

  if (!adjustment.Residuals(xs, rs)) return Outcome::kStopped;
  double maxRes = adjustment.LargestResidual(rs);
  if (startCost != nullptr) *startCost = std::isfinite(maxRes) ? SumOfSquares(r) : HUGE_VAL;
  bool factored = false;
  bool singular = false;
  int iterations = 0;  // Gauss-Newton steps taken
  if (method == Method::kDamped) {
    if (RunDampedAdjustment(adjustment, x) == DampedOutcome::kStopped) return Outcome::kStopped;
    // The undamped system at the end, for the precisions and the search for suspect marks.
    if (!adjustment.Jacobian(xs)) return Outcome::kStopped;
    BuildNormalMatrix(adjustment.jacobian(), normal);
    CholeskyFactor(normal, factor, d);
    factored = true;
    // Any right-hand side tells whether the system is singular.
    std::fill(g.data(), g.data() + f, 0.0);
    singular = CholeskySolve(factor, d, g, delta);
  } else if (maxRes < kIterateBelow) {
    const GaussNewtonSteps steps =
        RunGaussNewtonSteps(adjustment, x, r, normal, factor, d,
                            [&](int taken) { adjustment.ShowIteration(taken, SumOfSquares(r)); });
    if (steps.stopped) return Outcome::kStopped;
    factored = steps.factored;
    singular = steps.singular;
    iterations = steps.taken;
  }

  if (!adjustment.Residuals(xs, rs)) return Outcome::kStopped;
  if (iterations > 0) adjustment.ShowIteration(iterations, SumOfSquares(r));
  maxRes = adjustment.LargestResidual(rs);
  const bool usable = factored && !singular && adjustment.FocalLengthsPositive();
  if (maxRes < kPrecisionBelow && usable) {
    Matrix q(f, 1);
    const bool qSingular = CholeskyInverseDiagonal(factor, d, q);
    double ssr = 0.0;
    for (int i = 0; i < e; ++i) ssr += r.data()[i] * r.data()[i];
    const double sigma0Squared = e > f ? ssr / (e - f) : 1.0;
    ws.sigma0Squared = sigma0Squared;
    if (!adjustment.Residuals(xs, rs)) return Outcome::kStopped;
    if (!qSingular) adjustment.WritePrecisions(q, sigma0Squared);
  }
  if (endCost != nullptr) *endCost = std::isfinite(maxRes) ? SumOfSquares(r) : HUGE_VAL;
  singularEnd = factored && singular;
  if (!(maxRes < kSucceedBelow && usable)) return Outcome::kFailed;
  ws.sumOfSquares = SumOfSquares(r);
  ws.largestResidual = maxRes;
  ws.observationCount = adjustment.ObservationCount();
  ws.suspectMarks = FindSuspectMarks(adjustment, factor, d, r);
  // A few points behind a photograph are mismatched marks; many make the model wrong, and
  // naming its marks would only mislead.
  ws.pointsBehind = SummariseDepths(ws).wrong;
  if (!ws.pointsBehind) {
    int named = 0;
    for (const SuspectMark& mark : MarksBehind(ws)) {
      if (named == kListedSuspects) break;
      const bool listed = std::any_of(ws.suspectMarks.begin(), ws.suspectMarks.end(),
                                      [&](const SuspectMark& m) { return m.point == mark.point; });
      if (listed) continue;
      ws.suspectMarks.push_back(mark);
      for (int o = 0; o < adjustment.ObservationCount(); ++o)
        if (adjustment.ObservationPoint(o) == mark.point &&
            adjustment.ObservationImage(o) == mark.image)
          ws.suspectMarks.back().residual = std::hypot(r.data()[2 * o], r.data()[2 * o + 1]);
      ++named;
    }
  }
  // The fit is judged without the marks named as probably wrong: a few wrong references make
  // the residuals doubtful, but the model is still the right minimum, and the user mends them.
  // A point seen twice carries its wrong mark's error on both of its marks.
  const int observations = adjustment.ObservationCount();
  std::vector<double> distances;
  // A point's marks follow each other: [first, end) are one point's.
  for (int first = 0, end = 0; first < observations; first = end) {
    const int point = adjustment.ObservationPoint(first);
    while (end < observations && adjustment.ObservationPoint(end) == point) ++end;
    for (int o = first; o < end; ++o) {
      const bool named =
          std::any_of(ws.suspectMarks.begin(), ws.suspectMarks.end(), [&](const SuspectMark& m) {
            return m.point == point &&
                   (end - first == 2 || m.image == adjustment.ObservationImage(o));
          });
      if (!named) distances.push_back(std::hypot(r.data()[2 * o], r.data()[2 * o + 1]));
    }
  }
  ws.fitDoubtful = SummariseFit(std::move(distances)).doubtful;
  return Outcome::kSucceeded;
}

// Leaves out of the model the points whose rays are almost parallel where the adjustment left
// them, and names them; how many.
int HoldParallelPoints(CalcWorkspace& ws) {
  BundleAdjustment adjustment(ws);
  const std::vector<int> parallel = adjustment.AlmostParallelPoints(kAlmostParallel);
  for (int o = 0; o < adjustment.ObservationCount(); ++o)
    ws.heldMarks +=
        std::binary_search(parallel.begin(), parallel.end(), adjustment.ObservationPoint(o));
  for (int p : parallel) {
    ws.worldX[p - 1] = ws.worldY[p - 1] = ws.worldZ[p - 1] = NOT_SET;
    ws.sigmaX[p - 1] = ws.sigmaY[p - 1] = ws.sigmaZ[p - 1] = NOT_SET;
    ws.heldPoints.push_back(p);
  }
  std::sort(ws.heldPoints.begin(), ws.heldPoints.end());
  return static_cast<int>(parallel.size());
}

// An attempt. A point seen with almost no parallax has no depth the marks fix: the damped
// adjustment lets it drift out (measured: millions of baselines), where its columns vanish and the
// system is singular at an otherwise right minimum. Such points are held and the adjustment goes
// on from there without them. Only a failed system is looked at, so every model reached without
// this stays as it was; the usual calculation's failures are left to the ways that follow.
Outcome RunAttempt(CalcWorkspace& ws, Method method, double* startCost, double* endCost) {
  bool singular = false;
  Outcome outcome = AdjustOnce(ws, method, startCost, endCost, singular);
  for (int round = 0; round < kHoldingRounds && method == Method::kDamped &&
                      outcome == Outcome::kFailed && singular && HoldParallelPoints(ws) > 0;
       ++round)
    outcome = AdjustOnce(ws, method, nullptr, endCost, singular);
  return outcome;
}

// What an attempt starts from, or what it ended with, its sum of squares there, and for a
// model the way to it.
struct Snapshot {
  CalcResults results;
  double cost = HUGE_VAL;
  ModelPath path = ModelPath::kUsual;
  bool unconfirmed = false;  // no second way reached the same minimum

  Snapshot(const CalcWorkspace& ws, double sumOfSquares)
      : results(ws.SaveResults()), cost(sumOfSquares) {}
  void RestoreInto(CalcWorkspace& ws) const { ws.RestoreResults(results); }
};

// The marks a model accounts for: those in it and those of the points it holds, which no model
// can place.
int MarksOf(const Snapshot& s) {
  return s.results.observationCount + s.results.heldMarks;
}

// The sum of squares of model a over the marks of the points model b places too: models that
// hold different points are compared on the marks both place, as leaving a point out lowers the
// sum by its own residuals. a's own sum when b holds none.
double CostBeside(const CalcWorkspace& ws, const Snapshot& a, const Snapshot& b) {
  double cost = a.cost;
  for (int p : b.results.heldPoints) {
    if (a.results.worldX[p - 1] == NOT_SET) continue;
    const Point3 x{a.results.worldX[p - 1], a.results.worldY[p - 1], a.results.worldZ[p - 1]};
    for (int i = 1; i <= std::min(ws.highestImage, CalcWorkspace::kMaxImages); ++i) {
      const CameraRecord& camera = a.results.cameras[i - 1];
      if (!camera.IsSolved() || !ws.IsMarked(i, p)) continue;
      const PixelPosition q = ProjectPoint(PrepareProjection(camera), x);
      const std::size_t k = CalcWorkspace::ImageIndex(i, p);
      cost -=
          (q.x - ws.imageX[k]) * (q.x - ws.imageX[k]) + (q.y - ws.imageY[k]) * (q.y - ws.imageY[k]);
    }
  }
  return cost;
}

bool SameMinimum(double a, double b) {
  return std::fabs(a - b) <= kSameMinimum * std::max(a, b);
}

// Two models on the same marks at the same minimum. (The model turned inside out has exactly the
// right one's sum of squares: the caller also compares the points behind.)
bool Same(const CalcWorkspace& ws, const Snapshot& a, const Snapshot& b) {
  if (MarksOf(a) != MarksOf(b)) return false;
  const double costA = CostBeside(ws, a, b), costB = CostBeside(ws, b, a);
  if (a.results.observationCount == b.results.observationCount) return SameMinimum(costA, costB);
  return std::fabs(costA - costB) <= kHeldAlike * std::max(costA, costB);
}

// Of two models on the same marks: the one in which no photograph sees its points behind it, then
// the one with more marks in it (a model that leaves photographs out fits the rest more easily),
// then the lower sum of squares. Whether the residuals doubt a model does not decide: a wrong
// minimum can spread its residuals so evenly that they look like noise, while the right one with
// a wrong reference in it looks doubtful.
bool Better(const CalcWorkspace& ws, const Snapshot& a, const Snapshot& b) {
  if (a.results.pointsBehind != b.results.pointsBehind) return b.results.pointsBehind;
  if (MarksOf(a) != MarksOf(b)) return MarksOf(a) > MarksOf(b);
  // Of two models at one minimum, the one that places more points.
  if (a.results.observationCount != b.results.observationCount && Same(ws, a, b))
    return a.results.observationCount > b.results.observationCount;
  return CostBeside(ws, a, b) < CostBeside(ws, b, a);
}

// A failed attempt leaves nothing oriented and no world point. Every camera: the orientation
// places photograph 1 even when no photograph has a mark (highestImage 0).
void ClearResults(CalcWorkspace& ws) {
  ws.suspectMarks.clear();
  ws.pointsBehind = false;
  ws.heldPoints.clear();
  ws.heldMarks = 0;
  ws.sumOfSquares = ws.largestResidual = NOT_SET;
  for (CameraRecord& camera : ws.cameras) camera.alpha = NOT_SET;
  for (int p = 1; p <= std::min(ws.highestPoint, CalcWorkspace::kMaxPoints); ++p) {
    ws.worldX[p - 1] = NOT_SET;
    ws.worldY[p - 1] = NOT_SET;
    ws.worldZ[p - 1] = NOT_SET;
  }
}

// The damped adjustment from the failed attempts' starts; the lowest minimum found, if any.
// False when stopped.
bool DampedFromStarts(CalcWorkspace& ws, std::vector<Snapshot>& starts,
                      std::optional<Snapshot>& model) {
  std::stable_sort(starts.begin(), starts.end(),
                   [](const Snapshot& a, const Snapshot& b) { return a.cost < b.cost; });
  std::vector<Snapshot> ends;
  for (std::size_t k = 0; k < starts.size() && static_cast<int>(k) < kDampedStarts; ++k) {
    // The same start twice would confirm nothing.
    if (k > 0 && starts[k].cost == starts[k - 1].cost) continue;
    starts[k].RestoreInto(ws);
    double end = HUGE_VAL;
    const Outcome outcome = RunAttempt(ws, Method::kDamped, nullptr, &end);
    if (outcome == Outcome::kStopped) return false;
    if (outcome == Outcome::kSucceeded) {
      ends.emplace_back(ws, end);
      ends.back().path = ModelPath::kDampedFromStarts;
      bool confirmed = false;
      for (std::size_t j = 0; j + 1 < ends.size(); ++j)
        confirmed = confirmed || SameMinimum(CostBeside(ws, ends[j], ends.back()),
                                             CostBeside(ws, ends.back(), ends[j]));
      ClearResults(ws);
      if (confirmed) break;
    }
    ClearResults(ws);
  }
  auto best = ends.begin();
  for (auto k = ends.begin(); k != ends.end(); ++k)
    if (CostBeside(ws, *k, *best) < CostBeside(ws, *best, *k)) best = k;
  if (best == ends.end()) return true;
  // Confirmed by another start only if that one ended at the lowest minimum too.
  best->unconfirmed = true;
  for (const Snapshot& other : ends)
    if (&other != &*best && SameMinimum(CostBeside(ws, other, *best), CostBeside(ws, *best, other)))
      best->unconfirmed = false;
  model = std::move(*best);
  return true;
}

// The incremental orientation (incremental_orientation.h) from the first pair of the given rank,
// then the damped adjustment from it. False when stopped.
bool IncrementalFrom(CalcWorkspace& ws, int rank, std::optional<Snapshot>& model) {
  ClearResults(ws);
  if (!IncrementalOrientation(ws, rank)) return false;
  if (!ws.IsOriented(1)) return true;
  double end = HUGE_VAL;
  const Outcome outcome = RunAttempt(ws, Method::kDamped, nullptr, &end);
  if (outcome == Outcome::kStopped) return false;
  if (outcome == Outcome::kSucceeded) {
    model.emplace(ws, end);
    model->path = ModelPath::kDampedFromIncremental;
    // The adjustment can leave points where they were placed again from.
    for (int round = 0; round < kPlacingRounds && PlacePointsAgain(ws) > 0; ++round) {
      const Outcome again = RunAttempt(ws, Method::kDamped, nullptr, &end);
      if (again == Outcome::kStopped) return false;
      if (again != Outcome::kSucceeded) break;
      // With the same points held, exactly the lower sum as before.
      Snapshot placed(ws, end);
      if (!(CostBeside(ws, placed, *model) < CostBeside(ws, *model, placed))) break;
      model = std::move(placed);
      model->path = ModelPath::kDampedFromIncremental;
    }
  }
  ClearResults(ws);
  return true;
}

// Pumps a chain's own workspace, on the chain's thread: once the caller has been stopped, the
// chain stops at its next evaluation.
class ChainPump : public MessagePump {
 public:
  explicit ChainPump(const std::atomic<bool>& stop) : stop_(stop) {}
  void Attach(CalcWorkspace* ws) { ws_ = ws; }
  void Pump() override {
    if (stop_.load() && ws_ != nullptr) ws_->running = false;
  }

 private:
  const std::atomic<bool>& stop_;
  CalcWorkspace* ws_ = nullptr;
};

// A workspace of its own for a chain run beside others: the same marks, photographs and flags,
// the results as `from` holds them, and `pump` (it reports no progress).
std::unique_ptr<CalcWorkspace> WorkspaceLike(const CalcWorkspace& from, ChainPump& pump) {
  auto ws = std::make_unique<CalcWorkspace>(&pump);
  pump.Attach(ws.get());
  ws->imageX = from.imageX;
  ws->imageY = from.imageY;
  ws->highestPoint = from.highestPoint;
  ws->highestImage = from.highestImage;
  ws->flags = from.flags;
  ws->RestoreResults(from);
  ws->running = true;
  return ws;
}

// How often the caller's user interface is served while chains run, milliseconds.
constexpr int kPumpEvery = 20;

// Chains [first, first + count) side by side on the calculation's threads, each from the state
// `ws` holds, into chains[rank]. The caller's thread keeps pumping `ws` meanwhile, so that the
// user interface and the status text go on and Stop reaches the chains. False when stopped.
bool RunChains(CalcWorkspace& ws, int first, int count,
               std::vector<std::optional<Snapshot>>& chains) {
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<ChainPump>> pumps;
  std::vector<std::unique_ptr<CalcWorkspace>> copies;
  for (int k = 0; k < count; ++k) {
    pumps.push_back(std::make_unique<ChainPump>(stop));
    copies.push_back(WorkspaceLike(ws, *pumps.back()));
  }
  std::vector<char> stopped(static_cast<std::size_t>(count), 0);
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable done;
  int finished = 0;
  const int helpers = std::max(1, std::min(count, CalculationThreads()));
  std::vector<std::thread> threads;
  for (int h = 0; h < helpers; ++h)
    threads.emplace_back([&] {
      for (int k = next++; k < count; k = next++) {
        const std::size_t i = static_cast<std::size_t>(k);
        stopped[i] =
            !IncrementalFrom(*copies[i], first + k, chains[static_cast<std::size_t>(first + k)]);
      }
      const std::lock_guard<std::mutex> lock(mutex);
      ++finished;
      done.notify_one();
    });
  std::unique_lock<std::mutex> lock(mutex);
  while (finished < helpers) {
    if (done.wait_for(lock, std::chrono::milliseconds(kPumpEvery),
                      [&] { return finished >= helpers; }))
      break;
    lock.unlock();
    // The chains report nothing themselves: the status text goes on as for an adjustment.
    ws.progress().BundleEvaluation();
    ws.PumpMessages();
    if (!ws.running) stop = true;
    lock.lock();
  }
  lock.unlock();
  for (std::thread& t : threads) t.join();
  ws.PumpMessages();
  return ws.running && std::none_of(stopped.begin(), stopped.end(), [](char c) { return c != 0; });
}

// The incremental way to a model. A chain of direct solutions can drift into a wrong minimum too
// (measured on forward motion before the first pair was chosen by its parallax), or stop in a
// neighbouring one (forward motion: 7.5e-5 above the other chain's): chains from further first
// pairs are tried until one ends at the same minimum as an earlier one, and the lowest is kept.
// It is confirmed only when another chain reached it. Chains run side by side; each starts from
// the same state on a workspace of its own and draws nothing, so the model chosen in the order of
// the ranks is the same on any number of threads. False when stopped.
bool Incremental(CalcWorkspace& ws, std::optional<Snapshot>& model) {
  std::vector<std::optional<Snapshot>> chains(static_cast<std::size_t>(kChains));
  // The first two always run; with a thread for each, the last runs beside them in case they
  // disagree (measured: 28 seconds later otherwise, on 40 photographs of 5000 points).
  const int sideBySide = CalculationThreads() >= kChains ? kChains : std::min(2, kChains);
  if (!RunChains(ws, 0, sideBySide, chains)) return false;
  std::vector<Snapshot> ends;
  for (int rank = 0; rank < kChains; ++rank) {
    std::optional<Snapshot>& end = chains[static_cast<std::size_t>(rank)];
    if (rank >= sideBySide && !RunChains(ws, rank, 1, chains)) return false;
    // A chain that gives no model says nothing of the others: they start from other pairs.
    if (!end) continue;
    bool same = false;
    for (const Snapshot& other : ends) same = same || Same(ws, other, *end);
    ends.push_back(std::move(*end));
    if (same) break;
  }
  if (ends.empty()) return true;
  std::size_t best = 0;
  for (std::size_t k = 1; k < ends.size(); ++k)
    if (Better(ws, ends[k], ends[best])) best = k;
  model = std::move(ends[best]);
  model->unconfirmed = true;
  for (std::size_t k = 0; k < ends.size(); ++k)
    if (k != best && Same(ws, ends[k], *model)) model->unconfirmed = false;
  return true;
}

// The damped adjustment from the robust start of a pair's model (pair_confirmation.h), if it has
// one. False when stopped.
bool RobustPair(CalcWorkspace& ws, const Snapshot& model, std::optional<Snapshot>& out) {
  model.RestoreInto(ws);
  if (!RobustPairStart(ws)) return ws.running;
  double end = HUGE_VAL;
  const Outcome outcome = RunAttempt(ws, Method::kDamped, nullptr, &end);
  if (outcome == Outcome::kStopped) return false;
  if (outcome == Outcome::kSucceeded) {
    out.emplace(ws, end);
    out->path = ModelPath::kDampedFromIncremental;
    out->unconfirmed = true;
  }
  ClearResults(ws);
  return true;
}

// Whether the model from a pair's robust start replaces the pair's model: it places as many
// marks and no photograph sees its points behind it where the model's did not, and it lies
// lower beyond rounding (on marks without noise both sums are rounding alone), or at the same
// minimum places more points. A model at the same minimum is otherwise never replaced.
bool RobustReplaces(const CalcWorkspace& ws, const Snapshot& robust, const Snapshot& model) {
  if (robust.results.observationCount < model.results.observationCount) return false;
  if (robust.results.pointsBehind != model.results.pointsBehind) return model.results.pointsBehind;
  // At one minimum, the one that places more points.
  if (robust.results.observationCount > model.results.observationCount && Same(ws, robust, model))
    return true;
  const double lower = CostBeside(ws, model, robust) - CostBeside(ws, robust, model);
  return lower > kSameMinimum * model.cost && lower > kNegligibleSquares * MarksOf(model);
}

// The sum of squares of the workspace's model as it stands; HUGE_VAL when not finite. False
// when stopped.
bool CurrentCost(CalcWorkspace& ws, double& cost) {
  BundleAdjustment adjustment(ws);
  std::vector<double> x(static_cast<std::size_t>(adjustment.ParameterCount()));
  std::vector<double> r(static_cast<std::size_t>(adjustment.ResidualCount()));
  adjustment.Pack(x);
  if (!adjustment.Residuals(x, r)) return false;
  cost = std::isfinite(adjustment.LargestResidual(r)) ? SumOfSquares(r) : HUGE_VAL;
  return true;
}

// The depth reversal of the model (depth_reversal.h), adjusted when it starts close enough to be
// a rival minimum; it replaces the model when better. The workspace holds the model after.
// False when stopped.
bool TryDepthReversal(CalcWorkspace& ws, Snapshot& model) {
  model.RestoreInto(ws);
  if (!ReverseDepth(ws)) return true;
  double start = HUGE_VAL;
  if (!CurrentCost(ws, start)) return false;
  const double coordinates = 2.0 * model.results.observationCount;
  if (std::sqrt(start / coordinates) <= std::sqrt(model.cost / coordinates) + kReversalStartAbove) {
    double end = HUGE_VAL;
    const Outcome outcome = RunAttempt(ws, Method::kDamped, nullptr, &end);
    if (outcome == Outcome::kStopped) return false;
    if (outcome == Outcome::kSucceeded) {
      Snapshot reversed(ws, end);
      reversed.path = model.path == ModelPath::kDampedFromIncremental
                          ? model.path
                          : ModelPath::kDampedFromStarts;
      reversed.unconfirmed = model.unconfirmed;
      if (Better(ws, reversed, model)) model = std::move(reversed);
    }
  }
  model.RestoreInto(ws);
  return true;
}

}  // namespace

const char* ModelPathName(ModelPath path) {
  switch (path) {
    case ModelPath::kUsual:
      return "the usual calculation";
    case ModelPath::kDampedFromStarts:
      return "damped adjustment from the usual starts";
    case ModelPath::kDampedFromIncremental:
      return "damped adjustment from the incremental orientation";
    case ModelPath::kNone:
      break;
  }
  return "none";
}

bool SecondPassKept(const PassSummary& pass, const CalcResults& second, const CalcResults& first) {
  if (!pass.Solved()) return false;
  if (second.pointsBehind && !first.pointsBehind) return false;
  // Sums of squares compare on the same marks; pass 2 may orient a photograph pass 1 left out.
  if (second.observationCount != first.observationCount)
    return second.observationCount > first.observationCount;
  return second.sumOfSquares <= first.sumOfSquares * (1.0 + 1e-9);
}

PassSummary RunCalculationPass(CalcWorkspace& ws, const OrientationStep& orient) {
  return RunCalculationPassOrGiveUp(ws, [&orient](CalcWorkspace& w) {
    orient(w);
    return true;
  });
}

PassSummary RunCalculationPassOrGiveUp(CalcWorkspace& ws, const HopefulOrientationStep& orient,
                                       PassStart from) {
  ws.running = true;
  PassSummary summary;
  const auto stopped = [&summary] {
    summary.outcome = Outcome::kStopped;
    return summary;
  };
  std::vector<Snapshot> starts;
  std::optional<Snapshot> usual;   // a model of the usual calculation
  std::optional<Snapshot> behind;  // one with a photograph's points behind it: a last resort
  for (;;) {
    const bool whole = orient(ws);
    if (!ws.running) return stopped();
    ++summary.attempts;
    // A start the orientation gave up on is no start for the damped adjustment either.
    if (!whole) {
      ClearResults(ws);
      if (ws.flags.calcFocalLength || summary.attempts >= kAttempts) break;
      continue;
    }
    // The start as the orientation left it, kept in case every attempt fails.
    Snapshot start(ws, HUGE_VAL);
    const Outcome outcome = RunAttempt(ws, Method::kGaussNewton, &start.cost, nullptr);
    if (outcome == Outcome::kStopped) return stopped();
    if (outcome == Outcome::kSucceeded && !ws.pointsBehind) {
      usual.emplace(ws, ws.sumOfSquares);
      break;
    }
    if (outcome == Outcome::kSucceeded) {
      Snapshot model(ws, ws.sumOfSquares);
      if (!behind || Better(ws, model, *behind)) behind = std::move(model);
    }
    if (outcome == Outcome::kHopeless) {
      ClearResults(ws);
      ws.running = false;
      summary.outcome = Outcome::kHopeless;
      return summary;
    }
    if (outcome != Outcome::kSucceeded && start.cost < HUGE_VAL) starts.push_back(std::move(start));
    ClearResults(ws);
    // With a free focal length there is no second attempt.
    if (ws.flags.calcFocalLength || summary.attempts >= kAttempts) break;
  }

  std::optional<Snapshot> damped;
  if (!usual && !DampedFromStarts(ws, starts, damped)) return stopped();
  std::optional<Snapshot> model = usual ? std::move(usual) : std::move(damped);
  if (behind && (!model || Better(ws, *behind, *model))) model = std::move(behind);
  // The pass before compared its model with the reversal; with the intrinsics freed the reversal
  // of a narrow view creeps down a long valley of c and depth (measured: 100 iterations, 10 s on
  // 40 photographs of 5000 points, to end 5 % above the model) and could only turn it round.
  if (model && from == PassStart::kOrientation && !TryDepthReversal(ws, *model)) return stopped();
  // A pass from an earlier pass's model refines it: that pass confirmed it or said it could not,
  // and this pass's model is judged against it (SecondPassKept). Fresh chains are a way to a
  // model only when it has none, or one with a photograph's points behind it (measured: a minute
  // of chains on 40 photographs of 5000 points moving forward, to end three times above it).
  const bool incremental = from == PassStart::kOrientation
                               ? !model || model->unconfirmed || model->results.fitDoubtful ||
                                     model->results.pointsBehind
                               : !model || model->results.pointsBehind;
  if (incremental) {
    std::optional<Snapshot> incremental;
    if (!Incremental(ws, incremental)) return stopped();
    if (incremental) {
      // Reached from both ways, the model is confirmed.
      if (model && incremental->results.pointsBehind == model->results.pointsBehind &&
          Same(ws, *incremental, *model))
        model->unconfirmed = false;
      else if (!model || Better(ws, *incremental, *model))
        model = std::move(incremental);
    }
  }
  // A few mismatches can pull a pair's model, whichever way found it, into a wrong minimum away
  // from the essential matrix of its marks: that start refined robustly is a further way, and
  // replaces the model when better.
  if (model) {
    model->RestoreInto(ws);
    std::optional<Snapshot> robust;
    if (IsPairModel(ws) && !RobustPair(ws, *model, robust)) return stopped();
    if (robust && RobustReplaces(ws, *robust, *model)) model = std::move(robust);
  }
  // A pair has one chain: the essential matrix of its marks is the second way to its model.
  if (model && model->unconfirmed) {
    model->RestoreInto(ws);
    model->unconfirmed = !EssentialMatrixConfirms(ws);
  }
  if (model) model->RestoreInto(ws);
  ws.running = false;
  if (model) {
    summary.outcome = Outcome::kSucceeded;
    summary.largestResidual = ws.largestResidual;
    summary.path = ws.IsOriented(1) ? model->path : ModelPath::kNone;
    summary.unconfirmed = model->unconfirmed;
  }
  return summary;
}

}  // namespace korvanel
