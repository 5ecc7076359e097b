#include "vision/point_proposal.h"

#include <algorithm>
#include <cmath>

#include "image/raster_image.h"
#include "vision/point_prediction.h"

namespace korvanel {
namespace {

// World points whose marks near the point's lend their plane and depth range.
constexpr int kNeighbourPoints = 8;
// The ray is searched a little nearer and farther than the neighbours lie.
constexpr double kNearMargin = 0.7, kFarMargin = 1.4;
// The match searched back from the second photograph: how far round the mark, and how near it
// must land (pixels of the first photograph).
constexpr double kBackWindow = 4.0, kBackTolerance = 1.0;
constexpr double kOtherSize = 0.6;

bool Usable(const ProposalScene::Photograph& photo) {
  return photo.image != nullptr && photo.image->width() > 0 && photo.image->height() > 0;
}

// The solved world points of the points marked on photograph `k` (0-based) nearest to `at`,
// other than `point`.
std::vector<Point3> NearbyWorldPoints(const ProposalScene& scene, int k, int point,
                                      PixelPosition at) {
  std::vector<std::pair<double, Point3>> found;
  const auto& marks = scene.photographs[k].marks;
  const int count = static_cast<int>(std::min(marks.size(), scene.worldPoints.size()));
  for (int p = 1; p <= count; ++p) {
    if (p == point || marks[p - 1].x == NOT_SET || !scene.worldPoints[p - 1]) continue;
    found.emplace_back(std::hypot(marks[p - 1].x - at.x, marks[p - 1].y - at.y),
                       *scene.worldPoints[p - 1]);
  }
  const std::size_t keep = std::min<std::size_t>(found.size(), kNeighbourPoints);
  std::partial_sort(found.begin(), found.begin() + keep, found.end(),
                    [](const auto& l, const auto& r) { return l.first < r.first; });
  std::vector<Point3> nearest;
  for (std::size_t i = 0; i < keep; ++i) nearest.push_back(found[i].second);
  return nearest;
}

std::vector<MarkPair> SharedMarks(const ProposalScene& scene, int a, int b, int point) {
  std::vector<MarkPair> shared;
  const auto& ma = scene.photographs[a].marks;
  const auto& mb = scene.photographs[b].marks;
  const int count = static_cast<int>(std::min(ma.size(), mb.size()));
  for (int p = 1; p <= count; ++p) {
    if (p != point && ma[p - 1].x != NOT_SET && mb[p - 1].x != NOT_SET) {
      shared.push_back({ma[p - 1], mb[p - 1]});
    }
  }
  return shared;
}

double ViewingCosine(const CameraRecord& a, const CameraRecord& b, const Point3& world) {
  const Point3 da = ViewingRays(ProjectionValues(a)).Centre() - world;
  const Point3 db = ViewingRays(ProjectionValues(b)).Centre() - world;
  return Dot(da, db) / (Norm(da) * Norm(db));
}

// Whether the match, searched for the other way round, lands back on the mark: where the
// template straddles an edge against a background that differs between the views, the two
// searches disagree.
bool MatchesBack(const RasterImage& a, PixelPosition mark, const RasterImage& b,
                 PixelPosition found, const LocalAffine& aToB, const MatchSettings& settings) {
  const double det = aToB.Determinant();
  const LocalAffine back{aToB.m22 / det, -aToB.m12 / det, -aToB.m21 / det, aToB.m11 / det};
  const PointMatch again = MatchPoint(b, found, a, back, {mark, mark, kBackWindow}, settings);
  return again.accepted &&
         std::hypot(again.position.x - mark.x, again.position.y - mark.y) <= kBackTolerance;
}

// Whether a template of another size finds the same place: where the template straddles an
// edge against different backgrounds, the share of background, and with it the peak, moves with
// the size.
bool HoldsAtAnotherSize(const RasterImage& a, PixelPosition mark, const RasterImage& b,
                        PixelPosition found, const LocalAffine& aToB, MatchSettings settings) {
  settings.templateRadius = static_cast<int>(std::lround(settings.templateRadius * kOtherSize));
  const PointMatch again = MatchPoint(a, mark, b, aToB, {found, found, kBackWindow}, settings);
  return again.accepted &&
         std::hypot(again.position.x - found.x, again.position.y - found.y) <= kBackTolerance;
}

}  // namespace

bool ProposalScene::IsMarked(int photograph, int point) const {
  if (photograph < 1 || photograph > static_cast<int>(photographs.size()) || point < 1) {
    return false;
  }
  const auto& marks = photographs[photograph - 1].marks;
  return point <= static_cast<int>(marks.size()) && marks[point - 1].x != NOT_SET;
}

namespace {

// Which photograph's pixels to match, and where and how to look on the target.
struct Plan {
  int source = -1;  // 0-based
  Prediction prediction;
  ProposalSource kind = ProposalSource::kNone;
};

// The plan for `point` on photograph t (0-based, where it is not marked), from the cameras when
// they give one, else from the neighbours; kind kNone when neither does. `marked` gets the other
// photographs that have the point.
Plan PlanProposal(const ProposalScene& scene, int point, int t, std::vector<int>& marked) {
  const int count = static_cast<int>(scene.photographs.size());
  const auto& target = scene.photographs[t];
  std::vector<int> oriented;
  for (int k = 0; k < count; ++k) {
    if (k == t || !scene.IsMarked(k + 1, point) || !Usable(scene.photographs[k])) continue;
    marked.push_back(k);
    if (scene.photographs[k].camera.IsSolved()) oriented.push_back(k);
  }
  auto mark = [&](int k) { return scene.photographs[k].marks[point - 1]; };

  if (target.camera.IsSolved() && oriented.size() >= 2) {
    std::vector<OrientedMark> rays;
    for (int k : oriented) rays.push_back({&scene.photographs[k].camera, mark(k)});
    if (const auto world = TriangulateMarks(rays)) {
      // The template from the photograph that sees the point most nearly as the target does.
      const int k = *std::max_element(oriented.begin(), oriented.end(), [&](int l, int r) {
        return ViewingCosine(scene.photographs[l].camera, target.camera, *world) <
               ViewingCosine(scene.photographs[r].camera, target.camera, *world);
      });
      const std::vector<Point3> near = NearbyWorldPoints(scene, k, point, mark(k));
      if (const auto prediction = PredictFromWorldPoint(scene.photographs[k].camera, mark(k),
                                                        target.camera, *world, near)) {
        return {k, *prediction, ProposalSource::kProjection};
      }
    }
  }
  if (target.camera.IsSolved() && oriented.size() == 1) {
    const int k = oriented.front();
    const CameraRecord& camera = scene.photographs[k].camera;
    std::vector<Point3> near = NearbyWorldPoints(scene, k, point, mark(k));
    double nearDepth = 0.0, farDepth = 0.0;
    for (const Point3& w : near) {
      const double depth = DepthIn(camera, w);
      if (!(depth > 0.0)) continue;
      nearDepth = nearDepth == 0.0 ? depth : std::min(nearDepth, depth);
      farDepth = std::max(farDepth, depth);
    }
    if (const auto prediction = PredictAlongRay(
            camera, mark(k), target.camera, kNearMargin * nearDepth, kFarMargin * farDepth, near)) {
      return {k, *prediction, ProposalSource::kRay};
    }
  }
  // Before a calculation, or where the cameras gave nothing: the neighbours of the photograph
  // sharing the most points with the target.
  Plan best;
  std::size_t bestShared = 0;
  for (int k : marked) {
    const std::vector<MarkPair> shared = SharedMarks(scene, k, t, point);
    if (shared.size() <= bestShared) continue;
    if (auto prediction = PredictFromNeighbours(shared, mark(k))) {
      best = {k, *prediction, ProposalSource::kNeighbours};
      bestShared = shared.size();
    }
  }
  return best;
}

// The match of the plan, with the acceptance tests beyond the correlation peak's own.
PointMatch Run(const ProposalScene& scene, int point, int t, const Plan& plan,
               const MatchSettings& settings) {
  const RasterImage& source = *scene.photographs[plan.source].image;
  const RasterImage& target = *scene.photographs[t].image;
  const PixelPosition mark = scene.photographs[plan.source].marks[point - 1];
  const LocalAffine& local = plan.prediction.local;
  PointMatch match = MatchPoint(source, mark, target, local, plan.prediction.band, settings);
  if (match.accepted) {
    match.accepted = MatchesBack(source, mark, target, match.position, local, settings) &&
                     HoldsAtAnotherSize(source, mark, target, match.position, local, settings);
  }
  return match;
}

bool Proposable(const ProposalScene& scene, int point, int photograph) {
  const int count = static_cast<int>(scene.photographs.size());
  return photograph >= 1 && photograph <= count && !scene.IsMarked(photograph, point) &&
         Usable(scene.photographs[photograph - 1]);
}

}  // namespace

Proposal ProposePoint(const ProposalScene& scene, int point, int photograph,
                      const MatchSettings& settings) {
  Proposal proposal;
  proposal.point = point;
  proposal.photograph = photograph;
  if (!Proposable(scene, point, photograph)) return proposal;
  std::vector<int> marked;
  const Plan plan = PlanProposal(scene, point, photograph - 1, marked);
  if (plan.kind == ProposalSource::kNone) return proposal;
  proposal.source = plan.kind;
  proposal.templatePhotograph = plan.source + 1;
  proposal.match = Run(scene, point, photograph - 1, plan, settings);
  return proposal;
}

Proposal RefineClick(const ProposalScene& scene, int point, int photograph, PixelPosition click,
                     double radius, const MatchSettings& settings) {
  Proposal proposal;
  proposal.point = point;
  proposal.photograph = photograph;
  if (!Proposable(scene, point, photograph)) return proposal;
  std::vector<int> marked;
  Plan plan = PlanProposal(scene, point, photograph - 1, marked);
  if (plan.kind == ProposalSource::kNone) {
    // Nothing predicts the map: the first photograph with the point, taken as it is.
    if (marked.empty()) return proposal;
    plan.source = marked.front();
    plan.prediction.local = LocalAffine{};
  }
  plan.prediction.band = {click, click, radius};
  proposal.source = plan.kind;
  proposal.templatePhotograph = plan.source + 1;
  proposal.match = Run(scene, point, photograph - 1, plan, settings);
  return proposal;
}

}  // namespace korvanel
